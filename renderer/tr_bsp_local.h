// World loader internals shared by its files.
#pragma once

#include <cstdint>
#include <cstring>

#include "renderer/tr_world.h"

// One lump of the file being loaded, bounds-checked against the file.
struct bspLumpView_t {
  const byte *data;
  int length;
};

struct bspLoad_t {
  const byte *file;
  int fileLength;
  bspLumpView_t lumps[HEADER_LUMPS];
};

extern bspLoad_t bspLoad;

// Rows of a lump; a length that is not a multiple of rowSize is a drop error.
int R_LumpRows(int lump, int rowSize);

// Row i of a lump, copied out (lump data need not be aligned).
template <class T>
T R_LumpRow(int lump, int i) {
  T row;
  memcpy(&row, bspLoad.lumps[lump].data + (size_t)i * sizeof(T), sizeof(T));
  return row;
}

// Hunk allocation, zeroed.
void *R_WorldAlloc(int size);
// 32-byte aligned bump allocation in 262144-byte hunk blocks.
void *R_SurfaceAlloc(int size);

void R_LoadLightmapLump(void);
void R_LoadSurfaceLump(void);
void R_LoadFogLump(void);
void R_LoadLightGridLump(void);
// Frees the zone grids of surfaces not yet moved to the hunk.
void R_FreeZoneGrids(void);
