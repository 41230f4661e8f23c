// Stage colours, alpha, texture coordinates, texture modifiers and fog
// coordinates for the vertices of the batch in tess.
#include <cmath>
#include <cstring>

#include "core/mathlib.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"

namespace {

// Works out the colours and texture coordinates of a shader stage for the vertices in tess, using
// the entity and view in backEnd. RB_CalcStageColors runs in a fixed order, colour, alpha, then
// fog, and its alpha step relies on what the colour step left in the fourth byte.
// RB_CalcStageTexCoords generates coordinates for a bundle and RB_CalcTexMods then alters them in
// place. Casting a float that is not finite or too large to an integer is undefined in C++, so
// Whole returns 0 for those.
inline long long Whole(float x) {
  return std::isfinite(x) && fabsf(x) < 9e18f ? static_cast<long long>(x) : 0;
}

// Rounding down keeps the result from 0 up to 1 for negative input too: -0.25 gives 0.75.
inline float Frac(float x) { return x - floorf(x); }

inline byte ClampByte(float v) {
  // Written as a negated test so that NaN also ends up as 0.
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : static_cast<byte>(v);
}

int IdentityLightByte() { return static_cast<int>(tr.identityLight * 255); }

const refEntity_t *Entity() { return backEnd.currentEntity ? &backEnd.currentEntity->ref : nullptr; }

void FillColor(byte (*out)[4], const byte c[4]) {
  for (int i = 0; i < tess.numVertexes; i++) memcpy(out[i], c, 4);
}

// The position is fixed at zero, so the noise varies with time only and the whole batch shares one
// value. Phase is added to the time before the frequency is applied, unlike in RB_EvalWaveForm.
float NoiseWave(const waveForm_t &w) {
  return w.base + R_Noise4D(0, 0, 0, (tess.shaderTime + w.phase) * w.frequency) * w.amplitude;
}

void WaveColor(const waveForm_t &w, byte (*out)[4]) {
  // The identity light factor belongs to the table waves alone; noise is used unscaled.
  float g = w.func == GF_NOISE ? NoiseWave(w) : RB_EvalWaveForm(&w, tess.shaderTime, 0) * tr.identityLight;
  if (!(g > 0)) g = 0;
  if (g > 1) g = 1;
  const byte v = static_cast<byte>(Whole(g * 255));
  const byte c[4] = {v, v, v, 255};
  FillColor(out, c);
}

// Writes only the fourth byte, keeping the colours already there. Table waves are clamped to 0 to
// 1, while noise goes straight to the mask, which keeps the low eight bits.
void WaveAlpha(const waveForm_t &w, byte (*out)[4]) {
  float g;
  if (w.func == GF_NOISE) {
    g = NoiseWave(w);
  } else {
    g = RB_EvalWaveForm(&w, tess.shaderTime, 0);
    if (!(g > 0)) g = 0;
    if (g > 1) g = 1;
  }
  const byte a = static_cast<byte>(Whole(g * 255) & 0xFF);
  for (int i = 0; i < tess.numVertexes; i++) out[i][3] = a;
}

// Fades alpha by the angle between each normal and the entity's rise direction. A bound of -1000
// is a marker that selects the entity mode, where the bounds play no further part and the entity's
// own alpha drives the result.
void NormalZFade(const shaderStage_t *stage, byte (*out)[4]) {
  float up[3];
  RB_EntityRiseDirection(up);
  float low = stage->zFadeBounds[0], high = stage->zFadeBounds[1];
  bool entityMode = false;
  const refEntity_t *e = Entity();
  if (low == -1000) {
    low = e ? e->shaderTimeOffset : 0;
    entityMode = true;
  }
  if (high == -1000) {
    high = e ? e->shaderTimeOffset : 0;
    entityMode = true;
  }
  const float peak = stage->constantColor[3];
  for (int i = 0; i < tess.numVertexes; i++) {
    const float d = Vec3_Dot(tess.normal[i], up);
    float alpha;
    if (entityMode) {
      const float a = e ? e->shaderColor[3] : 255;
      // Runs from a where the normal points along the rise direction (d = 1), through 1.5 a at d =
      // 0, to 2 a when it points the opposite way. ClampByte below caps the larger values.
      alpha = a * (d + 1) / 2 + 2 * a * (1 - (d + 1) / 2);
    } else if (d > low && d < high) {
      const float half = (high - low) / 2;
      // Rises from the low bound to the peak halfway and falls again to the high bound. With
      // bounds 0 and 1 and a peak of 200, d = 0.25 gives 100, 0.5 gives 200 and 0.75 gives 100.
      alpha = d < low + half ? (d - low) / half * peak : (1 - (d - low - half) / half) * peak;
      if (alpha > 255) alpha = 255;
      if (e && e->hModel) alpha = ClampByte(alpha) * e->shaderColor[3] / 255.0f;
    } else {
      alpha = 0;
    }
    out[i][3] = ClampByte(alpha);
  }
}

// Mirrors the direction to a fixed light about each normal and compares it with the direction to
// the eye. The light position is in the same space as the vertices, so the highlight is placed
// relative to the model.
void SpecularAlpha(byte (*out)[4]) {
  static const float lightOrigin[3] = {-960, 1980, 96};
  const float *eye = backEnd.localFrame.eyeLocal;
  for (int i = 0; i < tess.numVertexes; i++) {
    const float *v = tess.xyz[i], *n = tess.normal[i];
    float L[3], V[3], R[3];
    Vec3_Subtract(lightOrigin, v, L);
    Vec3_NormalizeFast(L);
    const float d = Vec3_Dot(n, L);
    for (int k = 0; k < 3; k++) R[k] = 2 * d * n[k] - L[k];
    Vec3_Subtract(eye, v, V);
    // Only V still needs scaling to unit length, because R has the length of L, which was
    // normalised above.
    const float l = Vec3_Dot(R, V) * Math_RSqrt(Vec3_Dot(V, V));
    byte a = 0;
    // Negative values must be excluded before the fourth power, which would turn them positive.
    // The power narrows the highlight: 0.5 gives 15 of 255.
    if (l >= 0) {
      const float p = l * l * l * l * 255;
      a = p >= 255 ? 255 : static_cast<byte>(Whole(p));
    }
    out[i][3] = a;
  }
}

// Alpha grows with distance from the eye, from 0 at the eye to 255 at portalRange and beyond. With
// a range of 256, a vertex 128 units away gets 127.
void PortalAlpha(byte (*out)[4]) {
  const float range = tess.shader->portalRange;
  for (int i = 0; i < tess.numVertexes; i++) {
    float delta[3];
    Vec3_Subtract(tess.xyz[i], backEnd.viewParams.eye.origin, delta);
    const float d = Vec3_Length(delta) / range;
    out[i][3] = !(d > 0) ? 0 : d > 1 ? 255 : static_cast<byte>(Whole(d * 255));
  }
}

void ModulateForFog(const shaderStage_t *stage, byte (*colors)[4]) {
  if (!tess.fogNum || tess.shader->noFog || !stage->adjustColorsForFog) return;
  if (backEnd.scene.rdflags & RDF_NOWORLDMODEL) return;
  if (!R_WorldFog(tess.fogNum)) return;
  // Static because of its size, so this function must not run on two threads at once.
  static float st[SHADER_MAX_VERTEXES][2];
  RB_CalcFogTexCoords(st);
  // The range covers all four channels unless the stage asks for colour or alpha only.
  int first = 0, last = 3;
  if (stage->adjustColorsForFog == ACFF_MODULATE_RGB) last = 2;
  if (stage->adjustColorsForFog == ACFF_MODULATE_ALPHA) first = 3;
  for (int i = 0; i < tess.numVertexes; i++) {
    // A vertex with either coordinate at or below zero is outside the fog's effect and keeps its
    // colour.
    if (!(st[i][0] > 0 && st[i][1] > 0)) continue;
    // Coordinates of 0.5 and 0.5 leave a factor of 0.75, turning 200 into 150. A product above 1
    // would make the factor negative, hence the floor at 0 below.
    const float f = 1 - st[i][0] * st[i][1];
    for (int k = first; k <= last; k++) colors[i][k] = f <= 0 ? 0 : static_cast<byte>(colors[i][k] * f);
  }
}

void EnvironmentTexCoords(float (*st)[2]) {
  const localFrame_t &o = backEnd.localFrame;
  // Shifts the reflection with the entity's position so that it slides as the model moves. The
  // fraction drops whole texture repeats: an origin 64 units from zero gives 0.25 and a shift of
  // 0.25.
  const float a = 0.5f - Frac(Vec3_Length(o.origin) / 256);
  const float b = 0.5f - Frac(o.origin[2] / 256);
  for (int i = 0; i < tess.numVertexes; i++) {
    const float *v = tess.xyz[i], *n = tess.normal[i];
    float V[3], R[3];
    Vec3_Subtract(o.eyeLocal, v, V);
    Vec3_NormalizeFast(V);
    const float d = Vec3_Dot(n, V);
    for (int k = 0; k < 3; k++) R[k] = 2 * d * n[k] - V[k];
    float Rw[3];
    // The reflection was found in model axes; this turns it into world axes, so rotating the
    // entity does not carry the reflection along.
    for (int k = 0; k < 3; k++) Rw[k] = R[0] * o.axis[0][k] + R[1] * o.axis[1][k] + R[2] * o.axis[2][k];
    st[i][0] = a + 0.5f * Rw[1];
    st[i][1] = b - 0.5f * Rw[2];
  }
}

// The same mirror formula as EnvironmentTexCoords, but the view vector is replaced by the reverse
// of the entity's rise direction, one vector for the whole batch. Without an entity the rise is
// straight up, and a normal of (0, 0, 1) then gives coordinates 0.5 and 1.
void FireRiseTexCoords(float (*st)[2]) {
  float V[3] = {0, 0, -1};
  if (backEnd.currentEntity) {
    const float *r = backEnd.currentEntity->ref.riseDirection;
    Vec3_Set(V, -r[0], -r[1], -r[2]);
  }
  Vec3_NormalizeFast(V);
  for (int i = 0; i < tess.numVertexes; i++) {
    const float *n = tess.normal[i];
    const float d = Vec3_Dot(n, V);
    float R[3];
    for (int k = 0; k < 3; k++) R[k] = 2 * d * n[k] - V[k];
    st[i][0] = 0.5f + 0.5f * R[1];
    st[i][1] = 0.5f - 0.5f * R[2];
  }
}

}  // namespace

