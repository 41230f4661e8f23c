// Travel-type handlers: one think of following a reachability, on the
// ground (or swimming, or against a ladder) and in the air.
#include "botlib/bl_move.h"

#include "botlib/aas_bsp.h"
#include "botlib/aas_entity.h"
#include "botlib/aas_move.h"
#include "botlib/aas_reach.h"
#include "botlib/aas_sample.h"
#include "botlib/bl_ea.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "core/mathlib.h"

#include <cmath>
#include <cstdlib>

namespace {

float Min(float a, float b) { return a < b ? a : b; }

const float *kZeroDir() {
  static const float zero[3] = {0, 0, 0};
  return zero;
}

// The horizontal direction from the bot to p, normalised; its length.
float HDir(const BotMoveState *ms, const float *p, float *dir) {
  dir[0] = p[0] - ms->origin[0];
  dir[1] = p[1] - ms->origin[1];
  dir[2] = 0;
  return Vec3_Normalize(dir);
}

// Horizontal direction from a to b, normalised into dir; returns the length before normalising.
// Height is dropped, so two points straight above each other give a length of 0.
float HBetween(const float *a, const float *b, float *dir) {
  dir[0] = b[0] - a[0];
  dir[1] = b[1] - a[1];
  dir[2] = 0;
  return Vec3_Normalize(dir);
}

// Towards p; vertical part kept only while swimming.
float DirMaybeSwim(const BotMoveState *ms, const float *p, float *dir) {
  Vec3_Subtract(p, ms->origin, dir);
  if (!(ms->moveflags & MSF_SWIMMING)) dir[2] = 0;
  return Vec3_Normalize(dir);
}

// Issues the move and records the same direction in the result, so both agree. Handlers that call
// EA_Move directly bypass this and must set movedir themselves if it is wanted.
void Move(BotMoveState *ms, BotMoveResult *r, const float *dir, float speed) {
  EA_Move(ms->client, dir, speed);
  Vec3_Copy(dir, r->movedir);
}

// Random value from -1 to 1: rand() at 0 gives 2 * (0 - 0.5) = -1 and at RAND_MAX gives 1.
float Crandom(void) { return 2 * ((float)rand() / (float)RAND_MAX - 0.5f); }

// Bounds of the brush model, unrotated, plus the current origin of the entity that carries it. The
// bounds are relative to that origin, so callers add the two for world positions. Returns false,
// after printing a message, when no entity uses the model; the bounds are requested before that
// test.
bool MoverBounds(int modelnum, float *mins, float *maxs, float *origin) {
  static const float angles[3] = {0, 0, 0};
  AAS_BSPModelMinsMaxsOrigin(modelnum, angles, mins, maxs, nullptr);
  if (!AAS_MoverOriginForModel(modelnum, origin)) {
    bl_import.Print(PRT_MESSAGE, "no entity with model %d\n", modelnum);
    return false;
  }
  return true;
}

// The mover's middle in x and y, but at the height of the reachability's start, so the point does
// not rise and fall with the mover. The model number sits in the low 16 bits of facenum. The
// origin begins at zero because the result of MoverBounds is not tested here.
void ElevatorBottomCenter(const AASReachability *reach, float *bottom) {
  const int modelnum = reach->facenum & 0xffff;
  float mins[3], maxs[3], origin[3] = {0, 0, 0};
  MoverBounds(modelnum, mins, maxs, origin);
  for (int k = 0; k < 3; k++) bottom[k] = (mins[k] + maxs[k]) * 0.5f + origin[k];
  bottom[2] = reach->start[2];
}

// Unpacks the two ends of a bobbing mover's path and its present position. If no entity carries
// the model, start and end are cleared and origin is left alone, so callers must initialise origin
// before the call.
void FuncBobStartEnd(const AASReachability *reach, float *start, float *end, float *origin) {
  const int modelnum = reach->facenum & 0xffff;
  float mins[3], maxs[3], morg[3];
  static const float angles[3] = {0, 0, 0};
  if (!AAS_MoverOriginForModel(modelnum, morg)) {
    bl_import.Print(PRT_MESSAGE, "BotFuncBobStartEnd: no entity with model %d\n", modelnum);
    Vec3_Clear(start);
    Vec3_Clear(end);
    return;
  }
  AAS_BSPModelMinsMaxsOrigin(modelnum, angles, mins, maxs, nullptr);
  float mid[3];
  for (int k = 0; k < 3; k++) mid[k] = (mins[k] + maxs[k]) * 0.5f;
  Vec3_Copy(mid, start);
  Vec3_Copy(mid, end);
  // The high half of facenum holds the spawnflags, which pick the axis of travel: bit 1 is x, bit
  // 2 is y, neither is z.
  const int spawnflags = reach->facenum >> 16;
  const int axis = (spawnflags & 1) ? 0 : (spawnflags & 2) ? 1 : 2;
  // edgenum packs both end coordinates as signed 16-bit halves, start in the high one. For example
  // 0x0040FFC0 gives start 64 and end -64; without the int16_t cast the end would read as 65472.
  start[axis] = (float)(int16_t)(reach->edgenum >> 16);
  end[axis] = (float)(int16_t)(reach->edgenum & 0xffff);
  // Start, end and origin share the model's midpoint on the two other axes, so the distance
  // between any two of them is purely the distance along the axis of travel.
  Vec3_Copy(mid, origin);
  origin[axis] = morg[axis] + mid[axis];
}

// True when the bot stands on the mover of this reachability. A cheap x/y test against the mover's
// box, widened by 16 units, comes first; only then is a trace made to see what is really
// underfoot.
bool OnTopOfMover(const BotMoveState *ms, const AASReachability *reach) {
  const int modelnum = reach->facenum & 0xffff;
  float mins[3], maxs[3], origin[3];
  if (!MoverBounds(modelnum, mins, maxs, origin)) return false;
  for (int k = 0; k < 2; k++)
    if (ms->origin[k] < mins[k] + origin[k] - 16 || ms->origin[k] > maxs[k] + origin[k] + 16) return false;
  // A flat box is swept from 24 above the bot's origin to 48 below it. Starting in solid, hitting
  // nothing or hitting an entity with another model all count as not on the mover. The index range
  // is checked before the entity is looked up.
  const float bmins[3] = {-16, -16, -8}, bmaxs[3] = {16, 16, 8};
  const float up[3] = {ms->origin[0], ms->origin[1], ms->origin[2] + 24};
  const float down[3] = {ms->origin[0], ms->origin[1], ms->origin[2] - 48};
  const BotTrace tr = AAS_Trace(up, bmins, bmaxs, down, ms->entitynum, AAS_MOVE_MASK);
  return !tr.startsolid && !tr.allsolid && tr.ent != ENTNUM_NONE_HIT && tr.ent >= 0 &&
         tr.ent < aasworld->maxentities && AAS_EntityModelindex(tr.ent) == modelnum;
}

BotMoveResult Walk(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  float dir[3];
  float dist = HDir(ms, reach->start, dir);
  BotCheckMoveBlocked(ms, dir, 1, &r);
  // Once within 32 units of the start, aim for the end instead. dist now measures to the end as
  // well, and the crouch test below relies on this: a value under 20 can only occur after the
  // switch.
  if (dist < 32) dist = HDir(ms, reach->end, dir);
  const int presence = AAS_AreaPresenceType(reach->areanum);
  if ((presence & PRESENCE_CROUCH) && !(presence & PRESENCE_NORMAL) && dist < 20) EA_Crouch(ms->client);
  // Slow down for a gap ahead, in proportion to its distance. A gap 50 units away gives 40 + 100 =
  // 140 when running and 20 + 50 = 70 when walking; a result of 0 or less means full speed.
  const float gap = BotGapDistanceAhead(ms->origin, dir, ms->entitynum);
  float speed;
  if (ms->moveflags & MSF_WALK) {
    EA_Walk(ms->client);
    speed = gap > 0 ? 20 + gap : 200;
  } else {
    speed = gap > 0 ? 40 + 2 * gap : 400;
  }
  Move(ms, &r, dir, speed);
  return r;
}

BotMoveResult Crouch(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  float dir[3];
  HDir(ms, reach->end, dir);
  BotCheckMoveBlocked(ms, dir, 1, &r);
  EA_Crouch(ms->client);
  Move(ms, &r, dir, 400);
  return r;
}

BotMoveResult BarrierJump(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  float dir[3];
  const float dist = HDir(ms, reach->start, dir);
  BotCheckMoveBlocked(ms, dir, 1, &r);
  // Within 12 units of the start, jump and push straight along the reachability. Farther out the
  // approach slows as it closes in: 400 from 90 units on, 200 at 40 units.
  if (dist < 12) {
    EA_Jump(ms->client);
    HBetween(reach->start, reach->end, dir);
    Move(ms, &r, dir, 400);
  } else {
    Move(ms, &r, dir, 40 + 4 * Min(dist, 90));
  }
  return r;
}

BotMoveResult BarrierJumpFinish(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  // Steering waits until the upward speed has dropped below 250, so the early part of the jump
  // goes mostly up past the barrier. During that early part the bot only crouches, and only if the
  // target area allows a crouched presence.
  if (ms->velocity[2] < 250) {
    float u[3], target[3], dir[3];
    HBetween(reach->start, reach->end, u);
    // Aim 32 units past the end, so that the bot still has speed when it reaches the edge and does
    // not stop short on it.
    Vec3_MA(reach->end, 32, u, target);
    const float dist = HDir(ms, target, dir);
    BotCheckMoveBlocked(ms, dir, 1, &r);
    Move(ms, &r, dir, 6 * Min(dist, 60));
  } else if (AAS_AreaPresenceType(reach->areanum) & PRESENCE_CROUCH) {
    EA_Crouch(ms->client);
  }
  return r;
}

// Works in two phases: go back to a run-up point, then run through the start and jump. u points
// from the start back along the run-up. The phase is worked out afresh from the bot's position on
// each call, with no stored state.
BotMoveResult Jump(BotMoveState *ms, const AASReachability *reach, int reachnum) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  float runstart[3], u[3];
  AAS_JumpRunUpStart(reach, runstart);
  HBetween(reach->start, runstart, u);
  float candidate[3];
  Vec3_MA(reach->start, 80, u, candidate);
  // Probe the run-up every 10 units, up to 80, and stop at the last point still in the bot's reach
  // area. If the point at 40 is outside, the candidate is at 30; if the first at 10 is outside, it
  // is the start itself. The points are raised 2 units off the start's height.
  for (int k = 10; k <= 80; k += 10) {
    float p[3];
    Vec3_MA(reach->start, (float)k, u, p);
    p[2] = reach->start[2] + 2;
    if (AAS_PointAreaNum(p) != ms->reachareanum) {
      Vec3_MA(reach->start, (float)(k - 10), u, candidate);
      break;
    }
  }
  float a[3], b[3];
  const float da = HBetween(reach->start, ms->origin, a);
  const float db = HBetween(candidate, ms->origin, b);
  float dir[3];
  // a points from the start to the bot and b from the candidate to the bot. If they are nearly
  // opposite, the bot is between the two, so it is already on its run; being within 12 units of
  // the candidate begins the run.
  if (Vec3_Dot(a, b) < -0.8f || db < 12) {
    HDir(ms, reach->end, dir);
    // Jump inside 24 units of the start; from 24 up to 32 use the delayed jump instead. Farther
    // out the bot just keeps running.
    if (da < 24)
      EA_Jump(ms->client);
    else if (da < 32)
      EA_DelayedJump(ms->client);
    Move(ms, &r, dir, 600);
    // Remembers which reachability is being jumped. JumpFinish does nothing while this is zero, so
    // it has to be set before the bot leaves the ground.
    ms->jumpreach = reachnum;
  } else {
    HDir(ms, candidate, dir);
    Move(ms, &r, dir, 5 * Min(db, 80));
  }
  return r;
}

