// Decals on surfaces: a projector's volume clipped onto the triangles of the
// world and brush-model surfaces it touches, stored in the model's decal
// slots, and queued with their fade while their surface is in view.
#include <cmath>
#include <cstring>

#include "core/mathlib.h"
#include "renderer/tr_decal.h"
#include "renderer/tr_marks.h"
#include "renderer/tr_scene.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_world.h"

namespace {

// Clips projector volumes against surface triangles and keeps the resulting polygons in the
// model's slots, to be queued in later views. R_DecalOntoSurface rejects surfaces cheaply and
// splits the others into triangles; R_DecalOntoTriangle clips each one, then computes texture
// coordinates and colours. R_EmitDecalSurfaces copies live decals whose parent surface is in view
// to the frame's list, fades the copies and frees expired slots. Plane distances are positive in
// front, so points inside a volume have negative ones.
float PlaneDistance(const float plane[4], const float *p) { return Vec3_Dot(plane, p) - plane[3]; }

// Takes the first free slot, or else replaces the decal that ends soonest; on a tie the lower slot
// goes.
worldDecal_t *FreeOrOldestSlot(brushModel_t *model) {
  int count;
  worldDecal_t *slots = R_BrushModelDecals(model, &count);
  worldDecal_t *oldest = &slots[0];
  for (int i = 0; i < count; i++) {
    if (!slots[i].shader) return &slots[i];
    if (slots[i].fadeEndTime < oldest->fadeEndTime) oldest = &slots[i];
  }
  return oldest;
}

// value x factor truncated, kept in 0..255 (a decal drawn past its end time
// has a negative factor)
byte Scaled(byte value, float factor) {
  const int v = static_cast<int>(value * (factor > 0 ? factor : 0));
  return static_cast<byte>(v > 255 ? 255 : v);
}

}  // namespace

// The slot count depends on whether the model is the first in the world's array, so loops over
// slots must use the count returned here.
worldDecal_t *R_BrushModelDecals(brushModel_t *model, int *count) {
  *count = model == s_worldData.brushModels ? MAX_WORLD_DECALS : MAX_MODEL_DECALS;
  return static_cast<worldDecal_t *>(model->decals);
}

void Decal_ClipBehindPlane(int numIn, const vector3_t *in, int *numOut, vector3_t *out,
                           const float plane[4], float epsilon) {
  *numOut = 0;
  // Leaves room for the corners that clipping adds; a larger polygon comes out empty.
  if (numIn > MAX_DECAL_VERTS - 2) return;
  // behind the plane is in front of the plane turned round
  const vector3_t reversed = {-plane[0], -plane[1], -plane[2]};
  // Negating both the normal and the distance keeps the same plane but swaps its sides.
  R_ClipPolygonFront(numIn, in, numOut, out, reversed, -plane[3], epsilon);
}

