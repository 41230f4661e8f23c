// Helpers shared by the general and the stage parts of the shader parser.
#pragma once

#include "renderer/tr_shader.h"

// Token helpers over Com_GetToken: parameters stay on the keyword's line.
const char *SP_LineToken(const char **text);
const char *SP_AnyToken(const char **text);

bool ParseVector(const char **text, int count, float *v);
void ParseWaveForm(const char **text, waveForm_t *wave);
int NameToGenFunc(const char *name);
// A float scaled to a colour byte, clamped to 0..255 (also for NaN).
byte SP_ColorByte(float value);

// Stage body after its "{" into stage; false when the shader fails.
bool ParseStage(shaderStage_t *stage, const char **text);
// One "tcMod" line's tokens into the next modifier of bundle 0.
void ParseTexMod(const char *text, shaderStage_t *stage);
// One "deformVertexes" line.
void ParseDeform(const char **text);