BotMoveResult JumpFinish(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  if (!ms->jumpreach) return r;
  float dir[3], u[3];
  const float dist = HDir(ms, reach->end, dir);
  HBetween(reach->start, reach->end, u);
  // Stop pushing once the bot has overshot the end by less than 24 units, which shows as the way
  // to the end pointing against the jump. Pushing on would swing it back and forth over the
  // landing spot.
  if (!(Vec3_Dot(u, dir) < -0.5f && dist < 24)) Move(ms, &r, dir, 800);
  return r;
}

// Strafes to keep the bot on the line through the ladder's start and end.
void LadderCentre(BotMoveState *ms, const AASReachability *reach, bool clamp) {
  // Tests a point 18 units ahead of the bot rather than the bot itself. All heights are set to the
  // bot's, so only sideways error counts, and the ladder line is lengthened by 32 units at both
  // ends.
  float forward[3], right[3], up[3];
  Angles_ToVectors(ms->viewangles, forward, right, up);
  float ahead[3], a[3], b[3], u[3];
  Vec3_MA(ms->origin, 18, forward, ahead);
  Vec3_Copy(reach->start, a);
  Vec3_Copy(reach->end, b);
  a[2] = b[2] = ahead[2] = ms->origin[2];
  HBetween(a, b, u);
  Vec3_MA(a, -32, u, a);
  Vec3_MA(b, 32, u, b);
  float proj[3];
  if (clamp)
    Vec3_ProjectOnSegment(ahead, a, b, proj);
  else
    Vec3_ProjectOnLine(ahead, a, b, proj);
  float off[3];
  Vec3_Subtract(proj, ahead, off);
  // An error of 2 units or less is ignored, which avoids constant left and right corrections.
  // Beyond that, the sign of the offset along the right vector picks the side.
  if (Vec3_Length(off) <= 2) return;
  if (Vec3_Dot(off, right) <= 0)
    EA_MoveLeft(ms->client);
  else
    EA_MoveRight(ms->client);
}

