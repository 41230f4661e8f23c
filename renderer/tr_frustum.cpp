// View set-up: the eye and entity frames, the frustum, the far distance
// and the projection, and the sphere and box cull tests.
#include <cmath>
#include <cstring>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_import.h"
#include "renderer/tr_scene.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_world.h"

// Turns the engine frame (x forward, y left, z up) into GL's eye frame.
static const float s_flipMatrix[16] = {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};

// Row i of the result is row i of a times b. With GL's column-major arrays that means a is applied
// to a point first, then b. The result must not share memory with a or b, which are still being
// read while it is written.
void R_MultMatrix4(const float *a, const float *b, float *out) {
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) {
      out[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] +
                       a[i * 4 + 2] * b[2 * 4 + j] + a[i * 4 + 3] * b[3 * 4 + j];
    }
  }
}

void R_SetViewerFrame(void) {
  viewParams_t &vp = tr.viewParams;
  localFrame_t &f = tr.localFrame;
  // Zeroing also sets the frame's origin to 0, so with identity axes local points equal world
  // points.
  memset(&f, 0, sizeof(f));
  Axis_SetIdentity(f.axis);
  Vec3_Copy(vp.eye.origin, f.eyeLocal);
  const float *o = vp.eye.origin;
  const vector3_t *a = vp.eye.axis;
  const float viewer[16] = {
      a[0][0], a[1][0], a[2][0], 0, a[0][1], a[1][1], a[2][1], 0,
      a[0][2], a[1][2], a[2][2], 0, -Vec3_Dot(o, a[0]), -Vec3_Dot(o, a[1]), -Vec3_Dot(o, a[2]), 1,
  };
  // The viewer matrix gives distances along forward, left and up, and the flip turns them into
  // GL's axes: a point 10 units ahead becomes (10, 0, 0) and then (0, 0, -10).
  R_MultMatrix4(viewer, s_flipMatrix, f.modelView);
  // R_SetEntityFrame builds on this copy, so the viewer frame has to be set before any entity
  // frame of the view.
  vp.worldFrame = f;
}

void R_SetEntityFrame(const sceneEntity_t *entity, const viewParams_t *view, localFrame_t *out) {
  const refEntity_t &e = entity->ref;
  // Anything but a model is taken to be in world space already and gets the world frame.
  if (e.reType != RT_MODEL) {
    *out = view->worldFrame;
    return;
  }
  Vec3_Copy(e.origin, out->origin);
  Axis_Copy(e.axis, out->axis);
  const float m[16] = {
      e.axis[0][0], e.axis[0][1], e.axis[0][2], 0, e.axis[1][0], e.axis[1][1], e.axis[1][2], 0,
      e.axis[2][0], e.axis[2][1], e.axis[2][2], 0, e.origin[0],  e.origin[1],  e.origin[2],  1,
  };
  R_MultMatrix4(m, view->worldFrame.modelView, out->modelView);
  vector3_t delta;
  Vec3_Subtract(view->eye.origin, e.origin, delta);
  float scale = 1;
  if (e.nonNormalizedAxes) {
    // The length of the first axis stands for all three. A zero length gives scale 0 instead of a
    // division by zero.
    const float length = Vec3_Length(e.axis[0]);
    scale = length ? 1.0f / length : 0;
  }
  for (int i = 0; i < 3; i++) out->eyeLocal[i] = Vec3_Dot(delta, e.axis[i]) * scale;
}

// Works from tr.localFrame, so the local cull tests below are right only after the frame of the
// object in question has been stored there.
void R_LocalToWorldPoint(const vector3_t local, vector3_t world) {
  const localFrame_t &f = tr.localFrame;
  for (int i = 0; i < 3; i++) {
    world[i] = f.origin[i] + local[0] * f.axis[0][i] + local[1] * f.axis[1][i] + local[2] * f.axis[2][i];
  }
}

