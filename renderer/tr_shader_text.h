// Shader script text: the joined script files, their name index and the
// dynamic shaders handed in at run time.
#pragma once

// Reads every "scripts/*.shader" file into one block on the renderer hunk.
void R_LoadShaderScripts(void);
// Text after the name token of the first definition of name, or null.
const char *R_FindShaderText(const char *name);
// The joined script text (null before loading or without files).
const char *R_ShaderText(void);

// From the world loader (tr_bsp.cpp).
// The loaded world's map name without extension, or null before a world.
const char *R_WorldMapName(void);
