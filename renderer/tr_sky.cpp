// The sky stage iterator: sky triangles clipped onto the six sides of a box
// around the eye, the outer and inner box images drawn on the visible parts,
// the cloud layers on a curved surface; and the sun after the world.
#include "renderer/tr_sky.h"

#include <glad/gl.h>

#include <cmath>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_fog.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glsl.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_world.h"

// Draws the sky in the directions where the world has sky surfaces. RB_StageIteratorSky feeds the
// batched triangles to ClipSkyPolygon, whose pieces widen the per-side bounds in the shared sky
// state, and the outer box, clouds and inner box then draw the grid cells inside those bounds.
// skyPoints and skyTexCoords are scratch space that each pass refills. R_InitSkyTexCoords must
// have filled cloudTexCoords before clouds are drawn, and RB_DrawSun depends on the flag the
// iterator sets at its end.
skyState_t sky;

namespace {

// Indexed by side, gives the image. Sides run +x, -x, +y, -y, +z, -z while the images run +x, +y,
// -x, -y, +z, -z, hence the swap of 1 and 2.
const int sky_texorder[6] = {0, 2, 1, 3, 4, 5};

// Normals of the six diagonal planes through the eye that separate neighbouring box sides. Once a
// polygon is split by all of them, each piece belongs to one side.
const float sky_clip[6][3] = {{1, 1, 0}, {1, -1, 0}, {0, -1, 1}, {0, 1, 1}, {1, 0, 1}, {-1, 0, 1}};

// 1-based axis numbers; negative: negated
const int st_to_vec[6][3] = {{3, -1, 2}, {-3, 1, 2}, {1, 3, 2}, {-1, -3, 2}, {-2, -1, 3}, {2, -1, -3}};
// Columns give s, t and the divisor, undoing st_to_vec. On side 0 the point (10, -5, 2) gives s =
// 5 / 10 = 0.5 and t = 2 / 10 = 0.2, and st_to_vec leads back to the same direction.
const int vec_to_st[6][3] = {{-2, 3, 1}, {2, 3, -1}, {1, 3, 2}, {-1, 3, -2}, {-2, -1, 3}, {-2, 1, -3}};

// Grid index HALF is the middle of a side; array indexes are grid units plus HALF.
constexpr int HALF = HALF_SKY_SUBDIVISIONS;

bool Glsl() { return glExtConfig.glPath == GLPATH_GLSL; }

// Axes count from 1 because 0 could not carry a sign: -3 reads -v[2].
float Component(const float *v, int axis) { return axis < 0 ? -v[-axis - 1] : v[axis - 1]; }

// Projects a fully clipped piece onto its side and widens that side's visible rectangle. The side
// is the dominant axis of the vertex sum, which points the same way as the average.
void AddSkyPolygon(int count, const float *points) {
  float sum[3] = {0, 0, 0};
  for (int i = 0; i < count; i++) Vec3_Add(sum, points + i * 3, sum);
  const float ax = fabsf(sum[0]), ay = fabsf(sum[1]), az = fabsf(sum[2]);
  int side;
  if (ax >= ay && ax >= az) {
    side = sum[0] < 0 ? 1 : 0;
  } else if (ay > ax && ay > az) {
    side = sum[1] < 0 ? 3 : 2;
  } else {
    side = sum[2] < 0 ? 5 : 4;
  }
  const int *row = vec_to_st[side];
  for (int i = 0; i < count; i++) {
    const float *p = points + i * 3;
    const float dv = Component(p, row[2]);
    // Points almost level with the eye on this axis would divide by nearly zero and are left out
    // of the bounds.
    if (dv < 0.001f) continue;
    const float s = Component(p, row[0]) / dv;
    const float t = Component(p, row[1]) / dv;
    if (s < sky.sky_mins[0][side]) sky.sky_mins[0][side] = s;
    if (t < sky.sky_mins[1][side]) sky.sky_mins[1][side] = t;
    if (s > sky.sky_maxs[0][side]) sky.sky_maxs[0][side] = s;
    if (t > sky.sky_maxs[1][side]) sky.sky_maxs[1][side] = t;
  }
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The box point of (s, t) on a side, and its texture coordinate when asked.
void MakeSkyVec(float s, float t, int side, float farDistance, float *st, float *out) {
  // 1.75 is slightly more than the square root of 3, so the box corners stay within the far
  // distance: 1024 gives a half size of about 585 and corners at about 1014.
  float size = farDistance / 1.75f;
  if (R_FogSlotInUse(FOG_SKY)) size = glFog.slots[FOG_SKY].end;
  // Keeps the box sides beyond the near plane even with a very short fog or far distance.
  if (size < 2 * r_znear->value) size = 2 * r_znear->value;
  const float b[3] = {s * size, t * size, size};
  for (int j = 0; j < 3; j++) out[j] = Component(b, st_to_vec[side][j]);
  if (st) {
    st[0] = Clamp((s + 1) * 0.5f, sky.sky_min, sky.sky_max);
    // t grows upward on the box but downward in the image, so the top edge, t = 1, maps to the low
    // end.
    st[1] = 1 - Clamp((t + 1) * 0.5f, sky.sky_min, sky.sky_max);
  }
}

// The visible grid range of a side (grid units, -HALF..HALF); false when empty.
bool SideBounds(int side, int mins[2], int maxs[2]) {
  float lo[2], hi[2];
  for (int k = 0; k < 2; k++) {
    lo[k] = floorf(sky.sky_mins[k][side] * HALF) / HALF;
    hi[k] = ceilf(sky.sky_maxs[k][side] * HALF) / HALF;
  }
  // A side no polygon touched still has its minimum at 9999 and maximum at -9999, and drops out
  // here.
  if (lo[0] >= hi[0] || lo[1] >= hi[1]) return false;
  for (int k = 0; k < 2; k++) {
    // Projected points can land slightly beyond 1; the clamp keeps the later array indexes inside
    // the grid.
    mins[k] = static_cast<int>(Clamp(lo[k] * HALF, -HALF, HALF));
    maxs[k] = static_cast<int>(Clamp(hi[k] * HALF, -HALF, HALF));
  }
  return true;
}

// Expects skyPoints and skyTexCoords to be filled for this side and range, both ends included. The
// fixed-function path sends one strip per row, the other gathers the range in immediateArrays
// first.
void DrawSkySide(image_t *image, const int mins[2], const int maxs[2]) {
  GL_Bind(image);
  if (!Glsl()) {
    for (int t = mins[1] + HALF; t < maxs[1] + HALF; t++) {
      glBegin(GL_TRIANGLE_STRIP);
      for (int s = mins[0] + HALF; s <= maxs[0] + HALF; s++) {
        glTexCoord2fv(sky.skyTexCoords[t][s]);
        glVertex3fv(sky.skyPoints[t][s]);
        glTexCoord2fv(sky.skyTexCoords[t + 1][s]);
        glVertex3fv(sky.skyPoints[t + 1][s]);
      }
      glEnd();
    }
    return;
  }
  int n = 0;
  for (int t = mins[1] + HALF; t < maxs[1] + HALF; t++) {
    for (int s = mins[0] + HALF; s <= maxs[0] + HALF; s++) {
      for (int row = t; row <= t + 1; row++) {
        float *xyz = immediateArrays.xyz[n];
        Vec3_Copy(sky.skyPoints[row][s], xyz);
        xyz[3] = 1;
        immediateArrays.st[n][0] = sky.skyTexCoords[row][s][0];
        immediateArrays.st[n][1] = sky.skyTexCoords[row][s][1];
        n++;
      }
    }
  }
  RB_DrawImmediate(GL_TRIANGLE_STRIP, n, true, false);
}

void DrawSkyBox(image_t *const images[6], bool outer) {
  for (auto &row : sky.skyTexCoords)
    for (auto &st : row) st[0] = st[1] = 0;
  // The outer box uses the full image; the inner box keeps the inset limits RB_StageIteratorSky
  // has set by then.
  if (outer) {
    sky.sky_min = 0;
    sky.sky_max = 1;
  }
  for (int i = 0; i < 6; i++) {
    int mins[2], maxs[2];
    if (!SideBounds(i, mins, maxs)) continue;
    for (int t = mins[1] + HALF; t <= maxs[1] + HALF; t++) {
      for (int s = mins[0] + HALF; s <= maxs[0] + HALF; s++) {
        MakeSkyVec(static_cast<float>(s - HALF) / HALF, static_cast<float>(t - HALF) / HALF, i,
                   backEnd.viewParams.farDistance, sky.skyTexCoords[t][s], sky.skyPoints[t][s]);
      }
    }
    DrawSkySide(images[sky_texorder[i]], mins, maxs);
  }
}

// Model-view translated to the eye (saved on the stack), or popped back.
void PushEyeTranslation(const float *base, const float *origin) {
  float m[16];
  for (int k = 0; k < 16; k++) m[k] = base[k];
  for (int r = 0; r < 3; r++) {
    // Multiplies the column-major base by a translation, which changes just the last column. The
    // box is built around zero, so this keeps it centred on the eye wherever the eye moves.
    m[12 + r] = base[r] * origin[0] + base[4 + r] * origin[1] + base[8 + r] * origin[2] + base[12 + r];
  }
  if (Glsl()) {
    modelViewStack.PushLoad(m);
    uniformCache.SetMatrix(uniformCache.modelView, modelViewStack.Current());
    uniformCache.Apply();
  } else {
    glPushMatrix();
    glLoadMatrixf(m);
  }
}

// Must pair with each PushEyeTranslation. The GLSL path has to upload the restored matrix itself,
// which glPopMatrix does not need.
void PopMatrix() {
  if (Glsl()) {
    modelViewStack.Pop();
    uniformCache.SetMatrix(uniformCache.modelView, modelViewStack.Current());
    uniformCache.Apply();
  } else {
    glPopMatrix();
  }
}

void SetColor(float r, float g, float b, float a) {
  if (Glsl()) {
    const float c[4] = {r, g, b, a};
    uniformCache.SetPrimaryColor(c);
    uniformCache.Apply();
  } else {
    glColor4f(r, g, b, a);
  }
}

// The current model-view: the world's (the sky is world geometry).
const float *CurrentModelView() { return backEnd.localFrame.modelView; }

// Scales the images by identityLight, then puts colour and matrix back so later drawing starts
// from white and the former model-view.
void DrawBox(image_t *const images[6], bool outer) {
  const float l = tr.identityLight;
  SetColor(l, l, l, 1);
  PushEyeTranslation(CurrentModelView(), backEnd.viewParams.eye.origin);
  if (outer) {
    GL_State(0);
  } else {
    // The inner box is drawn after the clouds and blends over them by its alpha.
    GL_State(GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA);
    GL_TexEnv(GL_MODULATE);
  }
  DrawSkyBox(images, outer);
  if (!outer) GL_State(0);
  PopMatrix();
  SetColor(1, 1, 1, 1);
}

// Adds one side's grid to the current batch as world-space vertices and two triangles per cell.
void FillCloudySkySide(const int mins[2], const int maxs[2]) {
  const int rows = maxs[1] - mins[1], columns = maxs[0] - mins[0];
  if (tess.numVertexes + (rows + 1) * (columns + 1) >= tess.maxShaderVerts ||
      tess.numIndexes + rows * columns * 6 >= SHADER_MAX_INDEXES) {
    RB_CheckOverflow((rows + 1) * (columns + 1), rows * columns * 6);
  }
  // Read after the overflow call, so the indexes start from whatever vertex count that call
  // leaves.
  const int first = tess.numVertexes;
  const float *eye = backEnd.viewParams.eye.origin;
  for (int t = mins[1] + HALF; t <= maxs[1] + HALF; t++) {
    for (int s = mins[0] + HALF; s <= maxs[0] + HALF; s++) {
      float *xyz = tess.xyz[tess.numVertexes];
      // Clouds go through the ordinary batch without the eye translation of DrawBox, so the eye is
      // added to each vertex here.
      Vec3_Add(sky.skyPoints[t][s], eye, xyz);
      tess.texCoords[tess.numVertexes][0] = sky.skyTexCoords[t][s][0];
      tess.texCoords[tess.numVertexes][1] = sky.skyTexCoords[t][s][1];
      if (++tess.numVertexes >= tess.maxShaderVerts) {
        R_Error(ERRK_DROP, "tess.maxShaderVerts(%i) hit in FillCloudySkySide()\n", tess.maxShaderVerts);
      }
    }
  }
  const int w = columns + 1;
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < columns; c++) {
      // Vertices lie row by row, w to a row. With 2 columns w is 3, and the first cell of the
      // second row has v = first + 3 and triangles (3, 6, 4) and (6, 7, 4) relative to first.
      const int v = first + c + r * w;
      int32_t *ix = tess.indexes + tess.numIndexes;
      ix[0] = v;
      ix[1] = v + w;
      ix[2] = v + 1;
      ix[3] = v + w;
      ix[4] = v + w + 1;
      ix[5] = v + 1;
      tess.numIndexes += 6;
    }
  }
}

