// Elementary actions and the movement AI: the input record's rules, and a
// bot that follows its own input record through two rooms joined by a
// doorway until it reaches its goal, the library's movement prediction
// standing in for the game's physics.
#include "botlib/aas_debug.h"
#include "botlib/aas_entity.h"
#include "botlib/aas_move.h"
#include "botlib/aas_reach.h"
#include "botlib/aas_route.h"
#include "botlib/aas_sample.h"
#include "botlib/bl_ea.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_move.h"
#include "core/mathlib.h"
#include "interfaces/trace.h"
#include "support/aas_fixture.h"
#include "support/aas_world_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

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
  // The world of the map, its reachabilities computed, and the move AI set up.
  void Load(const bwMap_t &m) {
    aastest::PutWorld(m);
    ASSERT_EQ(AAS_LoadMap("t"), 0);
    BotSetupMoveAI();
    aastest::RunToInitialized();
    ASSERT_TRUE(aasworld->initialized);
  }
  // A goal at the point, in the area the point lies in.
  static BotGoal GoalAt(float x, float y, float z) {
    BotGoal goal{};
    Vec3_Set(goal.origin, x, y, z);
    goal.areanum = BotReachabilityArea(goal.origin, -1);
    return goal;
  }
  // The game's think record for client 1 at the origin, passed to the move state.
  void InitBot(int handle, const float *origin, const float *velocity = nullptr, int moveflags = MSF_ON_GROUND) {
    BotInitMove init{};
    Vec3_Copy(origin, init.origin);
    if (velocity) Vec3_Copy(velocity, init.velocity);
    init.entitynum = init.client = 1;
    init.thinktime = 0.1f;
    init.presencetype = PRESENCE_NORMAL;
    init.or_moveflags = moveflags;
    init.areanum = BotReachabilityArea(origin, 1);
    BotInitMoveState(handle, &init);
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
  // Behind the wall from the goal in the other room.
  const float origin_[3] = {100, 400, 25};
  static BotGoal FarGoal() { return GoalAt(900, 400, 25); }
  void SetUp() override {
    BotMoveTest::SetUp();
    bwMap_t m;
    const int wall = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
    BW_AddWalledRoom(m, V(0, 0, 0), V(1024, 512, 256), wall);
    BW_AddBox(m, V(480, 128, 0), V(544, 512, 256), wall);
    Load(m);
  }
};

