// GL fog slots: R_SetFog's slot records and switch command, applying a slot
// to GL (or the GLSL program), and the per-view transitions.
#include <glad/gl.h>

#include <cstring>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_fog.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glsl.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_world.h"

// Keeps a table of fog records and turns a chosen one into GL or GLSL fog state. R_SetFog fills
// slots, and its switch command copies a filled slot to FOG_TARGET and the fog shown so far to
// FOG_LAST. R_UpdateViewFog blends those two into FOG_CURRENT as scene time passes, and R_ApplyFog
// sends a slot to the graphics side. The world's global fog shader is separate: RE_SetGlobalFog
// changes it at once or records a timed change, which R_UpdateViewFog also advances.
glFogState_t glFog;

namespace {

bool Glsl() { return glExtConfig.glPath == GLPATH_GLSL; }

bool SkyPortalView() {
  return R_SkyPortalExists() && (backEnd.scene.rdflags & RDF_SKYBOXPORTAL) != 0;
}

// The GLSL program's fog uniforms from a slot (on or off).
void ProgramFog(bool on, const fogSettings_t &f) {
  const int distMode = glConfig.fogDistanceAvailable ? glConfig.fogDistanceMode : 0;
  uniformCache.SetFog(on, f.mode, distMode, f.hint, f.density, f.start, f.end, f.color);
  uniformCache.Apply();
}

// GL fog (or the program's fog flag) on or off, the fog values kept.
void SwitchFog(bool on) {
  if (Glsl()) {
    const UniformCache &u = uniformCache;
    // SetFog takes the whole set of values, so the cached ones are passed back and just the flag
    // changes.
    uniformCache.SetFog(on, u.fogMode, u.fogDistMode, u.fogHint, u.fogDensity, u.fogStart, u.fogEnd,
                        u.fogColor);
    uniformCache.Apply();
  } else if (on) {
    glEnable(GL_FOG);
  } else {
    glDisable(GL_FOG);
  }
  // R_FogEnable and R_FogDisable trust this flag to skip repeated switches, so GL_FOG must not be
  // toggled behind its back.
  glFog.fogOn = on;
}

void Lerp(float *out, const float *a, const float *b, float f, int n) {
  for (int i = 0; i < n; i++) out[i] = a[i] + (b[i] - a[i]) * f;
}

// The world's global fog moving towards the colour and depth RE_SetGlobalFog set.
void AdvanceGlobalFog(int time) {
  shader_t *sh = R_GlobalFogShader();
  renderWorld_t *w = worldState.world;
  // A zero end time means that no transition is running.
  if (!sh || !w->globalFogTransEndTime) return;
  fogParms_t &fp = sh->fogParms;
  float now[4];
  // Past the end the exact target is copied and the end time zeroed, so later views return early.
  if (time > w->globalFogTransEndTime) {
    memcpy(now, w->globalTransEndFog, sizeof(now));
    w->globalFogTransEndTime = 0;
  } else {
    const int span = w->globalFogTransEndTime - w->globalFogTransStartTime;
    // From 1000 to 3000, time 1500 gives 0.25, so a depth going from 1000 to 2000 stands at 1250.
    // An empty span counts as finished.
    float f = span > 0 ? static_cast<float>(time - w->globalFogTransStartTime) / span : 1;
    if (f > 1) f = 1;
    if (f < 0) f = 0;
    Lerp(now, w->globalTransStartFog, w->globalTransEndFog, f, 4);
  }
  memcpy(fp.color, now, sizeof(fp.color));
  // Only the packed colour is scaled by identityLight; fp.color stays unscaled because
  // RE_SetGlobalFog reads it back as the start of its next transition.
  fp.colorInt = Color_PackBytes(now[0] * tr.identityLight, now[1] * tr.identityLight,
                                now[2] * tr.identityLight, 1);
  fp.depthForOpaque = now[3];
  // The reciprocal of the opaque depth, so 500 gives 0.002; it has to change together with the
  // depth.
  fp.tcScale = now[3] > 0 ? 1.0f / now[3] : 1;
}

}  // namespace

