// The entity world on maps from the BSP writer: linking (solid, absolute
// box, areas, clusters), the sector tree and area queries, traces with the
// pass-entity and owner rules, point contents, contact and the PVS tests.
#include "core/common.h"
#include "core/mathlib.h"
#include "server/server.h"
#include "support/sv_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Links hand-made entities into a spawned map and compares what the server recorded or answered
// with numbers worked out from the boxes. Each test calls Start, which spawns a map and then makes
// the server use the two arrays here instead of the game's data. Tests fill and link entities,
// mostly through Box, and read the outcome from the entity, from sv.svEntities under the same
// number, or from a query. The arrays are shared by the suite, so Start clears the entities and
// TearDown shuts the server down between tests.
sharedEntity_t g_ents[MAX_GENTITIES];
playerState_t g_players[MAX_CLIENTS];

bwVec3_t V(double x, double y, double z) { return {x, y, z}; }

// A corridor x 0..1280, y 0..128, z 0..128 cut into 20 regions along x, each
// its own cluster and area; every cluster sees every other one.
bwMap_t StripMap() {
  bwMap_t m;
  int solid = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
  BW_AddWalledRoom(m, V(0, 0, 0), V(1280, 128, 128), solid);
  // Twenty regions of 64 units fill the 1280 of the corridor, so x = 1250 lies in region 19. In y
  // and z the regions reach 16 units past the room, but in x they stop at its ends, which leaves x
  // below 0 without a cluster.
  for (int i = 0; i < 20; i++) BW_AddRegion(m, V(i * 64, -16, -16), V(i * 64 + 64, 144, 144), i, i);
  m.vis = BW_VIS_FULL;
  return m;
}

class SvWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    svtest::Boot();
    svtest::WriteMap("strip", StripMap());
  }
  void TearDown() override { svtest::Shutdown(); }

  // Spawns the map and puts the test's entities in place of the game's.
  void Start(const char *map = "svtest") {
    svtest::Spawn(map);
    // The game's entities are unlinked while SV_GentityNum still finds them; after
    // SV_LocateGameData the server looks at g_ents, and the old ones would stay in the sector
    // lists.
    for (int i = 0; i < sv.num_entities; i++) {
      if (SV_GentityNum(i)->r.linked) SV_UnlinkEntity(SV_GentityNum(i));
    }
    memset(g_ents, 0, sizeof(g_ents));
    for (int i = 0; i < MAX_GENTITIES; i++) {
      g_ents[i].s.number = i;
      // After the memset an owner of 0 would name entity 0, and traces skip entities by owner, so
      // "no owner" has to be written out.
      g_ents[i].r.ownerNum = ENTITYNUM_NONE;
    }
    SV_LocateGameData(g_ents, 200, sizeof(sharedEntity_t), g_players, sizeof(playerState_t));
  }

  static sharedEntity_t *Box(int num, vector3_t origin, float half, int contents = CONTENTS_BODY) {
    sharedEntity_t *e = &g_ents[num];
    Vec3_Copy(origin, e->r.currentOrigin);
    Vec3_Set(e->r.mins, -half, -half, -half);
    Vec3_Set(e->r.maxs, half, half, half);
    e->r.contents = contents;
    SV_LinkEntity(e);
    return e;
  }
  static sharedEntity_t *Box(int num, float x, float y, float z, float half,
                             int contents = CONTENTS_BODY) {
    vector3_t o = {x, y, z};
    return Box(num, o, half, contents);
  }
};

