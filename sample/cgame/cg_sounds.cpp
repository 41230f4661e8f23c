// Sounds: the music loop in the background, the player's footsteps while it
// walks on the ground, the loops the entities carry (config strings name
// them), heard from the player's view.
#include "cg_local.h"

#include <cmath>

enum { CHAN_BODY = 4 };

static const float STEP_DISTANCE = 96;  // units walked between two footsteps
static const float WALKING_SPEED = 50;  // slower than this on the ground is standing

static sfxHandle_t footsteps[2];
static sfxHandle_t entitySounds[GAME_SOUNDS];
static int haveLastOrigin;
static float lastOrigin[3];
static float walked;  // units since the last footstep
static int nextFoot;

void Cg_RegisterSounds(void) {
  footsteps[0] = CgSys_RegisterSound("sound/player/step1.wav");
  footsteps[1] = CgSys_RegisterSound("sound/player/step2.wav");
  for (int i = 1; i < GAME_SOUNDS; i++) {
    const char *name = Cg_ConfigString(CFG_SOUNDS + i);
    entitySounds[i] = name[0] ? CgSys_RegisterSound(name) : 0;
  }
  haveLastOrigin = 0;
  walked = 0;
  CgSys_FadeAllSounds(1, 0);
  CgSys_StartBackgroundTrack("music/theme.wav", "music/theme.wav");
}

void Cg_StopSounds(void) {
  CgSys_ClearLoopingSounds();
  CgSys_StopBackgroundTrack();
}

// A footstep for every STEP_DISTANCE walked on the ground, alternating feet;
// the first comes half a step after the walk begins.
void Cg_PlayerSounds(const snapshot_t *snap) {
  const playerState_t *ps = &snap->ps;
  const float dx = ps->origin[0] - lastOrigin[0], dy = ps->origin[1] - lastOrigin[1];
  const int first = !haveLastOrigin;
  for (int k = 0; k < 3; k++) lastOrigin[k] = ps->origin[k];
  haveLastOrigin = 1;
  if (first) return;
  const float speed = sqrtf(ps->velocity[0] * ps->velocity[0] + ps->velocity[1] * ps->velocity[1]);
  if (ps->groundEntityNum == ENTITYNUM_NONE || speed < WALKING_SPEED) {
    walked = STEP_DISTANCE / 2;
    return;
  }
  const float moved = sqrtf(dx * dx + dy * dy);
  if (moved > 4 * STEP_DISTANCE) return;  // a jump across the map (a respawn) is no walk
  walked += moved;
  if (walked < STEP_DISTANCE) return;
  walked -= STEP_DISTANCE;
  CgSys_StartSound(ps->origin, ps->clientNum, CHAN_BODY, footsteps[nextFoot], 127);
  nextFoot ^= 1;
}

void Cg_FrameSounds(const snapshot_t *snap) {
  const playerState_t *ps = &snap->ps;
  float eye[3] = {ps->origin[0], ps->origin[1], ps->origin[2] + (float)ps->viewheight};
  vector3_t axis[3];
  Cg_AnglesToAxis(ps->viewangles, axis);
  CgSys_Respatialize(ps->clientNum, eye, axis);

  CgSys_ClearLoopingSounds();
  for (int i = 0; i < snap->numEntities; i++) {
    const entityState_t *es = &snap->entities[i];
    if (es->loopSound <= 0 || es->loopSound >= GAME_SOUNDS || !entitySounds[es->loopSound]) continue;
    float at[3];
    Cg_EntityCentre(es, at);
    CgSys_AddLoopingSound(at, entitySounds[es->loopSound], 255);
  }
}
