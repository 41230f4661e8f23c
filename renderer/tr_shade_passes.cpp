// The passes after a batch's stages: dynamic lights and fog; the debug
// triangles and normals; and the fog slot each iterator starts with.
#include <glad/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_fog.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glsl.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"

namespace {

// Adds light and fog on top of a batch held in tess, chooses the fog state, and draws debug lines
// over it. The light and fog passes reuse tess.stageColors as scratch, so they must run once the
// batch's own stages no longer need those colours. Light is summed per vertex, then the triangles
// it reached are drawn again additively; fog draws the whole batch again in one colour with its
// own texture coordinates. The debug draws bind the white image, so vertex colour alone decides
// what shows, and set the depth range back to 0..1 when done.
int32_t litIndexes[SHADER_MAX_INDEXES];

// Adds light's colour at every vertex it reaches into tess.stageColors.
void LightVertexes(const sceneLight_t &light, bool twoSided) {
  for (int i = 0; i < tess.numVertexes; i++) {
    backEnd.numDlightVertexes++;
    const float *v = tess.xyz[i];
    float f;
    // A directional light keeps its direction in origin. The extra eighth is ambient: at intensity
    // 1, a dot product of 0.5 gives 0.625, while -0.5 gives -0.375 and is dropped below unless the
    // shader is two-sided.
    if (light.flags & DLIGHT_DIRECTIONAL) {
      f = Vec3_Dot(tess.normal[i], light.origin) * light.intensity;
      if (twoSided) f = fabsf(f);
      f += light.intensity * 0.125f;
    } else {
      // The reach is a cube, not a sphere: one axis beyond the radius rules the vertex out. With
      // radius 100, intensity 1, inverseRadiusCubed 0.000001 and an offset of (50, 0, 0), f is 50
      // * 100 * 100 * 0.000001 = 0.5.
      const float dx = light.radius - fabsf(light.localOrigin[0] - v[0]);
      const float dy = light.radius - fabsf(light.localOrigin[1] - v[1]);
      const float dz = light.radius - fabsf(light.localOrigin[2] - v[2]);
      if (dx <= 0 || dy <= 0 || dz <= 0) continue;
      f = dx * light.intensity * dy * dz * light.inverseRadiusCubed;
    }
    // Written as a negated test so that a NaN is skipped too.
    if (!(f >= 1.0f / 128)) continue;
    if (f > 1) f = 1;
    for (int k = 0; k < 3; k++) {
      // The cap comes before the conversion so a very bright light cannot overflow the int; the
      // sum then saturates, 200 + 100 giving 255.
      const int add = static_cast<int>(fminf(light.color[k] * 255 * f, 255));
      const int sum = tess.stageColors[i][k] + add;
      tess.stageColors[i][k] = static_cast<byte>(sum > 255 ? 255 : sum);
    }
  }
}

// Tests all four bytes at once. Alpha is cleared with the rest and LightVertexes leaves it alone,
// so nonzero means some colour was added.
bool Lit(int v) { return *reinterpret_cast<const uint32_t *>(tess.stageColors[v]) != 0; }

// Draws the triangles with a lit vertex; nothing when there is none.
void DrawLitTriangles(void) {
  int count = 0;
  for (int i = 0; i + 2 < tess.numIndexes; i += 3) {
    const int32_t *t = &tess.indexes[i];
    if (Lit(t[0]) || Lit(t[1]) || Lit(t[2])) {
      litIndexes[count++] = t[0];
      litIndexes[count++] = t[1];
      litIndexes[count++] = t[2];
    }
  }
  if (!count) return;
  RB_EnableColorArray(true);
  RB_SetColorArray(tess.stageColors);
  RB_EnableTexCoordArray(0, true);
  RB_SetTexCoordArray(0, tess.stageTexCoords[0]);
  // Fog is off for this draw because an additive pass would add the fog colour to the screen
  // again.
  R_FogDisable();
  GL_Bind(tr.whiteImage);
  // The equal depth test limits the light to pixels this geometry already laid down, so the
  // positions must match the earlier stages exactly.
  GL_State(GLSTATE_DEPTH_EQUAL | GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE);
  R_DrawElements(count, litIndexes);
  backEnd.totalIndexes += count;
  backEnd.numDlightIndexes += count;
  R_FogEnable();
}

}  // namespace

