// Routing caches and travel-time queries.
#include "botlib/aas_route.h"

#include "botlib/aas_reach.h"
#include "botlib/aas_sample.h"
#include "botlib/aas_vis.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"
#include "core/common.h"
#include "core/mathlib.h"

#include <cstring>

// The tables built by AAS_InitRouting and the caches filled by queries live in this one object.
// AAS_FreeRoutingCaches zeroes it, which also clears ready and so blocks route queries.
AASRouting aasroute;

void AASUpdateList::Append(AASRoutingUpdate *u) {
  // An entry that is already waiting keeps its place. Callers write the new time into it before
  // appending, so it is processed once with the latest values instead of being queued twice.
  if (u->inlist) return;
  u->next = nullptr;
  u->prev = last;
  if (last)
    last->next = u;
  else
    first = u;
  last = u;
  u->inlist = 1;
}

// The list must not be empty, which both flood loops ensure by testing first. Clearing inlist
// allows the entry to be queued again if a faster route to it turns up later.
AASRoutingUpdate *AASUpdateList::TakeFront() {
  AASRoutingUpdate *u = first;
  first = u->next;
  if (first)
    first->prev = nullptr;
  else
    last = nullptr;
  u->inlist = 0;
  return u;
}

namespace {

// Indexed by travel type, so type 4 gives 0x8. Types 0, 1 and 20 to 31 share the value 0x1.
constexpr int kTravelFlags[32] = {
    0x1,      0x1,      0x2,      0x4,      0x8,       0x10,     0x20,    0x80,
    0x100,    0x200,    0x400,    0x800,    0x1000,    0x2000,   0x4000,  0x8000,
    0x10000,  0x20000,  0x40000,  0x1000000, 0x1,      0x1,      0x1,     0x1,
    0x1,      0x1,      0x1,      0x1,      0x1,       0x1,      0x1,     0x1,
};

// Times are stored in 16 bits. A sum of 70000 is held at 65535, where a plain cast would wrap it
// to 4464 and make a very long route look short.
uint16_t Saturate16(int t) { return (uint16_t)(t < 0 ? 0 : t > 0xffff ? 0xffff : t); }

// Area 0 is refused along with negative and too large numbers.
int InRange(int areanum) { return areanum > 0 && areanum < aasworld->numareas; }

void InitTravelFlags(void) {
  for (int i = 0; i < 32; i++) aasroute.travelflagfortype[i] = kTravelFlags[i];
}

// Builds, for each area, the list of reachabilities that lead into it. The floods start at the
// goal and work backwards, so they need incoming links where the world data stores outgoing ones.
void CreateReversedReachability(void) {
  const int numareas = aasworld->numareas;
  aasroute.reversedreachability =
      (AASReversedReachability *)GetClearedBotMemory(numareas * (int)sizeof(AASReversedReachability));
  // Counts the links first so that they fit in one block. The total is an upper bound, because
  // links with a bad range or target are skipped while filling.
  int total = 0;
  for (int i = 1; i < numareas; i++) total += aasworld->areasettings[i].numreachableareas > 0
                                                  ? aasworld->areasettings[i].numreachableareas
                                                  : 0;
  aasroute.reversedlinks =
      (AASReversedLink *)GetClearedBotMemory((total > 0 ? total : 1) * (int)sizeof(AASReversedLink));
  int used = 0;
  for (int i = 1; i < numareas; i++) {
    const AASAreaSettings &s = aasworld->areasettings[i];
    if (s.numreachableareas <= 0) continue;
    if (s.firstreachablearea < 0 || s.firstreachablearea >= aasworld->reachabilitysize) {
      Com_Print("^1WARNING: settings->firstreachablearea out of range\n");
      continue;
    }
    for (int j = 0; j < s.numreachableareas; j++) {
      const int n = s.firstreachablearea + j;
      if (n >= aasworld->reachabilitysize) break;
      const AASReachability &r = aasworld->reachability[n];
      if (r.areanum < 0 || r.areanum >= numareas) {
        Com_Print("^1WARNING: reach->areanum out of range\n");
        continue;
      }
      AASReversedLink *link = &aasroute.reversedlinks[used++];
      link->linknum = n;
      link->areanum = i;
      AASReversedReachability &rev = aasroute.reversedreachability[r.areanum];
      // New links go to the front. A link's position in this list is also its column in
      // areatraveltimes, so the list must keep its order once those times have been computed.
      link->next = rev.first;
      rev.first = link;
      rev.numlinks++;
    }
  }
}

// Gives an area a table with one row per outgoing link and one column per incoming link. A cell
// holds the time to cross the area from where the incoming link ends to where the outgoing one
// starts.
void CalculateAreaTravelTimes(void) {
  const int numareas = aasworld->numareas;
  aasroute.areatraveltimes = (uint16_t ***)GetClearedBotMemory(numareas * (int)sizeof(uint16_t **));
  for (int i = 1; i < numareas; i++) {
    const AASAreaSettings &s = aasworld->areasettings[i];
    // An area without a valid range of outgoing links keeps a null table. Code that follows routes
    // through it has to test for that.
    if (s.numreachableareas <= 0 || s.firstreachablearea < 0 ||
        s.firstreachablearea + s.numreachableareas > aasworld->reachabilitysize)
      continue;
    const AASReversedReachability &rev = aasroute.reversedreachability[i];
    const int cols = rev.numlinks > 0 ? rev.numlinks : 1;
    uint16_t **rows = (uint16_t **)GetClearedBotMemory(s.numreachableareas * (int)sizeof(uint16_t *));
    for (int j = 0; j < s.numreachableareas; j++) {
      rows[j] = (uint16_t *)GetClearedBotMemory(cols * (int)sizeof(uint16_t));
      const AASReachability &out = aasworld->reachability[s.firstreachablearea + j];
      int k = 0;
      for (const AASReversedLink *l = rev.first; l; l = l->next, k++) {
        const AASReachability &in = aasworld->reachability[l->linknum];
        rows[j][k] = Saturate16(AAS_TravelTimeInArea(i, in.end, out.start));
      }
    }
    aasroute.areatraveltimes[i] = rows;
  }
}

// Stores the slowest crossing of each portal area, the largest cell of its table. Portal routes
// add this one figure because they do not record which pair of links is used inside the portal.
void InitPortalMaxTravelTimes(void) {
  const int n = aasworld->numportals > 0 ? aasworld->numportals : 1;
  aasroute.portalmaxtraveltimes = (uint16_t *)GetClearedBotMemory(n * (int)sizeof(uint16_t));
  for (int p = 0; p < aasworld->numportals; p++) {
    const int area = aasworld->portals[p].areanum;
    if (!InRange(area) || !aasroute.areatraveltimes[area]) continue;
    const AASAreaSettings &s = aasworld->areasettings[area];
    const int cols = aasroute.reversedreachability[area].numlinks;
    int best = 0;
    for (int j = 0; j < s.numreachableareas; j++)
      for (int k = 0; k < cols; k++)
        if (aasroute.areatraveltimes[area][j][k] > best) best = aasroute.areatraveltimes[area][j][k];
    aasroute.portalmaxtraveltimes[p] = (uint16_t)best;
  }
}

// The portals each cluster's portal flood step walks: those inside the
// portal index with a usable number whose cluster area number counts in the
// cluster, in the cluster's portal order.
void InitClusterPortals(void) {
  const int nc = aasworld->numclusters > 0 ? aasworld->numclusters : 1;
  aasroute.firstclusterportal = (int *)GetClearedBotMemory((nc + 1) * (int)sizeof(int));
  int total = 0;
  // The first pass only counts, the block is then allocated, and the second pass fills it. Both
  // passes must apply the same tests, or the fill would not match the size.
  for (int pass = 0; pass < 2; pass++) {
    int used = 0;
    for (int c = 0; c < aasworld->numclusters; c++) {
      if (pass) aasroute.firstclusterportal[c] = used;
      const AASCluster &cluster = aasworld->clusters[c];
      // Cluster 0 gets an empty range, since the c > 0 test keeps its loop from starting.
      for (int i = 0; c > 0 && i < cluster.numportals; i++) {
        const int pi = cluster.firstportal + i;
        if (pi < 0 || pi >= aasworld->portalindexsize) break;
        const int p = aasworld->portalindex[pi];
        if (p <= 0 || p >= aasworld->numportals) continue;
        const AASPortal &portal = aasworld->portals[p];
        const int ca = AAS_ClusterAreaNum(c, portal.areanum);
        if (ca < 0 || ca >= cluster.numreachabilityareas) continue;
        if (pass) {
          AASClusterPortal &cp = aasroute.clusterportals[used];
          cp.portal = p;
          cp.clusterareanum = ca;
          // The cluster on the far side of the portal, where the portal flood continues after
          // passing through.
          cp.othercluster = portal.frontcluster == c ? portal.backcluster : portal.frontcluster;
        }
        used++;
      }
    }
    // Closes the last range. The portals of cluster c run from entry c up to entry c + 1, which is
    // why one entry more than the number of clusters is allocated.
    if (pass) aasroute.firstclusterportal[aasworld->numclusters > 0 ? aasworld->numclusters : 0] = used;
    total = used;
    if (!pass)
      aasroute.clusterportals =
          (AASClusterPortal *)GetClearedBotMemory((total > 0 ? total : 1) * (int)sizeof(AASClusterPortal));
  }
}

void InitClusterAreaCache(void) {
  const int nc = aasworld->numclusters > 0 ? aasworld->numclusters : 1;
  aasroute.clusterareacache = (AASRoutingCache ***)GetClearedBotMemory(nc * (int)sizeof(AASRoutingCache **));
  for (int c = 0; c < aasworld->numclusters; c++) {
    const int n = aasworld->clusters[c].numareas > 0 ? aasworld->clusters[c].numareas : 1;
    aasroute.clusterareacache[c] = (AASRoutingCache **)GetClearedBotMemory(n * (int)sizeof(AASRoutingCache *));
  }
  aasroute.portalcache =
      (AASRoutingCache **)GetClearedBotMemory(aasworld->numareas * (int)sizeof(AASRoutingCache *));
  // The masks start at zero, which makes AAS_GetAreaRoutingCache drop the masked travel flags for
  // a cluster until its mask is opened.
  aasroute.clusterroutingmask = (int *)GetClearedBotMemory(nc * (int)sizeof(int));
}

// Takes the cache out of its list without freeing it. The head must be that of the list holding
// the cache, because a cache without a predecessor overwrites it.
void UnlinkCache(AASRoutingCache **head, AASRoutingCache *cache) {
  if (cache->prev)
    cache->prev->next = cache->next;
  else
    *head = cache->next;
  if (cache->next) cache->next->prev = cache->prev;
  cache->prev = cache->next = nullptr;
}

void FreeCacheList(AASRoutingCache **head) {
  while (*head) {
    AASRoutingCache *c = *head;
    *head = c->next;
    AAS_FreeRoutingCache(c);
  }
}

// The list head of an area cache (cluster, cluster area).
AASRoutingCache **AreaCacheHead(int cluster, int clusterareanum) {
  // Returns null for a number outside the tables. Cluster 0 is refused too, so a request for it
  // ends without a cache.
  if (cluster <= 0 || cluster >= aasworld->numclusters) return nullptr;
  if (clusterareanum < 0 || clusterareanum >= aasworld->clusters[cluster].numareas) return nullptr;
  return &aasroute.clusterareacache[cluster][clusterareanum];
}

// Fills one cache with the time from each reached area of a cluster to the goal area. It starts at
// the goal, follows incoming links backwards, and queues an area again when a faster time is
// found, until no time improves.
void UpdateAreaRoutingCache(AASRoutingCache *cache) {
  aasroute.numareacacheupdates++;
  const AASCluster &cluster = aasworld->clusters[cache->cluster];
  const int k = AAS_ClusterAreaNum(cache->cluster, cache->areanum);
  if (k < 0 || k >= cluster.numreachabilityareas) return;
  static const uint16_t noRow[1] = {0};
  AASRoutingUpdate *goal = &aasroute.areaupdate[cache->areanum];
  goal->areanum = cache->areanum;
  goal->tmptraveltime = (int)cache->starttraveltime;
  goal->areatraveltimes = aasroute.areatraveltimes[cache->areanum] ? aasroute.areatraveltimes[cache->areanum][0]
                                                                   : noRow;
  // The goal starts at a nonzero time because 0 in this array means that no route has been found.
  cache->traveltimes[k] = (uint16_t)(int)cache->starttraveltime;
  AASUpdateList work;
  goal->inlist = 0;
  work.Append(goal);
  while (work.first) {
    AASRoutingUpdate *cur = work.TakeFront();
    const AASAreaSettings &here = aasworld->areasettings[cur->areanum];
    // no route steps into a disabled area or one of a kind the flags leave out
    if (here.areaflags & AREA_DISABLED) continue;
    // An area stopped here or by the test above keeps the time it was given, so a route can still
    // start in it. Only the links leading into it are not followed.
    if (!AAS_AreaKindAllowed(cur->areanum, cache->travelflags)) continue;
    int i = 0;
    // The column counter advances in the loop header, so it stays in step with the list even when
    // a link is skipped by continue.
    for (const AASReversedLink *l = aasroute.reversedreachability[cur->areanum].first; l; l = l->next, i++) {
      const AASReachability &r = aasworld->reachability[l->linknum];
      if (!(cache->travelflags & AAS_TravelFlagOfType(r.traveltype))) continue;
      const int s = l->areanum;
      const AASAreaSettings &src = aasworld->areasettings[s];
      // Areas of another cluster are left out. A negative cluster number marks a portal, which may
      // pass on to the number check below.
      if (src.cluster != cache->cluster && src.cluster >= 0) continue;
      const int m = AAS_ClusterAreaNum(cache->cluster, s);
      if (m < 0 || m >= cluster.numreachabilityareas) continue;
      // Adds crossing the current area from this incoming link, the link itself, and the time from
      // there to the goal: 20 + 5 + 100 gives 125. An area marked to be avoided raises that to
      // 1125, so it is used only when other ways cost even more.
      int t = cur->areatraveltimes[i] + r.traveltime + cur->tmptraveltime;
      if (here.areaflags & AREA_AVOID)
        t += 1000;
      else if (((here.areaflags & AREA_TIMED_0x800) && (cache->travelflags & TFL_TIMED_0x800)) ||
               ((here.areaflags & AREA_TIMED_0x1000) && (cache->travelflags & TFL_TIMED_0x1000)))
        t += 200;
      t = Saturate16(t);
      aasroute.frameroutingupdates++;
      if (!aasroute.areatraveltimes[s]) continue;
      // Only a strictly faster time replaces a stored one. Equal times do not requeue the area,
      // which is also what lets the loop come to an end.
      if (cache->traveltimes[m] && cache->traveltimes[m] <= t) continue;
      cache->traveltimes[m] = (uint16_t)t;
      // Stored as an offset from the area's first reachability so that it fits in 16 bits. Readers
      // must add firstreachablearea again.
      cache->reachabilities[m] = (uint16_t)(l->linknum - src.firstreachablearea);
      AASRoutingUpdate *next = &aasroute.areaupdate[s];
      next->areanum = s;
      next->tmptraveltime = t;
      // Selects the row of the link just chosen, so that expanding this area later charges the
      // crossing from an incoming link to that link.
      next->areatraveltimes = aasroute.areatraveltimes[s][l->linknum - src.firstreachablearea];
      work.Append(next);
    }
  }
}

// Does the same search one level up, hopping from portal to portal. An area cache gives the times
// inside a cluster, and the flood goes on in the cluster behind each portal it improves.
void UpdatePortalRoutingCache(AASRoutingCache *cache) {
  aasroute.numportalcacheupdates++;
  // The entry after the last portal is reserved for the goal, which need not be a portal.
  // AAS_InitRouting allocates one extra entry for it.
  AASRoutingUpdate *start = &aasroute.portalupdate[aasworld->numportals];
  start->cluster = cache->cluster;
  start->areanum = cache->areanum;
  start->tmptraveltime = (int)cache->starttraveltime;
  start->inlist = 0;
  AASUpdateList work;
  work.Append(start);
  while (work.first) {
    AASRoutingUpdate *cur = work.TakeFront();
    if (cur->cluster <= 0 || cur->cluster >= aasworld->numclusters) continue;
    // Forces the build regardless of the frame budget. A portal cache is kept and reused, so
    // leaving out a cluster here would store an incomplete result.
    AASRoutingCache *areacache = AAS_GetAreaRoutingCache(cur->cluster, cur->areanum, cache->travelflags, 1);
    if (!areacache) continue;
    const AASClusterPortal *cp = aasroute.clusterportals + aasroute.firstclusterportal[cur->cluster];
    const AASClusterPortal *end = aasroute.clusterportals + aasroute.firstclusterportal[cur->cluster + 1];
    for (; cp < end; cp++) {
      const int t0 = areacache->traveltimes[cp->clusterareanum];
      if (!t0) continue;
      const int p = cp->portal;
      const int t = Saturate16(t0 + cur->tmptraveltime);
      if (cache->traveltimes[p] && cache->traveltimes[p] <= t) continue;
      cache->traveltimes[p] = (uint16_t)t;
      cache->reachabilities[p] = areacache->reachabilities[cp->clusterareanum];
      AASRoutingUpdate *next = &aasroute.portalupdate[p];
      next->cluster = cp->othercluster;
      next->areanum = aasworld->portals[p].areanum;
      // Whoever arrives from the next cluster must also cross the portal area, so its slowest
      // crossing is added. With t = 300 and a crossing of 40, the flood continues from 340, while
      // the stored time stays 300.
      next->tmptraveltime = t + aasroute.portalmaxtraveltimes[p];
      work.Append(next);
    }
  }
}

// Looks in the goal area's list for the same travel flags and builds the cache if there is none.
// The cluster number is not compared, because the caller derives it from the goal area.
AASRoutingCache *GetPortalRoutingCache(int clusternum, int areanum, int travelflags) {
  AASRoutingCache *cache = aasroute.portalcache[areanum];
  for (; cache; cache = cache->next)
    if (cache->travelflags == travelflags) break;
  if (!cache) {
    cache = AAS_AllocRoutingCache(aasworld->numportals);
    cache->cluster = clusternum;
    cache->areanum = areanum;
    Vec3_Copy(aasworld->areas[areanum].center, cache->origin);
    cache->starttraveltime = 1;
    cache->travelflags = travelflags;
    AAS_LinkCache(&aasroute.portalcache[areanum], cache);
    UpdatePortalRoutingCache(cache);
  }
  AAS_AgeTouch(cache, AAS_Time());
  return cache;
}

int Developer(void) { return bl_globals.developer || LibVarGetValue("bot_developer"); }

}  // namespace