// Serves both the ground and the air dispatcher, so it must cope with a bot at any stage. The
// start and end heights decide between climbing and descending; within each, the ground and ladder
// flags separate approaching from being on the ladder.
BotMoveResult Ladder(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  float u[3];
  HBetween(reach->start, reach->end, u);
  if (reach->start[2] <= reach->end[2]) {
    // Already climbing: face along the ladder's horizontal direction and use the forward action.
    // The directional move is issued with zero speed, so the climb is steered by the view and
    // LadderCentre.
    if ((ms->moveflags & MSF_AGAINST_LADDER) || !(ms->moveflags & MSF_ON_GROUND)) {
      float v[3], view[3];
      Vec3_Subtract(reach->end, reach->start, v);
      Vec3_Normalize(v);
      view[0] = v[0];
      view[1] = v[1];
      view[2] = 0;
      if (v[2] < 0) Vec3_Negate(view);
      Vec3_ToAngles(view, r.ideal_viewangles);
      r.flags |= MRF_MOVEMENT_VIEW;
      EA_Move(ms->client, kZeroDir(), 0);
      if (v[2] < 0)
        EA_MoveBack(ms->client);
      else
        EA_MoveForward(ms->client);
      LadderCentre(ms, reach, true);
      Vec3_Copy(v, r.movedir);
    } else {
      float from[3], p[3], dir[3];
      // Walk to the nearest point on a line that begins 24 units before the start, which brings
      // the bot in squarely. Within 16 units of that line, head for the end and turn the view to
      // it, ready to climb.
      Vec3_MA(reach->start, -24, u, from);
      Vec3_ProjectOnSegment(ms->origin, from, reach->end, p);
      float dist = HDir(ms, p, dir);
      if (dist < 16) {
        dist = HDir(ms, reach->end, dir);
        Vec3_ToAngles(dir, r.ideal_viewangles);
        r.flags |= MRF_MOVEMENT_VIEW;
      }
      Move(ms, &r, dir, 100 + 6 * Min(dist, 50));
    }
    return r;
  }
  // Descending, still on the ground above. Get onto the ladder's line first, and from 64 units
  // turn to look back against the direction of travel, so that the bot goes over the edge facing
  // the ladder.
  if (ms->moveflags & MSF_ON_GROUND && !(ms->moveflags & MSF_AGAINST_LADDER)) {
    float from[3], p[3], dir[3];
    Vec3_MA(reach->start, -24, u, from);
    Vec3_ProjectOnSegment(ms->origin, from, reach->end, p);
    const float dist = HDir(ms, p, dir);
    if (dist < 64) {
      float back[3] = {-u[0], -u[1], 0};
      Vec3_ToAngles(back, r.ideal_viewangles);
      r.flags |= MRF_MOVEMENT_VIEW;
      // On the line: creep towards the end at 100 with the view pitched 45 degrees down, slowly
      // enough not to be thrown clear of the ladder.
      if (dist < 4) {
        float e[3];
        HDir(ms, reach->end, e);
        Move(ms, &r, e, 100);
        r.ideal_viewangles[0] = 45;
        return r;
      }
    }
    Move(ms, &r, dir, 100 + 2 * Min(dist, 150));
    return r;
  }
  float w[3] = {reach->end[0] - reach->start[0], reach->end[1] - reach->start[1], 0};
  const float l = Vec3_Length(w);
  float view[3];
  Vec3_Copy(w, view);
  if (l >= 3.1f) Vec3_Negate(view);
  Vec3_ToAngles(view, r.ideal_viewangles);
  r.flags |= MRF_MOVEMENT_VIEW;
  EA_Move(ms->client, kZeroDir(), 0);
  EA_MoveBack(ms->client);
  // Unlike the climb, this projects on the unbounded line, so the correction is sideways only and
  // never pulls the bot back towards an end of the segment.
  LadderCentre(ms, reach, false);
  Vec3_Copy(w, r.movedir);
  return r;
}

