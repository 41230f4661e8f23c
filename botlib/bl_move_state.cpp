// Move states and moving toward a goal: keeping or choosing the reachability
// to follow, the avoid slot, blocking tests, walking in a direction, and the
// look-ahead along the route.
#include "botlib/bl_move.h"

#include "botlib/aas_bsp.h"
#include "botlib/aas_debug.h"
#include "botlib/aas_entity.h"
#include "botlib/aas_move.h"
#include "botlib/aas_reach.h"
#include "botlib/aas_route.h"
#include "botlib/aas_sample.h"
#include "botlib/bl_ea.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"
#include "core/mathlib.h"

#include <cmath>
#include <cstring>

namespace {

// Owns the zone blocks behind the handles. A null entry from 1 up is a free slot; BotFreeMoveState
// and BotShutdownMoveAI release them.
BotMoveState *botmovestates[MAX_MOVESTATES + 1];
// Starting values, replaced from the library variables in BotSetupMoveAI.
float sv_step = 18, sv_maxbarrier = 32, sv_gravity = 800;

const float kZero[3] = {0, 0, 0};
enum { CONTENTS_BODY_MASK = 0x2000000 };

// A move state remembers one avoided reachability. Naming it again before it expires raises its
// tries and extends the time; after expiry the count restarts at 1. A different one takes the slot
// only once the old time has passed, and is otherwise ignored. For example, 3 seconds at time 10
// lasts to 13; a repeat at 12 makes it 2 tries, lasting to 15.
void AddAvoidReachability(BotMoveState *ms, int reach, float seconds) {
  const float now = AAS_Time();
  if (ms->avoidreach == reach) {
    ms->avoidreachtries = ms->avoidreachtime > now ? ms->avoidreachtries + 1 : 1;
    ms->avoidreachtime = now + seconds;
  } else if (ms->avoidreachtime <= now) {
    ms->avoidreach = reach;
    ms->avoidreachtries = 1;
    ms->avoidreachtime = now + seconds;
  }
}

}  // namespace

// Compares the reachabilities leaving the area by total travel time to the goal and returns the
// cheapest, or 0 when there is no way. A null move state switches the avoid slot off.
int NextReachabilityToGoal(const BotMoveState *ms, const float *origin, int areanum, int lastgoalareanum,
                           int lastareanum, const BotGoal *goal, int travelflags, int allowed) {
  if (areanum <= 0 || areanum >= aasworld->numareas) return 0;
  if (goal->areanum <= 0 || goal->areanum >= aasworld->numareas) return 0;
  // If the bot already stands in a do-not-enter area, or the goal lies in one, that restriction is
  // lifted for this query; otherwise no route could leave or reach it.
  const int contents = aasworld->areasettings[areanum].contents | aasworld->areasettings[goal->areanum].contents;
  if (contents & AREACONTENTS_DONOTENTER) travelflags |= TFL_DONOTENTER, allowed |= TFL_DONOTENTER;
  if (contents & AREACONTENTS_DONOTENTER_LARGE)
    travelflags |= TFL_DONOTENTER_LARGE, allowed |= TFL_DONOTENTER_LARGE;
  const float now = AAS_Time();
  const bool avoidActive = ms && ms->avoidreach && ms->avoidreachtime > now;
  const AASAreaSettings &s = aasworld->areasettings[areanum];
  for (int pass = 0; pass < 2; pass++) {
    // The second pass is a last resort: it looks solely at the avoided reachability that the first
    // pass skipped after more than 4 tries, so a bot with no other way out still gets one.
    if (pass == 1 && !(avoidActive && ms->avoidreachtries >= 5)) break;
    int best = 0, besttime = 0;
    for (int i = 0; i < s.numreachableareas; i++) {
      const int n = s.firstreachablearea + i;
      if (n <= 0 || n >= aasworld->reachabilitysize) break;
      if (pass == 0 && avoidActive && n == ms->avoidreach && ms->avoidreachtries > 4) continue;
      if (pass == 1 && n != ms->avoidreach) continue;
      const AASReachability &r = aasworld->reachability[n];
      // While the goal area is unchanged, going straight back to the area just left is ruled out,
      // which stops the bot swinging between two areas.
      if (lastgoalareanum == goal->areanum && r.areanum == lastareanum) continue;
      // The allowed flags filter this first step, while travelflags govern the rest of the route
      // in the travel time query below.
      if (!(allowed & AAS_TravelFlagOfType(r.traveltype))) continue;
      if (r.areanum <= 0 || r.areanum >= aasworld->numareas) continue;
      if (!AAS_AreaKindAllowed(r.areanum, allowed)) continue;
      if (!AAS_AreaReachability(r.areanum)) continue;
      const int t = AAS_AreaTravelTime(r.areanum, r.end, goal->areanum, travelflags);
      if (!t) continue;
      // Onward time from the far end, plus the reachability's own time, plus the time to cross
      // this area to its start. On a tie the earlier entry stays.
      const int cost = t + r.traveltime + AAS_TravelTimeInArea(areanum, origin, r.start);
      if (!best || cost < besttime) {
        best = n;
        besttime = cost;
      }
    }
    if (best) return best;
  }
  return 0;
}

