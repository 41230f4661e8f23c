// Operator commands on a running listen server: map restart and its game
// state rule, map changes, saved games, temporary bans and the printouts.
#include "support/com_engine.h"
#include "support/savegame_writer.h"
#include "support/sv_fixture.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"
#include "core/vm.h"
#include "server/server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string Exec(const std::string &command) {
  return svtest::Prints([&] { Cmd_ExecuteString(command.c_str()); });
}

// The next engine frame: a spawn or restart of an earlier frame no longer
// blocks a restart.
void NextFrame() { com_frameTime += 50; }

netadr_t Address(int a, int b, int c, int d, uint16_t port) {
  netadr_t adr = {};
  adr.type = NA_IP;
  adr.ip[0] = (byte)a;
  adr.ip[1] = (byte)b;
  adr.ip[2] = (byte)c;
  adr.ip[3] = (byte)d;
  adr.port = port;
  return adr;
}

class OperatorCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    svtest::Boot();
    memset(&com_gameInfo, 0, sizeof(com_gameInfo));
    Cvar_ForceSet("g_gametype", "0");
    Cvar_ForceSet("savegame_loading", "0");
    Cvar_ForceSet("savegame_filename", "");
    Cvar_ForceSet("g_reloading", "0");
    svtest::Spawn();
    NextFrame();
  }
  void TearDown() override {
    svtest::Shutdown();
    memset(&com_gameInfo, 0, sizeof(com_gameInfo));
    Cvar_ForceSet("g_gametype", "0");
  }
};

TEST_F(OperatorCommands, MapRestartKeepsClientsInTheGame) {
  client_t *cl = svtest::AddClient(0, CS_ACTIVE);
  svtest::AcknowledgeCommands(cl);
  int toggle = svs.snapFlagServerBit;
  int spawnId = sv.serverId;
  int time = svs.time;

  Exec("map_restart");
  EXPECT_EQ(sv.serverId, com_frameTime);
  EXPECT_EQ(sv.restartedServerId, spawnId);
  EXPECT_EQ(Cvar_IntegerValue("sv_serverid"), com_frameTime);
  EXPECT_EQ(svs.snapFlagServerBit, toggle ^ SNAPF_MAP_TOGGLE);
  EXPECT_EQ(svs.time, time + 700);  // six settling frames and one more
  EXPECT_EQ(sv.state, SS_GAME);
  EXPECT_EQ(Cvar_IntegerValue("sv_serverRestarting"), 0);
  EXPECT_EQ(cl->state, CS_ACTIVE);
  EXPECT_NE(cl->gentity, nullptr);
  std::vector<std::string> pending = svtest::PendingCommands(cl);
  EXPECT_NE(std::find(pending.begin(), pending.end(), "map_restart\n"), pending.end());

  // A second restart in the same engine frame does nothing.
  Exec("map_restart");
  EXPECT_EQ(svs.time, time + 700);
}

TEST_F(OperatorCommands, DelayedMapRestartSetsTheRestartTime) {
  struct Case {
    const char *command;
    long long expected;
  } cases[] = {
      {"map_restart 5", svs.time + 5000LL},
      {"map_restart 3000000", 0x7fffffffLL},  // beyond the range of the time: clamped
      {"map_restart -3000000", -0x80000000LL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    int id = sv.serverId;
    Exec(c.command);
    EXPECT_EQ(sv.restartTime, c.expected);
    char cs[64];
    SV_GetConfigstring(CFG_RESTART_TIME, cs, sizeof(cs));
    EXPECT_EQ(std::string(cs), std::to_string(c.expected));
    EXPECT_EQ(sv.serverId, id);  // not restarted yet
  }
  sv.restartTime = 0;
}

TEST_F(OperatorCommands, MapRestartGameStateRule) {
  struct Case {
    const char *current;
    const char *command;
    int expected;  // -99: no restart
  } cases[] = {
      {"1", "map_restart 0 3", 3}, {"3", "map_restart 0 0", 2}, {"3", "map_restart", 2},
      {"2", "map_restart 0 2", -99}, {"4", "map_restart 0 1", -99}, {"4", "map_restart 0 2", 2},
      {"5", "map_restart 0 4", 4},  {"5", "map_restart 0 3", -99}, {"1", "map_restart 0 5", 2},
      {"0", "map_restart 0 0", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.current) + " / " + c.command);
    NextFrame();
    Cvar_ForceSet("gamestate", c.current);
    int id = sv.serverId;
    Exec(c.command);
    if (c.expected == -99) {
      EXPECT_EQ(sv.serverId, id);
      EXPECT_EQ(Cvar_IntegerValue("gamestate"), atoi(c.current));
    } else {
      EXPECT_EQ(sv.serverId, com_frameTime);
      EXPECT_EQ(Cvar_IntegerValue("gamestate"), c.expected);
    }
  }
}