BotMoveResult WalkOffLedge(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  float d3[3];
  Vec3_Subtract(reach->start, ms->origin, d3);
  Vec3_Normalize(d3);
  BotCheckMoveBlocked(ms, d3, 1, &r);
  float tmp[3];
  const float reachlen = HBetween(reach->start, reach->end, tmp);
  float s[3] = {reach->start[0] - ms->origin[0], reach->start[1] - ms->origin[1], 0};
  const float dist = Vec3_Length(s);
  float se[3] = {reach->end[0] - reach->start[0], reach->end[1] - reach->start[1], reach->end[2] - reach->start[2]};
  float dir[3], speed;
  // A negative dot product means the start lies behind the bot relative to the end, so it has
  // passed the start and should now go over the edge. The 72 unit limit keeps a bot far off on
  // that side heading for the start.
  if (dist < 72 && Vec3_Dot(s, se) < 0) {
    HBetween(reach->start, reach->end, dir);
    if (reachlen < 20) {
      speed = 100;
      EA_Crouch(ms->client);
    } else {
      float vel = 0;
      // Ask for the horizontal speed that carries a fall with no upward velocity from start to
      // end; 400 is used if there is no solution.
      speed = AAS_HorizontalVelocityForJump(0, reach->start, reach->end, &vel) ? vel : 400;
      EA_Crouch(ms->client);
    }
  } else {
    HDir(ms, reach->start, dir);
    // Approach speed. For a short drop it goes from 400 down to 144 near the edge; otherwise it
    // scales with distance, so 64 units away gives 200.
    if (reachlen < 20)
      speed = 144 + 4 * Min(dist, 64);
    else
      speed = dist < 128 ? 400 * dist / 128 : 400;
  }
  BotCheckMoveBlocked(ms, dir, 1, &r);
  Move(ms, &r, dir, speed);
  return r;
}