// Clips first and takes a slot only if a polygon is left, so a miss never pushes out an older
// decal.
void R_DecalOntoTriangle(const decalProj_t *dp, int numPoints, const vector3_t *points,
                         worldSurface_t *surface, brushModel_t *model) {
  if (numPoints != 3) return;
  plane_t plane;
  if (!Plane_FromPoints(&plane, points[0], points[1], points[2])) return;
  float d = 1, a = 1;
  int axis = 0;
  if (dp->omnidirectional) {
    // Strength falls in a straight line with the distance from the centre to the triangle's plane:
    // 16 units at radius 64 gives 0.75, and beyond the radius nothing is made.
    d = 1 - fabsf(Vec3_Dot(plane.normal, dp->center) - plane.dist) / dp->radius;
    if (d < 0) return;
    if (d > 1) d = 1;
    const float nx = fabsf(plane.normal[0]), ny = fabsf(plane.normal[1]), nz = fabsf(plane.normal[2]);
    // Picks the texture rows that leave out the normal's largest axis, which stretches the image
    // least. A normal of (0.6, 0, 0.8) gives axis 2, and z wins ties.
    if (nz >= nx && nz >= ny) {
      axis = 2;
    } else if (ny <= nx && nz <= nx) {
      axis = 0;
    } else {
      axis = 1;
    }
  } else {
    // The cosine between the surface and the front plane dims slanted surfaces; those facing away
    // are dropped, with a small tolerance for edge-on ones.
    a = Vec3_Dot(plane.normal, dp->planes[0]);
    if (a < -0.0001f) return;
  }

  vector3_t buffers[2][MAX_DECAL_VERTS];
  int count = 3;
  memcpy(buffers[0], points, sizeof(vector3_t) * 3);
  int ping = 0;
  for (int i = 0; i < dp->numPlanes && i < 6; i++) {
    // The two buffers swap roles after each plane. A convex polygon gains at most one corner per
    // plane, so a triangle has at most 8 corners before the sixth plane, within the clipper's
    // limit.
    Decal_ClipBehindPlane(count, buffers[ping], &count, buffers[!ping], dp->planes[i], 0);
    if (count < 3) return;
    ping = !ping;
    if (count == MAX_DECAL_VERTS) break;
  }

  worldDecal_t *decal = FreeOrOldestSlot(model);
  decalStats.created++;
  decal->parent = surface;
  decal->shader = dp->shader;
  decal->fadeStartTime = static_cast<float>(dp->fadeStartTime);
  decal->fadeEndTime = static_cast<float>(dp->fadeEndTime);
  decal->fogIndex = surface->fog;
  decal->numVerts = count;
  const float(*tex)[4] = dp->texMat[axis];
  for (int i = 0; i < count; i++) {
    polyVert_t &v = decal->verts[i];
    const float *p = buffers[ping][i];
    Vec3_Copy(p, v.xyz);
    v.st[0] = Vec3_Dot(tex[0], p) + tex[0][3];
    v.st[1] = Vec3_Dot(tex[1], p) + tex[1][3];
    float strength = d;
    if (!dp->omnidirectional) {
      // Both distances are negative inside the volume and add up to minus its depth. At depth 64,
      // a point 16 from the back has h = -16 and span = -64, so its strength is 0.5. The front
      // half stays at full strength and the rest fades to 0 at the back.
      const float h = PlaneDistance(dp->planes[1], p);
      const float span = PlaneDistance(dp->planes[0], p) + h;
      strength = span != 0 ? 2 * h / span : 0;
      if (!(strength > 0)) strength = 0;
      if (strength > 1) strength = 1;
    }
    // The slant factor dims the colour but not the alpha.
    for (int k = 0; k < 3; k++) v.modulate[k] = Scaled(dp->color[k], a * strength);
    v.modulate[3] = Scaled(dp->color[3], strength);
  }
}

