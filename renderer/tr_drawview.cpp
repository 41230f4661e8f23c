// Draw surfaces and views: the sort key, queueing and sorting, the per-view
// pipeline, the entity walk and the polygon surfaces.
#include <cstring>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_fog.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_init.h"
#include "renderer/tr_model.h"
#include "renderer/tr_scene.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_surface.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_world.h"

// Collects what a view shows into a list of surfaces with packed 32-bit sort keys, sorts it and
// hands it to the command list. R_DrawView drives this: it sets up the viewer, queues world,
// entities and polygons through R_QueueSurface, sorts, then lets R_PortalPass look at the portal
// surfaces at the front before submitting. The current entity in tr goes into each key, so
// R_SetCurrentEntity must run before a surface is queued.
int entityMarkerSurface = ST_ENTITY;

void R_QueueSurface(int *surface, const shader_t *shader, int fog, int facesViewer, int lit) {
  frameData_t *f = tr.frameData;
  // When the frame's array is full, further surfaces are dropped without a message.
  if (f->surfaceCount >= MAX_DRAWSURFS) return;
  drawSurface_t &d = f->surfaces[f->surfaceCount++];
  // The fields are combined without masking, so each must fit its width: lit is bit 0 and
  // facesViewer bit 1, and both must be 0 or 1. The entity bits are already shifted by
  // R_SetCurrentEntity.
  d.key = (static_cast<uint32_t>(shader->sortedIndex) << SORT_SHADER_SHIFT) |
          (static_cast<uint32_t>(fog) << SORT_FOG_SHIFT) | (static_cast<uint32_t>(facesViewer) << 1) |
          static_cast<uint32_t>(lit) | tr.entityKeyBits;
  // The pointer leads to the surface's type number. Entities without geometry of their own share
  // entityMarkerSurface, and the entity number in the key tells them apart.
  d.surface = surface;
}

// Reverses the packing in R_QueueSurface, so the two must change together. The shader comes back
// through its sorted position, which has to mean the same shader as when the key was made.
void R_SplitSortKey(uint32_t key, int *entityNum, shader_t **shader, int *fog, int *facesViewer,
                    int *lit) {
  *fog = (key >> SORT_FOG_SHIFT) & SORT_FOG_MASK;
  *shader = shaderReg.sortedShaders[(key >> SORT_SHADER_SHIFT) & SORT_SHADER_MASK];
  *entityNum = (key >> SORT_ENTITY_SHIFT) & SORT_ENTITY_MASK;
  *facesViewer = (key >> 1) & 1;
  *lit = key & 1;
}

// Quicksort with the middle element as pivot and an explicit stack of
// pending ranges (smaller part first, so 30 entries are enough); ranges of
// 8 or fewer elements finish by moving the largest to the end.
void R_SortSurfaces(drawSurface_t *surfaces, int count) {
  if (count < 2) return;
  int loStack[30], hiStack[30];
  int depth = 0;
  int lo = 0, hi = count - 1;
  for (;;) {
    if (hi - lo + 1 <= 8) {
      for (int end = hi; end > lo; end--) {
        int largest = lo;
        for (int k = lo + 1; k <= end; k++) {
          if (surfaces[k].key > surfaces[largest].key) largest = k;
        }
        const drawSurface_t t = surfaces[largest];
        surfaces[largest] = surfaces[end];
        surfaces[end] = t;
      }
    } else {
      // The key is copied because the swaps below may move the pivot element.
      const uint32_t pivot = surfaces[lo + (hi - lo) / 2].key;
      int i = lo, j = hi;
      // The scans stop at keys equal to the pivot, which keeps them inside the range without
      // bounds checks. Equal keys may be swapped, so surfaces with the same key don't keep their
      // queueing order.
      while (i <= j) {
        while (surfaces[i].key < pivot) i++;
        while (surfaces[j].key > pivot) j--;
        if (i <= j) {
          const drawSurface_t t = surfaces[i];
          surfaces[i] = surfaces[j];
          surfaces[j] = t;
          i++;
          j--;
        }
      }
      // lo..j and i..hi remain; the larger waits on the stack.
      if (j - lo < hi - i) {
        // Ranges of fewer than two elements are already sorted and are not stacked.
        if (i < hi) loStack[depth] = i, hiStack[depth++] = hi;
        hi = j;
      } else {
        if (lo < j) loStack[depth] = lo, hiStack[depth++] = j;
        lo = i;
      }
      // The part kept for now may be empty or a single element; then a waiting range is taken
      // instead.
      if (lo < hi) continue;
    }
    if (!depth) return;
    depth--;
    lo = loStack[depth];
    hi = hiStack[depth];
  }
}