void FillCloudBox(void) {
  for (int i = 0; i < 5; i++) {  // the bottom side has no clouds
    int mins[2], maxs[2];
    if (!SideBounds(i, mins, maxs)) continue;
    for (int t = mins[1] + HALF; t <= maxs[1] + HALF; t++) {
      for (int s = mins[0] + HALF; s <= maxs[0] + HALF; s++) {
        MakeSkyVec(static_cast<float>(s - HALF) / HALF, static_cast<float>(t - HALF) / HALF, i,
                   backEnd.viewParams.farDistance, nullptr, sky.skyPoints[t][s]);
        // Positions are rebuilt for the current view, but the coordinates come from the table, as
        // the curved layer depends on direction alone.
        sky.skyTexCoords[t][s][0] = sky.cloudTexCoords[i][t][s][0];
        sky.skyTexCoords[t][s][1] = sky.cloudTexCoords[i][t][s][1];
      }
    }
    FillCloudySkySide(mins, maxs);
  }
}

// The default image marks a box that has no picture of its own, so it is skipped like a null one.
bool UsableImage(const image_t *image) { return image && image != tr.defaultImage; }

}  // namespace

// Splits an eye-relative convex polygon by plane number stage and recurses with both halves, so
// that stage 6 receives pieces lying within one side. Callers start at stage 0.
void ClipSkyPolygon(int count, const float *points, int stage) {
  // Leaves room for the wrapped entry at index count and for the extra vertex a half can gain from
  // a cut.
  if (count >= SKY_MAX_CLIP_VERTS - 1) R_Error(ERRK_DROP, "ClipSkyPolygon: MAX_CLIP_VERTS");
  if (stage == 6) {
    AddSkyPolygon(count, points);
    return;
  }
  enum { FRONT, BACK, ON };
  float dists[SKY_MAX_CLIP_VERTS];
  int sides[SKY_MAX_CLIP_VERTS];
  bool front = false, back = false;
  const float *norm = sky_clip[stage];
  for (int i = 0; i < count; i++) {
    const float d = Vec3_Dot(points + i * 3, norm);
    dists[i] = d;
    if (d > 0.1f) {
      sides[i] = FRONT;
      front = true;
    } else if (d < -0.1f) {
      sides[i] = BACK;
      back = true;
    } else {
      sides[i] = ON;
    }
  }
  // A polygon that does not cross the plane goes on whole, including one lying entirely in it.
  if (!front || !back) {
    ClipSkyPolygon(count, points, stage + 1);
    return;
  }
  // The copy of the first entry lets the edge loop look at i + 1 without wrapping.
  sides[count] = sides[0];
  dists[count] = dists[0];
  float lists[2][SKY_MAX_CLIP_VERTS][3];
  int counts[2] = {0, 0};
  for (int i = 0; i < count; i++) {
    const float *p = points + i * 3;
    // Vertices on the plane go to both halves, so the halves share the cut edge without a gap.
    if (sides[i] == FRONT || sides[i] == ON) Vec3_Copy(p, lists[0][counts[0]++]);
    if (sides[i] == BACK || sides[i] == ON) Vec3_Copy(p, lists[1][counts[1]++]);
    if (sides[i] == ON || sides[i + 1] == ON || sides[i + 1] == sides[i]) continue;
    // points has no wrapped copy, unlike sides and dists, so the index is taken modulo count.
    const float *q = points + ((i + 1) % count) * 3;
    // The fraction along the edge where the distance is zero: distances 3 and -1 give 3 / 4. The
    // signs differ here, so the divisor is not zero.
    const float f = dists[i] / (dists[i] - dists[i + 1]);
    for (int k = 0; k < 2; k++) {
      float *out = lists[k][counts[k]++];
      for (int j = 0; j < 3; j++) out[j] = p[j] + f * (q[j] - p[j]);
    }
  }
  ClipSkyPolygon(counts[0], lists[0][0], stage + 1);
  ClipSkyPolygon(counts[1], lists[1][0], stage + 1);
}

