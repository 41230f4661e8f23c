// Shading formulas: noise, wave tables, vertex deforms, stage colours and
// texture coordinates, all over the batch in tess.
#pragma once

#include "renderer/tr_shader.h"
#include "renderer/tr_world.h"

enum { FUNCTABLE_SIZE = 4096, FUNCTABLE_MASK = FUNCTABLE_SIZE - 1, NOISE_SIZE = 256 };

extern float tr_sinTable[FUNCTABLE_SIZE];
extern float tr_squareTable[FUNCTABLE_SIZE];
extern float tr_triangleTable[FUNCTABLE_SIZE];
extern float tr_sawToothTable[FUNCTABLE_SIZE];
extern float tr_inverseSawToothTable[FUNCTABLE_SIZE];
extern float noiseTable[NOISE_SIZE];
extern int noisePerm[NOISE_SIZE];

void R_InitWaveTables(void);
void R_InitNoiseTables(void);
float R_Noise4D(float x, float y, float z, float t);
// The table of a wave function; a drop error for none and noise.
const float *TableForFunc(int func);
// base + table[(phase + offset + time x frequency) x 4096 & 4095] x amplitude.
float RB_EvalWaveForm(const waveForm_t *wave, float time, float phaseOffset);

void RB_DeformTessGeometry(void);
// The current entity's rise direction in its model axes; returns its z.
float RB_EntityRiseDirection(float up[3]);

// Colours into tess.stageColors, coordinates into tess.stageTexCoords.
void RB_CalcStageColors(const shaderStage_t *stage);
void RB_CalcStageTexCoords(const shaderStage_t *stage);
void RB_CalcFogTexCoords(float (*st)[2]);
void RB_CalcDiffuseColor(byte (*colors)[4]);
void RB_CalcTexMods(const textureBundle_t *bundle, float (*st)[2]);

// Fog fogNum (1..) of the loaded world; null for 0, a number the world has
// not, or no world.
const worldFog_t *R_WorldFog(int fogNum);
// The current origin of a brush model; zero without a world.
void R_BrushModelOrigin(int brushModel, float out[3]);