// Runs the tests on the whole surface before touching its triangles, as each triangle costs up to
// six clips.
void R_DecalOntoSurface(const decalProj_t *dp, worldSurface_t *surface, brushModel_t *model) {
  if (!dp->shader) return;
  const shader_t *sh = surface->shader;
  if (!sh || (sh->surfaceFlags & (0x10 | 0x20)) || (sh->contentFlags & 0x40)) return;
  decalStats.testSurfaces++;
  const int type = *surface->data;
  if (type != ST_FACE && type != ST_GRID && type != ST_TRIANGLES) return;
  const srfWorldHead_t *head = reinterpret_cast<const srfWorldHead_t *>(surface->data);
  vector3_t delta;
  Vec3_Subtract(head->localOrigin, dp->center, delta);
  if (!(Vec3_LengthSquared(delta) < head->radius * head->radius + dp->radius2)) return;
  const float *n = head->plane.normal;
  // An all-zero normal means there is no single plane to test, so facing and distance are left to
  // the triangles.
  if (n[0] || n[1] || n[2]) {
    if (Vec3_Dot(dp->planes[0], n) < -0.0001f) return;
    if (fabsf(Vec3_Dot(dp->center, n) - head->plane.dist) >= dp->radius) return;
  }
  decalStats.clipSurfaces++;

  vector3_t tri[3];
  if (type == ST_FACE) {
    const srfSurfaceFace_t *face = reinterpret_cast<const srfSurfaceFace_t *>(surface->data);
    // The indices are found by a byte offset from the start of the face itself.
    const int32_t *ix =
        reinterpret_cast<const int32_t *>(reinterpret_cast<const byte *>(face) + face->ofsIndices);
    for (int i = 0; i + 2 < face->numIndices; i += 3) {
      for (int k = 0; k < 3; k++) Vec3_Copy(face->points[ix[i + k]], tri[k]);
      R_DecalOntoTriangle(dp, 3, tri, surface, model);
    }
  } else if (type == ST_TRIANGLES) {
    const srfTriangles_t *soup = reinterpret_cast<const srfTriangles_t *>(surface->data);
    for (int i = 0; i + 2 < soup->numIndexes; i += 3) {
      for (int k = 0; k < 3; k++) Vec3_Copy(soup->verts[soup->indexes[i + k]].xyz, tri[k]);
      R_DecalOntoTriangle(dp, 3, tri, surface, model);
    }
  } else {
    const srfGridMesh_t *grid = reinterpret_cast<const srfGridMesh_t *>(surface->data);
    const int w = grid->width;
    auto at = [&](int row, int col) { return grid->verts[row * w + col].xyz; };
    for (int i = 0; i < grid->height - 1; i++) {
      for (int j = 0; j < w - 1; j++) {
        // Each grid cell becomes two triangles that share a diagonal and wind the same way, so
        // their normals agree; a 3 by 3 grid gives 8.
        Vec3_Copy(at(i, j), tri[0]);
        Vec3_Copy(at(i + 1, j), tri[1]);
        Vec3_Copy(at(i, j + 1), tri[2]);
        R_DecalOntoTriangle(dp, 3, tri, surface, model);
        Vec3_Copy(at(i, j + 1), tri[0]);
        Vec3_Copy(at(i + 1, j), tri[1]);
        Vec3_Copy(at(i + 1, j + 1), tri[2]);
        R_DecalOntoTriangle(dp, 3, tri, surface, model);
      }
    }
  }
}

// Relies on the parent surfaces having been stamped with the current view count, so it must run
// after the walk that marks them.
void R_EmitDecalSurfaces(brushModel_t *model) {
  if (!model->decals) return;
  int count;
  worldDecal_t *slots = R_BrushModelDecals(model, &count);
  const float now = static_cast<float>(tr.scene.time);
  for (int i = 0; i < count; i++) {
    worldDecal_t &decal = slots[i];
    // When the frame's list is full, decals are skipped for this view but keep their slots.
    if (!decal.shader || decal.parent->lastView != tr.viewCount ||
        decalScene.numDecals >= MAX_SCENE_DECALS) {
      continue;
    }
    decalSurf_t *surf = &decalScene.decals[decalScene.numDecals++];
    surf->surfaceType = ST_DECAL;
    surf->numVerts = decal.numVerts;
    // Fading works on this copy; scaling the stored colours would compound the fade from view to
    // view.
    memcpy(surf->verts, decal.verts, sizeof(surf->verts));
    if (decal.fadeStartTime < now && decal.fadeStartTime < decal.fadeEndTime) {
      // With a fade from 14000 to 15000, time 14750 gives 0.25, so a value of 200 becomes 50. The
      // test above also keeps the divisor from being zero.
      const float f = (decal.fadeEndTime - now) / (decal.fadeEndTime - decal.fadeStartTime);
      for (int v = 0; v < surf->numVerts; v++) {
        for (int k = 0; k < 4; k++) surf->verts[v].modulate[k] = Scaled(surf->verts[v].modulate[k], f);
      }
    }
    const srfWorldHead_t *head = reinterpret_cast<const srfWorldHead_t *>(decal.parent->data);
    R_QueueSurface(&surf->surfaceType, decal.shader, decal.fogIndex, 0, head->dlightBits != 0);
    decalStats.decalSurfaces++;
    // Freed only after queueing, so a decal whose end time is the current time is still drawn
    // once.
    if (decal.fadeEndTime <= now) decal.shader = nullptr;
  }
}
