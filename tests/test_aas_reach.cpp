// Reachabilities over real maps: for each rule a pair of places that must
// produce it and one that must not, computed slice by slice from the area
// file of the same world the collision model traces; then clusters and
// portals of two rooms with a doorway, the optimiser and the accessors.
#include "botlib/aas_cluster.h"
#include "botlib/aas_reach.h"
#include "botlib/aas_sample.h"
#include "botlib/bl_libvar.h"
#include "interfaces/trace.h"
#include "support/aas_fixture.h"
#include "support/aas_world_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using ::testing::HasSubstr;

namespace {

using aastest::V;

// Each member is an index returned by BW_AddShader for one particular map, so a set may only be
// used with the map it was made for.
struct Shaders {
  int wall, water, ladder, trigger;
};

Shaders AddShaders(bwMap_t &m) {
  Shaders s;
  s.wall = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
  s.water = BW_AddShader(m, "textures/liquids/water", SURF_NONSOLID, CONTENTS_WATER);
  s.ladder = BW_AddShader(m, "textures/base/ladder", SURF_LADDER, CONTENTS_SOLID);
  s.trigger = BW_AddShader(m, "textures/common/trigger", SURF_NODRAW, 0x40000000);
  return s;
}

// One room 1024 x 512 x 512 that each case furnishes.
bwMap_t Room(const std::function<void(bwMap_t &, const Shaders &)> &furnish) {
  bwMap_t m;
  Shaders s = AddShaders(m);
  BW_AddWalledRoom(m, V(0, 0, 0), V(1024, 512, 512), s.wall);
  // The furnishing runs after the room's walls are in place and gets the shader indices of this
  // same map. Its boxes must use those indices and stay within 1024 x 512 x 512.
  furnish(m, s);
  return m;
}

// A block standing on the floor at x from..to, across the room.
void Block(bwMap_t &m, const Shaders &s, double from, double to, double height) {
  // The block fills the room's whole width in y, so there is no way round it. With from 512, to
  // 1024 and height 16, the floor is at 0 for x below 512 and at 16 beyond, and a link between the
  // halves has to cross that edge.
  BW_AddBox(m, V(from, 0, 0), V(to, 512, height), s.wall);
}

class AASReachTest : public aastest::WorldTest {
 protected:
  // Loads the world and computes its reachabilities and clusters.
  void Compute(const bwMap_t &m) {
    // The order matters: the world has to be in place before AAS_LoadMap reads it, and only a
    // loaded map can be run until its reachabilities and clusters are done.
    aastest::PutWorld(m);
    // The streamed text is evaluated only when the assertion fails. A successful load therefore
    // leaves the recorded prints untouched, and tests can still look for messages after Compute
    // returns.
    ASSERT_EQ(AAS_LoadMap("t"), 0) << aastest::TakePrints();
    aastest::RunToInitialized();
    ASSERT_TRUE(aasworld->initialized) << aastest::TakePrints();
  }
  // Gives 0 when the point lies in no area. The z passed in is an origin height: the player's box
  // reaches 24 below its origin, so tests use about 30 over the floor at 0 and 50 over a 16-high
  // block.
  int Area(float x, float y, float z) {
    const float p[3] = {x, y, z};
    return AAS_PointAreaNum(p);
  }
  // The first reachability from area a to area b of the travel type.
  const AASReachability *Find(int a, int b, int type) {
    // The links of an area are one consecutive run in the reachability array, given by a first
    // index and a count. The returned pointer points into that array, so it has to be used before
    // another map is loaded.
    const AASAreaSettings &s = aasworld->areasettings[a];
    for (int i = 0; i < s.numreachableareas; i++) {
      const AASReachability &r = aasworld->reachability[s.firstreachablearea + i];
      if (r.areanum == b && r.traveltype == type) return &r;
    }
    return nullptr;
  }
  int CountType(int type) {
    int n = 0;
    // Record 0 is skipped because number 0 means no reachability. The comparison adds 1 for a
    // match and 0 otherwise.
    for (int i = 1; i < aasworld->reachabilitysize; i++) n += aasworld->reachability[i].traveltype == type;
    return n;
  }
  // Describes the areas and their links for a failure message. It also takes the recorded prints,
  // so it belongs behind a << of an assertion, where it runs only on failure and cannot use up
  // text that a later check needs.
  std::string Dump() {
    std::string out = "areas " + std::to_string(aasworld->numareas) + "\n";
    char line[256];
    for (int i = 1; i < aasworld->numareas; i++) {
      const AASArea &a = aasworld->areas[i];
      const AASAreaSettings &s = aasworld->areasettings[i];
      snprintf(line, sizeof(line), "%d: %g %g %g - %g %g %g flags %x contents %x faces %d reach:", i, a.mins[0],
               a.mins[1], a.mins[2], a.maxs[0], a.maxs[1], a.maxs[2], s.areaflags, s.contents, a.numfaces);
      out += line;
      for (int r = 0; r < s.numreachableareas; r++) {
        const AASReachability &re = aasworld->reachability[s.firstreachablearea + r];
        // The buffer is reused for each link and appended at once, so an area with many links
        // cannot outgrow the 256 characters.
        snprintf(line, sizeof(line), " %d(t%d,%d)", re.areanum, re.traveltype, re.traveltime);
        out += line;
      }
      out += "\n";
    }
    return out + aastest::TakePrints();
  }
};

// A case covers one direction only, from the area holding the first point to the area holding the
// second. That is why stepping up 16 and walking down 16 are separate entries.
struct PairCase {
  const char *name;
  std::function<void(bwMap_t &, const Shaders &)> furnish;
  float from[3], to[3];  // a point in each area (origin height)
  int traveltype;
  bool expected;
  // the travel time the rule gives the found link; stored times are at least 4
  std::function<int(const AASReachability &)> time = nullptr;
};

// The fall penalty of a drop of h.
int FallPenalty(float h) {
  // The speed after falling h under gravity 800 is squared and scaled, which reduces to delta =
  // 0.16 * h. A drop of 100 gives v = 400 and delta = 16. The absolute value makes a rise count
  // like a drop of the same size.
  const float v = std::sqrt(2 * std::fabs(h) / 800) * 800, delta = v * v * 0.0001f;
  // The two penalties add up. The first applies above a height of 156.25 and the second above 250,
  // so a fall of 200 costs 400 and a fall of 300 costs 1300.
  return (delta > 25 ? 400 : 0) + (delta > 40 ? 900 : 0);
}
// Wraps a constant in the same signature as LedgeTime and JumpTime, so the table can hold either
// kind. The value is captured by copy because the function outlives this call.
std::function<int(const AASReachability &)> Fixed(int t) {
  return [t](const AASReachability &) { return t; };
}
int LedgeTime(const AASReachability &r) {
  // The height comes from the link's own end points rather than from the block, so the expected
  // time follows the points the computation picked.
  const float h = std::fabs(r.start[2] - r.end[2]);
  // The fraction is cut off before the penalty is added. A drop of 100 gives 300 + 6.25, stored as
  // 306, with no penalty.
  return (int)(300 + h * 50 / 800) + FallPenalty(h);
}
int JumpTime(const AASReachability &r) {
  float d = 0;
  for (int k = 0; k < 3; k++) d += (r.end[k] - r.start[k]) * (r.end[k] - r.start[k]);
  // The distance is the full length in three dimensions, not just the horizontal part. A level
  // jump of 100 gives 100 * 0.8 + 500 = 580, and the penalty term is 0 because both ends have the
  // same height.
  return (int)(std::sqrt(d) * 240 / 300 + 500) + FallPenalty(r.start[2] - r.end[2]);
}

void Entity(bwMap_t &m, std::vector<std::pair<std::string, std::string>> keys) { BW_AddEntity(m, keys); }

TEST_F(AASReachTest, PairRulesByTable) {
  const PairCase cases[] = {
      {"step up 16", [](bwMap_t &m, const Shaders &s) { Block(m, s, 512, 1024, 16); }, {200, 256, 30}, {700, 256, 50},
       TRAVEL_WALK, true, Fixed(4)},
      {"no step up 20", [](bwMap_t &m, const Shaders &s) { Block(m, s, 512, 1024, 20); }, {200, 256, 30}, {700, 256, 50},
       TRAVEL_WALK, false},
      {"walk down 16", [](bwMap_t &m, const Shaders &s) { Block(m, s, 512, 1024, 16); }, {700, 256, 50}, {200, 256, 30},
       TRAVEL_WALK, true, Fixed(4)},
      {"barrier 40", [](bwMap_t &m, const Shaders &s) { Block(m, s, 512, 1024, 40); }, {200, 256, 30}, {700, 256, 70},
       TRAVEL_BARRIERJUMP, true, Fixed(900)},
      {"no barrier 60", [](bwMap_t &m, const Shaders &s) { Block(m, s, 512, 1024, 60); }, {200, 256, 30},
       {700, 256, 90}, TRAVEL_BARRIERJUMP, false},
      {"ledge 100 down", [](bwMap_t &m, const Shaders &s) { Block(m, s, 512, 1024, 100); }, {700, 256, 130},
       {200, 256, 30}, TRAVEL_WALKOFFLEDGE, true, LedgeTime},
      {"no ledge up", [](bwMap_t &m, const Shaders &s) { Block(m, s, 512, 1024, 100); }, {200, 256, 30},
       {700, 256, 130}, TRAVEL_WALKOFFLEDGE, false},
      {"jump a 100 gap",
       [](bwMap_t &m, const Shaders &s) {
         // Both blocks reach the end walls, leaving a trench from x 400 to 500. Its sides are 128
         // high, well beyond a step or a barrier jump, so crossing from top to top takes a jump
         // over the gap.
         Block(m, s, 0, 400, 128);
         Block(m, s, 500, 1024, 128);
       },
       {200, 256, 160}, {700, 256, 160}, TRAVEL_JUMP, true, JumpTime},
      {"no jump over 400",
       [](bwMap_t &m, const Shaders &s) {
         // A gap of 400 on one level is out of reach. A jump at speed 270 under gravity 800 lasts
         // 0.675 s, which at a horizontal speed of 320 covers 216 units.
         Block(m, s, 0, 300, 128);
         Block(m, s, 700, 1024, 128);
       },
       {150, 256, 160}, {850, 256, 160}, TRAVEL_JUMP, false},
      {"ladder to its top",
       [](bwMap_t &m, const Shaders &s) { BW_AddBox(m, V(400, 200, 0), V(432, 264, 160), s.ladder); },
       {375, 232, 60}, {416, 232, 186}, TRAVEL_LADDER, true, Fixed(10)},
      {"no ladder without the flag",
       [](bwMap_t &m, const Shaders &s) { BW_AddBox(m, V(400, 200, 0), V(432, 264, 160), s.wall); },
       {375, 232, 60}, {416, 232, 186}, TRAVEL_LADDER, false},
      {"swim over a sunk block",
       [](bwMap_t &m, const Shaders &s) {
         // The water is 200 deep and the block only 64 high, so both test points, at 60 and 120,
         // are under the surface and the way between them is water throughout.
         BW_AddBox(m, V(0, 0, 0), V(1024, 512, 200), s.water);
         Block(m, s, 512, 1024, 64);
       },
       {200, 256, 60}, {700, 256, 120}, TRAVEL_SWIM, true},
      {"no swim in air", [](bwMap_t &m, const Shaders &s) { Block(m, s, 512, 1024, 64); }, {200, 256, 60},
       {700, 256, 120}, TRAVEL_SWIM, false},
      {"water jump onto a low shore",
       [](bwMap_t &m, const Shaders &s) {
         // The shore's top at 80 lies 16 below the water surface at 96. In the opposite case
         // further down the shore is 200 high, 104 above the same surface.
         BW_AddBox(m, V(0, 0, 0), V(256, 512, 96), s.water);
         Block(m, s, 256, 1024, 80);
       },
       {100, 256, 60}, {700, 256, 110}, TRAVEL_WATERJUMP, true, Fixed(700)},
      {"no water jump onto a high shore",
       [](bwMap_t &m, const Shaders &s) {
         BW_AddBox(m, V(0, 0, 0), V(256, 512, 96), s.water);
         Block(m, s, 256, 1024, 200);
       },
       {100, 256, 60}, {700, 256, 230}, TRAVEL_WATERJUMP, false},
  };
  for (const PairCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The framework calls SetUp and TearDown once around the whole test, but each case needs a
    // fresh world. Tearing down first removes the previous world, and the world of the last case
    // is left for the framework's own TearDown, so the calls stay paired.
    TearDown();
    SetUp();
    Compute(Room(c.furnish));
    const int a = Area(c.from[0], c.from[1], c.from[2]), b = Area(c.to[0], c.to[1], c.to[2]);
    // These checks keep the negative cases meaningful. If a point lay in solid, or both points
    // fell into one area, there would be no link and the case would pass without testing its rule.
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    ASSERT_NE(a, b);
    const AASReachability *r = Find(a, b, c.traveltype);
    EXPECT_EQ(r != nullptr, c.expected) << Dump();
    // A case that expects no link has no record to look at, and the swimming case gives no time
    // rule, so both skip this check. The rule's result is raised to 4 because stored times do not
    // go lower.
    if (r && c.time) EXPECT_EQ(r->traveltime, std::max(4, c.time(*r))) << Dump();
  }
}

struct EntityCase {
  const char *name;
  std::function<void(bwMap_t &, const Shaders &)> furnish;
  int traveltype;
  bool expected;
  const char *printed;  // a message the computation prints, or ""
};

// The trigger box goes into model 1, which the entity names as *1. The destination is called far
// whatever the argument is, so any other target name leaves the teleporter without a match.
void Teleporter(bwMap_t &m, const Shaders &s, const char *target) {
  BW_AddBox(m, V(64, 200, 0), V(128, 264, 64), s.trigger, 1);
  Entity(m, {{"classname", "trigger_teleport"}, {"model", "*1"}, {"target", target}});
  Entity(m, {{"classname", "misc_teleporter_dest"}, {"targetname", "far"}, {"origin", "900 256 32"}});
}

// The platform is built in its raised position, its top at 192 level with the ledge beside it.
// Lowered by its height of 176 it rests on the floor with its top at 16. Without the model key the
// box stays in the map but no entity refers to it.
void Plat(bwMap_t &m, const Shaders &s, bool withModel) {
  Block(m, s, 512, 1024, 192);
  BW_AddBox(m, V(384, 192, 176), V(512, 320, 192), s.wall, 1);
  if (withModel) Entity(m, {{"classname", "func_plat"}, {"model", "*1"}, {"height", "176"}});
  else Entity(m, {{"classname", "func_plat"}, {"height", "176"}});
}

// The trigger spans z 0 to 32, so its middle is at 16. A target at 100 gives the push a rise to
// work with, while a target at 16 is level with that middle and gives no flight time.
void JumpPad(bwMap_t &m, const Shaders &s, const char *targetOrigin) {
  BW_AddBox(m, V(64, 200, 0), V(128, 264, 32), s.trigger, 1);
  Entity(m, {{"classname", "trigger_push"}, {"model", "*1"}, {"target", "up"}});
  Entity(m, {{"classname", "target_position"}, {"targetname", "up"}, {"origin", targetOrigin}});
}

// The source marker always targets ledge, so the pair matches only when the destination is given
// that name. The ledge is 200 high, too high for an ordinary jump, so a jump link in this room
// comes from the markers.
void WeaponJump(bwMap_t &m, const Shaders &s, const char *destName) {
  Block(m, s, 512, 1024, 200);
  Entity(m, {{"classname", "bot_jump_source"}, {"target", "ledge"}, {"origin", "200 256 40"}});
  Entity(m, {{"classname", "bot_jump_dest"}, {"targetname", destName}, {"origin", "700 256 240"}});
}

// The platform is built at the middle of its swing. Moving 48 either way, its top travels between
// 16 and 112, which leaves a step of 16 from the floor at the low end and a step of 16 to the
// ledge at 128 at the high end.
void Bobbing(bwMap_t &m, const Shaders &s, bool withModel) {
  Block(m, s, 512, 1024, 128);
  BW_AddBox(m, V(384, 192, 48), V(512, 320, 64), s.wall, 1);
  if (withModel) Entity(m, {{"classname", "func_bobbing"}, {"model", "*1"}, {"height", "48"}});
  else Entity(m, {{"classname", "func_bobbing"}, {"height", "48"}});
}

TEST_F(AASReachTest, EntityRulesByTable) {
  const EntityCase cases[] = {
      {"teleporter", [](bwMap_t &m, const Shaders &s) { Teleporter(m, s, "far"); }, TRAVEL_TELEPORT, true, ""},
      {"teleporter without destination", [](bwMap_t &m, const Shaders &s) { Teleporter(m, s, "nowhere"); },
       TRAVEL_TELEPORT, false, "3:teleporter without misc_teleporter_dest (nowhere)"},
      {"elevator", [](bwMap_t &m, const Shaders &s) { Plat(m, s, true); }, TRAVEL_ELEVATOR, true, ""},
      {"elevator without model", [](bwMap_t &m, const Shaders &s) { Plat(m, s, false); }, TRAVEL_ELEVATOR, false,
       "3:func_plat without model"},
      {"jump pad", [](bwMap_t &m, const Shaders &s) { JumpPad(m, s, "400 256 100"); }, TRAVEL_JUMPPAD, true, ""},
      {"jump pad without rise", [](bwMap_t &m, const Shaders &s) { JumpPad(m, s, "400 256 16"); }, TRAVEL_JUMPPAD,
       false, "1:trigger_push without time"},
      {"weapon jump marker", [](bwMap_t &m, const Shaders &s) { WeaponJump(m, s, "ledge"); }, TRAVEL_JUMP, true,
       "1:1 weapon jump areas"},
      {"weapon jump marker without destination", [](bwMap_t &m, const Shaders &s) { WeaponJump(m, s, "other"); },
       TRAVEL_JUMP, false, "1:WARNING: bot_jump_source doesn't have a matching bot_jump_dest (target = ledge)"},
      {"bobbing platform", [](bwMap_t &m, const Shaders &s) { Bobbing(m, s, true); }, TRAVEL_FUNCBOB, true, ""},
      {"bobbing platform without model", [](bwMap_t &m, const Shaders &s) { Bobbing(m, s, false); },
       TRAVEL_FUNCBOB, false, "3:func_bobbing without model"},
  };
  for (const EntityCase &c : cases) {
    SCOPED_TRACE(c.name);
    // As in the table of pairs, each case replaces the world, and the pair of calls keeps the
    // framework's own SetUp and TearDown balanced.
    TearDown();
    SetUp();
    Compute(Room(c.furnish));
    // The whole map is counted instead of one pair of areas. This is enough because the room has
    // no other source for the type, as the case without the matching entity or key confirms.
    EXPECT_EQ(CountType(c.traveltype) > 0, c.expected);
    if (*c.printed) {
      EXPECT_THAT(aastest::TakePrints(), HasSubstr(c.printed));
    }
  }
}

TEST_F(AASReachTest, EntityLinksCarryTheirValues) {
  Compute(Room([](bwMap_t &m, const Shaders &s) {
    Plat(m, s, true);
    Teleporter(m, s, "far");
  }));
  for (int i = 1; i < aasworld->reachabilitysize; i++) {
    const AASReachability &r = aasworld->reachability[i];
    if (r.traveltype == TRAVEL_ELEVATOR) {
      EXPECT_EQ(r.facenum, 1);   // the platform's model
      EXPECT_EQ(r.edgenum, 176);  // its height
      // The platform needs 0.88 s for 176 units at a speed of 200, and travel times are in
      // hundredths of a second, so the link carries 88.
      EXPECT_EQ(r.traveltime, 176 * 100 / 200);
      // The search starts after the number it is given, so starting from i - 1 has to return link
      // i itself. For the first link that start is 0, which stands for no link yet.
      EXPECT_EQ(AAS_NextReachabilityOfModel(i - 1, 1), i);
    }
    if (r.traveltype == TRAVEL_TELEPORT) {
      EXPECT_EQ(r.traveltime, 50);
      // The link leads to the area around the destination entity at 900 256 32, not to a place
      // near the trigger.
      EXPECT_EQ(r.areanum, Area(900, 256, 30));
      EXPECT_NE(aasworld->areasettings[Area(96, 232, 30)].contents & AREACONTENTS_TELEPORTER, 0);
    }
  }
}

// The platform travels 176, far more than its thickness (16) plus 31, in a
// shaft whose walls leave no room to board at its sides: only its centre,
// from under it at (middle, bottom + 24), boards it, below the grown box.
TEST_F(AASReachTest, ElevatorBoardsAtItsCentre) {
  Compute(Room([](bwMap_t &m, const Shaders &s) {
    Plat(m, s, true);
    // The three walls and the ledge's face at x 512 close the shaft on four sides. They end at
    // 160, below the raised platform's underside at 176, so they do not touch it.
    BW_AddBox(m, V(352, 160, 0), V(384, 352, 160), s.wall);
    BW_AddBox(m, V(384, 160, 0), V(512, 192, 160), s.wall);
    BW_AddBox(m, V(384, 320, 0), V(512, 352, 160), s.wall);
  }));
  int centre = 0;
  for (int i = 1; i < aasworld->reachabilitysize; i++) {
    const AASReachability &r = aasworld->reachability[i];
    if (r.traveltype != TRAVEL_ELEVATOR) continue;
    // The platform spans x 384 to 512 and y 192 to 320, so its centre is at 448, 256.
    EXPECT_FLOAT_EQ(r.start[0], 448);
    EXPECT_FLOAT_EQ(r.start[1], 256);
    // The lowered top is at 192 - 176 = 16. Adding 2 for clearance and 24 for the origin's height
    // above the feet gives 42.
    EXPECT_NEAR(r.start[2], 192 - 176 + 2 + 24, 1);  // the model's bounds may hold one unit more
    centre++;
  }
  // The loop checks nothing when there is no elevator link, so the count has to prove that at
  // least one was seen.
  EXPECT_GT(centre, 0) << Dump();
}

// The search for the platform's boarding and leaving links leaves a
// permanent line for each link it finds: boarding in colour 1, leaving in 2.
TEST_F(AASReachTest, BobbingSearchLeavesItsLines) {
  // The recorder has to exist before Compute, since the lines are drawn while the reachabilities
  // are being calculated.
  aastest::LineRecorder lines;
  Compute(Room([](bwMap_t &m, const Shaders &s) { Bobbing(m, s, true); }));
  ASSERT_GT(CountType(TRAVEL_FUNCBOB), 0);
  EXPECT_GT(lines.Count(1), 0);
  EXPECT_GT(lines.Count(2), 0);
}

TEST_F(AASReachTest, ComputationRunsInSlicesAndStoresNewestFirst) {
  Compute(Room([](bwMap_t &m, const Shaders &s) { Block(m, s, 512, 1024, 16); }));
  // The progress counter runs past the last area, and numareas + 2 is its value once the
  // calculation is finished. A file loaded with its reachabilities starts at the same value, so
  // there is nothing left to continue.
  EXPECT_EQ(aasworld->reachabilityareas, aasworld->numareas + 2);
  EXPECT_EQ(aasworld->savefile, 1);
  // Taking the prints empties the record, so the text is kept in a variable for the checks that
  // follow.
  const std::string printed = aastest::TakePrints();
  EXPECT_THAT(printed, HasSubstr("1:calculating reachability...\n"));
  EXPECT_THAT(printed, HasSubstr("1:     0 reach grapple\n"));
  EXPECT_THAT(printed, HasSubstr("1:calculating clusters...\n"));
  for (int i = 1; i < aasworld->reachabilitysize; i++) EXPECT_GE(aasworld->reachability[i].traveltime, 4);
  // the accessors walk one area's records
  const int a = Area(200, 256, 30);
  // Passing 0 asks for the first link of the area. Passing a link number gives the next one, and 0
  // comes back after the last, which ends the loop below.
  const int first = AAS_NextAreaReachability(a, 0);
  EXPECT_EQ(first, aasworld->areasettings[a].firstreachablearea);
  int n = 0;
  for (int r = first; r; r = AAS_NextAreaReachability(a, r)) n++;
  EXPECT_EQ(n, AAS_AreaReachability(a));
  AASReachability copy;
  AAS_ReachabilityByNumber(first, &copy);
  EXPECT_EQ(copy.areanum, aasworld->reachability[first].areanum);
  // The array size is one past the last valid number. The copy still holds the previous record at
  // this point, so an area number of 0 shows that it was cleared.
  AAS_ReachabilityByNumber(aasworld->reachabilitysize, &copy);
  EXPECT_EQ(copy.areanum, 0);
  // numareas is likewise one past the last area. Only the message matters here, so the result is
  // dropped.
  AAS_AreaReachability(aasworld->numareas);
  EXPECT_THAT(aastest::TakePrints(), HasSubstr("4:AAS_AreaReachability: areanum"));

  // a file that carries reachabilities is not computed again
  ASSERT_EQ(AAS_WriteAASFile("maps/again.aas"), 1);
  ASSERT_EQ(AAS_LoadMap("again"), 0);
  EXPECT_EQ(aasworld->reachabilityareas, aasworld->numareas + 2);
  EXPECT_EQ(AAS_ContinueInitReachability(), 0);
}

TEST_F(AASReachTest, ExhaustedPoolReportsOnceAndStillStores) {
  // Compute is not used here because the pool has to be drained between loading the map and
  // calculating its links.
  aastest::PutWorld(Room([](bwMap_t &m, const Shaders &s) { Block(m, s, 512, 1024, 16); }));
  ASSERT_EQ(AAS_LoadMap("t"), 0);
  // leave two links in the pool
  for (int i = 0; i < AAS_MAX_REACHABILITYSIZE - 2; i++) AAS_AllocReachabilityLink();
  // Clears the text of the load and of the draining loop, so the message checked below belongs to
  // the last two allocations.
  aastest::TakePrints();
  EXPECT_NE(AAS_AllocReachabilityLink(), nullptr);
  EXPECT_NE(AAS_AllocReachabilityLink(), nullptr);
  EXPECT_THAT(aastest::TakePrints(), HasSubstr("4:AAS_MAX_REACHABILITYSIZE"));
  EXPECT_EQ(AAS_AllocReachabilityLink(), nullptr);
  // The calculation now starts with an empty pool. Every request for a link fails, and it must
  // still reach the end.
  aastest::RunToInitialized();
  EXPECT_TRUE(aasworld->initialized);
}

TEST_F(AASReachTest, TwoRoomsWithADoorwayMakeTwoClustersAndOnePortal) {
  bwMap_t m;
  // Only the effect on the map is wanted: the shaders are registered before the rooms are added,
  // and the returned indices are not needed.
  AddShaders(m);
  BW_AddTwoRooms(m);
  Compute(m);
  const int roomA = Area(256, 256, 30), roomB = Area(832, 256, 30), door = Area(544, 256, 30);
  ASSERT_TRUE(roomA && roomB && door);
  EXPECT_EQ(aasworld->numportals, 2);   // portal 0 unused
  EXPECT_EQ(aasworld->numclusters, 3);  // cluster 0 unused
  const AASPortal &p = aasworld->portals[1];
  EXPECT_EQ(p.areanum, door);
  // A portal belongs to two clusters, so its area stores the negated portal number instead of a
  // cluster number. Here that is -1 for portal 1.
  EXPECT_EQ(aasworld->areasettings[door].cluster, -1);
  EXPECT_NE(aasworld->areasettings[door].contents & AREACONTENTS_CLUSTERPORTAL, 0);
  const int ca = aasworld->areasettings[roomA].cluster, cb = aasworld->areasettings[roomB].cluster;
  EXPECT_GT(ca, 0);
  EXPECT_GT(cb, 0);
  EXPECT_NE(ca, cb);
  // Which room becomes the front cluster depends on the order in which the areas are visited, so
  // both arrangements are accepted.
  EXPECT_TRUE((p.frontcluster == ca && p.backcluster == cb) || (p.frontcluster == cb && p.backcluster == ca));
  for (int c : {ca, cb}) {
    const AASCluster &cl = aasworld->clusters[c];
    EXPECT_EQ(cl.numportals, 1);
    // A cluster refers to a range of the portal index, and the entry found there is the portal
    // number.
    EXPECT_EQ(aasworld->portalindex[cl.firstportal], 1);
    // the room and the portal, both with reachabilities, numbered first
    EXPECT_EQ(cl.numreachabilityareas, cl.numareas);
  }
  EXPECT_EQ(aasworld->areasettings[roomA].clusterareanum, 0);
  EXPECT_THAT(aastest::TakePrints(), HasSubstr("1:     2 portals created\n"));

  // the clusters survive the file; a forced rebuild makes the same ones
  ASSERT_EQ(AAS_WriteAASFile("maps/rooms2.aas"), 1);
  ASSERT_EQ(AAS_LoadMap("rooms2"), 0);
  EXPECT_EQ(aasworld->numclusters, 3);
  LibVarSet("forceclustering", "1");
  AAS_InitClustering();
  // Equal counts show that the rebuild replaces the loaded clusters rather than adding to them.
  EXPECT_EQ(aasworld->numclusters, 3);
  EXPECT_EQ(aasworld->numportals, 2);
}

TEST_F(AASReachTest, PortalWithOneSideIsDroppedAndClustersRebuilt) {
  Compute(Room([](bwMap_t &m, const Shaders &s) { Block(m, s, 512, 1024, 16); }));
  // A step of 16 can be walked in both directions, so floor and top end up in the same cluster.
  const int floor = Area(200, 256, 30), top = Area(700, 256, 50);
  EXPECT_EQ(aasworld->numportals, 1);  // one reachability-connected group, no portal
  EXPECT_EQ(aasworld->numclusters, 2);
  EXPECT_EQ(aasworld->areasettings[floor].cluster, aasworld->areasettings[top].cluster);
  // a forced portal at the end of the room has no cluster behind it
  aasworld->areasettings[top].contents |= AREACONTENTS_CLUSTERPORTAL;
  LibVarSet("forceclustering", "1");
  aastest::TakePrints();
  AAS_InitClustering();
  // The marked area borders only the floor's cluster, so its second side is never filled. The mark
  // is taken away and the clusters are made again, which brings both counts back to their earlier
  // values.
  EXPECT_EQ(aasworld->areasettings[top].contents & AREACONTENTS_CLUSTERPORTAL, 0);
  EXPECT_EQ(aasworld->numportals, 1);
  EXPECT_EQ(aasworld->numclusters, 2);
  EXPECT_THAT(aastest::TakePrints(), HasSubstr("1:     1 forced portals\n"));
}

TEST_F(AASReachTest, OptimiserKeepsLadderFacesOnly) {
  Compute(Room([](bwMap_t &m, const Shaders &s) { BW_AddBox(m, V(400, 200, 0), V(432, 264, 160), s.ladder); }));
  int ladderFaces = 0;
  for (int i = 1; i < aasworld->numfaces; i++) ladderFaces += (aasworld->faces[i].faceflags & FACE_LADDER) != 0;
  ASSERT_GT(ladderFaces, 0);
  const int numareas = aasworld->numareas;
  AAS_Optimize();
  // The extra face is record 0, which stays as an unused entry so that real faces keep starting at
  // 1.
  EXPECT_EQ(aasworld->numfaces, ladderFaces + 1);
  EXPECT_EQ(aasworld->numareas, numareas);
  for (int i = 1; i < aasworld->numfaces; i++) EXPECT_NE(aasworld->faces[i].faceflags & FACE_LADDER, 0);
  for (int i = 1; i < aasworld->reachabilitysize; i++) {
    const AASReachability &r = aasworld->reachability[i];
    if (r.traveltype == TRAVEL_LADDER) {
      // Removing faces renumbers the rest, so ladder links must be changed to the new numbers. The
      // sign of a face number tells its side, hence the absolute value.
      EXPECT_LT(std::abs(r.facenum), aasworld->numfaces);
    }
  }
  EXPECT_THAT(aastest::TakePrints(), HasSubstr("1:AAS data optimized.\n"));
  // and the optimised file loads again
  ASSERT_EQ(AAS_WriteAASFile("maps/opt.aas"), 1);
  ASSERT_EQ(AAS_LoadMap("opt"), 0);
}

TEST_F(AASReachTest, OptimiserWithoutLadders) {
  Compute(Room([](bwMap_t &m, const Shaders &s) { Block(m, s, 512, 1024, 16); }));
  AAS_Optimize();
  // With no ladder face to keep, no vertex is copied at all, while edges and faces still hold
  // their unused record 0.
  EXPECT_EQ(aasworld->numvertexes, 0);
  EXPECT_EQ(aasworld->numedges, 1);
  EXPECT_EQ(aasworld->numfaces, 1);
  for (int i = 1; i < aasworld->numareas; i++) EXPECT_EQ(aasworld->areas[i].numfaces, 0);
}

// Ladder faces from the writer and from files whose lists overlap: every
// face listed by the one area, each face listing the whole edge index (edge
// 0 included). The copy makes duplicates of the first vertex and of edges
// met again; it must stay inside its arrays and give a file that loads.
TEST_F(AASReachTest, OptimiserStaysInsideItsArrays) {
  enum { kWriter, kOverlapping };
  for (int layout : {kWriter, kOverlapping}) {
    awMap_t map;
    AW_AddLadderArea(map, V(0, 0, 0), V(64, 64, 64), 0);
    awLumps_t lumps = AW_Compile(map);
    int numfaces = 0, numareas = 0, faceindexsize = 0, edgeindexsize = 0;
    // AW_Rows returns a pointer to the rows inside the lump as well as their count. The changes
    // made below through faces and areas therefore end up in the file that is serialized.
    AASFace *faces = AW_Rows<AASFace>(lumps, AASLUMP_FACES, &numfaces);
    AASArea *areas = AW_Rows<AASArea>(lumps, AASLUMP_AREAS, &numareas);
    // These two calls are made only for the sizes they report.
    AW_Rows<int32_t>(lumps, AASLUMP_FACEINDEX, &faceindexsize);
    AW_Rows<int32_t>(lumps, AASLUMP_EDGEINDEX, &edgeindexsize);
    int ladders = 0;
    for (int f = 1; f < numfaces; f++) ladders += (faces[f].faceflags & FACE_LADDER) != 0;
    ASSERT_EQ(ladders, 1);
    if (layout == kOverlapping) {
      // Face 0 is included on purpose, so even the normally unused record is listed as a ladder.
      for (int f = 0; f < numfaces; f++) {
        faces[f].faceflags |= FACE_LADDER;
        faces[f].firstedge = 0;
        faces[f].numedges = edgeindexsize;
      }
      areas[1].firstface = 0;
      areas[1].numfaces = faceindexsize;
    }
    aastest::PutFile("maps/l.aas", AW_Serialize(lumps));
    ASSERT_EQ(AAS_LoadAASFile("maps/l.aas"), 0) << aastest::TakePrints();
    AAS_Optimize();
    // The writer's layout has one ladder face to keep. In the overlapping layout every face
    // qualifies, record 0 included, and the copies come after a new unused record, hence the + 1
    // below.
    const int kept = layout == kWriter ? 1 : numfaces;
    EXPECT_EQ(aasworld->numfaces, kept + 1) << layout;
    // Each kept face gets its own copy of its edge list. In the overlapping layout each list is
    // the whole edge index, so the result is numfaces times the original size.
    EXPECT_EQ(aasworld->edgeindexsize, kept * aasworld->faces[1].numedges) << layout;
    EXPECT_EQ(aasworld->areas[1].numfaces, layout == kWriter ? 1 : faceindexsize) << layout;
    ASSERT_EQ(AAS_WriteAASFile("maps/lo.aas"), 1);
    EXPECT_EQ(AAS_LoadAASFile("maps/lo.aas"), 0) << aastest::TakePrints();
  }
}

TEST_F(AASReachTest, GeometryHelpers) {
  // The physics values have to be set before the helpers below can use them.
  AAS_InitSettings();
  // The height is the jump speed squared over twice the gravity: 270 * 270 / 1600 = 45.5625.
  EXPECT_NEAR(AAS_MaxJumpHeight(), 45.5625f, 1e-3f);
  EXPECT_NEAR(AAS_MaxJumpDistance(), 894.8f, 0.1f);
  // a fall of 300: 318 plus both penalties
  EXPECT_EQ(300 + (int)(300 * 50 / 800.0f) + AAS_FallPenalty(300), 1618);
  EXPECT_EQ(AAS_FallPenalty(20), 0);
  // Travel times are stored in 16 unsigned bits, so values are clamped at both ends. Without that
  // 70000 would wrap to 4464 and -5 to 65531, turning a very long way into a short one or the
  // reverse.
  EXPECT_EQ(AAS_TravelTime(70000), 65535);
  EXPECT_EQ(AAS_TravelTime(-5), 0);
}

}  // namespace

