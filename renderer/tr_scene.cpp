// Scene building: the frame lists the client adds entities, polygons,
// lights and coronas to, and R_RenderScene, which turns a refView_t into
// the current scene and its first view.
#include <cstring>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_import.h"
#include "renderer/tr_scene.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_surface.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_world.h"

// Gathers what the client submits for a frame into bounded lists in tr.frameData and passes slices
// of them to the view code. Adders append at a list's count; R_RenderScene exposes the range from
// start to count as the current scene, draws it, and moves the surface, entity, light and polygon
// starts up so a later scene in the same frame does not draw them again. R_ResetFrameLists rewinds
// counts and starts together. The lists allocated here must exist before anything is added, and an
// item that finds its list full is dropped.
void R_AllocFrameLists(void) {
  frameData_t *f = tr.frameData;
  f->surfaces = static_cast<drawSurface_t *>(ri.HunkAlloc(sizeof(drawSurface_t) * MAX_DRAWSURFS, 1));
  f->entities = static_cast<sceneEntity_t *>(ri.HunkAlloc(sizeof(sceneEntity_t) * MAX_SCENE_ENTITIES, 1));
  f->polys = static_cast<srfPoly_t *>(ri.HunkAlloc(sizeof(srfPoly_t) * tr.maxPolys, 1));
  f->polyBuffers =
      static_cast<srfPolyBuffer_t *>(ri.HunkAlloc(sizeof(srfPolyBuffer_t) * MAX_POLYBUFFERS, 1));
}

void R_ResetFrameLists(void) {
  frameData_t *f = tr.frameData;
  if (!f) return;
  f->commands.used = 0;
  f->surfaceCount = f->surfaceStart = 0;
  f->lightCount = f->lightStart = 0;
  f->coronaCount = f->coronaStart = 0;
  f->entityCount = f->entityStart = 0;
  f->polyCount = f->polyStart = 0;
  // The vertex pool has no start of its own, because each polygon keeps a pointer to its first
  // vertex.
  f->numPolyVerts = 0;
  f->polyBufferCount = f->polyBufferStart = 0;
  f->projectorCount = f->projectorStart = 0;
  f->decalCount = f->decalStart = 0;
}

// Both comparisons are inclusive, so touching counts as overlap: a box from 0 to 64 meets a fog
// from 64 to 128 on that axis. Index 0 means no fog, which is why a world with numFogs of 1 has
// nothing to search.
int R_FogOfBox(const vector3_t mins, const vector3_t maxs) {
  if (!worldState.world || s_worldData.numFogs <= 1) return 0;
  for (int i = 1; i < s_worldData.numFogs; i++) {
    const worldFog_t &fog = s_worldData.fogs[i];
    int k = 0;
    while (k < 3 && mins[k] <= fog.bounds[1][k] && maxs[k] >= fog.bounds[0][k]) k++;
    if (k == 3) return i;
  }
  return 0;
}

// The stride counts floats, not bytes. The test uses the bounding box of the points, so a fog can
// be reported although no single point lies inside it. The count is checked first because the box
// starts from point 0.
static int R_FogOfPoints(const float *xyz, int count, int stride) {
  if (!worldState.world || s_worldData.numFogs <= 1 || count <= 0) return 0;
  vector3_t mins, maxs;
  Vec3_Copy(xyz, mins);
  Vec3_Copy(xyz, maxs);
  for (int i = 1; i < count; i++) Bounds_AddPoint(xyz + i * stride, mins, maxs);
  return R_FogOfBox(mins, maxs);
}

// Erases nothing: the starts move up to the counts, so items added since the last scene are
// skipped but still use up room until R_ResetFrameLists.
void RE_ClearScene(void) {
  if (!tr.registered) return;
  if (worldState.world) {
    for (int i = 0; i < s_worldData.numBrushModels; i++) s_worldData.brushModels[i].drawn = 0;
  }
  frameData_t *f = tr.frameData;
  f->lightStart = f->lightCount;
  f->coronaStart = f->coronaCount;
  f->entityStart = f->entityCount;
  f->polyStart = f->polyCount;
}

void RE_AddRefEntityToScene(const refEntity_t *entity) {
  if (!tr.registered) return;
  frameData_t *f = tr.frameData;
  // The list stops one short of its allocation, so the highest index handed out is
  // MAX_SCENE_ENTITIES - 2. The count runs over all scenes of the frame.
  if (f->entityCount >= MAX_SCENE_ENTITIES - 1) return;
  // As unsigned, a negative type becomes a huge number, so one comparison rejects both ends of the
  // range.
  if (static_cast<unsigned>(entity->reType) >= RT_MAX_REF_ENTITY_TYPE) {
    ri.Error(ERRK_DROP, "RE_AddRefEntityToScene: bad reType %i", entity->reType);
  }
  sceneEntity_t &e = f->entities[f->entityCount];
  memcpy(&e.ref, entity, sizeof(e.ref));
  // The slot may still hold an entity of an earlier frame, and the copy covers only ref, so this
  // flag must be cleared separately.
  e.lightingDone = 0;
  f->entityCount++;
  R_ProjectEntityShadow(entity);
}