shader_t *R_GlobalFogShader(void) {
  const renderWorld_t *w = worldState.world;
  // Null covers both a missing world and an index out of range, so callers may use
  // worldState.world once the result is not null.
  if (!w || w->globalFog < 0 || w->globalFog >= w->numFogs) return nullptr;
  return w->fogs[w->globalFog].shader;
}

void R_ResetFogSlot(void) { memset(&glFog, 0, sizeof(glFog)); }

int R_FogSlotInUse(int slot) { return slot >= 0 && slot < NUM_FOGS && glFog.slots[slot].inUse; }

int R_FogSlot(void) { return glFog.fogSlot; }

// For the switch command, a is the slot to show and b the blend time in scene time units.
// Otherwise a and b are the slot's start and end distances, and both zero retire the slot.
void R_SetFog(int slot, int a, int b, float r, float g, float bl, float density) {
  if (slot == FOG_CMD_SWITCHFOG) {
    if (a < 0 || a >= NUM_FOGS || !glFog.slots[a].inUse) return;
    glFog.fogSlot = a;
    // Starting from the blended record lets a switch made during a transition carry on from the
    // fog on view instead of jumping. Until a first blend has filled it, the map's slot is used.
    const int from = glFog.slots[FOG_CURRENT].inUse ? FOG_CURRENT : FOG_MAP;
    glFog.slots[FOG_LAST] = glFog.slots[from];
    fogSettings_t &target = glFog.slots[FOG_TARGET];
    target = glFog.slots[a];
    target.blendStart = tr.scene.time;
    target.blendEnd = target.blendStart + b;
    return;
  }
  // outside input from the game modules: a bad slot changes nothing
  if (slot < 0 || slot >= NUM_FOGS) return;
  fogSettings_t &f = glFog.slots[slot];
  if (!a && !b) {
    f.inUse = 0;
    return;
  }
  f.color[0] = tr.identityLight * r;
  f.color[1] = tr.identityLight * g;
  f.color[2] = tr.identityLight * bl;
  f.color[3] = 1;
  f.start = static_cast<float>(a);
  f.end = static_cast<float>(b);
  f.hint = GL_DONT_CARE;
  f.inUse = 1;
  // The density picks the kind: 0.002 gives exponential fog with that density, while 5 gives
  // linear fog with density 1 and the 5 is not kept.
  if (density <= 1) {
    f.mode = GL_EXP;
    f.density = density;
    f.exponential = 1;
    f.linear = 0;
  } else {
    f.mode = GL_LINEAR;
    f.density = 1;
    f.exponential = 0;
    f.linear = 1;
  }
}

void R_FogEnable(void) {
  if (glFog.fogOn || !r_grakfog->integer) return;
  // A sky portal view depends on its own slot; other views need a slot to have been switched to.
  if (SkyPortalView() ? !glFog.slots[FOG_PORTALVIEW].inUse : glFog.fogSlot == 0) return;
  SwitchFog(true);
}

void R_FogDisable(void) {
  if (glFog.fogOn) SwitchFog(false);
}

void R_ApplyFog(int slot) {
  if (slot < 0 || slot >= NUM_FOGS) return;
  fogSettings_t &f = glFog.slots[slot];
  if (!r_grakfog->integer || !f.inUse) {
    R_FogDisable();
    return;
  }
  // Zero fields get their defaults in the slot itself, so later copies of the slot carry them too.
  if (f.density == 0) f.density = 1;
  if (f.hint == 0) f.hint = GL_DONT_CARE;
  if (f.mode == 0) f.mode = GL_LINEAR;
  R_FogEnable();
  // A copy takes the r_zfar override, which keeps the slot's own end distance for when the cvar is
  // cleared.
  fogSettings_t applied = f;
  if (r_zfar->value) applied.end = r_zfar->value;
  if (Glsl()) {
    // R_FogEnable may have declined, so the program gets the actual state rather than a plain
    // true.
    ProgramFog(glFog.fogOn != 0, applied);
  } else {
    glFogi(GL_FOG_MODE, applied.mode);
    glFogfv(GL_FOG_COLOR, applied.color);
    glFogf(GL_FOG_DENSITY, applied.density);
    glHint(GL_FOG_HINT, applied.hint);
    glFogf(GL_FOG_START, applied.start);
    glFogf(GL_FOG_END, applied.end);
    if (glConfig.fogDistanceAvailable) glFogi(GL_FOG_DISTANCE_MODE_NV, glConfig.fogDistanceMode);
  }
  glClearColor(applied.color[0], applied.color[1], applied.color[2], applied.color[3]);
  glFog.clearColorFromFog = 1;
}