TEST_F(OperatorCommands, MapChangesAndCheats) {
  svtest::WriteMap("second", svtest::SampleMapDescription());
  EXPECT_NE(Exec("map nosuchmap").find("Can't find map nosuchmap\n"), std::string::npos);
  EXPECT_STREQ(Cvar_StringValue("mapname"), "svtest");

  Cvar_ForceSet("gamestate", "3");
  Exec("devmap second");
  EXPECT_STREQ(Cvar_StringValue("mapname"), "second");
  EXPECT_EQ(Cvar_IntegerValue("sv_cheats"), 1);
  EXPECT_EQ(Cvar_IntegerValue("gamestate"), -1);
  NextFrame();
  Exec("map svtest");
  EXPECT_STREQ(Cvar_StringValue("mapname"), "svtest");
  EXPECT_EQ(Cvar_IntegerValue("sv_cheats"), 0);

  EXPECT_NE(Exec("spmap svtest").find("Single Player is not enabled.\n"), std::string::npos);

  Exec("killserver");
  EXPECT_EQ(Cvar_IntegerValue("sv_running"), 0);
  EXPECT_NE(Exec("map_restart").find("Server is not running.\n"), std::string::npos);
}

class SavedGames : public OperatorCommands {
 protected:
  void SetUp() override {
    svtest::Boot();
    memset(&com_gameInfo, 0, sizeof(com_gameInfo));
    com_gameInfo.spEnabled = 1;
    com_gameInfo.spGameTypes = 1 << 2;
    com_gameInfo.defaultSPGameType = 2;
    Cvar_ForceSet("g_gametype", "2");
    Cvar_ForceSet("savegame_loading", "0");
    Cvar_ForceSet("savegame_filename", "");
    Cvar_ForceSet("g_reloading", "0");
    Cvar_ForceSet("cl_profile", "");
    Cvar_ForceSet("sv_cheats", "0");
    std::error_code ec;
    std::filesystem::remove(comtest::Install().HomePath("save/current.sav"), ec);
    svtest::WriteMap("second", svtest::SampleMapDescription());
    svtest::Spawn();
    NextFrame();
  }
  void Save(const std::string &name, const SaveGameContent &save) {
    SaveGame_Write(comtest::Install().HomePath("save/" + name), save);
  }
};

TEST_F(SavedGames, LoadOnTheRunningMapRestartsFromTheSave) {
  SaveGameContent save;
  save.mapName = "SVTEST";  // any case
  save.time = 123000;
  save.gameData = "game state";
  Save("mysave.sav", save);

  Exec("loadgame mysave");
  EXPECT_EQ(Cvar_IntegerValue("savegame_loading"), 2);
  EXPECT_STREQ(Cvar_StringValue("savegame_filename"), "save/mysave.sav");
  EXPECT_EQ(comtest::Install().ReadHome("save/current.sav"), SaveGame_Build(save));
  EXPECT_EQ(sv.serverId, com_frameTime);
  EXPECT_EQ(svs.time, 123000 + 700);
}

TEST_F(SavedGames, LoadOfAnotherMapSpawnsItFromTheSave) {
  SaveGameContent save;
  save.mapName = "second";
  save.time = 50000;
  Save("other.sav", save);

  Exec("loadgame other.sav");
  svtest::Prints([] { Cbuf_ExecutePending(); });  // "spmap save/other.sav"
  EXPECT_STREQ(Cvar_StringValue("mapname"), "second");
  EXPECT_EQ(Cvar_IntegerValue("savegame_loading"), 1);
  EXPECT_STREQ(Cvar_StringValue("savegame_filename"), "save/other.sav");
  EXPECT_EQ(comtest::Install().ReadHome("save/current.sav"), SaveGame_Build(save));
  EXPECT_EQ(Cvar_IntegerValue("g_gametype"), 2);
  EXPECT_EQ(Cvar_IntegerValue("sv_cheats"), 0);
  EXPECT_EQ(svs.time, 50000 + 700);  // the spawn's settling frames follow the save's time
}

