// Leaf, cluster and area queries: area portals with reference counts, area
// bits, points on splitting planes and brush faces, box leaf lists.
#include "support/cm_support.h"

#include <cstring>

namespace {

using cmtest::V;

class CmArea : public ::testing::Test {
 protected:
  void SetUp() override {
    cmtest::Boot();
    cmtest::Load(BW_Build(cmtest::ShowcaseMap()));
  }
  void TearDown() override { Cvar_Set2("cm_noAreas", "0", 1); }

  static int Bits(int area) {
    byte buf[4] = {0, 0, 0, 0};
    EXPECT_EQ(CM_WriteAreaBits(buf, area), 1);
    return buf[0];
  }
};

TEST_F(CmArea, PortalReferenceCounts) {
  EXPECT_EQ(CM_AreasConnected(0, 1), 0);
  EXPECT_EQ(Bits(0), 0x1);
  EXPECT_EQ(Bits(1), 0x2);

  CM_AdjustAreaPortalState(0, 1, 1);
  CM_AdjustAreaPortalState(1, 0, 1);  // a second door between the same areas
  EXPECT_EQ(CM_AreasConnected(0, 1), 1);
  EXPECT_EQ(Bits(1), 0x3);

  CM_AdjustAreaPortalState(0, 1, 0);
  EXPECT_EQ(CM_AreasConnected(1, 0), 1);  // one door still open
  CM_AdjustAreaPortalState(0, 1, 0);
  EXPECT_EQ(CM_AreasConnected(0, 1), 0);
  EXPECT_EQ(Bits(0), 0x1);

  // closing a closed portal changes no count and raises nothing
  CM_AdjustAreaPortalState(0, 1, 0);
  EXPECT_EQ(cm.areaPortals[1], 0);
  EXPECT_EQ(cm.areaPortals[2], 0);
  CM_AdjustAreaPortalState(0, 1, 1);
  EXPECT_EQ(CM_AreasConnected(0, 1), 1);
}

TEST_F(CmArea, BadAndNegativeAreas) {
  CM_AdjustAreaPortalState(-1, 1, 1);  // ignored
  EXPECT_EQ(CM_AreasConnected(0, 1), 0);
  EXPECT_EQ(CM_AreasConnected(-1, 0), 0);
  EXPECT_EQ(CM_AreasConnected(-1, -1), 0);
  EXPECT_EQ(Bits(-1), 0xff);

  EXPECT_EQ(cmtest::DropMessage([] { CM_AdjustAreaPortalState(0, 2, 1); }),
            "CM_ChangeAreaPortalState: bad area number");
  EXPECT_EQ(cmtest::DropMessage([] { CM_AreasConnected(0, 2); }), "area >= cm.numAreas");
  EXPECT_EQ(cmtest::DropMessage([] {
              byte buf[4];
              CM_WriteAreaBits(buf, 7);
            }),
            "CM_WriteAreaBits: bad area number 7");

  Cvar_Set2("cm_noAreas", "1", 1);
  EXPECT_EQ(CM_AreasConnected(-1, 0), 1);
  EXPECT_EQ(CM_AreasConnected(0, 1), 1);
  EXPECT_EQ(Bits(0), 0xff);
}

TEST_F(CmArea, NineAreasWriteTwoBytes) {
  Hunk_Clear();
  bwMap_t m;
  int solid = BW_AddShader(m, "s", 0, CONTENTS_SOLID);
  BW_AddBox(m, V(0, 0, -16), V(900, 100, 0), solid);
  for (int a = 0; a < 9; a++) BW_AddRegion(m, V(100 * a, 0, 0), V(100 * a + 100, 100, 100), 0, a);
  cmtest::Load(BW_Build(m));
  ASSERT_EQ(cm.numAreas, 9);
  byte buf[3] = {0, 0, 0x5a};
  EXPECT_EQ(CM_WriteAreaBits(buf, -1), 2);
  EXPECT_EQ(buf[0], 0xff);
  EXPECT_EQ(buf[1], 0xff);
  EXPECT_EQ(buf[2], 0x5a);

  // area 8 joined to area 0: bit 8 is the low bit of the second byte
  CM_AdjustAreaPortalState(0, 8, 1);
  memset(buf, 0, sizeof(buf));
  EXPECT_EQ(CM_WriteAreaBits(buf, 8), 2);
  EXPECT_EQ(buf[0], 0x01);
  EXPECT_EQ(buf[1], 0x01);
}

TEST_F(CmArea, ChainOfAreasFloodsAsOne) {
  Hunk_Clear();
  bwMap_t m;
  int solid = BW_AddShader(m, "s", 0, CONTENTS_SOLID);
  const int n = MAX_CM_AREAS;
  BW_AddBox(m, V(0, 0, -16), V(10 * n, 10, 0), solid);
  for (int a = 0; a < n; a++) BW_AddRegion(m, V(10 * a, 0, 0), V(10 * a + 10, 10, 10), 0, a);
  cmtest::Load(BW_Build(m));
  ASSERT_EQ(cm.numAreas, n);
  for (int a = 0; a + 1 < n; a++) CM_AdjustAreaPortalState(a + 1, a, 1);
  EXPECT_EQ(CM_AreasConnected(0, n - 1), 1);
  CM_AdjustAreaPortalState(n / 2, n / 2 - 1, 0);
  EXPECT_EQ(CM_AreasConnected(0, n / 2 - 1), 1);
  EXPECT_EQ(CM_AreasConnected(n / 2, n - 1), 1);
  EXPECT_EQ(CM_AreasConnected(0, n - 1), 0);
}

TEST_F(CmArea, PointsOnPlanes) {
  // the area boundary x = 544 is a splitting plane: a point on it is on the
  // front (child 0) side, room B's
  const vector3_t on = {544, 256, 64}, before = {543.5f, 256, 64};
  EXPECT_EQ(CM_LeafArea(CM_PointLeafnum(on)), 1);
  EXPECT_EQ(CM_LeafArea(CM_PointLeafnum(before)), 0);
  // a point on a brush's face is inside it
  const vector3_t onFloor = {256, 256, 0}, aboveFloor = {256, 256, 0.01f};
  EXPECT_EQ(CM_PointContents(onFloor, 0), CONTENTS_SOLID);
  EXPECT_EQ(CM_PointContents(aboveFloor, 0), 0);
}

TEST_F(CmArea, BoxLeafLists) {
  const vector3_t mins = {-100, -100, -100}, maxs = {1200, 600, 400};
  std::vector<int> all(cm.numLeafs + 8);
  int last = -2;
  int count = CM_BoxLeafnums(mins, maxs, all.data(), (int)all.size(), &last);
  EXPECT_EQ(count, cm.numLeafs);  // every leaf of the writer's tree
  ASSERT_GE(last, 0);
  EXPECT_NE(CM_LeafCluster(last), -1);

  // a short list keeps its first entries and still reports a last leaf
  int few[3] = {-7, -7, -7};
  int lastFew = -2;
  EXPECT_EQ(CM_BoxLeafnums(mins, maxs, few, 2, &lastFew), 2);
  EXPECT_EQ(few[0], all[0]);
  EXPECT_EQ(few[1], all[1]);
  EXPECT_EQ(few[2], -7);
  EXPECT_EQ(lastFew, last);

  // a box inside room A touches only area 0 leaves
  const vector3_t amins = {200, 200, 16}, amaxs = {300, 300, 100};
  count = CM_BoxLeafnums(amins, amaxs, all.data(), (int)all.size(), nullptr);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; i++) EXPECT_EQ(CM_LeafArea(all[i]), 0);
}

}  // namespace