// The bot starts behind the wall from its goal and must go round through
// the doorway; each think the game applies the input record for 0.1 s.
TEST_F(BotWalkTest, ReachesGoalThroughDoorway) {
  const int client = 1, handle = BotAllocMoveState();
  float origin[3] = {100, 400, 25}, velocity[3] = {0, 0, 0};
  const BotGoal goal = FarGoal();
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

// One think of each travel handler on a flat floor: the input record and
// the result the handler's rule gives from the bot at O toward the
// reachability's start S and end E. No entity carries the mover model the
// reachabilities name, so the mover handlers take their no-mover ways.
TEST_F(BotWalkTest, TravelHandlersByTable) {
  enum { kGround, kAir };
  enum { kJumpReach = 0x1, kTeleported = 0x2, kWalking = 0x4, kAgainstLadder = 0x8 };
  struct {
    const char *name;
    int family, type;
    bwVec3_t start, end;
    int setup;
    float speed;       // as stored, at most 400
    bwVec3_t dir;      // expected direction (normalised before comparing); 0 when not moving
    int actions;       // action flags that must be set
    int flags, resulttype, weapon;
    const char *printed;
  } cases[] = {
      {"walk", kGround, TRAVEL_WALK, V(300, 400, 25), V(400, 400, 25), 0, 400, V(1, 0, 0), 0, 0, 0, 0, ""},
      {"walk slowly", kGround, TRAVEL_WALK, V(300, 400, 25), V(400, 400, 25), kWalking, 200, V(1, 0, 0), BOTACT_WALK,
       0, 0, 0, ""},
      {"walk to the end near the start", kGround, TRAVEL_WALK, V(210, 400, 25), V(210, 300, 25), 0, 400, V(10, -100, 0),
       0, 0, 0, 0, ""},
      {"crouch", kGround, TRAVEL_CROUCH, V(300, 400, 25), V(200, 300, 25), 0, 400, V(0, -1, 0), BOTACT_CROUCH, 0, 0,
       0, ""},
      {"barrier run-up", kGround, TRAVEL_BARRIERJUMP, V(250, 400, 25), V(260, 400, 60), 0, 240, V(1, 0, 0), 0, 0, 0,
       0, ""},
      {"barrier jump", kGround, TRAVEL_BARRIERJUMP, V(205, 400, 25), V(205, 300, 60), 0, 400, V(0, -1, 0),
       BOTACT_JUMP, 0, 0, 0, ""},
      {"barrier finish", kAir, TRAVEL_BARRIERJUMP, V(205, 400, 25), V(205, 300, 60), 0, 360, V(5, -132, 0), 0, 0,
       0, 0, ""},
      {"jump finish", kAir, TRAVEL_JUMP, V(250, 400, 25), V(200, 200, 25), kJumpReach, 400, V(0, -1, 0), 0, 0, 0, 0,
       ""},
      {"jump finish without a jump", kAir, TRAVEL_JUMP, V(250, 400, 25), V(200, 200, 25), 0, 0, V(0, 0, 0), 0, 0, 0,
       0, ""},
      {"ladder up", kGround, TRAVEL_LADDER, V(210, 400, 25), V(210, 400, 200), kAgainstLadder, 0, V(0, 0, 0),
       BOTACT_FORWARD, MRF_MOVEMENT_VIEW, 0, 0, ""},
      {"walk off ledge far", kGround, TRAVEL_WALKOFFLEDGE, V(400, 400, 25), V(450, 400, -100), 0, 400, V(1, 0, 0), 0,
       0, 0, 0, ""},
      {"walk off ledge near", kGround, TRAVEL_WALKOFFLEDGE, V(264, 400, 25), V(314, 400, -100), 0, 200, V(1, 0, 0), 0,
       0, 0, 0, ""},
      {"swim", kGround, TRAVEL_SWIM, V(200, 300, 125), V(200, 200, 125), 0, 400, V(0, -1, 1), 0, MRF_SWIM_VIEW, 0, 0,
       ""},
      {"water jump", kGround, TRAVEL_WATERJUMP, V(200, 400, 25), V(220, 400, 60), 0, 0, V(0, 0, 0),
       BOTACT_FORWARD | BOTACT_JUMP, MRF_MOVEMENT_VIEW, 0, 0, ""},
      {"teleport far", kGround, TRAVEL_TELEPORT, V(300, 400, 25), V(900, 400, 25), 0, 400, V(1, 0, 0), 0, 0, 0, 0,
       ""},
      {"teleport near", kGround, TRAVEL_TELEPORT, V(220, 400, 25), V(900, 400, 25), 0, 200, V(1, 0, 0), 0, 0, 0, 0,
       ""},
      {"teleported", kGround, TRAVEL_TELEPORT, V(300, 400, 25), V(900, 400, 25), kTeleported, 0, V(0, 0, 0), 0, 0, 0,
       0, ""},
      {"elevator away: wait", kGround, TRAVEL_ELEVATOR, V(300, 400, 25), V(300, 400, 200), 0, 360, V(1, 0, 0), 0,
       MRF_WAITING, 1, 0, "no entity with model"},
      {"elevator start near", kGround, TRAVEL_ELEVATOR, V(230, 400, 25), V(230, 400, 200), 0, 180, V(1, 0, 0), 0, 0,
       0, 0, ""},
      {"bobbing start near", kGround, TRAVEL_FUNCBOB, V(230, 400, 25), V(230, 400, 200), 0, 180, V(1, 0, 0), 0, 0, 0,
       0, ""},
      {"rocket jump run-up", kGround, TRAVEL_ROCKETJUMP, V(250, 400, 25), V(250, 400, 300), 0, 250, V(1, 0, 0), 0,
       MRF_MOVEMENT_WEAPON | MRF_VIEW_SET, 0, 5, ""},
      {"rocket jump", kGround, TRAVEL_ROCKETJUMP, V(202, 400, 25), V(202, 300, 300), 0, 400, V(2, -100, 0),
       BOTACT_JUMP | BOTACT_ATTACK, MRF_MOVEMENT_WEAPON | MRF_VIEW_SET, 0, 5, ""},
      {"rocket jump finish", kAir, TRAVEL_ROCKETJUMP, V(202, 400, 25), V(202, 300, 300), kJumpReach, 400,
       V(2, -100, 0), 0, 0, 0, 0, ""},
      {"jump pad", kGround, TRAVEL_JUMPPAD, V(200, 300, 25), V(200, 200, 300), 0, 400, V(0, -1, 0), 0, 0, 0, 0, ""},
      {"grapple far", kGround, TRAVEL_GRAPPLEHOOK, V(300, 400, 25), V(300, 400, 200), 0, 400, V(1, 0, 0), 0,
       MRF_MOVEMENT_VIEW, 0, 0, ""},
      {"grapple near", kGround, TRAVEL_GRAPPLEHOOK, V(250, 400, 25), V(250, 400, 200), 0, 200, V(1, 0, 0), 0,
       MRF_MOVEMENT_VIEW, 0, 0, ""},
      {"crouch in the air", kAir, TRAVEL_CROUCH, V(300, 400, 25), V(400, 400, 25), 0, 0, V(0, 0, 0), 0, 0, 0, 0, ""},
      {"no handler", kGround, 13, V(300, 400, 25), V(400, 400, 25), 0, 0, V(0, 0, 0), 0, 0, 0, 0,
       "travel type 13 not implemented yet"},
  };
  const int client = 1, handle = BotAllocMoveState();
  const float origin[3] = {200, 400, 25};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    BotResetMoveState(handle);
    BotMoveState *ms = BotMoveStateFromHandle(handle);
    Vec3_Copy(origin, ms->origin);
    ms->client = ms->entitynum = client;
    ms->thinktime = 0.1f;
    ms->presencetype = PRESENCE_NORMAL;
    ms->areanum = ms->reachareanum = BotReachabilityArea(origin, client);
    ms->moveflags = c.family == kGround ? MSF_ON_GROUND : 0;
    if (c.setup & kTeleported) ms->moveflags |= MSF_TELEPORTED;
    if (c.setup & kWalking) ms->moveflags |= MSF_WALK;
    if (c.setup & kAgainstLadder) ms->moveflags |= MSF_AGAINST_LADDER;
    ms->lastreachnum = 7;
    if (c.setup & kJumpReach) ms->jumpreach = 7;
    ms->reachability_time = AAS_Time() + 5;
    AASReachability reach{};
    reach.traveltype = c.type;
    reach.start[0] = (float)c.start.x, reach.start[1] = (float)c.start.y, reach.start[2] = (float)c.start.z;
    reach.end[0] = (float)c.end.x, reach.end[1] = (float)c.end.y, reach.end[2] = (float)c.end.z;
    reach.areanum = ms->areanum;
    reach.facenum = 0;  // a mover model no entity has
    aastest::TakePrints();
    EA_ResetInput(client, nullptr);
    const BotMoveResult result = c.family == kGround ? BotTravelGround(ms, &reach) : BotTravelAir(ms, &reach);
    const BotInput in = Input(client);
    EXPECT_FLOAT_EQ(in.speed, c.speed);
    if (c.speed > 0) {
      float want[3] = {(float)c.dir.x, (float)c.dir.y, (float)c.dir.z}, got[3];
      Vec3_Normalize(want);
      Vec3_NormalizeTo(in.dir, got);
      for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], 0.01f) << k;
    }
    EXPECT_EQ(in.actionflags & c.actions, c.actions) << std::hex << in.actionflags;
    EXPECT_EQ(result.flags & c.flags, c.flags) << std::hex << result.flags;
    EXPECT_EQ(result.type, c.resulttype);
    EXPECT_EQ(result.weapon, c.weapon);
    if (c.weapon) {
      EXPECT_EQ(in.weapon, c.weapon);
    }
    if (*c.printed) {
      EXPECT_THAT(aastest::TakePrints(), HasSubstr(c.printed));
    }
    if (c.type == TRAVEL_ROCKETJUMP && c.family == kGround) {
      EXPECT_FLOAT_EQ(result.ideal_viewangles[0], 90);
      EXPECT_EQ(ms->jumpreach, c.speed == 400 ? 7 : 0);
    }
    if (!strcmp(c.name, "elevator start near") || !strcmp(c.name, "bobbing start near")) {
      EXPECT_EQ(ms->reachability_time, 0);
    }
  }
}