namespace {

int Developer(void) { return bl_globals.developer || LibVarGetValue("bot_developer"); }

// The move state of the entity under the bot when it is a mover.
void CheckMoverUnderneath(BotMoveState *ms, BotMoveResult *result, bool *stop) {
  float mins[3], maxs[3];
  AAS_PresenceTypeBoundingBox(ms->presencetype, mins, maxs);
  const float down[3] = {ms->origin[0], ms->origin[1], ms->origin[2] - 3};
  // Probes 3 units down with the bot's own box, ignoring the bot itself.
  const BotTrace tr = AAS_Trace(ms->origin, mins, maxs, down, ms->entitynum, AAS_MOVE_MASK);
  if (tr.startsolid || tr.ent == ENTNUM_WORLD_HIT || tr.ent == ENTNUM_NONE_HIT || tr.ent == -1) return;
  const int modelnum = AAS_EntityModelindex(tr.ent);
  const int type = BotModelMoverType(modelnum);
  if (!type) return;
  const int traveltype = type == 1 ? TRAVEL_ELEVATOR : TRAVEL_FUNCBOB;
  AASReachability reach;
  AAS_ReachabilityByNumber(ms->lastreachnum, &reach);
  // The low 16 bits of facenum are matched against the model number. A reachability already
  // followed on this same mover is kept; otherwise the first one of the model replaces it and its
  // time limit starts anew.
  if (!ms->lastreachnum || reach.traveltype != traveltype || (reach.facenum & 0xffff) != modelnum) {
    const int r = AAS_NextReachabilityOfModel(0, modelnum);
    if (!r) {
      if (Developer())
        bl_import.Print(PRT_MESSAGE, type == 1 ? "client %d: on func_plat without reachability\n"
                                               : "client %d: on func_bobbing without reachability\n",
                        ms->client);
      // With no reachability for this mover there is nothing to follow, so it is reported as an
      // obstacle and BotMoveToGoal ends there.
      result->blocked = 1;
      result->blockentity = tr.ent;
      result->flags |= MRF_ON_OBSTACLE;
      *stop = true;
      return;
    }
    AAS_ReachabilityByNumber(r, &reach);
    ms->lastreachnum = r;
    ms->reachability_time = AAS_Time() + ReachabilityTimeLimit(&reach);
  }
  // KeepReachability reads the bobbing flag later in the same call to extend the deadline.
  result->flags |= type == 1 ? MRF_ON_ELEVATOR : MRF_ON_BOBBING;
}

// Heads straight for the goal's origin, without routing, once the bot is in the goal's area.
void MoveInGoalArea(BotMoveState *ms, const BotGoal *goal, BotMoveResult *result) {
  float dir[3];
  Vec3_Subtract(goal->origin, ms->origin, dir);
  const bool swimming = ms->moveflags & MSF_SWIMMING;
  if (!swimming) dir[2] = 0;
  result->traveltype = swimming ? TRAVEL_SWIM : TRAVEL_WALK;
  float dist = Vec3_Normalize(dir);
  // Speed is four times the distance, capped at 400. At 50 units it is 200, and under 2.5 units it
  // falls below 10 and becomes 0. The no-slow-approach flag gives 400 at any distance.
  if (dist > 100 || (goal->flags & GOALF_NO_SLOW_APPROACH)) dist = 100;
  float speed = 4 * dist;
  if (speed < 10) speed = 0;
  BotCheckMoveBlocked(ms, dir, 1, result);
  EA_Move(ms->client, dir, speed);
  Vec3_Copy(dir, result->movedir);
  if (swimming) {
    Vec3_ToAngles(dir, result->ideal_viewangles);
    result->flags |= MRF_SWIM_VIEW;
  }
  // No reachability is being followed any more, so leaving the goal area forces a new choice. The
  // position and time are stored here because BotMoveToGoal returns right after this call.
  ms->lastreachnum = 0;
  ms->lastareanum = 0;
  ms->lastgoalareanum = goal->areanum;
  Vec3_Copy(ms->origin, ms->lastorigin);
  ms->lasttime = AAS_Time();
}

// Whether the reachability followed so far is still worth following.
bool KeepReachability(BotMoveState *ms, const AASReachability &r, const BotGoal *goal, int travelflags,
                      const BotMoveResult *result) {
  const float now = AAS_Time();
  if (!(travelflags & AAS_TravelFlagOfType(r.traveltype))) return false;
  // A grapple is followed until its time runs out or a reset is flagged; the area and progress
  // tests below do not apply to it.
  if (r.traveltype == TRAVEL_GRAPPLEHOOK) return !(now > ms->reachability_time || (ms->moveflags & MSF_GRAPPLE_RESET));
  if (r.traveltype == TRAVEL_ELEVATOR || r.traveltype == TRAVEL_FUNCBOB) {
    // Standing on the bobbing model pushes the deadline 5 seconds ahead again, so a long ride does
    // not time out.
    if (result->flags & MRF_ON_BOBBING) ms->reachability_time = now + 5;
    return !(ms->areanum == r.areanum || now > ms->reachability_time);
  }
  // A reachability that ran out of time goes to the avoid slot for 8 seconds, so repeated failures
  // lead to another way being chosen.
  if (now > ms->reachability_time) AddAvoidReachability(ms, ms->lastreachnum, 8);
  if (ms->lastgoalareanum != goal->areanum || now > ms->reachability_time || ms->lastareanum != ms->areanum)
    return false;
  const float elapsed = now - ms->lasttime;
  // Progress test: the bot must have moved at 5 units per second or more since the last move.
  // After 0.1 seconds that is 0.5 units. If half a second or more has passed, the distance is not
  // tested.
  return elapsed >= 0.5f || Vec3_Distance(ms->origin, ms->lastorigin) >= 5 * elapsed;
}

void MoveInAir(BotMoveState *ms, int travelflags, BotMoveResult *result) {
  float end[3];
  // Looks back along the flight by two think times of velocity. Rising at 600 with a think time of
  // 0.1, the line ends 120 units below the bot.
  Vec3_MA(ms->origin, -2 * ms->thinktime, ms->velocity, end);
  int areas[16];
  float points[16][3];
  const int n = AAS_TraceAreas(ms->origin, end, areas, points, 16);
  bool jumppad = false, set = false;
  // Runs from the far end of the line, so the area nearest the start of the flight is tried first.
  for (int i = n - 1; i >= 0 && !set; i--) {
    const int area = areas[i];
    if (!(aasworld->areasettings[area].contents & AREACONTENTS_JUMPPAD)) continue;
    jumppad = true;
    BotGoal pad{};
    pad.areanum = ms->lastgoalareanum;
    const int r = NextReachabilityToGoal(ms, end, area, 0, 0, &pad, travelflags, TFL_JUMPPAD);
    if (r) {
      ms->lastreachnum = r;
      ms->lastareanum = area;
      set = true;
      break;
    }
    const AASAreaSettings &s = aasworld->areasettings[area];
    // No jump pad leads toward the last goal, so the first jump pad reachability leaving this area
    // is taken.
    for (int k = 0; k < s.numreachableareas; k++) {
      const int num = s.firstreachablearea + k;
      if (num > 0 && num < aasworld->reachabilitysize && aasworld->reachability[num].traveltype == TRAVEL_JUMPPAD) {
        ms->lastreachnum = num;
        ms->lastareanum = area;
        set = true;
        break;
      }
    }
  }
  if (jumppad && !set && Developer())
    bl_import.Print(PRT_MESSAGE, "client %d didn't find jumppad reachability\n", ms->client);
  // Also runs when no jump pad was found: a bot in the air after a jump or a fall goes on with the
  // reachability it was following.
  if (ms->lastreachnum) {
    AASReachability reach;
    AAS_ReachabilityByNumber(ms->lastreachnum, &reach);
    result->traveltype = reach.traveltype;
    const BotMoveResult r = BotTravelAir(ms, &reach);
    const int flags = result->flags;
    *result = r;
    // The handler's record replaces the whole result, so flags set earlier in the call are merged
    // back.
    result->flags |= flags;
  }
}

// Simulates the move before making it. A return of 0 means it was refused and no input was issued
// for it; 1 also covers a bot in the air.
int WalkInDirection(BotMoveState *ms, const float *dir, float speed, int type) {
  if (!(ms->moveflags & MSF_ON_GROUND)) {
    // After a barrier jump, forward input waits until the upward speed is below 50, near the top
    // of the jump.
    if ((ms->moveflags & MSF_BARRIER_JUMP) && ms->velocity[2] < 50) EA_Move(ms->client, dir, speed);
    return 1;
  }
  if (BotTryBarrierJump(ms, dir, speed)) return 1;
  ms->moveflags &= ~MSF_BARRIER_JUMP;
  float h[3] = {dir[0], dir[1], 0};
  Vec3_Normalize(h);
  // A gap ahead turns a walk into a jump, which the prediction below must then approve.
  if (!(type & BOT_MOVE_JUMP) && BotGapDistanceAhead(ms->origin, h, ms->entitynum) > 0) type |= BOT_MOVE_JUMP;
  const bool jumping = type & BOT_MOVE_JUMP;
  float cmdmove[3];
  Vec3_Scale(h, speed, cmdmove);
  if (jumping) cmdmove[2] = 400;
  const int presence = (type & BOT_MOVE_CROUCH) && !jumping ? PRESENCE_CROUCH : PRESENCE_NORMAL;
  float origin[3];
  Vec3_Copy(ms->origin, origin);
  origin[2] += 0.5f;
  AASClientMove move;
  memset(&move, 0, sizeof(move));
  // At 0.1 seconds a frame, a jump is followed for up to 3 seconds and a walk for 0.2.
  const int maxframes = jumping ? 30 : 2;
  AAS_PredictClientMovement(&move, ms->entitynum, origin, presence, 1, ms->velocity, cmdmove, jumping ? 1 : 2,
                            maxframes, 0.1f, jumping ? 0x3d : 0x3c, 0, 0);
  // A jump that uses up all its frames has found no landing.
  if (jumping && move.frames >= maxframes) return 0;
  if (move.stopevent & (PREDICT_STOP_LAVA | PREDICT_STOP_HARDLANDING)) return 0;
  if (move.stopevent & PREDICT_STOP_GROUND) {
    float v[3] = {move.velocity[0], move.velocity[1], 0};
    Vec3_Normalize(v);
    // After a stop on the ground, a gap just beyond the end point refuses the move, both along the
    // predicted velocity and along the wanted direction.
    if (BotGapDistanceAhead(move.endpos, v, ms->entitynum) > 0 || BotGapDistanceAhead(move.endpos, h, ms->entitynum) > 0)
      return 0;
  }
  float d[3] = {move.endpos[0] - ms->origin[0], move.endpos[1] - ms->origin[1], 0};
  // The predicted move must cover at least half of what the speed promises for one think. At speed
  // 400 and a think time of 0.1 that is 20 units; less means something is in the way.
  if (Vec3_Length(d) < speed * ms->thinktime * 0.5f) return 0;
  if (jumping) EA_Jump(ms->client);
  if (type & BOT_MOVE_CROUCH) EA_Crouch(ms->client);
  EA_Move(ms->client, h, speed);
  return 1;
}

int VisibleFrom(const float *from, const float *to, int passent) {
  const BotTrace tr = AAS_Trace(from, kZero, kZero, to, passent, AAS_MOVE_MASK);
  return tr.fraction >= 1 && !tr.startsolid && !tr.allsolid;
}

}  // namespace

