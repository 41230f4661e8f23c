// Reachability computation: the temporary links and their pool, the
// per-frame slices, the tests between areas and from map entities, the
// storing step, and the accessors over an area's reachabilities.
#pragma once

#include "botlib/aas_world.h"

enum {
  AAS_MAX_REACHABILITYSIZE = 128000,
  AAS_REACH_AREAS_PER_FRAME = 2000,
  AAS_REACH_MS_PER_FRAME = 1000,
  AREA_WEAPONJUMP = 0x4000,
};

// A reachability while it is being computed.
struct ReachabilityLink {
  int areanum, facenum, edgenum;
  float start[3], end[3];
  int traveltype;
  uint16_t traveltime;
  ReachabilityLink *next;
};

// The counters printed at the end of a computation.
enum aasReachKind_t {
  REACH_SWIM, REACH_EQUALFLOOR, REACH_STEP, REACH_BARRIER, REACH_WATERJUMP, REACH_WALKOFFLEDGE,
  REACH_JUMP, REACH_LADDER, REACH_WALK, REACH_TELEPORT, REACH_FUNCBOB, REACH_ELEVATOR,
  REACH_GRAPPLE, REACH_ROCKETJUMP, REACH_JUMPPAD, REACH_KINDS
};

struct WeaponJumpEntry {
  int areanum;
  float start[3], end[3];
};

// Computation state of the one world.
struct AASReachState {
  ReachabilityLink *pool;
  ReachabilityLink *freelinks;
  int linksInUse;
  ReachabilityLink **areareachability;  // list head per area, newest first
  float areasPerFrame, msPerFrame;
  int lastPercent;
  int counts[REACH_KINDS];
  WeaponJumpEntry *weaponjumps;  // per area
};
extern AASReachState aasreach;

void AAS_InitReachability(void);
int AAS_ContinueInitReachability(void);
ReachabilityLink *AAS_AllocReachabilityLink(void);
// A link from the pool with its fields set (travel time saturated); none
// when the pool is empty.
ReachabilityLink *AAS_NewReachabilityLink(int areanum, int facenum, int edgenum, const float *start,
                                         const float *end, int traveltype, int64_t traveltime);
// Pushes a link on the source area's list and counts it.
void AAS_AddReachability(int fromarea, ReachabilityLink *link, int kind);
int AAS_ReachabilityExists(int area1, int area2);

int AAS_AreaReachability(int areanum);
int AAS_NextAreaReachability(int areanum, int reachnum);
void AAS_ReachabilityByNumber(int num, AASReachability *reach);
int AAS_NextReachabilityOfModel(int num, int modelnum);
int AAS_AreaLadder(int areanum);
int AAS_AreaDoNotEnter(int areanum);
int AAS_AreaDoNotEnterLarge(int areanum);
int AAS_AreaJumpPad(int areanum);
int AAS_AreaGrounded(int areanum);
int AAS_AreaSwim(int areanum);
int AAS_AreaCrouch(int areanum);  // 1 when the area does not allow standing

// Shared geometry (aas_reach_geom.cpp).
float AAS_FaceArea(int facenum);
void AAS_FaceCenter(int facenum, float *center);
float AAS_FallDelta(float height);
int AAS_FallPenalty(float height);  // 0, 400 or 1300
float AAS_MaxJumpHeight(void);
float AAS_MaxJumpDistance(void);
float AAS_ClosestEdgePoints(const float *v1, const float *v2, const float *v3, const float *v4,
                            const AASPlane *plane1, const AASPlane *plane2, float *beststart1,
                            float *bestend1, float *beststart2, float *bestend2, float bestdist);
int AAS_BestReachableArea(const float *origin, const float *mins, const float *maxs,
                          float *goalorigin);
// Saturating travel time: negative values give 0, large ones 65535.
uint16_t AAS_TravelTime(int64_t t);

// Tests between two areas (aas_reach_tests.cpp).
int AAS_Reachability_Swim(int area1, int area2);
int AAS_Reachability_EqualFloorHeight(int area1, int area2);
int AAS_Reachability_Step_Barrier_WaterJump_WalkOffLedge(int area1, int area2);
int AAS_Reachability_Ladder(int area1, int area2);
int AAS_Reachability_Jump(int area1, int area2);
int AAS_Reachability_WalkOffLedge(int areanum);

// Tests from map entities (aas_reach_entities.cpp).
void AAS_Reachability_WeaponJumpSources(void);
void AAS_Reachability_Teleport(void);
void AAS_Reachability_Elevator(void);
void AAS_Reachability_FuncBobbing(void);
void AAS_Reachability_JumpPad(void);
void AAS_ShutdownReachability(void);
// Gives a link back to the pool (zeroed).
void AAS_FreeReachabilityLink(ReachabilityLink *link);
// Temporary links from every area's ground faces to a polygon (boarding) or
// from the polygon to them; the list is the caller's to free.
ReachabilityLink *AAS_FindFaceReachabilities(const float (*corners)[3], int count,
                                             const AASPlane *plane, int boarding);
