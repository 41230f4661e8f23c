// Bot characters: skill blocks, defaults, interpolation between skills 1
// and 4, the fallbacks, the cache and the accessors' errors.
#include "botlib/ai_char.h"
#include "support/bl_ai_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

// Puts four small character files in place before each test, loads them by file name and skill,
// and reads characteristics back through the typed accessors. A load returns a handle, and loaded
// characters stay cached between calls, so several tests compare handles to tell a cached answer
// from a fresh one. Failures are checked by the text they print. TearDown empties the cache before
// the base fixture goes.
class CharacterTest : public aitest::AIFixture {
 protected:
  void SetUp() override {
    AIFixture::SetUp();
    // Indexes 3 and 5 appear only here, so reading them through another character shows that
    // defaults were merged in.
    aitest::PutBotFile("bots/default_c.c",
                       "skill 1 { 1 \"Default\" 2 1.0 3 7 5 0.5 }\n"
                       "skill 4 { 1 \"Default\" 2 4.0 3 9 5 2.0 }\n"
                       "skill 5 { 1 \"Default\" 2 5.0 }\n");
    aitest::PutBotFile("bots/ann_c.c",
                       "skill 1 { 1 \"Ann\" 2 1.0 4 2.7 6 \"one\" }\n"
                       "skill 4 { 1 \"Ann4\" 2 4.0 4 5.7 6 \"four\" }\n");
    aitest::PutBotFile("bots/solo_c.c", "skill 1 { 1 \"Solo\" 2 10.0 }\n");
    // Bob has only a skill 3 block, so asking for his skill 1 or 4 has to take a fallback.
    aitest::PutBotFile("bots/bob_c.c", "skill 3 { 1 \"Bob\" 2 3.0 }\n");
  }
  void TearDown() override {
    BotShutdownCharacters();
    AIFixture::TearDown();
  }
};

TEST_F(CharacterTest, SkillsAreClampedAndDefaultsFillTheRest) {
  // Skills 0 and -3 both clamp to 1, which is why the second load gives the same handle.
  const int h1 = BotLoadCharacter("bots/ann_c.c", 0);
  ASSERT_GT(h1, 0);
  EXPECT_EQ(BotLoadCharacter("bots/ann_c.c", -3), h1);
  EXPECT_EQ(BotCharacterFromHandle(h1)->skill, 1);
  char name[16];
  Characteristic_String(h1, 1, name, sizeof(name));
  EXPECT_STREQ(name, "Ann");
  EXPECT_EQ(Characteristic_Integer(h1, 3), 7);  // from the default character
  EXPECT_EQ(Characteristic_Integer(h1, 4), 2);  // 2.7 truncated
  // Skill 9 clamps to 5, for which Ann has no block; the message still names her file although the
  // default answers.
  const int h5 = BotLoadCharacter("bots/ann_c.c", 9);
  EXPECT_EQ(BotCharacterFromHandle(h5)->skill, 5);  // the default's skill 5 block
  EXPECT_THAT(Prints(), HasSubstr("couldn't find skill 5 in bots/ann_c.c"));
}

TEST_F(CharacterTest, InterpolatesBetweenSkillOneAndFour) {
  const int h2 = BotLoadCharacter("bots/ann_c.c", 2);
  const int h3 = BotLoadCharacter("bots/ann_c.c", 3);
  ASSERT_GT(h2, 0);
  ASSERT_GT(h3, 0);
  EXPECT_NE(h2, h3);
  // Skill 2 lies a third of the way from 1 to 4: 1.0 + (4.0 - 1.0) / 3 = 2.0, and skill 3 gives
  // 3.0.
  EXPECT_FLOAT_EQ(Characteristic_Float(h2, 2), 2.0f);
  EXPECT_FLOAT_EQ(Characteristic_Float(h3, 2), 3.0f);
  // 2.7 + (5.7 - 2.7) / 3 = 3.7.
  EXPECT_FLOAT_EQ(Characteristic_Float(h2, 4), 3.7f);
  EXPECT_FLOAT_EQ(Characteristic_Float(h2, 5), 1.0f);  // default floats 0.5 .. 2.0
  EXPECT_EQ(Characteristic_Integer(h2, 3), 7);          // integers of skill 1
  char text[16];
  Characteristic_String(h3, 6, text, sizeof(text));
  // Strings cannot be blended, so skill 3 keeps the text of skill 1 although it is nearer to 4.
  EXPECT_STREQ(text, "one");
  EXPECT_EQ(BotLoadCharacter("bots/ann_c.c", 2), h2);  // cached

  // only a skill 1 block: skill 4 comes from the default character
  const int s2 = BotLoadCharacter("bots/solo_c.c", 2);
  // The value falls here, from Solo's 10.0 towards the default's 4.0, and comes out as 8.0.
  EXPECT_FLOAT_EQ(Characteristic_Float(s2, 2), 10.0f + (4.0f - 10.0f) / 3);
}