void BotClearMoveResult(BotMoveResult *result) {
  memset(result, 0, sizeof(*result));
  // Zero is a valid entity number, so -1 stands for no blocking entity.
  result->blockentity = -1;
}

// Limits are in seconds. BotMoveToGoal and CheckMoverUnderneath add them to the current time to
// set the deadline. An unknown type is reported and gets 8.
int ReachabilityTimeLimit(const AASReachability *reach) {
  switch (reach->traveltype) {
    case TRAVEL_WALK: case TRAVEL_CROUCH: case TRAVEL_BARRIERJUMP: case TRAVEL_JUMP:
    case TRAVEL_WALKOFFLEDGE: case TRAVEL_SWIM: case TRAVEL_WATERJUMP: case TRAVEL_TELEPORT:
      return 5;
    case TRAVEL_LADDER: case TRAVEL_ROCKETJUMP:
      return 6;
    case TRAVEL_GRAPPLEHOOK:
      return 8;
    case TRAVEL_ELEVATOR: case TRAVEL_JUMPPAD: case TRAVEL_FUNCBOB:
      return 10;
    default:
      bl_import.Print(PRT_ERROR, "travel type %d not implemented yet\n", reach->traveltype);
      return 8;
  }
}

BotMoveState *BotMoveStateFromHandle(int handle) {
  return BotStateFromHandle(botmovestates, MAX_MOVESTATES, handle, "move state");
}

