// Dynamic lights and entity lighting: which lights reach which surfaces,
// lights moved into a local frame, and model lighting from the light grid.
#include <cmath>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_import.h"
#include "renderer/tr_scene.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_surface.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_world.h"

namespace {

bool IsLitSurfaceType(int type) {
  return type == ST_FACE || type == ST_GRID || type == ST_TRIANGLES || type == ST_FOLIAGE;
}

bool CubesOverlap(const vector3_t a, float ra, const vector3_t b, float rb) {
  for (int k = 0; k < 3; k++) {
    if (a[k] - ra > b[k] + rb || a[k] + ra < b[k] - rb) return false;
  }
  return true;
}

}  // namespace

void R_CullSceneLights(void) {
  sceneView_t &s = tr.scene;
  int count = s.lightCount > MAX_DLIGHTS ? MAX_DLIGHTS : s.lightCount;
  int bits = 0, last = -1;
  for (int i = 0; i < count; i++) {
    const sceneLight_t &l = s.lights[i];
    if ((l.flags & DLIGHT_DIRECTIONAL) || R_CullSphere(l.origin, l.radius) != CULL_OUT) {
      bits |= 1 << i;
      last = i;
    }
  }
  s.lightCount = last + 1;
  s.lightBits = bits;
}

void R_LightsToLocal(int count, sceneLight_t *lights, const localFrame_t *frame) {
  for (int i = 0; i < count; i++) {
    vector3_t d;
    Vec3_Subtract(lights[i].origin, frame->origin, d);
    for (int k = 0; k < 3; k++) lights[i].localOrigin[k] = Vec3_Dot(d, frame->axis[k]);
  }
}

void R_LightsForBrushModel(brushModel_t *model) {
  sceneView_t &s = tr.scene;
  R_LightsToLocal(s.lightCount, s.lights, &tr.localFrame);
  int bits = 0;
  for (int i = 0; i < s.lightCount; i++) {
    const sceneLight_t &l = s.lights[i];
    bool touches = (l.flags & DLIGHT_DIRECTIONAL) != 0;
    if (!touches) {
      touches = true;
      for (int k = 0; k < 3; k++) {
        if (l.localOrigin[k] - l.radius > model->bounds[1][k] || l.localOrigin[k] + l.radius < model->bounds[0][k]) {
          touches = false;
        }
      }
    }
    if (touches) bits |= 1 << i;
  }
  if (tr.currentEntity) tr.currentEntity->dlightBits = bits;
  for (int i = 0; i < model->numSurfaces; i++) {
    int *data = model->firstSurface[i].data;
    if (IsLitSurfaceType(*data)) reinterpret_cast<srfWorldHead_t *>(data)->dlightBits = bits;
  }
}

int R_LightsForSurface(int *surface, int bits) {
  if (!IsLitSurfaceType(*surface)) return 0;
  srfWorldHead_t *head = reinterpret_cast<srfWorldHead_t *>(surface);
  const sceneView_t &s = tr.scene;
  for (int i = 0; i < MAX_DLIGHTS; i++) {
    if (!(bits & (1 << i))) continue;
    if (i >= s.lightCount) {
      bits &= ~(1 << i);
      continue;
    }
    const sceneLight_t &l = s.lights[i];
    if (l.flags & DLIGHT_ENTITIES_ONLY) {
      bits &= ~(1 << i);
    } else if (!(l.flags & DLIGHT_DIRECTIONAL) &&
               !CubesOverlap(l.localOrigin, l.radius, head->localOrigin, head->radius)) {
      bits &= ~(1 << i);
    }
  }
  if (bits) {
    tr.dlightSurfaces++;
  } else {
    tr.dlightSurfacesCulled++;
  }
  head->dlightBits = bits;
  return bits;
}