int AAS_TravelFlagOfType(int traveltype) {
  // An unknown travel type gets the invalid flag, which keeps the table lookup inside its 32
  // entries.
  if (traveltype < 0 || traveltype >= 32) return TFL_INVALID;
  return kTravelFlags[traveltype];
}

int AAS_ContentsTravelFlags(int contents) {
  // Liquids are tested in order and give a single flag, so the two do-not-enter bits are looked at
  // only for areas without water, slag or lava.
  if (contents & AREACONTENTS_WATER) return TFL_WATER;
  if (contents & AREACONTENTS_SLAG) return TFL_SLIME;
  if (contents & AREACONTENTS_LAVA) return TFL_LAVA;
  int flags = TFL_AIR;
  if (contents & AREACONTENTS_DONOTENTER_LARGE) flags |= TFL_DONOTENTER_LARGE;
  if (contents & AREACONTENTS_DONOTENTER) flags |= TFL_DONOTENTER;
  return flags;
}

int AAS_AreaContentsTravelFlags(int areanum) {
  return AAS_ContentsTravelFlags(aasworld->areasettings[areanum].contents);
}

// The caller needs all flags of the area. One marked do-not-enter requires both TFL_AIR and
// TFL_DONOTENTER, and having just one of them is not enough.
int AAS_AreaKindAllowed(int areanum, int travelflags) {
  const int kind = AAS_AreaContentsTravelFlags(areanum);
  return (travelflags & kind) == kind;
}