TEST_F(SvWorld, LinkingRecordsSolidBoxAreasAndClusters) {
  Start();
  struct Case {
    const char *what;
    vector3_t origin, mins, maxs;
    int contents;
    int solid, area, area2, clusters;  // areas in either order; clusters -1: not checked
  };
  // The solid word packs the box: half width in the low byte, depth below the origin in the next,
  // height above it plus 32 in the third. For the player box that gives 15, 24 and 32 + 32 = 64.
  // Large values stop at 255, and a zero box gives 1, 1 and 0 + 32 = 32. Water contents give 0.
  const Case cases[] = {
      {"player box", {256, 128, 24}, {-15, -15, -24}, {15, 15, 32}, CONTENTS_BODY,
       15 | (24 << 8) | (64 << 16), 0, -1, 1},
      {"huge box saturates", {256, 256, 128}, {-300, -300, -300}, {300, 300, 300}, CONTENTS_SOLID,
       255 | (255 << 8) | (255 << 16), 0, 1, -1},
      {"not solid", {256, 256, 64}, {-8, -8, -8}, {8, 8, 8}, CONTENTS_WATER, 0, 0, -1, 1},
      {"zero box", {256, 256, 64}, {0, 0, 0}, {0, 0, 0}, CONTENTS_SOLID, 1 | (1 << 8) | (32 << 16), 0, -1, 1},
      {"in the doorway", {544, 256, 64}, {-20, -40, -40}, {20, 40, 40}, CONTENTS_BODY,
       20 | (40 << 8) | (72 << 16), 0, 1, 2},
      {"in room B", {832, 256, 64}, {-8, -8, -8}, {8, 8, 8}, CONTENTS_BODY, 8 | (8 << 8) | (40 << 16), 1, -1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    sharedEntity_t *e = &g_ents[100];
    Vec3_Copy(c.origin, e->r.currentOrigin);
    Vec3_Copy(c.mins, e->r.mins);
    Vec3_Copy(c.maxs, e->r.maxs);
    e->r.contents = c.contents;
    int links = e->r.linkCount;
    SV_LinkEntity(e);
    const svEntity_t *sve = &sv.svEntities[100];
    EXPECT_EQ(e->r.linked, 1);
    EXPECT_EQ(e->r.linkCount, links + 1);
    EXPECT_EQ(e->s.solid, c.solid);
    for (int i = 0; i < 3; i++) {
      EXPECT_FLOAT_EQ(e->r.absMins[i], c.origin[i] + c.mins[i] - 1);
      EXPECT_FLOAT_EQ(e->r.absMaxs[i], c.origin[i] + c.maxs[i] + 1);
    }
    // Which of two areas comes first depends on the order of the leafs, so they are compared
    // sorted. A lone area needs its own branch because sorting would put the -1 first.
    if (c.area2 == -1) {
      EXPECT_EQ(sve->areanum, c.area);
      EXPECT_EQ(sve->areanum2, -1);
    } else {
      EXPECT_EQ(std::min(sve->areanum, sve->areanum2), c.area);
      EXPECT_EQ(std::max(sve->areanum, sve->areanum2), c.area2);
    }
    if (c.clusters >= 0) {
      EXPECT_EQ(sve->numClusters, c.clusters);
    }
    EXPECT_EQ(sve->lastCluster, 0);
  }
}

TEST_F(SvWorld, ThirdAreaReplacesTheSecondAndClustersPastSixteenKeepTheLast) {
  Start("strip");
  sharedEntity_t *e = &g_ents[100];
  // regions 1 to 19: more clusters than are recorded, none of them 0
  Vec3_Set(e->r.currentOrigin, 672, 64, 64);
  // The box spans 72 to 1272, or 71 to 1273 once linked. Region 0 ends at 64 and is missed, region
  // 19 begins at 1216 and is reached, so a lastCluster of 0 cannot be a real cluster here.
  Vec3_Set(e->r.mins, -600, -8, -8);
  Vec3_Set(e->r.maxs, 600, 8, 8);
  e->r.contents = CONTENTS_BODY;
  SV_LinkEntity(e);

  // what the collision model reports for the same box
  int leafs[128], lastLeaf = 0;
  // The expected values come from the same leaf query with the linked box, because the leaf order
  // decides which areas and clusters are kept and depends on the map's tree.
  int n = CM_BoxLeafnums(e->r.absMins, e->r.absMaxs, leafs, 128, &lastLeaf);
  std::vector<int> clusters, areas;
  for (int i = 0; i < n; i++) {
    if (CM_LeafCluster(leafs[i]) != -1) clusters.push_back(CM_LeafCluster(leafs[i]));
    if (CM_LeafArea(leafs[i]) != -1) areas.push_back(CM_LeafArea(leafs[i]));
  }
  std::vector<int> distinct = areas;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  ASSERT_EQ(distinct.size(), 19u);
  ASSERT_GT(clusters.size(), 16u);

  const svEntity_t *sve = &sv.svEntities[100];
  EXPECT_EQ(sve->areanum, areas.front());
  int lastOther = -1;
  // Linking keeps the first area and lets each different one overwrite the second slot. Areas met
  // in the order 3, 3, 5, 4 would end as 3 and 4, so the last one differing from the first is
  // wanted.
  for (int a : areas) {
    if (a != areas.front()) lastOther = a;
  }
  EXPECT_EQ(sve->areanum2, lastOther);
  ASSERT_EQ(sve->numClusters, MAX_ENT_CLUSTERS);
  EXPECT_TRUE(std::equal(clusters.begin(), clusters.begin() + 16, sve->clusternums));
  EXPECT_EQ(sve->lastCluster, CM_LeafCluster(lastLeaf));
  EXPECT_NE(sve->lastCluster, 0);
}

TEST_F(SvWorld, SectorTreeKeepsStraddlersHighAndAreaQueriesFindOverlaps) {
  Start();
  Box(100, 544, 256, 64, 8);  // straddles the root's split at x = 544
  Box(101, 100, 100, 32, 8);
  Box(102, 120, 100, 32, 8);
  // Entity 103 covers x 102 to 118, inside the first query box; if unlinking left it in its
  // sector, the query would return three numbers.
  sharedEntity_t *gone = Box(103, 110, 100, 32, 8);
  SV_UnlinkEntity(gone);

  std::string list = svtest::Prints(SV_SectorList_f);
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), AREA_NODES);
  EXPECT_EQ(list.compare(0, 21, "sector 0: 1 entities\n"), 0) << list.substr(0, 40);

  int found[8];
  const vector3_t mins = {90, 90, 20}, maxs = {130, 110, 40};
  int n = SV_EntitiesInBox(mins, maxs, found, 8);
  std::vector<int> got(found, found + n);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int>{101, 102}));

  // a box that only touches an entity's edge finds it
  const vector3_t edgeMins = {129, 50, 0}, edgeMaxs = {200, 150, 64};
  // Entity 102 ends at 120 + 8, plus 1 from linking, which is exactly the 129 where this query
  // begins; entity 101 ends at 109.
  EXPECT_EQ(SV_EntitiesInBox(edgeMins, edgeMaxs, found, 8), 1);

  std::string printed = svtest::Prints([&] { n = SV_EntitiesInBox(mins, maxs, found, 1); });
  EXPECT_EQ(n, 1);
  EXPECT_EQ(printed, "SV_AreaEntities: MAXCOUNT\n");

  const vector3_t all0 = {-100, -100, -100}, all1 = {2000, 2000, 2000};
  EXPECT_EQ(SV_EntitiesInBox(all0, all1, found, 8), 3);

  // relinking somewhere else leaves no trace in the old sector
  Box(100, 100, 400, 32, 8);
  list = svtest::Prints(SV_SectorList_f);
  EXPECT_EQ(list.compare(0, 21, "sector 0: 0 entities\n"), 0) << list.substr(0, 40);
}