// A bot follows its own input over small worlds that each need one travel
// kind, the library's prediction standing in for the game's physics (jump
// and crouch become the command's up and down moves), until it stands in
// its goal's area; the travel kind must have been used on the way.
class BotTravelTest : public BotMoveTest {
 protected:
  // thinks until the goal area is reached (0 when it is not)
  int Run(bwVec3_t from, bwVec3_t to, int travelflags, int type, bool *used) {
    const int client = 1, handle = BotAllocMoveState();
    float origin[3] = {(float)from.x, (float)from.y, (float)from.z}, velocity[3] = {0, 0, 0};
    const BotGoal goal = GoalAt((float)to.x, (float)to.y, (float)to.z);
    EXPECT_NE(goal.areanum, 0);
    *used = false;
    float time = aasworld->time;
    for (int think = 1; think <= 300; think++) {
      AAS_StartFrame(time += 0.1f);
      const int onground = AAS_StandsOnGround(origin, PRESENCE_NORMAL, client);
      if (BotReachabilityArea(origin, client) == goal.areanum) {
        BotFreeMoveState(handle);
        return think;
      }
      InitBot(handle, origin, velocity, onground ? MSF_ON_GROUND : 0);
      EA_ResetInput(client, nullptr);
      BotMoveResult result;
      BotMoveToGoal(&result, handle, &goal, travelflags);
      if (result.traveltype == type) *used = true;
      BotInput in;
      EA_GetInput(client, 0.1f, &in);
      float cmd[3];
      Vec3_Scale(in.dir, in.speed, cmd);
      if (in.actionflags & BOTACT_JUMP) cmd[2] = 400;
      if (in.actionflags & BOTACT_CROUCH) cmd[2] = -400;
      AASClientMove move;
      AAS_PredictClientMovement(&move, client, origin, PRESENCE_NORMAL, onground, velocity, cmd, 1, 1, 0.1f, 0, 0,
                                0);
      Vec3_Copy(move.endpos, origin);
      Vec3_Copy(move.velocity, velocity);
    }
    BotFreeMoveState(handle);
    ADD_FAILURE() << "stopped at " << origin[0] << " " << origin[1] << " " << origin[2];
    return 0;
  }
};