int AAS_TravelTimeInArea(int areanum, const float *start, const float *end) {
  const float dist = Vec3_Distance(start, end);
  // Crossing is slower where standing is impossible: a distance of 125 costs 41 in a standing area
  // and 162 otherwise. The minimum of 1 keeps very short moves from costing nothing.
  int t = (aasworld->areasettings[areanum].presencetype & PRESENCE_NORMAL) ? (int)(dist * 0.33f)
                                                                             : (int)(dist * 1.3f);
  return t < 1 ? 1 : t;
}

// An ordinary area returns its own number whatever cluster is asked for. A portal area has one
// number per side, and any cluster other than the front one gets the back number, so pass a
// cluster that borders the portal. Cluster 0 and bad portals give -1.
int AAS_ClusterAreaNum(int cluster, int areanum) {
  const int areacluster = aasworld->areasettings[areanum].cluster;
  if (areacluster > 0) return aasworld->areasettings[areanum].clusterareanum;
  const int p = -areacluster;
  if (p <= 0 || p >= aasworld->numportals) return -1;
  const AASPortal &portal = aasworld->portals[p];
  return portal.clusterareanum[portal.frontcluster != cluster];
}

AASRoutingCache *AAS_AllocRoutingCache(int numtraveltimes) {
  const int n = numtraveltimes > 0 ? numtraveltimes : 0;
  // One block holds the header, n travel times and n reachability offsets of 2 bytes each, so
  // freeing the cache frees the arrays with it.
  AASRoutingCache *c = (AASRoutingCache *)GetClearedBotMemory((int)sizeof(AASRoutingCache) + n * 4 + 4);
  c->n = n;
  c->traveltimes = (uint16_t *)(c + 1);
  c->reachabilities = c->traveltimes + n;
  // A figure for the cache limit and not the number of bytes allocated: n = 100 counts as 372.
  // AAS_FreeRoutingCache subtracts the same stored value, which keeps the running total balanced.
  c->size = 3 * (n + 24);
  aasroute.routingcachesize += c->size;
  return c;
}