int R_CullSphere(const vector3_t point, float radius) {
  // Answering "clipped" keeps everything drawn and makes no claim that it lies fully inside.
  if (r_nocull->integer) return CULL_CLIP;
  bool clipped = false;
  for (const plane_t &p : tr.viewParams.frustum) {
    const float d = Vec3_Dot(point, p.normal) - p.dist;
    // Normals point into the view. With radius 16, a distance of -20 is outside and ends the test,
    // 10 straddles the plane, and 40 is inside this plane.
    if (d < -radius) return CULL_OUT;
    if (d <= radius) clipped = true;
  }
  return clipped ? CULL_CLIP : CULL_IN;
}

int R_CullSphereLocal(const vector3_t point, float radius) {
  vector3_t world;
  R_LocalToWorldPoint(point, world);
  return R_CullSphere(world, radius);
}

int R_CullBoxLocal(const vector3_t bounds[2]) {
  if (r_nocull->integer) return CULL_CLIP;
  vector3_t corners[8];
  for (int i = 0; i < 8; i++) {
    // The bits of i choose min or max per axis: i = 5 takes max x, min y and max z.
    const vector3_t local = {bounds[i & 1][0], bounds[(i >> 1) & 1][1], bounds[(i >> 2) & 1][2]};
    R_LocalToWorldPoint(local, corners[i]);
  }
  bool clipped = false;
  for (const plane_t &p : tr.viewParams.frustum) {
    int behind = 0;
    for (const vector3_t &c : corners) {
      if (Vec3_Dot(c, p.normal) - p.dist < 0) behind++;
    }
    // A box is rejected only when one plane has all eight corners behind it. A box outside the
    // view but behind no single plane still counts as clipped, which costs drawing time but loses
    // nothing.
    if (behind == 8) return CULL_OUT;
    if (behind) clipped = true;
  }
  return clipped ? CULL_CLIP : CULL_IN;
}

// The point is taken with w = 1. The eye-space result is handed back too, as it is an intermediate
// step anyway.
void R_ProjectToClip(const vector3_t point, const float *modelView, const float *projection,
                     float eye[4], float clip[4]) {
  for (int i = 0; i < 4; i++) {
    eye[i] = point[0] * modelView[i] + point[1] * modelView[4 + i] + point[2] * modelView[8 + i] +
             modelView[12 + i];
  }
  for (int i = 0; i < 4; i++) {
    clip[i] = eye[0] * projection[i] + eye[1] * projection[4 + i] + eye[2] * projection[8 + i] +
              eye[3] * projection[12 + i];
  }
}

// Needs a clip w other than zero. Depth is mapped from -1..1 to 0..1, and window positions are
// rounded and count from the view's own corner: a centred point in a view 640 wide lands on 320.
void R_ClipToWindow(const float clip[4], const viewParams_t *view, float normalized[4],
                    float window[2]) {
  normalized[0] = clip[0] / clip[3];
  normalized[1] = clip[1] / clip[3];
  normalized[2] = (clip[2] + clip[3]) / (2 * clip[3]);
  window[0] = static_cast<float>(static_cast<int>((normalized[0] + 1) * 0.5f * view->viewWidth + 0.5f));
  window[1] = static_cast<float>(static_cast<int>((normalized[1] + 1) * 0.5f * view->viewHeight + 0.5f));
}

float R_FarDistance(void) {
  viewParams_t &vp = tr.viewParams;
  // Scenes without a world have no visible bounds to measure, and this return also leaves the fog
  // transitions untouched.
  if (tr.scene.rdflags & RDF_NOWORLDMODEL) return 2048;
  float farDistance;
  if (!r_zfar->integer) {
    // The farthest corner of the visible bounds covers everything within them. Squared distances
    // are compared so that one root is enough.
    float farSquared = 0;
    for (int i = 0; i < 8; i++) {
      const vector3_t corner = {vp.visibleBounds[i & 1][0], vp.visibleBounds[(i >> 1) & 1][1],
                                vp.visibleBounds[(i >> 2) & 1][2]};
      const float d = Vec3_DistanceSquared(corner, vp.eye.origin);
      if (d > farSquared) farSquared = d;
    }
    farDistance = sqrtf(farSquared);
    const shader_t *fog = R_GlobalFogShader();
    // Global fog hides what lies beyond its opaque depth, so the view may end there.
    if (fog && farDistance > fog->fogParms.depthForOpaque) farDistance = fog->fogParms.depthForOpaque;
    R_UpdateViewFog(&farDistance);
  } else {
    farDistance = static_cast<float>(r_zfar->integer);
    // Still called with a forced distance, because it also moves the fog transitions on.
    R_UpdateViewFog(&farDistance);
    if (r_speeds->integer == 5) ri.Printf(PRINT_ALL, "r_zfar value forcing farclip at: %f\n", farDistance);
  }
  return farDistance;
}