namespace {

// The sample map's description, as the sample content's writers read it.
TEST_F(AASReachTest, SampleRoomsGetReachabilitiesAndTwoClusters) {
  bwMap_t m;
  std::vector<bwCorruption_t> corruptions;
  std::string error;
  const std::string path = std::string(VUMA_SOURCE_DIR) + "/sample/content/qzmain/maps/rooms.txt";
  // The path is built from the source directory, so the test does not depend on the directory it
  // is run from.
  ASSERT_TRUE(BW_ReadDescription(path.c_str(), m, corruptions, error)) << error;
  Compute(m);
  const int roomA = Area(256, 256, 30), roomB = Area(960, 128, 30);
  ASSERT_TRUE(roomA && roomB);
  EXPECT_GT(aasworld->reachabilitysize, 1);
  const int ca = aasworld->areasettings[roomA].cluster, cb = aasworld->areasettings[roomB].cluster;
  EXPECT_GT(ca, 0);
  EXPECT_GT(cb, 0);
  EXPECT_NE(ca, cb);
  // one portal between the rooms: the strip of room A before the doorway,
  // whose door space is open and joins room B's cluster
  ASSERT_EQ(aasworld->numportals, 2);
  const AASPortal &portal = aasworld->portals[1];
  EXPECT_EQ(portal.areanum, Area(440, 256, 30));
  EXPECT_EQ(aasworld->areasettings[portal.areanum].cluster, -1);
  // Comparing the smaller and the larger numbers checks the two clusters without fixing which of
  // them is in front.
  EXPECT_EQ(std::min(portal.frontcluster, portal.backcluster), std::min(ca, cb));
  EXPECT_EQ(std::max(portal.frontcluster, portal.backcluster), std::max(ca, cb));
  // In the two-room map above the area at this same point is the portal itself. Here it is an
  // ordinary area of room B's cluster.
  EXPECT_EQ(aasworld->areasettings[Area(544, 256, 30)].cluster, cb);
}

}  // namespace