void R_UpdateViewFog(float *farDistance) {
  const int time = tr.scene.time;
  AdvanceGlobalFog(time);
  fogSettings_t &target = glFog.slots[FOG_TARGET];
  fogSettings_t &last = glFog.slots[FOG_LAST];
  fogSettings_t &current = glFog.slots[FOG_CURRENT];
  if (!target.inUse) {
    if (r_speeds->integer == 5) ri.Printf(PRINT_ALL, "no fog - calc zFar: %0.1f\n", *farDistance);
    return;
  }
  // Linear and exponential fog share no values that could be blended, so a change of kind takes
  // effect at once.
  const bool crossKinds = (last.linear && target.exponential) || (last.exponential && target.linear);
  if (target.blendEnd && target.blendEnd >= time && !crossKinds) {
    const int span = target.blendEnd - target.blendStart;
    float f = static_cast<float>(time - target.blendStart) / (span > 1 ? span : 1);
    if (f > 1) f = 1;
    current.mode = target.mode;
    current.density = target.density;
    current.hint = target.hint;
    current.inUse = 1;
    current.clearScreen = target.clearScreen;
    current.exponential = target.exponential;
    current.linear = (last.linear || target.linear) ? 1 : 0;
    // Kind and density switch immediately; distances and colour move. With ends 1000 and 3000, a
    // blend from time 5000 to 7000 has an end of 1500 at time 5500.
    current.start = last.start + (target.start - last.start) * f;
    current.end = last.end + (target.end - last.end) * f;
    Lerp(current.color, last.color, target.color, f, 4);
  } else {
    current = target;
    if (crossKinds) target.blendEnd = 0;
  }
  // Nothing shows beyond the end of linear fog, so a far distance of 4096 with a fog end of 1500
  // becomes 1500.
  if (current.linear && current.end < *farDistance) *farDistance = current.end;
  if (r_speeds->integer == 5) {
    if (current.linear) {
      ri.Printf(PRINT_ALL, "farclip fog - den: %0.1f  calc zFar: %0.1f  fog zfar: %0.1f\n",
                current.density, *farDistance, current.end);
    } else {
      ri.Printf(PRINT_ALL, "density fog - den: %0.4f  calc zFar: %0.1f  fog zFar: %0.1f\n",
                current.density, *farDistance, current.end);
    }
  }
}

void RE_SetGlobalFog(int restore, int duration, float r, float g, float b, float depthForOpaque) {
  shader_t *sh = R_GlobalFogShader();
  if (!sh) return;
  renderWorld_t *w = worldState.world;
  fogParms_t &fp = sh->fogParms;
  // The floor of 1 keeps the tcScale division finite when a depth of 0 is passed.
  float target[4] = {r, g, b, depthForOpaque > 1 ? depthForOpaque : 1};
  if (restore) memcpy(target, w->globalOriginalFog, sizeof(target));
  // A timed change leaves the shader alone and starts from its present values, so it can replace a
  // running transition without a jump.
  if (duration > 0) {
    w->globalTransStartFog[0] = fp.color[0];
    w->globalTransStartFog[1] = fp.color[1];
    w->globalTransStartFog[2] = fp.color[2];
    w->globalTransStartFog[3] = fp.depthForOpaque;
    memcpy(w->globalTransEndFog, target, sizeof(target));
    w->globalFogTransStartTime = tr.scene.time;
    w->globalFogTransEndTime = tr.scene.time + duration;
    return;
  }
  memcpy(fp.color, target, sizeof(fp.color));
  fp.depthForOpaque = target[3];
  fp.colorInt = Color_PackBytes(target[0] * tr.identityLight, target[1] * tr.identityLight,
                                target[2] * tr.identityLight, 1);
  fp.tcScale = 1.0f / target[3];
}
