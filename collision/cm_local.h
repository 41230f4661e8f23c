// Collision model internals: the loaded map record, trace work record,
// patch collision data and windings.
#pragma once

#include "collision/cm_public.h"
#include "core/cvar.h"

// ------------------------------------------------------------ map record

struct cmShader_t {
  char shader[64];
  int surfaceFlags;
  int contents;
};

struct cmNode_t {
  plane_t *plane;
  int children[2];  // negative: leaf -1 - child
};

struct cmBrushSide_t {
  plane_t *plane;
  int surfaceFlags;
  int shaderNum;
};

struct cmBrush_t {
  int shaderNum;
  int contents;
  vector3_t bounds[2];
  int numsides;
  cmBrushSide_t *sides;
  int checkcount;  // tested once per trace
};

struct cmPatchCollide_t;

struct cmPatch_t {
  int checkcount;
  int surfaceFlags;
  int contents;
  cmPatchCollide_t *pc;
};

struct cmArea_t {
  int floodnum;
  int floodvalid;
};

struct clipMap_t {
  char name[MAX_QPATH];

  int numShaders;
  cmShader_t *shaders;

  int numBrushSides;
  cmBrushSide_t *brushsides;

  int numPlanes;
  plane_t *planes;

  int numNodes;
  cmNode_t *nodes;

  int numLeafs;
  cmLeaf_t *leafs;

  int numLeafBrushes;
  int *leafbrushes;

  int numLeafSurfaces;
  int *leafsurfaces;

  int numSubModels;
  cmodel_t *cmodels;

  int numBrushes;
  cmBrush_t *brushes;

  int numClusters;
  int clusterBytes;
  byte *visibility;
  int vised;  // the map had visibility data

  int numEntityChars;
  char *entityString;

  int numAreas;
  cmArea_t *areas;
  int *areaPortals;  // numAreas * numAreas reference counts

  int numSurfaces;
  cmPatch_t **surfaces;  // null for surfaces that are not patches

  int floodvalid;
  int checkcount;
};

// Areas of one map: as many as the 32 area bytes of a snapshot can name.
enum { MAX_CM_AREAS = 256 };

extern clipMap_t cm;
extern cvar_t *cm_noAreas;
extern cvar_t *cm_noCurves;
extern cvar_t *cm_playerCurveClip;
extern cvar_t *cm_optimize;

// Box model built after every load.
extern cmodel_t box_model;
extern plane_t *box_planes;
extern cmBrush_t *box_brush;

cmodel_t *CM_ClipHandleToModel(clipHandle_t handle);

// ----------------------------------------------------------- leaf lists

struct cmLeafList_t {
  int count;
  int maxcount;
  int overflowed;
  int *list;
  vector3_t bounds[2];
  int lastLeaf;  // last stored leaf whose cluster is not -1
  void (*storeLeafs)(cmLeafList_t *ll, int nodenum);
};

void CM_StoreLeafs(cmLeafList_t *ll, int nodenum);

// An empty list storing into list (maxcount entries); the caller sets bounds.
inline void CM_InitLeafList(cmLeafList_t *ll, int *list, int maxcount) {
  ll->count = 0;
  ll->maxcount = maxcount;
  ll->overflowed = 0;
  ll->list = list;
  ll->storeLeafs = CM_StoreLeafs;
  ll->lastLeaf = 0;
}
void CM_BoxLeafnums_r(cmLeafList_t *ll, int nodenum);
int CM_PointLeafnum_r(const vector3_t p, int num);

// ---------------------------------------------------------------- traces

#define SURFACE_CLIP_EPSILON (0.125f)

struct cmTraceWork_t {
  vector3_t start;
  vector3_t end;
  vector3_t size[2];     // box mins and maxs about its centre
  vector3_t offsets[8];  // corner k: axis i from size[1] when bit i of k is set
  float maxOffset;
  vector3_t extents;     // size[1], or 0 for a point
  vector3_t bounds[2];   // the part of the sweep not yet cut off
  vector3_t modelOrigin;
  int contents;
  int isPoint;
  trace_t trace;
  sphere_t sphere;
  // Two planes that contain the trace line, at right angles to each other
  // (a sweep only; zero for a position test). Every point of the swept
  // volume lies within traceDist of both, so a brush or patch whose bounds
  // lie farther from either cannot be touched (CM_TraceTouchesBounds).
  plane_t tracePlane1;
  plane_t tracePlane2;
  float traceDist1;  // slack about tracePlane1: at least the volume's half-width across it
  float traceDist2;
  vector3_t dir;  // end - start
  // cvars read once per trace
  int optimize;
  int noCurves;
  int playerCurveClip;
};

void CM_TraceThroughBrush(cmTraceWork_t *tw, cmBrush_t *brush);
void CM_TestBoxInBrush(cmTraceWork_t *tw, cmBrush_t *brush);
void CM_CalcTraceBounds(cmTraceWork_t *tw, int expand);
int CM_TraceTouchesBounds(const cmTraceWork_t *tw, const vector3_t mins, const vector3_t maxs);

// --------------------------------------------------------------- patches

enum {
  MAX_PATCH_VERTS = 1024,
  MAX_GRID_SIZE = 129,
  MAX_PATCH_PLANES = 2048,
  MAX_FACETS = 1024,
  MAX_FACET_BEVELS = 4 + 6 + 16,
};

struct cmPatchPlane_t {
  float plane[4];  // normal and distance
  int signbits;
};

struct cmFacet_t {
  int surfacePlane;
  int numBorders;
  int borderPlanes[MAX_FACET_BEVELS];
  int borderInward[MAX_FACET_BEVELS];
};

struct cmPatchCollide_t {
  vector3_t bounds[2];
  int numPlanes;
  cmPatchPlane_t *planes;
  int numFacets;
  cmFacet_t *facets;
};

struct cmGrid_t {
  int width;
  int height;
  int wrapWidth;
  int wrapHeight;
  vector3_t points[MAX_GRID_SIZE][MAX_GRID_SIZE];  // [width][height]
};

// Working grid of the last patch build.
extern cmGrid_t cm_patchGrid;

cmPatchCollide_t *CM_GeneratePatchFacets(int width, int height, const vector3_t *points,
                                         int addBevels);
int CM_PositionTestInPatchCollide(cmTraceWork_t *tw, const cmPatchCollide_t *pc);
void CM_TraceThroughPatchCollide(cmTraceWork_t *tw, const cmPatchCollide_t *pc);
void CM_ClearDebugPatch(void);

// Last patch and facet a trace hit (r_debugSurfaceUpdate), for drawing.
extern const cmPatchCollide_t *debugPatchCollide;
extern const cmFacet_t *debugFacet;
extern int debugBlock;
extern vector3_t debugBlockPoints[4];

// -------------------------------------------------------------- windings

enum { MAX_POINTS_ON_WINDING = 64 };
#define MAX_MAP_BOUNDS 65535.0f
#define FREED_WINDING_MARK ((int)0xDEADDEAD)

enum { SIDE_FRONT = 0, SIDE_BACK = 1, SIDE_ON = 2 };

struct cmWinding_t {
  int numpoints;
  vector3_t p[];  // numpoints entries follow in the same block
};

cmWinding_t *AllocWinding(int points);
cmWinding_t *BaseWindingForPlane(const vector3_t normal, float dist);
void ClipWinding(cmWinding_t **inout, const vector3_t normal, float dist, float epsilon);
cmWinding_t *CopyWinding(const cmWinding_t *w);
void FreeWinding(cmWinding_t *w);
void WindingBounds(const cmWinding_t *w, vector3_t mins, vector3_t maxs);
