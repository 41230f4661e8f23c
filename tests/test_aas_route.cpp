// Routing over corridor worlds whose travel times are worked out by hand:
// inside one cluster, through a portal, with areas disabled, under the cache
// limit and the per-frame budget; offsets of areas with many reachabilities.
#include "botlib/aas_entity.h"
#include "botlib/aas_route.h"
#include "botlib/aas_sample.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_move.h"
#include "botlib/bl_modules.h"
#include "support/aas_fixture.h"
#include "support/aas_route_support.h"
#include "support/aas_world_support.h"

#include <gtest/gtest.h>

namespace {

constexpr int kWalk = TFL_WALK | TFL_AIR;
const float kInArea1[3] = {64, 64, 0};

class AASRouteTest : public aastest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    LibVarSet("bot_norcd", "1");
    LibVarSet("bot_frameroutingupdates", "1000000");
    bl_import.Trace = aastest::OpenTrace;
  }
  void Load(const std::vector<uint8_t> &file) {
    aastest::PutFile("maps/r.aas", file);
    ASSERT_EQ(AAS_LoadMap("r"), 0) << aastest::TakePrints();
    aastest::RunToInitialized();
    ASSERT_TRUE(aasworld->initialized) << aastest::TakePrints();
  }
  int Time(int from, const float *origin, int goal, int flags = kWalk) {
    return AAS_AreaTravelTime(from, origin, goal, flags);
  }
  int CountCaches() {
    int n = 0;
    for (int c = 0; c < aasworld->numclusters; c++)
      for (int k = 0; k < aasworld->clusters[c].numareas; k++)
        for (AASRoutingCache *r = aasroute.clusterareacache[c][k]; r; r = r->next) n++;
    for (int a = 0; a < aasworld->numareas; a++)
      for (AASRoutingCache *r = aasroute.portalcache[a]; r; r = r->next) n++;
    return n;
  }
};

