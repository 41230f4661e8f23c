// Collision model: the loaded map's collision data, box and capsule traces,
// point, leaf, cluster and area queries, area portals and curved patches.
// One map at a time, main thread only.
#pragma once

#include "core/q_shared.h"

// Contents bits of brushes and surfaces (the shader surface parameters).
enum : int {
  CONTENTS_SOLID = 0x1,
  CONTENTS_LAVA = 0x8,
  CONTENTS_SLAG = 0x10,
  CONTENTS_WATER = 0x20,
  CONTENTS_FOG = 0x40,
  CONTENTS_MISSILECLIP = 0x80,
  CONTENTS_AREAPORTAL = 0x8000,
  CONTENTS_PLAYERCLIP = 0x10000,
  CONTENTS_MONSTERCLIP = 0x20000,
  CONTENTS_CLUSTERPORTAL = 0x100000,
  CONTENTS_DONOTENTER = 0x200000,
  CONTENTS_DONOTENTER_LARGE = 0x400000,
  CONTENTS_ORIGIN = 0x1000000,
  CONTENTS_BODY = 0x2000000,
  CONTENTS_DETAIL = 0x8000000,
  CONTENTS_STRUCTURAL = 0x10000000,
  CONTENTS_TRANSLUCENT = 0x20000000,
  CONTENTS_NODROP = (int)0x80000000u,
};

// Surface flags of brush sides and surfaces.
enum : int {
  SURF_NODAMAGE = 0x1,
  SURF_SLICK = 0x2,
  SURF_SKY = 0x4,
  SURF_LADDER = 0x8,
  SURF_NOIMPACT = 0x10,
  SURF_NOMARKS = 0x20,
  SURF_SPLASH = 0x40,
  SURF_NODRAW = 0x80,
  SURF_HINT = 0x100,
  SURF_NOLIGHTMAP = 0x400,
  SURF_POINTLIGHT = 0x800,
  SURF_METAL = 0x1000,
  SURF_NOSTEPS = 0x2000,
  SURF_NONSOLID = 0x4000,
  SURF_LIGHTFILTER = 0x8000,
  SURF_ALPHASHADOW = 0x10000,
  SURF_NODLIGHT = 0x20000,
  SURF_WOODSTEPS = 0x40000,
  SURF_GRASSSTEPS = 0x80000,
  SURF_GRAVELSTEPS = 0x100000,
  SURF_GLASS = 0x200000,
  SURF_SNOWSTEPS = 0x400000,
  SURF_ROOFSTEPS = 0x800000,
  SURF_RUBBLE = 0x1000000,
  SURF_CARPETSTEPS = 0x2000000,
  SURF_MONSTERSLICK = 0x4000000,
  SURF_MONSTERSLICK_WEST = 0x8000000,
  SURF_MONSTERSLICK_NORTH = 0x10000000,
  SURF_MONSTERSLICK_EAST = 0x20000000,
  SURF_MONSTERSLICK_SOUTH = 0x40000000,
};

enum {
  MAX_SUBMODELS = 512,          // inline models of one map
  CAPSULE_MODEL_HANDLE = 510,   // temporary capsule model
  BOX_MODEL_HANDLE = 511,       // temporary box model
};

// Result of a trace. The collision model leaves entityNum 0; the server
// fills it.
struct trace_t {
  int allsolid;      // the whole move stayed inside solid
  int startsolid;    // the start was inside solid
  float fraction;    // part of the move completed, 1 = nothing hit
  vector3_t endpos;  // where the move stopped
  plane_t plane;     // surface normal at the impact
  int surfaceFlags;  // of the surface hit
  int contents;      // of the brush or patch hit
  int entityNum;
};
static_assert(sizeof(trace_t) == 56, "trace_t layout");

// A vertical capsule: the points within radius of the segment from
// centre - offset to centre + offset.
struct sphere_t {
  int use;
  float radius;
  float halfheight;
  vector3_t offset;
};

// A leaf: its cluster and area and its ranges in the leaf-brush and
// leaf-surface arrays. Inline models carry one of their own.
struct cmLeaf_t {
  int cluster;
  int area;
  int firstLeafBrush;
  int numLeafBrushes;
  int firstLeafSurface;
  int numLeafSurfaces;
};

struct cmodel_t {
  vector3_t mins, maxs;
  cmLeaf_t leaf;
};

// ------------------------------------------------------------- loading

// Loads "name" through the file system; returns at once when a client load
// asks for the map the server already loaded. checksum receives the MD4
// block checksum of the file.
void CM_LoadMap(const char *name, int clientLoad, int *checksum);
// The same from a file image already in memory (CM_LoadMap reads the file
// and calls this).
void CM_LoadMapFromBuffer(const char *name, const void *buffer, int length, int clientLoad,
                          int *checksum);
void CM_ClearMap(void);

clipHandle_t CM_InlineModel(int index);
int CM_NumInlineModels(void);
const char *CM_EntityString(void);
int CM_LeafCluster(int leafnum);
int CM_LeafArea(int leafnum);
void CM_ModelBounds(clipHandle_t model, vector3_t mins, vector3_t maxs);
// Returns BOX_MODEL_HANDLE, or CAPSULE_MODEL_HANDLE when capsule is set;
// valid until the next call.
clipHandle_t CM_TempBoxModel(const vector3_t mins, const vector3_t maxs, int capsule);
void CM_SetTempBoxModelContents(int contents);

// ------------------------------------------------------------- queries

int CM_PointLeafnum(const vector3_t p);
// Fills list with the leaves the box touches (at most listsize) and returns
// their count; lastLeaf (may be null) receives the last one with a cluster.
int CM_BoxLeafnums(const vector3_t mins, const vector3_t maxs, int *list, int listsize,
                   int *lastLeaf);
int CM_PointContents(const vector3_t p, clipHandle_t model);
int CM_TransformedPointContents(const vector3_t p, clipHandle_t model, const vector3_t origin,
                                const vector3_t angles);
const byte *CM_ClusterPVS(int cluster);

int CM_AreasConnected(int area1, int area2);
void CM_AdjustAreaPortalState(int area1, int area2, int open);
void CM_FloodAreaConnections(void);
// Sets the bit of every area connected to area; returns the byte count
// ((area count + 7) / 8, at most 32: a map has at most 256 areas). The
// caller clears the buffer first.
int CM_WriteAreaBits(byte *buffer, int area);

// -------------------------------------------------------------- traces

// mins and maxs may be null (a point). A trace whose start equals its end is
// a position test.
void CM_BoxTrace(trace_t *results, const vector3_t start, const vector3_t end,
                 const vector3_t mins, const vector3_t maxs, clipHandle_t model,
                 int brushmask, int capsule);
void CM_TransformedBoxTrace(trace_t *results, const vector3_t start, const vector3_t end,
                            const vector3_t mins, const vector3_t maxs, clipHandle_t model,
                            int brushmask, const vector3_t origin, const vector3_t angles,
                            int capsule);
void CM_Trace(trace_t *results, const vector3_t start, const vector3_t end,
              const vector3_t mins, const vector3_t maxs, clipHandle_t model,
              const vector3_t origin, int brushmask, int capsule, const sphere_t *sphere);

// Statistics the frame loop prints and clears for com_showtrace.
extern int c_traces, c_brush_traces, c_patch_traces, c_pointcontents;

// ----------------------------------------------------------- debugging

// Draws the facets of the patch the last trace hit through the callback
// (colour number, point count, points as 3 floats each).
void CM_DrawDebugSurface(void (*drawPoly)(int color, int numPoints, float *points));
