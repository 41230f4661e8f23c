// Item goals on a writer-made area map: level items from map entities,
// long-term and nearby choice by weight over travel times the test sets,
// avoid times, the goal stack, lookups by name and touching.
#include "botlib/aas_entity.h"
#include "botlib/aas_sample.h"
#include "botlib/ai_goal.h"
#include "botlib/ai_pending.h"
#include "support/bl_ai_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

using ::testing::HasSubstr;

namespace {

std::map<int, int> g_times;  // goal area -> travel time
int TableTravelTime(int, const float *, int goalarea, int) {
  return g_times.count(goalarea) ? g_times[goalarea] : 0;
}

class GoalTest : public aitest::AIFixture {
 protected:
  void SetUp() override {
    AIFixture::SetUp();
    LibVarSet("maxentities", "32");
    AAS_Setup();
    aastest::PutFile("maps/s.aas", AW_Build(aastest::SampleAreas()));
    aastest::Fake().entityText =
        "{ \"classname\" \"worldspawn\" }\n"
        "{ \"classname\" \"item_health\" \"origin\" \"100 100 10\" }\n"
        "{ \"classname\" \"item_armor\" \"origin\" \"300 100 10\" }\n"
        "{ \"classname\" \"item_armor\" \"origin\" \"300 100 10\" \"spawnflags\" \"1\" }\n"
        "{ \"classname\" \"item_unknown\" \"origin\" \"10 10 10\" }\n"
        "{ \"classname\" \"target_location\" \"origin\" \"20 20 20\" \"message\" \"Hall\" }\n"
        "{ \"classname\" \"info_camp\" \"origin\" \"30 30 30\" }\n";
    aitest::PutBotFile("items.c",
                       "iteminfo \"item_health\" { name \"Health\" modelindex 1 respawntime 19 mins {-8,-8,-8} maxs {8,8,8} }\n"
                       "iteminfo \"item_armor\" { name \"Armor\" modelindex 2 respawntime 20 mins {-8,-8,-8} maxs {8,8,8} }\n");
    aitest::PutBotFile("iw.c", "weight \"item_health\" return 10;\nweight \"item_armor\" return 10;\n");
    ASSERT_EQ(BotSetupGoalAI(0), 0);
    ASSERT_EQ(AAS_LoadMap("s"), 0);
    BotInitLevelItems();
    AAS_StartFrame(100);
    g_times = {{1, 100}, {2, 50}};
    BotGoal_TravelTime = TableTravelTime;
  }
  void TearDown() override {
    BotGoal_TravelTime = AAS_AreaTravelTime;
    BotShutdownGoalAI();
    AIFixture::TearDown();
  }
  int inventory_[BOT_MAX_INVENTORY] = {};
  const float origin_[3] = {10, 10, 10};
};

TEST_F(GoalTest, LevelItemsAndLookups) {
  const std::string printed = Prints();
  EXPECT_THAT(printed, HasSubstr("found 2 level items"));
  BotGoal goal;
  EXPECT_EQ(BotGetLevelItemGoal(-1, "armor", &goal), 2);
  EXPECT_EQ(goal.areanum, 2);
  EXPECT_EQ(BotGetLevelItemGoal(2, "armor", &goal), -1);
  char name[8];
  BotGoalName(1, name, sizeof(name));
  EXPECT_STREQ(name, "Health");
  EXPECT_EQ(BotGetMapLocationGoal("HALL", &goal), 1);
  EXPECT_EQ(goal.areanum, 1);
  EXPECT_EQ(BotGetNextCampSpotGoal(-5, &goal), 1);
  EXPECT_EQ(BotGetNextCampSpotGoal(1, &goal), 0);

  LibVarSet("max_levelitems", "1");
  BotInitLevelItems();
  EXPECT_THAT(Prints(), HasSubstr("out of level items"));
}

TEST_F(GoalTest, ChoosesByWeightOverTimeAndAvoids) {
  const int gs = BotAllocGoalState(0);
  ASSERT_EQ(BotLoadItemWeights(gs, "iw.c"), 0);
  BotGoal goal;
  ASSERT_EQ(BotChooseLongTermItemGoal(gs, origin_, inventory_, 0), 1);
  ASSERT_EQ(BotGetTopGoal(gs, &goal), 1);
  EXPECT_EQ(goal.number, 2);  // armor: the same weight, half the time
  EXPECT_EQ(goal.flags, GOALF_ITEM);
  EXPECT_FLOAT_EQ(BotAvoidGoalTime(gs, 2), 10);
  ASSERT_EQ(BotChooseLongTermItemGoal(gs, origin_, inventory_, 0), 1);
  BotGetTopGoal(gs, &goal);
  EXPECT_EQ(goal.number, 1);
  EXPECT_FLOAT_EQ(BotAvoidGoalTime(gs, 1), 30);  // half of 19 is below 10
  EXPECT_EQ(BotChooseLongTermItemGoal(gs, origin_, inventory_, 0), 0);
  aasworld->time = 111;
  ASSERT_EQ(BotChooseLongTermItemGoal(gs, origin_, inventory_, 0), 1);
  BotGetTopGoal(gs, &goal);
  EXPECT_EQ(goal.number, 2);
  BotGetSecondGoal(gs, &goal);
  EXPECT_EQ(goal.number, 1);

  // nearby: below the maximum time only
  BotResetGoalState(gs);
  EXPECT_EQ(BotChooseNearbyItemGoal(gs, origin_, inventory_, 0, nullptr, 50), 0);
  ASSERT_EQ(BotChooseNearbyItemGoal(gs, origin_, inventory_, 0, nullptr, 101), 1);
  BotGetTopGoal(gs, &goal);
  EXPECT_EQ(goal.number, 2);
  // a nearby item farther from the long-term goal than the bot is passed over
  BotResetGoalState(gs);
  BotGoal ltg{};
  ltg.areanum = 1;
  g_times = {{1, 40}, {2, 50}};
  ASSERT_EQ(BotChooseNearbyItemGoal(gs, origin_, inventory_, 0, &ltg, 300), 1);
  BotGetTopGoal(gs, &goal);
  EXPECT_EQ(goal.number, 1);
  BotFreeGoalState(gs);
}

void OpenTrace(BotTrace *trace, const float *, const float *, const float *, const float *end, int,
               int) {
  memset(trace, 0, sizeof(*trace));
  trace->fraction = 1;
  trace->ent = 1023;
  memcpy(trace->endpos, end, 3 * sizeof(float));
}

// An item entity at rest after two updates at one origin.
void PlaceItem(int ent, int modelindex, float x, float y, float z) {
  BotEntityState st{};
  st.type = 2;
  st.modelindex = modelindex;
  st.groundent = ENTNUM_WORLD;
  st.origin[0] = x;
  st.origin[1] = y;
  st.origin[2] = z;
  AAS_UpdateEntity(ent, &st);
  AAS_UpdateEntity(ent, &st);
}

TEST_F(GoalTest, DroppedItemsLinkedItemsAndAbsentItems) {
  PlaceItem(5, 2, 400, 100, 10);  // armor dropped in area 2
  PlaceItem(6, 2, 730, 30, 10);   // armor on the jump pad
  PlaceItem(8, 2, 310, 100, 10);  // the map's armor
  BotUpdateEntityItems();
  BotGoal goal{};
  EXPECT_EQ(BotGetLevelItemGoal(-1, "Armor", &goal), 7);  // entity 5 + 2 map items
  EXPECT_EQ(goal.entitynum, 5);
  EXPECT_EQ(BotGetLevelItemGoal(7, "Armor", &goal), -1);  // nothing from the jump pad
  EXPECT_EQ(BotGetLevelItemGoal(2, "Armor", &goal), 7);
  EXPECT_EQ(BotGetLevelItemGoal(-1, "armor", &goal), 7);
  EXPECT_EQ(BotGetLevelItemGoal(1, "Armor", &goal), 7);
  EXPECT_EQ(BotGetLevelItemGoal(0, "Health", &goal), 1);

  // a dropped item wins by its bonus even with no weight, and rests 5 seconds
  aitest::PutBotFile("zero.c", "weight \"item_health\" return 10;\nweight \"item_armor\" return 0;\n");
  const int gs = BotAllocGoalState(0);
  ASSERT_EQ(BotLoadItemWeights(gs, "zero.c"), 0);
  g_times = {{1, 10}, {2, 500}};
  ASSERT_EQ(BotChooseLongTermItemGoal(gs, origin_, inventory_, 0), 1);
  BotGetTopGoal(gs, &goal);
  EXPECT_EQ(goal.number, 7);
  EXPECT_FLOAT_EQ(BotAvoidGoalTime(gs, 7), 5);
  BotFreeGoalState(gs);

  // entity 8 stands for the map's armor (linked, so no dropped item 10);
  // the item is visible but absent once its updates stop for half a second
  BotGoal armor{};
  armor.origin[0] = 300;
  armor.origin[1] = 100;
  armor.origin[2] = 10;
  armor.entitynum = 8;
  armor.flags = GOALF_ITEM;
  bl_import.Trace = OpenTrace;
  const float eye[3] = {10, 10, 40}, angles[3] = {0, 0, 0};
  EXPECT_EQ(BotItemGoalVisibleButAbsent(0, eye, angles, &armor), 0);
  aasworld->time += 1;
  EXPECT_EQ(BotItemGoalVisibleButAbsent(0, eye, angles, &armor), 1);
  armor.flags = 0;
  EXPECT_EQ(BotItemGoalVisibleButAbsent(0, eye, angles, &armor), 0);

  // dropped items expire after 30 seconds unless picked up by the linking step
  BotEntityState moved{};  // one update at a new origin: not at rest
  moved.type = 2;
  moved.modelindex = 2;
  moved.groundent = ENTNUM_WORLD;
  moved.origin[0] = 420;
  AAS_UpdateEntity(5, &moved);
  aasworld->time += 30;
  BotUpdateEntityItems();
  EXPECT_EQ(BotGetLevelItemGoal(2, "Armor", &goal), -1);
}

TEST_F(GoalTest, StackHandlesAndTouching) {
  const int gs = BotAllocGoalState(0);
  BotGoal goal{};
  for (int i = 1; i <= 7; i++) {
    goal.number = i;
    BotPushGoal(gs, &goal);
  }
  Prints();
  goal.number = 8;
  BotPushGoal(gs, &goal);
  EXPECT_THAT(Prints(), HasSubstr("goal heap overflow"));
  BotGetTopGoal(gs, &goal);
  EXPECT_EQ(goal.number, 7);
  BotEmptyGoalStack(gs);
  EXPECT_EQ(BotGetTopGoal(gs, &goal), 0);
  EXPECT_EQ(BotLoadItemWeights(gs, "none.c"), BLERR_CANNOTLOADITEMWEIGHTS);
  BotFreeGoalState(gs);
  Prints();
  BotPopGoal(gs);
  EXPECT_THAT(Prints(), HasSubstr("invalid goal state"));
  BotPopGoal(65);
  EXPECT_THAT(Prints(), HasSubstr("goal state handle 65 out of range"));

  float mins[3], maxs[3];
  AAS_PresenceTypeBoundingBox(PRESENCE_NORMAL, mins, maxs);
  BotGoal g{};
  for (int i = 0; i < 3; i++) {
    g.mins[i] = -8;
    g.maxs[i] = 8;
  }
  const float edge = 8 - mins[0];
  const float inside[3] = {edge, 0, 0}, outside[3] = {edge + 0.1f, 0, 0};
  EXPECT_EQ(BotTouchingGoal(inside, &g), 1);
  EXPECT_EQ(BotTouchingGoal(outside, &g), 0);
}

TEST_F(GoalTest, MissingItemFileFailsSetup) {
  BotShutdownGoalAI();
  aitest::PutBotFile("items.c", "iteminfo \"x\" { index 300 }");
  EXPECT_EQ(BotSetupGoalAI(0), BLERR_CANNOTLOADITEMCONFIG);
  const std::string printed = Prints();
  EXPECT_THAT(printed, HasSubstr("index 300 out of range"));
  EXPECT_THAT(printed, HasSubstr("couldn't load item config"));
}

}  // namespace