TEST_F(BotTravelTest, TravelKindsReachTheirGoals) {
  constexpr int kBase = TFL_WALK | TFL_AIR;
  struct {
    const char *name;
    std::function<void(bwMap_t &, int wall, int water)> furnish;
    bwVec3_t from, to;
    int type, flags;
  } cases[] = {
      {"barrier jump onto a 40 block",
       [](bwMap_t &m, int wall, int) { BW_AddBox(m, V(512, 0, 0), V(1024, 512, 40), wall); }, V(200, 256, 25),
       V(800, 256, 65), TRAVEL_BARRIERJUMP, kBase | 0x8},
      {"walk off a 100 ledge",
       [](bwMap_t &m, int wall, int) {
         BW_AddBox(m, V(512, 0, 0), V(1024, 512, 100), wall);
         BW_AddBox(m, V(0, 0, 0), V(100, 512, 16), wall);  // a step, so the low floor leads somewhere
       },
       V(800, 256, 125), V(300, 256, 25), TRAVEL_WALKOFFLEDGE, kBase | 0x80},
      {"jump a 100 gap",
       [](bwMap_t &m, int wall, int) {
         BW_AddBox(m, V(0, 0, 0), V(400, 512, 128), wall);
         BW_AddBox(m, V(500, 0, 0), V(1024, 512, 128), wall);
       },
       V(200, 256, 153), V(800, 256, 153), TRAVEL_JUMP, kBase | 0x10},
      {"swim through a pool",
       [](bwMap_t &m, int wall, int water) {
         BW_AddBox(m, V(0, 0, 0), V(1024, 512, 200), water);
         BW_AddBox(m, V(512, 0, 0), V(1024, 512, 64), wall);
       },
       V(200, 256, 60), V(800, 256, 120), TRAVEL_SWIM, kBase | 0x100 | TFL_WATER},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    bwMap_t m;
    const int wall = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
    const int water = BW_AddShader(m, "textures/liquids/water", SURF_NONSOLID, CONTENTS_WATER);
    BW_AddWalledRoom(m, V(0, 0, 0), V(1024, 512, 512), wall);
    c.furnish(m, wall, water);
    Load(m);
    bool used = false;
    EXPECT_GT(Run(c.from, c.to, c.flags, c.type, &used), 0);
    EXPECT_TRUE(used);
  }
}

