// Area sampling: points, lines, boxes and box traces through writer-made
// areas; entity links; the entity table and the map entity text.
#include "botlib/aas_bsp.h"
#include "botlib/aas_entity.h"
#include "botlib/aas_link.h"
#include "botlib/aas_sample.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_modules.h"
#include "support/aas_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Builds a small set of areas in memory, loads them as a map and checks the queries that run on
// the loaded world, without waiting for routing to be initialized. Points, lines and boxes are
// looked up in the areas, while entities are attached through links that sit in two lists at once:
// next_area joins the areas of one entity, next_ent the entities of one area. Entity tests start a
// frame before updating, since a new frame marks the entities invalid until their next update.
// Printed messages pile up until taken, so tests take them before checking for a new one.
class AASSampleTest : public aastest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    aastest::PutFile("maps/s.aas", AW_Build(aastest::SampleAreas()));
    ASSERT_EQ(AAS_LoadMap("s"), 0);
    aastest::TakePrints();
  }
};

TEST_F(AASSampleTest, PointAreas) {
  // Area 0 means the point is in no area, as for the points at z = 500 and x = -10. The last point
  // lies exactly on the face x = 256 shared by areas 1 and 2, and goes to area 1.
  struct {
    float p[3];
    int area;
  } cases[] = {
      {{10, 10, 10}, 1},   {{300, 10, 10}, 2}, {{100, 600, -50}, 3}, {{610, 10, 200}, 4},
      {{710, 10, 10}, 5},  {{100, 100, 500}, 0}, {{-10, 10, 10}, 0},  {{256, 10, 10}, 1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(AAS_PointAreaNum(c.p), c.area) << c.p[0] << " " << c.p[1] << " " << c.p[2];
  const float solid[3] = {100, 100, 500}, water[3] = {100, 600, -50};
  EXPECT_EQ(AAS_PresenceTypesAtPoint(solid), PRESENCE_NONE);
  EXPECT_EQ(AAS_PresenceTypesAtPoint(water), PRESENCE_NORMAL | PRESENCE_CROUCH);
}

TEST_F(AASSampleTest, TraceAreasInOrder) {
  const float a[3] = {10, 128, 64}, b[3] = {500, 128, 64};
  int areas[8];
  float points[8][3];
  ASSERT_EQ(AAS_TraceAreas(a, b, areas, points, 8), 2);
  EXPECT_EQ(areas[0], 1);
  EXPECT_EQ(areas[1], 2);
  // Each point is where the line enters its area, so the second one lies on the shared face at x =
  // 256.
  EXPECT_FLOAT_EQ(points[1][0], 256);
  // A full output array ends the walk without an error: the count is 1 and the area nearest the
  // start is kept.
  EXPECT_EQ(AAS_TraceAreas(a, b, areas, points, 1), 1);
  EXPECT_EQ(areas[0], 1);
}

TEST_F(AASSampleTest, BoxTraces) {
  const float start[3] = {10, 128, 64}, end[3] = {500, 128, 64};
  AASTrace t = AAS_TraceBoundingBox(start, end, PRESENCE_NORMAL, -1);
  EXPECT_EQ(t.startsolid, 0);
  EXPECT_FLOAT_EQ(t.fraction, 1);
  EXPECT_FLOAT_EQ(t.endpos[0], 500);
  EXPECT_EQ(t.lastarea, 2);
  // 1023 is the value reported when no entity was hit; skipping the pass entity in the next test
  // gives it too.
  EXPECT_EQ(t.ent, 1023);

  const float wall[3] = {600, 128, 64};  // past area 2's +x side
  t = AAS_TraceBoundingBox(start, wall, PRESENCE_NORMAL, -1);
  EXPECT_LT(t.fraction, 1);
  // The trace ends just short of the area's side at x = 512, not half a box width before it,
  // because areas bound the box's origin rather than its sides.
  EXPECT_NEAR(t.endpos[0], 512 - 0.125f, 0.2f);
  const AASPlane &hit = aasworld->planes[t.planenum];
  EXPECT_LT(hit.normal[0], 0);  // faces against the trace

  const float inSolid[3] = {100, 100, 500};
  t = AAS_TraceBoundingBox(inSolid, start, PRESENCE_NORMAL, -1);
  EXPECT_EQ(t.startsolid, 1);
  EXPECT_FLOAT_EQ(t.fraction, 0);
}

TEST_F(AASSampleTest, TraceStopsAtLinkedEntity) {
  // The same box is given twice, to the fake engine under number 5 and to the link that puts the
  // entity into the areas it touches.
  aastest::Fake().entityBoxes[5] = {{300, 100, 0}, {320, 160, 100}};
  const float mins[3] = {300, 100, 0}, maxs[3] = {320, 160, 100};
  AASLink *links = AAS_LinkEntity(mins, maxs, 5);
  ASSERT_NE(links, nullptr);
  const float start[3] = {10, 128, 64}, end[3] = {500, 128, 64};
  AASTrace t = AAS_TraceBoundingBox(start, end, PRESENCE_NORMAL, 0);
  EXPECT_EQ(t.ent, 5);
  // Unlike area sides, an entity's box is met by the side of the moving box: with the origin at
  // 282, the side 18 ahead of it touches x = 300.
  EXPECT_NEAR(t.endpos[0], 300 - 18, 0.01f);
  t = AAS_TraceBoundingBox(start, end, PRESENCE_NORMAL, 5);  // the pass entity
  EXPECT_EQ(t.ent, 1023);
  AAS_UnlinkFromAreas(links);
}

TEST_F(AASSampleTest, BoxAreasAndLinks) {
  int areas[8];
  // The box spans x = 200 to 300 and so crosses the face at 256 into both areas. The result is
  // sorted because the test does not depend on the order the areas are found in.
  const float mins[3] = {200, 10, 10}, maxs[3] = {300, 20, 20};
  const int n = AAS_BBoxAreas(mins, maxs, areas, 8);
  ASSERT_EQ(n, 2);
  std::sort(areas, areas + n);
  EXPECT_EQ(areas[0], 1);
  EXPECT_EQ(areas[1], 2);
  AASLink *first = AAS_LinkEntity(mins, maxs, 3);
  AASLink *again = AAS_LinkEntity(mins, maxs, 3);
  EXPECT_EQ(again, nullptr);  // already linked into both areas
  int count = 0;
  // Walks the entities of area 1; a second link for the same entity would make the count 2.
  for (AASLink *l = aasworld->arealinkedentities[1]; l; l = l->next_ent) count++;
  EXPECT_EQ(count, 1);
  // Takes the whole chain returned for the entity, and must also remove each link from its area's
  // list.
  AAS_UnlinkFromAreas(first);
  EXPECT_EQ(aasworld->arealinkedentities[1], nullptr);
}

TEST_F(AASSampleTest, AccessorsAndPresenceBoxes) {
  float mins[3], maxs[3];
  AAS_PresenceTypeBoundingBox(1, mins, maxs);
  // An unknown type is reported, yet a box is still filled in, with its top at 24.
  EXPECT_THAT(aastest::TakePrints(), HasSubstr("4:AAS_PresenceTypeBoundingBox: unknown presence type"));
  EXPECT_FLOAT_EQ(maxs[2], 24);
  AAS_PresenceTypeBoundingBox(PRESENCE_NORMAL, mins, maxs);
  EXPECT_FLOAT_EQ(maxs[2], 48);
  // Filled with 7 so that the check after the bad area number shows the output was left untouched.
  float c[3] = {7, 7, 7};
  AAS_AreaCenter(99, c);
  EXPECT_FLOAT_EQ(c[0], 7);
  AAS_AreaCenter(1, c);
  // Area 1 runs from x = 0 to 256, so its center is at 128.
  EXPECT_FLOAT_EQ(c[0], 128);
  EXPECT_EQ(AAS_AreaCluster(0), 0);
  EXPECT_THAT(aastest::TakePrints(), HasSubstr("3:AAS_AreaCenter: invalid areanum"));
  // the face between areas 1 and 2 holds points of its square only
  int shared = 0;
  // A nonzero back area marks a face with an area on both sides. The loop keeps the last one
  // found, so another touching pair added to the sample areas could change which face is tested.
  for (int i = 1; i < aasworld->numfaces; i++)
    if (aasworld->faces[i].backarea) shared = i;
  // Both points lie on the plane x = 256 and differ only in y, so the result depends on the face's
  // edges.
  const float in[3] = {256, 100, 50}, out[3] = {256, 300, 50};
  EXPECT_EQ(AAS_PointWithinFace(shared, in, 0.1f), 1);
  EXPECT_EQ(AAS_PointWithinFace(shared, out, 0.1f), 0);
}

TEST_F(AASSampleTest, EntityUpdatesRelinkOnlyOnChange) {
  BotEntityState s{};
  s.solid = 2;
  s.origin[0] = 100, s.origin[1] = 100, s.origin[2] = 30;
  for (int k = 0; k < 3; k++) s.mins[k] = -8, s.maxs[k] = 8;
  AAS_StartFrame(0);  // numframes 1: the first update links
  ASSERT_EQ(AAS_UpdateEntity(3, &s), 0);
  // The first link's address serves as a marker: while it stays the same, the update is taken to
  // have left the links alone.
  AASLink *linked = aasworld->entities[3].areas;
  ASSERT_NE(linked, nullptr);
  ASSERT_EQ(AAS_UpdateEntity(3, &s), 0);
  EXPECT_EQ(aasworld->entities[3].areas, linked);
  AAS_StartFrame(0.1f);
  EXPECT_EQ(AAS_NextEntity(-1), 0);  // invalid after the start of frame
  ASSERT_EQ(AAS_UpdateEntity(3, &s), 0);
  EXPECT_EQ(aasworld->entities[3].areas, linked);  // nothing changed: no relink
  // The bounds are relative to the origin, so the box now reaches x = 100 + 200 = 300, past the
  // face at 256.
  s.maxs[0] = 200;  // grows into area 2
  ASSERT_EQ(AAS_UpdateEntity(3, &s), 0);
  int n = 0;
  for (AASLink *l = aasworld->entities[3].areas; l; l = l->next_area) n++;
  EXPECT_EQ(n, 2);
  EXPECT_EQ(AAS_NextEntity(-1), 3);

  AASEntityInfo info;
  AAS_EntityInfo(3, &info);
  EXPECT_EQ(info.valid, 1);
  EXPECT_FLOAT_EQ(info.maxs[0], 200);
  AAS_EntityInfo(32 + 10, &info);
  EXPECT_THAT(aastest::TakePrints(), Not(HasSubstr("out of range")));
  // A number out of range is reported and still leaves the caller a record marked invalid.
  AAS_EntityInfo(-1, &info);
  EXPECT_THAT(aastest::TakePrints(), HasSubstr("4:AAS_EntityInfo: entnum -1 out of range"));
  EXPECT_EQ(info.valid, 0);
}

// A restarted map (the hunk is marked then) empties the links and entity
// records in place; the first frame after it links every entity again.
TEST_F(AASSampleTest, MapRestartEmptiesLinksWithoutNewBlocks) {
  BotEntityState s{};
  s.solid = 2;
  s.origin[0] = 100, s.origin[1] = 100, s.origin[2] = 30;
  for (int k = 0; k < 3; k++) s.mins[k] = -8, s.maxs[k] = 8;
  AAS_StartFrame(0);
  ASSERT_EQ(AAS_UpdateEntity(3, &s), 0);
  // Read before the restart, because the entity's link list is empty afterwards.
  const int area = aasworld->entities[3].areas->areanum;
  ASSERT_NE(aasworld->arealinkedentities[area], nullptr);
  // An equal block count together with the same list address shows the lists were cleared in
  // place, not allocated anew.
  const size_t blocks = aastest::Fake().hunk.size();
  AASLink **lists = aasworld->arealinkedentities;

  AAS_RestartMap();
  EXPECT_EQ(aastest::Fake().hunk.size(), blocks);
  EXPECT_EQ(aasworld->arealinkedentities, lists);
  EXPECT_EQ(aasworld->arealinkedentities[area], nullptr);
  EXPECT_EQ(aasworld->entities[3].areas, nullptr);
  EXPECT_EQ(aasworld->entities[3].i.valid, 0);
  EXPECT_EQ(aasworld->entities[3].i.origin[0], 0);

  AAS_StartFrame(0.1f);
  // The state is the same as before the restart. An unchanged entity normally keeps its links, so
  // this update must link it because its record was emptied.
  ASSERT_EQ(AAS_UpdateEntity(3, &s), 0);
  ASSERT_NE(aasworld->arealinkedentities[area], nullptr);
  EXPECT_EQ(aasworld->arealinkedentities[area]->entnum, 3);
}

TEST_F(AASSampleTest, MapEntityText) {
  aastest::Fake().entityText =
      "{ \"classname\" \"worldspawn\" }\n"
      "{ \"classname\" \"a\" \"classname\" \"b\" \"origin\" \"10 20\" \"speed\" \"2.5\" }";
  AAS_LoadBSPFile();
  // Entities are numbered from 1; 0 both starts the walk and marks its end.
  EXPECT_EQ(AAS_NextBSPEntity(0), 1);
  EXPECT_EQ(AAS_NextBSPEntity(1), 2);
  EXPECT_EQ(AAS_NextBSPEntity(2), 0);
  char buf[16];
  EXPECT_EQ(AAS_ValueForBSPEntityKey(2, "classname", buf, sizeof(buf)), 1);
  // With a repeated key the later value wins.
  EXPECT_STREQ(buf, "b");
  float v[3];
  EXPECT_EQ(AAS_VectorForBSPEntityKey(2, "origin", v), 1);
  EXPECT_FLOAT_EQ(v[0], 10);
  EXPECT_FLOAT_EQ(v[1], 20);
  // The origin text has only two numbers, and the missing third reads as 0.
  EXPECT_FLOAT_EQ(v[2], 0);
  float f;
  EXPECT_EQ(AAS_FloatForBSPEntityKey(2, "speed", &f), 1);
  EXPECT_FLOAT_EQ(f, 2.5f);
  aastest::TakePrints();
  EXPECT_EQ(AAS_ValueForBSPEntityKey(0, "classname", buf, sizeof(buf)), 0);
  EXPECT_THAT(aastest::TakePrints(), HasSubstr("1:bsp entity out of range"));

  // No opening brace, no closing brace, and a key without quotes. Each must leave no entities at
  // all, including the two from the text loaded before.
  const char *broken[] = {"classname", "{ \"a\" \"b\"", "{ a \"b\" }"};
  for (const char *text : broken) {
    aastest::Fake().entityText = text;
    AAS_LoadBSPFile();
    EXPECT_EQ(AAS_NextBSPEntity(0), 0) << text;
  }
  aastest::Fake().entityText = "";
  AAS_LoadBSPFile();
  EXPECT_EQ(AAS_NextBSPEntity(0), 0);
  AAS_DumpBSPData();
}

}  // namespace