bool R_SampleLightGrid(const vector3_t point, vector3_t ambient, vector3_t directed,
                       vector3_t direction) {
  const renderWorld_t &w = s_worldData;
  if (!worldState.world || !w.lightGridData) return false;
  int cell[3];
  float frac[3];
  for (int k = 0; k < 3; k++) {
    const float p = (point[k] - w.lightGridOrigin[k]) * w.lightGridInverseSize[k];
    const float f = floorf(p);
    frac[k] = p - f;
    int c = static_cast<int>(f);
    if (c < 0) c = 0;
    if (c > w.lightGridBounds[k] - 1) c = w.lightGridBounds[k] - 1;
    cell[k] = c;
  }
  Vec3_Clear(ambient);
  Vec3_Clear(directed);
  vector3_t dir = {0, 0, 0};
  const int step[3] = {8, 8 * w.lightGridBounds[0], 8 * w.lightGridBounds[0] * w.lightGridBounds[1]};
  const byte *base = w.lightGridData + cell[0] * step[0] + cell[1] * step[1] + cell[2] * step[2];
  float total = 0;
  for (int corner = 0; corner < 8; corner++) {
    const byte *data = base;
    float weight = 1;
    bool outside = false;
    for (int k = 0; k < 3; k++) {
      if (corner & (1 << k)) {
        // a corner past the last point of an axis samples nothing
        if (cell[k] + 1 >= w.lightGridBounds[k]) outside = true;
        weight *= frac[k];
        data += step[k];
      } else {
        weight *= 1 - frac[k];
      }
    }
    if (outside || !(data[0] | data[1] | data[2])) continue;
    for (int k = 0; k < 3; k++) {
      ambient[k] += weight * data[k];
      directed[k] += weight * data[3 + k];
    }
    const float sinA = tr_sinTable[(data[6] * 16) & FUNCTABLE_MASK];
    const float cosA = tr_sinTable[((data[6] + 64) * 16) & FUNCTABLE_MASK];
    const float sinB = tr_sinTable[(data[7] * 16) & FUNCTABLE_MASK];
    const float cosB = tr_sinTable[((data[7] + 64) * 16) & FUNCTABLE_MASK];
    const vector3_t normal = {sinA * cosB, sinA * sinB, cosA};
    Vec3_MA(dir, weight, normal, dir);
    total += weight;
  }
  if (total > 0 && total < 0.99f) {
    Vec3_Scale(ambient, 1.0f / total, ambient);
    Vec3_Scale(directed, 1.0f / total, directed);
  }
  Vec3_Scale(ambient, r_ambientScale->value, ambient);
  Vec3_Scale(directed, r_directedScale->value, directed);
  if (lightGridMulDirected) Vec3_Scale(directed, lightGridMulDirected, directed);
  if (lightGridMulAmbient) Vec3_Scale(ambient, lightGridMulAmbient, ambient);
  Vec3_NormalizeTo(dir, direction);
  return true;
}

static int LargestChannel(const vector3_t c) {
  float v = c[0];
  if (c[1] > v) {
    v = c[1];
  } else if (c[2] > v) {
    v = c[2];
  }
  return static_cast<int>(v);
}

void R_LightEntity(const sceneView_t *scene, sceneEntity_t *entity) {
  if (entity->lightingDone) return;
  entity->lightingDone = 1;
  const refEntity_t &e = entity->ref;
  const float *point = (e.renderfx & RF_LIGHTING_ORIGIN) ? e.lightPoint : e.origin;
  const float light = tr.identityLight;

  const bool noGrid = !worldState.world || !s_worldData.lightGridData ||
                      ((scene->rdflags & RDF_NOWORLDMODEL) && !(e.renderfx & RF_LIGHTING_ORIGIN));
  vector3_t direction;
  if (noGrid || !R_SampleLightGrid(point, entity->ambient, entity->directed, direction)) {
    Vec3_Set(entity->ambient, light * 64, light * 64, light * 96);
    Vec3_Set(entity->directed, light * 255, light * 232, light * 224);
    Vec3_Set(direction, -1, 1, 1.25f);
    Vec3_Normalize(direction);
  }

  if (e.highlight) {
    for (float &c : entity->ambient) c += light * 128 * e.highlight;
  } else if (e.renderfx & RF_MINLIGHT) {
    for (float &c : entity->ambient) c += light * 32;
  }
  if (e.gameEntity < 64 && (scene->rdflags & RDF_NOFOG_FULLBRIGHT)) Vec3_Set(entity->ambient, 245, 245, 245);

  vector3_t weighted;
  Vec3_Scale(direction, Vec3_Length(entity->directed), weighted);
  for (int i = 0; i < scene->lightCount; i++) {
    const sceneLight_t &l = scene->lights[i];
    if (l.shader) continue;
    if (l.flags & DLIGHT_DIRECTIONAL) {
      const float power = l.intensity * 255;
      Vec3_MA(entity->directed, power, l.color, entity->directed);
      Vec3_MA(weighted, power, l.origin, weighted);
      continue;
    }
    vector3_t toLight;
    Vec3_Subtract(l.origin, point, toLight);
    const float distance = Vec3_Normalize(toLight);
    float power = l.radius - distance;
    if (power <= 0) continue;
    power *= l.intensity;
    Vec3_MA(entity->directed, power, l.color, entity->directed);
    Vec3_MA(weighted, power, toLight, weighted);
  }

  for (float &c : entity->ambient) {
    if (c > tr.identityLightByte) c = static_cast<float>(tr.identityLightByte);
  }
  if (r_debuglight->integer && (e.renderfx & RF_FIRST_PERSON)) {
    ri.Printf(PRINT_ALL, "amb:%i  dir:%i\n", LargestChannel(entity->ambient), LargestChannel(entity->directed));
  }
  for (int k = 0; k < 3; k++) entity->ambientBytes[k] = static_cast<byte>(static_cast<int>(entity->ambient[k]));
  entity->ambientBytes[3] = 255;

  float t = 0;
  for (int k = 0; k < 16; k++, t += 0.06666667f) {
    for (int c = 0; c < 3; c++) {
      const int v = static_cast<int>(entity->ambient[c] + t * entity->directed[c]);
      entity->lightRamp[k][c] = static_cast<byte>(v > 255 ? 255 : (v < 0 ? 0 : v));
    }
    entity->lightRamp[k][3] = 255;
  }

  Vec3_Normalize(weighted);
  for (int k = 0; k < 3; k++) entity->lightDirection[k] = Vec3_Dot(weighted, e.axis[k]);
  if (e.nonNormalizedAxes) Vec3_Normalize(entity->lightDirection);
}