// A bot that does not move drops its reachability every think and chooses
// it again, each time one more try in the avoid slot for 3 more seconds.
// Past five tries a reachability is passed over while another leads to the
// goal (the routing tests show that); the room has one way out, so it stays.
TEST_F(BotWalkTest, StuckBotAvoidsItsReachabilityAfterFiveTries) {
  const int client = 1, handle = BotAllocMoveState();
  const float *origin = origin_;
  const BotGoal goal = FarGoal();
  float time = aasworld->time;
  auto think = [&](float dt) {
    AAS_StartFrame(time += dt);
    InitBot(handle, origin);
    EA_ResetInput(client, nullptr);
    BotMoveResult result;
    BotMoveToGoal(&result, handle, &goal, TFL_WALK | TFL_AIR);
    EXPECT_EQ(result.failure, 0);
    return BotMoveStateFromHandle(handle);
  };
  const int first = think(0.1f)->lastreachnum;
  ASSERT_NE(first, 0);
  // the room's one way out: after five tries it is still the way, a last resort
  ASSERT_EQ(aasworld->areasettings[BotReachabilityArea(origin, client)].numreachableareas, 1);
  for (int tries = 2; tries <= 5; tries++) {
    const BotMoveState *ms = think(0.1f);
    EXPECT_EQ(ms->lastreachnum, first) << tries;
    EXPECT_EQ(ms->avoidreach, first);
    EXPECT_EQ(ms->avoidreachtries, tries);
  }
  const BotMoveState *ms = think(0.1f);
  EXPECT_EQ(ms->lastreachnum, first);
  EXPECT_EQ(ms->avoidreachtries, 6);
  EXPECT_FLOAT_EQ(ms->avoidreachtime, AAS_Time() + 3);
  // the last origin is half a second old: the reachability is kept, no try
  ms = think(0.5f);
  EXPECT_EQ(ms->lastreachnum, first);
  EXPECT_EQ(ms->avoidreachtries, 6);

  // followed past its time: the empty slot takes it for 8 seconds (one
  // try), it is dropped and at once chosen again (a second try, 3 seconds)
  BotMoveState *live = BotMoveStateFromHandle(handle);
  live->avoidreach = 0;
  live->avoidreachtime = 0;
  live->lasttime = AAS_Time() - 1;  // the last origin is old enough
  live->reachability_time = AAS_Time();
  ms = think(0.1f);
  EXPECT_EQ(ms->avoidreach, first);
  EXPECT_EQ(ms->lastreachnum, first);
  EXPECT_FLOAT_EQ(ms->avoidreachtime, AAS_Time() + 3);
  EXPECT_EQ(ms->avoidreachtries, 2);
}

// Moving in a direction: a free way moves, a wall ahead does not.
TEST_F(BotWalkTest, MoveInDirection) {
  const int client = 1, handle = BotAllocMoveState();
  struct {
    bwVec3_t origin, dir;
    int moved;
  } cases[] = {
      {V(200, 400, 25), V(1, 0, 0), 1},
      {V(20, 400, 25), V(-1, 0, 0), 0},
  };
  for (const auto &c : cases) {
    const float origin[3] = {(float)c.origin.x, (float)c.origin.y, (float)c.origin.z};
    InitBot(handle, origin);
    EA_ResetInput(client, nullptr);
    const float dir[3] = {(float)c.dir.x, (float)c.dir.y, (float)c.dir.z};
    EXPECT_EQ(BotMoveInDirection(handle, dir, 300, 0), c.moved) << c.origin.x;
    const BotInput in = Input(client);
    EXPECT_FLOAT_EQ(in.speed, c.moved ? 300 : 0);
  }
}