TEST_F(SavedGames, SaveNamesGetTheirExtension) {
  struct Case {
    const char *command, *print;
  } cases[] = {
      {"loadgame a.b", "Can't find savegame save/a.b.sav\n"},
      {"loadgame missing", "Can't find savegame save/missing.sav\n"},
      {"loadgame back\\slash", "Can't find savegame save/back/slash.sav\n"},
      {"loadgame a.SAV", "Can't find savegame save/a.SAV.sav\n"},  // the extension is "sav"
      {"spmap gone.sav", "Can't find savegame save/gone.sav\n"},
      {"spmap save/gone.sav", "Can't find savegame save/gone.sav\n"},
      {"spmap SAVE/gone.sav", "Can't find savegame save/SAVE/gone.sav\n"},
      {"loadgame", "You must specify a savegame to load\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_NE(Exec(c.command).find(c.print), std::string::npos);
  }
  Cvar_ForceSet("g_reloading", "1");
  EXPECT_EQ(Exec("loadgame a.b"), "");  // ignored while the game reloads
}

TEST_F(SavedGames, BadSavesAreRefusedBeforeTheirNameIsUsed) {
  SaveGameContent unterminated;
  unterminated.mapName = std::string(64, 'x');
  unterminated.terminate = false;
  SaveGameContent injected;
  injected.mapName = "svtest;quit";
  SaveGameContent traversal;
  traversal.mapName = "../second";
  SaveGameContent empty;
  empty.mapName = "";
  Save("unterminated.sav", unterminated);
  Save("injected.sav", injected);
  Save("traversal.sav", traversal);
  Save("empty.sav", empty);
  comtest::Install().WriteHome("save/short.sav", std::string("\0\0\0\0svtest\0", 11));

  for (const char *name : {"unterminated", "injected", "traversal", "empty", "short"}) {
    for (const char *command : {"loadgame %s", "spmap %s.sav"}) {
      char text[128];
      snprintf(text, sizeof(text), command, name);
      SCOPED_TRACE(text);
      NextFrame();
      int id = sv.serverId;
      std::string prints = Exec(text);
      prints += svtest::Prints([] { Cbuf_ExecutePending(); });
      EXPECT_NE(prints.find("^3WARNING: savegame save/"), std::string::npos) << prints;
      EXPECT_EQ(sv.serverId, id);
      EXPECT_STREQ(Cvar_StringValue("mapname"), "svtest");
      EXPECT_EQ(Cvar_IntegerValue("savegame_loading"), 0);
      EXPECT_FALSE(comtest::Install().HomeExists("save/current.sav"));
    }
  }
}

TEST_F(OperatorCommands, TemporaryBans) {
  memset(svs.tempBans, 0, sizeof(svs.tempBans));
  svs.time = 1000;
  netadr_t a = Address(10, 0, 0, 1, 27960);
  SV_TempBanAdd(a, 10);
  EXPECT_TRUE(SV_TempBanCheck(a));
  EXPECT_TRUE(SV_TempBanCheck(Address(10, 0, 0, 1, 5555)));  // another port of the same host
  EXPECT_FALSE(SV_TempBanCheck(Address(10, 0, 0, 2, 27960)));
  svs.time = 11000;
  EXPECT_FALSE(SV_TempBanCheck(a));  // ends at its end time

  // All 64 live: the 65th replaces the one that ends soonest.
  memset(svs.tempBans, 0, sizeof(svs.tempBans));
  svs.time = 1000;
  for (int i = 0; i < MAX_TEMPBAN_ADDRESSES; i++)
    SV_TempBanAdd(Address(10, 1, 0, (byte)i, 1), i == 10 || i == 20 ? 5 : 100 + i);
  netadr_t late = Address(10, 2, 0, 1, 1);
  SV_TempBanAdd(late, 60);
  EXPECT_TRUE(SV_TempBanCheck(late));
  EXPECT_FALSE(SV_TempBanCheck(Address(10, 1, 0, 10, 1)));  // first of the soonest
  EXPECT_TRUE(SV_TempBanCheck(Address(10, 1, 0, 20, 1)));
  EXPECT_TRUE(SV_TempBanCheck(Address(10, 1, 0, 63, 1)));

  // An expired entry is reused before any live one; a huge length stays in range.
  svs.time = 7000;
  SV_TempBanAdd(Address(10, 3, 0, 1, 1), 0x7fffffff);
  EXPECT_TRUE(NET_CompareAdr(svs.tempBans[20].adr, Address(10, 3, 0, 1, 1)));
  EXPECT_EQ(svs.tempBans[20].endTime, 0x7fffffff);
  EXPECT_TRUE(SV_TempBanCheck(Address(10, 3, 0, 1, 1)));
  EXPECT_TRUE(SV_TempBanCheck(Address(10, 1, 0, 0, 1)));
  memset(svs.tempBans, 0, sizeof(svs.tempBans));
}

// The chain the server game starts: call 18 drops a client with a ban, and
// the next challenge or connect from that host (any port) is refused.
TEST_F(OperatorCommands, GameBanRefusesTheNextConnectFromTheHost) {
  memset(svs.tempBans, 0, sizeof(svs.tempBans));
  memset(svs.challenges, 0, sizeof(svs.challenges));
  auto hasChallenge = [](netadr_t adr) {
    for (const challenge_t &c : svs.challenges)
      if (NET_CompareAdr(c.adr, adr)) return true;
    return false;
  };
  auto connectedFrom = [](netadr_t adr) {
    for (int i = 0; i < SV_ClientSlotCount(); i++)
      if (svs.clients[i].state == CS_CONNECTED &&
          NET_CompareAdr(svs.clients[i].netchan.remoteAddress, adr))
        return true;
    return false;
  };
  netadr_t player = Address(127, 0, 0, 1, 40000);
  netadr_t again = Address(127, 0, 0, 1, 40001);
  netadr_t later = Address(127, 0, 0, 1, 40002);
  svtest::Prints([&] { SVC_GetChallenge(again); });
  ASSERT_TRUE(hasChallenge(again));
  int challenge = 0;
  for (const challenge_t &c : svs.challenges)
    if (NET_CompareAdr(c.adr, again)) challenge = c.challenge;

  client_t *cl = svtest::AddClient(0, CS_ACTIVE);
  cl->netchan.remoteAddress = player;
  intptr_t args[16] = {G_DROP_CLIENT, 0, 0, 60};
  svtest::Prints([&] { SV_GameSystemCalls(args); });
  EXPECT_EQ(cl->state, CS_ZOMBIE);

  svtest::Prints([&] { SVC_GetChallenge(later); });
  EXPECT_FALSE(hasChallenge(later));
  std::string connect = "connect \"\\protocol\\84\\challenge\\" + std::to_string(challenge) +
                        "\\qport\\77\\name\\back\"";
  Cmd_Tokenize(connect.c_str());
  svtest::Prints([&] { SVC_DirectConnect(again); });
  EXPECT_FALSE(connectedFrom(again));

  // Once the ban has ended the same connect is taken.
  svs.time += 60001;
  Cmd_Tokenize(connect.c_str());
  svtest::Prints([&] { SVC_DirectConnect(again); });
  EXPECT_TRUE(connectedFrom(again));
  memset(svs.tempBans, 0, sizeof(svs.tempBans));
}

TEST_F(OperatorCommands, DumpUserFindsThePlayerAndHidesPasswords) {
  svtest::AddClient(1, CS_ACTIVE, NA_IP,
                    "\\name\\^1Ja^7ck\\password\\hunter2\\rate\\25000\\sv_privatePassword\\x");
  std::string out = Exec("dumpuser JACK");
  EXPECT_NE(out.find("userinfo\n--------\n"), std::string::npos);
  EXPECT_NE(out.find("rate                25000\n"), std::string::npos);
  EXPECT_NE(out.find("password            ********\n"), std::string::npos);
  EXPECT_EQ(out.find("hunter2"), std::string::npos);
  EXPECT_EQ(out.find("sv_privatePassword  x\n"), std::string::npos);
  EXPECT_NE(Exec("dumpuser ^1ja^7ck").find("userinfo\n"), std::string::npos);
  EXPECT_NE(Exec("dumpuser nobody").find("Player nobody is not on the server\n"),
            std::string::npos);
  EXPECT_NE(Exec("dumpuser").find("Usage: info <userid>\n"), std::string::npos);
}

TEST_F(OperatorCommands, StatusListsTheSlots) {
  client_t *cl = svtest::AddClient(2, CS_CONNECTED);
  cl->rate = 25000;
  cl->lastPacketTime = svs.time - 40;
  client_t *al = svtest::AddClient(3, CS_ACTIVE, NA_IP, "\\name\\^2Al");
  al->ping = 123456;
  al->lastPacketTime = svs.time - 5;
  std::string out = Exec("status");
  EXPECT_NE(out.find("map: svtest\n"
                     "num score ping name            lastmsg address               qport rate\n"
                     "--- ----- ---- --------------- ------- --------------------- ----- -----\n"),
            std::string::npos);
  char line[256];
  snprintf(line, sizeof(line), "  2     0 CNCT %-16s%7i %-22s%5i %5i\n", "player", 40,
           NET_AdrToString(cl->netchan.remoteAddress), 1002, 25000);
  EXPECT_NE(out.find(line), std::string::npos) << out;
  // The name is padded by its visible length; the ping is capped.
  EXPECT_NE(out.find("  3     0 9999 ^2Al" + std::string(14, ' ') + "      5 "), std::string::npos)
      << out;
}

TEST_F(OperatorCommands, HeartbeatAndInfoPrintouts) {
  svs.nextHeartbeatTime = 12345;
  Exec("heartbeat");
  EXPECT_EQ(svs.nextHeartbeatTime, -9999999);
  Cvar_ForceSet("sv_hostname", "periphery");
  std::string out = Exec("serverinfo");
  EXPECT_EQ(out.rfind("Server info settings:\n", 0), 0u);
  EXPECT_NE(out.find("sv_hostname         periphery\n"), std::string::npos);
  out = Exec("systeminfo");
  EXPECT_EQ(out.rfind("System info settings:\n", 0), 0u);
  EXPECT_NE(out.find("sv_serverid"), std::string::npos);
}

}  // namespace
