// Surface records the surface tessellators read. The world loader and the
// scene build them; each begins with its surfaceType_t.
#pragma once

#include <cstdint>

#include "interfaces/ref_scene.h"

// World vertex of grids and triangle soups.
struct drawVert_t {
  vector3_t xyz;
  float st[2];
  float lightmap[2];
  vector3_t normal;
  byte color[4];
};

// The head shared by faces, grids, triangle soups and foliage.
struct srfWorldHead_t {
  int32_t surfaceType;
  vector3_t bounds[2];
  vector3_t localOrigin;
  float radius;
  plane_t plane;
  int32_t dlightBits;
};

struct srfSurfaceFace_t {
  srfWorldHead_t head;
  int32_t numPoints;
  int32_t numIndices;
  int32_t ofsIndices;  // from the record start
  float points[1][8];  // xyz, s, t, lightmap s, t, colour bytes; numPoints of them
};

struct srfGridMesh_t {
  srfWorldHead_t head;
  vector3_t lodOrigin;
  float lodRadius;
  int32_t lodFixed, lodStitched;
  int32_t width, height;
  float *widthLodError;
  float *heightLodError;
  drawVert_t verts[1];  // width x height, row by row
};

struct srfTriangles_t {
  srfWorldHead_t head;
  int32_t numIndexes;
  int32_t *indexes;
  int32_t numVerts;
  drawVert_t *verts;
};

struct foliageInstance_t {
  vector3_t origin;
  byte color[4];
};

struct srfFoliage_t {
  srfWorldHead_t head;
  int32_t numIndexes;
  int32_t *indexes;
  int32_t numVerts;
  float (*xyz)[4];
  float (*normal)[4];
  float (*texCoords)[2];
  float (*lmTexCoords)[2];
  int32_t numInstances;
  foliageInstance_t *instances;
};

struct srfPoly_t {
  int32_t surfaceType;
  qhandle_t hShader;
  int32_t fogIndex;
  int32_t numVerts;
  polyVert_t *verts;
};

struct srfPolyBuffer_t {
  int32_t surfaceType;
  int32_t fogIndex;
  polyBuffer_t *pPolyBuffer;
};

struct srfDecal_t {
  int32_t surfaceType;
  int32_t numVerts;
  polyVert_t verts[10];
};

struct srfDisplayList_t {
  int32_t surfaceType;
  int32_t listNum;
};
