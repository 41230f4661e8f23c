// Fuzzy weights evaluated by table, their load errors and cache, mutation
// and interbreeding; the weapon configuration and best weapon; genetic
// selection.
#include "botlib/ai_weapon.h"
#include "botlib/ai_weight.h"
#include "support/bl_ai_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

using ::testing::HasSubstr;

namespace {

// A case number is an upper limit that is itself excluded, and the first case above the inventory
// value wins. In "steps", 9 is below 10 and gives 5, 10 to 19 give 8, and 20 or more falls to the
// default, 10. The three numbers of balance are the weight, its minimum and its maximum.
const char *kWeights =
    "weight \"steps\" { switch (5) { case 10: return 5; case 20: { return 8; } default: return 10; } }\n"
    "weight \"range\" return balance(4, 2, 6);\n"
    "weight \"nested\" { switch (1) { case 1: return 1; default: switch (2) {\n"
    "  case 3: return 7; default: return balance(9, 8, 10); } } }\n"
    "weight \"negative\" return -3;\n"
    "weight \"nodefault\" { switch (0) { case 4: return 2; } }\n";

// Loads weight texts through real files, since the reader takes a file name and not a string.
class WeightTest : public aitest::AIFixture {
 protected:
  // Each text under a name of its own: configurations are cached by name.
  WeightConfig *Load(const std::string &text) {
    // The counter belongs to the fixture object, and gtest makes a new object for each test. The
    // names are therefore unique within one test and start again at w1.c in the next.
    const std::string name = "w" + std::to_string(++files_) + ".c";
    aitest::PutBotFile(name, text);
    Script_SetBaseFolder("botfiles");
    WeightConfig *wc = ReadWeightConfig(name.c_str());
    Script_SetBaseFolder("");
    return wc;
  }
  int files_ = 0;
};

TEST_F(WeightTest, EvaluatesByTable) {
  WeightConfig *wc = Load(kWeights);
  ASSERT_TRUE(wc);
  // Both faults are only warnings, as the configuration still loads. The negative weight then
  // evaluates to 0, and a switch without a default yields 0 when no case applies.
  const std::string printed = Prints();
  EXPECT_THAT(printed, HasSubstr("negative value set to zero"));
  EXPECT_THAT(printed, HasSubstr("switch without default"));
  struct {
    const char *weight;
    int index, value;
    float expect;
  } cases[] = {
      {"steps", 5, 9, 5},     {"steps", 5, 10, 8},    {"steps", 5, 19, 8},
      {"steps", 5, 20, 10},   {"steps", 5, 1000, 10}, {"steps", 5, -4, 5},
      {"range", 0, 0, 4},     {"negative", 0, 0, 0},  {"nodefault", 0, 3, 2},
      {"nodefault", 0, 4, 0}, {"nested", 1, 0, 1},    {"nested", 1, 1, 7},
  };
  // One inventory slot is set for each case and the rest stay 0. For "nodefault", 3 is below the
  // case 4 and gives 2, while 4 is not below it and gives 0.
  for (const auto &c : cases) {
    int inventory[BOT_MAX_INVENTORY] = {};
    inventory[c.index] = c.value;
    const int n = FindFuzzyWeight(wc, c.weight);
    ASSERT_GE(n, 0) << c.weight;
    EXPECT_FLOAT_EQ(FuzzyWeight(inventory, wc, n), c.expect) << c.weight << " " << c.value;
  }
  int inventory[BOT_MAX_INVENTORY] = {};
  // Follows both switches to their defaults: 5 is not below 1, so the inner switch looks at slot
  // 2, where 3 is not below 3. That leaves balance(9, 8, 10), and the plain evaluation returns its
  // first number.
  inventory[1] = 5;
  inventory[2] = 3;
  EXPECT_FLOAT_EQ(FuzzyWeight(inventory, wc, FindFuzzyWeight(wc, "nested")), 9);
  // Unlike library variables, weight names are matched with their case, and -1 means no such
  // weight.
  EXPECT_EQ(FindFuzzyWeight(wc, "Steps"), -1);
  
}

// The undecided evaluation draws a value between the minimum and maximum of balance(4, 2, 6),
// where FuzzyWeight returns 4 each time.
TEST_F(WeightTest, UndecidedStaysInsideTheBalanceRange) {
  WeightConfig *wc = Load(kWeights);
  ASSERT_TRUE(wc);
  int inventory[BOT_MAX_INVENTORY] = {};
  std::set<float> seen;
  for (int i = 0; i < 200; i++) {
    const float w = FuzzyWeightUndecided(inventory, wc, FindFuzzyWeight(wc, "range"));
    EXPECT_GE(w, 2);
    EXPECT_LE(w, 6);
    seen.insert(w);
  }
  // A constant inside the range would pass the two bounds checks, so the number of different
  // results is tested as well. The threshold is far below the 200 draws to leave room for repeats.
  EXPECT_GT(seen.size(), 50u);
  
}

// One error anywhere gives a null configuration, never a partly filled one. Where the message is
// empty only the null result is tested, because every text contains the empty string.
TEST_F(WeightTest, MalformedFilesFail) {
  struct {
    const char *text, *message;
  } cases[] = {
      {"wieght \"a\" return 1;", "invalid name wieght"},
      {"weight \"a\" { switch (1) { default: return 1; default: return 2; } }",
       "switch already has a default"},
      {"weight \"a\" return x;", "invalid return value x"},
      {"weight \"a\" { switch (1) { case 1: jump 2; } }", "invalid name jump"},
      {"weight \"a\" { switch (256) { default: return 1; } }", "inventory index 256 out of range"},
      {"weight \"a\" { switch (-1) { default: return 1; } }", ""},
      {"weight \"a\" return 1", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Load(c.text), nullptr) << c.text;
    EXPECT_THAT(Prints(), HasSubstr(c.message)) << c.text;
  }
  Script_SetBaseFolder("botfiles");
  EXPECT_EQ(ReadWeightConfig("missing.c"), nullptr);
  Script_SetBaseFolder("");
  // The text is matched as the library prints it, spelling included.
  EXPECT_THAT(Prints(), HasSubstr("counldn't load missing.c"));
}

// Going past the limit is not a load error: the message is printed, the surplus weights are left
// out, and the caller still gets a usable configuration.
TEST_F(WeightTest, TooManyWeightsKeepsTheFirst128) {
  std::string text;
  for (int i = 0; i < 130; i++) text += "weight \"w" + std::to_string(i) + "\" return 1;\n";
  WeightConfig *wc = Load(text);
  ASSERT_TRUE(wc);
  EXPECT_EQ(wc->numweights, MAX_WEIGHTS);
  EXPECT_THAT(Prints(), HasSubstr("too many fuzzy weights"));
  
}

TEST_F(WeightTest, CachedUnlessReloading) {
  aitest::PutBotFile("c.c", kWeights);
  Script_SetBaseFolder("botfiles");
  WeightConfig *a = ReadWeightConfig("c.c");
  EXPECT_EQ(ReadWeightConfig("c.c"), a);
  // With this variable set the reader passes over the cache and builds a new configuration. That
  // one is freed here by the test, while the first stays with the cache until BotShutdownWeights.
  LibVarSet("bot_reloadcharacters", "1");
  WeightConfig *b = ReadWeightConfig("c.c");
  Script_SetBaseFolder("");
  EXPECT_NE(b, a);
  FreeWeightConfig(b);
  LibVarSet("bot_reloadcharacters", "0");
  BotShutdownWeights();
}

TEST_F(WeightTest, MutateAndInterbreed) {
  WeightConfig *p = Load("weight \"a\" return balance(4, 0, 10);\nweight \"b\" return 3;");
  WeightConfig *q = Load("weight \"a\" return balance(8, 0, 10);\nweight \"b\" return 5;");
  WeightConfig *c = Load("weight \"a\" return balance(1, 2, 3);\nweight \"b\" return 1;");
  WeightConfig *odd = Load("weight \"a\" return 1;");
  int inventory[BOT_MAX_INVENTORY] = {};
  // The child's weight becomes the average of its parents' weights, (4 + 8) / 2 = 6. That lies
  // above the child's own maximum of 3, so the maximum is raised to 6 to keep the weight inside
  // its range.
  InterbreedWeightConfigs(p, q, c);
  EXPECT_FLOAT_EQ(FuzzyWeight(inventory, c, 0), 6);
  EXPECT_FLOAT_EQ(c->weights[0].firstseparator->maxweight, 6);
  EXPECT_FLOAT_EQ(FuzzyWeight(inventory, c, 1), 1);  // plain values are not bred
  // Drops what has been printed so far, so that the next check sees only the message of its own
  // call.
  Prints();
  // Parents and child must have the same number of weights. Otherwise nothing is bred and the
  // child keeps the 6 from before.
  InterbreedWeightConfigs(p, odd, c);
  EXPECT_THAT(Prints(), HasSubstr("unequal numweights"));
  EXPECT_FLOAT_EQ(FuzzyWeight(inventory, c, 0), 6);

  // Mutation is random, so it is repeated before checking that the weight has moved away from 4.
  // Whatever it becomes, the range must still enclose it. The second weight is a plain value and
  // stays 3.
  for (int i = 0; i < 20; i++) MutateWeightConfig(p);
  const FuzzySeparator *fs = p->weights[0].firstseparator;
  EXPECT_NE(fs->weight, 4);
  EXPECT_LE(fs->minweight, fs->weight);
  EXPECT_GE(fs->maxweight, fs->weight);
  EXPECT_FLOAT_EQ(FuzzyWeight(inventory, p, 1), 3);
}

class WeaponTest : public aitest::AIFixture {
 protected:
  // Each load overwrites the same file and expects the new text to be read, so weapon
  // configurations, unlike weights, are not looked up by name in a cache here.
  WeaponConfig *Load(const std::string &text) {
    aitest::PutBotFile("weapons.c", text);
    Script_SetBaseFolder("botfiles");
    WeaponConfig *wc = LoadWeaponConfig("weapons.c");
    Script_SetBaseFolder("");
    return wc;
  }
};

TEST_F(WeaponTest, ConfigurationAndErrors) {
  // The model name has 79 characters, the longest a string field holds, and must arrive uncut.
  const std::string proj = std::string("projectileinfo { name \"bolt\" model \"") +
                           std::string(79, 'm') + "\" flags 3 gravity 0.5 }\n";
  // A later definition with the same number replaces the earlier one, so "Rail" wins over "Old".
  // Each weapon carries the data of the projectile it names in its own proj member. Numbers that
  // were not defined, such as 2, keep valid at 0.
  WeaponConfig *wc = Load(proj +
                          "weaponinfo { number 3 name \"Old\" projectile \"bolt\" }\n"
                          "weaponinfo { number 3 name \"Rail\" projectile \"bolt\" speed 900 }\n");
  ASSERT_TRUE(wc);
  EXPECT_STREQ(wc->weaponinfo[3].name, "Rail");
  EXPECT_EQ(wc->weaponinfo[3].valid, 1);
  EXPECT_EQ(wc->weaponinfo[3].proj.flags, 3);
  EXPECT_FLOAT_EQ(wc->weaponinfo[3].proj.gravity, 0.5f);
  EXPECT_EQ(strlen(wc->weaponinfo[3].proj.model), 79u);
  EXPECT_EQ(wc->weaponinfo[2].valid, 0);
  struct {
    std::string text;
    const char *message;
  } cases[] = {
      {proj + "weaponinfo { number 1 name \"A\" projectile \"arrow\" }", "uses undefined projectile"},
      {proj + "weaponinfo { number 64 name \"A\" projectile \"bolt\" }", "number 64 out of range"},
      {proj + "weaponinfo { number 1 projectile \"bolt\" }", "weapon 1 has no name"},
      {proj + "weaponinfo { number 1 name \"A\" }", "weapon A has no projectile"},
      {"gadget { }", "unknown definition gadget"},
  };
  Prints();
  // Any single fault rejects the whole configuration, even when the projectile before it was read
  // correctly.
  for (const auto &c : cases) {
    EXPECT_EQ(Load(c.text), nullptr) << c.text;
    EXPECT_THAT(Prints(), HasSubstr(c.message)) << c.text;
  }
}

// Weights are tied to weapons by name. With slot 7 at 0 the Cannon weighs 0 and the Gun's 10 wins;
// with 1 in the slot the Cannon's default of 50 wins. The weapon without a weight is never the
// answer.
TEST_F(WeaponTest, BestFightWeaponByWeight) {
  aitest::PutBotFile("weapons.c",
                     "projectileinfo { name \"p\" }\n"
                     "weaponinfo { number 1 name \"Gun\" projectile \"p\" }\n"
                     "weaponinfo { number 2 name \"Cannon\" projectile \"p\" }\n"
                     "weaponinfo { number 4 name \"Unweighted\" projectile \"p\" }\n");
  aitest::PutBotFile("ww.c",
                     "weight \"Gun\" return 10;\n"
                     "weight \"Cannon\" { switch (7) { case 1: return 0; default: return 50; } }\n");
  // The weapon configuration has to be set up before weights are loaded into a state, since the
  // weights are matched against its weapon names.
  ASSERT_EQ(BotSetupWeaponAI(), 0);
  const int ws = BotAllocWeaponState();
  ASSERT_EQ(BotLoadWeaponWeights(ws, "ww.c"), 0);
  int inventory[BOT_MAX_INVENTORY] = {};
  EXPECT_EQ(BotChooseBestFightWeapon(ws, inventory), 1);
  inventory[7] = 1;
  EXPECT_EQ(BotChooseBestFightWeapon(ws, inventory), 2);
  WeaponInfo wi;
  BotGetWeaponInfo(ws, 2, &wi);
  EXPECT_STREQ(wi.name, "Cannon");
  Prints();
  BotGetWeaponInfo(ws, 64, &wi);
  EXPECT_THAT(Prints(), HasSubstr("weapon number out of range"));
  // A failed load also leaves the state without its former weights: the choice that follows is 0,
  // meaning no weapon, although the same inventory gave 2 before.
  EXPECT_EQ(BotLoadWeaponWeights(ws, "none.c"), BLERR_CANNOTLOADWEAPONWEIGHTS);
  EXPECT_EQ(BotChooseBestFightWeapon(ws, inventory), 0);
  // A state number out of range gives the same error code as a missing file.
  EXPECT_EQ(BotLoadWeaponWeights(65, "ww.c"), BLERR_CANNOTLOADWEAPONWEIGHTS);
  BotShutdownWeaponAI();
  BotShutdownWeights();
  aitest::PutBotFile("weapons.c", "weaponinfo {");
  EXPECT_EQ(BotSetupWeaponAI(), BLERR_CANNOTLOADWEAPONCONFIG);
  EXPECT_THAT(Prints(), HasSubstr("couldn't load the weapon config"));
}

// A negative rank takes an entry out of the selection. With four ranks and one of them -1, exactly
// three entries remain for the two parents and the child, so the set must be {0, 2, 3} whichever
// role each one gets. The loop repeats this because the selection is random.
TEST_F(WeightTest, GeneticSelection) {
  int p1, p2, child;
  for (int round = 0; round < 50; round++) {
    const float ranks[] = {5, -1, 3, 1};
    ASSERT_EQ(GeneticParentsAndChildSelection(4, ranks, &p1, &p2, &child), 1);
    std::set<int> picked{p1, p2, child};
    EXPECT_EQ(picked, (std::set<int>{0, 2, 3}));
    // Equal ranks give no preference, yet the three picks must still differ.
    const float even[] = {4, 4, 4};
    ASSERT_EQ(GeneticParentsAndChildSelection(3, even, &p1, &p2, &child), 1);
    EXPECT_EQ((std::set<int>{p1, p2, child}), (std::set<int>{0, 1, 2}));
  }
  std::vector<float> many(257, 1.0f);
  EXPECT_EQ(GeneticParentsAndChildSelection(257, many.data(), &p1, &p2, &child), 0);
  EXPECT_THAT(Prints(), HasSubstr("too many bots"));
  // Three different entries are needed and only two have a valid rank. The call returns 0 and sets
  // the results to 0, replacing the picks left from the loop.
  const float two[] = {1, -1, 2};
  EXPECT_EQ(GeneticParentsAndChildSelection(3, two, &p1, &p2, &child), 0);
  EXPECT_THAT(Prints(), HasSubstr("too few valid bots"));
  EXPECT_EQ(p1 + p2 + child, 0);
}

}  // namespace