// Looks the light up in the entity's 16 step ramp, which must have been filled beforehand. A dot
// product of 0.5 picks entry 8, surfaces facing away pick 0, and a full 1.0 would give 16 and is
// held at 15. Without an entity the colours are left as they are.
void RB_CalcDiffuseColor(byte (*colors)[4]) {
  const sceneEntity_t *ent = backEnd.currentEntity;
  if (!ent) return;
  for (int i = 0; i < tess.numVertexes; i++) {
    const long long k = Whole(16 * Vec3_Dot(tess.normal[i], ent->lightDirection));
    const int entry = k <= 0 ? 0 : k < 16 ? static_cast<int>(k) : 15;
    memcpy(colors[i], ent->lightRamp[entry], 4);
  }
}

void RB_CalcStageColors(const shaderStage_t *stage) {
  byte (*out)[4] = tess.stageColors;
  const int n = tess.numVertexes;
  const refEntity_t *e = Entity();
  switch (stage->rgbGen) {
    case CGEN_IDENTITY: memset(out, 0xFF, n * 4); break;
    case CGEN_ENTITY:
      // Without a current entity nothing is written, so the array keeps its earlier contents.
      if (e) FillColor(out, e->shaderColor);
      break;
    case CGEN_ONE_MINUS_ENTITY:
      if (e) {
        const byte c[4] = {static_cast<byte>(255 - e->shaderColor[0]), static_cast<byte>(255 - e->shaderColor[1]),
                           static_cast<byte>(255 - e->shaderColor[2]), static_cast<byte>(255 - e->shaderColor[3])};
        FillColor(out, c);
      }
      break;
    case CGEN_EXACT_VERTEX: memcpy(out, tess.vertexColors, n * 4); break;
    case CGEN_VERTEX:
      if (tr.identityLight == 1) {
        memcpy(out, tess.vertexColors, n * 4);
      } else {
        for (int i = 0; i < n; i++) {
          // Only the colours are scaled by the identity light; alpha is copied unchanged.
          for (int k = 0; k < 3; k++) out[i][k] = static_cast<byte>(tess.vertexColors[i][k] * tr.identityLight);
          out[i][3] = tess.vertexColors[i][3];
        }
      }
      break;
    // Leaves the alpha byte unwritten, so it has to come from the alpha step below.
    case CGEN_ONE_MINUS_VERTEX:
      for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++) {
          const int v = 255 - tess.vertexColors[i][k];
          out[i][k] = tr.identityLight == 1 ? static_cast<byte>(v) : static_cast<byte>(v * tr.identityLight);
        }
      }
      break;
    case CGEN_WAVEFORM: WaveColor(stage->rgbWave, out); break;
    case CGEN_LIGHTING_DIFFUSE: RB_CalcDiffuseColor(out); break;
    case CGEN_FOG: {
      const worldFog_t *fog = R_WorldFog(tess.fogNum);
      if (fog && fog->shader) {
        // Unpacked with shifts, lowest byte first, so the result does not depend on the machine's
        // byte order.
        const unsigned c = fog->shader->fogParms.colorInt;
        const byte bytes[4] = {static_cast<byte>(c), static_cast<byte>(c >> 8), static_cast<byte>(c >> 16),
                               static_cast<byte>(c >> 24)};
        FillColor(out, bytes);
      }
      break;
    }
    case CGEN_CONST: FillColor(out, stage->constantColor); break;
    // Fills all four bytes, alpha included, with the identity light level.
    default: memset(out, IdentityLightByte(), n * 4); break;
  }

  switch (stage->alphaGen) {
    case AGEN_IDENTITY:
      // Skipped where the colour step has already set alpha. After CGEN_IDENTITY it is 255; after
      // CGEN_VERTEX with an identity light of 1 the vertex alpha is kept, not replaced by 255.
      if (stage->rgbGen != CGEN_IDENTITY && !(stage->rgbGen == CGEN_VERTEX && tr.identityLight == 1)) {
        for (int i = 0; i < n; i++) out[i][3] = 255;
      }
      break;
    case AGEN_SKIP: break;
    case AGEN_ENTITY:
      if (e) {
        for (int i = 0; i < n; i++) out[i][3] = e->shaderColor[3];
      }
      break;
    case AGEN_ONE_MINUS_ENTITY:
      if (e) {
        for (int i = 0; i < n; i++) out[i][3] = static_cast<byte>(255 - e->shaderColor[3]);
      }
      break;
    case AGEN_NORMALZFADE: NormalZFade(stage, out); break;
    case AGEN_VERTEX:
      // Both branches of CGEN_VERTEX have already copied the vertex alpha.
      if (stage->rgbGen != CGEN_VERTEX) {
        for (int i = 0; i < n; i++) out[i][3] = tess.vertexColors[i][3];
      }
      break;
    case AGEN_ONE_MINUS_VERTEX:
      for (int i = 0; i < n; i++) out[i][3] = static_cast<byte>(255 - tess.vertexColors[i][3]);
      break;
    case AGEN_LIGHTING_SPECULAR: SpecularAlpha(out); break;
    case AGEN_WAVEFORM: WaveAlpha(stage->alphaWave, out); break;
    case AGEN_PORTAL: PortalAlpha(out); break;
    case AGEN_CONST:
      if (stage->rgbGen != CGEN_CONST) {
        for (int i = 0; i < n; i++) out[i][3] = stage->constantColor[3];
      }
      break;
    default: break;
  }
  // Comes last because it scales the finished colour and alpha.
  ModulateForFog(stage, out);
}

