// Elementary actions and the movement AI: the input record's rules, and a
// bot that follows its own input record through two rooms joined by a
// doorway until it reaches its goal, the library's movement prediction
// standing in for the game's physics.
#include "botlib/aas_debug.h"
#include "botlib/aas_move.h"
#include "botlib/aas_route.h"
#include "botlib/aas_sample.h"
#include "botlib/bl_ea.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_move.h"
#include "core/mathlib.h"
#include "support/aas_fixture.h"
#include "support/aas_world_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

using aastest::V;

std::vector<std::string> commands;
void RecordCommand(int client, const char *text) { commands.push_back(std::to_string(client) + " " + text); }
int PVS(const float *, const float *) { return 1; }

class BotMoveTest : public aastest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    LibVarSet("maxclients", "4");
    LibVarSet("bot_frameroutingupdates", "1000000");
    bl_import.BotClientCommand = RecordCommand;
    bl_import.InPVS = PVS;
    commands.clear();
    EA_Setup();
  }
  void TearDown() override {
    BotShutdownMoveAI();
    EA_Shutdown();
    WorldTest::TearDown();
  }
  BotInput Input(int client) {
    BotInput in;
    memset(&in, 0, sizeof(in));
    EA_GetInput(client, 0.1f, &in);
    return in;
  }
};

TEST_F(BotMoveTest, InputRecordRules) {
  const float dir[3] = {3, 4, 0};
  EA_Move(1, dir, 1000);
  EXPECT_EQ(Input(1).speed, 400);
  EXPECT_EQ(Input(1).dir[0], 3);  // not normalised
  EA_Move(1, dir, -1000);
  EXPECT_EQ(Input(1).speed, -400);
  EXPECT_FLOAT_EQ(Input(1).thinktime, 0.1f);

  // jump pacing: pressed on every second think
  struct {
    void (*action)(int);
    int flags;
  } steps[] = {{EA_Jump, BOTACT_JUMP}, {EA_Jump, BOTACT_LEFT}, {EA_Jump, BOTACT_JUMP},
               {EA_DelayedJump, BOTACT_LEFT}};
  EA_ResetInput(2, nullptr);
  for (const auto &s : steps) {
    s.action(2);
    EXPECT_EQ(Input(2).actionflags, s.flags);
    EA_ResetInput(2, nullptr);
  }
  EA_MoveUp(2);
  EXPECT_EQ(Input(2).actionflags & BOTACT_JUMP, BOTACT_JUMP);

  const float angles[3] = {10, 20, 30};
  EA_View(3, angles);
  EA_SelectWeapon(3, 7);
  EA_Attack(3);
  EA_ResetInput(3, nullptr);
  BotInput in = Input(3);
  EXPECT_EQ(in.viewangles[1], 20);
  EXPECT_EQ(in.weapon, 7);
  EXPECT_EQ(in.actionflags, 0);
  EXPECT_EQ(in.speed, 0);

  EA_Say(0, "hello");
  EA_UseItem(1, "medkit");
  EA_Command(2, "hookoff");
  EXPECT_THAT(commands, ::testing::ElementsAre("0 say hello", "1 use medkit", "2 hookoff"));
}

// Client numbers come from the game module: one outside the table is
// ignored instead of writing past it.
TEST_F(BotMoveTest, ClientNumbersRangeChecked) {
  const float dir[3] = {1, 0, 0};
  for (int client : {-1, 4, 1 << 20}) {
    EA_Move(client, dir, 100);
    EA_Jump(client);
    EA_Say(client, "x");
    BotInput out{};
    out.weapon = 99;
    EA_GetInput(client, 0.5f, &out);
    EXPECT_EQ(out.weapon, 99);
    EA_ResetInput(client, nullptr);
  }
  EXPECT_TRUE(commands.empty());
}

TEST_F(BotMoveTest, MoveStateHandles) {
  BotMoveResult result;
  BotMoveToGoal(&result, 5, nullptr, 0);
  EXPECT_THAT(aastest::TakePrints(), HasSubstr("invalid move state 5"));
  BotMoveToGoal(&result, 65, nullptr, 0);
  EXPECT_THAT(aastest::TakePrints(), HasSubstr("move state handle 65 out of range"));
  EXPECT_EQ(result.blockentity, -1);
  const int h = BotAllocMoveState();
  EXPECT_EQ(h, 1);
  BotMoveToGoal(&result, h, nullptr, 0);
  EXPECT_EQ(result.failure, 1);
  BotFreeMoveState(h);
  EXPECT_EQ(BotAllocMoveState(), 1);
}