// The look-ahead target lies the given distance along the route, at most
// the goal itself; nothing without a reachability being followed.
TEST_F(BotWalkTest, RouteLookaheadTarget) {
  const int handle = BotAllocMoveState();
  const float *origin = origin_;
  const BotGoal goal = FarGoal();
  float target[3];
  EXPECT_EQ(BotRouteLookaheadTarget(handle, &goal, TFL_WALK | TFL_AIR, 100, target), 0);
  AAS_StartFrame(aasworld->time + 0.1f);
  InitBot(handle, origin);
  BotMoveResult result;
  BotMoveToGoal(&result, handle, &goal, TFL_WALK | TFL_AIR);
  ASSERT_NE(BotMoveStateFromHandle(handle)->lastreachnum, 0);
  AASReachability first;
  AAS_ReachabilityByNumber(BotMoveStateFromHandle(handle)->lastreachnum, &first);
  const float toStart = Vec3_Distance(origin, first.start);
  ASSERT_GT(toStart, 2);
  ASSERT_EQ(BotRouteLookaheadTarget(handle, &goal, TFL_WALK | TFL_AIR, toStart / 2, target), 1);
  EXPECT_NEAR(Vec3_Distance(origin, target), toStart / 2, 0.5f);
  EXPECT_NEAR(Vec3_Distance(target, first.start), toStart / 2, 0.5f);
  ASSERT_EQ(BotRouteLookaheadTarget(handle, &goal, TFL_WALK | TFL_AIR, 100000, target), 1);
  EXPECT_EQ(memcmp(target, goal.origin, sizeof(target)), 0);
}

// In the air the bot follows its last reachability with the air family; a
// bot rising out of a jump pad takes the pad's reachability as its last.
TEST_F(BotTravelTest, InTheAir) {
  bwMap_t m;
  const int wall = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
  const int trigger = BW_AddShader(m, "textures/common/trigger", SURF_NODRAW, 0x40000000);
  BW_AddWalledRoom(m, V(0, 0, 0), V(1024, 512, 512), wall);
  BW_AddBox(m, V(64, 200, 0), V(128, 264, 32), trigger, 1);
  BW_AddEntity(m, {{"classname", "trigger_push"}, {"model", "*1"}, {"target", "up"}});
  BW_AddEntity(m, {{"classname", "target_position"}, {"targetname", "up"}, {"origin", "400 256 100"}});
  Load(m);
  const int handle = BotAllocMoveState();
  const BotGoal goal = GoalAt(900, 256, 25);
  const int flags = TFL_WALK | TFL_AIR | TFL_JUMPPAD;
  BotMoveResult result;

  const float over[3] = {96, 232, 80}, rising[3] = {0, 0, 300};
  AAS_StartFrame(aasworld->time + 0.1f);
  InitBot(handle, over, rising, 0);
  EA_ResetInput(1, nullptr);
  BotMoveToGoal(&result, handle, &goal, flags);
  EXPECT_EQ(result.failure, 0);
  EXPECT_EQ(result.traveltype, TRAVEL_JUMPPAD);
  const int pad = BotMoveStateFromHandle(handle)->lastreachnum;
  ASSERT_NE(pad, 0);
  EXPECT_EQ(aasworld->reachability[pad].traveltype, TRAVEL_JUMPPAD);

  // a walk followed so far: the air family's walk moves on toward it
  const float floor[3] = {96, 100, 25}, high[3] = {96, 100, 200};
  AAS_StartFrame(aasworld->time + 0.1f);
  InitBot(handle, floor);
  BotMoveToGoal(&result, handle, &goal, flags);
  ASSERT_EQ(result.traveltype, TRAVEL_WALK);
  ASSERT_NE(BotMoveStateFromHandle(handle)->lastreachnum, 0);  // not yet in the goal's area
  AAS_StartFrame(aasworld->time + 0.1f);
  InitBot(handle, high, nullptr, 0);
  EA_ResetInput(1, nullptr);
  BotMoveToGoal(&result, handle, &goal, flags);
  EXPECT_EQ(result.traveltype, TRAVEL_WALK);
  EXPECT_GT(Input(1).speed, 0);
  // with nothing followed nothing moves
  BotResetAvoidReach(handle);
  AAS_StartFrame(aasworld->time + 0.1f);
  InitBot(handle, high, nullptr, 0);
  EA_ResetInput(1, nullptr);
  BotMoveToGoal(&result, handle, &goal, flags);
  EXPECT_EQ(result.failure, 0);
  EXPECT_EQ(result.traveltype, 0);
  EXPECT_EQ(Input(1).speed, 0);
}

