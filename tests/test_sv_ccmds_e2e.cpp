// Operator commands typed into a real dedserver while a scripted client
// plays on it over 127.0.0.1: map restart, map change, say, saved games.
#include "support/savegame_writer.h"
#include "support/scripted_client.h"
#include "support/sv_content.h"
#include "support/sv_fixture.h"

#include "core/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sclient::ScriptedClient;

class OperatorEndToEnd : public ::testing::Test {
 protected:
  void Install(const std::string &gameInfo = "") {
    svcontent::InstallSample(inst.Base() + "/qzmain");
    std::vector<uint8_t> bsp = BW_Build(svtest::SampleMapDescription());
    inst.WriteBase("maps/second.bsp", std::string(bsp.begin(), bsp.end()));
    if (!gameInfo.empty()) inst.WriteBase("gameinfo.dat", gameInfo);
  }
  void Start() {
    ASSERT_TRUE(server.Start(inst, {"+set", "sv_pure", "0", "+set", "developer", "0", "+map",
                                    "rooms"}));
    ASSERT_TRUE(server.WaitFor("Server: rooms")) << server.Out();
  }
  // The server shuts down cleanly (and, under the sanitizers, without reports).
  void TearDown() override {
    ProcessResult r = server.Quit();
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  std::unique_ptr<ScriptedClient> Join() {
    auto c = std::make_unique<ScriptedClient>(server.Port());
    EXPECT_TRUE(c->JoinRetrying()) << server.Out();
    return c;
  }
  // Pumps the client (and the server's output) until cond holds.
  bool Until(ScriptedClient &c, const std::function<bool()> &cond, int ms = 10000) {
    return c.WaitFor(
        [&] {
          server.Pump();
          return cond();
        },
        ms);
  }

  TempInstall inst;
  svcontent::DedServer server;
};

TEST_F(OperatorEndToEnd, MapRestartKeepsTheClientInTheGame) {
  Install();
  Start();
  auto c = Join();
  ASSERT_NE(c->Latest(), nullptr);
  int toggle = c->Latest()->snapFlags & 0x4;
  int gamestates = c->GamestateCount();

  server.Type("map_restart");
  ASSERT_TRUE(Until(*c, [&] { return c->HasCommand("map_restart"); })) << server.Out();
  // Snapshots go on with the map toggle flipped, for an active client.
  ASSERT_TRUE(Until(*c, [&] {
    const sclient::Snapshot *s = c->Latest();
    return s && (s->snapFlags & 0x4) != toggle;
  }));
  EXPECT_EQ(c->Latest()->snapFlags & 0x2, 0);
  EXPECT_EQ(c->GamestateCount(), gamestates);  // no new game state: the client stayed
  EXPECT_FALSE(c->HasCommand("disconnect"));

  server.Type("status");
  ASSERT_TRUE(server.WaitFor("tester")) << server.Out();
  EXPECT_EQ(server.Since().find("CNCT"), std::string::npos) << server.Since();

  // "say" exists in a dedicated server.
  server.Type("say hello there");
  EXPECT_TRUE(Until(*c, [&] { return c->HasCommand("chat \"console: hello there\""); }));
}

// The game's kickban drops the player and bans its address: the next connect
// from that address, on another port, is refused with the ban text.
TEST_F(OperatorEndToEnd, BanRefusesTheNextConnectFromThatAddress) {
  Install();
  Start();
  auto c = Join();
  server.Type("kickban 0 60");
  ASSERT_TRUE(Until(*c, [&] { return c->HasCommand("disconnect"); })) << server.Out();

  ScriptedClient again(server.Port());  // a new socket: another port, same address
  std::string reply = again.Query("getchallenge");
  EXPECT_EQ(reply.compare(0, 6, "print\n"), 0) << reply;
  EXPECT_NE(reply.find("temporarily banned"), std::string::npos) << reply;
  EXPECT_FALSE(again.GetChallenge(1000));
}

TEST_F(OperatorEndToEnd, MapChangesTheMap) {
  Install();
  Start();
  auto c = Join();
  int gamestates = c->GamestateCount();
  EXPECT_STREQ(Info_ValueForKey(c->Configstring(0).c_str(), "mapname"), "rooms");

  server.Type("map second");
  ASSERT_TRUE(Until(*c, [&] { return c->GamestateCount() > gamestates; })) << server.Out();
  EXPECT_STREQ(Info_ValueForKey(c->Configstring(0).c_str(), "mapname"), "second");
  EXPECT_TRUE(c->HasCommand("spawnserver"));
  // The client enters the new map.
  EXPECT_TRUE(Until(*c, [&] {
    const sclient::Snapshot *s = c->Latest();
    return s && !(s->snapFlags & 0x2);
  }));
  EXPECT_FALSE(c->HasCommand("disconnect"));

  server.Type("map nosuchmap");
  EXPECT_TRUE(server.WaitFor("Can't find map nosuchmap"));
}

TEST_F(OperatorEndToEnd, LoadGameReadsASave) {
  Install("spEnabled\nspGameTypes 2\ndefaultSPGameType 2\ndefaultGameType 2\n");
  SaveGameContent other;
  other.mapName = "second";
  other.time = 40000;
  other.gameData = std::string(200, '\x5a');
  SaveGame_Write(inst.HomePath("save/mysave.sav"), other);
  SaveGameContent same = other;
  same.gameData = "same map";
  SaveGame_Write(inst.HomePath("save/again.sav"), same);
  SaveGameContent bad;
  bad.mapName = "second;quit";
  SaveGame_Write(inst.HomePath("save/bad.sav"), bad);
  Start();

  // A save whose map name is not plain is refused; nothing of it runs.
  server.Type("loadgame bad; mapname");
  EXPECT_TRUE(server.WaitFor("WARNING: savegame save/bad.sav has a bad map name"))
      << server.Out();
  EXPECT_TRUE(server.WaitFor("\"mapname\" is:\"rooms")) << server.Out();
  EXPECT_EQ(server.Since().find("Server: "), std::string::npos);

  // Another map: the save's map is spawned.
  server.Type("loadgame mysave");
  ASSERT_TRUE(server.WaitFor("Server: second")) << server.Out();
  EXPECT_EQ(inst.ReadHome("save/current.sav"), SaveGame_Build(other));
  server.Type("savegame_filename");
  EXPECT_TRUE(server.WaitFor("save/mysave.sav")) << server.Out();

  // The running map: restarted in place from the save. (The game would clear
  // savegame_loading once loaded; a plain map command does it here.)
  server.Type("map second");
  ASSERT_TRUE(server.WaitFor("Server: second")) << server.Out();
  server.Type("loadgame again.sav");
  ASSERT_TRUE(server.WaitFor("xvgame: level ends (restart)")) << server.Out();
  EXPECT_EQ(server.Since().find("Server: "), std::string::npos);
  EXPECT_EQ(inst.ReadHome("save/current.sav"), SaveGame_Build(same));
  server.Type("savegame_loading");
  EXPECT_TRUE(server.WaitFor("is:\"2")) << server.Out();

}

}  // namespace