// The batched triangles serve only to find which parts of the box are visible; they are not drawn
// themselves.
void RB_StageIteratorSky(void) {
  if (r_fastsky->integer) return;
  // When a sky portal exists, its own view draws the sky and the other views skip it.
  if (R_SkyPortalExists() && !(backEnd.scene.rdflags & RDF_SKYBOXPORTAL)) return;
  if (R_FogSlot() > 0 && !glFog.slots[FOG_CURRENT].exponential) return;

  shader_t *shader = tess.shader;
  backEnd.scene.rdflags |= RDF_DRAWINGSKY;
  for (int i = 0; i < 6; i++) {
    // Inverted extremes make the first projected point set both the minimum and the maximum.
    sky.sky_mins[0][i] = sky.sky_mins[1][i] = 9999;
    sky.sky_maxs[0][i] = sky.sky_maxs[1][i] = -9999;
  }
  const float *eye = backEnd.viewParams.eye.origin;
  for (int i = 0; i + 2 < tess.numIndexes; i += 3) {
    float p[3][3];
    // The clip planes pass through the origin, so the points must be relative to the eye.
    for (int k = 0; k < 3; k++) Vec3_Subtract(tess.xyz[tess.indexes[i + k]], eye, p[k]);
    ClipSkyPolygon(3, p[0], 0);
  }

  // Pins the sky to the farthest depth so that world geometry covers it; r_showsky pins it to the
  // nearest instead, which shows it through walls.
  if (r_showsky->integer) glDepthRange(0, 0); else glDepthRange(1, 1);
  if (UsableImage(shader->sky.outerbox[0])) DrawBox(shader->sky.outerbox, true);

  // Set after the outer box, which changes these limits itself. The inset keeps the inner box away
  // from the image borders.
  sky.sky_min = 1.0f / 256;
  sky.sky_max = 255.0f / 256;
  // Empties the batch now that the bounds are known; otherwise the original sky triangles would be
  // drawn along with the clouds.
  tess.numIndexes = tess.numVertexes = 0;
  if (shader->sky.cloudHeight) {
    FillCloudBox();
    if (tess.numIndexes) RB_StageIteratorGeneric();
  }
  if (UsableImage(shader->sky.innerbox[0])) DrawBox(shader->sky.innerbox, false);

  glDepthRange(0, 1);
  backEnd.scene.rdflags &= ~RDF_DRAWINGSKY;
  // Tells RB_DrawSun that this view shows sky; the early returns above leave it unset here.
  backEnd.skyRenderedThisView = 1;
}

