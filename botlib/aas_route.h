// Routing: travel flags, per-area crossing times, the area and portal
// routing caches built on demand under a memory limit and a per-frame
// budget, travel-time queries and the routing flags that block areas.
#pragma once

#include "botlib/aas_world.h"

#include <cstdint>

enum {
  TFL_INVALID = 0x1,
  TFL_WALK = 0x2,
  TFL_LADDER = 0x20,
  TFL_JUMPPAD = 0x40000,
  TFL_AIR = 0x80000,
  TFL_WATER = 0x100000,
  TFL_SLIME = 0x200000,
  TFL_LAVA = 0x400000,
  TFL_DONOTENTER = 0x800000,
  TFL_FUNCBOB = 0x1000000,
  TFL_DONOTENTER_LARGE = 0x2000000,
  TFL_TIMED_0x800 = 0x4000000,
  TFL_TIMED_0x1000 = 0x8000000,
  TFL_CLUSTER_MASKED = 0x1e000000,  // honoured in a cluster only once its mask opened
};

enum {
  AREA_ROUTING_DISABLE_BITS = 0x1f8,
  AREA_TIMED_0x800 = 0x800,
  AREA_TIMED_0x1000 = 0x1000,
};

// An area cache (entries per cluster area) or a portal cache (entries per
// portal). Reachability offsets are kept whole: an area may have more than
// 256 reachabilities.
struct AASRoutingCache {
  int size;  // bytes counted against the limit
  float time;
  int cluster;
  int areanum;
  float origin[3];
  float starttraveltime;
  int travelflags;
  AASRoutingCache *prev, *next;
  int64_t linknum;  // order of linking, for the age order
  int aged;         // 0 not in the age order, 1 as an area cache, 2 as a portal cache
  int n;
  uint16_t *traveltimes;
  uint16_t *reachabilities;
};

struct AASRoutingUpdate {
  int cluster;
  int areanum;
  float start[3];
  int tmptraveltime;
  const uint16_t *areatraveltimes;
  int inlist;
  AASRoutingUpdate *next, *prev;
};

struct AASReversedLink {
  int linknum;
  int areanum;
  AASReversedLink *next;
};

struct AASReversedReachability {
  int numlinks;
  AASReversedLink *first;
};

// A portal of a cluster as the portal flood walks it: the portal, its
// cluster area number in the cluster, the cluster on its other side.
struct AASClusterPortal {
  int portal;
  int clusterareanum;
  int othercluster;
};

struct AASRouting {
  int ready;  // tables built
  int travelflagfortype[32];
  AASRoutingUpdate *areaupdate;    // numareas
  AASRoutingUpdate *portalupdate;  // numportals + 1
  AASReversedReachability *reversedreachability;
  AASReversedLink *reversedlinks;
  uint16_t ***areatraveltimes;  // [area][reach index][reversed index]
  uint16_t *portalmaxtraveltimes;
  AASRoutingCache ***clusterareacache;  // [cluster][cluster area]
  AASRoutingCache **portalcache;        // [area]
  int *clusterroutingmask;              // [cluster]
  AASClusterPortal *clusterportals;     // per cluster a run, in its portal order
  int *firstclusterportal;              // [cluster + 1]: run of cluster c from [c] to [c + 1]
  int routingcachesize;
  int maxroutingcachesize;
  int frameroutingbudget;
  int frameroutingupdates;
  int numareacacheupdates, numportalcacheupdates;
};
extern AASRouting aasroute;

// The first-in first-out work list of the routing floods.
struct AASUpdateList {
  AASRoutingUpdate *first = nullptr, *last = nullptr;
  void Append(AASRoutingUpdate *u);  // nothing when already listed
  AASRoutingUpdate *TakeFront();
};

int AAS_TravelFlagOfType(int traveltype);
int AAS_ContentsTravelFlags(int areanum);
int AAS_AreaContentsTravelFlags(int areanum);
// Whether travel flags let a route enter the area: every kind flag of it
// (air, do-not-enter, liquid) must be among them.
int AAS_AreaKindAllowed(int areanum, int travelflags);
int AAS_TravelTimeInArea(int areanum, const float *start, const float *end);
int AAS_ClusterAreaNum(int cluster, int areanum);

void AAS_InitRouting(void);
void AAS_FreeRoutingCaches(void);
void AAS_ResetRoutingUpdates(void);
void AAS_InitTimedAreaFlags(void);
void AAS_ExpireTimedAreaFlags(void);

AASRoutingCache *AAS_GetAreaRoutingCache(int clusternum, int areanum, int travelflags, int forceUpdate);
int AAS_AreaTravelTimeToGoalArea(int areanum, const float *origin, int goalareanum, int travelflags,
                                 int *traveltime, int *reachnum);
int AAS_AreaTravelTime(int areanum, const float *origin, int goalareanum, int travelflags);
int AAS_AreaReachabilityToGoalArea(int areanum, const float *origin, int goalareanum, int travelflags);

int AAS_EnableRoutingArea(int areanum, int enable);
void AAS_ReenableRoutingAreas(void);
void AAS_RemoveRoutingCacheInCluster(int clusternum);
void AAS_RemoveRoutingCacheUsingArea(int areanum);
void AAS_OpenClusterRoutingMask(int areanum);
int AAS_FreeOldestCache(void);

// Cache records (also read back from the route cache file).
AASRoutingCache *AAS_AllocRoutingCache(int numtraveltimes);
void AAS_FreeRoutingCache(AASRoutingCache *cache);
void AAS_LinkCache(AASRoutingCache **head, AASRoutingCache *cache);
// The age order (aas_routeage.cpp): a linked cache enters it, a freed one
// leaves it, a use moves it; the oldest is the one the scan rule of freeing
// would find.
void AAS_AgeLinked(AASRoutingCache *cache, bool portal);
void AAS_AgeForget(AASRoutingCache *cache);
void AAS_AgeTouch(AASRoutingCache *cache, float time);
AASRoutingCache *AAS_AgeOldest(bool portal);
void AAS_AgeClear(void);
