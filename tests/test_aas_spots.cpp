// Visibility and spot searches over a real map: a room split by a wall with
// a doorway at one end; the library computes reachabilities, clusters,
// waypoints and visibility itself, and the game's queries trace the same
// collision model.
#include "botlib/aas_entity.h"
#include "botlib/aas_route.h"
#include "botlib/aas_sample.h"
#include "botlib/aas_vis.h"
#include "botlib/bl_libvar.h"
#include "core/mathlib.h"
#include "support/aas_fixture.h"
#include "support/aas_world_support.h"

#include <gtest/gtest.h>

namespace {

using aastest::V;

constexpr int kFlags = 0x13c0fbe;  // the debug test's movement kinds

int SeesTrace(const float *a, const float *b) {
  trace_t tr;
  const vector3_t zero = {0, 0, 0};
  CM_BoxTrace(&tr, a, b, zero, zero, 0, CONTENTS_SOLID, 0);
  return tr.fraction >= 1;
}
// 0 = the point is hidden from the position
int GamePosQuery(float *pos, int, const float *point, int, int) { return SeesTrace(pos, point); }
int PVS(const float *, const float *) { return 1; }

class AASSpotTest : public aastest::WorldTest {
 protected:
  static constexpr float kWall = 480, kWallEnd = 544;
  void SetUp() override {
    WorldTest::SetUp();
    LibVarSet("bot_frameroutingupdates", "1000000");
    bwMap_t m;
    const int wall = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
    BW_AddWalledRoom(m, V(0, 0, 0), V(1024, 512, 256), wall);
    BW_AddBox(m, V(kWall, 128, 0), V(kWallEnd, 512, 256), wall);  // doorway at y < 128
    aastest::PutWorld(m);
    bl_import.InPVS = PVS;
    bl_import.GamePosQuery = GamePosQuery;
    ASSERT_EQ(AAS_LoadMap("t"), 0);
    aastest::RunToInitialized();
    ASSERT_TRUE(aasworld->initialized) << aastest::TakePrints();
  }
  int Area(float x, float y) {
    const float p[3] = {x, y, 30};
    return AAS_PointAreaNum(p);
  }
  float CenterX(int area) { return aasworld->areas[area].center[0]; }
};

TEST_F(AASSpotTest, VisibilityFollowsTheWall) {
  const int left = Area(200, 400), right = Area(800, 400);
  ASSERT_TRUE(left && right && left != right);
  ASSERT_TRUE(AAS_AreaHasVisibility(left) && AAS_AreaHasVisibility(right));
  EXPECT_EQ(AAS_AreaVisible(left, left), 1);
  EXPECT_EQ(AAS_AreaVisible(left, right), 0);
  EXPECT_EQ(AAS_AreaVisible(right, left), 0);
  for (int a = 1; a < aasworld->numareas; a++)
    if (AAS_AreaHasVisibility(a)) {
      EXPECT_EQ(AAS_AreaVisible(a, a), 1) << a;
    }
}

TEST_F(AASSpotTest, HideBehindTheWall) {
  const float enemy[3] = {100, 400, 30}, bot[3] = {300, 300, 30};
  const int enemyArea = Area(100, 400), botArea = Area(300, 300);
  const int hide = AAS_NearestHideArea(0, bot, botArea, 1, enemy, enemyArea, kFlags, 99999, nullptr);
  ASSERT_NE(hide, 0);
  EXPECT_GT(CenterX(hide), kWall);
  EXPECT_EQ(AAS_AreaVisible(enemyArea, hide), 0);
  float w[3];
  ASSERT_EQ(AAS_AreaWaypoint(hide, w), 1);
  EXPECT_FALSE(SeesTrace(enemy, w));
  // the same library time after the budget: nothing more
  aasvis.hideexpansions = 3000;
  EXPECT_EQ(AAS_NearestHideArea(0, bot, botArea, 1, enemy, enemyArea, kFlags, 99999, nullptr), 0);
  EXPECT_NE(AAS_NearestHideArea(~0, bot, botArea, 1, enemy, enemyArea, kFlags, 99999, nullptr), 0);
}

TEST_F(AASSpotTest, AwayRetreatAndVisibleAreas) {
  const float bot[3] = {300, 300, 30};
  const int botArea = Area(300, 300);
  const int away = AAS_NearestAreaAwayFromPoint(bot, botArea, bot, 0, 400, kFlags);
  ASSERT_NE(away, 0);
  float w[3];
  AAS_AreaWaypoint(away, w);
  EXPECT_GT(Vec3_Distance(w, bot), 400);
  // retreat from the bot's own area with nothing dangerous in reach
  const int danger[1] = {Area(100, 400)};
  const int retreat = AAS_RetreatFromDangerAreas(danger, 1, bot, botArea, 0, 0, 200, 100000, kFlags);
  ASSERT_NE(retreat, 0);
  AAS_AreaWaypoint(retreat, w);
  EXPECT_GT(Vec3_Distance(w, bot), 200);

  float points[64][3];
  const int n = AAS_ListVisibleAreasInRange(bot, botArea, 2000, kFlags, points, 64);
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; i++) EXPECT_TRUE(AAS_AreaVisible(botArea, AAS_PointAreaNum(points[i]))) << i;
  EXPECT_EQ(AAS_ListVisibleAreasInRange(bot, botArea, 2000, kFlags, points, 0), 0);
}

