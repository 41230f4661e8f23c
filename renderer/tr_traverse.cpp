// World traversal: visible leaves from the cluster rows and the area mask,
// the frustum-culled node walk that narrows light and decal bits, per
// surface culling, brush-model entities and the point queries.
#include <cstring>

#include "collision/cm_public.h"
#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_import.h"
#include "renderer/tr_model.h"
#include "renderer/tr_scene.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_surface.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_world.h"

// R_QueueWorld and R_QueueBrushModel feed one sink, R_QueueWorldSurface, which culls a surface and
// adds it to the draw list at most once per view. For the world, R_MarkVisibleLeaves stamps the
// potentially visible leaves and their ancestors with tr.markCount, then R_WalkWorldNode descends
// through stamped nodes only and hands leaves to R_QueueLeaf. Light and decal bits travel down as
// arguments and shrink on the way. The frame, entity number and brush model in tr must be set
// before surfaces are queued, since culling and decals read them.
enum { MAX_SKY_PORTAL_LEAVES = 32 };

namespace {

// The comparisons are strict, so boxes that merely touch count as overlapping.
bool BoxesOverlap(const vector3_t aMins, const vector3_t aMaxs, const vector3_t bMins,
                  const vector3_t bMaxs) {
  for (int k = 0; k < 3; k++) {
    if (aMins[k] > bMaxs[k] || aMaxs[k] < bMins[k]) return false;
  }
  return true;
}

// The lights whose cube around their origin misses the box lose their bit;
// directional lights keep it.
int LightsTouchingBox(int bits, const vector3_t mins, const vector3_t maxs) {
  // The shift ends the loop once no higher bit is left: bits 5 (lights 0 and 2) stops at i = 3.
  for (int i = 0; i < tr.scene.lightCount && bits >> i; i++) {
    if (!(bits & (1 << i))) continue;
    const sceneLight_t &l = tr.scene.lights[i];
    if (l.flags & DLIGHT_DIRECTIONAL) continue;
    const vector3_t lMins = {l.origin[0] - l.radius, l.origin[1] - l.radius, l.origin[2] - l.radius};
    const vector3_t lMaxs = {l.origin[0] + l.radius, l.origin[1] + l.radius, l.origin[2] + l.radius};
    if (!BoxesOverlap(lMins, lMaxs, mins, maxs)) bits &= ~(1 << i);
  }
  return bits;
}

// A surface can be listed in several leaves; R_QueueWorldSurface drops the repeats, so leaves are
// queued without checking. The leaf's box also grows the view's visibleBounds, which R_QueueWorld
// clears beforehand.
void R_QueueLeaf(worldNode_t *leaf, int lightBits, int decalBits) {
  tr.leafCount++;
  viewParams_t &vp = tr.viewParams;
  Bounds_AddPoint(leaf->mins, vp.visibleBounds[0], vp.visibleBounds[1]);
  Bounds_AddPoint(leaf->maxs, vp.visibleBounds[0], vp.visibleBounds[1]);
  for (int i = 0; i < leaf->leafSurfaceCount; i++) {
    worldSurface_t *surface = leaf->leafSurfaces[i];
    R_QueueWorldSurface(surface, surface->shader, lightBits, decalBits);
  }
}

// A set bit means blocked: area 10 is bit 2 of byte 1. An area outside the mask, such as -1,
// counts as open.
bool AreaBlocked(int area) {
  if (area < 0 || area >= MAX_MAP_AREA_BYTES * 8) return false;
  return (tr.scene.areamask[area >> 3] & (1 << (area & 7))) != 0;
}

void R_MarkVisibleLeaves(void) {
  if (r_lockpvs->integer) return;
  const worldNode_t *leaf = R_PointInLeaf(tr.viewParams.visOrigin);
  const int cluster = leaf->cluster;
  // The stamps of the last marking are still current while the viewer stays in one cluster and the
  // area mask is unchanged, so the node scan is skipped.
  if (cluster == tr.lastCluster && !tr.scene.areaMaskChanged && !r_showcluster->modified) return;
  if (r_showcluster->modified || r_showcluster->integer) {
    r_showcluster->modified = 0;
    if (r_showcluster->integer) ri.Printf(PRINT_ALL, "cluster:%i  area:%i\n", cluster, leaf->area);
  }
  // Raising the count makes every older stamp stale at once, without clearing the nodes.
  tr.markCount++;
  tr.lastCluster = cluster;
  renderWorld_t &w = s_worldData;
  // Without a cluster there is no row to read, so everything but solid leaves is stamped. Inner
  // nodes have contents -1 and are stamped too, which lets the walk reach the leaves.
  if (r_novis->integer || cluster == -1) {
    for (int i = 0; i < w.numNodes; i++) {
      if (w.nodes[i].contents != CONTENTS_SOLID) w.nodes[i].markFrame = tr.markCount;
    }
    return;
  }
  const byte *row = (w.vis && cluster >= 0 && cluster < w.numClusters)
                        ? w.vis + static_cast<size_t>(cluster) * w.clusterBytes
                        : w.novis;
  const bool skyPortal = (tr.scene.rdflags & RDF_SKYBOXPORTAL) != 0;
  for (int i = 0; i < w.numNodes; i++) {
    worldNode_t *node = &w.nodes[i];
    const int c = node->cluster;
    if (c < 0 || c >= w.numClusters || !(row[c >> 3] & (1 << (c & 7)))) continue;
    if (AreaBlocked(node->area)) continue;
    // A sky-portal view queues its leaves here and stamps none. Later sky views take the collected
    // list in R_QueueWorld instead of coming here.
    if (skyPortal) {
      if (w.numSkyNodes < MAX_SKY_PORTAL_LEAVES) w.skyNodes[w.numSkyNodes++] = node;
      if (node->contents != -1) R_QueueLeaf(node, tr.scene.lightBits, 0);
      continue;
    }
    // The climb stops at the first node already stamped, because an earlier leaf has stamped
    // everything above it.
    for (worldNode_t *n = node; n && n->markFrame != tr.markCount; n = n->parent) n->markFrame = tr.markCount;
  }
}

// Each set bit in planeBits is a frustum plane still to be tested. A box wholly behind a plane
// ends the subtree; one wholly in front clears the bit, so its descendants skip that plane. The
// first child is walked by recursion and the second by the loop, which keeps the stack shallower.
void R_WalkWorldNode(worldNode_t *node, int planeBits, int lightBits, int decalBits) {
  for (;;) {
    if (node->markFrame != tr.markCount) return;
    if (!r_nocull->integer) {
      for (int i = 0; i < 5; i++) {
        if (!(planeBits & (1 << i))) continue;
        const int side = Plane_BoxSide(node->mins, node->maxs, &tr.viewParams.frustum[i]);
        if (side == 2) return;
        if (side == 1) planeBits &= ~(1 << i);
      }
    }
    if (lightBits) lightBits = LightsTouchingBox(lightBits, node->surfaceMins, node->surfaceMaxs);
    if (decalBits) decalBits = R_ProjectorBitsTouchingBox(decalBits, node->surfaceMins, node->surfaceMaxs);
    if (node->contents != -1) {
      if (node->leafSurfaceCount) R_QueueLeaf(node, lightBits, decalBits);
      return;
    }
    R_WalkWorldNode(node->children[0], planeBits, lightBits, decalBits);
    node = node->children[1];
  }
}

bool IsWorldSurfaceType(int type) {
  return type == ST_FACE || type == ST_GRID || type == ST_TRIANGLES || type == ST_FOLIAGE;
}

}  // namespace