void R_SetCurrentEntity(int entityNum) {
  tr.currentEntityNum = entityNum;
  tr.entityKeyBits = static_cast<uint32_t>(entityNum) << SORT_ENTITY_SHIFT;
  // The world has no entry in the scene's entity array and is represented by null.
  tr.currentEntity = entityNum == WORLD_ENTITY_NUM ? nullptr : &tr.scene.entities[entityNum];
}

static shader_t *R_EntityShader(const refEntity_t &e) { return R_GetShaderByHandle(e.customShader); }

void R_AddEntitySurfaces(void) {
  if (!r_drawentities->integer) return;
  const viewParams_t &vp = tr.viewParams;
  for (int n = 0; n < tr.scene.entityCount; n++) {
    R_SetCurrentEntity(n);
    sceneEntity_t *ent = tr.currentEntity;
    ent->dlightBits = 0;
    const refEntity_t &e = ent->ref;
    // First-person entities are left out of portal views; third-person ones below are the opposite
    // and show only there.
    if ((e.renderfx & RF_FIRST_PERSON) && vp.throughPortal) continue;
    if (e.reType == RT_PORTALSURFACE) continue;
    // The cast turns negative types into large values, so one comparison covers both ends of the
    // range.
    if (e.reType == RT_POLY || static_cast<unsigned>(e.reType) >= RT_MAX_REF_ENTITY_TYPE) {
      ri.Error(ERRK_DROP, "R_AddEntitySurfaces: Bad reType");
    }
    if (e.reType != RT_MODEL) {
      if ((e.renderfx & RF_THIRD_PERSON) && !vp.throughPortal) continue;
      int fog = 0;
      if (!(tr.scene.rdflags & RDF_NOWORLDMODEL)) {
        vector3_t mins, maxs;
        // The fog is looked up for a cube around the origin: origin 100 and radius 16 span 84 to
        // 116 on an axis.
        for (int k = 0; k < 3; k++) mins[k] = e.origin[k] - e.radius, maxs[k] = e.origin[k] + e.radius;
        fog = R_FogOfBox(mins, maxs);
      }
      R_QueueSurface(&entityMarkerSurface, R_EntityShader(e), fog, 0, 0);
      continue;
    }
    // Models need the entity's own frame before their surfaces are added.
    R_SetEntityFrame(ent, &vp, &tr.localFrame);
    switch (R_ModelType(e.hModel)) {
      case MT_BAD:
        if ((e.renderfx & RF_THIRD_PERSON) && !vp.throughPortal) break;
        // A model that failed to load is still queued as a marker with the default shader, so it
        // stays noticeable.
        R_QueueSurface(&entityMarkerSurface, shaderReg.defaultShader, 0, 0, 0);
        break;
      case MT_BRUSH: R_QueueBrushModel(ent); break;
      case MT_MD3: R_AddMD3Surfaces(ent); break;
      case MT_MDS: R_AddMDSSurfaces(ent); break;
      case MT_MDC: R_AddMDCSurfaces(ent); break;
      case MT_MDM: R_AddMDMSurfaces(ent); break;
      default: ri.Error(ERRK_DROP, "R_AddEntitySurfaces: Bad modeltype");
    }
  }
}

void R_AddPolygonSurfaces(void) {
  // Scene polygons belong to no entity, and without this they would carry the key bits of the last
  // entity walked.
  R_SetCurrentEntity(WORLD_ENTITY_NUM);
  for (int i = 0; i < tr.scene.polyCount; i++) {
    srfPoly_t *poly = &tr.scene.polys[i];
    R_QueueSurface(&poly->surfaceType, R_GetShaderByHandle(poly->hShader), poly->fogIndex, 0, 0);
  }
}