// Computes where each view direction meets a cloud sphere and stores two angles as texture
// coordinates. The viewer stands on top of a sphere of radius 4096, and the clouds lie on a
// concentric one larger by cloudHeight.
void R_InitSkyTexCoords(float cloudHeight) {
  const float radius = 4096;  // world radius
  const float h = cloudHeight;
  // MakeSkyVec needs some distance to work with; its size does not matter, because p shrinks as v
  // grows.
  tr.viewParams.farDistance = 1024;
  for (int i = 0; i < 6; i++) {
    for (int t = 0; t <= SKY_SUBDIVISIONS; t++) {
      for (int s = 0; s <= SKY_SUBDIVISIONS; s++) {
        float v[3];
        MakeSkyVec(static_cast<float>(s - HALF) / HALF, static_cast<float>(t - HALF) / HALF, i,
                   tr.viewParams.farDistance, nullptr, v);
        const float R = radius;
        // The positive root of |v * p + (0, 0, R)| = R + h. Straight up, v = (0, 0, k) gives p = h
        // / k, so the hit lies exactly h above the viewer.
        const float p = (-2 * v[2] * R +
                         2 * sqrtf(v[2] * v[2] * R * R + 2 * v[0] * v[0] * R * h + v[0] * v[0] * h * h +
                                   2 * v[1] * v[1] * R * h + v[1] * v[1] * h * h +
                                   2 * v[2] * v[2] * R * h + v[2] * v[2] * h * h)) /
                        (2 * Vec3_Dot(v, v));
        sky.cloudTexP[i][t][s] = p;
        // Adding R moves the origin from the viewer to the centre of the sphere, so the normalized
        // vector is the direction from that centre.
        float w[3] = {v[0] * p, v[1] * p, v[2] * p + R};
        Vec3_Normalize(w);
        // Angles in radians, not the range 0 to 1; straight up gives half of pi for both.
        sky.cloudTexCoords[i][t][s][0] = Math_ClampedAcos(w[0]);
        sky.cloudTexCoords[i][t][s][1] = Math_ClampedAcos(w[1]);
      }
    }
  }
}