int BotSetupMoveAI(void) {
  // The mover types come from the map's entities, so those must be readable by now.
  BotSetBrushModelTypes();
  sv_step = LibVarValue("sv_step", "18");
  sv_maxbarrier = LibVarValue("sv_maxbarrier", "32");
  sv_gravity = LibVarValue("sv_gravity", "800");
  return BLERR_NOERROR;
}

void BotShutdownMoveAI(void) {
  for (int i = 1; i <= MAX_MOVESTATES; i++) {
    // Empty slots need no test, as FreeBotMemory ignores null.
    FreeBotMemory(botmovestates[i]);
    botmovestates[i] = nullptr;
  }
}

// Hands out the lowest free handle, from 1 to 64, or 0 when all are taken. The state starts
// zeroed: no reachability followed and nothing avoided.
int BotAllocMoveState(void) {
  for (int i = 1; i <= MAX_MOVESTATES; i++)
    if (!botmovestates[i]) {
      botmovestates[i] = (BotMoveState *)GetClearedBotMemory((int)sizeof(BotMoveState));
      return i;
    }
  return 0;
}

void BotFreeMoveState(int handle) {
  if (!BotMoveStateFromHandle(handle)) return;
  FreeBotMemory(botmovestates[handle]);
  // Marks the slot as free for reuse, and lets a later use of the old handle be reported.
  botmovestates[handle] = nullptr;
}