TEST_F(SvWorld, TracesStopAtEntitiesUnlessPassedOrOwned) {
  Start();
  const int target = 100, owner = 101, sibling = 102, bystander = 103;
  // The other boxes lie at y = 450 and y = 100, well off the trace along y = 256, so they matter
  // only through the pass number and the owners.
  Box(target, 256, 256, 64, 16);
  Box(owner, 256, 450, 64, 8);
  Box(sibling, 400, 450, 64, 8);
  Box(bystander, 400, 100, 64, 8);
  const vector3_t start = {100, 256, 64}, end = {400, 256, 64};

  struct Case {
    const char *what;
    int targetOwner, siblingOwner, pass, mask;
    int hit;
  };
  // Three things take the target out of a trace: being the pass entity, being owned by it, or
  // having the same owner. A pass number of -2 skips the entities altogether, while an owner that
  // is not passed changes nothing.
  const Case cases[] = {
      {"nothing passed", ENTITYNUM_NONE, ENTITYNUM_NONE, ENTITYNUM_NONE, CONTENTS_BODY, target},
      {"the entity itself passed", ENTITYNUM_NONE, ENTITYNUM_NONE, target, CONTENTS_BODY, ENTITYNUM_NONE},
      {"passed by its owner", owner, ENTITYNUM_NONE, owner, CONTENTS_BODY, ENTITYNUM_NONE},
      {"same owner as the passed one", owner, owner, sibling, CONTENTS_BODY, ENTITYNUM_NONE},
      {"owner not passed", owner, ENTITYNUM_NONE, bystander, CONTENTS_BODY, target},
      {"world only", ENTITYNUM_NONE, ENTITYNUM_NONE, -2, CONTENTS_BODY, ENTITYNUM_NONE},
      {"mask without its contents", ENTITYNUM_NONE, ENTITYNUM_NONE, ENTITYNUM_NONE, CONTENTS_SOLID, ENTITYNUM_NONE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    g_ents[target].r.ownerNum = c.targetOwner;
    g_ents[sibling].r.ownerNum = c.siblingOwner;
    trace_t tr;
    SV_Trace(&tr, start, nullptr, nullptr, end, c.pass, c.mask, 0);
    EXPECT_EQ(tr.entityNum, c.hit);
    if (c.hit == target) {
      // The target's face is at 256 - 16 = 240, met at 239 after 139 of 300 units, a fraction of
      // about 0.463.
      EXPECT_NEAR(tr.fraction, (240.0 - 1 - 100) / 300, 0.01);  // the linked box is 1 unit larger
      EXPECT_NEAR(tr.plane.normal[0], -1, 1e-4);
    } else {
      EXPECT_EQ(tr.fraction, 1);
    }
  }
  g_ents[target].r.ownerNum = ENTITYNUM_NONE;
  g_ents[sibling].r.ownerNum = ENTITYNUM_NONE;

  // a box trace is widened by the moving box
  const vector3_t mins = {-8, -8, -8}, maxs = {8, 8, 8};
  // At y = 236 a point passes 3 units beside the linked box, which starts at 239; the moving box
  // reaches y = 244 and hits it.
  const vector3_t besideStart = {100, 236, 64}, besideEnd = {400, 236, 64};
  trace_t tr;
  SV_Trace(&tr, besideStart, nullptr, nullptr, besideEnd, ENTITYNUM_NONE, CONTENTS_BODY, 0);
  EXPECT_EQ(tr.entityNum, ENTITYNUM_NONE);
  SV_Trace(&tr, besideStart, mins, maxs, besideEnd, ENTITYNUM_NONE, CONTENTS_BODY, 0);
  EXPECT_EQ(tr.entityNum, target);

  // starting inside the entity: start solid; stuck inside it: all solid at the entity
  const vector3_t inside = {256, 256, 64}, stillInside = {260, 256, 64};
  SV_Trace(&tr, inside, nullptr, nullptr, end, ENTITYNUM_NONE, CONTENTS_BODY, 0);
  EXPECT_EQ(tr.startsolid, 1);
  EXPECT_EQ(tr.allsolid, 0);
  SV_Trace(&tr, inside, nullptr, nullptr, stillInside, ENTITYNUM_NONE, CONTENTS_BODY, 0);
  EXPECT_EQ(tr.allsolid, 1);
  EXPECT_EQ(tr.entityNum, target);
}

TEST_F(SvWorld, WorldHitsAndWorldBlockedStarts) {
  Start();
  Box(100, 256, 256, 8, 16);  // reaches into the floor
  trace_t tr;

  const vector3_t toWall0 = {256, 256, 64}, toWall1 = {-100, 256, 64};
  SV_Trace(&tr, toWall0, nullptr, nullptr, toWall1, ENTITYNUM_NONE, CONTENTS_SOLID | CONTENTS_BODY, 0);
  EXPECT_EQ(tr.entityNum, ENTITYNUM_WORLD);
  EXPECT_NEAR(tr.endpos[0], 0, 0.2);

  // blocked by the world at once (a move inside the floor): entities are not tested
  const vector3_t inFloor = {256, 256, -4}, alongFloor = {270, 256, -4};
  // The entity's box reaches down to z = -8 and holds this whole move too, so getting the world as
  // the result shows that the entity was left out.
  SV_Trace(&tr, inFloor, nullptr, nullptr, alongFloor, ENTITYNUM_NONE, CONTENTS_SOLID | CONTENTS_BODY, 0);
  EXPECT_EQ(tr.fraction, 0);
  EXPECT_EQ(tr.allsolid, 1);
  EXPECT_EQ(tr.entityNum, ENTITYNUM_WORLD);

  const vector3_t free0 = {100, 400, 64}, free1 = {400, 400, 64};
  SV_Trace(&tr, free0, nullptr, nullptr, free1, ENTITYNUM_NONE, CONTENTS_SOLID | CONTENTS_BODY, 0);
  EXPECT_EQ(tr.fraction, 1);
  EXPECT_EQ(tr.entityNum, ENTITYNUM_NONE);
}

TEST_F(SvWorld, PointContentsContactAndSingleEntityTraces) {
  Start();
  Box(100, 256, 256, 64, 16, CONTENTS_WATER);
  const vector3_t inBox = {256, 256, 64}, inFloor = {256, 256, -8}, inAir = {100, 100, 64};
  EXPECT_EQ(SV_PointContents(inBox, ENTITYNUM_NONE), CONTENTS_BODY);  // a box model reads as a body
  EXPECT_EQ(SV_PointContents(inBox, 100), 0);
  EXPECT_EQ(SV_PointContents(inFloor, ENTITYNUM_NONE), CONTENTS_SOLID);
  EXPECT_EQ(SV_PointContents(inAir, -1), 0);

  const vector3_t m0 = {270, 270, 70}, m1 = {280, 280, 80};
  const vector3_t f0 = {300, 300, 70}, f1 = {310, 310, 80};
  EXPECT_EQ(SV_EntityTouchesBox(m0, m1, &g_ents[100], 0), 1);
  EXPECT_EQ(SV_EntityTouchesBox(f0, f1, &g_ents[100], 0), 0);

  trace_t tr;
  const vector3_t s = {100, 256, 64}, e = {400, 256, 64};
  // SV_TraceEntity tests the one entity with the given number. The mask is held against its own
  // contents, so water hits here although the point test above reads a body.
  SV_TraceEntity(&tr, s, nullptr, nullptr, e, 100, CONTENTS_WATER, 0);
  EXPECT_EQ(tr.entityNum, 100);
  EXPECT_LT(tr.fraction, 1);
  SV_TraceEntity(&tr, s, nullptr, nullptr, e, 100, CONTENTS_SOLID, 0);
  EXPECT_EQ(tr.fraction, 1);
  // A miss leaves 0 here, unlike SV_Trace, which reports ENTITYNUM_NONE.
  EXPECT_EQ(tr.entityNum, 0);
  SV_TraceEntity(&tr, s, nullptr, nullptr, e, 5000, CONTENTS_WATER, 0);
  EXPECT_EQ(tr.fraction, 1);
}

TEST_F(SvWorld, PvsTestsClustersAndAreas) {
  Start();
  const vector3_t a1 = {100, 100, 64}, a2 = {400, 400, 64}, b = {800, 256, 64};
  EXPECT_EQ(SV_InPVS(a1, a2), 1);
  EXPECT_EQ(SV_InPVS(a1, b), 0);
  EXPECT_EQ(SV_InPVSIgnorePortals(a1, b), 0);  // the rooms' clusters do not see each other
  svtest::Shutdown();

  Start("strip");  // every cluster sees every other; the areas are apart
  const vector3_t s0 = {32, 64, 64}, s1 = {48, 64, 64}, s19 = {1250, 64, 64};
  // x = 32 and 48 share region 0, and 1250 is in region 19. SV_InPVS wants the clusters to see
  // each other and the areas to be connected; the other call leaves out the areas.
  EXPECT_EQ(SV_InPVS(s0, s1), 1);
  EXPECT_EQ(SV_InPVS(s0, s19), 0);
  EXPECT_EQ(SV_InPVSIgnorePortals(s0, s19), 1);

  const vector3_t inWall = {-8, 64, 64};  // outside every region: no cluster
  ASSERT_EQ(CM_LeafCluster(CM_PointLeafnum(inWall)), -1);
  EXPECT_EQ(SV_InPVSIgnorePortals(s0, inWall), 0);
}

TEST_F(SvWorld, RotatedBrushModelLinksARadiusCube) {
  Start();
  sharedEntity_t *plat = &g_ents[100];
  SV_SetBrushModel(plat, "*2");
  EXPECT_EQ(plat->s.solid, 0xffffff);
  EXPECT_EQ(sv.svEntities[100].originCluster, 0);  // the origin (0, 0, 0) lies in room A's cluster

  Vec3_Set(plat->r.currentOrigin, 0, 0, 0);
  Vec3_Set(plat->r.currentAngles, 0, 45, 0);
  SV_LinkEntity(plat);
  // A turned model could poke out of its unturned box, so linking uses a cube that holds it at any
  // angle: with a radius of 50 it would reach from -51 to 51 on each axis, the extra unit
  // included.
  float r = Bounds_Radius(plat->r.mins, plat->r.maxs);
  for (int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(plat->r.absMins[i], -r - 1);
    EXPECT_FLOAT_EQ(plat->r.absMaxs[i], r + 1);
  }
}

}  // namespace
