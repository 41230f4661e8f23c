// Decals: projectors requested by the game modules for one frame, clipped
// onto the world and brush-model surfaces they touch into decals that live
// on those surfaces until they fade out.
#pragma once

#include <cstdint>

#include "interfaces/ref_scene.h"
#include "renderer/tr_surface.h"
#include "renderer/tr_view.h"

struct shader_t;
struct worldSurface_t;
struct brushModel_t;

enum { MAX_DECAL_VERTS = 10, MAX_SCENE_DECALS = 1024 };  // MAX_DECAL_PROJECTORS: tr_view.h

struct decalProj_t {
  shader_t *shader;  // null: dropped
  byte color[4];
  int32_t fadeStartTime, fadeEndTime;
  vector3_t mins, maxs;
  vector3_t center;
  float radius, radius2;
  int32_t omnidirectional;
  int32_t numPlanes;
  float planes[6][4];  // 0 front, 1 back, then one per side
  float texMat[3][2][4];
};
static_assert(sizeof(decalProj_t) == 264, "decalProj_t layout");

struct worldDecal_t {
  worldSurface_t *parent;
  shader_t *shader;  // null: a free slot
  float fadeStartTime, fadeEndTime;
  int32_t fogIndex;
  int32_t numVerts;
  polyVert_t verts[MAX_DECAL_VERTS];
};
static_assert(sizeof(worldDecal_t) == 272, "worldDecal_t layout");

typedef srfDecal_t decalSurf_t;

// The frame's projectors and decal surfaces, and what the current view kept.
struct decalScene_t {
  decalProj_t projectors[MAX_DECAL_PROJECTORS];
  int numProjectors;  // requests this frame; slot = count modulo 32
  int viewProjectors;  // one past the last projector the view kept
  uint32_t viewProjectorBits;
  decalSurf_t decals[MAX_SCENE_DECALS];
  int numDecals;
};

struct decalStats_t {
  int projectors, testSurfaces, clipSurfaces, decalSurfaces, created;
};

extern decalScene_t decalScene;
extern decalStats_t decalStats;

// Projectors (tr_decal_proj.cpp).
int Decal_TextureMatrix(float rows[2][4], const float projection[4], const polyVert_t *a,
                        const polyVert_t *b, const polyVert_t *c);
// Drops the projectors outside the view; returns the bits of the others.
int R_FrustumCullProjectors(void);
int R_ProjectorTouchesBox(const decalProj_t *projector, const vector3_t mins, const vector3_t maxs);
void R_ProjectorToLocal(const decalProj_t *in, const vector3_t axis[3], const vector3_t origin,
                        decalProj_t *out);
// The frame's projectors and decal surfaces emptied (end of a frame).
void R_ClearFrameDecals(void);

// What the world walk asks, by bit masks of the projectors of the view:
// the view's survivors, those whose box touches a box, the scene's moved
// into a brush model's frame (the walk then uses those until
// R_RestoreSceneProjectors), projecting onto one surface and the model's
// decals queued.
int R_ProjectorBitsTouchingBox(int bits, const vector3_t mins, const vector3_t maxs);
int R_ProjectorsToLocal(const vector3_t mins, const vector3_t maxs, const vector3_t axis[3],
                        const vector3_t origin);
void R_RestoreSceneProjectors(void);
void R_ProjectDecalOntoSurface(int bits, worldSurface_t *surface, brushModel_t *model);
void R_AddDecalSurfaces(brushModel_t *model);

// Decals on surfaces (tr_decal_surf.cpp).
void R_DecalOntoSurface(const decalProj_t *projector, worldSurface_t *surface, brushModel_t *model);
void R_DecalOntoTriangle(const decalProj_t *projector, int numPoints, const vector3_t *points,
                         worldSurface_t *surface, brushModel_t *model);
void Decal_ClipBehindPlane(int numIn, const vector3_t *in, int *numOut, vector3_t *out,
                           const float plane[4], float epsilon);
void R_EmitDecalSurfaces(brushModel_t *model);
// The decal slots of a brush model: 1024 for the world's model 0, else 128.
worldDecal_t *R_BrushModelDecals(brushModel_t *model, int *count);
