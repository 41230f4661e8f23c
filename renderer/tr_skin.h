// Skins: per-surface shaders and part models of a character, by file name.
#pragma once

#include "interfaces/basic_types.h"

struct shader_t;

enum { MAX_SKINS = 1024, MAX_SKIN_SURFACES = 32, MAX_SKIN_MODELS = 5 };

struct skinSurface_t {
  char name[MAX_QPATH];  // lower case
  int32_t hash;
  shader_t *shader;
};

struct skinModel_t {
  char type[MAX_QPATH];  // "md3_..." as written
  char model[MAX_QPATH];
  int32_t hash;
};

struct skin_t {
  char name[MAX_QPATH];
  int32_t numSurfaces;
  int32_t numModels;
  skinSurface_t *surfaces[MAX_SKIN_SURFACES];
  skinModel_t *models[MAX_SKIN_MODELS];
};

struct skinRegistry_t {
  skin_t *skins[MAX_SKINS];
  int numSkins;
};
extern skinRegistry_t skinReg;

skin_t *R_SkinForHandle(qhandle_t handle);
// The comma tokenizer of skin files; the token lives in a static buffer.
const char *R_SkinTokenParse(const char **text);
