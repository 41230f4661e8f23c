// Player movement: walking, jumping and falling, sliding along what the
// collision traces hit.
#include "xv_local.h"

#include <cmath>

// Moves a player by one user command in a single time step. Xv_PlayerMove turns the command into a
// velocity, SlideMove carries the box along it and bends it at surfaces, and GroundTrace records
// whether the player stands, which the next command reads to choose between jumping and falling.
// The work is done on the player state, reached through ent->client, and the result is copied to
// the entity at the end.
enum { MASK_PLAYERSOLID = CONTENTS_SOLID | CONTENTS_PLAYERCLIP | CONTENTS_BODY };

static const float OVERCLIP = 1.001f;
// Against a gravity of 800 this rises about 45 units (270 * 270 / 1600).
static const float JUMP_VELOCITY = 270;
// The upward part of a surface normal; 0.7 allows slopes of up to about 45 degrees.
static const float MIN_WALK_NORMAL = 0.7f;
static const float LEAVING_GROUND_SPEED = 10;  // upward speed that is a jump, not clip noise
static const float DEG2RAD = 3.14159265358979f / 180.0f;

// The mask wraps the sum of angle and delta: 16384 gives 90 degrees, -16384 gives 270.
static float ShortToAngle(int s) { return (float)(s & 0xffff) * (360.0f / 65536.0f); }

static float Dot(const vector3_t a, const vector3_t b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

static void ClipVelocity(float *velocity, const vector3_t normal) {
  float backoff = Dot(velocity, normal);
  // Leaves a slight speed away from the surface: falling at -100 onto a flat floor gives a backoff
  // of -100.1 and a final speed of 0.1.
  backoff = backoff < 0 ? backoff * OVERCLIP : backoff / OVERCLIP;
  for (int i = 0; i < 3; i++) velocity[i] -= normal[i] * backoff;
}

// What the player collides with: everything solid, except that one starting
// inside another body (two spawned on one spot) moves through bodies until it
// is clear of them.
static int PlayerMask(const xvEntity_t *ent) {
  const playerState_t *ps = &ent->client->ps;
  trace_t tr;
  // A trace that goes nowhere only tells whether the box overlaps something.
  XvSys_Trace(&tr, ps->origin, ps->mins, ps->maxs, ps->origin, ent->s.number, MASK_PLAYERSOLID);
  if (!tr.startsolid) return MASK_PLAYERSOLID;
  XvSys_Trace(&tr, ps->origin, ps->mins, ps->maxs, ps->origin, ent->s.number, MASK_PLAYERSOLID & ~CONTENTS_BODY);
  return tr.startsolid ? MASK_PLAYERSOLID : MASK_PLAYERSOLID & ~CONTENTS_BODY;
}

static void SlideMove(xvEntity_t *ent, float seconds, int mask) {
  playerState_t *ps = &ent->client->ps;
  float timeLeft = seconds;
  for (int bump = 0; bump < 4 && timeLeft > 0; bump++) {
    vector3_t end;
    for (int i = 0; i < 3; i++) end[i] = ps->origin[i] + ps->velocity[i] * timeLeft;
    trace_t tr;
    XvSys_Trace(&tr, ps->origin, ps->mins, ps->maxs, end, ent->s.number, mask);
    if (tr.allsolid) {  // stuck inside something: stay put
      // Otherwise gravity would add up from command to command while the player is stuck.
      ps->velocity[2] = 0;
      return;
    }
    if (tr.fraction > 0) {
      for (int i = 0; i < 3; i++) ps->origin[i] = tr.endpos[i];
    }
    if (tr.fraction == 1) return;
    // A hit at a quarter of 0.1 seconds leaves 0.075 for the next bump.
    timeLeft -= timeLeft * tr.fraction;
    ClipVelocity(ps->velocity, tr.plane.normal);
  }
}

static void GroundTrace(xvEntity_t *ent, int mask) {
  playerState_t *ps = &ent->client->ps;
  vector3_t end = {ps->origin[0], ps->origin[1], ps->origin[2] - 0.25f};
  trace_t tr;
  XvSys_Trace(&tr, ps->origin, ps->mins, ps->maxs, end, ent->s.number, mask);
  // The speed test lets a jump leave the floor while it is still within the quarter unit probed.
  if (tr.fraction == 1 || tr.plane.normal[2] < MIN_WALK_NORMAL ||
      ps->velocity[2] > LEAVING_GROUND_SPEED) {
    ps->groundEntityNum = ENTITYNUM_NONE;
    return;
  }
  ps->groundEntityNum = tr.entityNum;
  if (ps->velocity[2] < 0) ps->velocity[2] = 0;
}

void Xv_PlayerMove(xvEntity_t *ent, const usercmd_t *cmd) {
  playerState_t *ps = &ent->client->ps;
  int msec = cmd->serverTime - ps->commandTime;
  if (msec <= 0) return;
  if (msec > 200) msec = 200;
  // Takes the full command time even when the step was capped: after a gap of 500 msec the player
  // moves for 200 and the rest is dropped.
  ps->commandTime = cmd->serverTime;
  float seconds = (float)msec * 0.001f;

  for (int i = 0; i < 3; i++) ps->viewangles[i] = ShortToAngle(cmd->angles[i] + ps->delta_angles[i]);
  float yaw = ps->viewangles[1] * DEG2RAD;
  float forward[2] = {cosf(yaw), sinf(yaw)};
  float right[2] = {sinf(yaw), -cosf(yaw)};
  float fmove = (float)cmd->forwardMove / 127.0f * g_speed.value;
  float smove = (float)cmd->rightMove / 127.0f * g_speed.value;
  // Horizontal velocity is set anew by each command, so the player stops as soon as the move
  // values are zero.
  ps->velocity[0] = forward[0] * fmove + right[0] * smove;
  ps->velocity[1] = forward[1] * fmove + right[1] * smove;

  if (ps->groundEntityNum != ENTITYNUM_NONE) {
    ps->velocity[2] = cmd->upMove > 0 ? JUMP_VELOCITY : 0;
  } else {
    ps->velocity[2] -= g_gravity.value * seconds;
  }

  // Chosen once, so that the slide and the ground check collide with the same things.
  const int mask = PlayerMask(ent);
  SlideMove(ent, seconds, mask);
  GroundTrace(ent, mask);
  XvSys_SnapVector(ps->velocity);

  Xv_SetOrigin(ent, ps->origin);
  for (int i = 0; i < 3; i++) ent->s.apos.trBase[i] = ps->viewangles[i];
  XvSys_LinkEntity(ent);
}
