// Movement prediction over a real map: start tests, jumping and swimming,
// stepping and sliding, and the stop events, with the collision model
// tracing the same world as the area file.
#include "botlib/aas_debug.h"
#include "botlib/aas_move.h"
#include "botlib/aas_reach.h"
#include "botlib/aas_sample.h"
#include "botlib/bl_libvar.h"
#include "interfaces/trace.h"
#include "support/aas_fixture.h"
#include "support/aas_world_support.h"

#include <gtest/gtest.h>

namespace {

using aastest::V;

// Floor at 0; at x 400.. a 10-high block (y < 256) and a 20-high block
// (y > 256); a deep pool at x < 200, y < 200; a pit at x > 800.
bwMap_t MoveWorld() {
  bwMap_t m;
  const int wall = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
  const int water = BW_AddShader(m, "textures/liquids/water", SURF_NONSOLID, CONTENTS_WATER);
  BW_AddWalledRoom(m, V(0, 0, -400), V(1024, 512, 512), wall);
  BW_AddBox(m, V(0, 0, -400), V(800, 512, 0), wall);
  BW_AddBox(m, V(400, 0, 0), V(800, 256, 10), wall);
  BW_AddBox(m, V(400, 256, 0), V(800, 512, 20), wall);
  BW_AddBox(m, V(0, 0, 0), V(200, 200, 200), water);
  return m;
}

class AASMoveTest : public aastest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    aastest::PutWorld(MoveWorld());
    ASSERT_EQ(AAS_LoadMap("t"), 0);
  }
  // Predicts from origin with a velocity and a command held for every frame.
  int Predict(AASClientMove *move, bwVec3_t origin, bwVec3_t vel, bwVec3_t cmd, int frames, int mask,
              int onground = 1, int stoparea = 0) {
    const float o[3] = {(float)origin.x, (float)origin.y, (float)origin.z};
    const float v[3] = {(float)vel.x, (float)vel.y, (float)vel.z};
    const float c[3] = {(float)cmd.x, (float)cmd.y, (float)cmd.z};
    return AAS_PredictClientMovement(move, -1, o, 0, onground, v, c, frames, frames, 0.1f, mask, stoparea, 0);
  }
};

TEST_F(AASMoveTest, StartAndFrameCount) {
  AASClientMove move;
  // 20 units inside the floor: three raised tries, then failure
  EXPECT_EQ(Predict(&move, V(300, 128, -20), V(0, 0, 0), V(0, 0, 0), 5, 0), 0);
  EXPECT_EQ(move.stopevent, 0);
  // no frames: the raised start
  EXPECT_EQ(Predict(&move, V(300, 128, 24), V(0, 0, 0), V(0, 0, 0), 0, 0), 1);
  EXPECT_FLOAT_EQ(move.endpos[2], 24.25f);
  EXPECT_EQ(move.stopevent, 0);
  EXPECT_EQ(move.frames, 0);
}

TEST_F(AASMoveTest, JumpOnGroundSwimUpInWater) {
  AASClientMove move;
  ASSERT_EQ(Predict(&move, V(300, 128, 24), V(0, 0, 0), V(0, 0, 100), 1, 0), 1);
  EXPECT_GT(move.velocity[2], 200);  // jumped
  const float inWater[3] = {100, 100, 100};
  ASSERT_EQ(AAS_Swimming(inWater), 1);
  ASSERT_EQ(Predict(&move, V(100, 100, 100), V(0, 0, 0), V(0, 0, 100), 1, 0), 1);
  EXPECT_LT(move.velocity[2], 100);  // no jump
  EXPECT_GT(move.velocity[2], -40);  // but less than the sink of swimming gravity
}

TEST_F(AASMoveTest, StepsOverTenSlidesAlongTwenty) {
  AASClientMove move;
  ASSERT_EQ(Predict(&move, V(300, 128, 24), V(300, 0, 0), V(300, 0, 0), 10, 0), 1);
  EXPECT_GT(move.endpos[0], 450);
  EXPECT_NEAR(move.endpos[2], 34, 1.5);
  ASSERT_EQ(Predict(&move, V(300, 384, 24), V(300, 0, 0), V(300, 0, 0), 10, 0), 1);
  EXPECT_LT(move.endpos[0], 400 - 17);
  EXPECT_NEAR(move.endpos[2], 24, 1.5);
}