// The cache must already be out of its list, since the neighbours' links are not repaired here.
void AAS_FreeRoutingCache(AASRoutingCache *cache) {
  AAS_AgeForget(cache);
  aasroute.routingcachesize -= cache->size;
  FreeBotMemory(cache);
}

void AAS_LinkCache(AASRoutingCache **head, AASRoutingCache *cache) {
  cache->prev = nullptr;
  cache->next = *head;
  if (*head) (*head)->prev = cache;
  *head = cache;
  // The kind of cache is recognised from the address of the list head. A head inside the
  // portalcache array is a portal list, any other an area list, and the age tracking keeps the two
  // apart.
  const bool portal = aasroute.portalcache && head >= aasroute.portalcache &&
                      head < aasroute.portalcache + aasworld->numareas;
  AAS_AgeLinked(cache, portal);
}

// Builds the routing tables after dropping the old ones. The order matters: the crossing times
// need the reversed links, and the slowest portal crossings need the crossing times.
void AAS_InitRouting(void) {
  AAS_FreeRoutingCaches();
  InitTravelFlags();
  aasroute.areaupdate =
      (AASRoutingUpdate *)GetClearedBotMemory((aasworld->numareas > 0 ? aasworld->numareas : 1) *
                                              (int)sizeof(AASRoutingUpdate));
  aasroute.portalupdate = (AASRoutingUpdate *)GetClearedBotMemory(
      ((aasworld->numportals > 0 ? aasworld->numportals : 0) + 1) * (int)sizeof(AASRoutingUpdate));
  CreateReversedReachability();
  InitClusterAreaCache();
  InitClusterPortals();
  CalculateAreaTravelTimes();
  InitPortalMaxTravelTimes();
  aasroute.numareacacheupdates = aasroute.numportalcacheupdates = 0;
  aasroute.routingcachesize = 0;
  // The setting counts in units of 1024, so the default of 16384 allows a total of 16777216.
  aasroute.maxroutingcachesize = 1024 * (int)LibVarValue("max_routingcache", "16384");
  aasroute.frameroutingbudget = (int)LibVarGetValue("bot_frameroutingupdates");
  aasroute.ready = 1;
  if (LibVarGetValue("bot_norcd")) {
    AAS_CreateVisibility(1);
  } else if (!AAS_ReadRouteCache()) {
    // Route queries return at once while initialized is 0. It is raised for the visibility build
    // and lowered again afterwards, so setting it for good is left to the caller.
    aasworld->initialized = 1;
    AAS_CreateVisibility(0);
    aasworld->initialized = 0;
    AAS_WriteRouteCache();
  }
}