void R_QueueWorldSurface(worldSurface_t *surface, shader_t *shader, int lightBits, int decalBits) {
  if (surface->lastView == tr.viewCount) return;
  // Stamped before the culls, so a surface rejected once is not tested again from another leaf.
  // The first leaf to reach it also decides its light and decal bits.
  surface->lastView = tr.viewCount;
  const int type = *surface->data;
  int facesViewer = 0;
  if (!r_nocull->integer) {
    if (type == ST_GRID && r_nocurves->integer) return;
    if (type == ST_FOLIAGE && !r_drawfoliage->integer) return;
    // The cast below is valid only for types that begin with srfWorldHead_t, so others leave here.
    if (!IsWorldSurfaceType(type)) return;
    const srfWorldHead_t *head = reinterpret_cast<const srfWorldHead_t *>(surface->data);
    // Type 4 marks a surface with no usable plane. Otherwise d is the eye's signed distance from
    // the plane, with 8 units of slack: an eye at 90 against dist 100 gives -10 and drops a
    // front-sided surface, while 95 gives -5 and keeps it.
    if (head->plane.type != 4 && r_facePlaneCull->integer) {
      const float d = Vec3_Dot(tr.localFrame.eyeLocal, head->plane.normal) - head->plane.dist;
      if (shader->cullType == CT_FRONT_SIDED && d < -8) return;
      if (shader->cullType == CT_BACK_SIDED && d > 8) return;
      facesViewer = d > 0;
    }
    const int cull = tr.currentEntityNum == WORLD_ENTITY_NUM ? R_CullSphere(head->localOrigin, head->radius)
                                                             : R_CullSphereLocal(head->localOrigin, head->radius);
    if (cull == CULL_OUT) return;
  }
  // The stored mask always follows this view: a surface lit in an earlier
  // view must not keep bits of lights that are gone.
  const int lit = R_LightsForSurface(surface->data, lightBits) != 0;
  if (decalBits) R_ProjectDecalOntoSurface(decalBits, surface, tr.currentBrushModel);
  R_QueueSurface(surface->data, shader, surface->fog, facesViewer, lit);
}