// The first coordinate is the vertex's depth along the view axis, the second its distance from the
// fog's surface plane, both multiplied by tcScale. Without a usable fog both are zero, which
// ModulateForFog takes as no fog.
void RB_CalcFogTexCoords(float (*st)[2]) {
  const worldFog_t *fog = R_WorldFog(tess.fogNum);
  if (!fog || !fog->shader) {
    for (int i = 0; i < tess.numVertexes; i++) st[i][0] = st[i][1] = 0;
    return;
  }
  const float c = fog->shader->fogParms.tcScale;
  const localFrame_t &o = backEnd.localFrame;
  const localFrame_t &eye = backEnd.viewParams.eye;
  const float *m = o.modelView;
  // GL looks down negative z, so the negated third row of the matrix makes depth positive in front
  // of the eye. The translation is left out here and supplied by D3.
  float D[3] = {-m[2] * c, -m[6] * c, -m[10] * c};
  float delta[3];
  Vec3_Subtract(o.origin, eye.origin, delta);
  const float D3 = Vec3_Dot(delta, eye.axis[0]) * c;
  // A fog with a negative brush number has no surface to measure from, so depth alone decides.
  if (fog->brushNum < 0) {
    for (int i = 0; i < tess.numVertexes; i++) {
      st[i][0] = Vec3_Dot(tess.xyz[i], D) + D3;
      st[i][1] = 1;
    }
    return;
  }
  // These defaults also serve a brush fog without a surface: E is zero and eyeT is 1, so the
  // second coordinate comes out as 1.
  float E[3] = {0, 0, 0}, E3 = 0, eyeT = 1;
  if (fog->hasSurface) {
    float bmodel[3];
    R_BrushModelOrigin(fog->modelNum, bmodel);
    // Moves the plane along with its brush model by adding the model's origin, projected on the
    // normal, to the plane distance.
    const float p = Vec3_Dot(fog->surface, bmodel) + fog->surface[3];
    // Expresses the plane normal in the entity's axes, so vertices can be used without being
    // transformed first.
    for (int k = 0; k < 3; k++) E[k] = Vec3_Dot(fog->surface, o.axis[k]) * c;
    E3 = (Vec3_Dot(fog->surface, o.origin) - p) * c;
    eyeT = Vec3_Dot(o.eyeLocal, E) + E3;
  }
  for (int i = 0; i < tess.numVertexes; i++) {
    st[i][0] = Vec3_Dot(tess.xyz[i], D) + D3;
    // The eye's distance is added only when it is on the positive side of the plane. With eyeT at
    // 0.5 a vertex at -0.2 gets 0.3; with eyeT at -0.5 it stays at -0.2.
    st[i][1] = Vec3_Dot(tess.xyz[i], E) + E3 + (eyeT >= 0 ? eyeT : 0);
  }
}