// The loops use the counts in aasworld, so this has to run while the world the tables were built
// for is still loaded. The caches go first because their list heads are in arrays freed further
// down.
void AAS_FreeRoutingCaches(void) {
  if (aasroute.clusterareacache) {
    for (int c = 0; c < aasworld->numclusters; c++) {
      if (!aasroute.clusterareacache[c]) continue;
      for (int a = 0; a < aasworld->clusters[c].numareas; a++) FreeCacheList(&aasroute.clusterareacache[c][a]);
      FreeBotMemory(aasroute.clusterareacache[c]);
    }
  }
  if (aasroute.portalcache)
    for (int a = 0; a < aasworld->numareas; a++) FreeCacheList(&aasroute.portalcache[a]);
  if (aasroute.areatraveltimes) {
    for (int i = 0; i < aasworld->numareas; i++) {
      uint16_t **rows = aasroute.areatraveltimes[i];
      if (!rows) continue;
      for (int j = 0; j < aasworld->areasettings[i].numreachableareas; j++) FreeBotMemory(rows[j]);
      FreeBotMemory(rows);
    }
  }
  FreeBotMemory(aasroute.areatraveltimes);
  FreeBotMemory(aasroute.clusterareacache);
  FreeBotMemory(aasroute.portalcache);
  FreeBotMemory(aasroute.clusterroutingmask);
  FreeBotMemory(aasroute.clusterportals);
  FreeBotMemory(aasroute.firstclusterportal);
  FreeBotMemory(aasroute.portalmaxtraveltimes);
  FreeBotMemory(aasroute.reversedlinks);
  FreeBotMemory(aasroute.reversedreachability);
  FreeBotMemory(aasroute.areaupdate);
  FreeBotMemory(aasroute.portalupdate);
  AAS_FreeVisibility();
  AAS_AgeClear();
  // Clearing the pointers makes a second call skip the loops above and leaves a clean state for
  // the next AAS_InitRouting.
  memset(&aasroute, 0, sizeof(aasroute));
}

