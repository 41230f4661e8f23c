// Vertex deforms: waves, normals, bulges, moves, sprites and text.
#include <cmath>
#include <cstring>

#include "core/mathlib.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_shadow.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_backend.h"

namespace {

// Reshapes the vertex batch in tess according to the deform stages of its shader.
// RB_DeformTessGeometry runs the stages in order over the same arrays, so a stage sees what the
// one before it left. Waves, bulges and moves shift positions, the normals stage bends normals,
// and sprites and text lay out whole quads from the view axes or a string. AutoSprite and
// DeformText empty the batch and refill it, so vertex and index counts can differ afterwards.
inline long long Whole(float x) {
  // Casting a float that is NaN, infinite or out of range to an integer is undefined, so such
  // values become 0 first.
  return std::isfinite(x) && fabsf(x) < 9e18f ? static_cast<long long>(x) : 0;
}

bool IsWorldEntity() {
  return !backEnd.currentEntity || backEnd.currentEntity == &backEnd.worldEntity;
}


void DeformWave(deformStage_t *ds) {
  waveForm_t &w = ds->deformationWave;
  const float T = tess.shaderTime;
  // With frequency 0 the wave has no spatial phase, so one evaluation serves the whole batch and
  // all vertices move equally far along their own normals.
  if (w.frequency == 0) {
    const float v = RB_EvalWaveForm(&w, T, 0);
    for (int i = 0; i < tess.numVertexes; i++) Vec3_MA(tess.xyz[i], v, tess.normal[i], tess.xyz[i]);
    return;
  }
  if (w.frequency > 0) {
    for (int i = 0; i < tess.numVertexes; i++) {
      const float *p = tess.xyz[i];
      // The phase depends on position, which makes the wave travel over the surface: with a spread
      // of 0.01, a vertex at (100, 50, 50) gets phase 2.
      const float v = RB_EvalWaveForm(&w, T, (p[0] + p[1] + p[2]) * ds->deformationSpread);
      Vec3_MA(tess.xyz[i], v, tess.normal[i], tess.xyz[i]);
    }
    return;
  }
  // Rise variant: frequencies below 0; beyond -999 also inverted.
  const float stored = w.frequency;
  float up[3], riseZ;
  riseZ = RB_EntityRiseDirection(up);
  // The push weakens as the rise direction tilts away from vertical: full length at riseZ 1 or -1,
  // 0.4 of it at 0.
  Vec3_Scale(up, 0.4f + 0.6f * fabsf(riseZ), up);
  // RB_EvalWaveForm reads the frequency from the shader's own stage, so the sign is flipped in
  // place and the stored value must be put back before returning.
  w.frequency = -stored;
  bool inverted = false;
  // A stored -1001 becomes 1001, then frequency 2 with inversion; a stored -2 gives frequency 2
  // without it.
  if (w.frequency > 999) {
    w.frequency -= 999;
    inverted = true;
  }
  for (int i = 0; i < tess.numVertexes; i++) {
    const float *p = tess.xyz[i];
    const float v = RB_EvalWaveForm(&w, T, (p[0] + p[1] + p[2]) * ds->deformationSpread);
    const float d = Vec3_Dot(tess.normal[i], up);
    // Vertices move along up rather than along their normals, and just those where wave and normal
    // agree in sign: with v = 4, d = 0.5 moves by 2 and d = -0.5 stays put.
    if (d * v > 0) Vec3_MA(tess.xyz[i], d * v * (inverted ? -1 : 1), up, tess.xyz[i]);
  }
  w.frequency = stored;
}

void DeformNormals(const deformStage_t *ds) {
  const float u = tess.shaderTime * ds->deformationWave.frequency;
  const float a = ds->deformationWave.amplitude;
  for (int i = 0; i < tess.numVertexes; i++) {
    const float *p = tess.xyz[i];
    float *n = tess.normal[i];
    // The offsets 0, 100 and 200 in x sample distant parts of the noise field, so the three
    // components don't all shift by the same amount. Positions are left alone.
    n[0] += R_Noise4D(0.98f * p[0], 0.98f * p[1], 0.98f * p[2], u) * a;
    n[1] += R_Noise4D(0.98f * p[0] + 100, 0.98f * p[1], 0.98f * p[2], u) * a;
    n[2] += R_Noise4D(0.98f * p[0] + 200, 0.98f * p[1], 0.98f * p[2], u) * a;
    Vec3_NormalizeFast(n);
  }
}

void DeformBulge(const deformStage_t *ds) {
  const float now = backEnd.scene.time * ds->bulgeSpeed * 0.001f;
  for (int i = 0; i < tess.numVertexes; i++) {
    const long long off = Whole((tess.texCoords[i][0] * ds->bulgeWidth + now) * 651.8986f);
    // The mask wraps the offset into the table and keeps the index non-negative even when the
    // phase is negative.
    const float v = tr_sinTable[off & FUNCTABLE_MASK] * ds->bulgeHeight;
    Vec3_MA(tess.xyz[i], v, tess.normal[i], tess.xyz[i]);
  }
}

void DeformMove(const deformStage_t *ds) {
  // Evaluated once without a phase, so the surface shifts rigidly along moveVector and keeps its
  // shape.
  const float v = RB_EvalWaveForm(&ds->deformationWave, tess.shaderTime, 0);
  for (int i = 0; i < tess.numVertexes; i++) Vec3_MA(tess.xyz[i], v, ds->moveVector, tess.xyz[i]);
}

// A view axis, in the entity's axes for entities other than the world.
void ViewAxisLocal(int axis, float out[3]) {
  const float *a = backEnd.viewParams.eye.axis[axis];
  if (IsWorldEntity()) {
    Vec3_Copy(a, out);
    return;
  }
  const vector3_t *e = backEnd.currentEntity->ref.axis;
  // The dot products express the axis in entity space, where the batch's positions are. If the
  // entity's axes are scaled, the result is scaled too, which AutoSprite divides out.
  for (int i = 0; i < 3; i++) out[i] = Vec3_Dot(a, e[i]);
}

// Warns about batches that are not whole quads, 4 vertices to 6 indexes (8 vertices need 12), but
// stops nothing. The callers bound their own loops to complete quads.
bool QuadBatch(const char *vertexWarning, const char *indexWarning) {
  if (tess.numVertexes & 3) ri.Printf(PRINT_WARNING, vertexWarning, tess.shader->name);
  if (tess.numIndexes != (tess.numVertexes >> 2) * 6) {
    ri.Printf(PRINT_WARNING, indexWarning, tess.shader->name);
  }
  return true;
}

void AutoSprite(void) {
  if (!tess.numVertexes) return;
  QuadBatch("Autosprite shader %s had odd vertex count", "Autosprite shader %s had odd index count");
  float leftDir[3], upDir[3];
  ViewAxisLocal(1, leftDir);
  ViewAxisLocal(2, upDir);
  // Rounds down to whole quads: 10 vertices give 8, and the last two are dropped.
  const int oldVerts = tess.numVertexes & ~3;
  // The quads are rebuilt in place: keep the old positions and colours.
  static float xyz[SHADER_MAX_VERTEXES][4];
  static byte colors[SHADER_MAX_VERTEXES][4];
  memcpy(xyz, tess.xyz, sizeof(xyz[0]) * oldVerts);
  memcpy(colors, tess.vertexColors, sizeof(colors[0]) * oldVerts);
  // Emptying the batch makes the stamps below start from the front, over the quads they are built
  // from, hence the copies.
  tess.numIndexes = tess.numVertexes = 0;
  for (int i = 0; i < oldVerts; i += 4) {
    float mid[3];
    for (int k = 0; k < 3; k++) mid[k] = 0.25f * (xyz[i][k] + xyz[i + 1][k] + xyz[i + 2][k] + xyz[i + 3][k]);
    float delta[3];
    Vec3_Subtract(xyz[i], mid, delta);
    // The distance from centre to corner times 0.707 is half the side of a square: a 10 by 10 quad
    // has 7.07 and yields 5.
    const float radius = Vec3_Length(delta) * 0.707f;
    float left[3], up[3];
    Vec3_Scale(leftDir, radius, left);
    Vec3_Scale(upDir, radius, up);
    // A mirrored view reverses handedness, so left is negated to keep the stamp's winding facing
    // the viewer.
    if (backEnd.viewParams.mirrored) Vec3_Scale(left, -1, left);
    if (!IsWorldEntity() && backEnd.currentEntity->ref.nonNormalizedAxes) {
      const float len = Vec3_Length(backEnd.currentEntity->ref.axis[0]);
      // Undoes the scale ViewAxisLocal picked up, taking axis[0] as the measure for all three
      // axes. A zero axis gives scale 0 and a collapsed sprite instead of a division by zero.
      const float scale = len ? 1.0f / len : 0;
      Vec3_Scale(left, scale, left);
      Vec3_Scale(up, scale, up);
    }
    RB_AddQuadStamp(mid, left, up, colors[i]);
  }
}

void AutoSprite2(void) {
  // All six vertex pairs of a quad, sides and diagonals alike, since the order of its corners is
  // not known beforehand.
  static const int edgeVerts[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  QuadBatch("Autosprite2 shader %s had odd vertex count",
            "Autosprite2 shader %s had odd index count");
  float forward[3];
  ViewAxisLocal(0, forward);
  for (int i = 0, base = 0; i + 3 < tess.numVertexes && base + 5 < tess.numIndexes; i += 4, base += 6) {
    float lengths[2] = {999999, 999999};
    int nums[2] = {0, 0};
    for (int j = 0; j < 6; j++) {
      float d[3];
      Vec3_Subtract(tess.xyz[i + edgeVerts[j][0]], tess.xyz[i + edgeVerts[j][1]], d);
      // Squared lengths are enough to find the two shortest edges. A 2 by 10 quad has 4, 4, 100,
      // 100, 104 and 104, so its two narrow ends win.
      const float l = Vec3_Dot(d, d);
      if (l < lengths[0]) {
        nums[1] = nums[0];
        lengths[1] = lengths[0];
        nums[0] = j;
        lengths[0] = l;
      } else if (l < lengths[1]) {
        nums[1] = j;
        lengths[1] = l;
      }
    }
    float mid[2][3];
    for (int j = 0; j < 2; j++) {
      const float *a = tess.xyz[i + edgeVerts[nums[j]][0]], *b = tess.xyz[i + edgeVerts[nums[j]][1]];
      for (int k = 0; k < 3; k++) mid[j][k] = 0.5f * (a[k] + b[k]);
    }
    float major[3], minor[3];
    Vec3_Subtract(mid[1], mid[0], major);
    // The long axis joins the midpoints of the short ends and stays fixed; minor is perpendicular
    // to it and to the view direction, so the quad turns about its length to face the viewer.
    Vec3_Cross(major, forward, minor);
    Vec3_Normalize(minor);
    for (int j = 0; j < 2; j++) {
      const int e1 = edgeVerts[nums[j]][0], e2 = edgeVerts[nums[j]][1];
      const float half = 0.5f * sqrtf(lengths[j]);
      bool found = false;
      for (int k = 0; k < 5; k++) {
        // Finding e1 directly followed by e2 in the quad's indexes tells which way the edge runs,
        // and so which end goes on which side of the midpoint. The indexes are not rewritten, so a
        // wrong choice would twist or flip the quad.
        if (tess.indexes[base + k] == i + e1 && tess.indexes[base + k + 1] == i + e2) found = true;
      }
      float *v1 = tess.xyz[i + e1], *v2 = tess.xyz[i + e2];
      Vec3_MA(mid[j], found ? -half : half, minor, v1);
      Vec3_MA(mid[j], found ? half : -half, minor, v2);
    }
  }
}

void DeformText(const char *text) {
  if (tess.numVertexes < 4) return;
  float height[3] = {0, 0, 0}, width[3];
  static const float down[3] = {0, 0, -1};
  // The text runs horizontally, at right angles to the surface normal.
  Vec3_Cross(tess.normal[0], down, width);
  float origin[3] = {0, 0, 0};
  float top = -999999, bottom = 999999;
  for (int i = 0; i < 4; i++) {
    for (int k = 0; k < 3; k++) origin[k] += 0.25f * tess.xyz[i][k];
    if (tess.xyz[i][2] > top) top = tess.xyz[i][2];
    if (tess.xyz[i][2] < bottom) bottom = tess.xyz[i][2];
  }
  height[2] = (top - bottom) * 0.5f;
  // The half width is three quarters of the half height; the sign sets the reading direction.
  Vec3_Scale(width, height[2] * -0.75f, width);
  const int len = static_cast<int>(strnlen(text, MAX_RENDER_STRING_LENGTH));
  // Starts len - 1 half widths to one side and steps back two per character, which centres the
  // string: three characters sit at 2, 0 and -2 widths.
  Vec3_MA(origin, static_cast<float>(len - 1), width, origin);
  // The source quad has served its purpose as a measure of place and size, and the characters
  // replace it.
  tess.numIndexes = tess.numVertexes = 0;
  static const byte white[4] = {255, 255, 255, 255};
  for (int i = 0; i < len; i++) {
    const int c = static_cast<unsigned char>(text[i]);
    if (c != ' ') {
      // The font image is a grid of 16 by 16 cells: 'A' is 65, so row 4 and column 1 give (0.0625,
      // 0.25).
      const float row = (c >> 4) * 0.0625f, col = (c & 15) * 0.0625f;
      RB_AddQuadStampExt(origin, width, height, white, col, row, col + 0.0625f, row + 0.0625f);
    }
    Vec3_MA(origin, -2, width, origin);
  }
}

}  // namespace

void RB_DeformTessGeometry(void) {
  shader_t *sh = tess.shader;
  for (int i = 0; i < sh->numDeforms && i < MAX_SHADER_DEFORMS; i++) {
    deformStage_t *ds = &sh->deforms[i];
    switch (ds->deformation) {
      case DEFORM_WAVE: DeformWave(ds); break;
      case DEFORM_NORMALS: DeformNormals(ds); break;
      case DEFORM_BULGE: DeformBulge(ds); break;
      case DEFORM_MOVE: DeformMove(ds); break;
      case DEFORM_PROJECTION_SHADOW: RB_ProjectShadowVertices(); break;
      case DEFORM_AUTOSPRITE: AutoSprite(); break;
      case DEFORM_AUTOSPRITE2: AutoSprite2(); break;
      default:
        // Text deforms are consecutive values, and the offset from DEFORM_TEXT0 picks the scene
        // string. Other unlisted values leave the batch as it is.
        if (ds->deformation >= DEFORM_TEXT0 && ds->deformation <= DEFORM_TEXT7) {
          DeformText(backEnd.scene.strings[ds->deformation - DEFORM_TEXT0]);
        }
        break;
    }
  }
}

// The current entity's rise direction ((0, 0, 1) when unset, and stored back
// so), in the entity's axes when it has a model; returns the unrotated z.
float RB_EntityRiseDirection(float up[3]) {
  float rise[3] = {0, 0, 1};
  if (backEnd.currentEntity) {
    float *r = backEnd.currentEntity->ref.riseDirection;
    if (!r[0] && !r[1] && !r[2]) Vec3_Set(r, 0, 0, 1);
    Vec3_Copy(r, rise);
  }
  if (backEnd.currentEntity && backEnd.currentEntity->ref.hModel) {
    const vector3_t *axis = backEnd.currentEntity->ref.axis;
    for (int i = 0; i < 3; i++) up[i] = Vec3_Dot(rise, axis[i]);
  } else {
    Vec3_Copy(rise, up);
  }
  // DeformWave scales its push by this z, which must not depend on how the entity is turned.
  return rise[2];
}