// Modifiers run in list order, each working on the output of the one before, so reordering them
// changes the result. TMOD_NONE ends the list early.
void RB_CalcTexMods(const textureBundle_t *bundle, float (*st)[2]) {
  const float T = tess.shaderTime;
  const int n = tess.numVertexes;
  for (int m = 0; m < bundle->numTexMods && m < TR_MAX_TEXMODS; m++) {
    const texModInfo_t &tm = bundle->texMods[m];
    switch (tm.type) {
      case TMOD_NONE: return;
      case TMOD_TRANSFORM:
        for (int i = 0; i < n; i++) {
          // Both old values are saved first, since the second line still needs the s that the
          // first one overwrites.
          const float s = st[i][0], t = st[i][1];
          st[i][0] = s * tm.matrix[0][0] + t * tm.matrix[1][0] + tm.translate[0];
          st[i][1] = s * tm.matrix[0][1] + t * tm.matrix[1][1] + tm.translate[1];
        }
        break;
      case TMOD_TURBULENT: {
        const float phase = T * tm.wave.frequency + tm.wave.phase;
        for (int i = 0; i < n; i++) {
          const float *p = tess.xyz[i];
          // The wave repeats every 1024 units of position. Masking wraps negative indices as well,
          // -1 becoming 4095, which works because the table size is a power of two.
          st[i][0] += tr_sinTable[Whole(((p[0] + p[2]) / 1024 + phase) * FUNCTABLE_SIZE) & FUNCTABLE_MASK] *
                      tm.wave.amplitude;
          st[i][1] += tr_sinTable[Whole((p[1] / 1024 + phase) * FUNCTABLE_SIZE) & FUNCTABLE_MASK] *
                      tm.wave.amplitude;
        }
        break;
      }
      case TMOD_SCROLL:
      case TMOD_ENTITY_TRANSLATE: {
        const float *speed = tm.scroll;
        float entitySpeed[2] = {0, 0};
        if (tm.type == TMOD_ENTITY_TRANSLATE) {
          // The entity's texture offset is used as a speed, multiplied by time like an ordinary
          // scroll. Without an entity the speed is zero.
          if (backEnd.currentEntity) memcpy(entitySpeed, backEnd.currentEntity->ref.shaderTexOffset, sizeof(entitySpeed));
          speed = entitySpeed;
        }
        // Dropping whole repeats keeps the coordinates small as time grows: time 10 at speed 0.25
        // gives 2.5 and a shift of 0.5.
        const float ds = Frac(T * speed[0]), dt = Frac(T * speed[1]);
        for (int i = 0; i < n; i++) {
          st[i][0] += ds;
          st[i][1] += dt;
        }
        break;
      }
      case TMOD_SCALE:
        for (int i = 0; i < n; i++) {
          st[i][0] *= tm.scale[0];
          st[i][1] *= tm.scale[1];
        }
        break;
      case TMOD_STRETCH: {
        // The reciprocal makes a larger wave value enlarge the image. A wave of 2 gives p = 0.5,
        // and a coordinate of 1 moves to 0.75, while 0.5 stays in place.
        const float p = 1.0f / RB_EvalWaveForm(&tm.wave, T, 0);
        for (int i = 0; i < n; i++) {
          st[i][0] = st[i][0] * p + 0.5f - 0.5f * p;
          st[i][1] = st[i][1] * p + 0.5f - 0.5f * p;
        }
        break;
      }
      case TMOD_ROTATE: {
        // Converts degrees to table steps, 90 degrees being 1024 entries. The cosine is read from
        // the sine table a quarter turn ahead.
        const long long index = Whole(-T * tm.rotateSpeed * (4096.0f / 360.0f));
        const float sn = tr_sinTable[index & FUNCTABLE_MASK];
        const float cs = tr_sinTable[(index + FUNCTABLE_SIZE / 4) & FUNCTABLE_MASK];
        for (int i = 0; i < n; i++) {
          const float s = st[i][0], t = st[i][1];
          // The added constants keep the texture's centre at (0.5, 0.5) fixed while the rest turns
          // around it.
          st[i][0] = s * cs - t * sn + (0.5f - 0.5f * cs + 0.5f * sn);
          st[i][1] = s * sn + t * cs + (0.5f - 0.5f * sn - 0.5f * cs);
        }
        break;
      }
      case TMOD_SWAP:
        for (int i = 0; i < n; i++) {
          const float s = st[i][0];
          st[i][0] = st[i][1];
          // Swaps the axes and flips one, so (0.2, 0.6) becomes (0.6, 0.8).
          st[i][1] = 1 - s;
        }
        break;
      default:
        R_Error(ERRK_DROP, "ERROR: unknown texmod '%d' in shader '%s'\n", tm.type, tess.shader->name);
    }
  }
}