// Starts a new budget period. AAS_GetAreaRoutingCache compares this counter with the budget before
// it builds an unforced cache.
void AAS_ResetRoutingUpdates(void) { aasroute.frameroutingupdates = 0; }

// Nothing in the library sets a timed area flag, so there is nothing to expire.
void AAS_InitTimedAreaFlags(void) {}
void AAS_ExpireTimedAreaFlags(void) {}

AASRoutingCache *AAS_GetAreaRoutingCache(int clusternum, int areanum, int travelflags, int forceUpdate) {
  const int k = AAS_ClusterAreaNum(clusternum, areanum);
  AASRoutingCache **head = AreaCacheHead(clusternum, k);
  if (!head) return nullptr;
  const int mask = aasroute.clusterroutingmask[clusternum];
  // Flags in the masked group survive only if the cluster's mask has them, and other flags pass
  // untouched. Requests that differ only in dropped flags therefore share one cache.
  travelflags &= mask | ~TFL_CLUSTER_MASKED;
  AASRoutingCache *cache = *head;
  for (; cache; cache = cache->next)
    if (cache->travelflags == travelflags) break;
  if (!cache) {
    // The budget holds back new caches only, and existing ones are still returned. A null result
    // can thus mean not now instead of no route, and the same query may succeed after the counter
    // is reset.
    if (!forceUpdate && aasroute.frameroutingupdates > aasroute.frameroutingbudget) return nullptr;
    cache = AAS_AllocRoutingCache(aasworld->clusters[clusternum].numreachabilityareas);
    cache->cluster = clusternum;
    cache->areanum = areanum;
    Vec3_Copy(aasworld->areas[areanum].center, cache->origin);
    cache->starttraveltime = 1;
    cache->travelflags = travelflags;
    AAS_LinkCache(head, cache);
    UpdateAreaRoutingCache(cache);
  }
  AAS_AgeTouch(cache, AAS_Time());
  return cache;
}