BotMoveResult WalkOffLedgeFinish(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  float off[3];
  Vec3_Subtract(reach->end, ms->origin, off);
  BotCheckMoveBlocked(ms, off, 1, &r);
  float h[3], target[3];
  const float dist = HDir(ms, reach->end, h);
  // Aim 16 units beyond the end in the direction of travel, unless the bot is already within 16
  // units horizontally. If no landing move can be predicted, fall back to heading straight for the
  // end at 400.
  if (dist > 16)
    Vec3_MA(reach->end, 16, h, target);
  else
    Vec3_Copy(reach->end, target);
  float dir[3], speed;
  if (!BotPredictLandingMove(ms, ms->velocity, target, dir, &speed)) {
    Vec3_Copy(h, dir);
    speed = 400;
  }
  EA_Crouch(ms->client);
  Move(ms, &r, dir, speed);
  return r;
}

BotMoveResult Swim(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  float dir[3];
  Vec3_Subtract(reach->start, ms->origin, dir);
  Vec3_Normalize(dir);
  BotCheckMoveBlocked(ms, dir, 1, &r);
  Move(ms, &r, dir, 400);
  Vec3_ToAngles(dir, r.ideal_viewangles);
  r.flags |= MRF_SWIM_VIEW;
  return r;
}

BotMoveResult WaterJump(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  float dir[3];
  Vec3_Subtract(reach->end, ms->origin, dir);
  float h[3] = {dir[0], dir[1], 0};
  // Tilt the view by a random amount, from 25 units lower to 55 higher, so that repeated attempts
  // to leave the water are not identical.
  dir[2] += 15 + 40 * Crandom();
  Vec3_Normalize(dir);
  EA_MoveForward(ms->client);
  if (Vec3_Length(h) < 40) EA_MoveUp(ms->client);
  Vec3_ToAngles(dir, r.ideal_viewangles);
  r.flags |= MRF_MOVEMENT_VIEW;
  Vec3_Copy(dir, r.movedir);
  return r;
}

BotMoveResult WaterJumpFinish(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  const float below[3] = {ms->origin[0], ms->origin[1], ms->origin[2] - 32};
  // Steer only while there is liquid 32 units below the bot and no water jump is in progress;
  // otherwise its momentum is left alone.
  if ((ms->moveflags & MSF_WATER_JUMP) ||
      !(AAS_PointContents(below) & (CONTENTS_LAVA_BIT | CONTENTS_SLIME_BIT | CONTENTS_WATER_BIT)))
    return r;
  float dir[3];
  Vec3_Subtract(reach->end, ms->origin, dir);
  dir[0] += 10 * Crandom();
  dir[1] += 10 * Crandom();
  dir[2] += 70 + 10 * Crandom();
  Vec3_Normalize(dir);
  Move(ms, &r, dir, 400);
  Vec3_ToAngles(dir, r.ideal_viewangles);
  r.flags |= MRF_MOVEMENT_VIEW;
  return r;
}

BotMoveResult Teleport(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  // After the teleport the start lies behind the bot, and steering for it would walk the bot back
  // again.
  if (ms->moveflags & MSF_TELEPORTED) return r;
  float dir[3];
  const float dist = DirMaybeSwim(ms, reach->start, dir);
  BotCheckMoveBlocked(ms, dir, 1, &r);
  Move(ms, &r, dir, dist < 30 ? 200 : 400);
  if (ms->moveflags & MSF_SWIMMING) r.flags |= MRF_SWIM_VIEW;
  return r;
}

// On a mover: walk off toward the end once it has arrived, else keep to its
// middle.
void RideMover(BotMoveState *ms, const AASReachability *reach, bool arrived, BotMoveResult *r) {
  // Shared by elevators and bobbing movers; the caller decides what counts as arrived. Moving off
  // is skipped when BotTryBarrierJump has taken over. While riding, the bot corrects only when
  // more than 10 units from the middle, to avoid jitter.
  float dir[3];
  if (arrived) {
    HDir(ms, reach->end, dir);
    if (!BotTryBarrierJump(ms, dir, 100)) Move(ms, r, dir, 400);
    return;
  }
  float bottom[3];
  ElevatorBottomCenter(reach, bottom);
  const float dist = HDir(ms, bottom, dir);
  if (dist > 10) Move(ms, r, dir, 4 * Min(dist, 100));
}

// Boarding a mover: close to the start, step on it.
bool ApproachStart(BotMoveState *ms, const AASReachability *reach, BotMoveResult *r) {
  // Returns true when the bot is within 64 units of the start and this think has been dealt with;
  // the caller must then return at once. On false, neither the result nor the state has been
  // touched.
  float o[3];
  Vec3_Subtract(reach->start, ms->origin, o);
  const float len = Vec3_Length(o);
  if (len >= 64) return false;
  const bool swimming = ms->moveflags & MSF_SWIMMING;
  float speed = 6 * Min(len, 60);
  if (!swimming && BotTryBarrierJump(ms, o, 50)) speed = 0;
  if (speed > 5) EA_Move(ms->client, o, speed);
  Vec3_Copy(o, r->movedir);
  if (swimming) r->flags |= MRF_SWIM_VIEW;
  ms->reachability_time = 0;
  return true;
}

