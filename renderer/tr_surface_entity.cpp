// Entity surfaces: sprites, fixed quads, rails, lightning, beams and the
// debug axis of the current scene entity.
#include <glad/gl.h>

#include <cmath>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"

namespace {

// Builds the geometry of the current entity, chosen by its reType in RB_TessEntity. Sprites,
// quads, rails and lightning are appended to the batch in tess, while beams and the debug axis set
// their own texture and draw at once through DrawImmediateList. Sprites take their axes from the
// eye, and rail cores and lightning find their sideways direction with CrossFromEye, so that they
// turn towards the viewer.
void RailCoreQuad(const refEntity_t &e, const float start[3], const float end[3], const float right[3],
                  float length, float halfWidth) {
  if (tess.numVertexes + 4 >= SHADER_MAX_VERTEXES || tess.numIndexes + 6 > SHADER_MAX_INDEXES - 1) {
    RB_CheckOverflow(4, 6);
  }
  // The texture repeats every e.radius units along the rail, or every 256 when no radius is set: a
  // length of 1024 then gives 4 repeats.
  const float t = e.radius > 0 ? length / e.radius : length / 256;
  const int v = tess.numVertexes;
  const float st[4][2] = {{0, 0}, {0, 1}, {t, 0}, {t, 1}};
  for (int i = 0; i < 4; i++) {
    // Vertices 0 and 1 sit at the start and 2 and 3 at the end, even ones on the right side and
    // odd ones on the left. The two triangles share the edge from 1 to 2.
    const float *base = i < 2 ? start : end;
    const float sign = (i & 1) ? -1.0f : 1.0f;
    Vec3_MA(base, sign * halfWidth, right, tess.xyz[v + i]);
    tess.texCoords[v + i][0] = st[i][0];
    tess.texCoords[v + i][1] = st[i][1];
    for (int k = 0; k < 4; k++) tess.vertexColors[v + i][k] = e.shaderColor[k];
  }
  const int32_t order[6] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
  for (int k = 0; k < 6; k++) tess.indexes[tess.numIndexes++] = order[k];
  tess.numVertexes += 4;
}

// Normalised cross product of (a - eye) and (b - eye), each normalised.
void CrossFromEye(const float a[3], const float b[3], float out[3]) {
  // The result is at right angles to both lines of sight, so a strip widened along it shows its
  // full width to the eye.
  const float *eye = backEnd.viewParams.eye.origin;
  float da[3], db[3];
  Vec3_Subtract(a, eye, da);
  Vec3_Subtract(b, eye, db);
  Vec3_Normalize(da);
  Vec3_Normalize(db);
  Vec3_Cross(da, db, out);
  Vec3_Normalize(out);
}

void Sprite(const refEntity_t &e) {
  const localFrame_t &eye = backEnd.viewParams.eye;
  float left[3], up[3];
  const float r = e.radius;
  if (e.rotation != 0) {
    // Rotation is in degrees and turns both axes within the view plane; at 90, left becomes minus
    // the eye's up axis and up becomes its left axis, each scaled by the radius.
    const float a = e.rotation * 3.1415927f / 180.0f;
    const float c = cosf(a), s = sinf(a);
    for (int k = 0; k < 3; k++) {
      left[k] = c * r * eye.axis[1][k] - s * r * eye.axis[2][k];
      up[k] = s * r * eye.axis[1][k] + c * r * eye.axis[2][k];
    }
  } else {
    Vec3_Scale(eye.axis[1], r, left);
    Vec3_Scale(eye.axis[2], r, up);
  }
  // A mirrored view reverses the winding of triangles; negating left reverses it back, so culling
  // treats the sprite as usual.
  if (backEnd.viewParams.mirrored) Vec3_Scale(left, -1, left);
  RB_AddQuadStamp(e.origin, left, up, e.shaderColor);
}

void RailRings(const refEntity_t &e) {
  float start[3], end[3], dir[3];
  Vec3_Copy(e.previousOrigin, start);
  Vec3_Copy(e.origin, end);
  Vec3_Subtract(end, start, dir);
  const float length = Vec3_Normalize(dir);
  float right[3], up[3];
  Vec3_MakeNormalPair(dir, right, up);
  const float segLen = r_railSegmentLength->value;
  // The cap of 1024 bounds the work and keeps the cast in range; a segment length of zero or less
  // gives one ring. For length 640 and segments of 64, n is 10 and then drops to 9.
  int n = segLen > 0 ? static_cast<int>(fminf(length / segLen, 1024)) : 1;
  if (n < 1) n = 1;
  if (n > 1) n--;
  float step[3];
  Vec3_Scale(dir, segLen, step);
  const float scale = 0.25f * r_railWidth->integer;
  float corners[4][3];
  for (int k = 0; k < 4; k++) {
    const float a = (45 + 90 * k) * 3.1415927f / 180.0f;
    // The corners lie at 45, 135, 225 and 315 degrees on a circle around the rail. A width of 16
    // puts them 4 units from its axis.
    for (int j = 0; j < 3; j++) corners[k][j] = start[j] + (right[j] * cosf(a) + up[j] * sinf(a)) * scale;
    // With several rings the first sits one step from the start. In the example above they stand
    // at 64, 128 and so on to 576, leaving both ends free.
    if (n > 1) Vec3_Add(corners[k], step, corners[k]);
  }
  static const float st[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
  for (int i = 0; i < n; i++) {
    // Checked for every ring, as a long rail may fill more than one batch.
    if (tess.numVertexes + 4 >= SHADER_MAX_VERTEXES || tess.numIndexes + 6 > SHADER_MAX_INDEXES - 1) {
      RB_CheckOverflow(4, 6);
    }
    const int v = tess.numVertexes;
    for (int k = 0; k < 4; k++) {
      Vec3_Copy(corners[k], tess.xyz[v + k]);
      tess.texCoords[v + k][0] = st[k][0];
      tess.texCoords[v + k][1] = st[k][1];
      for (int c = 0; c < 4; c++) tess.vertexColors[v + k][c] = e.shaderColor[c];
      // Moves the corners on for the next ring once this one has been stored.
      Vec3_Add(corners[k], step, corners[k]);
    }
    const int32_t order[6] = {v, v + 1, v + 3, v + 3, v + 1, v + 2};
    for (int k = 0; k < 6; k++) tess.indexes[tess.numIndexes++] = order[k];
    tess.numVertexes += 4;
  }
}

void Lightning(const refEntity_t &e) {
  float start[3], end[3], dir[3], right[3];
  Vec3_Copy(e.previousOrigin, start);
  Vec3_Copy(e.origin, end);
  Vec3_Subtract(start, end, dir);
  const float length = Vec3_Normalize(dir);
  CrossFromEye(end, start, right);
  // Four strips of half width 8 cross along the same axis. The first faces the eye and each later
  // one is turned a further 45 degrees about the bolt, which gives it body from any side.
  for (int i = 0; i < 4; i++) {
    RailCoreQuad(e, end, start, right, length, 8);
    float turned[3];
    Vec3_RotateAroundAxis(turned, dir, right, 45);
    Vec3_Copy(turned, right);
  }
}

// Beams and the debug axis draw at once, not batched: a short list of
// coloured vertices, through glBegin on the fixed path and the immediate
// stream on the GLSL path.
struct immediateList_t {
  // Add does not test the count, so a list may hold at most 14 vertices. Beam uses all of them and
  // the debug axis 6.
  int count = 0;
  float xyz[14][3];
  byte color[14][4];
  void Add(const float p[3], byte r, byte g, byte b) {
    Vec3_Copy(p, xyz[count]);
    color[count][0] = r, color[count][1] = g, color[count][2] = b, color[count][3] = 255;
    count++;
  }
};

void DrawImmediateList(GLenum mode, const immediateList_t &list) {
  if (glExtConfig.glPath == GLPATH_GLSL) {
    for (int i = 0; i < list.count; i++) {
      Vec3_Copy(list.xyz[i], immediateArrays.xyz[i]);
      immediateArrays.xyz[i][3] = 1;
      for (int k = 0; k < 4; k++) immediateArrays.color[i][k] = list.color[i][k];
    }
    RB_DrawImmediate(mode, list.count, false, true);
    return;
  }
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glBegin(mode);
  for (int i = 0; i < list.count; i++) {
    glColor4ubv(list.color[i]);
    glVertex3fv(list.xyz[i]);
  }
  glEnd();
}

void Beam(const refEntity_t &e) {
  float d[3];
  Vec3_Subtract(e.previousOrigin, e.origin, d);
  float unit[3];
  // d keeps its full length to carry the start ring to the far end; only the copy is normalised.
  // Coincident end points give no axis, so nothing is drawn.
  Vec3_Copy(d, unit);
  if (Vec3_Normalize(unit) == 0) return;
  float p[3];
  Vec3_Perpendicular(unit, p);
  // The tube is six-sided with radius 4, and its points are relative to the entity's origin: the
  // start ring surrounds zero and the end ring surrounds d.
  Vec3_Scale(p, 4, p);
  float starts[6][3], ends[6][3];
  for (int i = 0; i < 6; i++) {
    Vec3_RotateAroundAxis(starts[i], unit, p, 60.0f * i);
    Vec3_Add(starts[i], d, ends[i]);
  }
  immediateList_t list;
  // The seventh pair repeats the first and closes the tube: 14 strip vertices make 12 triangles,
  // two per side.
  for (int i = 0; i <= 6; i++) {
    list.Add(starts[i % 6], 255, 0, 0);
    list.Add(ends[i % 6], 255, 0, 0);
  }
  // This draw bypasses the stage iterators, so image and blend mode are set here.
  GL_Bind(tr.whiteImage);
  GL_State(GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE);
  DrawImmediateList(GL_TRIANGLE_STRIP, list);
}

void DebugAxis(void) {
  static const float origin[3] = {0, 0, 0};
  static const float ends[3][3] = {{16, 0, 0}, {0, 16, 0}, {0, 0, 16}};
  immediateList_t list;
  for (int i = 0; i < 3; i++) {
    // The x axis is red, y green and z blue, each 16 units long.
    const byte r = i == 0 ? 255 : 0, g = i == 1 ? 255 : 0, b = i == 2 ? 255 : 0;
    list.Add(origin, r, g, b);
    list.Add(ends[i], r, g, b);
  }
  GL_Bind(tr.whiteImage);
  const bool widen = glExtConfig.glPath != GLPATH_GLSL;
  // The width is OpenGL state that outlasts the draw, so it is put back to 1 afterwards.
  if (widen) glLineWidth(3);
  DrawImmediateList(GL_LINES, list);
  if (widen) glLineWidth(1);
}

}  // namespace

void RB_TessEntity(void *) {
  // The surface argument is ignored: everything comes from backEnd.currentEntity, which must be
  // set before this surface is tessellated.
  if (!backEnd.currentEntity) return;
  const refEntity_t &e = backEnd.currentEntity->ref;
  switch (e.reType) {
    case RT_SPRITE: Sprite(e); break;
    case RT_ORIENTED_QUAD: {
      // This quad lies in the entity's own x-y plane and does not turn to the eye.
      float left[3] = {-e.radius, 0, 0}, up[3] = {0, e.radius, 0};
      if (backEnd.viewParams.mirrored) Vec3_Scale(left, -1, left);
      RB_AddQuadStamp(e.origin, left, up, e.shaderColor);
      break;
    }
    case RT_BEAM: Beam(e); break;
    case RT_RAIL_CORE: {
      float right[3], delta[3];
      Vec3_Subtract(e.origin, e.previousOrigin, delta);
      const float length = Vec3_Length(delta);
      CrossFromEye(e.previousOrigin, e.origin, right);
      // The frame number serves as the half width, with a minimum of 1.
      RailCoreQuad(e, e.previousOrigin, e.origin, right, length, e.frame > 1 ? static_cast<float>(e.frame) : 1);
      break;
    }
    case RT_RAIL_RINGS: RailRings(e); break;
    case RT_LIGHTNING: Lightning(e); break;
    // An entity type without a case is shown as the axis marker.
    default: DebugAxis(); break;
  }
}