// With r_dynamiclight at 2 the colours are cleared and drawn per light; otherwise all lights
// gather in one array and are drawn once. Three lights cost up to three draws in the first mode
// and one in the second.
void RB_DynamicLightPasses(void) {
  if (!backEnd.dlights) return;
  const bool twoSided = tess.shader->cullType == CT_TWO_SIDED;
  const bool perLight = r_dynamiclight->integer == 2;
  if (!perLight) memset(tess.stageColors, 0, sizeof(tess.stageColors[0]) * tess.numVertexes);
  for (int l = 0; l < backEnd.numDlights && l < MAX_DLIGHTS; l++) {
    // Bit l marks light l as touching this batch: dlightBits of 5 picks lights 0 and 2.
    if (!(tess.dlightBits & (1 << l))) continue;
    if (perLight) memset(tess.stageColors, 0, sizeof(tess.stageColors[0]) * tess.numVertexes);
    LightVertexes(backEnd.dlights[l], twoSided);
    if (perLight) DrawLitTriangles();
  }
  if (!perLight) DrawLitTriangles();
}

void RB_FogPass(void) {
  if (backEnd.scene.rdflags & (RDF_NOFOG_FULLBRIGHT | RDF_NOWORLDMODEL)) return;
  if (tess.shader->noFog || !r_grakfog->integer) return;
  const worldFog_t *fog = R_WorldFog(tess.fogNum);
  if (!fog || !fog->shader) return;
  const unsigned c = fog->shader->fogParms.colorInt;
  for (int i = 0; i < tess.numVertexes; i++) memcpy(tess.stageColors[i], &c, 4);
  // Overwrites coordinate set 0, so whatever the last stage left there is gone after this pass.
  RB_CalcFogTexCoords(tess.stageTexCoords[0]);
  RB_EnableColorArray(true);
  RB_SetColorArray(tess.stageColors);
  RB_EnableTexCoordArray(0, true);
  RB_SetTexCoordArray(0, tess.stageTexCoords[0]);
  GL_Bind(tr.fogImage ? tr.fogImage : tr.whiteImage);
  // FP_EQUAL confines fog to pixels the shader itself drew; other fogPass values use the blend
  // without the equal test.
  GL_State(tess.shader->fogPass == FP_EQUAL ? GLSTATE_DEPTH_EQUAL | 0x65u : 0x65u);
  R_DrawElements(tess.numIndexes, tess.indexes);
}

// The first matching view wins, so a sky view is tested before a portal view. A sky or portal view
// whose slot is unused turns fog off instead of falling back to the current fog.
void RB_SelectFog(void) {
  const int flags = backEnd.scene.rdflags;
  if (flags & RDF_NOWORLDMODEL) {
    R_FogDisable();
  } else if (flags & RDF_DRAWINGSKY) {
    if (R_FogSlotInUse(FOG_SKY)) R_ApplyFog(FOG_SKY); else R_FogDisable();
  } else if (R_SkyPortalExists() && (flags & RDF_SKYBOXPORTAL)) {
    if (R_FogSlotInUse(FOG_PORTALVIEW)) R_ApplyFog(FOG_PORTALVIEW); else R_FogDisable();
  } else if (R_FogSlot() > 0) {
    R_ApplyFog(FOG_CURRENT);
  } else {
    R_FogDisable();
  }
}

namespace {

// r_trisColor: "0xRRGGBB[AA]" or up to four numbers (missing ones 1).
void TrisColor(float color[4]) {
  const char *s = r_trisColor ? r_trisColor->string : "";
  color[0] = color[1] = color[2] = color[3] = 1;
  if ((s[0] == '0') && (s[1] == 'x' || s[1] == 'X')) {
    const size_t len = strlen(s + 2);
    // The length test covers the rest of the string, so trailing text sends the value to the
    // sscanf below.
    if (len == 6 || len == 8) {
      const unsigned long v = strtoul(s + 2, nullptr, 16);
      const int bytes = static_cast<int>(len / 2);
      // The highest byte comes first: 0xFF8000 shifts by 16, 8 and 0, giving 1, 0.502 and 0, with
      // alpha left at 1.
      for (int i = 0; i < bytes; i++) color[i] = ((v >> (8 * (bytes - 1 - i))) & 0xFF) / 255.0f;
      if (color[3] == 0) color[3] = 1;
      return;
    }
  }
  // Numbers that fail to parse keep their 1, so "1 0" gives 1, 0, 1, 1.
  sscanf(s, "%f %f %f %f", &color[0], &color[1], &color[2], &color[3]);
  if (color[3] == 0) color[3] = 1;
}

void SetFlatColor(const float color[4]) {
  // Static because the caller draws after this function has returned, when the array must still
  // exist.
  static byte colors[SHADER_MAX_VERTEXES][4];
  byte c[4];
  for (int k = 0; k < 4; k++) c[k] = static_cast<byte>(fminf(fmaxf(color[k], 0), 1) * 255);
  for (int i = 0; i < tess.numVertexes; i++) memcpy(colors[i], c, 4);
  // One colour array covers both paths.
  RB_EnableColorArray(true);
  RB_SetColorArray(colors);
  RB_EnableTexCoordArray(0, true);
  RB_SetTexCoordArray(0, tess.stageTexCoords[0]);
}

}  // namespace