// Common step for a bot not yet aboard. Move is reached only if BotTryBarrierJump declined, so one
// think does not issue both. With wait set, the result also tells the caller that the bot is
// waiting for the mover.
void MoveOrWait(BotMoveState *ms, BotMoveResult *r, const float *dir, float dist, bool wait) {
  const bool swimming = ms->moveflags & MSF_SWIMMING;
  BotCheckMoveBlocked(ms, dir, 0, r);
  if (!swimming && !BotTryBarrierJump(ms, dir, 50) && 6 * Min(dist, 60) > 5) Move(ms, r, dir, 6 * Min(dist, 60));
  if (wait) {
    r->type = 1;
    r->flags |= MRF_WAITING;
  }
  if (swimming) r->flags |= MRF_SWIM_VIEW;
}

// Towards the start, or the mover's bottom centre when that is the better way.
void ChooseBoardingDir(BotMoveState *ms, const AASReachability *reach, float *d1, float dist1, BotMoveResult *r) {
  float bottom[3], d2[3];
  ElevatorBottomCenter(reach, bottom);
  const float dist2 = DirMaybeSwim(ms, bottom, d2);
  // The mover's centre wins when the bot is within 20 units of the start, when the centre is
  // closer, or when the two directions oppose each other, meaning the bot stands between them.
  if (dist1 < 20 || dist2 < dist1 || Vec3_Dot(d2, d1) < 0)
    MoveOrWait(ms, r, d2, dist2, false);
  else
    MoveOrWait(ms, r, d1, dist1, false);
}

// The order of the tests matters: riding is checked before boarding, because a bot on the mover
// may still be within 64 units of the start and would otherwise be sent back there.
BotMoveResult Elevator(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  float dir[3];
  if (OnTopOfMover(ms, reach)) {
    // The ride is over when the bot's height is within sv_maxbarrier, 32 by default, of the end's
    // height.
    RideMover(ms, reach, fabsf(truncf(ms->origin[2] - reach->end[2])) < LibVarValue("sv_maxbarrier", "32"), &r);
    return r;
  }
  if (ApproachStart(ms, reach, &r)) return r;
  const float dist1 = DirMaybeSwim(ms, reach->start, dir);
  const int modelnum = reach->facenum & 0xffff;
  float mins[3], maxs[3], origin[3];
  static const float angles[3] = {0, 0, 0};
  AAS_BSPModelMinsMaxsOrigin(modelnum, angles, mins, maxs, nullptr);
  // Board only if the mover's top is below the start; otherwise it is not down yet, so go to the
  // start and wait.
  if (AAS_MoverOriginForModel(modelnum, origin) && reach->start[2] > maxs[2] + origin[2])
    ChooseBoardingDir(ms, reach, dir, dist1, &r);
  else
    MoveOrWait(ms, &r, dir, dist1, true);
  return r;
}

BotMoveResult ElevatorFinish(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  float bottom[3], b[3], t[3];
  ElevatorBottomCenter(reach, bottom);
  Vec3_Subtract(bottom, ms->origin, b);
  Vec3_Subtract(reach->end, ms->origin, t);
  // Pick whichever target is closer in height. A bot 100 above the bottom and 40 below the end
  // goes for the end. dir points into the chosen array, which is normalised in place.
  float *dir = fabsf(b[2]) < fabsf(t[2]) ? b : t;
  Vec3_Normalize(dir);
  EA_Move(ms->client, dir, 300);
  return r;
}

BotMoveResult FuncBobbing(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  float start[3], end[3], origin[3] = {0, 0, 0}, dir[3];
  FuncBobStartEnd(reach, start, end, origin);
  if (OnTopOfMover(ms, reach)) {
    RideMover(ms, reach, Vec3_Distance(origin, end) < 24, &r);
    return r;
  }
  if (ApproachStart(ms, reach, &r)) return r;
  const float dist1 = DirMaybeSwim(ms, reach->start, dir);
  // Wait at the start until the mover is within 16 units of that end of its path. Getting off is
  // looser, allowing 24 units, so the bot can start walking a little before the mover gets there.
  if (Vec3_Distance(origin, start) > 16)
    MoveOrWait(ms, &r, dir, dist1, true);
  else
    ChooseBoardingDir(ms, reach, dir, dist1, &r);
  return r;
}

BotMoveResult FuncBobbingFinish(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  float start[3], end[3], origin[3] = {0, 0, 0}, dir[3];
  FuncBobStartEnd(reach, start, end, origin);
  // Off the mover's top: if it is at the far end, head for the reachability's end; if not, stay
  // over the mover's middle.
  if (Vec3_Distance(origin, end) < 16) {
    const float dist = DirMaybeSwim(ms, reach->end, dir);
    if (6 * Min(dist, 60) > 5) EA_Move(ms->client, dir, 6 * Min(dist, 60));
    Vec3_Copy(dir, r.movedir);
  } else {
    float bottom[3];
    ElevatorBottomCenter(reach, bottom);
    const float dist = DirMaybeSwim(ms, bottom, dir);
    if (dist > 5) Move(ms, &r, dir, 4 * Min(dist, 100));
  }
  if (ms->moveflags & MSF_SWIMMING) r.flags |= MRF_SWIM_VIEW;
  return r;
}

