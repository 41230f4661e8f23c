// The loaded world: the records the world loader builds from a BSP map and
// the scene code reads.
#pragma once

#include <cstdint>

#include "collision/cm_bsp.h"
#include "renderer/tr_surface.h"

struct shader_t;
struct image_t;

enum {
  MAX_GRID_SIZE = 65,
  MAX_WORLD_LIGHTMAPS = 256,
  SURFACE_BLOCK_SIZE = 262144,
  DECAL_SLOT_BYTES = 272,
  MAX_WORLD_DECALS = 1024,
  MAX_MODEL_DECALS = 128,
  // fog indexes share 5 bits of the sort key
  MAX_WORLD_FOGS = 32,
};

struct srfFlare_t {
  int32_t surfaceType;
  vector3_t origin;
  vector3_t normal;
  vector3_t color;
};

struct worldSurface_t {
  int32_t lastView;  // the view count of the view that added it last
  shader_t *shader;
  int32_t fog;  // 0: no fog
  int *data;    // first int32: the surface type
};

struct worldNode_t {
  int32_t contents;  // -1 inner node; a leaf's contents (1 solid)
  int32_t markFrame;
  vector3_t mins, maxs;
  vector3_t surfaceMins, surfaceMaxs;
  worldNode_t *parent;
  // node
  plane_t *plane;
  worldNode_t *children[2];
  // leaf
  int32_t cluster;  // -1 for inner nodes
  int32_t area;
  worldSurface_t **leafSurfaces;
  int32_t leafSurfaceCount;
};

struct brushModel_t {
  vector3_t bounds[2];
  worldSurface_t *firstSurface;
  int32_t numSurfaces;
  void *decals;
  int32_t firstBrush;
  int32_t numBrushes;
  // written by the front end when an entity draws the model
  vector3_t origin;
  vector3_t axis[3];
  int32_t entityNum;
  int32_t drawn;  // in this scene
};

struct worldFog_t {
  int32_t modelNum;
  int32_t brushNum;
  vector3_t bounds[2];
  shader_t *shader;
  float color[4];  // r, g, b, depth for opaque
  uint32_t colorInt;
  float tcScale;
  int32_t hasSurface;
  float surface[4];
};

struct renderWorld_t {
  char name[64];
  char baseName[64];
  int32_t dataSize;

  int32_t numShaders;
  bspShader_t *shaders;

  int32_t numBrushModels;
  brushModel_t *brushModels;

  int32_t numPlanes;
  plane_t *planes;

  int32_t numNodes, numDecisionNodes;
  worldNode_t *nodes;

  int32_t numSkyNodes;
  worldNode_t **skyNodes;

  int32_t numSurfaces;
  worldSurface_t *surfaces;

  int32_t numMarkSurfaces;
  worldSurface_t **markSurfaces;

  int32_t numFogs;
  worldFog_t *fogs;
  int32_t globalFog;
  float globalOriginalFog[4];
  float globalTransStartFog[4];
  float globalTransEndFog[4];
  int32_t globalFogTransStartTime, globalFogTransEndTime;

  vector3_t lightGridOrigin;
  vector3_t lightGridSize;
  vector3_t lightGridInverseSize;
  int32_t lightGridBounds[3];
  byte *lightGridData;

  int32_t numClusters, clusterBytes;
  const byte *vis;
  byte *novis;

  char *entityString;
  char *entityParsePoint;
};

// World loader state (tr_bsp.cpp).
struct worldState_t {
  int loaded;
  char worldDir[64];
  renderWorld_t *world;  // null while loading
  const byte *externalVis;
  vector3_t sunDirection;
  shader_t *sunShader;
  image_t *lightmaps[MAX_WORLD_LIGHTMAPS];
  int numLightmaps;
  byte *surfaceBlock;
  int surfaceBlockUsed;
};

extern renderWorld_t s_worldData;
extern worldState_t worldState;
// Set when a sky-portal view is rendered; cleared by a map load.
extern int skyPortalSeen;

void RE_LoadWorldMap(const char *name);
void RE_SetWorldVisData(const byte *vis);
int R_GetEntityToken(char *buffer, int size);
// Forgets the loaded world (renderer start-up and map changes).
void R_ClearWorld(void);

void R_ShiftLightBytes(const byte in[4], byte out[4]);
float R_ConvertLightmapPixels(const byte *source, int step, int width, int height, byte *dest);
// Plane type (0..2 axial, 3 skewed, 4 degenerate) and sign bits.
void R_SetPlaneTypeAndSigns(plane_t *plane);

// Patch grids (tr_curve.cpp).
srfGridMesh_t *R_BuildPatchGrid(int width, int height, const drawVert_t *points);
srfGridMesh_t *R_GridAddColumn(srfGridMesh_t *grid, int column, int row, const vector3_t point,
                               float error);
srfGridMesh_t *R_GridAddRow(srfGridMesh_t *grid, int row, int column, const vector3_t point,
                            float error);
void R_FreeGrid(srfGridMesh_t *grid);
// Bytes of a grid block: header and width x height vertices.
int R_GridBytes(int width, int height);

// Crack stitching and LOD sharing between grids (tr_bsp_stitch.cpp).
int R_StitchAllGrids(void);
void R_ShareAllGridLodErrors(void);

// RE_LoadWorldMap on a file already in memory.
void R_LoadWorldFromMemory(const char *name, const byte *file, int length);