void R_AddPolyBufferSurfaces(void) {
  R_SetCurrentEntity(WORLD_ENTITY_NUM);
  for (int i = 0; i < tr.scene.polyBufferCount; i++) {
    srfPolyBuffer_t *pb = &tr.scene.polyBuffers[i];
    R_QueueSurface(&pb->surfaceType, R_GetShaderByHandle(pb->pPolyBuffer->shader), pb->fogIndex, 0, 0);
  }
}

// The periodic purge of what r_cache keeps across restarts.
static void R_PurgeCacheSlowly(void) {
  if (!r_cache->integer) return;
  const int now = tr.scene.time;
  // Purges at most once per 200 units of scene time. After a purge at 5000, 5100 is skipped and
  // 5201 purges; 4000 purges too, so a clock that jumps back cannot block it.
  if (now >= tr.lastCachePurge && now <= tr.lastCachePurge + 200) return;
  R_FreeScratchBuffers();
  R_PurgeBackupShaders(1);
  R_PurgeSavedImages(1);
  R_Hunk_Reset();
  tr.lastCachePurge = now;
}

// The leading portal surfaces: the first one with a view behind it is
// rendered first. True when the current view should submit nothing.
static bool R_PortalPass(drawSurface_t *surfaces, int count) {
  for (int i = 0; i < count; i++) {
    int entityNum, fog, facesViewer, lit;
    shader_t *shader;
    R_SplitSortKey(surfaces[i].key, &entityNum, &shader, &fog, &facesViewer, &lit);
    // The list is sorted, so the first shader past SS_PORTAL ends the search.
    if (shader->sort > SS_PORTAL) return false;
    if (shader->sort == SS_BAD) ri.Error(ERRK_DROP, "Shader '%s'with sort == SS_BAD", shader->name);
    if (R_DrawPortalView(&surfaces[i], entityNum)) return r_portalOnly->integer != 0;
  }
  return false;
}

void R_DrawView(const viewParams_t *params) {
  if (params->viewWidth <= 0 || params->viewHeight <= 0) return;
  R_PurgeCacheSlowly();

  tr.viewCount++;
  // A copy, so the fields filled in below don't change the caller's parameters.
  tr.viewParams = *params;
  tr.viewParams.sceneNumber = tr.sceneCount;  // within the frame: flares match across frames
  tr.viewParams.frameNumber = tr.frameCount;
  tr.viewCount++;
  frameData_t *f = tr.frameData;
  // Views in a frame share one surface array; this one sorts and submits just what it adds from
  // here on.
  const int first = f->surfaceCount;

  R_SetViewerFrame();
  viewParams_t &vp = tr.viewParams;
  // Without a world to take bounds from, a box of 131072 units each way stands in; otherwise the
  // root node's box is used.
  if (!worldState.world || (tr.scene.rdflags & RDF_NOWORLDMODEL)) {
    Vec3_Set(vp.visibleBounds[0], -131072, -131072, -131072);
    Vec3_Set(vp.visibleBounds[1], 131072, 131072, 131072);
  } else {
    Vec3_Copy(s_worldData.nodes[0].mins, vp.visibleBounds[0]);
    Vec3_Copy(s_worldData.nodes[0].maxs, vp.visibleBounds[1]);
  }

  R_BuildFrustumAndProjection();
  tr.sceneProjectorBits = R_FrustumCullProjectors();
  R_CullSceneLights();
  R_QueueWorld();
  R_BuildFrustumAndProjection();
  R_AddEntitySurfaces();
  // Polygons queue after entities, so when the array fills up they are lost first.
  R_AddPolygonSurfaces();
  R_AddPolyBufferSurfaces();

  int count = f->surfaceCount - first;
  if (count > MAX_DRAWSURFS) count = MAX_DRAWSURFS;
  drawSurface_t *surfaces = f->surfaces + first;
  // Must come before R_PortalPass, which expects portal surfaces at the front.
  R_SortSurfaces(surfaces, count);
  if (R_PortalPass(surfaces, count)) return;

  R_AddDrawSurfCmd(surfaces, count);

  R_FogDisable();
  if (r_debugSurface->integer) {
    // The debug geometry is drawn directly, so the queued commands have to run first or it would
    // end up beneath them.
    R_FlushCommandList();
    GL_Bind(tr.whiteImage);
    GL_SetCulling(CT_FRONT_SIDED);
    ri.DrawDebugSurface(R_DebugPolygon);
  }
  R_FogEnable();
}