// Takes over the caller's view of the bot for this think. The route memory, such as the last
// reachability and the avoid slot, is left alone.
void BotInitMoveState(int handle, const BotInitMove *init) {
  BotMoveState *ms = BotMoveStateFromHandle(handle);
  if (!ms) return;
  Vec3_Copy(init->origin, ms->origin);
  Vec3_Copy(init->velocity, ms->velocity);
  Vec3_Copy(init->viewoffset, ms->viewoffset);
  ms->entitynum = init->entitynum;
  ms->client = init->client;
  ms->thinktime = init->thinktime;
  ms->presencetype = init->presencetype;
  Vec3_Copy(init->viewangles, ms->viewangles);
  ms->areanum = init->areanum;
  // These four flags follow the caller, set or cleared. The others, such as barrier jump and
  // grapple, belong to the movement code and survive from one think to the next.
  static const int kTaken[] = {MSF_ON_GROUND, MSF_WATER_JUMP, MSF_TELEPORTED, MSF_WALK};
  for (int bit : kTaken) {
    if (init->or_moveflags & bit)
      ms->moveflags |= bit;
    else
      ms->moveflags &= ~bit;
  }
}

void BotResetMoveState(int handle) {
  // The handle stays valid, but client and entity number are zeroed too, so BotInitMoveState must
  // run before the next move.
  if (BotMoveState *ms = BotMoveStateFromHandle(handle)) memset(ms, 0, sizeof(*ms));
}

// Forgets the avoided reachability and also the one being followed, so the next BotMoveToGoal
// chooses afresh.
void BotResetAvoidReach(int handle) {
  BotMoveState *ms = BotMoveStateFromHandle(handle);
  if (!ms) return;
  ms->avoidreach = 0;
  ms->avoidreachtries = 0;
  ms->lastareanum = 0;
  ms->lastgoalareanum = 0;
  ms->lastreachnum = 0;
}

// Ends the current avoidance at once and takes back one try, but keeps which reachability it was.
// Nothing happens if no time is set.
void BotResetLastAvoidReach(int handle) {
  BotMoveState *ms = BotMoveStateFromHandle(handle);
  if (!ms || ms->avoidreachtime <= 0) return;
  ms->avoidreachtime = 0;
  if (ms->avoidreachtries > 0) ms->avoidreachtries--;
}

// Empties the avoid slot but, unlike BotResetAvoidReach, leaves the reachability being followed.
void BotClearAvoidReach(int handle) {
  BotMoveState *ms = BotMoveStateFromHandle(handle);
  if (!ms) return;
  ms->avoidreach = 0;
  ms->avoidreachtries = 0;
}

void BotCheckMoveBlocked(BotMoveState *ms, const float *dir, int checkground, BotMoveResult *result) {
  float mins[3], maxs[3], end[3];
  AAS_PresenceTypeBoundingBox(ms->presencetype, mins, maxs);
  // For a mostly horizontal move the box is raised by a step at the bottom and lowered by 10 at
  // the top, so that a ledge the bot can step over does not count as blocking.
  if (fabsf(dir[2]) < 0.7f) {
    mins[2] += sv_step;
    maxs[2] -= 10;
  }
  Vec3_MA(ms->origin, 16, dir, end);
  BotTrace tr = AAS_Trace(ms->origin, mins, maxs, end, ms->entitynum, AAS_MOVE_MASK | CONTENTS_BODY_MASK);
  // Hitting the world is not reported here; blocking means an entity within 16 units.
  if (!tr.startsolid && tr.fraction < 1 && tr.ent != ENTNUM_WORLD_HIT && tr.ent != ENTNUM_NONE_HIT) {
    result->blocked = 1;
    result->blockentity = tr.ent;
    return;
  }
  // In an area without reachabilities the bot may be standing on an entity, which is then reported
  // as the obstacle. The box is fetched again because the test above may have shrunk it.
  if (checkground && ms->areanum > 0 && ms->areanum < aasworld->numareas && !AAS_AreaReachability(ms->areanum)) {
    AAS_PresenceTypeBoundingBox(ms->presencetype, mins, maxs);
    const float down[3] = {ms->origin[0], ms->origin[1], ms->origin[2] - 3};
    tr = AAS_Trace(ms->origin, mins, maxs, down, ms->entitynum, AAS_MOVE_MASK);
    if (!tr.startsolid && tr.fraction < 1 && tr.ent != ENTNUM_WORLD_HIT && tr.ent != ENTNUM_NONE_HIT) {
      result->blocked = 1;
      result->blockentity = tr.ent;
      result->flags |= MRF_ON_OBSTACLE;
    }
  }
}