// Finds the travel time and the first reachability to take. It tries a direct lookup if both areas
// share a cluster, and otherwise combines the way to a portal with the portal's time to the goal.
// On failure it returns 0 with both outputs at 0.
int AAS_AreaTravelTimeToGoalArea(int areanum, const float *origin, int goalareanum, int travelflags,
                                 int *traveltime, int *reachnum) {
  *traveltime = 0;
  *reachnum = 0;
  if (!aasworld->initialized || !aasroute.ready) return 0;
  if (areanum == goalareanum) {
    *traveltime = 1;
    return 1;
  }
  if (!InRange(areanum)) {
    if (Developer())
      bl_import.Print(PRT_ERROR, "AAS_AreaTravelTimeToGoalArea: areanum %d out of range\n", areanum);
    return 0;
  }
  if (!InRange(goalareanum)) {
    if (Developer())
      bl_import.Print(PRT_ERROR, "AAS_AreaTravelTimeToGoalArea: goalareanum %d out of range\n", goalareanum);
    return 0;
  }
  // Old caches are dropped before any cache pointer is taken, because freeing them later could
  // invalidate one still in use. The loop also ends when nothing is left to free.
  while (aasroute.routingcachesize > aasroute.maxroutingcachesize && AAS_FreeOldestCache()) {
  }
  const AASAreaSettings &from = aasworld->areasettings[areanum];
  const AASAreaSettings &goal = aasworld->areasettings[goalareanum];
  // A route that starts or ends in a do-not-enter area would otherwise be impossible, so the
  // matching flag is added. It holds for the whole query and thus allows other such areas along
  // the way.
  if ((from.contents | goal.contents) & AREACONTENTS_DONOTENTER) travelflags |= TFL_DONOTENTER;
  if ((from.contents | goal.contents) & AREACONTENTS_DONOTENTER_LARGE) travelflags |= TFL_DONOTENTER_LARGE;

  int c1 = from.cluster, c2 = goal.cluster;
  auto portalTouches = [](int portalCluster, int cluster) {
    const int p = -portalCluster;
    if (p <= 0 || p >= aasworld->numportals) return false;
    return aasworld->portals[p].frontcluster == cluster || aasworld->portals[p].backcluster == cluster;
  };
  // An area inside a portal belongs to both clusters it joins. If one end is a portal bordering
  // the other end's cluster, it is counted as part of that cluster and the direct lookup can serve
  // it.
  if (c1 < 0 && c2 > 0 && portalTouches(c1, c2))
    c1 = c2;
  else if (c1 > 0 && c2 < 0 && portalTouches(c2, c1))
    c2 = c1;

  if (c1 > 0 && c1 == c2) {
    AASRoutingCache *cache = AAS_GetAreaRoutingCache(c1, goalareanum, travelflags, 0);
    if (!cache) return 0;
    const int k = AAS_ClusterAreaNum(c1, areanum);
    if (k < 0 || k >= aasworld->clusters[c1].numreachabilityareas) return 0;
    // A time of 0 does not end the query. The search goes on through the portals, since a route
    // may leave the cluster and come back.
    if (cache->traveltimes[k]) {
      *reachnum = from.firstreachablearea + cache->reachabilities[k];
      int t = cache->traveltimes[k];
      if (origin) t += AAS_TravelTimeInArea(areanum, origin, aasworld->reachability[*reachnum].start);
      *traveltime = Saturate16(t);
      return 1;
    }
  }

  int goalcluster = goal.cluster;
  // For a goal inside a portal the flood begins in the front cluster. When it meets that portal in
  // the cluster's list, it carries on into the back cluster, so starting on one side is enough.
  if (goalcluster < 0) {
    const int p = -goalcluster;
    if (p <= 0 || p >= aasworld->numportals) return 0;
    goalcluster = aasworld->portals[p].frontcluster;
  }
  if (goalcluster <= 0 || goalcluster >= aasworld->numclusters) return 0;
  AASRoutingCache *portalcache = GetPortalRoutingCache(goalcluster, goalareanum, travelflags);
  // Starting in a portal, the answer is read straight from the portal cache. The distance from
  // origin is not added in this case.
  if (from.cluster < 0) {
    const int p = -from.cluster;
    if (p <= 0 || p >= aasworld->numportals) return 0;
    // a portal's own entry: unreachable when no time was found
    if (!portalcache->traveltimes[p]) return 0;
    *traveltime = portalcache->traveltimes[p];
    *reachnum = from.firstreachablearea + portalcache->reachabilities[p];
    return 1;
  }
  if (from.cluster <= 0 || from.cluster >= aasworld->numclusters) return 0;
  const AASCluster &cluster = aasworld->clusters[from.cluster];
  const int k = AAS_ClusterAreaNum(from.cluster, areanum);
  if (k < 0 || k >= cluster.numreachabilityareas) return 0;
  int besttime = 0, bestreach = 0;
  // Tries the portals of the starting cluster and keeps the fastest, with the first one winning a
  // tie. Portals that cannot reach the goal, are disabled or have no outgoing links are passed
  // over.
  for (int i = 0; i < cluster.numportals; i++) {
    const int pi = cluster.firstportal + i;
    if (pi < 0 || pi >= aasworld->portalindexsize) break;
    const int p = aasworld->portalindex[pi];
    if (p <= 0 || p >= aasworld->numportals) continue;
    if (!portalcache->traveltimes[p]) continue;
    const int parea = aasworld->portals[p].areanum;
    if (aasworld->areasettings[parea].areaflags & AREA_DISABLED) continue;
    if (!aasworld->areasettings[parea].numreachableareas) continue;
    AASRoutingCache *areacache = AAS_GetAreaRoutingCache(from.cluster, parea, travelflags, 0);
    // If the budget prevents one of these caches from being built, the query gives up, because
    // choosing among only some of the portals could return a worse route.
    if (!areacache) return 0;
    if (!areacache->traveltimes[k]) continue;
    // The way to the portal, the portal's time to the goal and its slowest crossing: 50 + 200 + 30
    // gives 280. The sum is capped so that it still fits in 16 bits.
    int t = Saturate16(areacache->traveltimes[k] + portalcache->traveltimes[p] + aasroute.portalmaxtraveltimes[p]);
    const int reach = from.firstreachablearea + areacache->reachabilities[k];
    if (origin) t = Saturate16(t + AAS_TravelTimeInArea(areanum, origin, aasworld->reachability[reach].start));
    if (!besttime || t < besttime) {
      besttime = t;
      bestreach = reach;
    }
  }
  if (!besttime) return 0;
  *traveltime = besttime;
  *reachnum = bestreach;
  return 1;
}

int AAS_AreaTravelTime(int areanum, const float *origin, int goalareanum, int travelflags) {
  int t, r;
  if (AAS_AreaTravelTimeToGoalArea(areanum, origin, goalareanum, travelflags, &t, &r)) return t;
  return 0;
}

