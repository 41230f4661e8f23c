// The tessellator: the one batch of vertices and indexes drawn with one
// shader. Drawing the batch here is a stand-in (one texture, vertex colours)
// until the stage iterators replace it.
#pragma once

#include <cstdint>

#include "interfaces/basic_types.h"

struct shader_t;

enum { SHADER_MAX_VERTEXES = 1025, SHADER_MAX_INDEXES = 6 * SHADER_MAX_VERTEXES };

struct shaderCommands_t {
  alignas(16) float xyz[SHADER_MAX_VERTEXES][4];
  alignas(16) float normal[SHADER_MAX_VERTEXES][4];
  float texCoords[SHADER_MAX_VERTEXES][2][2];
  byte vertexColors[SHADER_MAX_VERTEXES][4];
  byte constantWhite[SHADER_MAX_VERTEXES][4];
  int32_t indexes[SHADER_MAX_INDEXES];
  shader_t *shader;
  int fogNum;
  int32_t numIndexes;
  int32_t numVertexes;
  int32_t maxVertexes;
  int32_t maxIndexes;
};

extern shaderCommands_t tess;

void RB_StartSurface(shader_t *shader, int fogNum);
void RB_EndSurface(void);
void RB_CheckOverflow(int verts, int indexes);
