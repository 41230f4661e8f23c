// BSP map file format, version 47: a 144-byte header with 17 lump entries,
// then the lumps. All integers are 32-bit little-endian, floats 32-bit IEEE.
// Shared by the collision loader, the renderer's world loader and the BSP
// writer in tools/.
#pragma once

#include <cstdint>

enum { BSP_VERSION = 47 };
#define BSP_IDENT "VBSP"  // written by our tools; readers accept any ident

enum bspLump_t {
  LUMP_ENTITIES = 0,
  LUMP_SHADERS = 1,
  LUMP_PLANES = 2,
  LUMP_NODES = 3,
  LUMP_LEAFS = 4,
  LUMP_LEAFSURFACES = 5,
  LUMP_LEAFBRUSHES = 6,
  LUMP_MODELS = 7,
  LUMP_BRUSHES = 8,
  LUMP_BRUSHSIDES = 9,
  LUMP_DRAWVERTS = 10,
  LUMP_DRAWINDEXES = 11,
  LUMP_FOGS = 12,
  LUMP_SURFACES = 13,
  LUMP_LIGHTMAPS = 14,
  LUMP_LIGHTGRID = 15,
  LUMP_VISIBILITY = 16,
  HEADER_LUMPS = 17,
};

// Surface types of the surface lump.
enum {
  BSPSURF_BAD = 0,
  BSPSURF_PLANAR = 1,
  BSPSURF_PATCH = 2,
  BSPSURF_TRIANGLE_SOUP = 3,
  BSPSURF_FLARE = 4,
  BSPSURF_FOLIAGE = 5,
};

enum { BSP_LIGHTMAP_SIZE = 128, BSP_LIGHTMAP_BYTES = 128 * 128 * 3 };

struct bspLumpEntry_t {
  int32_t fileofs;
  int32_t filelen;
};

struct bspHeader_t {
  char ident[4];
  int32_t version;
  bspLumpEntry_t lumps[HEADER_LUMPS];
};

struct bspShader_t {
  char shader[64];
  int32_t surfaceFlags;
  int32_t contents;
};

struct bspPlane_t {
  float normal[3];
  float dist;
};

// A negative child c names leaf -1 - c.
struct bspNode_t {
  int32_t planeNum;
  int32_t children[2];
  int32_t mins[3];
  int32_t maxs[3];
};

struct bspLeaf_t {
  int32_t cluster;  // -1 = opaque
  int32_t area;
  int32_t mins[3];
  int32_t maxs[3];
  int32_t firstLeafSurface;
  int32_t numLeafSurfaces;
  int32_t firstLeafBrush;
  int32_t numLeafBrushes;
};

struct bspModel_t {
  float mins[3], maxs[3];
  int32_t firstSurface, numSurfaces;
  int32_t firstBrush, numBrushes;
};

// The first six sides of a brush are its axial sides: -x, +x, -y, +y, -z, +z.
struct bspBrush_t {
  int32_t firstSide;
  int32_t numSides;
  int32_t shaderNum;
};

struct bspBrushSide_t {
  int32_t planeNum;
  int32_t shaderNum;
};

struct bspDrawVert_t {
  float xyz[3];
  float st[2];
  float lightmap[2];
  float normal[3];
  uint8_t color[4];
};

struct bspSurface_t {
  int32_t shaderNum;
  int32_t fogNum;
  int32_t surfaceType;
  int32_t firstVert;
  int32_t numVerts;
  int32_t firstIndex;
  int32_t numIndexes;
  int32_t lightmapNum;
  int32_t lightmapX, lightmapY;
  int32_t lightmapWidth, lightmapHeight;
  float lightmapOrigin[3];
  float lightmapVecs[3][3];
  int32_t patchWidth;
  int32_t patchHeight;
};

struct bspFog_t {
  char shader[64];
  int32_t brushNum;     // -1 = the global fog
  int32_t visibleSide;  // -1 = none
};

static_assert(sizeof(bspHeader_t) == 144, "bsp header layout");
static_assert(sizeof(bspShader_t) == 72, "bsp shader layout");
static_assert(sizeof(bspPlane_t) == 16, "bsp plane layout");
static_assert(sizeof(bspNode_t) == 36, "bsp node layout");
static_assert(sizeof(bspLeaf_t) == 48, "bsp leaf layout");
static_assert(sizeof(bspModel_t) == 40, "bsp model layout");
static_assert(sizeof(bspBrush_t) == 12, "bsp brush layout");
static_assert(sizeof(bspBrushSide_t) == 8, "bsp brush side layout");
static_assert(sizeof(bspDrawVert_t) == 44, "bsp draw vertex layout");
static_assert(sizeof(bspSurface_t) == 104, "bsp surface layout");
static_assert(sizeof(bspFog_t) == 72, "bsp fog layout");
