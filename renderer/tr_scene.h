// The front end: scene lists, views, draw surfaces, portals, the world walk
// and dynamic lights.
#pragma once

#include <cstdint>

#include "renderer/tr_decal.h"
#include "renderer/tr_fog.h"
#include "renderer/tr_view.h"

struct shader_t;
struct worldNode_t;
struct worldSurface_t;
struct brushModel_t;

// Scene building (tr_scene.cpp).
void R_AllocFrameLists(void);
void R_ResetFrameLists(void);
// The fog of a box: the first world fog (from 1) it overlaps, else 0.
int R_FogOfBox(const vector3_t mins, const vector3_t maxs);

// View set-up and culling (tr_frustum.cpp).
void R_SetViewerFrame(void);
void R_SetEntityFrame(const sceneEntity_t *entity, const viewParams_t *view, localFrame_t *out);
void R_MultMatrix4(const float *a, const float *b, float *out);
void R_LocalToWorldPoint(const vector3_t local, vector3_t world);
int R_CullSphere(const vector3_t point, float radius);
int R_CullSphereLocal(const vector3_t point, float radius);
int R_CullBoxLocal(const vector3_t bounds[2]);
void R_ProjectToClip(const vector3_t point, const float *modelView, const float *projection,
                     float eye[4], float clip[4]);
void R_ClipToWindow(const float clip[4], const viewParams_t *view, float normalized[4],
                    float window[2]);
float R_FarDistance(void);
void R_BuildFrustumAndProjection(void);

// Draw surfaces and views (tr_drawview.cpp).
enum {
  SORT_SHADER_SHIFT = 18,
  SORT_ENTITY_SHIFT = 7,
  SORT_FOG_SHIFT = 2,
  SORT_SHADER_MASK = 0x1FFF,
  SORT_ENTITY_MASK = 0x3FF,
  SORT_FOG_MASK = 0x1F,
};
void R_QueueSurface(int *surface, const shader_t *shader, int fog, int facesViewer, int lit);
void R_SplitSortKey(uint32_t key, int *entityNum, shader_t **shader, int *fog, int *facesViewer,
                    int *lit);
void R_SortSurfaces(drawSurface_t *surfaces, int count);
void R_DrawView(const viewParams_t *params);
void R_SetCurrentEntity(int entityNum);
void R_AddEntitySurfaces(void);
void R_AddPolygonSurfaces(void);
void R_AddPolyBufferSurfaces(void);
extern int entityMarkerSurface;

// Portals and mirrors (tr_portal.cpp).
struct portalFrame_t {
  vector3_t origin;
  vector3_t axis[3];
};
int R_DrawPortalView(const drawSurface_t *surface, int entityNum);
// The frames of the surface and of the camera behind it, from the portal
// marker entity within 64 units of the surface's plane; false without one.
bool R_FindPortalCamera(const drawSurface_t *surface, int entityNum, portalFrame_t *surfaceFrame,
                        portalFrame_t *camera, vector3_t pvsOrigin, int *mirrored);
void R_SurfacePlane(const int *surface, plane_t *plane);

// World traversal (tr_world.cpp).
void R_QueueWorld(void);
void R_QueueBrushModel(sceneEntity_t *entity);
worldNode_t *R_PointInLeaf(const vector3_t point);
void R_QueueWorldSurface(worldSurface_t *surface, shader_t *shader, int lightBits, int decalBits);

// Dynamic lights and entity lighting (tr_light.cpp).
void R_CullSceneLights(void);
void R_LightsToLocal(int count, sceneLight_t *lights, const localFrame_t *frame);
void R_LightsForBrushModel(brushModel_t *model);
int R_LightsForSurface(int *surface, int bits);
void R_LightEntity(const sceneView_t *scene, sceneEntity_t *entity);
// Samples the light grid at point; false without grid data.
bool R_SampleLightGrid(const vector3_t point, vector3_t ambient, vector3_t directed,
                       vector3_t direction);

// The blob shadow of a model entity whose model has a shadow file: a
// one-frame decal projected straight down (tr_decal_proj.cpp). The decal
// projectors' glue is in tr_decal.h, GL fog in tr_fog.h.
void R_ProjectEntityShadow(const refEntity_t *entity);
// GL fog of the view: the far distance it imposes.
void R_UpdateViewFog(float *farDistance);
