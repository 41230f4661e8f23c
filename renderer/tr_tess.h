// The tessellator: the one batch of vertices and indexes drawn with one
// shader and fog, the stage iterators that draw it, and the surface table.
#pragma once

#include <cstdint>
#include <vector>

#include "interfaces/basic_types.h"
#include "renderer/tr_shader.h"

enum { SHADER_MAX_VERTEXES = 1025, SHADER_MAX_INDEXES = 6 * SHADER_MAX_VERTEXES };

struct shaderCommands_t {
  int32_t *indexes;
  float (*normal)[4];
  byte (*vertexColors)[4];
  float (*xyz)[4];
  float (*texCoords)[2];
  float (*lightmapCoords)[2];
  alignas(16) byte stageColors[SHADER_MAX_VERTEXES][4];
  alignas(16) float stageTexCoords[NUM_TEXTURE_BUNDLES][SHADER_MAX_VERTEXES][2];
  byte constantWhite[SHADER_MAX_VERTEXES][4];
  int maxShaderVerts;
  int maxShaderIndicies;
  shader_t *shader;
  float shaderTime;
  int fogNum;
  int dlightBits;
  int numIndexes;
  int numVertexes;
  int numPasses;
  stageIterator_t currentStageIteratorFunc;
  shaderStage_t **xstages;
};

extern shaderCommands_t tess;

// What R_DrawElements copies into the ring buffer on the GLSL path.
struct glslFeed_t {
  int feedVertexCount;
  const float (*feedPositions)[4];
  const byte (*feedColors)[4];
  bool feedColorsOn;
  const float (*feedTexCoords0)[2];
  bool feedTexCoords0On = true;
  const float (*feedTexCoords1)[2];
  bool feedTexCoords1On;
  std::vector<int32_t> rebasedIndexes;
  bool setArraysOnce;
};

extern glslFeed_t glslFeed;

// Points tess at its static arrays and fills constantWhite (R_Init).
void R_InitTess(void);
void RB_BeginSurface(shader_t *shader, int fogNum);
void RB_EndSurface(void);
void RB_CheckOverflow(int verts, int indexes);

void RB_StageIteratorGeneric(void);
void RB_StageIteratorVertexLitTexture(void);
void RB_StageIteratorLightmappedMultitexture(void);
void RB_StageIteratorSky(void);

void R_DrawElements(int numIndexes, const int32_t *indexes);
void R_BindAnimatedImage(textureBundle_t *bundle);

// Array pointers for the next draw on either path.
void RB_SetPositionArray(const float (*xyz)[4]);
void RB_SetColorArray(const byte (*colors)[4]);
void RB_SetTexCoordArray(int unit, const float (*st)[2]);
void RB_EnableTexCoordArray(int unit, bool on);
void RB_EnableColorArray(bool on);
// Texturing on unit 1 (a collapsed pair's second image).
void RB_EnableUnit1(bool on);

// Extra passes and debug overlays (tr_shade_passes.cpp).
void RB_DynamicLightPasses(void);
void RB_FogPass(void);
void RB_DrawTris(void);
void RB_DrawNormals(void);
// The GL fog slot for this view (start of every iterator).
void RB_SelectFog(void);

// The surface table (tr_surface*.cpp): one tessellator per surface type.
enum surfaceType_t {
  ST_BAD, ST_SKIP, ST_FACE, ST_GRID, ST_TRIANGLES, ST_FOLIAGE, ST_POLY, ST_MD3, ST_MDC, ST_MDS,
  ST_MDM, ST_FLARE, ST_ENTITY, ST_DISPLAY_LIST, ST_POLY_BUFFER, ST_DECAL, ST_NUM_SURFACE_TYPES
};
extern void (*rb_surfaceTable[ST_NUM_SURFACE_TYPES])(void *);

void RB_AddQuadStamp(const float origin[3], const float left[3], const float up[3],
                     const byte color[4]);
void RB_AddQuadStampExt(const float origin[3], const float left[3], const float up[3],
                        const byte color[4], float s1, float t1, float s2, float t2);