// A result of 0 means either that there is no route or that the area already is the goal, as both
// leave the reachability number at 0.
int AAS_AreaReachabilityToGoalArea(int areanum, const float *origin, int goalareanum, int travelflags) {
  int t, r;
  if (AAS_AreaTravelTimeToGoalArea(areanum, origin, goalareanum, travelflags, &t, &r)) return r;
  return 0;
}

void AAS_RemoveRoutingCacheInCluster(int clusternum) {
  if (!aasroute.clusterareacache || clusternum <= 0 || clusternum >= aasworld->numclusters) return;
  for (int a = 0; a < aasworld->clusters[clusternum].numareas; a++)
    FreeCacheList(&aasroute.clusterareacache[clusternum][a]);
}

void AAS_RemoveRoutingCacheUsingArea(int areanum) {
  if (!aasroute.ready) return;
  const int c = aasworld->areasettings[areanum].cluster;
  // A normal area affects the caches of its own cluster, while a portal area takes part in the two
  // it joins, so both of those are cleared.
  if (c > 0) {
    AAS_RemoveRoutingCacheInCluster(c);
  } else if (-c > 0 && -c < aasworld->numportals) {
    AAS_RemoveRoutingCacheInCluster(aasworld->portals[-c].frontcluster);
    AAS_RemoveRoutingCacheInCluster(aasworld->portals[-c].backcluster);
  }
  // Portal routes may pass through any cluster, and a cache does not record which ones it used, so
  // the portal caches of every goal area are dropped.
  for (int a = 0; a < aasworld->numareas; a++) FreeCacheList(&aasroute.portalcache[a]);
}

void AAS_OpenClusterRoutingMask(int areanum) {
  const int c = aasworld->areasettings[areanum].cluster;
  // Setting all bits lets the masked travel flags count in this cluster from now on. A portal area
  // has a negative cluster number and changes no mask.
  if (aasroute.clusterroutingmask && c > 0 && c < aasworld->numclusters) aasroute.clusterroutingmask[c] = ~0;
}

// Bit 0 of enable asks for enabling, which clears the whole group of disabling bits. Without it
// bits are set: 0 sets AREA_DISABLED, 0x20 only that bit, and 0x30 only 0x10, because the lowest
// match wins. The result is 1 if none of the affected bits was set before.
int AAS_EnableRoutingArea(int areanum, int enable) {
  if (!InRange(areanum)) {
    if (Developer()) bl_import.Print(PRT_ERROR, "AAS_EnableRoutingArea: areanum %d out of range\n", areanum);
    return 0;
  }
  int mask;
  if ((enable & 1) || enable < 0) {
    mask = AREA_ROUTING_DISABLE_BITS;
  } else {
    mask = AREA_DISABLED;
    for (int bit = 0x10; bit <= 0x100; bit <<= 1)
      if (enable & bit) {
        mask = bit;
        break;
      }
  }
  int &flags = aasworld->areasettings[areanum].areaflags;
  const int before = flags;
  if (enable & 1)
    flags &= ~mask;
  else
    flags |= mask;
  // Caches are dropped only if the flags really changed, so repeating a call does not force routes
  // to be computed again.
  if ((before & mask) != (flags & mask)) {
    AAS_RemoveRoutingCacheUsingArea(areanum);
    AAS_OpenClusterRoutingMask(areanum);
  }
  return !(before & mask);
}

void AAS_ReenableRoutingAreas(void) {
  for (int a = 1; a < aasworld->numareas; a++) {
    int &flags = aasworld->areasettings[a].areaflags;
    // Only areas with AREA_DISABLED set are handled, but these lose the whole group of disabling
    // bits. An area that carries just one of the other bits is left as it is.
    if (!(flags & AREA_DISABLED)) continue;
    const int before = flags;
    flags &= ~AREA_ROUTING_DISABLE_BITS;
    if (before != flags) {
      AAS_RemoveRoutingCacheUsingArea(a);
      const int c = aasworld->areasettings[a].cluster;
      if (aasroute.clusterroutingmask && c > 0 && c < aasworld->numclusters) aasroute.clusterroutingmask[c] = ~0;
    }
  }
}

// Frees at most one area cache and one portal cache per call. The result is 0 only when neither
// kind has any left, which ends the eviction loop in AAS_AreaTravelTimeToGoalArea.
int AAS_FreeOldestCache(void) {
  if (!aasroute.ready) return 0;
  int freed = 0;
  if (AASRoutingCache *c = AAS_AgeOldest(false)) {
    // The list head is found again from the cluster and area stored in the cache, so those fields
    // must not change while it is linked. Unlinking has to come before freeing, or the list would
    // point to freed memory.
    UnlinkCache(AreaCacheHead(c->cluster, AAS_ClusterAreaNum(c->cluster, c->areanum)), c);
    AAS_FreeRoutingCache(c);
    freed = 1;
  }
  if (AASRoutingCache *c = AAS_AgeOldest(true)) {
    UnlinkCache(&aasroute.portalcache[c->areanum], c);
    AAS_FreeRoutingCache(c);
    freed = 1;
  }
  return freed;
}
