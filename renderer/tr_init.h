// Renderer start-up and shutdown, and what they call of the registries.
#pragma once

void R_Init(void);
// Reads the GL error; fatal (ERRK_FATAL_CRASH) unless r_ignoreGLErrors.
void GL_CheckErrors(void);
void GL_SetDefaults(void);
// Overbright bits, identity light and the gamma ramp.
void R_ApplyGammaTables(void);

// Registry services start-up and shutdown call (stand-ins until built).
void R_InitWaveTables(void);
void R_Hunk_Begin(void);
void R_Hunk_Reset(void);
void R_Hunk_Free(void);
void R_InitNoiseTables(void);
void R_StartSkins(void);
void R_PreloadCachedModels(void);
void R_ForgetFonts(void);
void R_PurgeBackupShaders(int all);
void R_PurgeSavedImages(void);
void R_SaveModelsForReuse(void);
void R_BackupShaders(void);
void R_SaveImagesForReuse(void);
void R_FreeScratchBuffers(void);
void R_ResetFrameLists(void);