// One polygon of count vertices; false when it does not fit.
static bool R_AddOnePoly(shader_t *shader, qhandle_t handle, int count, const polyVert_t *verts) {
  frameData_t *f = tr.frameData;
  // Everything is checked before anything is claimed, so a refused polygon leaves both lists
  // untouched. With 8190 of 8192 vertices used, a triangle is refused. A negative count would move
  // the pool backwards.
  if (count < 0 || f->numPolyVerts + count > tr.maxPolyVerts || f->polyCount >= tr.maxPolys) return false;
  (void)shader;
  srfPoly_t &poly = f->polys[f->polyCount++];
  poly.surfaceType = ST_POLY;
  poly.hShader = handle;
  poly.numVerts = count;
  // The vertices are copied into the shared pool, so the caller may reuse its array after the
  // call.
  poly.verts = f->polyVerts + f->numPolyVerts;
  if (count) memcpy(poly.verts, verts, sizeof(polyVert_t) * count);
  f->numPolyVerts += count;
  poly.fogIndex = R_FogOfPoints(poly.verts[0].xyz, count, sizeof(polyVert_t) / sizeof(float));
  return true;
}

void RE_AddPolyToScene(qhandle_t shader, int numVerts, const polyVert_t *verts) {
  if (!tr.registered) return;
  if (!shader) {
    ri.Printf(PRINT_WARNING, "WARNING: RE_AddPolyToScene: NULL poly shader\n");
    return;
  }
  R_AddOnePoly(nullptr, shader, numVerts, verts);
}

void RE_AddPolysToScene(qhandle_t shader, int numVerts, const polyVert_t *verts, int numPolys) {
  if (!tr.registered) return;
  if (!shader) {
    ri.Printf(PRINT_WARNING, "WARNING: RE_AddPolysToScene: NULL poly shader\n");
    return;
  }
  for (int i = 0; i < numPolys; i++) {
    // Polygons lie back to back with numVerts vertices each, so for quads polygon 2 starts at
    // vertex 8. The first one that does not fit ends the loop; those before it stay in the scene.
    if (!R_AddOnePoly(nullptr, shader, numVerts, verts + static_cast<size_t>(i) * numVerts)) return;
  }
}

void RE_AddPolyBufferToScene(polyBuffer_t *buffer) {
  frameData_t *f = tr.frameData;
  if (!f || f->polyBufferCount >= MAX_POLYBUFFERS) return;
  srfPolyBuffer_t &pb = f->polyBuffers[f->polyBufferCount++];
  pb.surfaceType = ST_POLY_BUFFER;
  // Only the pointer is kept, so the caller's buffer must stay valid until the scene has been
  // drawn.
  pb.pPolyBuffer = buffer;
  const int n = buffer->vertexCount;
  // This clamp serves the fog test alone; the count inside the buffer is not changed.
  const int count = n < 0 ? 0 : (n > MAX_PB_VERTS ? MAX_PB_VERTS : n);
  pb.fogIndex = R_FogOfPoints(buffer->xyz[0], count, 4);
}

void RE_AddLightToScene(const vector3_t origin, float radius, float intensity, float r, float g,
                        float b, qhandle_t shader, int flags) {
  if (!tr.registered) return;
  frameData_t *f = tr.frameData;
  // Rejecting a radius of zero or less here also protects the division below.
  if (f->lightCount >= MAX_DLIGHTS || radius <= 0 || intensity <= 0) return;
  // Negative flags, meaning the top bit is set, let a light through even when r_dynamiclight is
  // off.
  if (flags >= 0 && !r_dynamiclight->integer) return;
  sceneLight_t &l = f->lights[f->lightCount++];
  Vec3_Copy(origin, l.origin);
  Vec3_Copy(origin, l.localOrigin);
  Vec3_Set(l.color, r, g, b);
  l.radius = radius;
  const float inv = 1.0f / radius;
  // Stored ready to multiply with: a radius of 2 gives 0.125.
  l.inverseRadiusCubed = inv * inv * inv;
  l.intensity = intensity;
  shader_t *sh = R_GetShaderByHandle(shader);
  // A handle that resolves to the default shader is treated as no shader at all.
  l.shader = sh == shaderReg.defaultShader ? nullptr : sh;
  l.flags = flags;
}