void RB_DrawTris(void) {
  float color[4];
  TrisColor(color);
  GL_Bind(tr.whiteImage);
  SetFlatColor(color);
  const unsigned blend = color[3] < 1 ? 0x65u : 0;
  // Mode 2 squeezes depth to the near end so lines show through walls; other modes keep normal
  // depth and use an offset to lift lines off their surface.
  if (r_showtris->integer == 2) {
    GL_State(GLSTATE_LINES | GLSTATE_DEPTH_WRITE | blend);
    glDepthRange(0, 0);
  } else {
    GL_State(GLSTATE_LINES | blend);
    glEnable(GL_POLYGON_OFFSET_LINE);
    glPolygonOffset(r_offsetfactor->value, r_offsetunits->value);
  }
  RB_SetPositionArray(tess.xyz);
  R_DrawElements(tess.numIndexes, tess.indexes);
  glDepthRange(0, 1);
  glDisable(GL_POLYGON_OFFSET_LINE);
}

namespace {

// Lines from each vertex along its normal, in batches the immediate
// arrays hold.
void DrawVertexNormals(void) {
  const byte white[4] = {255, 255, 255, 255};
  int count = 0;
  for (int i = 0; i < tess.numVertexes; i++) {
    vector3_t end;
    Vec3_MA(tess.xyz[i], r_normallength->value, tess.normal[i], end);
    RB_SetImmediateVertex(count++, tess.xyz[i], white);
    RB_SetImmediateVertex(count++, end, white);
    // Flushes while there is no room for another pair, so a line is never split between batches.
    if (count + 2 > IMMEDIATE_MAX_VERTEXES) {
      RB_DrawImmediateColored(GL_LINES, count, 1);
      count = 0;
    }
  }
  RB_DrawImmediateColored(GL_LINES, count, 1);
}

// Takes light on a 0..255 scale, unlike SetFlatColor, which takes 0..1.
void LightColor(const vector3_t light, byte out[4]) {
  for (int k = 0; k < 3; k++) out[k] = static_cast<byte>(fminf(fmaxf(light[k], 0), 255));
  out[3] = 255;
}

// The current entity's light in its own frame: a point at its lighting
// origin in the ambient colour and a line along its light direction in the
// directed colour.
void DrawEntityLight(void) {
  const sceneEntity_t *ent = backEnd.currentEntity;
  if (!ent) return;
  vector3_t origin = {0, 0, 0};
  if (ent->ref.renderfx & RF_LIGHTING_ORIGIN) {
    vector3_t delta;
    Vec3_Subtract(ent->ref.lightPoint, ent->ref.origin, delta);
    // Projecting the world offset onto the entity's axes turns it into local coordinates, the
    // frame the batch is drawn in.
    for (int k = 0; k < 3; k++) origin[k] = Vec3_Dot(delta, ent->ref.axis[k]);
  }
  vector3_t dir;
  Vec3_Copy(ent->lightDirection, dir);
  // Small drift is tolerated: length 0.98 squares to 0.96 and is kept, while 0.9 squares to 0.81
  // and is normalized.
  if (fabsf(Vec3_Dot(dir, dir) - 1) > 0.1f) Vec3_Normalize(dir);
  byte color[4];
  LightColor(ent->ambient, color);
  RB_SetImmediateVertex(0, origin, color);
  RB_DrawImmediateColored(GL_POINTS, 1, 5);
  vector3_t tip;
  Vec3_MA(origin, 32.0f, dir, tip);
  LightColor(ent->directed, color);
  RB_SetImmediateVertex(0, origin, color);
  RB_SetImmediateVertex(1, tip, color);
  RB_DrawImmediateColored(GL_LINES, 2, 1);
}

}  // namespace

// Mode 2 shows the current entity's light instead of the vertex normals.
void RB_DrawNormals(void) {
  GL_Bind(tr.whiteImage);
  GL_TexEnv(GL_MODULATE);
  GL_State(GLSTATE_LINES | GLSTATE_DEPTH_WRITE);
  glDepthRange(0, 0);
  if (r_shownormals->integer == 2) {
    DrawEntityLight();
  } else {
    DrawVertexNormals();
  }
  glDepthRange(0, 1);
}