BotMoveResult RocketJump(BotMoveState *ms, const AASReachability *reach, int reachnum) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  float dir[3];
  const float dist = HDir(ms, reach->start, dir);
  // Position must be exact, within 5 units, before jumping and firing in the same think. Setting
  // jumpreach lets RocketJumpFinish steer in the air.
  if (dist < 5) {
    HDir(ms, reach->end, dir);
    EA_Jump(ms->client);
    EA_Attack(ms->client);
    Move(ms, &r, dir, 800);
    ms->jumpreach = reachnum;
  } else {
    Move(ms, &r, dir, 5 * Min(dist, 80));
  }
  // Yaw follows the current direction while pitch is forced to 90, straight down. This and the
  // weapon choice apply during the approach too, so both are ready when the start is reached.
  Vec3_ToAngles(dir, r.ideal_viewangles);
  r.ideal_viewangles[0] = 90;
  EA_View(ms->client, r.ideal_viewangles);
  r.flags |= MRF_VIEW_SET | MRF_MOVEMENT_WEAPON;
  EA_SelectWeapon(ms->client, 5);
  r.weapon = 5;
  return r;
}

BotMoveResult RocketJumpFinish(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  if (!ms->jumpreach) return r;
  float dir[3];
  HDir(ms, reach->end, dir);
  Move(ms, &r, dir, 800);
  return r;
}

BotMoveResult JumpPad(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  float dir[3];
  HDir(ms, reach->start, dir);
  BotCheckMoveBlocked(ms, dir, 1, &r);
  Move(ms, &r, dir, 400);
  return r;
}

BotMoveResult JumpPadFinish(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  float dir[3], speed;
  // Use the predicted direction and speed for landing on the end from the current velocity;
  // without a prediction, push towards the end at 400.
  if (!BotPredictLandingMove(ms, ms->velocity, reach->end, dir, &speed)) {
    HDir(ms, reach->end, dir);
    speed = 400;
  }
  BotCheckMoveBlocked(ms, dir, 1, &r);
  Move(ms, &r, dir, speed);
  return r;
}

// Signed difference wrapped to -180 to 180, so angles on either side of the wrap compare as close:
// 350 and 10 give 340, which becomes -20.
float AngleDifference(float a, float b) {
  float d = a - b;
  while (d > 180) d -= 360;
  while (d < -180) d += 360;
  return d;
}

// A state machine kept in moveflags across calls: neither flag set means aim and fire, ACTIVE
// means being pulled, RESET means let go and wait. RESET is tested first and is not cleared here.
// Used both on the ground and in the air.
BotMoveResult Grapple(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  BotClearMoveResult(&r);
  const float now = AAS_Time();
  if (ms->moveflags & MSF_GRAPPLE_RESET) {
    EA_Command(ms->client, "hookoff");
    ms->moveflags &= ~MSF_GRAPPLE_ACTIVE;
    return r;
  }
  if (ms->moveflags & MSF_GRAPPLE_ACTIVE) {
    bool found = false, attached = false;
    if (!LibVarValue("laserhook", "0")) {
      for (int e = AAS_NextEntity(0); e; e = AAS_NextEntity(e)) {
        AASEntityInfo info;
        AAS_EntityInfo(e, &info);
        if (info.modelindex != 0) continue;
        if (!Vec3_Equal(info.origin, info.lastvisorigin)) {
          found = true;
          break;
        }
        if (Vec3_Distance(info.origin, reach->end) < 32) {
          found = attached = true;
          break;
        }
      }
    }
    float tmp[3];
    const float dist = HDir(ms, reach->end, tmp);
    if (found && dist < 48) {
      // Near the end, let go as soon as a think gains less than 1 unit: from 40 to 39.5 releases,
      // from 40 to 38 holds on.
      if (ms->lastgrappledist - dist < 1) {
        EA_Command(ms->client, "hookoff");
        ms->reachability_time = 0;
        ms->moveflags &= ~MSF_GRAPPLE_ACTIVE;
        ms->moveflags |= MSF_GRAPPLE_RESET;
      }
      ms->lastgrappledist = dist;
    } else if (found && (!attached || dist <= ms->lastgrappledist - 2)) {
      ms->grapplevisible_time = now;
      ms->lastgrappledist = dist;
    } else if (ms->grapplevisible_time < now - 0.4f) {
      EA_Command(ms->client, "hookoff");
      ms->moveflags |= MSF_GRAPPLE_RESET;
      ms->moveflags &= ~MSF_GRAPPLE_ACTIVE;
      ms->reachability_time = 0;
    } else {
      ms->lastgrappledist = dist;
    }
    return r;
  }
  ms->grapplevisible_time = now;
  float dir[3];
  const float dist = DirMaybeSwim(ms, reach->start, dir);
  float eye[3], view[3];
  Vec3_Add(ms->origin, ms->viewoffset, eye);
  Vec3_Subtract(reach->end, eye, view);
  Vec3_ToAngles(view, r.ideal_viewangles);
  r.flags |= MRF_MOVEMENT_VIEW;
  // Fire only within 5 units of the start and with pitch and yaw both within 2 degrees of the
  // target. The aim is taken from the eye, not the origin, as the difference matters at that
  // tolerance.
  if (dist < 5 && fabsf(AngleDifference(r.ideal_viewangles[0], ms->viewangles[0])) < 2 &&
      fabsf(AngleDifference(r.ideal_viewangles[1], ms->viewangles[1])) < 2) {
    EA_Command(ms->client, "hookon");
    ms->moveflags |= MSF_GRAPPLE_ACTIVE;
    // A huge starting distance makes the first think of the pull count as progress whatever the
    // real distance is.
    ms->lastgrappledist = 999999;
  } else {
    BotCheckMoveBlocked(ms, dir, 1, &r);
    Move(ms, &r, dir, dist < 70 ? 4 * dist : 400);
  }
  const int area = AAS_PointAreaNum(ms->origin);
  if (area && area != ms->reachareanum) ms->reachability_time = 0;
  return r;
}

}  // namespace