TEST_F(CharacterTest, EqualSkillsDoNotDivideByZero) {
  const int a = BotLoadCharacter("bots/bob_c.c", 1);  // falls back to the default's skill 1
  ASSERT_GT(a, 0);
  const int b = BotLoadCharacter("bots/solo_c.c", 1);
  // Both inputs have skill 1, so the skill span is zero. The result keeps the 10.0 of the first
  // argument, not the 1.0 of the second.
  const int h = BotInterpolateCharacters(b, a, 3);
  ASSERT_GT(h, 0);
  EXPECT_FLOAT_EQ(Characteristic_Float(h, 2), 10.0f);
}

TEST_F(CharacterTest, FallbacksAndCache) {
  // no skill 4 block: the cached default skill 4 answers
  BotLoadCharacter("bots/default_c.c", 4);
  // Drops the output of the default's own load, so the checks below see only what Bob's load
  // prints.
  Prints();
  const int h = BotLoadCharacter("bots/bob_c.c", 4);
  EXPECT_EQ(BotCharacterFromHandle(h)->skill, 4);
  const std::string printed = Prints();
  EXPECT_THAT(printed, HasSubstr("couldn't find skill 4 in bots/bob_c.c"));
  EXPECT_THAT(printed, HasSubstr("loaded cached default skill 4 from bots/bob_c.c"));
  EXPECT_EQ(BotLoadCharacter("bots/none_c.c", 1), BotLoadCharacter("bots/default_c.c", 1));

  const int r1 = BotLoadCharacter("bots/ann_c.c", 1);
  EXPECT_EQ(BotLoadCharacter("bots/ann_c.c", 1), r1);
  // With this variable set a load passes over the cache, so the same file and skill get a second
  // handle.
  LibVarSet("bot_reloadcharacters", "1");
  const int r2 = BotLoadCharacter("bots/ann_c.c", 1);
  EXPECT_NE(r2, r1);
  BotFreeCharacter(r2);
  EXPECT_EQ(BotCharacterFromHandle(r2), nullptr);
  LibVarSet("bot_reloadcharacters", "0");
}

TEST_F(CharacterTest, FileErrors) {
  struct {
    const char *text, *message;
  } cases[] = {
      {"skill 1 { 80 1 }", "characteristic index out of range [0, 79]"},
      {"skill 1 { 3 1 3 2 }", "characteristic 3 already initialized"},
      {"skill 1 { x 1 }", "expected integer index, found x"},
      {"skill 1 { 3 - 1 }", "expected integer, float or string, found -"},
      {"level 1 { }", "unknown definition level"},
  };
  for (const auto &c : cases) {
    // Each case starts with an empty cache and an empty default file; otherwise a fallback could
    // supply a character and the load would not return 0.
    BotShutdownCharacters();
    aitest::PutBotFile("bots/bad_c.c", c.text);
    aitest::PutBotFile("bots/default_c.c", "");
    Prints();
    EXPECT_EQ(BotLoadCharacter("bots/bad_c.c", 1), 0) << c.text;
    // Kept in a string because two checks need the text and Prints hands it out once.
    const std::string printed = Prints();
    EXPECT_THAT(printed, HasSubstr(c.message)) << c.text;
    EXPECT_THAT(printed, HasSubstr("couldn't load any skill from bots/bad_c.c"));
  }
}

TEST_F(CharacterTest, AccessorErrors) {
  const int h = BotLoadCharacter("bots/ann_c.c", 1);
  // Handle 65 lies outside the table, while 60 is within it but holds no character, hence the
  // different messages. The last case passes a minimum of 1 above a maximum of 0.
  struct {
    std::function<void()> call;
    const char *message;
  } cases[] = {
      {[&] { Characteristic_Float(h, 80); }, "characteristic 80 does not exist"},
      {[&] { Characteristic_Float(h, 70); }, "characteristic 70 is not initialized"},
      {[&] { Characteristic_Float(h, 1); }, "characteristic 1 is not a float"},
      {[&] { Characteristic_Integer(h, 6); }, "characteristic 6 is not a integer"},
      {[&] { char b[4]; Characteristic_String(h, 2, b, 4); }, "characteristic 2 is not a string"},
      {[&] { Characteristic_Float(0, 1); }, "character handle 0 out of range"},
      {[&] { Characteristic_Float(65, 1); }, "character handle 65 out of range"},
      {[&] { Characteristic_Float(60, 1); }, "invalid character 60"},
      {[&] { EXPECT_EQ(Characteristic_BoundedFloat(h, 2, 1, 0), 0); }, "cannot bound characteristic 2"},
  };
  for (const auto &c : cases) {
    Prints();
    c.call();
    EXPECT_THAT(Prints(), HasSubstr(c.message));
  }
  // 2.7 is cut to the upper bound 2; below, the integer 7 is raised to the lower bound 8.
  EXPECT_FLOAT_EQ(Characteristic_BoundedFloat(h, 4, 0, 2), 2);
  EXPECT_EQ(Characteristic_BoundedInteger(h, 3, 8, 10), 8);
  // Room for two characters and the terminator.
  char small[3];
  Characteristic_String(h, 1, small, sizeof(small));
  EXPECT_STREQ(small, "An");
}

}  // namespace
