// Shaders as the back end sees them. The registry here is a stand-in: a
// shader draws one image with the 2D blend; the shader registry proper
// replaces it.
#pragma once

#include "interfaces/basic_types.h"

struct image_t;

struct shader_t {
  char name[MAX_QPATH];
  int index;
  int sortedIndex;
  float sort;
  int defaultShader;
  int entityMergable;
  image_t *image;
};

void R_InitShaders(void);
shader_t *R_GetShaderByHandle(qhandle_t handle);