// The game's traces with a platform: the world's, except that a box coming
// down onto the top of the platform's square stops there on entity 5.
const float kPlatLo[3] = {384, 192, 176}, kPlatHi[3] = {512, 320, 192};
void PlatTrace(BotTrace *bt, const float *start, const float *mins, const float *maxs, const float *end, int pass,
               int mask) {
  aastest::CMBotTrace(bt, start, mins, maxs, end, pass, mask);
  const float from = start[2] + mins[2], to = end[2] + mins[2];
  const bool over = start[0] + maxs[0] > kPlatLo[0] && start[0] + mins[0] < kPlatHi[0] &&
                    start[1] + maxs[1] > kPlatLo[1] && start[1] + mins[1] < kPlatHi[1];
  if (!over || from < kPlatHi[2] - 0.1f || to >= kPlatHi[2] || from == to) return;
  const float f = (from - kPlatHi[2]) / (from - to);
  if (f > bt->fraction) return;
  bt->fraction = f;
  for (int k = 0; k < 3; k++) bt->endpos[k] = start[k] + (end[k] - start[k]) * f;
  bt->plane.normal[0] = bt->plane.normal[1] = 0;
  bt->plane.normal[2] = 1;
  bt->ent = 5;
}

// A bot standing on a platform is on the elevator (it follows the
// platform's reachability); a platform without one blocks it as an obstacle.
TEST_F(BotTravelTest, MoverUnderTheBot) {
  bwMap_t m;
  const int wall = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
  BW_AddWalledRoom(m, V(0, 0, 0), V(1024, 512, 512), wall);
  BW_AddBox(m, V(512, 0, 0), V(1024, 512, 192), wall);
  BW_AddBox(m, V(kPlatLo[0], kPlatLo[1], kPlatLo[2]), V(kPlatHi[0], kPlatHi[1], kPlatHi[2]), wall, 1);
  BW_AddEntity(m, {{"classname", "func_plat"}, {"model", "*1"}, {"height", "176"}});
  Load(m);
  int elevators = 0;
  for (int i = 1; i < aasworld->reachabilitysize; i++) elevators += aasworld->reachability[i].traveltype == TRAVEL_ELEVATOR;
  ASSERT_GT(elevators, 0);
  bl_import.Trace = PlatTrace;
  BotEntityState plat{};
  plat.solid = 3;
  plat.modelindex = 1;
  Vec3_Copy(kPlatLo, plat.mins);
  Vec3_Copy(kPlatHi, plat.maxs);
  AAS_StartFrame(aasworld->time + 0.1f);
  ASSERT_EQ(AAS_UpdateEntity(5, &plat), 0);
  const int handle = BotAllocMoveState();
  const BotGoal goal = GoalAt(800, 256, 217);
  const float onPlat[3] = {448, 256, kPlatHi[2] + 24};
  for (bool withReach : {true, false}) {
    SCOPED_TRACE(withReach);
    if (!withReach)
      for (int i = 1; i < aasworld->reachabilitysize; i++)
        if (aasworld->reachability[i].traveltype == TRAVEL_ELEVATOR) aasworld->reachability[i].facenum = 99;
    BotResetMoveState(handle);
    AAS_StartFrame(aasworld->time + 0.1f);
    InitBot(handle, onPlat);
    EA_ResetInput(1, nullptr);
    BotMoveResult result;
    BotMoveToGoal(&result, handle, &goal, TFL_WALK | TFL_AIR | 0x800);
    if (withReach) {
      EXPECT_TRUE(result.flags & MRF_ON_ELEVATOR) << std::hex << result.flags;
      EXPECT_EQ(result.blocked, 0);
      EXPECT_EQ(result.failure, 0);
    } else {
      EXPECT_EQ(result.blocked, 1);
      EXPECT_EQ(result.blockentity, 5);
      EXPECT_TRUE(result.flags & MRF_ON_OBSTACLE) << std::hex << result.flags;
    }
  }
}

}  // namespace