// Traces up by the barrier height, forward by half a think's movement, then down to the starting
// height. It jumps when that finds a ledge too high to step onto; otherwise it returns 0 and
// issues no input.
int BotTryBarrierJump(BotMoveState *ms, const float *dir, float speed) {
  float up[3];
  Vec3_Copy(ms->origin, up);
  up[2] += sv_maxbarrier;
  AASTrace tr = AAS_TraceBoundingBox(ms->origin, up, PRESENCE_NORMAL, ms->entitynum);
  if (tr.startsolid || tr.endpos[2] - ms->origin[2] < sv_step) return 0;
  float h[3] = {dir[0], dir[1], 0}, start[3], end[3];
  Vec3_Normalize(h);
  Vec3_Copy(tr.endpos, start);
  Vec3_MA(start, ms->thinktime * speed * 0.5f, h, end);
  tr = AAS_TraceBoundingBox(start, end, PRESENCE_NORMAL, ms->entitynum);
  if (tr.startsolid) return 0;
  Vec3_Copy(tr.endpos, start);
  Vec3_Copy(start, end);
  end[2] = ms->origin[2];
  tr = AAS_TraceBoundingBox(start, end, PRESENCE_NORMAL, ms->entitynum);
  // With a step of 18, a ledge 24 units up is jumped while one 10 units up is left to normal
  // walking. A full fraction means the box came down to the old height without finding a ledge.
  if (tr.startsolid || tr.fraction >= 1 || tr.endpos[2] - ms->origin[2] < sv_step) return 0;
  EA_Jump(ms->client);
  EA_Move(ms->client, h, speed);
  ms->moveflags |= MSF_BARRIER_JUMP;
  return 1;
}

// Returns how far ahead the floor drops away, or 0 for no gap. It follows the floor in steps of 8
// units up to 96.
float BotGapDistanceAhead(const float *origin, const float *hordir, int entnum) {
  float end[3];
  Vec3_Copy(origin, end);
  end[2] -= 60;
  AASTrace tr = AAS_TraceBoundingBox(origin, end, PRESENCE_CROUCH, entnum);
  // There is no floor within 60 units under the starting point itself, so the gap begins here; 1
  // serves as a small positive distance.
  if (tr.fraction >= 1) return 1;
  float startz = tr.endpos[2] + 1;
  for (float d = 8; d <= 100; d += 8) {
    float start[3];
    Vec3_MA(origin, d, hordir, start);
    start[2] = startz + 24;
    Vec3_Copy(start, end);
    // Covers 24 units above the last floor height to 24 plus the barrier height below it, which is
    // 56 with a barrier of 32.
    end[2] -= 48 + sv_maxbarrier;
    tr = AAS_TraceBoundingBox(start, end, PRESENCE_CROUCH, entnum);
    if (tr.startsolid) continue;
    // The drop is measured from the previous floor, so slopes and stairs pass. With a step of 18
    // the limit is 26: going from 100 to 80 is fine, but from 80 to 50 is a gap.
    if (tr.endpos[2] < startz - sv_step - 8) {
      const float below[3] = {tr.endpos[0], tr.endpos[1], tr.endpos[2] - 20};
      // A drop into water or slime does not count as a gap.
      if (AAS_PointContents(below) & (CONTENTS_SLIME_BIT | CONTENTS_WATER_BIT)) return 0;
      return d;
    }
    startz = tr.endpos[2];
  }
  return 0;
}

// Simulates free flight for up to 50 ticks of 0.1 seconds, without collision, and gives the
// direction and speed that correct the landing point toward the target.
int BotPredictLandingMove(BotMoveState *ms, const float *velocity, const float *target, float *dir, float *speed) {
  float v[3], p[3];
  Vec3_Scale(velocity, 0.1f, v);
  Vec3_Copy(ms->origin, p);
  for (int tick = 0; tick < 50; tick++) {
    // The velocity is held in units per tick, so gravity is scaled by 0.1 twice: 800 becomes 8
    // units per tick for each tick.
    v[2] -= sv_gravity * 0.01f;
    float next[3];
    Vec3_Add(p, v, next);
    if (v[2] < 0 && next[2] < target[2]) {
      // Finds where within the tick the fall crosses the target's height. From 110 to 90 with a
      // target at 100, it is halfway.
      const float f = p[2] != next[2] ? (p[2] - target[2]) / (p[2] - next[2]) : 0;
      float landing[3];
      for (int k = 0; k < 3; k++) landing[k] = p[k] + (next[k] - p[k]) * f;
      Vec3_Subtract(target, landing, dir);
      const float dist = Vec3_Normalize(dir);
      *speed = 13 * (dist < 32 ? dist : 32);
      return 1;
    }
    Vec3_Copy(next, p);
  }
  // The flight did not come down to the target's height in 5 seconds, so there is no direction to
  // give.
  Vec3_Clear(dir);
  *speed = 400;
  return 0;
}

