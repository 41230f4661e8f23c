// Portals and mirrors: a portal surface on screen is seen through first,
// from the camera a portal-marker entity near its plane gives.
#include <cmath>
#include <cstring>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_import.h"
#include "renderer/tr_scene.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_surface.h"
#include "renderer/tr_tess.h"

namespace {

// Decides whether a portal surface is worth looking through and, if so, draws the scene from the
// other side. R_DrawPortalView rejects hidden or distant surfaces, gets a surface frame and a
// camera frame from R_FindPortalCamera, carries the eye from one to the other and draws that view.
// The marker entity near the surface's plane tells a mirror from a portal with a camera elsewhere.
// Along the way the code uses the shared tess buffer and tr's current entity and local frame; only
// tr.viewParams is put back afterwards.
void PlaneOfPoints(plane_t *plane, const float *a, const float *b, const float *c) {
  if (!Plane_FromPoints(plane, a, b, c)) {
    Vec3_Set(plane->normal, 1, 0, 0);
    plane->dist = 0;
  }
}

// The portal-marker entity within 64 units of the plane, or null.
const sceneEntity_t *R_PortalEntity(const plane_t &plane) {
  for (int i = 0; i < tr.scene.entityCount; i++) {
    const sceneEntity_t *e = &tr.scene.entities[i];
    if (e->ref.reType != RT_PORTALSURFACE) continue;
    const float d = Vec3_Dot(e->ref.origin, plane.normal) - plane.dist;
    // Both limits count as near, and the first marker in entity order wins, even if a later one is
    // closer.
    if (d >= -64 && d <= 64) return e;
  }
  return nullptr;
}

// The surface plane in world space (the entity's frame moved into it).
void R_PortalPlaneInWorld(const drawSurface_t *surface, int entityNum, plane_t *out) {
  plane_t plane;
  R_SurfacePlane(surface->surface, &plane);
  if (entityNum != WORLD_ENTITY_NUM) {
    // Changes the current entity and tr.localFrame as a side effect, and neither is restored here.
    R_SetCurrentEntity(entityNum);
    R_SetEntityFrame(tr.currentEntity, &tr.viewParams, &tr.localFrame);
    const localFrame_t &f = tr.localFrame;
    for (int k = 0; k < 3; k++) {
      out->normal[k] = plane.normal[0] * f.axis[0][k] + plane.normal[1] * f.axis[1][k] +
                       plane.normal[2] * f.axis[2][k];
    }
    // Moving a plane shifts its distance by the origin's part along the normal: distance 8 with
    // the entity 100 units along the normal gives 108.
    out->dist = plane.dist + Vec3_Dot(out->normal, f.origin);
  } else {
    *out = plane;
  }
}

}  // namespace

