// Bots of the stand-in game in a real dedserver on the sample map: a bot
// added in room A walks by its own user commands through the doorway (the
// door opens for it) to the blaster, the one item in room B, takes it and
// says so in the log; after a map restart it plays on. On a map without an
// area file bots only chat; bots turned on while a map runs come with the
// next map; addbot finds a character by its name.
#include "support/sv_content.h"
#include "tools/bspwriter/bspwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reachabilities and clusters are computed in the first frames and the bot
// must cross both rooms: generous for a loaded machine, seconds when idle.
const int kWaitMs = 45000;

TEST(StandInBots, WalkThroughTheDoorToAnItemInTheOtherRoom) {
  TempInstall inst;
  svcontent::InstallSample(inst.Base() + "/qzmain");
  svcontent::DedServer server;
  ASSERT_TRUE(server.Start(inst, {"+set", "bot_enable", "1", "+map", "rooms"})) << server.Out();
  ASSERT_TRUE(server.WaitFor("found 3 level items", kWaitMs)) << server.Out();

  // The first client takes the first spawn point, (256 256) in room A.
  server.Type("addbot bots/sparks_c.c 1");
  ASSERT_TRUE(server.WaitFor("xvgame: bot Sparks joins", kWaitMs)) << server.Since();
  EXPECT_NE(server.Since().find("xvgame: client 1 enters"), std::string::npos) << server.Since();
  ASSERT_TRUE(server.WaitFor("xvgame: Sparks reached the Blaster", kWaitMs)) << server.Since();
  EXPECT_TRUE(server.WaitFor("xvgame: Sparks picks up the Blaster", kWaitMs)) << server.Since();
  EXPECT_NE(server.Since().find("xvgame: Sparks goes for the Blaster"), std::string::npos) << server.Since();

  // the game asks the library nothing before the library is ready for it
  for (const char *bad : {"Fatal: ", "Error: ", "Warning: "})
    EXPECT_EQ(server.Out().find(bad), std::string::npos) << bad << server.Out();

  // A restart readmits the bot: it goes on choosing goals and reaching them.
  server.Type("map_restart 0");
  ASSERT_TRUE(server.WaitFor("xvgame: level starts", kWaitMs)) << server.Since();
  EXPECT_TRUE(server.WaitFor("xvgame: Sparks goes for the ", kWaitMs)) << server.Since();
  EXPECT_TRUE(server.WaitFor("xvgame: Sparks reached the ", kWaitMs)) << server.Since();

  ProcessResult r = server.Quit();
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The library refuses entity updates without area data: the game does not
// send them, so the log is not flooded, and the bot still answers.
TEST(StandInBots, WithoutAreaDataOnlyChat) {
  TempInstall inst;
  svcontent::InstallSample(inst.Base() + "/qzmain");
  bwMap_t m;
  BW_AddWalledRoom(m, {0, 0, 0}, {512, 512, 256}, BW_AddShader(m, "textures/base/wall", 0, 1));
  BW_AddEntity(m, {{"classname", "info_player_deathmatch"}, {"origin", "256 256 24"}});
  const std::vector<uint8_t> bsp = BW_Build(m);
  inst.WriteBase("maps/bare.bsp", std::string(bsp.begin(), bsp.end()));
  svcontent::DedServer server;
  ASSERT_TRUE(server.Start(inst, {"+set", "bot_enable", "1", "+map", "bare"})) << server.Out();
  ASSERT_TRUE(server.WaitFor("xvgame: no area file for bare", kWaitMs)) << server.Out();
  server.Type("addbot bots/sparks_c.c 1");
  ASSERT_TRUE(server.WaitFor("xvgame: bot Sparks joins", kWaitMs)) << server.Since();
  server.Type("say bye now");
  EXPECT_TRUE(server.WaitFor("Sparks: see you", kWaitMs)) << server.Since();
  EXPECT_EQ(server.Out().find("not loaded"), std::string::npos) << server.Out();
  ProcessResult r = server.Quit();
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// bot_enable is latched: turned on while a map runs it says so, and the
// next map starts with bots.
TEST(StandInBots, TurnedOnLaterTheyComeWithTheNextMap) {
  TempInstall inst;
  svcontent::InstallSample(inst.Base() + "/qzmain");
  svcontent::DedServer server;
  ASSERT_TRUE(server.Start(inst, {"+map", "rooms"})) << server.Out();
  server.Type("set bot_enable 1");
  EXPECT_TRUE(server.WaitFor("bot_enable will be changed upon restarting.", kWaitMs)) << server.Since();
  server.Type("addbot sparks");
  EXPECT_TRUE(server.WaitFor("addbot: bots are not enabled", kWaitMs)) << server.Since();
  server.Type("map rooms");
  ASSERT_TRUE(server.WaitFor("found 3 level items", kWaitMs)) << server.Since();
  server.Type("addbot sparks");
  EXPECT_TRUE(server.WaitFor("xvgame: bot Sparks joins", kWaitMs)) << server.Since();
  ProcessResult r = server.Quit();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
}

// addbot takes a character's bare name ("bots/<name>_c.c") or its file, and
// the bot is named by the character; a name without a file adds nobody,
// without the library's fallback to the default character.
TEST(StandInBots, AddbotFindsTheCharacterByItsName) {
  TempInstall inst;
  svcontent::InstallSample(inst.Base() + "/qzmain");
  inst.WriteBase("botfiles/bots/rex_c.c", "skill 1 { 0 \"Rex\" 1 \"male\" }\n");
  svcontent::DedServer server;
  ASSERT_TRUE(server.Start(inst, {"+set", "bot_enable", "1", "+map", "rooms"})) << server.Out();
  ASSERT_TRUE(server.WaitFor("found 3 level items", kWaitMs)) << server.Out();
  struct Case {
    const char *command, *reply;
  };
  const Case cases[] = {
      {"addbot sparks 3", "xvgame: bot Sparks joins"},
      {"addbot rex", "xvgame: bot Rex joins"},
      {"addbot bots/sparks_c.c 4", "xvgame: bot Sparks joins"},
      {"addbot", "xvgame: bot Bot joins"},
      {"addbot nobody 3", "addbot: no character file botfiles/bots/nobody_c.c"},
  };
  for (const Case &c : cases) {
    server.Type(c.command);
    EXPECT_TRUE(server.WaitFor(c.reply, kWaitMs)) << c.command << "\n" << server.Since();
  }
  server.Type("status");
  ASSERT_TRUE(server.WaitFor("map: rooms", kWaitMs)) << server.Since();
  ProcessResult r = server.Quit();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const char *bad : {"counldn't load", "couldn't find skill", "Error"})
    EXPECT_EQ(r.out.find(bad), std::string::npos) << bad << "\n" << r.out;
}

}  // namespace