void BotMoveToGoal(BotMoveResult *result, int handle, const BotGoal *goal, int travelflags) {
  BotClearMoveResult(result);
  BotMoveState *ms = BotMoveStateFromHandle(handle);
  if (!ms) return;
  AASReachability reach;
  AAS_ReachabilityByNumber(ms->lastreachnum, &reach);
  // A hook still out while the followed reachability is no grapple is released. This comes before
  // the goal test, so it happens for a null goal too.
  if (reach.traveltype != TRAVEL_GRAPPLEHOOK &&
      ((ms->moveflags & MSF_GRAPPLE_ACTIVE) || ms->grapplevisible_time != 0)) {
    EA_Command(ms->client, "hookoff");
    ms->moveflags &= ~MSF_GRAPPLE_ACTIVE;
    ms->grapplevisible_time = 0;
  }
  if (!goal) {
    result->failure = 1;
    return;
  }
  ms->moveflags &= ~(MSF_SWIMMING | MSF_AGAINST_LADDER);
  // The ground flag is only added here; BotInitMoveState clears it from the caller's flags. The
  // swimming and ladder flags are worked out anew in this function.
  if (AAS_StandsOnGround(ms->origin, ms->presencetype, ms->entitynum)) ms->moveflags |= MSF_ON_GROUND;
  if (ms->moveflags & MSF_ON_GROUND) {
    bool stop = false;
    CheckMoverUnderneath(ms, result, &stop);
    // These early returns leave lastorigin and lasttime as they were.
    if (stop) return;
  }
  if (AAS_Swimming(ms->origin)) ms->moveflags |= MSF_SWIMMING;
  if (AAS_TouchingLadder(ms->origin, ms->areanum)) ms->moveflags |= MSF_AGAINST_LADDER;
  const float now = AAS_Time();

  // With no ground, water or ladder to push from, the bot steers its flight and no new route is
  // chosen.
  if (!(ms->moveflags & (MSF_ON_GROUND | MSF_SWIMMING | MSF_AGAINST_LADDER))) {
    MoveInAir(ms, travelflags, result);
  } else {
    if (!ms->areanum) {
      result->failure = 1;
      return;
    }
    if (ms->areanum == goal->areanum) {
      MoveInGoalArea(ms, goal, result);
      return;
    }
    int r = ms->lastreachnum;
    if (r) {
      AAS_ReachabilityByNumber(r, &reach);
      if (!KeepReachability(ms, reach, goal, travelflags, result)) r = 0;
    }
    if (!r) {
      r = NextReachabilityToGoal(ms, ms->origin, ms->areanum, ms->lastgoalareanum, ms->lastareanum, goal,
                                 travelflags, travelflags);
      // A new choice starts clean: an old grapple reset must not end it at once.
      ms->moveflags &= ~MSF_GRAPPLE_RESET;
      ms->reachareanum = ms->areanum;
      ms->jumpreach = 0;
      if (r) {
        AAS_ReachabilityByNumber(r, &reach);
        // The crossing time is doubled and scaled by 0.01. For a walk with a crossing time of 300,
        // the deadline is 100 + 5 + 6 = 111 seconds ahead.
        ms->reachability_time = now + 100 + ReachabilityTimeLimit(&reach) +
                                2 * AAS_TravelTimeInArea(ms->areanum, ms->origin, reach.start) * 0.01f;
        if (reach.traveltype == TRAVEL_LADDER)
          ms->reachability_time += 4;
        else
          AddAvoidReachability(ms, r, 3);
      }
    }
    // Stored before the travel handler runs, and also when nothing was found, so that the next
    // call searches again.
    ms->lastreachnum = r;
    ms->lastgoalareanum = goal->areanum;
    ms->lastareanum = ms->areanum;
    if (r) {
      AAS_ReachabilityByNumber(r, &reach);
      if (goal->flags & GOALF_DEBUG_ROUTE) {
        AAS_ClearShownDebugLines();
        AAS_DrawAreaFaces(ms->areanum, 1, 1);
        AAS_DrawAreaFaces(goal->areanum, 3, 1);
        AAS_DrawReachability(&reach);
        AAS_DrawAreaFaces(reach.areanum, 2, 1);
      }
      const int flags = result->flags;
      *result = BotTravelGround(ms, &reach);
      // Keeps the elevator or bobbing flag that CheckMoverUnderneath set before the handler's
      // record replaced the result.
      result->flags |= flags;
      if (!result->traveltype) result->traveltype = reach.traveltype;
    } else {
      result->failure = 1;
    }
  }
  // Being blocked brings the deadline nearer by ten think times, so a stuck bot gives up its
  // reachability much sooner than a moving one.
  if (result->blocked) ms->reachability_time -= 10 * ms->thinktime;
  Vec3_Copy(ms->origin, ms->lastorigin);
  ms->lasttime = now;
}