void R_QueueWorld(void) {
  if (!r_drawworld->integer || (tr.scene.rdflags & RDF_NOWORLDMODEL) || !worldState.world) return;
  R_SetCurrentEntity(WORLD_ENTITY_NUM);
  tr.localFrame = tr.viewParams.worldFrame;
  renderWorld_t &w = s_worldData;
  // Brush model 0 stands for the world itself, so world decals go through the same calls as those
  // of entities.
  tr.currentBrushModel = w.numBrushModels > 0 ? &w.brushModels[0] : nullptr;
  viewParams_t &vp = tr.viewParams;
  Bounds_Clear(vp.visibleBounds[0], vp.visibleBounds[1]);
  // Brush models of an earlier view may have left the lights in their frame.
  R_LightsToLocal(tr.scene.lightCount, tr.scene.lights, &vp.worldFrame);

  if ((tr.scene.rdflags & RDF_SKYBOXPORTAL) && w.numSkyNodes > 0) {
    for (int i = 0; i < w.numSkyNodes; i++) R_QueueLeaf(w.skyNodes[i], tr.scene.lightBits, 0);
  } else {
    R_MarkVisibleLeaves();
    // 255 sets more bits than the five planes the walk tests; the spare ones are ignored.
    R_WalkWorldNode(w.nodes, 255, tr.scene.lightBits, tr.sceneProjectorBits);
    if (tr.currentBrushModel) R_AddDecalSurfaces(tr.currentBrushModel);
  }
  tr.currentBrushModel = nullptr;
}

void R_QueueBrushModel(sceneEntity_t *entity) {
  brushModel_t *model = R_BrushModelOfHandle(entity->ref.hModel);
  if (!model) return;
  if (R_CullBoxLocal(model->bounds) == CULL_OUT) return;
  tr.currentBrushModel = model;
  const refEntity_t &e = entity->ref;
  // The model record keeps the placement of the entity drawing it, and R_BrushModelOrigin later
  // reads it from there. A culled entity returns above and leaves the old values.
  Vec3_Copy(e.origin, model->origin);
  Axis_Copy(e.axis, model->axis);
  model->entityNum = tr.currentEntityNum;
  model->drawn = 1;
  R_LightsForBrushModel(model);

  vector3_t mins, maxs;
  Vec3_Add(model->bounds[0], e.origin, mins);
  Vec3_Add(model->bounds[1], e.origin, maxs);
  const int fog = R_FogOfBox(mins, maxs);
  const int decalBits = R_ProjectorsToLocal(mins, maxs, e.axis, e.origin);
  shader_t *custom = e.customShader ? R_GetShaderByHandle(e.customShader) : nullptr;
  for (int i = 0; i < model->numSurfaces; i++) {
    worldSurface_t *surface = &model->firstSurface[i];
    // Fog is chosen for the model's box as a whole and overwrites the surface's own index before
    // it is queued.
    surface->fog = fog;
    R_QueueWorldSurface(surface, custom ? custom : surface->shader, entity->dlightBits, decalBits);
  }
  // Pairs with R_ProjectorsToLocal above, so that projectors in this model's frame do not carry
  // over to the next one.
  R_RestoreSceneProjectors();
  R_AddDecalSurfaces(model);
  tr.currentBrushModel = nullptr;
}

// Descends from the root, taking child 0 in front of the plane and child 1 behind it. A point
// exactly on the plane gives 0 and goes to child 1. Without a loaded world this raises a drop
// error.
worldNode_t *R_PointInLeaf(const vector3_t point) {
  if (!worldState.world) ri.Error(ERRK_DROP, "R_PointInLeaf: bad model");
  worldNode_t *node = s_worldData.nodes;
  while (node->contents == -1) {
    const plane_t *plane = node->plane;
    node = node->children[Vec3_Dot(point, plane->normal) - plane->dist > 0 ? 0 : 1];
  }
  return node;
}

// Tests p2's cluster bit in the row of p1's cluster: cluster 19 is bit 3 of byte 2. The area mask
// is not consulted.
int R_InPVS(const vector3_t p1, const vector3_t p2) {
  const worldNode_t *leaf = R_PointInLeaf(p1);
  const byte *row = CM_ClusterPVS(leaf->cluster);
  leaf = R_PointInLeaf(p2);
  const int cluster = leaf->cluster;
  // A point in no cluster has no bit in any row.
  if (!row || cluster < 0 || cluster >= s_worldData.numClusters) return 0;
  return (row[cluster >> 3] & (1 << (cluster & 7))) != 0;
}

// Gives the origin last stored in the model, or zero when no world is loaded or the number is out
// of range.
void R_BrushModelOrigin(int brushModel, float out[3]) {
  if (worldState.world && brushModel >= 0 && brushModel < s_worldData.numBrushModels) {
    Vec3_Copy(s_worldData.brushModels[brushModel].origin, out);
  } else {
    Vec3_Clear(out);
  }
}