void RE_AddCoronaToScene(const vector3_t origin, float r, float g, float b, float scale, int id,
                         int visible) {
  if (!tr.registered) return;
  frameData_t *f = tr.frameData;
  if (f->coronaCount >= MAX_CORONAS) return;
  sceneCorona_t &c = f->coronas[f->coronaCount++];
  Vec3_Copy(origin, c.origin);
  Vec3_Set(c.color, r, g, b);
  c.scale = scale;
  c.identifier = id;
  c.visible = visible;
}

void R_RenderScene(const refView_t *view) {
  if (!tr.registered || r_norefresh->integer) return;
  const int start = ri.Milliseconds();
  if (!worldState.world && !(view->rdflags & RDF_NOWORLDMODEL)) {
    ri.Error(ERRK_DROP, "R_RenderScene: NULL worldmodel");
  }
  sceneView_t &s = tr.scene;
  memcpy(s.strings, view->strings, sizeof(s.strings));
  s.x = view->x;
  s.y = view->y;
  s.width = view->width;
  s.height = view->height;
  s.fov_x = view->fov_x;
  s.fov_y = view->fov_y;
  Vec3_Copy(view->vieworg, s.vieworg);
  Axis_Copy(view->viewaxis, s.viewaxis);
  s.time = view->time;
  s.rdflags = view->rdflags;
  if (s.rdflags & RDF_SKYBOXPORTAL) skyPortalSeen = 1;

  s.areaMaskChanged = 0;
  if (!(s.rdflags & RDF_NOWORLDMODEL)) {
    // The comparison must come before the copy, or a change could never be seen. Views without a
    // world skip both, so the next world view is compared with the last world view.
    if (memcmp(s.areamask, view->areamask, sizeof(s.areamask))) s.areaMaskChanged = 1;
    memcpy(s.areamask, view->areamask, sizeof(s.areamask));
  }

  s.timeSeconds = s.time * 0.001f;
  frameData_t *f = tr.frameData;
  // Surfaces of earlier scenes in this frame lie below surfaceStart and are kept.
  f->surfaceCount = f->surfaceStart;
  tr.frameSceneNum++;
  tr.sceneCount++;

  // From here the scene sees only its own slice: with a start of 10 and a count of 14 it gets 4
  // entities, beginning at index 10.
  s.entityCount = f->entityCount - f->entityStart;
  s.entities = f->entities + f->entityStart;
  s.lightCount = f->lightCount - f->lightStart;
  s.lights = f->lights + f->lightStart;
  s.coronaCount = f->coronaCount - f->coronaStart;
  s.coronas = f->coronas + f->coronaStart;
  s.polyCount = f->polyCount - f->polyStart;
  s.polys = f->polys + f->polyStart;
  s.polyBufferCount = f->polyBufferCount - f->polyBufferStart;
  s.polyBuffers = f->polyBuffers + f->polyBufferStart;
  s.projectorCount = f->projectorCount - f->projectorStart;
  s.projectors = f->projectors;  // the decal code indexes from projectorStart
  s.decalCount = f->decalCount - f->decalStart;
  s.decals = f->decals;
  s.lightBits = 0;

  viewParams_t params;
  memset(&params, 0, sizeof(params));
  params.viewX = s.x;
  // The client measures y from the top, GL from the bottom. On a 480 line screen, y 0 with height
  // 400 gives 80.
  params.viewY = glConfig.vidHeight - (s.y + s.height);
  params.viewWidth = s.width;
  params.viewHeight = s.height;
  params.fovHorizontal = s.fov_x;
  params.fovVertical = s.fov_y;
  Vec3_Copy(s.vieworg, params.eye.origin);
  Axis_Copy(s.viewaxis, params.eye.axis);
  Vec3_Copy(s.vieworg, params.visOrigin);
  R_DrawView(&params);

  // Must follow R_DrawView, which is what adds this scene's surfaces to the count.
  f->surfaceStart = f->surfaceCount;
  f->entityStart = f->entityCount;
  f->lightStart = f->lightCount;
  f->polyStart = f->polyCount;
  f->polyBufferStart = f->polyBufferCount;
  // Added up, since a frame may hold several scenes.
  tr.frontEndMsec += ri.Milliseconds() - start;
}

// There is one slot, so saves do not nest: a second save replaces the first.
void RE_SaveViewParms(void) {
  if (tr.registered) tr.savedViewParams = tr.viewParams;
}

void RE_RestoreViewParms(void) {
  if (tr.registered) tr.viewParams = tr.savedViewParams;
}