// Draws after the sky in the same view, and does nothing when that view drew none.
void RB_DrawSun(void) {
  shader_t *sun = worldState.sunShader;
  if (!sun || !backEnd.skyRenderedThisView || !r_drawSun->integer) return;
  const viewParams_t &vp = backEnd.viewParams;
  PushEyeTranslation(vp.worldFrame.modelView, vp.eye.origin);
  // The same divisor as the sky box, which keeps the sun within the far distance.
  const float dist = vp.farDistance / 1.75f;
  const float size = dist * 0.2f;
  const float *dir = worldState.sunDirection;
  float origin[3], a[3], b[3];
  Vec3_Scale(dir, dist, origin);
  // a and b span the plane facing the sun direction; each is then scaled to the size of the quad.
  Vec3_Perpendicular(dir, a);
  Vec3_Cross(dir, a, b);
  Vec3_Scale(a, size, a);
  Vec3_Scale(b, size, b);
  static const byte white[4] = {255, 255, 255, 255};
  // Saved before the first RB_BeginSurface so that both quads use the same fog.
  const int fog = tess.fogNum;
  glDepthRange(1, 1);
  RB_BeginSurface(sun, fog);
  RB_AddQuadStamp(origin, a, b, white);
  RB_EndSurface();
  if (r_drawSun->integer > 1 && shaderReg.sunflareShader) {
    float toward[3];
    // The normalized sum points midway between the view direction and the sun, which shifts the
    // flare as the camera turns.
    Vec3_Add(vp.eye.axis[0], dir, toward);
    Vec3_Normalize(toward);
    Vec3_Scale(dir, dist * 0.7f, origin);
    Vec3_MA(origin, 500, toward, origin);
    // a and b already carry the sun's size, so the flare quad is half as large.
    Vec3_Scale(a, 0.5f, a);
    Vec3_Scale(b, 0.5f, b);
    RB_BeginSurface(shaderReg.sunflareShader, fog);
    RB_AddQuadStamp(origin, a, b, white);
    RB_EndSurface();
  }
  // Restores the full depth range and the matrix for whatever is drawn next.
  glDepthRange(0, 1);
  PopMatrix();
}