int BotMoveInDirection(int handle, const float *dir, float speed, int type) {
  BotMoveState *ms = BotMoveStateFromHandle(handle);
  if (!ms) return 0;
  // In water the direction keeps its vertical part and the move is issued without prediction. On
  // land WalkInDirection flattens it and may refuse.
  if (AAS_Swimming(ms->origin)) {
    float d[3];
    Vec3_Copy(dir, d);
    Vec3_Normalize(d);
    EA_Move(ms->client, d, speed);
    return 1;
  }
  return WalkInDirection(ms, dir, speed, type);
}

// Finds the point a given distance along the route ahead, starting with the reachability now
// followed. With a look-ahead of 300, a start 100 units away and a reachability 150 long, 50 units
// remain for the next leg. A return of 0 leaves the target unset.
int BotRouteLookaheadTarget(int handle, const BotGoal *goal, int travelflags, float lookahead, float *target) {
  BotMoveState *ms = BotMoveStateFromHandle(handle);
  if (!ms || !goal || !ms->lastreachnum) return 0;
  float point[3];
  Vec3_Copy(ms->origin, point);
  float left = lookahead;
  int reachnum = ms->lastreachnum, lastarea = ms->areanum;
  // walks along a segment; true when the look-ahead distance ends on it
  auto walk = [&](const float *to) {
    const float d = Vec3_Distance(point, to);
    if (d >= left) {
      float dir[3];
      Vec3_Subtract(to, point, dir);
      Vec3_Normalize(dir);
      Vec3_MA(point, left, dir, target);
      return true;
    }
    left -= d;
    Vec3_Copy(to, point);
    return false;
  };
  // The step limit ends the walk if the route should run in a circle.
  for (int steps = 0; reachnum && steps < 100; steps++) {
    AASReachability r;
    AAS_ReachabilityByNumber(reachnum, &r);
    if (walk(r.start)) return 1;
    // The look-ahead stops at the teleporter, since the far side is not a direction to look in
    // from here.
    if (r.traveltype == TRAVEL_TELEPORT) {
      Vec3_Copy(r.start, target);
      return 1;
    }
    if (r.traveltype != TRAVEL_ELEVATOR && r.traveltype != TRAVEL_JUMPPAD && r.traveltype != TRAVEL_FUNCBOB) {
      if (walk(r.end)) return 1;
    } else {
      // Distance on movers and jump pads is not counted; the walk goes on from their far end.
      Vec3_Copy(r.end, point);
    }
    if (r.areanum == goal->areanum) {
      // When the goal is nearer than the distance left, the goal itself is the target.
      if (!walk(goal->origin)) Vec3_Copy(goal->origin, target);
      return 1;
    }
    // Null leaves out the avoid slot, so this follows the plain route even where the bot itself
    // would be sent another way.
    const int next = NextReachabilityToGoal(nullptr, r.end, r.areanum, ms->lastgoalareanum, lastarea, goal,
                                            travelflags, travelflags);
    lastarea = r.areanum;
    reachnum = next;
  }
  return 0;
}

// Walks the route from the origin toward the goal and returns the first route point seen from the
// goal, ignoring the goal's own entity. It gives 0 when the route breaks off or 20 steps find
// none.
int BotFirstVisibleRoutePoint(const float *origin, int areanum, const BotGoal *goal, int travelflags,
                              float *target) {
  if (!goal || !areanum || !goal->areanum) return 0;
  float point[3];
  Vec3_Copy(origin, point);
  int area = areanum, lastarea = 0;
  for (int steps = 0; steps < 20; steps++) {
    // Passing the goal's area as the last goal area keeps the rule against turning back active
    // from step to step.
    const int r = NextReachabilityToGoal(nullptr, point, area, goal->areanum, lastarea, goal, travelflags,
                                         travelflags);
    if (!r) return 0;
    AASReachability reach;
    AAS_ReachabilityByNumber(r, &reach);
    if (VisibleFrom(goal->origin, reach.start, goal->entitynum)) {
      Vec3_Copy(reach.start, target);
      return 1;
    }
    // The end that lies in the goal's area is accepted even when it is not visible, as the route
    // ends there.
    if (VisibleFrom(goal->origin, reach.end, goal->entitynum) || reach.areanum == goal->areanum) {
      Vec3_Copy(reach.end, target);
      return 1;
    }
    lastarea = area;
    area = reach.areanum;
    Vec3_Copy(reach.end, point);
  }
  return 0;
}