// Jump and RocketJump also get lastreachnum, which they store in jumpreach for the air handlers;
// it has to be nonzero for those to act. An unknown type returns early with a cleared result,
// without setting traveltype.
BotMoveResult BotTravelGround(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  switch (reach->traveltype) {
    case TRAVEL_WALK: r = Walk(ms, reach); break;
    case TRAVEL_CROUCH: r = Crouch(ms, reach); break;
    case TRAVEL_BARRIERJUMP: r = BarrierJump(ms, reach); break;
    case TRAVEL_LADDER: r = Ladder(ms, reach); break;
    case TRAVEL_WALKOFFLEDGE: r = WalkOffLedge(ms, reach); break;
    case TRAVEL_JUMP: r = Jump(ms, reach, ms->lastreachnum); break;
    case TRAVEL_SWIM: r = Swim(ms, reach); break;
    case TRAVEL_WATERJUMP: r = WaterJump(ms, reach); break;
    case TRAVEL_TELEPORT: r = Teleport(ms, reach); break;
    case TRAVEL_ELEVATOR: r = Elevator(ms, reach); break;
    case TRAVEL_GRAPPLEHOOK: r = Grapple(ms, reach); break;
    case TRAVEL_ROCKETJUMP: r = RocketJump(ms, reach, ms->lastreachnum); break;
    case TRAVEL_JUMPPAD: r = JumpPad(ms, reach); break;
    case TRAVEL_FUNCBOB: r = FuncBobbing(ms, reach); break;
    default:
      bl_import.Print(PRT_FATAL, "travel type %d not implemented yet\n", reach->traveltype);
      BotClearMoveResult(&r);
      return r;
  }
  // Set after the handler, since each handler clears and returns its own result, which would
  // overwrite an earlier value.
  r.traveltype = reach->traveltype;
  return r;
}

// Airborne counterpart, normally continuing what BotTravelGround began. Walk, Ladder, Swim and
// Grapple are reused unchanged, so they must work without ground contact. A new travel type needs
// a case in both switches, or it prints a fatal message here.
BotMoveResult BotTravelAir(BotMoveState *ms, const AASReachability *reach) {
  BotMoveResult r;
  switch (reach->traveltype) {
    case TRAVEL_WALK: r = Walk(ms, reach); break;
    case TRAVEL_BARRIERJUMP: r = BarrierJumpFinish(ms, reach); break;
    case TRAVEL_LADDER: r = Ladder(ms, reach); break;
    case TRAVEL_WALKOFFLEDGE: r = WalkOffLedgeFinish(ms, reach); break;
    case TRAVEL_JUMP: r = JumpFinish(ms, reach); break;
    case TRAVEL_SWIM: r = Swim(ms, reach); break;
    case TRAVEL_WATERJUMP: r = WaterJumpFinish(ms, reach); break;
    case TRAVEL_ELEVATOR: r = ElevatorFinish(ms, reach); break;
    case TRAVEL_GRAPPLEHOOK: r = Grapple(ms, reach); break;
    case TRAVEL_ROCKETJUMP: r = RocketJumpFinish(ms, reach); break;
    case TRAVEL_JUMPPAD: r = JumpPadFinish(ms, reach); break;
    case TRAVEL_FUNCBOB: r = FuncBobbingFinish(ms, reach); break;
    // Nothing to steer for these two in the air; the cleared result still gets its traveltype
    // below.
    case TRAVEL_CROUCH: case TRAVEL_TELEPORT: BotClearMoveResult(&r); break;
    default:
      bl_import.Print(PRT_FATAL, "(last) travel type %d not implemented yet\n", reach->traveltype);
      BotClearMoveResult(&r);
      return r;
  }
  r.traveltype = reach->traveltype;
  return r;
}