// Fills both frames and returns true, or returns false when no marker is near the plane. By then
// the surface axes have already been written.
bool R_FindPortalCamera(const drawSurface_t *surface, int entityNum, portalFrame_t *surfaceFrame,
                        portalFrame_t *camera, vector3_t pvsOrigin, int *mirrored) {
  plane_t plane;
  R_PortalPlaneInWorld(surface, entityNum, &plane);
  Vec3_Copy(plane.normal, surfaceFrame->axis[0]);
  Vec3_MakeNormalPair(surfaceFrame->axis[0], surfaceFrame->axis[1], surfaceFrame->axis[2]);

  const sceneEntity_t *ent = R_PortalEntity(plane);
  if (!ent) return false;
  const refEntity_t &e = ent->ref;
  Vec3_Copy(e.previousOrigin, pvsOrigin);

  // A marker whose two origins coincide means a mirror. Surface and camera then share one point on
  // the plane and differ only in the flipped first axis.
  if (Vec3_Equal(e.origin, e.previousOrigin)) {
    Vec3_Scale(plane.normal, plane.dist, surfaceFrame->origin);
    Vec3_Copy(surfaceFrame->origin, camera->origin);
    Vec3_Scale(surfaceFrame->axis[0], -1, camera->axis[0]);
    Vec3_Copy(surfaceFrame->axis[1], camera->axis[1]);
    Vec3_Copy(surfaceFrame->axis[2], camera->axis[2]);
    *mirrored = 1;
    return true;
  }

  // Drops the marker's origin onto the plane along the normal; that point is the surface frame's
  // origin, while the camera sits at previousOrigin.
  const float d = Vec3_Dot(e.origin, plane.normal) - plane.dist;
  Vec3_MA(e.origin, -d, plane.normal, surfaceFrame->origin);
  Vec3_Copy(e.previousOrigin, camera->origin);
  // Two axes are negated, which keeps the handedness, so mirrored stays 0; the mirror above flips
  // just one.
  Vec3_Scale(e.axis[0], -1, camera->axis[0]);
  Vec3_Scale(e.axis[1], -1, camera->axis[1]);
  Vec3_Copy(e.axis[2], camera->axis[2]);

  float degrees = 0;
  bool turn = false;
  // A nonzero oldframe makes the camera move. With frame 30 it has turned 60 degrees at time 2000;
  // with frame 0 it swings up to 4 degrees either side of skinIndex. Without oldframe, skinIndex
  // is a fixed angle.
  if (e.oldframe) {
    degrees = e.frame ? e.frame * tr.scene.time / 1000.0f
                      : sinf(tr.scene.time * 0.003f) * 4 + static_cast<float>(e.skinIndex);
    turn = true;
  } else if (e.skinIndex) {
    degrees = static_cast<float>(e.skinIndex);
    turn = true;
  }
  if (turn) {
    vector3_t turned;
    Vec3_RotateAroundAxis(turned, camera->axis[0], camera->axis[1], degrees);
    Vec3_Copy(turned, camera->axis[1]);
    // Rebuilt from the other two so that the axes stay perpendicular after the turn.
    Vec3_Cross(camera->axis[0], camera->axis[1], camera->axis[2]);
  }
  *mirrored = 0;
  return true;
}

namespace {

// Carries v, given in the surface frame, over into the camera frame.
void R_MirrorVector(const vector3_t v, const portalFrame_t &surface, const portalFrame_t &camera,
                    vector3_t out) {
  Vec3_Clear(out);
  // Measures v along each surface axis and lays the same amounts along the camera axes.
  for (int i = 0; i < 3; i++) Vec3_MA(out, Vec3_Dot(v, surface.axis[i]), camera.axis[i], out);
}

// For a mirror at x = 10 facing +x, an eye at x = 30 is 20 in front, becomes -20 along the flipped
// axis and ends at x = -10.
void R_MirrorPoint(const vector3_t p, const portalFrame_t &surface, const portalFrame_t &camera,
                   vector3_t out) {
  vector3_t local;
  Vec3_Subtract(p, surface.origin, local);
  R_MirrorVector(local, surface, camera, out);
  Vec3_Add(out, camera.origin, out);
}

// True when the portal surface cannot be seen from this view.
bool R_PortalOffscreen(const drawSurface_t *surface, int entityNum) {
  int en, fog, facesViewer, lit;
  shader_t *shader;
  R_SplitSortKey(surface->key, &en, &shader, &fog, &facesViewer, &lit);
  R_SetViewerFrame();
  // The surface is unpacked into tess only to read its vertices, so the counts are cleared again
  // before each return.
  RB_BeginSurface(shader, fog);
  const int type = *surface->surface;
  // A type outside the table is sent to the ST_BAD entry instead of indexing past the end.
  rb_surfaceTable[type >= 0 && type < ST_NUM_SURFACE_TYPES ? type : ST_BAD](surface->surface);

  // A bit survives only if every vertex is beyond the same clip plane. Vertex bits 1 and 3 leave
  // 1, so the surface is off screen; 1 and 2 leave 0 and it may cross the view. With no vertices
  // all bits stay set, which also counts as off screen.
  unsigned andBits = 0xFFFFFFFFu;
  const viewParams_t &vp = tr.viewParams;
  for (int i = 0; i < tess.numVertexes; i++) {
    float eye[4], clip[4];
    R_ProjectToClip(tess.xyz[i], vp.worldFrame.modelView, vp.projection, eye, clip);
    unsigned bits = 0;
    for (int k = 0; k < 3; k++) {
      if (clip[k] >= clip[3]) bits |= 1u << (k * 2);
      else if (clip[k] <= -clip[3]) bits |= 1u << (k * 2 + 1);
    }
    andBits &= bits;
  }
  if (andBits) {
    tess.numIndexes = tess.numVertexes = 0;
    return true;
  }

  float shortest = 100000000;
  int away = 0, triangles = 0;
  for (int i = 0; i + 2 < tess.numIndexes; i += 3, triangles++) {
    const float *v = tess.xyz[tess.indexes[i]];
    plane_t facing;
    PlaneOfPoints(&facing, v, tess.xyz[tess.indexes[i + 1]], tess.xyz[tess.indexes[i + 2]]);
    vector3_t toVertex;
    Vec3_Subtract(v, vp.eye.origin, toVertex);
    const float distance = Vec3_LengthSquared(toVertex);
    // The eye is behind or exactly in the triangle's plane.
    if (Vec3_Dot(toVertex, facing.normal) >= 0) away++;
    if (distance < shortest) shortest = distance;
  }
  tess.numIndexes = tess.numVertexes = 0;
  // True as well when there are no triangles at all.
  if (away == triangles) return true;

  plane_t plane;
  R_PortalPlaneInWorld(surface, entityNum, &plane);
  const sceneEntity_t *ent = R_PortalEntity(plane);
  // Mirrors have no range limit; only other portals are dropped by distance.
  if (ent && Vec3_Equal(ent->ref.origin, ent->ref.previousOrigin)) return false;
  // Both sides are squared, so no root is needed: a range of 256 is compared as 65536.
  return shortest > shader->portalRange * shader->portalRange;
}

}  // namespace

