// Bots of the stand-in game in a real dedserver on the sample map: a bot
// added in room A walks by its own user commands through the doorway (the
// door opens for it) to the blaster, the one item in room B, takes it and
// says so in the log; after a map restart it plays on.
#include "support/sv_content.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reachabilities and clusters are computed in the first frames and the bot
// must cross both rooms: generous for a loaded machine, seconds when idle.
const int kWaitMs = 45000;

TEST(BotsOnTheSampleMap, WalkThroughTheDoorToAnItemInTheOtherRoom) {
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

  // A restart readmits the bot: it goes on choosing goals and reaching them.
  server.Type("map_restart 0");
  ASSERT_TRUE(server.WaitFor("xvgame: level starts", kWaitMs)) << server.Since();
  EXPECT_TRUE(server.WaitFor("xvgame: Sparks goes for the ", kWaitMs)) << server.Since();
  EXPECT_TRUE(server.WaitFor("xvgame: Sparks reached the ", kWaitMs)) << server.Since();

  ProcessResult r = server.Quit();
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