class BotWalkTest : public BotMoveTest {
 protected:
  void SetUp() override {
    BotMoveTest::SetUp();
    bwMap_t m;
    const int wall = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
    BW_AddWalledRoom(m, V(0, 0, 0), V(1024, 512, 256), wall);
    BW_AddBox(m, V(480, 128, 0), V(544, 512, 256), wall);
    aastest::PutWorld(m);
    ASSERT_EQ(AAS_LoadMap("t"), 0);
    BotSetupMoveAI();
    aastest::RunToInitialized();
    ASSERT_TRUE(aasworld->initialized);
  }
};

// The bot starts behind the wall from its goal and must go round through
// the doorway; each think the game applies the input record for 0.1 s.
TEST_F(BotWalkTest, ReachesGoalThroughDoorway) {
  const int client = 1, handle = BotAllocMoveState();
  float origin[3] = {100, 400, 25}, velocity[3] = {0, 0, 0};
  BotGoal goal{};
  Vec3_Set(goal.origin, 900, 400, 25);
  goal.areanum = BotReachabilityArea(goal.origin, -1);
  ASSERT_NE(goal.areanum, 0);
  ASSERT_NE(BotReachabilityArea(origin, -1), goal.areanum);
  float time = aasworld->time;
  int thinks = 0;
  bool reached = false;
  float minY = 512;
  for (; thinks < 400 && !reached; thinks++) {
    time += 0.1f;
    AAS_StartFrame(time);
    BotInitMove init{};
    Vec3_Copy(origin, init.origin);
    Vec3_Copy(velocity, init.velocity);
    init.entitynum = client;
    init.client = client;
    init.thinktime = 0.1f;
    init.presencetype = PRESENCE_NORMAL;
    init.or_moveflags = MSF_ON_GROUND;
    init.areanum = BotReachabilityArea(origin, client);
    BotInitMoveState(handle, &init);
    EA_ResetInput(client, nullptr);
    BotMoveResult result;
    BotMoveToGoal(&result, handle, &goal, TFL_WALK | TFL_AIR);
    ASSERT_EQ(result.failure, 0) << "think " << thinks;
    BotInput in;
    EA_GetInput(client, 0.1f, &in);
    float cmd[3];
    Vec3_Scale(in.dir, in.speed, cmd);
    AASClientMove move;
    AAS_PredictClientMovement(&move, client, origin, PRESENCE_NORMAL, 1, velocity, cmd, 1, 1, 0.1f, 0, 0, 0);
    Vec3_Copy(move.endpos, origin);
    Vec3_Copy(move.velocity, velocity);
    minY = std::min(minY, origin[1]);
    reached = init.areanum == goal.areanum && Vec3_Distance(origin, goal.origin) < 16;
  }
  EXPECT_TRUE(reached) << "at " << origin[0] << " " << origin[1] << " " << origin[2] << " after " << thinks;
  EXPECT_LT(minY, 128);  // through the doorway, not through the wall
}

}  // namespace

namespace {

int linesShown, linesCreated;
int CreateLine() { return ++linesCreated; }
void ShowLine(int, const float *, const float *, int) { linesShown++; }
void DeleteLine(int) {}

TEST_F(BotWalkTest, DebugLinesAndDirectMoveTest) {
  linesShown = linesCreated = 0;
  bl_import.DebugLineCreate = CreateLine;
  bl_import.DebugLineShow = ShowLine;
  bl_import.DebugLineDelete = DeleteLine;
  const float a[3] = {0, 0, 0}, b[3] = {1, 1, 1};
  for (int i = 0; i < 1025; i++) AAS_ShowDebugLine(a, b, 1);
  EXPECT_EQ(linesShown, 1024);
  AAS_ClearShownDebugLines();
  AAS_ShowDebugLine(a, b, 1);
  EXPECT_EQ(linesShown, 1025);

  // a goal in the origin's own area: success once, then silence
  LibVarSet("bot_debug", "9");
  const float origin[3] = {200, 400, 25};
  aastest::TakePrints();
  BotLibDebugTest(1, nullptr, origin, nullptr);
  BotLibDebugTest(0, nullptr, origin, nullptr);
  const std::string printed = aastest::TakePrints();
  EXPECT_NE(printed.find("DirectMove: SUCCESS"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("DirectMove", printed.find("DirectMove") + 1), std::string::npos) << printed;
}

}  // namespace