TEST_F(AASMoveTest, StopEventsByTable) {
  struct {
    const char *name;
    bwVec3_t origin, vel, cmd;
    int frames, mask, onground;
    int expected;
  } cases[] = {
      {"lands hard after a long fall", V(600, 128, 330), V(0, 0, 0), V(0, 0, 0), 30, PREDICT_STOP_HARDLANDING, 0,
       PREDICT_STOP_HARDLANDING},
      {"lands softly after a short fall", V(300, 128, 64), V(0, 0, 0), V(0, 0, 0), 30, PREDICT_STOP_HARDLANDING, 0,
       0},
      {"stands on ground after a short fall", V(300, 128, 64), V(0, 0, 0), V(0, 0, 0), 30, PREDICT_STOP_GROUND, 0,
       PREDICT_STOP_GROUND},
      {"runs into the high block", V(300, 384, 24), V(300, 0, 0), V(300, 0, 0), 10, PREDICT_STOP_WALL, 1,
       PREDICT_STOP_WALL},
      {"walks into water", V(300, 100, 24), V(-300, 0, 0), V(-300, 0, 0), 10, PREDICT_STOP_WATER, 1,
       PREDICT_STOP_WATER},
      {"walks off into the pit", V(700, 128, 34), V(300, 0, 0), V(300, 0, 0), 10, PREDICT_STOP_LEFTGROUND, 1,
       PREDICT_STOP_LEFTGROUND},
      {"stops above the drop", V(700, 128, 34), V(300, 0, 0), V(300, 0, 0), 10, PREDICT_STOP_DROP, 1,
       PREDICT_STOP_DROP},
      {"nothing in the mask", V(300, 128, 24), V(0, 0, 0), V(0, 0, 0), 5, 0, 1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    AASClientMove move;
    ASSERT_EQ(Predict(&move, c.origin, c.vel, c.cmd, c.frames, c.mask, c.onground), 1);
    EXPECT_EQ(move.stopevent, c.expected);
  }
}

TEST_F(AASMoveTest, EnterAreaStopsWhereTheLineEntersIt) {
  const float top[3] = {600, 128, 40};
  const int area = AAS_PointAreaNum(top);
  ASSERT_NE(area, 0);
  AASClientMove move;
  ASSERT_EQ(Predict(&move, V(300, 128, 24), V(300, 0, 0), V(300, 0, 0), 20, PREDICT_STOP_ENTERAREA, 1, area), 1);
  EXPECT_EQ(move.stopevent, PREDICT_STOP_ENTERAREA);
  EXPECT_NEAR(move.endpos[0], aasworld->areas[area].mins[0], 1);
  EXPECT_EQ(move.presencetype, aasworld->areasettings[area].presencetype);
}

TEST_F(AASMoveTest, PhysicsHelpers) {
  const float start[3] = {0, 0, 0}, end[3] = {100, 0, 0};
  float v = 0;
  EXPECT_EQ(AAS_HorizontalVelocityForJump(270, start, end, &v), 1);
  EXPECT_NEAR(v, 148.148f, 0.01f);
  const float far[3] = {1000, 0, 0};
  EXPECT_EQ(AAS_HorizontalVelocityForJump(270, start, far, &v), 0);
  EXPECT_FLOAT_EQ(v, 320);
  // a jump straight across on one level has no fall time: no speed, no division by zero
  EXPECT_EQ(AAS_HorizontalVelocityForJump(0, start, end, &v), 0);
  const float standing[3] = {300, 128, 24}, flying[3] = {300, 128, 200};
  EXPECT_EQ(AAS_StandsOnGround(standing, PRESENCE_NORMAL, -1), 1);
  EXPECT_EQ(AAS_StandsOnGround(flying, PRESENCE_NORMAL, -1), 0);
  float settle[3] = {300, 128, 60};
  const float mins[3] = {-18, -18, -24}, maxs[3] = {18, 18, 48};
  EXPECT_EQ(AAS_SettleOnFloor(settle, mins, maxs), 1);
  EXPECT_NEAR(settle[2], 24, 0.2f);
}

// Visualised, a prediction shows each trace step in colour 1 and a step up
// in colour 3; the reachability drawing predicts the moves of the jumping
// kinds (and crosses the run-up start of a jump in colour 4).
TEST_F(AASMoveTest, VisualisedPredictionsShowTheirLines) {
  aastest::LineRecorder lines;
  const float origin[3] = {300, 128, 24}, vel[3] = {300, 0, 0};
  AASClientMove move;
  ASSERT_EQ(AAS_PredictClientMovement(&move, -1, origin, 0, 1, vel, vel, 10, 10, 0.1f, 0, 0, 1), 1);
  EXPECT_GE(lines.Count(1), 10);
  EXPECT_EQ(lines.Count(3), 1);  // the step onto the 10-high block

  AAS_InitSettings();
  struct {
    int type;
    bwVec3_t start, end;
    int edgenum, facenum;  // a jump pad's speeds
    bool predicted;
  } cases[] = {
      {TRAVEL_WALK, V(300, 128, 24), V(380, 128, 24), 0, 0, false},
      {TRAVEL_JUMP, V(300, 128, 24), V(380, 128, 24), 0, 0, true},
      {TRAVEL_WALKOFFLEDGE, V(700, 128, 34), V(850, 128, -376), 0, 0, true},
      {TRAVEL_ROCKETJUMP, V(300, 128, 24), V(600, 128, 34), 0, 0, true},
      {TRAVEL_JUMPPAD, V(300, 128, 24), V(600, 128, 34), 200, 400, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    AAS_ClearShownDebugLines();
    AASReachability r{};
    r.traveltype = c.type;
    r.start[0] = (float)c.start.x, r.start[1] = (float)c.start.y, r.start[2] = (float)c.start.z;
    r.end[0] = (float)c.end.x, r.end[1] = (float)c.end.y, r.end[2] = (float)c.end.z;
    r.areanum = AAS_PointAreaNum(r.end);
    r.edgenum = c.edgenum;
    r.facenum = c.facenum;
    const int permanent = lines.Count(4);
    AAS_DrawReachability(&r);
    EXPECT_EQ(lines.Count(1) > 0, c.predicted);
    if (c.type == TRAVEL_JUMP) {
      EXPECT_EQ(lines.Count(4), permanent + 3);
    }
  }
}

// Reachabilities of one area shown in turn: each step prints the travel
// time of the reachability it takes and that one is drawn until the next
// step 1.5 s later.
TEST_F(AASMoveTest, CycleDrawsTheReachabilityItReports) {
  aastest::RunToInitialized();
  ASSERT_TRUE(aasworld->initialized);
  int area = 0;
  for (int a = 1; a < aasworld->numareas && !area; a++)
    if (aasworld->areasettings[a].numreachableareas >= 2) area = a;
  ASSERT_NE(area, 0);
  const int first = aasworld->areasettings[area].firstreachablearea;
  for (int j = 0; j < 2; j++) {
    AASReachability &r = aasworld->reachability[first + j];
    r.traveltype = TRAVEL_WALK;  // no prediction clears the drawing
    r.traveltime = (uint16_t)(100 + j);
  }
  aastest::LineRecorder lines;
  struct {
    float time;
    const char *printed;
    int drawn;
  } steps[] = {{1000, "1:(traveltime: 100)\n", 0}, {1000.5f, "", 0}, {1002, "1:(traveltime: 101)\n", 1}};
  aastest::TakePrints();
  for (const auto &s : steps) {
    SCOPED_TRACE(s.time);
    aasworld->time = s.time;
    AAS_ClearShownDebugLines();
    AAS_CycleAreaReachabilities(area);
    EXPECT_EQ(aastest::TakePrints(), s.printed);
    const AASReachability &want = aasworld->reachability[first + s.drawn];
    int found = 0;
    for (const auto &l : aastest::Lines())
      if (l.second.color == 3) {
        found++;
        EXPECT_EQ(memcmp(l.second.start, want.start, sizeof(want.start)), 0);
        EXPECT_EQ(memcmp(l.second.end, want.end, sizeof(want.end)), 0);
      }
    EXPECT_EQ(found, 1);
  }
}

}  // namespace