void RB_CalcStageTexCoords(const shaderStage_t *stage) {
  for (int b = 0; b < NUM_TEXTURE_BUNDLES; b++) {
    const textureBundle_t &bundle = stage->bundle[b];
    float (*st)[2] = tess.stageTexCoords[b];
    const int n = tess.numVertexes;
    switch (bundle.tcGen) {
      // Ends the whole stage, not just this bundle, so the bundles after it keep their earlier
      // coordinates.
      case TCGEN_BAD: return;
      case TCGEN_IDENTITY: memset(st, 0, sizeof(float) * 2 * n); break;
      case TCGEN_LIGHTMAP: memcpy(st, tess.lightmapCoords, sizeof(float) * 2 * n); break;
      case TCGEN_TEXTURE: memcpy(st, tess.texCoords, sizeof(float) * 2 * n); break;
      case TCGEN_ENVIRONMENT_MAPPED: EnvironmentTexCoords(st); break;
      case TCGEN_FIRERISEENV_MAPPED: FireRiseTexCoords(st); break;
      case TCGEN_FOG: RB_CalcFogTexCoords(st); break;
      case TCGEN_VECTOR:
        for (int i = 0; i < n; i++) {
          st[i][0] = Vec3_Dot(tess.xyz[i], bundle.tcGenVectors[0]);
          st[i][1] = Vec3_Dot(tess.xyz[i], bundle.tcGenVectors[1]);
        }
        break;
      default: break;
    }
    // Must follow the generation above, since the modifiers change those coordinates in place.
    if (bundle.texMods) RB_CalcTexMods(&bundle, st);
  }
}