float seenFrom[3];  // the enemy's origin, for the game's visibility answer
int EntitySees(int, int, float *position, int, int) { return SeesTrace(position, seenFrom); }

// A spot near the bot from which it can shoot the enemy behind the wall:
// the enemy sees it only through the doorway. One search per library time.
TEST_F(AASSpotTest, AttackSpotSeesTheEnemy) {
  bl_import.GameEntityPosQuery = EntitySees;
  const float bot[3] = {300, 300, 30}, enemy[3] = {800, 300, 30};
  Vec3_Copy(enemy, seenFrom);
  AAS_StartFrame(aasworld->time + 0.1f);
  for (int ent : {1, 2}) {
    BotEntityState s{};
    s.solid = 2;
    Vec3_Copy(ent == 1 ? bot : enemy, s.origin);
    for (int k = 0; k < 3; k++) s.mins[k] = -15, s.maxs[k] = 15;
    ASSERT_EQ(AAS_UpdateEntity(ent, &s), 0);
  }
  float goal[3] = {0, 0, 0};
  const int spot = AAS_FindAttackSpot(1, 1, 2, 500, kFlags, goal);
  ASSERT_NE(spot, 0);
  float w[3];
  ASSERT_EQ(AAS_AreaWaypoint(spot, w), 1);
  EXPECT_EQ(memcmp(goal, w, sizeof(w)), 0);
  EXPECT_LE(Vec3_Distance(w, bot), 500);
  EXPECT_TRUE(SeesTrace(w, enemy));
  EXPECT_EQ(AAS_AreaVisible(Area(800, 300), spot), 1);
  EXPECT_LE(CenterX(spot), (kWall + kWallEnd) / 2);  // the doorway or the bot's side of it
  EXPECT_LT(w[1], 200);
  EXPECT_EQ(AAS_FindAttackSpot(1, 1, 2, 500, kFlags, goal), 0);
  // out of range of every spot that sees the enemy
  AAS_StartFrame(aasworld->time + 0.1f);
  EXPECT_EQ(AAS_FindAttackSpot(1, 1, 2, 50, kFlags, goal), 0);
}

TEST_F(AASSpotTest, AlternativeRoutesNeedTwoWays) {
  // one doorway: every way round leads through it, so no alternative
  const float start[3] = {100, 400, 30}, goal[3] = {900, 400, 30};
  AlternativeRouteGoal goals[8];
  EXPECT_EQ(AAS_AlternativeRouteGoals(start, goal, kFlags, goals, 8), 0);
  const float outside[3] = {5000, 0, 0};
  EXPECT_EQ(AAS_AlternativeRouteGoals(outside, goal, kFlags, goals, 8), 0);
}

}  // namespace

namespace {

// Two doorways in a longer wall: the library's clusters make portals of
// the rooms on either side.
class AASTwoDoorTest : public aastest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    LibVarSet("bot_frameroutingupdates", "1000000");
    bwMap_t m;
    const int wall = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
    BW_AddWalledRoom(m, V(0, 0, 0), V(1024, 1024, 256), wall);
    BW_AddBox(m, V(480, 128, 0), V(544, 896, 256), wall);
    aastest::PutWorld(m);
    bl_import.InPVS = PVS;
    ASSERT_EQ(AAS_LoadMap("t"), 0);
    aastest::RunToInitialized();
    ASSERT_TRUE(aasworld->initialized);
  }
};

TEST_F(AASTwoDoorTest, AlternativeRouteGoals) {
  int portals = 0;
  for (int a = 1; a < aasworld->numareas; a++) portals += aasworld->areasettings[a].cluster < 0;
  const float start[3] = {100, 512, 30}, goal[3] = {900, 512, 30};
  AlternativeRouteGoal goals[8];
  const int n = AAS_AlternativeRouteGoals(start, goal, kFlags, goals, 8);
  // the portal areas do not touch: one goal per portal at most
  ASSERT_GE(n, 1);
  EXPECT_LE(n, portals);
  EXPECT_EQ(AAS_AlternativeRouteGoals(start, goal, kFlags, goals, 1), 1);
  for (int i = 0; i < n; i++) {
    EXPECT_EQ(goals[i].starttraveltime + goals[i].goaltraveltime -
                  AAS_AreaTravelTime(AAS_PointAreaNum(start), start, AAS_PointAreaNum(goal), kFlags),
              goals[i].extratraveltime);
    EXPECT_TRUE(aasworld->areasettings[goals[i].areanum].contents & (AREACONTENTS_CLUSTERPORTAL | 0x20));
  }
}

}  // namespace
