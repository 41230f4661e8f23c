// Decal projectors: RE_ProjectDecal builds a convex volume with a texture
// projection and a bounding sphere; views drop the ones outside them. A
// model entity's blob shadow is such a projector, straight down for one
// frame.
#include <cmath>
#include <cstring>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_decal.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_import.h"
#include "renderer/tr_model.h"
#include "renderer/tr_scene.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_view.h"
#include "renderer/tr_world.h"

// Turns decal requests into volumes bounded by outward-facing planes, with texture rows and a
// bounding sphere, and keeps them in a ring for the frame. Culling for a view leaves a bit mask of
// the survivors, which box tests narrow further until the remaining bits are projected onto a
// surface. A bit is an index into the array walkProjectors points at. For a brush model that
// pointer moves to transformed copies with bits of their own, and it must be restored before scene
// bits are used again.
decalScene_t decalScene;
decalStats_t decalStats;

namespace {

// The projectors the world walk uses: the scene's, or a brush model's copies
// moved into its frame.
decalProj_t localProjectors[MAX_DECAL_PROJECTORS];
decalProj_t *walkProjectors = decalScene.projectors;

byte ColorByte(float c) {
  // a module's colour may lie outside 0..1: clamp rather than wrap
  const int v = Math_FloatToInt(c * 255);
  return static_cast<byte>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Builds a row so that dot(factors, p) + row[3] is 0 at the corner and grows from there. With
// factors of 1/32 along x and a corner at x = 100, a point at x = 116 gives 0.5.
void SetRow(float row[4], const float factors[3], const float corner[3]) {
  for (int k = 0; k < 3; k++) row[k] = factors[k];
  row[3] = -Vec3_Dot(factors, corner);
}

// Drops p along n onto the plane dot(n, x) = w; n must have unit length for the result to lie on
// it.
void PointOnPlane(const float *p, const double n[3], double w, double out[3]) {
  const double d = n[0] * p[0] + n[1] * p[1] + n[2] * p[2] - w;
  for (int k = 0; k < 3; k++) out[k] = p[k] - d * n[k];
}

}  // namespace

// Finds where the texture coordinates (0,0), (1,0) and (0,1) lie in space by barycentric weights
// over the three projected points, then turns the two edges from (0,0) into rows. Returns 0
// without writing the rows if the texture triangle has no area.
int Decal_TextureMatrix(float rows[2][4], const float projection[4], const polyVert_t *a,
                        const polyVert_t *b, const polyVert_t *c) {
  const double n[3] = {projection[0], projection[1], projection[2]};
  const double w = projection[3];
  double pa[3], pb[3], pc[3];
  PointOnPlane(a->xyz, n, w, pa);
  PointOnPlane(b->xyz, n, w, pb);
  PointOnPlane(c->xyz, n, w, pc);
  const double as = a->st[0], at = a->st[1], bs = b->st[0], bt = b->st[1], cs = c->st[0], ct = c->st[1];
  const double bb = (bs - as) * (ct - at) - (cs - as) * (bt - at);
  // bb is twice the signed area of the texture triangle and divides all the weights below.
  if (fabs(bb) < static_cast<double>(1e-8f)) return 0;
  auto point = [&](double s, double t, double out[3]) {
    const double u = ((bs - s) * (ct - t) - (cs - s) * (bt - t)) / bb;
    const double v = ((cs - s) * (at - t) - (as - s) * (ct - t)) / bb;
    const double x = ((as - s) * (bt - t) - (bs - s) * (at - t)) / bb;
    for (int k = 0; k < 3; k++) out[k] = u * pa[k] + v * pb[k] + x * pc[k];
  };
  double origin[3], ps[3], pt[3];
  point(0, 0, origin);
  point(1, 0, ps);
  point(0, 1, pt);
  double axes[2][3];
  for (int k = 0; k < 3; k++) {
    axes[0][k] = ps[k] - origin[k];
    axes[1][k] = pt[k] - origin[k];
  }
  for (int r = 0; r < 2; r++) {
    const double len = sqrt(axes[r][0] * axes[r][0] + axes[r][1] * axes[r][1] + axes[r][2] * axes[r][2]);
    // Dividing by the squared length makes a step along the whole edge add 1: an edge of 64 units
    // gives a factor of 1/64, so 32 units add 0.5. A zero edge gives a zero row.
    for (int k = 0; k < 3; k++) rows[r][k] = len > 0 ? static_cast<float>(axes[r][k] / len / len) : 0;
  }
  // The offsets are chosen so that point a gets back exactly its own s and t.
  rows[0][3] = static_cast<float>(as - (pa[0] * rows[0][0] + pa[1] * rows[0][1] + pa[2] * rows[0][2]));
  rows[1][3] = static_cast<float>(at - (pa[0] * rows[1][0] + pa[1] * rows[1][1] + pa[2] * rows[1][2]));
  return 1;
}

// Accepts one point (a box around it, with projection[3] as half its side) or a polygon of three
// or four points swept along projection by projection[3]. The request is built in temp and takes a
// slot only at the end, so a rejected one leaves the ring untouched.
void RE_ProjectDecal(qhandle_t hShader, int numPoints, const vector3_t *points, const float *projection,
                     const float *color, int lifeTime, int fadeTime) {
  if (!tr.frameData) return;
  if (numPoints != 1 && numPoints != 3 && numPoints != 4) {
    ri.Printf(PRINT_WARNING, "WARNING: Invalid number of decal points (%d)\n", numPoints);
    return;
  }
  // The negated comparison also turns away a NaN distance.
  if (lifeTime == 0 || !(projection[3] > 0)) return;
  // With both zero, start and end equal the current scene time, so R_EmitDecalSurfaces draws the
  // decal unfaded and frees its slot in the same pass.
  if (lifeTime < 0 || fadeTime < 0) lifeTime = fadeTime = 0;

  decalProj_t temp;
  memset(&temp, 0, sizeof(temp));
  temp.shader = R_GetShaderByHandle(hShader);
  for (int k = 0; k < 4; k++) temp.color[k] = ColorByte(color[k]);
  // At scene time 10000, a life of 5000 and a fade of 1000 start fading at 14000 and end at 15000.
  temp.fadeStartTime = tr.scene.time + lifeTime - fadeTime;
  temp.fadeEndTime = temp.fadeStartTime + fadeTime;
  temp.numPlanes = numPoints + 2;

  float proj[4] = {projection[0], projection[1], projection[2], projection[3]};
  polyVert_t dv[4];
  memset(dv, 0, sizeof(dv));
  static const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  if (numPoints == 1) {
    const float r = projection[3];
    const float *p = points[0];
    temp.omnidirectional = 1;
    temp.numPlanes = 6;
    numPoints = 4;
    proj[0] = 0;
    proj[1] = 0;
    proj[2] = -1;
    // The square's top lies r above the point and is pushed down 2r, which makes a cube centred on
    // the point.
    proj[3] = 2 * r;
    for (int i = 0; i < 4; i++) {
      dv[i].xyz[0] = p[0] + (corners[i][0] ? r : -r);
      dv[i].xyz[1] = p[1] + (corners[i][1] ? r : -r);
      dv[i].xyz[2] = p[2] + r;
      dv[i].st[0] = corners[i][0];
      dv[i].st[1] = corners[i][1];
    }
    const float k = 1.0f / (2 * r);
    const float corner[3] = {p[0] - r, p[1] - r, p[2] + r};
    const float ax[3] = {k, 0, 0}, ay[3] = {0, k, 0}, az[3] = {0, 0, k};
    // One pair of rows for each main axis, leaving that axis out: 0 maps y and z, 1 maps x and z,
    // 2 maps x and y. R_DecalOntoTriangle picks the pair by the largest part of the triangle's
    // normal.
    SetRow(temp.texMat[0][0], ay, corner);
    SetRow(temp.texMat[0][1], az, corner);
    SetRow(temp.texMat[1][0], ax, corner);
    SetRow(temp.texMat[1][1], az, corner);
    SetRow(temp.texMat[2][0], ax, corner);
    SetRow(temp.texMat[2][1], ay, corner);
  } else {
    for (int i = 0; i < numPoints; i++) {
      Vec3_Copy(points[i], dv[i].xyz);
      dv[i].st[0] = corners[i][0];
      dv[i].st[1] = corners[i][1];
    }
    // A directional decal fills just the first pair, the one R_DecalOntoTriangle uses when
    // omnidirectional is 0.
    if (!Decal_TextureMatrix(temp.texMat[0], proj, &dv[0], &dv[1], &dv[2])) return;
  }

  Bounds_Clear(temp.mins, temp.maxs);
  vector3_t far[4];
  for (int i = 0; i < numPoints; i++) {
    Bounds_AddPoint(dv[i].xyz, temp.mins, temp.maxs);
    Vec3_MA(dv[i].xyz, proj[3], proj, far[i]);
    Bounds_AddPoint(far[i], temp.mins, temp.maxs);
  }
  for (int k = 0; k < 3; k++) temp.center[k] = (temp.mins[k] + temp.maxs[k]) * 0.5f;
  vector3_t half;
  Vec3_Subtract(temp.maxs, temp.center, half);
  // Half the box's diagonal, so the sphere encloses both the near and the far polygon.
  temp.radius = Vec3_Length(half);
  temp.radius2 = temp.radius * temp.radius;
  if (R_CullSphere(temp.center, temp.radius) == CULL_OUT) return;

  plane_t plane;
  // Clipping keeps what lies behind each plane, so the normals must face out of the volume. The
  // order of the points decides that for the front and side planes.
  if (!Plane_FromPoints(&plane, dv[0].xyz, dv[1].xyz, dv[2].xyz)) return;
  Vec3_Copy(plane.normal, temp.planes[0]);
  temp.planes[0][3] = plane.dist;
  // The back plane is the front one turned round and moved to pass through the far polygon.
  Vec3_Scale(plane.normal, -1, temp.planes[1]);
  temp.planes[1][3] = Vec3_Dot(temp.planes[1], far[0]);
  for (int i = 0; i < numPoints; i++) {
    // Each side plane runs through one edge and its swept corner; two equal neighbouring points
    // give no plane and drop the request.
    if (!Plane_FromPoints(&plane, dv[(i + 1) % numPoints].xyz, dv[i].xyz, far[i])) return;
    Vec3_Copy(plane.normal, temp.planes[2 + i]);
    temp.planes[2 + i][3] = plane.dist;
  }
  // The count keeps growing past the array size, so with 32 slots the 33rd request replaces the
  // first.
  decalScene.projectors[decalScene.numProjectors % MAX_DECAL_PROJECTORS] = temp;
  decalScene.numProjectors++;
}

// Lays a rectangle under the model and projects it straight down as a decal. The negative life
// time limits it to one frame, so it has to be requested again for each frame.
void R_ProjectEntityShadow(const refEntity_t *entity) {
  if (!r_drawentities->integer || cg_shadows->integer != 1 || (entity->renderfx & RF_NOSHADOW)) return;
  if (entity->reType != RT_MODEL) return;
  const model_t *model = R_ModelForHandle(entity->hModel);
  if (!model || !model->shadowShader) return;
  // the shadow file's numbers: offsets along left and forward, the sizes
  // along them, the depth of the projection and the drop of its top
  const float *h = model->shadowParms;
  const float *forward = entity->axis[0], *left = entity->axis[1];
  vector3_t points[4];
  for (int k = 0; k < 3; k++) points[0][k] = entity->origin[k] + left[k] * h[0] + forward[k] * h[1];
  points[0][2] -= h[5];
  // The corners go round the rectangle: start, along left, then forward, then back beside the
  // start. RE_ProjectDecal needs this order for its edges and texture corners.
  Vec3_MA(points[0], h[2], left, points[1]);
  Vec3_MA(points[1], h[3], forward, points[2]);
  Vec3_MA(points[0], h[3], forward, points[3]);
  const float projection[4] = {0, 0, -1, h[4]};
  static const float white[4] = {1, 1, 1, 1};
  RE_ProjectDecal(model->shadowShader, 4, points, projection, white, -1, -1);
}

// Makes the mask for a view. If slots 0 and 3 of five survive, the bits are 9 and viewProjectors
// is 4, so loops up to viewProjectors must still skip slots with a null shader.
int R_FrustumCullProjectors(void) {
  const int count = decalScene.numProjectors < MAX_DECAL_PROJECTORS ? decalScene.numProjectors
                                                                     : MAX_DECAL_PROJECTORS;
  decalScene.viewProjectorBits = 0;
  int last = 0;
  for (int i = 0; i < count; i++) {
    decalProj_t &dp = decalScene.projectors[i];
    if (!dp.shader) continue;
    if (R_CullSphere(dp.center, dp.radius) == CULL_OUT) {
      // This drops the projector for later views too, until its slot is filled again.
      dp.shader = nullptr;
      continue;
    }
    decalScene.viewProjectorBits |= 1u << i;
    last = i + 1;
  }
  decalScene.viewProjectors = last;
  decalStats.projectors = last;
  R_RestoreSceneProjectors();
  return static_cast<int>(decalScene.viewProjectorBits);
}

// Tests the cube around the bounding sphere, so it can accept a box that the volume misses. Boxes
// that merely touch it are refused.
int R_ProjectorTouchesBox(const decalProj_t *dp, const vector3_t mins, const vector3_t maxs) {
  for (int k = 0; k < 3; k++) {
    if (mins[k] >= dp->center[k] + dp->radius || maxs[k] <= dp->center[k] - dp->radius) return 0;
  }
  return 1;
}

// Rotates by dot products with the axes, which must be orthonormal for the copied radius to stay
// true. The bounds are shifted but not turned.
void R_ProjectorToLocal(const decalProj_t *in, const vector3_t axis[3], const vector3_t origin,
                        decalProj_t *out) {
  out->shader = in->shader;
  memcpy(out->color, in->color, sizeof(out->color));
  out->fadeStartTime = in->fadeStartTime;
  out->fadeEndTime = in->fadeEndTime;
  out->omnidirectional = in->omnidirectional;
  out->numPlanes = in->numPlanes;
  Vec3_Subtract(in->mins, origin, out->mins);
  Vec3_Subtract(in->maxs, origin, out->maxs);
  vector3_t delta;
  Vec3_Subtract(in->center, origin, delta);
  for (int j = 0; j < 3; j++) out->center[j] = Vec3_Dot(axis[j], delta);
  out->radius = in->radius;
  out->radius2 = in->radius2;
  for (int i = 0; i < in->numPlanes && i < 6; i++) {
    for (int j = 0; j < 3; j++) out->planes[i][j] = Vec3_Dot(axis[j], in->planes[i]);
    // Moving the origin shortens the plane distance: a plane at x = 100 seen from an origin at x =
    // 60 gets 40.
    out->planes[i][3] = in->planes[i][3] - Vec3_Dot(in->planes[i], origin);
  }
  for (int a = 0; a < 3; a++) {
    for (int r = 0; r < 2; r++) {
      const float *row = in->texMat[a][r];
      for (int j = 0; j < 3; j++) out->texMat[a][r][j] = Vec3_Dot(axis[j], row);
      // The row's offset is added rather than subtracted when used, hence the opposite sign to the
      // planes.
      out->texMat[a][r][3] = row[3] + Vec3_Dot(row, origin);
    }
  }
}

int R_ProjectorBitsTouchingBox(int bits, const vector3_t mins, const vector3_t maxs) {
  for (int i = 0; i < MAX_DECAL_PROJECTORS; i++) {
    if (!(bits & (1 << i))) continue;
    const decalProj_t &dp = walkProjectors[i];
    if (!dp.shader || !R_ProjectorTouchesBox(&dp, mins, maxs)) bits &= ~(1 << i);
  }
  return bits;
}

// Compares bounds in the scene's space, then packs the transformed copies from 0. If scene slots 2
// and 5 overlap, the result is bits 0 and 1, valid only with the local array.
int R_ProjectorsToLocal(const vector3_t mins, const vector3_t maxs, const vector3_t axis[3],
                        const vector3_t origin) {
  int bits = 0, count = 0;
  for (int i = 0; i < decalScene.viewProjectors; i++) {
    const decalProj_t &dp = decalScene.projectors[i];
    if (!dp.shader) continue;
    bool overlaps = true;
    for (int k = 0; k < 3 && overlaps; k++) overlaps = dp.mins[k] <= maxs[k] && dp.maxs[k] >= mins[k];
    if (!overlaps) continue;
    R_ProjectorToLocal(&dp, axis, origin, &localProjectors[count]);
    bits |= 1 << count;
    count++;
  }
  // Switches even when nothing overlaps, so the caller has to restore in that case as well.
  walkProjectors = localProjectors;
  return bits;
}

void R_RestoreSceneProjectors(void) { walkProjectors = decalScene.projectors; }

void R_ProjectDecalOntoSurface(int bits, worldSurface_t *surface, brushModel_t *model) {
  if (!model) return;
  for (int i = 0; i < MAX_DECAL_PROJECTORS; i++) {
    if (bits & (1 << i)) R_DecalOntoSurface(&walkProjectors[i], surface, model);
  }
}

void R_AddDecalSurfaces(brushModel_t *model) { R_EmitDecalSurfaces(model); }

void RE_ClearDecals(void) {
  if (!worldState.world || s_worldData.numBrushModels < 1) return;
  for (int m = 0; m < s_worldData.numBrushModels; m++) {
    int count;
    worldDecal_t *slots = R_BrushModelDecals(&s_worldData.brushModels[m], &count);
    // A null shader is what marks a slot as free; the rest of its data can stay.
    for (int i = 0; i < count; i++) slots[i].shader = nullptr;
  }
}

// Resets just the counts and the mask. Queued surfaces point into the decals array, so this must
// wait until they have been drawn.
void R_ClearFrameDecals(void) {
  decalScene.numProjectors = 0;
  decalScene.viewProjectors = 0;
  decalScene.viewProjectorBits = 0;
  decalScene.numDecals = 0;
}
