// Collision model: the loaded map's collision data, box and capsule traces,
// point, leaf, cluster and area queries, area portals and curved patches.
// One map at a time, main thread only.
#pragma once

#include "interfaces/trace.h"

enum {
  MAX_SUBMODELS = 512,          // inline models of one map
  CAPSULE_MODEL_HANDLE = 510,   // temporary capsule model
  BOX_MODEL_HANDLE = 511,       // temporary box model
};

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