// Goal 3 of five areas in one cluster. The goal's entry costs its first
// row (from 2->3's end to 3->2's start: 1) plus the start time 1; each
// area crossed costs (int)(128 * 0.33) = 42, each walk 10. From area 1:
// 1 + 10 + 1 = 12 at area 2, 42 + 10 + 12 = 64 at area 1, and from the
// origin 64 units before 1->2's start (int)(64 * 0.33) = 21 more.
TEST_F(AASRouteTest, TravelTimesInOneCluster) {
  Load(aastest::Corridor(5, 0, {}, true));
  ASSERT_EQ(aasworld->numclusters, 2);
  struct {
    int from;
    bool origin;
    int goal, time;
  } cases[] = {
      {1, true, 3, 85}, {1, false, 3, 64}, {2, false, 3, 12}, {4, false, 3, 53}, {5, false, 3, 105},
      {1, false, 1, 1}, {3, false, 3, 1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Time(c.from, c.origin ? kInArea1 : nullptr, c.goal), c.time) << c.from << "->" << c.goal;
  int t = 0, reach = 0;
  ASSERT_EQ(AAS_AreaTravelTimeToGoalArea(1, kInArea1, 3, kWalk, &t, &reach), 1);
  EXPECT_EQ(aasworld->reachability[reach].areanum, 2);
  ASSERT_EQ(AAS_AreaTravelTimeToGoalArea(2, nullptr, 2, kWalk, &t, &reach), 1);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(reach, 0);
  // without the walk flag nothing leads anywhere: a failure, not time 0
  EXPECT_EQ(AAS_AreaTravelTimeToGoalArea(1, nullptr, 3, TFL_AIR, &t, &reach), 0);
  EXPECT_EQ(AAS_AreaTravelTimeToGoalArea(0, nullptr, 3, kWalk, &t, &reach), 0);
  EXPECT_EQ(AAS_AreaTravelTimeToGoalArea(1, nullptr, 99, kWalk, &t, &reach), 0);
}

// Area 3 is a portal between clusters {1, 2} and {4, 5}. In the goal's
// cluster the portal is 64 from goal 5 (the mirror of the case above), so
// the portal cache holds 64 + 1 = 65 for it; area 1 is 64 from the portal inside
// its own cluster, and the portal's largest crossing time, 42, is added:
// 64 + 65 + 42 + 21 from the origin.
TEST_F(AASRouteTest, TravelTimeThroughPortal) {
  Load(aastest::Corridor(5, 3));
  ASSERT_EQ(aasworld->numclusters, 3);
  ASSERT_LT(aasworld->areasettings[3].cluster, 0);
  EXPECT_EQ(Time(1, kInArea1, 5), 192);
  EXPECT_EQ(Time(1, nullptr, 5), 171);
  // the portal counts as an area of the goal's cluster
  EXPECT_EQ(Time(3, nullptr, 5), 64);
  // from the portal with the far side blocked: no route, never a time of 0
  // reported as found
  AAS_EnableRoutingArea(4, 0);
  int t = -1, reach = -1;
  EXPECT_EQ(AAS_AreaTravelTimeToGoalArea(3, nullptr, 5, kWalk, &t, &reach), 0);
  EXPECT_EQ(Time(1, nullptr, 5), 0);
}

TEST_F(AASRouteTest, DisabledAreaBlocksAndReenables) {
  Load(aastest::Corridor(5, 0, {}, true));
  ASSERT_EQ(Time(1, nullptr, 3), 64);
  EXPECT_EQ(AAS_EnableRoutingArea(2, 0), 1);
  EXPECT_TRUE(aasworld->areasettings[2].areaflags & AREA_DISABLED);
  EXPECT_EQ(CountCaches(), 0);
  EXPECT_EQ(Time(1, nullptr, 3), 0);
  EXPECT_EQ(Time(5, nullptr, 3), 105);
  EXPECT_EQ(AAS_EnableRoutingArea(2, 1), 0);
  EXPECT_EQ(aasworld->areasettings[2].areaflags & AREA_ROUTING_DISABLE_BITS, 0);
  EXPECT_EQ(Time(1, nullptr, 3), 64);
  // an avoided area costs 1000 for every step out of it
  AAS_EnableRoutingArea(2, 0x10);
  EXPECT_EQ(Time(1, nullptr, 3), 1064);
  // the map restarted: disabled areas open again, merely avoided ones stay
  AAS_EnableRoutingArea(4, 0);
  AAS_RestartMap();
  EXPECT_EQ(aasworld->areasettings[4].areaflags & AREA_ROUTING_DISABLE_BITS, 0);
  EXPECT_EQ(aasworld->areasettings[2].areaflags & AREA_AVOID, AREA_AVOID);
  EXPECT_EQ(AAS_EnableRoutingArea(0, 0), 0);
}

TEST_F(AASRouteTest, CacheLimitAndFrameBudget) {
  LibVarSet("max_routingcache", "0");
  Load(aastest::Corridor(5, 0, {}, true));
  EXPECT_EQ(Time(1, nullptr, 3), 64);
  EXPECT_EQ(CountCaches(), 1);
  EXPECT_EQ(Time(1, nullptr, 4), 116);  // 12 at area 3, + 52 per area before it
  EXPECT_EQ(CountCaches(), 1);
  EXPECT_EQ(aasroute.routingcachesize, 3 * (aasworld->clusters[1].numreachabilityareas + 24));
  AAS_FreeOldestCache();
  EXPECT_EQ(aasroute.routingcachesize, 0);

  LibVarSet("bot_frameroutingupdates", "0");
  LibVarSet("max_routingcache", "16384");
  AAS_LoadMap("r");
  aastest::RunToInitialized();
  // the first build of a frame may go over the budget; the next waits
  EXPECT_EQ(Time(1, nullptr, 3), 64);
  EXPECT_EQ(Time(1, nullptr, 5), 0);
  AAS_StartFrame(AAS_Time() + 0.05f);
  EXPECT_EQ(Time(1, nullptr, 5), 168);
}

// An area with more than 256 reachabilities: the route's first step is
// stored whole, not cut to its low byte.
TEST_F(AASRouteTest, ReachabilityOffsetsAboveOneByte) {
  std::vector<aastest::HandReach> detours;
  for (int i = 0; i < 300; i++) detours.push_back({1, 2, {128, 64, 0}, {128, 64, 0}, TRAVEL_WALK, 60000});
  Load(aastest::Corridor(3, 0, detours, true));
  int t = 0, reach = 0;
  ASSERT_EQ(AAS_AreaTravelTimeToGoalArea(1, nullptr, 3, kWalk, &t, &reach), 1);
  EXPECT_EQ(reach, aasworld->areasettings[1].firstreachablearea + 300);
  EXPECT_EQ(aasworld->reachability[reach].traveltime, 10);
}

// Rows 1-2-3 over 4-5-6; area 2 is do-not-enter (its kind flags are air
// and do-not-enter). Walking from 1 to 3 goes round through the lower row;
// a goal inside area 2 is still reached, straight in.
TEST_F(AASRouteTest, DoNotEnterAreaRoutedAround) {
  for (int contents : {AREACONTENTS_DONOTENTER, AREACONTENTS_DONOTENTER_LARGE}) {
    Load(aastest::Grid(3, 2, 0, {{2, contents}}));
    if (contents == AREACONTENTS_DONOTENTER_LARGE) AAS_EnableRoutingArea(6, 0x10), AAS_EnableRoutingArea(6, 1);
    int t = 0, reach = 0;
    ASSERT_EQ(AAS_AreaTravelTimeToGoalArea(1, nullptr, 3, kWalk, &t, &reach), 1) << contents;
    EXPECT_EQ(aasworld->reachability[reach].areanum, 4) << contents;
    const int around = t;
    ASSERT_EQ(AAS_AreaTravelTimeToGoalArea(1, nullptr, 2, kWalk, &t, &reach), 1) << contents;
    EXPECT_EQ(aasworld->reachability[reach].areanum, 2) << contents;
    EXPECT_LT(t, around) << contents;
    // the walk allowed with air only: the bot's next step is round too
    BotGoal goal{};
    goal.areanum = 3;
    const int next = NextReachabilityToGoal(nullptr, kInArea1, 1, 0, 0, &goal, kWalk, kWalk);
    ASSERT_NE(next, 0) << contents;
    EXPECT_EQ(aasworld->reachability[next].areanum, 4) << contents;
    goal.areanum = 2;
    const int in = NextReachabilityToGoal(nullptr, kInArea1, 1, 0, 0, &goal, kWalk, kWalk);
    ASSERT_NE(in, 0) << contents;
    EXPECT_EQ(aasworld->reachability[in].areanum, 2) << contents;
  }
}

// Freeing the oldest cache by the scan rule: the area cache (goal not a
// portal) and the portal cache with the smallest time of last use, the
// first met in scan order on ties (clusters, cluster areas, each list from
// the front). Caches used at a few times, ties included, are freed one by
// one and each victim is checked against a scan of every list.
TEST_F(AASRouteTest, OldestCacheFollowsTheScanRule) {
  Load(aastest::Grid(12, 3, 4));
  ASSERT_GT(aasworld->numclusters, 3);
  auto scan = [](bool portal) {
    AASRoutingCache *best = nullptr;
    float bestTime = 1e9f;
    auto list = [&](AASRoutingCache *c) {
      for (; c; c = c->next)
        if (c->time < bestTime) bestTime = c->time, best = c;
    };
    if (portal) {
      for (int a = 0; a < aasworld->numareas; a++) list(aasroute.portalcache[a]);
    } else {
      for (int c = 0; c < aasworld->numclusters; c++)
        for (int k = 0; k < aasworld->clusters[c].numareas; k++) {
          AASRoutingCache *head = aasroute.clusterareacache[c][k];
          if (head && aasworld->areasettings[head->areanum].cluster < 0) continue;
          list(head);
        }
    }
    return best;
  };
  unsigned seed = 3;
  auto next = [&seed](int n) { return (int)((seed = seed * 1103515245u + 12345u) >> 16) % n; };
  const int n = aasworld->numareas - 1;
  for (int round = 0; round < 4; round++) {
    aasworld->time = 10.0f + (float)round;
    for (int q = 0; q < 40; q++) {
      if (q % 10 == 0) aasworld->time += 0.25f;
      const int flags = q % 3 ? kWalk : kWalk | 0x4;  // crouching too: a second cache per list
      Time(1 + next(n), nullptr, 1 + next(n), flags);
    }
  }
  for (int freed = 0; CountCaches(); freed++) {
    AASRoutingCache *area = scan(false), *portal = scan(true);
    const int before = CountCaches();
    ASSERT_EQ(AAS_FreeOldestCache(), area || portal ? 1 : 0);
    if (!area && !portal) break;
    EXPECT_EQ(CountCaches(), before - (area != nullptr) - (portal != nullptr)) << freed;
    // neither victim is still linked
    for (int a = 0; a < aasworld->numareas; a++)
      for (AASRoutingCache *c = aasroute.portalcache[a]; c; c = c->next) ASSERT_NE(c, portal) << freed;
    for (int c = 0; c < aasworld->numclusters; c++)
      for (int k = 0; k < aasworld->clusters[c].numareas; k++)
        for (AASRoutingCache *r = aasroute.clusterareacache[c][k]; r; r = r->next) ASSERT_NE(r, area) << freed;
  }
}

// Blocking by box: value 1 disables routing in the areas under the box and
// 0 enables it again, higher bits pass (0x11 sets avoid); a negative value
// changes only the mover areas under the box, all of them when there are
// none; a point box with a negative value re-enables every area.
TEST_F(AASRouteTest, BoxBlocking) {
  Load(aastest::Grid(5, 1, 0, {{4, AREACONTENTS_MOVER}}));
  const float in2lo[3] = {140, 10, 10}, in2hi[3] = {240, 100, 100};
  const float over34lo[3] = {300, 10, 10}, over34hi[3] = {600, 100, 100};
  const float over23lo[3] = {140, 10, 10}, over23hi[3] = {360, 100, 100};
  auto flags = [](int area) { return aasworld->areasettings[area].areaflags & AREA_ROUTING_DISABLE_BITS; };
  const int open = Time(1, nullptr, 3);
  ASSERT_GT(open, 0);
  AAS_SetBoxBlocking(in2lo, in2hi, 1);
  EXPECT_EQ(flags(2), AREA_DISABLED);
  EXPECT_EQ(Time(1, nullptr, 3), 0);
  AAS_SetBoxBlocking(in2lo, in2hi, 0);
  EXPECT_EQ(flags(2), 0);
  EXPECT_EQ(Time(1, nullptr, 3), open);
  AAS_SetBoxBlocking(in2lo, in2hi, 0x11);
  EXPECT_EQ(flags(2), AREA_AVOID);
  EXPECT_EQ(Time(1, nullptr, 3), open + 1000);
  AAS_SetBoxBlocking(in2lo, in2hi, 0x10);
  EXPECT_EQ(flags(2), 0);

  const int moverOnly = (int)(0x80000000u | 1u);
  AAS_SetBoxBlocking(over34lo, over34hi, moverOnly);
  EXPECT_EQ(flags(3), 0);
  EXPECT_EQ(flags(4), AREA_DISABLED);
  AAS_SetBoxBlocking(over23lo, over23hi, moverOnly);  // no mover under it
  EXPECT_EQ(flags(2), AREA_DISABLED);
  EXPECT_EQ(flags(3), AREA_DISABLED);
  const float point[3] = {1, 1, 1};
  AAS_SetBoxBlocking(point, point, -1);
  for (int a = 1; a <= 5; a++) EXPECT_EQ(flags(a), 0) << a;
}

// An avoided reachability with more than 4 tries is passed over while its
// avoid time runs, and taken only when nothing else leads to the goal.
TEST_F(AASRouteTest, AvoidedReachabilityIsTheLastResort) {
  for (int columns : {3, 5}) {
    SCOPED_TRACE(columns);
    // 3 x 2: from area 1 round through the lower row as well; 5 x 1: one way only
    Load(columns == 3 ? aastest::Grid(3, 2, 0) : aastest::Grid(5, 1, 0));
    BotGoal goal{};
    goal.areanum = 3;
    const int best = NextReachabilityToGoal(nullptr, kInArea1, 1, 0, 0, &goal, kWalk, kWalk);
    ASSERT_NE(best, 0);
    BotMoveState ms{};
    ms.avoidreach = best;
    ms.avoidreachtime = AAS_Time() + 1;
    struct {
      int tries;
      bool avoided;
    } steps[] = {{4, false}, {5, columns == 3}};
    for (const auto &st : steps) {
      ms.avoidreachtries = st.tries;
      const int r = NextReachabilityToGoal(&ms, kInArea1, 1, 0, 0, &goal, kWalk, kWalk);
      ASSERT_NE(r, 0) << st.tries;
      EXPECT_EQ(r != best, st.avoided) << st.tries;
    }
    ms.avoidreachtime = AAS_Time() - 1;  // the avoid time ran out
    EXPECT_EQ(NextReachabilityToGoal(&ms, kInArea1, 1, 0, 0, &goal, kWalk, kWalk), best);
  }
}

}  // namespace