// Always fills the plane. A null surface, an unhandled type or one with fewer than three points
// gets normal (1, 0, 0) and distance 0.
void R_SurfacePlane(const int *surface, plane_t *plane) {
  const int type = surface ? *surface : ST_BAD;
  if (type == ST_FACE) {
    *plane = reinterpret_cast<const srfSurfaceFace_t *>(surface)->head.plane;
    return;
  }
  if (type == ST_TRIANGLES) {
    const srfTriangles_t *t = reinterpret_cast<const srfTriangles_t *>(surface);
    if (t->numIndexes >= 3) {
      PlaneOfPoints(plane, t->verts[t->indexes[0]].xyz, t->verts[t->indexes[1]].xyz,
                    t->verts[t->indexes[2]].xyz);
      return;
    }
  } else if (type == ST_POLY) {
    const srfPoly_t *p = reinterpret_cast<const srfPoly_t *>(surface);
    if (p->numVerts >= 3) {
      PlaneOfPoints(plane, p->verts[0].xyz, p->verts[1].xyz, p->verts[2].xyz);
      return;
    }
  }
  memset(plane, 0, sizeof(*plane));
  plane->normal[0] = 1;
}

// Returns 1 when a view was drawn and 0 when nothing was.
int R_DrawPortalView(const drawSurface_t *surface, int entityNum) {
  // Portals seen through a portal are not followed, which bounds the nesting at one level.
  if (tr.viewParams.throughPortal) {
    ri.Printf(PRINT_DEVELOPER, "WARNING: recursive mirror/portal found\n");
    return 0;
  }
  if (r_noportals->integer || r_fastsky->integer) return 0;
  if (R_PortalOffscreen(surface, entityNum)) return 0;

  // Kept to restore tr.viewParams after the nested view, so the outer view can carry on with its
  // own parameters.
  const viewParams_t saved = tr.viewParams;
  viewParams_t view = saved;
  view.throughPortal = 1;
  portalFrame_t surfaceFrame, camera;
  if (!R_FindPortalCamera(surface, entityNum, &surfaceFrame, &camera, view.visOrigin, &view.mirrored)) {
    return 0;
  }
  R_MirrorPoint(saved.eye.origin, surfaceFrame, camera, view.eye.origin);
  for (int i = 0; i < 3; i++) R_MirrorVector(saved.eye.axis[i], surfaceFrame, camera, view.eye.axis[i]);
  // The clip plane passes through the camera's origin, facing against its first axis. For a mirror
  // that works out to the mirror's own plane.
  Vec3_Scale(camera.axis[0], -1, view.clipPlane.normal);
  view.clipPlane.dist = Vec3_Dot(view.clipPlane.normal, camera.origin);

  R_DrawView(&view);
  tr.viewParams = saved;
  return 1;
}
