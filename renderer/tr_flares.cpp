// The flare pool: flares tracked per identifier, scene and portal flag from
// frame to frame, faded towards their visibility and drawn in screen space
// after a view's surfaces.
#include "renderer/tr_flares.h"

#include <glad/gl.h>

#include <cstring>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glsl.h"
#include "renderer/tr_scene.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_view.h"
#include "renderer/tr_world.h"

// Keeps light flares alive across frames so that they fade instead of popping. RB_DrawFlares feeds
// scene lights and coronas to RB_TrackFlare, which projects them and finds or takes a slot; it
// then updates the fades, recycles dead slots and draws the rest as screen-aligned quads. Slots
// move between an active and a free list within one fixed pool, so R_ResetFlares must build the
// free list before a flare can be tracked.
flareState_t flares;

namespace {

bool Glsl() { return glExtConfig.glPath == GLPATH_GLSL; }

byte ColorByte(float v) {
  const int b = Math_FloatToInt(v * 255);
  // Clamping comes before the cast, which would otherwise wrap: 1.2 gives 306 and is held at 255,
  // and negative colours become 0.
  return static_cast<byte>(b < 0 ? 0 : (b > 255 ? 255 : b));
}

// Takes the address of the pointer to the slot, so the head and later slots unlink alike.
// Afterwards *link is already the next slot, and the caller must not advance.
void Release(flareSlot_t **link) {
  flareSlot_t *f = *link;
  *link = f->next;
  f->next = flares.free;
  flares.free = f;
}

// The first world fog (from 1) whose box holds the point, else 0.
int FogForPoint(const vector3_t p) {
  const renderWorld_t *w = worldState.world;
  if (!w) return 0;
  // Counting starts at 1 because 0 means no fog.
  for (int i = 1; i < w->numFogs; i++) {
    const worldFog_t &fog = w->fogs[i];
    bool inside = true;
    for (int k = 0; k < 3 && inside; k++) inside = p[k] >= fog.bounds[0][k] && p[k] <= fog.bounds[1][k];
    if (inside) return i;
  }
  return 0;
}

// The active list mixes slots of several scenes and portal views, so updates and drawing must
// filter by this.
bool OfThisView(const flareSlot_t *f) {
  return f->sceneNumber == backEnd.viewParams.sceneNumber && f->inPortal == backEnd.viewParams.throughPortal;
}

void RB_DrawFlare(const flareSlot_t *f) {
  flares.renders++;
  const float size =
      backEnd.viewParams.viewWidth * (r_flareSize->value * f->scale / 640.0f - 8 / f->depth);
  byte color[4];
  for (int k = 0; k < 3; k++) color[k] = ColorByte(tr.identityLight * f->color[k]);
  // The fade reaches the shader as vertex alpha.
  color[3] = ColorByte(f->intensity);
  // Each flare is a batch of its own, as its fog may differ from the next one's.
  RB_BeginSurface(shaderReg.flareShader, f->fog);
  static const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  static const float st[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const int first = tess.numVertexes;
  for (int i = 0; i < 4; i++) {
    const int v = first + i;
    tess.xyz[v][0] = f->screenX + corners[i][0] * size;
    tess.xyz[v][1] = f->screenY + corners[i][1] * size;
    tess.xyz[v][2] = 0;
    tess.xyz[v][3] = 1;
    tess.texCoords[v][0] = st[i][0];
    tess.texCoords[v][1] = st[i][1];
    memcpy(tess.vertexColors[v], color, 4);
  }
  static const int quad[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; i++) tess.indexes[tess.numIndexes++] = first + quad[i];
  tess.numVertexes += 4;
  RB_EndSurface();
}

void LoadOrtho(const viewParams_t &vp) {
  const float l = static_cast<float>(vp.viewX), r = static_cast<float>(vp.viewX + vp.viewWidth);
  const float b = static_cast<float>(vp.viewY), t = static_cast<float>(vp.viewY + vp.viewHeight);
  const float n = -99999, fa = 99999;
  if (Glsl()) {
    float m[16] = {};
    // The same matrix glOrtho builds, in column order. It maps window pixels to clip space: for a
    // view from 0 to 640, x = 320 gives 0.003125 * 320 - 1 = 0.
    m[0] = 2 / (r - l);
    m[5] = 2 / (t - b);
    m[10] = -2 / (fa - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(fa + n) / (fa - n);
    m[15] = 1;
    projectionStack.PushLoad(m);
    modelViewStack.PushIdentity();
    uniformCache.SetMatrix(uniformCache.projection, projectionStack.Current());
    uniformCache.SetMatrix(uniformCache.modelView, modelViewStack.Current());
    uniformCache.Apply();
  } else {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(l, r, b, t, n, fa);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
  }
}

// Undoes LoadOrtho and must be paired with it, or the matrix stacks would grow with each view.
void RestoreMatrices() {
  if (Glsl()) {
    projectionStack.Pop();
    modelViewStack.Pop();
    uniformCache.SetMatrix(uniformCache.projection, projectionStack.Current());
    uniformCache.SetMatrix(uniformCache.modelView, modelViewStack.Current());
    uniformCache.Apply();
  } else {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }
}

}  // namespace

void R_ResetFlares(void) {
  memset(flares.pool, 0, sizeof(flares.pool));
  flares.active = nullptr;
  flares.free = nullptr;
  // Runs backwards so that the first pool entry ends up at the head of the free list.
  for (int i = MAX_FLARES - 1; i >= 0; i--) {
    flares.pool[i].next = flares.free;
    flares.free = &flares.pool[i];
  }
}

void RB_TrackFlare(const void *source, int fogNum, const vector3_t point, const float color[3], float scale,
                   const vector3_t normal, int identifier, int visible) {
  flares.adds++;
  const viewParams_t &vp = backEnd.viewParams;
  float eye[4], clip[4], normalized[4], window[2];
  // The point is read in the current local frame, so backEnd.localFrame must match its coordinates
  // before the call.
  R_ProjectToClip(point, backEnd.localFrame.modelView, vp.projection, eye, clip);
  for (int k = 0; k < 3; k++) {
    // Written as a negated test so that NaN is rejected as well as points outside the view volume
    // or behind the eye.
    if (!(clip[k] > -clip[3] && clip[k] < clip[3])) return;
  }
  R_ClipToWindow(clip, &vp, normalized, window);
  if (window[0] < 0 || window[0] >= vp.viewWidth || window[1] < 0 || window[1] >= vp.viewHeight) return;

  flareSlot_t *f = flares.active;
  while (f && !(f->identifier == identifier && f->sceneNumber == vp.sceneNumber && f->inPortal == vp.throughPortal)) {
    f = f->next;
  }
  if (!f) {
    // With the pool used up a new flare is skipped, while those already tracked carry on.
    if (!flares.free) return;
    f = flares.free;
    flares.free = f->next;
    f->next = flares.active;
    flares.active = f;
    f->source = source;
    f->sceneNumber = vp.sceneNumber;
    f->inPortal = vp.throughPortal;
    f->identifier = identifier;
    f->lastAddedFrame = -1;
  }
  f->visible = visible;
  // A flare not seen in the previous frame starts hidden, with its fade dated 2000 back so it
  // doesn't count as just switched off. RB_DrawFlares then begins the fade-in if it is visible.
  if (f->lastAddedFrame != vp.frameNumber - 1) {
    f->targetVisible = 0;
    f->fadeStart = backEnd.scene.time - 2000;
  }
  f->lastAddedFrame = vp.frameNumber;
  f->fog = fogNum;
  Vec3_Copy(color, f->color);
  f->scale = scale;
  if (normal) {
    vector3_t toEye;
    Vec3_Subtract(backEnd.localFrame.eyeLocal, point, toEye);
    Vec3_Normalize(toEye);
    // Dims the flare by the cosine between the normal and the direction to the eye. Facing away
    // makes the colour negative, which ColorByte later turns to black.
    Vec3_Scale(f->color, Vec3_Dot(normal, toEye), f->color);
  }
  f->screenX = vp.viewX + static_cast<int>(window[0]);
  f->screenY = vp.viewY + static_cast<int>(window[1]);
  f->depth = eye[2];
}

void RB_DrawFlares(void) {
  if (!r_flares->integer) return;
  const viewParams_t &vp = backEnd.viewParams;
  // Lights and coronas have world positions, so the world entity and frame must be current before
  // they are tracked.
  backEnd.currentEntity = &backEnd.worldEntity;
  backEnd.localFrame = vp.worldFrame;
  // Values above 1 include dynamic lights, while 1 and 3 include coronas, so 3 shows both.
  if (r_flares->integer > 1) {
    for (int i = 0; i < backEnd.numDlights; i++) {
      const sceneLight_t &l = backEnd.dlights[i];
      RB_TrackFlare(&l, FogForPoint(l.origin), l.origin, l.color, 1, nullptr, i, 1);
    }
  }
  if ((r_flares->integer == 1 || r_flares->integer == 3) && worldState.world) {
    for (int i = 0; i < backEnd.scene.coronaCount; i++) {
      const sceneCorona_t &c = backEnd.scene.coronas[i];
      RB_TrackFlare(&c, FogForPoint(c.origin), c.origin, c.color, c.scale, nullptr, c.identifier, c.visible);
    }
  }

  const int time = backEnd.scene.time;
  bool any = false;
  for (flareSlot_t **link = &flares.active; *link;) {
    flareSlot_t *f = *link;
    // A slot survives one frame without being added; after that it goes back to the pool,
    // whichever scene it belongs to.
    if (f->lastAddedFrame != vp.frameNumber && f->lastAddedFrame != vp.frameNumber - 1) {
      Release(link);
      continue;
    }
    if (OfThisView(f)) {
      flares.tests++;
      if (f->visible && !f->targetVisible) {
        f->targetVisible = 1;
        // Starting one unit in the past keeps the first intensity just above 0, since exactly 0
        // would release the slot below before the fade-in got going.
        f->fadeStart = time - 1;
      } else if (!f->visible && f->targetVisible) {
        f->targetVisible = 0;
        f->fadeStart = time - 1;
      }
      // With r_flareFade 7, 100 units after a change the value is 0.7, and a flare fading out has
      // 0.3 left.
      float fade = (time - f->fadeStart) / 1000.0f * r_flareFade->value;
      if (!f->targetVisible) fade = 1 - fade;
      f->intensity = fade < 0 ? 0 : (fade > 1 ? 1 : fade);
      // A fully faded slot is freed even if its flare is still being added; RB_TrackFlare takes a
      // new one when it comes again.
      if (f->intensity == 0) {
        Release(link);
        continue;
      }
      any = true;
    }
    link = &f->next;
  }
  if (!any || !shaderReg.flareShader) return;
  // The portal's clip plane would otherwise cut the quads, which are in window coordinates rather
  // than in the scene.
  if (vp.throughPortal) glDisable(GL_CLIP_PLANE0);
  LoadOrtho(vp);
  for (flareSlot_t *f = flares.active; f; f = f->next) {
    if (OfThisView(f) && f->intensity > 0) RB_DrawFlare(f);
  }
  RestoreMatrices();
}
