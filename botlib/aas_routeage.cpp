// The age order of the routing caches: every cache that may be freed as the
// oldest is kept in an ordered set by (time of last use, then the order in
// which the scan of the cache lists meets it), so freeing the oldest cache
// takes the first entry instead of scanning every list. Area caches are
// met cluster by cluster, cluster area by cluster area; portal caches area
// by area; a list runs from its newest cache (caches are put at the front).
#include "botlib/aas_route.h"

#include "botlib/aas_world.h"

#include <cstdint>
#include <set>
#include <tuple>

namespace {

struct AgeKey {
  float time;
  int list, sublist;
  int64_t newest;  // minus the link number: the front of a list first
  AASRoutingCache *cache;
  bool operator<(const AgeKey &o) const {
    return std::tie(time, list, sublist, newest) < std::tie(o.time, o.list, o.sublist, o.newest);
  }
};

std::set<AgeKey> areaAges, portalAges;
int64_t linkCount;

std::set<AgeKey> &AgesOf(const AASRoutingCache *c) { return c->aged == 2 ? portalAges : areaAges; }

AgeKey KeyOf(AASRoutingCache *c) {
  if (c->aged == 2) return {c->time, c->areanum, 0, -c->linknum, c};
  return {c->time, c->cluster, AAS_ClusterAreaNum(c->cluster, c->areanum), -c->linknum, c};
}

}  // namespace

void AAS_AgeLinked(AASRoutingCache *cache, bool portal) {
  cache->linknum = ++linkCount;
  cache->aged = 0;
  // an area cache whose goal is a portal is never freed as the oldest
  if (!portal && aasworld->areasettings[cache->areanum].cluster < 0) return;
  cache->aged = portal ? 2 : 1;
  AgesOf(cache).insert(KeyOf(cache));
}

void AAS_AgeForget(AASRoutingCache *cache) {
  if (cache->aged) AgesOf(cache).erase(KeyOf(cache));
  cache->aged = 0;
}

void AAS_AgeTouch(AASRoutingCache *cache, float time) {
  if (cache->time == time) return;
  if (!cache->aged) {
    cache->time = time;
    return;
  }
  std::set<AgeKey> &ages = AgesOf(cache);
  ages.erase(KeyOf(cache));
  cache->time = time;
  ages.insert(KeyOf(cache));
}

AASRoutingCache *AAS_AgeOldest(bool portal) {
  const std::set<AgeKey> &ages = portal ? portalAges : areaAges;
  if (ages.empty() || !(ages.begin()->time < 1e9f)) return nullptr;
  return ages.begin()->cache;
}

void AAS_AgeClear(void) {
  areaAges.clear();
  portalAges.clear();
}
