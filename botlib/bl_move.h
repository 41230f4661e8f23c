// Movement AI: move states, moving toward a goal by reachability, the area a
// bot counts as being in, and the travel-type handlers.
#pragma once

#include "botlib/aas_file.h"
#include "botlib/ai_goal.h"
#include "interfaces/botlib_api.h"

#include <cstdint>

enum {
  MSF_BARRIER_JUMP = 0x1,
  MSF_ON_GROUND = 0x2,
  MSF_SWIMMING = 0x4,
  MSF_AGAINST_LADDER = 0x8,
  MSF_WATER_JUMP = 0x10,
  MSF_TELEPORTED = 0x20,
  MSF_GRAPPLE_ACTIVE = 0x40,
  MSF_GRAPPLE_RESET = 0x80,
  MSF_WALK = 0x100,
};

enum {
  MRF_MOVEMENT_VIEW = 0x1,
  MRF_SWIM_VIEW = 0x2,
  MRF_WAITING = 0x4,
  MRF_VIEW_SET = 0x8,
  MRF_MOVEMENT_WEAPON = 0x10,
  MRF_ON_OBSTACLE = 0x20,
  MRF_ON_BOBBING = 0x40,
  MRF_ON_ELEVATOR = 0x80,
};

enum {
  MAX_MOVESTATES = 64,
  BOT_MOVE_CROUCH = 0x2,
  BOT_MOVE_JUMP = 0x4,
  TRAVEL_CROUCH = 3,
  TRAVEL_GRAPPLEHOOK = 14,
  ENTNUM_WORLD_HIT = 1022,
  ENTNUM_NONE_HIT = 1023,
};

// Filled by the game module every think; 72 bytes.
struct BotInitMove {
  float origin[3];
  float velocity[3];
  float viewoffset[3];
  int32_t entitynum;
  int32_t client;
  float thinktime;
  int32_t presencetype;
  float viewangles[3];
  int32_t or_moveflags;
  int32_t areanum;
};
static_assert(sizeof(BotInitMove) == 72, "BotInitMove layout");

// 52 bytes.
struct BotMoveResult {
  int32_t failure;
  int32_t type;
  int32_t blocked;
  int32_t blockentity;
  int32_t traveltype;
  int32_t flags;
  int32_t weapon;
  float movedir[3];
  float ideal_viewangles[3];
};
static_assert(sizeof(BotMoveResult) == 52, "BotMoveResult layout");

struct BotMoveState {
  float origin[3], velocity[3], viewoffset[3];
  int entitynum, client;
  float thinktime;
  int presencetype;
  float viewangles[3];
  int areanum;
  int lastareanum;
  int lastgoalareanum;
  int lastreachnum;
  float lastorigin[3];
  float lasttime;
  int reachareanum;
  int moveflags;
  int jumpreach;
  float grapplevisible_time;
  float lastgrappledist;
  float reachability_time;
  int avoidreach;
  float avoidreachtime;
  int avoidreachtries;
};

int BotSetupMoveAI(void);
void BotShutdownMoveAI(void);
void BotSetBrushModelTypes(void);
// 1 func_plat, 2 func_bobbing, 0 otherwise (also for numbers outside 0..255).
int BotModelMoverType(int modelnum);
// The point's own area when it has reachabilities, else a nearby visible one.
int NearbyReachableArea(const float *origin);
int BotReachabilityArea(const float *origin, int client);

int BotAllocMoveState(void);
void BotFreeMoveState(int handle);
BotMoveState *BotMoveStateFromHandle(int handle);
void BotInitMoveState(int handle, const BotInitMove *initmove);
void BotResetMoveState(int handle);
void BotMoveToGoal(BotMoveResult *result, int handle, const BotGoal *goal, int travelflags);
int BotMoveInDirection(int handle, const float *dir, float speed, int type);
void BotResetAvoidReach(int handle);
void BotResetLastAvoidReach(int handle);
void BotClearAvoidReach(int handle);
int BotRouteLookaheadTarget(int handle, const BotGoal *goal, int travelflags, float lookahead, float *target);
int BotFirstVisibleRoutePoint(const float *origin, int areanum, const BotGoal *goal, int travelflags,
                              float *target);
void BotLibFillMoveExport(botlib_export_t *table);

// The reachability from the area that leads quickest to the goal under the
// travel flags, moving only by the allowed ones; the move state's avoid slot
// is honoured when one is given.
int NextReachabilityToGoal(const BotMoveState *ms, const float *origin, int areanum, int lastgoalareanum,
                           int lastareanum, const BotGoal *goal, int travelflags, int allowed);

// Shared by the travel-type handlers (bl_move_travel.cpp).
void BotClearMoveResult(BotMoveResult *result);
int ReachabilityTimeLimit(const AASReachability *reach);
void BotCheckMoveBlocked(BotMoveState *ms, const float *dir, int checkground, BotMoveResult *result);
int BotTryBarrierJump(BotMoveState *ms, const float *dir, float speed);
float BotGapDistanceAhead(const float *origin, const float *hordir, int entnum);
int BotPredictLandingMove(BotMoveState *ms, const float *velocity, const float *target, float *dir,
                          float *speed);
BotMoveResult BotTravelGround(BotMoveState *ms, const AASReachability *reach);
BotMoveResult BotTravelAir(BotMoveState *ms, const AASReachability *reach);