static void R_SetSidePlane(plane_t *p, float s, const vector3_t forward, float c, const vector3_t side) {
  // For perpendicular unit axes and the sine and cosine of one angle, the normal has length 1,
  // which the sphere test relies on.
  for (int k = 0; k < 3; k++) p->normal[k] = s * forward[k] + c * side[k];
}

static void R_BuildFrustum(void) {
  viewParams_t &vp = tr.viewParams;
  const vector3_t *axis = vp.eye.axis;
  // Degrees to radians and halved in one step: 90 degrees gives a half angle of 45, and side
  // normals of 0.707 forward and 0.707 to either side.
  const float h = vp.fovHorizontal * static_cast<float>(M_PI) / 360.0f;
  const float v = vp.fovVertical * static_cast<float>(M_PI) / 360.0f;
  R_SetSidePlane(&vp.frustum[0], sinf(h), axis[0], cosf(h), axis[1]);
  R_SetSidePlane(&vp.frustum[1], sinf(h), axis[0], -cosf(h), axis[1]);
  R_SetSidePlane(&vp.frustum[2], sinf(v), axis[0], cosf(v), axis[2]);
  R_SetSidePlane(&vp.frustum[3], sinf(v), axis[0], -cosf(v), axis[2]);
  for (int i = 0; i < 4; i++) vp.frustum[i].dist = Vec3_Dot(vp.eye.origin, vp.frustum[i].normal);
  plane_t &far = vp.frustum[4];
  Vec3_Scale(axis[0], -1, far.normal);
  // The far plane faces back to the eye. From the origin with far distance 1000, a point 1500
  // ahead scores -1500 + 1000 = -500 and is culled.
  far.dist = Vec3_Dot(far.normal, vp.eye.origin) - vp.farDistance;
  for (plane_t &p : vp.frustum) {
    p.type = 3;
    // The sign bits come from the normal, so they must be set after it is final.
    Plane_SetSignBits(&p);
  }
}

static void R_BuildProjection(void) {
  viewParams_t &vp = tr.viewParams;
  float zNear = r_znear->value;
  const float fovX = tr.scene.fov_x, fovY = tr.scene.fov_y;
  // The near plane's corners move away from the eye as the view widens, so it is pulled in: at 120
  // degrees the divisor is 3.7 and a near distance of 4 becomes about 1.08.
  if (fovX > 90) zNear /= (fovX - 90) * 0.09f + 1;
  const float zFar = r_zfar->value ? r_zfar->value : vp.farDistance;
  const float ymax = zNear * tanf(fovY * static_cast<float>(M_PI) / 360.0f);
  const float xmax = zNear * tanf(fovX * static_cast<float>(M_PI) / 360.0f);
  float *m = vp.projection;
  memset(m, 0, sizeof(vp.projection));
  m[0] = 2 * zNear / (2 * xmax);
  m[5] = 2 * zNear / (2 * ymax);
  // Together with m[14] this maps the near distance to -1 and the far distance to 1 after the
  // divide by w, which m[11] sets to minus eye z. The two distances must differ.
  m[10] = -(zFar + zNear) / (zFar - zNear);
  m[11] = -1;
  m[14] = -2 * zFar * zNear / (zFar - zNear);
}

void R_BuildFrustumAndProjection(void) {
  // Comes first because the far plane and, unless r_zfar is set, the projection read the stored
  // distance.
  tr.viewParams.farDistance = R_FarDistance();
  R_BuildFrustum();
  R_BuildProjection();
}
