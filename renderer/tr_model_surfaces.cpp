// Front end of MD3 and MDC entities: level of detail, frame checks, culling,
// lighting, fog, per-surface shaders and shadow surfaces; and the steps the
// skeletal adders share with them.
#include <cstring>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "core/strings.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_import.h"
#include "renderer/tr_model_local.h"
#include "renderer/tr_scene.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_skin.h"
#include "renderer/tr_state.h"
#include "renderer/tr_world.h"

// Turns a vertex-animated entity into queued draw surfaces. The two adders fetch the model, settle
// a level of detail and valid frame numbers, and then share one path that culls, lights, finds the
// fog, picks a shader per surface and queues it with its shadows. Frame numbers have to be valid
// before that path, since it indexes the frame table with them directly. Wrapped or reset frame
// numbers are written back into the scene entity. Culling results are counted in modelCull.
modelCullCounters_t modelCull;

namespace {

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// Tries the cheap sphere test first and falls back to a box. The sphere decides only when both
// frames give the same answer and that answer is fully in or fully out.
int R_CullAnimatedModel(const sceneEntity_t *ent, const frameBounds_t *frame, const frameBounds_t *oldFrame,
                        int sameFrame) {
  // With scaled axes the frame's radius no longer matches the drawn size, so the sphere test is
  // skipped.
  if (!ent->ref.nonNormalizedAxes) {
    const int cull = R_CullSphereLocal(frame->localOrigin, frame->radius);
    int result = cull;
    bool agree = true;
    if (!sameFrame && frame != oldFrame) {
      const int oldCull = R_CullSphereLocal(oldFrame->localOrigin, oldFrame->radius);
      agree = oldCull == cull;
    }
    if (agree) {
      if (result == CULL_OUT) {
        modelCull.sphereOut++;
        return CULL_OUT;
      }
      if (result == CULL_IN) {
        modelCull.sphereIn++;
        return CULL_IN;
      }
      // The sphere crosses the view's edge; the box may fit tighter and still settle it.
      modelCull.sphereClip++;
    }
  }
  // The box encloses both frames, since the drawn pose lies between them. Minimums of -8 and -4
  // give -8, maximums of 20 and 30 give 30.
  vector3_t bounds[2];
  for (int k = 0; k < 3; k++) {
    bounds[0][k] = frame->bounds[0][k] < oldFrame->bounds[0][k] ? frame->bounds[0][k] : oldFrame->bounds[0][k];
    bounds[1][k] = frame->bounds[1][k] > oldFrame->bounds[1][k] ? frame->bounds[1][k] : oldFrame->bounds[1][k];
  }
  switch (R_CullBoxLocal(const_cast<const vector3_t *>(bounds))) {
    case CULL_IN: modelCull.boxIn++; return CULL_IN;
    case CULL_CLIP: modelCull.boxClip++; return CULL_CLIP;
    default: modelCull.boxOut++; return CULL_OUT;
  }
}

// Returns the first fog whose box overlaps the sphere's bounding box, or 0 for none; fog numbers
// therefore start at 1.
int R_FogForSphere(const vector3_t centre, float radius) {
  if ((tr.scene.rdflags & RDF_NOWORLDMODEL) || !worldState.world) return 0;
  for (int i = 1; i < s_worldData.numFogs; i++) {
    const worldFog_t &fog = s_worldData.fogs[i];
    int k = 0;
    for (; k < 3; k++) {
      // One separating axis is enough to rule a fog out, and touching counts as outside: for a fog
      // from 0 to 100, a centre at -10 with radius 10 misses and radius 11 overlaps.
      if (fog.bounds[1][k] <= centre[k] - radius || centre[k] + radius <= fog.bounds[0][k]) break;
    }
    if (k == 3) return i;
  }
  return 0;
}

// Looks a surface up by name in the skin and falls back to the default shader. The warn flag only
// controls the messages, not the result.
shader_t *R_ShaderFromSkin(const refEntity_t *ent, qhandle_t skinHandle, const char *surfaceName, int warn) {
  const skin_t *skin = R_SkinForHandle(skinHandle);
  const skinSurface_t *match = nullptr;
  auto find = [&](const char *name, int hashLength) -> const skinSurface_t * {
    const int32_t hash = (int32_t)Com_StringHash(name, hashLength);
    for (int i = 0; i < skin->numSurfaces; i++) {
      // The hash spares most string compares; strcmp decides, as different names can share a hash.
      if (skin->surfaces[i]->hash == hash && !strcmp(skin->surfaces[i]->name, name)) return skin->surfaces[i];
    }
    return nullptr;
  };
  if (ent->renderfx & RF_BLINK) {
    // Two extra bytes leave room for the suffix on a name of MAX_QPATH - 1 characters.
    char blink[MAX_QPATH + 2];
    Com_sprintf(blink, sizeof(blink), "%s_b", surfaceName);
    match = find(blink, (int)strlen(blink));
  }
  // Also reached when a blinking entity has no "_b" entry, so the ordinary shader stays in use.
  if (!match) match = find(surfaceName, MAX_QPATH);
  if (!match) {
    if (warn) ri.Printf(PRINT_DEVELOPER, "WARNING: no shader for surface %s in skin %s\n", surfaceName, skin->name);
    return shaderReg.defaultShader;
  }
  if (warn && match->shader->defaultShader) {
    ri.Printf(PRINT_DEVELOPER, "WARNING: shader %s in skin %s not found\n", match->shader->name, skin->name);
  }
  return match->shader;
}

// Projects a point lying radius above the view axis at the centre's depth and returns its height,
// at most 1. With m[5] = 1, m[11] = -1 and the other terms 0, radius 10 at depth 100 gives 10 /
// 100 = 0.1. A centre level with or behind the eye gives 0.
float R_ProjectedRadiusIn(const viewParams_t &view, const vector3_t centre, float radius) {
  const float *forward = view.eye.axis[0];
  const float depth = Vec3_Dot(forward, centre) - Vec3_Dot(forward, view.eye.origin);
  if (depth <= 0) return 0;
  const float *m = view.projection;
  const float r = Math_Fabs(radius);
  const float y = m[5] * r + m[9] * -depth + m[13];
  const float w = m[7] * r + m[11] * -depth + m[15];
  if (w == 0) return 0;
  const float p = y / w;
  return p > 1 ? 1 : p;
}

void R_LightModelEntity(sceneEntity_t *ent) { R_LightEntity(&tr.scene, ent); }

float R_ProjectedRadius(const vector3_t centre, float radius) {
  return R_ProjectedRadiusIn(tr.viewParams, centre, radius);
}

namespace {

// Such an entity is left out of the direct view and shows only through a portal; its shadows may
// still be queued.
bool Personal(const refEntity_t &e) { return (e.renderfx & RF_THIRD_PERSON) && !tr.viewParams.throughPortal; }

// The lod a projected size asks for, before the bias.
int LodFromSize(const refEntity_t &e, const md3Frame_t *frame, int numLods) {
  const float radius = Bounds_Radius(frame->bounds[0], frame->bounds[1]);
  const float p = R_ProjectedRadius(e.origin, radius);
  const float scale = r_lodscale->value < 20 ? r_lodscale->value : 20;
  // Larger on screen means a lower, more detailed level. With 4 levels and scale 4, p = 0.125
  // gives 0.5 * 4 = level 2, while p = 0.5 gives -4, clamped to 0. A size of 0 also takes level 0.
  const float flod = p != 0 ? 1 - scale * p : 0;
  return Clamp(Math_FloatToInt(flod * numLods), 0, numLods - 1);
}

// The remainder keeps its sign: with 12 frames, 14 becomes 2 but -1 stays -1, which BadFrames then
// catches. The count test also prevents a division by zero.
void WrapFrames(refEntity_t &e, int numFrames) {
  if (!(e.renderfx & RF_WRAP_FRAMES) || numFrames < 1) return;
  e.frame %= numFrames;
  e.oldframe %= numFrames;
}

bool BadFrames(const refEntity_t &e, int numFrames) {
  return e.frame < 0 || e.frame >= numFrames || e.oldframe < 0 || e.oldframe >= numFrames;
}

int FogOfFrame(const refEntity_t &e, const md3Frame_t *frame) {
  vector3_t centre;
  Vec3_Add(frame->localOrigin, e.origin, centre);
  return R_FogForSphere(centre, frame->radius);
}

// The shader entry skinIndex picks; the default shader without entries.
shader_t *SurfaceShader(const surfaceView_t &s, int skinIndex) {
  if (s.numShaders <= 0) return shaderReg.defaultShader;
  // Wraps in both directions: with 3 shaders, index 4 picks 1 and index -1 picks 2.
  int i = skinIndex % s.numShaders;
  if (i < 0) i += s.numShaders;
  return R_GetShaderByHandle(s.shaders[i].shaderIndex);
}

// A custom shader wins over a skin, and a skin over the surface's own list. Skin handle 0 or one
// out of range falls through to that list.
shader_t *ChooseShader(const refEntity_t &e, const surfaceView_t &s, int warn) {
  if (e.customShader) return R_GetShaderByHandle(e.customShader);
  if (e.skinHandle > 0 && e.skinHandle < skinReg.numSkins) return R_ShaderFromSkin(&e, e.skinHandle, s.name, warn);
  return SurfaceShader(s, e.skinIndex);
}

// Shadows are extra queue entries for the same surface, always without fog. Modes 2 and 3 carry
// conditions, mode 4 has none, and only mode 2 leaves personal models out.
void QueueShadows(int *surface, const refEntity_t &e, shader_t *shader, int fog, bool personal) {
  const int shadows = cg_shadows->integer;
  if (shadows == 2 && !personal && fog == 0 && !(e.renderfx & (RF_DEPTHHACK | RF_NOSHADOW)) && shader->sort == 3.0f) {
    R_QueueSurface(surface, shaderReg.shadowShader, 0, 0, 0);
  }
  if (shadows == 3 && fog == 0 && (e.renderfx & RF_SHADOW_PLANE) && shader->sort == 3.0f) {
    R_QueueSurface(surface, shaderReg.projectionShadowShader, 0, 0, 0);
  }
  if (shadows == 4) R_QueueSurface(surface, shaderReg.projectionShadowShader, 0, 0, 0);
}

// Culls, lights, fogs and queues the surfaces of one MD3 or MDC lod.
void AddVertexModelSurfaces(sceneEntity_t *ent, const void *lodData, bool personal, int warn) {
  refEntity_t &e = ent->ref;
  const lodView_t lod = R_LodView(lodData);
  const md3Frame_t *frame = lod.frames + e.frame;
  const md3Frame_t *oldFrame = lod.frames + e.oldframe;
  // The cast requires md3Frame_t to begin with the same layout as frameBounds_t.
  if (R_CullAnimatedModel(ent, reinterpret_cast<const frameBounds_t *>(frame),
                          reinterpret_cast<const frameBounds_t *>(oldFrame), e.frame == e.oldframe) == CULL_OUT) {
    return;
  }
  // A personal model needs light only when a shadow mode above 1 may queue it.
  if (!personal || cg_shadows->integer > 1) R_LightModelEntity(ent);
  const int fog = FogOfFrame(e, frame);
  byte *surface = const_cast<byte *>(lod.firstSurface);
  for (int i = 0; i < lod.numSurfaces; i++) {
    const surfaceView_t s = R_SurfaceView(surface);
    shader_t *shader = ChooseShader(e, s, warn);
    QueueShadows(reinterpret_cast<int *>(surface), e, shader, fog, personal);
    if (!personal) R_QueueSurface(reinterpret_cast<int *>(surface), shader, fog, 0, 0);
    surface += s.ofsEnd;
  }
}

// The entity's model when it has a first level; frames wrapped when asked.
const model_t *VertexModel(refEntity_t &e, lodView_t *lod0) {
  const model_t *mod = R_ModelForHandle(e.hModel);
  // Without a first level the adders return and draw nothing.
  if (mod->numLods < 1 || !mod->data[0]) return nullptr;
  *lod0 = R_LodView(mod->data[0]);
  WrapFrames(e, lod0->numFrames);
  return mod;
}

}  // namespace

void R_AddMD3Surfaces(sceneEntity_t *ent) {
  refEntity_t &e = ent->ref;
  lodView_t lod0;
  const model_t *mod = VertexModel(e, &lod0);
  if (!mod) return;
  const bool personal = Personal(e);

  const int numLods = mod->numLods < MD3_MAX_LODS ? mod->numLods : MD3_MAX_LODS;
  int lod;
  if (e.renderfx & RF_FORCENOLOD) {
    lod = 0;
  } else if (numLods < 2) {
    lod = Clamp(r_lodbias->integer, 0, numLods - 1);
  } else if (e.extraFlags & 0x8) {
    lod = numLods - 1;
  } else {
    // The frame has not been validated yet, so a bad number measures frame 0 instead.
    const int frame = e.frame >= 0 && e.frame < lod0.numFrames ? e.frame : 0;
    lod = Clamp(LodFromSize(e, lod0.frames + frame, numLods) + r_lodbias->integer, 0, numLods - 1);
  }
  const void *data = mod->data[lod];
  const lodView_t view = R_LodView(data);
  // Tested against the chosen level, whose frame count may differ from that of the first.
  if (BadFrames(e, view.numFrames)) {
    ri.Printf(PRINT_DEVELOPER, "R_AddMD3Surfaces: no such frame %d to %d for '%s' (%d)\n", e.oldframe, e.frame,
              mod->name, view.numFrames);
    e.frame = e.oldframe = 0;
  }
  AddVertexModelSurfaces(ent, data, personal, 1);
}

void R_AddMDCSurfaces(sceneEntity_t *ent) {
  refEntity_t &e = ent->ref;
  lodView_t lod0;
  const model_t *mod = VertexModel(e, &lod0);
  if (!mod) return;
  const bool personal = Personal(e);
  // Done before the level is chosen, because LodFromSize below reads the entity's frame from level
  // 0.
  if (BadFrames(e, lod0.numFrames)) {
    ri.Printf(PRINT_DEVELOPER, "R_AddMDCSurfaces: no such frame %d to %d for '%s'\n", e.oldframe, e.frame, mod->name);
    e.frame = e.oldframe = 0;
  }
  const int numLods = mod->numLods < MD3_MAX_LODS ? mod->numLods : MD3_MAX_LODS;
  int lod = 0;
  if (!(e.renderfx & RF_FORCENOLOD)) {
    if (numLods > 1 && (e.extraFlags & 0x8)) {
      lod = numLods - 1;
    } else {
      if (numLods > 1) lod = LodFromSize(e, lod0.frames + e.frame, numLods);
      // The bias can push the level out of range, hence the limits after it: level 2 of 3 with
      // bias 1 becomes 3 and is brought back to 2.
      lod += r_lodbias->integer;
      if (lod > numLods - 1) lod = numLods - 1;
      if (lod < 0) lod = 0;
    }
  }
  const void *data = mod->data[lod];
  // a less detailed file may hold fewer frames than the first
  if (BadFrames(e, R_LodView(data).numFrames)) e.frame = e.oldframe = 0;
  AddVertexModelSurfaces(ent, data, personal, 0);
}
