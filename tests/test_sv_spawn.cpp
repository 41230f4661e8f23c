// Map spawn with the stand-in game on a map from the BSP writer: the info
// config strings, baselines and the game-state message, config-string
// pushes, map changes with clients and bots, slot resizing, the pure lists,
// user infos and shutdown.
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/vm.h"
#include "server/server.h"
#include "support/com_engine.h"
#include "support/sv_fixture.h"
#include "tools/pk3writer/pk3writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using svtest::PendingCommands;

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// What a client learns from one game-state message. The defaults stand for "not read", and
// wellFormed stays false if parsing stops early, so a test should check it before trusting the
// rest.
struct GameState {
  int lastClientCommand = -1;
  std::vector<std::string> commands;
  int sequence = -1;
  std::map<int, std::string> configstrings;
  std::map<int, entityState_t> baselines;
  int clientNum = -1;
  int checksumFeed = 0;
  bool wellFormed = false;
};

// Writes the client's game state and reads it back as a client would.
GameState ReadGameState(client_t *cl) {
  // Static to keep the message buffer off the stack. Each call overwrites it, which is harmless
  // because everything read is copied into the result.
  static byte data[MAX_MSGLEN];
  msg_t msg;
  MSG_Init(&msg, data, sizeof(data));
  SV_WriteGameState(cl, &msg);
  EXPECT_FALSE(msg.overflowed);
  // Both the byte and the bit position go back to the start, so reading begins with the first
  // value just written.
  msg.readcount = 0;
  msg.bit = 0;

  GameState gs;
  // The message opens with the last client command, followed by pending server commands, each an
  // op, a sequence number and a text. svc_gamestate ends this part; any other op means the stream
  // is out of step.
  gs.lastClientCommand = MSG_ReadLong(&msg);
  for (;;) {
    int op = MSG_ReadByte(&msg);
    if (op == svc_gamestate) break;
    if (op != svc_serverCommand) return gs;
    MSG_ReadLong(&msg);
    gs.commands.push_back(MSG_ReadString(&msg));
  }
  // The second part starts with the server's command sequence. Config strings and baselines follow
  // in any order until svc_EOF, and the client number and checksum feed come after that marker.
  gs.sequence = MSG_ReadLong(&msg);
  for (;;) {
    int op = MSG_ReadByte(&msg);
    if (op == svc_EOF) break;
    if (op == svc_configstring) {
      int index = MSG_ReadShort(&msg);
      gs.configstrings[index] = MSG_ReadBigString(&msg);
    } else if (op == svc_baseline) {
      int number = MSG_ReadBits(&msg, GENTITYNUM_BITS);
      // A baseline is sent as the difference from an all-zero entity, so the reader has to start
      // from the same zero state to get it back.
      entityState_t zero = {}, es = {};
      MSG_ReadDeltaEntity(&msg, &zero, &es, number);
      gs.baselines[number] = es;
    } else {
      return gs;
    }
  }
  gs.clientNum = MSG_ReadLong(&msg);
  gs.checksumFeed = MSG_ReadLong(&msg);
  // Reached only when both loops ended on their proper markers.
  gs.wellFormed = !msg.overflowed;
  return gs;
}

// Each test gets a freshly spawned "svtest" server and shuts it down afterwards. The engine
// underneath is booted for the whole suite, so cvars, com_gameInfo and files changed by a test
// outlast it and have to be put back by that test.
class SvSpawn : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { svtest::Boot(); }
  void SetUp() override { svtest::Spawn(); }
  void TearDown() override { svtest::Shutdown(); }
};

TEST_F(SvSpawn, SpawnReachesTheGameWithInfoStringsAndBaselines) {
  EXPECT_EQ(sv.state, SS_GAME);
  EXPECT_EQ(com_sv_running->integer, 1);
  EXPECT_NE(gvm, nullptr);
  EXPECT_STREQ(sv_mapname->string, "svtest");
  EXPECT_STRNE(sv_mapChecksum->string, "");
  EXPECT_EQ(svs.time, 700);  // six settling frames and one more, 100 ms each

  const std::string serverinfo = sv.configstrings[CFG_SERVERINFO];
  EXPECT_TRUE(Has(serverinfo, "\\mapname\\svtest")) << serverinfo;
  EXPECT_TRUE(Has(serverinfo, "\\protocol\\84")) << serverinfo;
  EXPECT_TRUE(Has(serverinfo, "\\sv_hostname\\QZHost")) << serverinfo;
  const std::string systeminfo = sv.configstrings[CFG_SYSTEMINFO];
  EXPECT_TRUE(Has(systeminfo, "\\sv_serverid\\" + std::to_string(sv.serverId))) << systeminfo;
  EXPECT_TRUE(Has(systeminfo, "\\sv_pure\\0")) << systeminfo;
  EXPECT_TRUE(Has(sv.configstrings[CFG_MATCHINFO], "\\gamestate\\-1")) << sv.configstrings[CFG_MATCHINFO];

  // the game made a door (64), a platform (65) and a marker (66) after the
  // 64 player slots; each linked entity has its baseline
  ASSERT_EQ(sv.num_entities, 67);
  // Unlinked entities, the empty player slots among them, keep a zeroed baseline, so their number
  // reads 0 instead of their index.
  for (int i = 0; i < MAX_GENTITIES; i++) {
    int expected = (i >= 64 && i <= 66) ? i : 0;
    EXPECT_EQ(sv.svEntities[i].baseline.number, expected) << "entity " << i;
  }
  EXPECT_EQ(sv.svEntities[65].baseline.modelindex, 2);
  EXPECT_EQ(sv.svEntities[65].baseline.solid, 0xffffff);

  client_t *cl = svtest::AddClient(3, CS_CONNECTED);
  // A command still pending when the game state is written has to travel ahead of it in the same
  // message.
  SV_SendServerCommand(cl, "print \"before\"");
  GameState gs = ReadGameState(cl);
  ASSERT_TRUE(gs.wellFormed);
  EXPECT_EQ(gs.commands, std::vector<std::string>{"print \"before\""});
  // Writing the game state also marks the pending commands as sent.
  EXPECT_EQ(cl->reliableSent, cl->reliableSequence);
  EXPECT_EQ(gs.sequence, cl->reliableSequence);
  EXPECT_EQ(gs.configstrings[CFG_SERVERINFO], serverinfo);
  EXPECT_EQ(gs.configstrings[CFG_SYSTEMINFO], systeminfo);
  // count() is used where absence matters, because operator[] on a map would create the missing
  // entry and hide the failure.
  EXPECT_EQ(gs.configstrings.count(CFG_MATCHINFO), 1u);
  EXPECT_EQ(gs.configstrings.count(2), 0u);  // empty strings are not sent
  // Only the door, the platform and the marker have a baseline number other than 0, so only these
  // three are sent.
  ASSERT_EQ(gs.baselines.size(), 3u);
  EXPECT_EQ(gs.baselines.count(0), 0u);
  EXPECT_EQ(memcmp(&gs.baselines[65], &sv.svEntities[65].baseline, sizeof(entityState_t)), 0);
  EXPECT_EQ(gs.clientNum, 3);
  EXPECT_EQ(gs.checksumFeed, sv.checksumFeed);

  // Read before sending, since the send moves the sequence on. The client must remember the number
  // of the very message that carried its game state.
  int sequence = cl->netchan.outgoingSequence;
  svtest::Prints([&] { SV_SendClientGameState(cl); });
  EXPECT_EQ(cl->state, CS_PRIMED);
  EXPECT_EQ(cl->gamestateMessageNum, sequence);
}

TEST_F(SvSpawn, GameStateThatDoesNotFitDropsTheClient) {
  // Six strings of 8000 characters make 48,000, more than one message can hold.
  std::string big(8000, 'x');
  for (int i = 0; i < 6; i++) SV_SetConfigstring(400 + i, big.c_str());
  client_t *cl = svtest::AddClient(1, CS_CONNECTED);
  int sequence = cl->netchan.outgoingSequence;
  std::string printed = svtest::Prints([&] { SV_SendClientGameState(cl); });
  EXPECT_TRUE(Has(printed, "gamestate overflowed")) << printed;
  EXPECT_EQ(cl->netchan.outgoingSequence, sequence);  // nothing went out
  // The dropped client becomes a zombie and its slot is not freed at once; the reason is queued
  // for it as a reliable disconnect command.
  EXPECT_EQ(cl->state, CS_ZOMBIE);
  std::vector<std::string> cmds = PendingCommands(cl);
  ASSERT_FALSE(cmds.empty());
  EXPECT_TRUE(Has(cmds.back(), "disconnect \"Gamestate overflowed\"")) << cmds.back();
}

// Up to 999 characters fit into one "cs" command. Longer text is split into pieces of 999: "bcs0"
// opens, "bcs1" continues and "bcs2" closes. 2500 characters become 999 + 999 + 502, while 1000
// leaves a closing piece of a single character.
TEST_F(SvSpawn, ChangedConfigStringsArePushedAsCsOrBcsChunks) {
  client_t *primed = svtest::AddClient(1, CS_PRIMED);
  client_t *connected = svtest::AddClient(2, CS_CONNECTED);

  struct Case {
    size_t length;
    std::vector<std::pair<std::string, size_t>> chunks;  // command word, text length
  };
  const Case cases[] = {
      {999, {{"cs", 999}}},
      {1000, {{"bcs0", 999}, {"bcs2", 1}}},
      {1998, {{"bcs0", 999}, {"bcs2", 999}}},
      {2500, {{"bcs0", 999}, {"bcs1", 999}, {"bcs2", 502}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    std::string text(c.length, 'a');
    // A different last character makes a lost or misplaced tail visible when the pieces are
    // joined.
    text.back() = 'z';
    SV_SetConfigstring(100, text.c_str());
    SV_SendChangedConfigstrings();
    std::vector<std::string> cmds = PendingCommands(primed);
    // Acknowledging empties the pending list, so the next case sees only its own commands.
    svtest::AcknowledgeCommands(primed);
    ASSERT_EQ(cmds.size(), c.chunks.size());
    std::string joined;
    for (size_t i = 0; i < cmds.size(); i++) {
      std::string head = c.chunks[i].first + " 100 \"";
      ASSERT_EQ(cmds[i].compare(0, head.size(), head), 0) << cmds[i].substr(0, 20);
      // Cuts off the command head in front and the two closing characters, quote and newline,
      // behind.
      std::string body = cmds[i].substr(head.size(), cmds[i].size() - head.size() - 2);
      EXPECT_EQ(body.size(), c.chunks[i].second);
      EXPECT_EQ(cmds[i].substr(cmds[i].size() - 2), "\"\n");
      joined += body;
    }
    EXPECT_EQ(joined, text);
  }
  EXPECT_TRUE(PendingCommands(connected).empty());  // not primed yet

  // the same text again: nothing to send
  SV_SetConfigstring(100, sv.configstrings[100]);
  SV_SendChangedConfigstrings();
  EXPECT_TRUE(PendingCommands(primed).empty());

  // a quote cannot end the quoted argument; the store keeps the text
  SV_SetConfigstring(101, "say \"hi\"; quit");
  SV_SendChangedConfigstrings();
  EXPECT_EQ(PendingCommands(primed), std::vector<std::string>{"cs 101 \"say 'hi'; quit\"\n"});
  svtest::AcknowledgeCommands(primed);
  char buf[64];
  SV_GetConfigstring(101, buf, sizeof(buf));
  EXPECT_STREQ(buf, "say \"hi\"; quit");
}

// Two strings change, the server info and an ordinary one. SVF_NO_SERVERINFO withholds only the
// first, so noInfo still gets string 200.
TEST_F(SvSpawn, ConfigStringPushesFollowTheClientsServerFlags) {
  client_t *unbound = svtest::AddClient(1, CS_ACTIVE);  // no game entity yet: no flags
  client_t *noInfo = svtest::AddClient(2, CS_ACTIVE);
  client_t *bot = svtest::AddClient(3, CS_ACTIVE, NA_BOT);
  noInfo->gentity = SV_GentityNum(2);
  noInfo->gentity->r.serverFlags = SVF_NO_SERVERINFO;
  bot->gentity = SV_GentityNum(3);
  bot->gentity->r.serverFlags = SVF_BOT;

  SV_SetConfigstring(CFG_SERVERINFO, "\\changed\\1");
  SV_SetConfigstring(200, "game");
  SV_SendChangedConfigstrings();
  EXPECT_EQ(PendingCommands(unbound).size(), 2u);
  EXPECT_EQ(PendingCommands(noInfo), std::vector<std::string>{"cs 200 \"game\"\n"});
  EXPECT_EQ(PendingCommands(bot).size(), 2u);  // bots get them outside single-player and coop

  // in a cooperative game type bots get nothing
  gameInfo_t saved = com_gameInfo;
  // The game types are a bit mask, so shifting 1 by the current type declares just that type
  // cooperative. The saved settings return right after the push.
  com_gameInfo.coopGameTypes = 1 << sv_gametype->integer;
  svtest::AcknowledgeCommands(bot);
  SV_SetConfigstring(200, "coop");
  SV_SendChangedConfigstrings();
  com_gameInfo = saved;
  EXPECT_TRUE(PendingCommands(bot).empty());
  // Only the bot's commands were acknowledged. The other client still holds the earlier two, so
  // its newest is looked at.
  EXPECT_EQ(PendingCommands(unbound).back(), "cs 200 \"coop\"\n");

  // These flags belong to the game's entities and not to the clients, so they are cleared before
  // the fixture shuts the game down.
  noInfo->gentity->r.serverFlags = 0;
  bot->gentity->r.serverFlags = 0;
}

TEST_F(SvSpawn, MapChangeClearsTheHunkAndSpawnsAgain) {
  // Dropping the last entity description leaves 66 entities on the second map instead of 67.
  bwMap_t other = svtest::SampleMapDescription();
  other.entities.pop_back();  // no marker
  svtest::WriteMap("svtest2", other);

  // level memory goes with the map
  int freeAfterSpawn = Hunk_FreeSpace();
  // One megabyte of level memory that nothing frees by hand. Spawning the same map again must
  // bring free space back to exactly the earlier figure, which shows that nothing piles up from
  // map to map.
  Hunk_Alloc(1 << 20);
  ASSERT_LT(Hunk_FreeSpace(), freeAfterSpawn);
  svtest::Spawn();
  EXPECT_EQ(Hunk_FreeSpace(), freeAfterSpawn);

  client_t *remote = svtest::AddClient(1, CS_ACTIVE);
  client_t *local = svtest::AddClient(2, CS_ACTIVE, NA_LOOPBACK);
  client_t *bot = svtest::AddClient(3, CS_ACTIVE, NA_BOT);
  // Kept from before the spawn, because the spawn flips this one bit with an exclusive or. The
  // change tells clients that snapshots now belong to another map.
  int toggle = svs.snapFlagServerBit;

  svtest::Spawn("svtest2");
  EXPECT_EQ(sv.state, SS_GAME);
  EXPECT_STREQ(sv_mapname->string, "svtest2");
  EXPECT_EQ(svs.snapFlagServerBit, toggle ^ SNAPF_MAP_TOGGLE);
  // Server time runs on across maps: three spawns so far, the one in SetUp and two here, at 700 ms
  // each.
  EXPECT_EQ(svs.time, 2100);
  EXPECT_EQ(sv.num_entities, 66);
  EXPECT_EQ(sv.svEntities[66].baseline.number, 0);  // the marker is gone
  EXPECT_EQ(sv.svEntities[65].baseline.number, 65);

  // connected clients survive a spawn; only remote ones are told
  EXPECT_EQ(remote->state, CS_CONNECTED);
  // The client was added after the previous spawn, so both commands come from this single map
  // change.
  EXPECT_EQ(PendingCommands(remote), (std::vector<std::string>{"spawnserver", "spawnserver"}));
  EXPECT_EQ(local->state, CS_CONNECTED);
  EXPECT_TRUE(PendingCommands(local).empty());
  // a bot stays in the game in a multiplayer game type
  EXPECT_EQ(bot->state, CS_ACTIVE);
  ASSERT_EQ(bot->gentity, SV_GentityNum(3));
  EXPECT_EQ(bot->gentity->s.number, 3);
  EXPECT_EQ(bot->gentity->r.linked, 1);  // the game's begin placed it
  // With no delta base, the bot's next snapshot cannot be built on a frame from the old map.
  EXPECT_EQ(bot->deltaMessage, -1);

  // killBots drops it
  svtest::Spawn("svtest", 1);
  // Zombie or already free will do; the comparison relies on both coming before CS_CONNECTED in
  // the state order.
  EXPECT_LE(bot->state, CS_ZOMBIE);
  EXPECT_EQ(remote->state, CS_CONNECTED);
}

// A map change puts connected clients through the game's admission check again. Both were active
// under no password; after one is set, only the client whose user info carries it stays.
TEST_F(SvSpawn, ClientTheGameRefusesIsDroppedWithItsText) {
  client_t *without = svtest::AddClient(1, CS_ACTIVE);
  client_t *with = svtest::AddClient(2, CS_ACTIVE, NA_IP, "\\name\\friend\\password\\secret");
  Cvar_ForceSet("g_password", "secret");
  svtest::Spawn();
  // Cleared straight after the spawn, as the cvar would otherwise lock out clients in later tests.
  Cvar_ForceSet("g_password", "");
  EXPECT_EQ(without->state, CS_ZOMBIE);
  EXPECT_TRUE(Has(PendingCommands(without).back(), "Invalid password")) << PendingCommands(without).back();
  EXPECT_EQ(with->state, CS_CONNECTED);
}

// Four slots are asked for, but slot 6 is in use, so slots 0 to 6 must remain, which makes 7. The
// zombie in slot 7 does not count as connected and is lost.
TEST_F(SvSpawn, ShrinkingTheSlotsKeepsTheHighestConnectedOne) {
  ASSERT_EQ(SV_ClientSlotCount(), 8);
  client_t *cl = svtest::AddClient(6, CS_CONNECTED, NA_IP, "\\name\\six");
  svtest::AddClient(7, CS_ZOMBIE);
  svtest::Prints([] { Cvar_Set2("sv_maxclients", "4", 0); });  // latched until the spawn
  svtest::Spawn();
  EXPECT_EQ(sv_maxclients->integer, 7);
  ASSERT_EQ(SV_ClientSlotCount(), 7);
  // Resizing may move the client array, so the old pointer is replaced before use.
  cl = &svs.clients[6];
  EXPECT_EQ(cl->state, CS_CONNECTED);
  EXPECT_STREQ(cl->name, "six");
  // The snapshot entity pool grows with the slots, 256 for each, or 1792 here.
  EXPECT_EQ(svs.numSnapshotEntities, 7 * 256);

  svtest::Prints([] { Cvar_Set2("sv_maxclients", "8", 0); });
  svtest::Spawn();
  EXPECT_EQ(SV_ClientSlotCount(), 8);
  EXPECT_EQ(svs.clients[6].state, CS_CONNECTED);
  // Growing back to eight keeps slot 6 and adds an empty slot 7; the earlier zombie does not
  // return.
  EXPECT_EQ(svs.clients[7].state, CS_FREE);
}

// Each line of the file names a map and a number. The name is matched without regard to case, so
// "MAPS/SVTEST.BSP 4242" gives 4242. A missing map, or a name with no number after it, gives -1.
TEST_F(SvSpawn, ExpectedHunkUseComesFromHunkusageDat) {
  TempInstall &inst = comtest::Install();
  struct Case {
    const char *file;
    int expected;
  };
  const Case cases[] = {
      {"maps/other.bsp 100\n", -1},
      {"maps/other.bsp 100\nMAPS/SVTEST.BSP 4242\n", 4242},
      {"maps/svtest.bsp\n", -1},
  };
  for (const Case &c : cases) {
    inst.WriteBase("hunkusage.dat", c.file);
    svtest::Spawn();
    EXPECT_EQ(com_expectedhunkusage, c.expected) << c.file;
  }
  // The install is shared with other tests, so the file is removed. The last spawn also shows that
  // having no file at all gives -1.
  std::filesystem::remove(inst.Base() + "/qzmain/hunkusage.dat");
  svtest::Spawn();
  EXPECT_EQ(com_expectedhunkusage, -1);
}

TEST_F(SvSpawn, PureServerNeedsTheClientGameInAnArchive) {
  Cvar_ForceSet("sv_pure", "1");
  std::string text;
  // With sv_pure on and no archive holding the client module, the spawn is abandoned by an engine
  // drop and no server is left running.
  std::string drop = svtest::DropMessage([] { SV_SpawnServer("svtest", 0); });
  EXPECT_EQ(drop, "Failed to locate cgame DLL for pure server mode");
  EXPECT_EQ(com_sv_running->integer, 0);

  const std::string pak = comtest::Install().Base() + "/qzmain/zz_cgame.pk3";
  // The module's content is plain text. For a pure server it is enough that an archive contains a
  // file of that name, and that archive is then listed as loaded and as referenced.
  PW_Write(pak, {{"cgame_mp_x64.dll", "module bytes"}, {"other.txt", "x"}});
  svtest::Spawn();
  EXPECT_EQ(sv.state, SS_GAME);
  EXPECT_STREQ(Cvar_StringValue("sv_paks"), FS_LoadedPakChecksums());
  EXPECT_STRNE(Cvar_StringValue("sv_paks"), "");
  EXPECT_TRUE(Has(Cvar_StringValue("sv_pakNames"), "zz_cgame"));
  EXPECT_TRUE(Has(Cvar_StringValue("sv_referencedPakNames"), "zz_cgame"));
  EXPECT_TRUE(Has(sv.configstrings[CFG_SYSTEMINFO], "\\sv_pure\\1"));

  // Pure mode goes off before the archive is deleted; the other way round, the next spawn would be
  // dropped as above.
  Cvar_ForceSet("sv_pure", "0");
  std::filesystem::remove(pak);
  svtest::Spawn();
  EXPECT_STREQ(Cvar_StringValue("sv_paks"), "");
}

TEST_F(SvSpawn, UserInfoStoreAndItsErrors) {
  client_t *cl = svtest::AddClient(4, CS_CONNECTED);
  std::string longName(50, 'n');
  SV_SetUserinfo(4, ("\\name\\" + longName + "\\rate\\25000").c_str());
  // One character of MAX_NAME_LENGTH is kept for the terminator, so a 50 character name is cut.
  EXPECT_EQ(std::string(cl->name), longName.substr(0, MAX_NAME_LENGTH - 1));
  char buf[12];
  SV_GetUserinfo(4, buf, sizeof(buf));
  // Twelve bytes hold 11 characters and the terminator: six for "\name\" and five of the name.
  EXPECT_STREQ(buf, "\\name\\nnnnn");
  // A null user info is stored as an empty string.
  SV_SetUserinfo(4, nullptr);
  EXPECT_STREQ(cl->userinfo, "");

  struct Case {
    std::function<void()> call;
    const char *message;
  };
  // With eight slots the valid client indexes are 0 to 7, and config strings run from 0 to 1023,
  // so each range is tried just past its end and just before its start. A zero-sized buffer is an
  // error too, as there is no room even for a terminator.
  const Case cases[] = {
      {[] { SV_SetUserinfo(8, "x"); }, "SV_SetUserinfo: bad index 8\n"},
      {[] { SV_SetUserinfo(-1, "x"); }, "SV_SetUserinfo: bad index -1\n"},
      {[&] { SV_GetUserinfo(8, buf, sizeof(buf)); }, "SV_GetUserinfo: bad index 8\n"},
      {[&] { SV_GetUserinfo(0, buf, 0); }, "SV_GetUserinfo: bufferSize == 0"},
      {[] { SV_SetConfigstring(1024, "x"); }, "SV_SetConfigstring: bad index 1024\n"},
      {[] { SV_SetConfigstring(-1, "x"); }, "SV_SetConfigstring: bad index -1\n"},
      {[&] { SV_GetConfigstring(0, buf, 0); }, "SV_GetConfigstring: bufferSize == 0"},
  };
  for (const Case &c : cases) {
    // Spawned anew for each case, so that a drop in the case before cannot affect this one.
    svtest::Spawn();
    EXPECT_EQ(svtest::DropMessage(c.call), c.message);
  }
}

// Shutdown ends the game module first, seen in its own line among the captured output, and leaves
// the server state cleared down to the client array and config strings.
TEST_F(SvSpawn, ShutdownReturnsToNotRunning) {
  svtest::AddClient(1, CS_ACTIVE);
  std::string printed = svtest::Prints([] { SV_Shutdown("bye\n"); });
  EXPECT_TRUE(Has(printed, "----- Server Shutdown -----"));
  EXPECT_TRUE(Has(printed, "xvgame: level ends (end)"));
  EXPECT_EQ(com_sv_running->integer, 0);
  EXPECT_EQ(gvm, nullptr);
  EXPECT_EQ(svs.clients, nullptr);
  EXPECT_EQ(svs.initialized, 0);
  EXPECT_EQ(sv.state, SS_IDLE);
  EXPECT_EQ(sv.configstrings[0], nullptr);
  EXPECT_EQ(sv_serverLoad, -1);
  // a second shutdown does nothing; a new spawn starts from scratch
  EXPECT_EQ(svtest::Prints([] { SV_Shutdown("again"); }), "");
  svtest::Spawn();
  // Unlike a map change, a full shutdown carries no clients over: the one active in slot 1 is
  // gone.
  EXPECT_EQ(svs.clients[1].state, CS_FREE);
}

// The count is held between the given minimum and 64: 100 falls to 64, and 5 with a minimum of 13
// rises to 13. In a single-player game type it is 64 whatever was asked for. No spawn is needed,
// since the clamp works on cvars alone.
TEST(SvSlots, MaxClientsClamp) {
  svtest::Boot();
  struct Case {
    const char *value;
    int minimum;
    bool singlePlayer;
    int expected;
  };
  const Case cases[] = {
      {"20", 1, false, 20}, {"100", 1, false, 64}, {"0", 3, false, 3}, {"5", 13, false, 13},
      {"8", 1, true, 64},
  };
  gameInfo_t saved = com_gameInfo;
  for (const Case &c : cases) {
    Cvar_ForceSet("sv_maxclients", c.value);
    // Marks the current game type as single-player through its bit, or leaves the mask empty so
    // that no type is.
    com_gameInfo.spGameTypes = c.singlePlayer ? 1 << sv_gametype->integer : 0;
    SV_ClampMaxClients(c.minimum);
    EXPECT_EQ(sv_maxclients->integer, c.expected) << c.value << " min " << c.minimum;
  }
  com_gameInfo = saved;
  // Back to the eight slots that the other tests count on.
  Cvar_ForceSet("sv_maxclients", "8");
}

}  // namespace

namespace {

// Checks default values through resetString, which is not affected by what earlier tests have set
// the variables to.
TEST(SvInit, ServerCvarsAndNoDefaultMaster) {
  svtest::Boot();
  struct Case {
    const char *name, *value;
    int flags;
  };
  const Case cases[] = {
      {"sv_master1", "", 0},  // no heartbeat goes anywhere until a master is named
      {"sv_master2", "", CVF_ARCHIVE},
      {"sv_master5", "", CVF_ARCHIVE},
      {"protocol", "84", CVF_SERVERINFO | CVF_READONLY},
      {"sv_hostname", "QZHost", CVF_ARCHIVE | CVF_SERVERINFO},
      {"g_maxlives", "0", CVF_ARCHIVE | CVF_SERVERINFO | CVF_LATCH},
      {"g_needpass", "0", CVF_SERVERINFO | CVF_READONLY},
      {"sv_cheats", "1", CVF_SYSTEMINFO | CVF_READONLY},
      {"gamestate", "-1", CVF_MATCHINFO | CVF_READONLY},
      {"sv_fps", "20", CVF_TEMP},
      {"sv_packetloss", "0", CVF_CHEAT},
      {"sv_fullmsg", "Server is full.", CVF_ARCHIVE},
      {"g_gametype", "0", CVF_SERVERINFO | CVF_LATCH},  // the game info file's default
  };
  for (const Case &c : cases) {
    const cvar_t *var = Cvar_FindVar(c.name);
    ASSERT_NE(var, nullptr) << c.name;
    EXPECT_STREQ(var->resetString, c.value) << c.name;
    // The user-created flag is masked out, as it tells how a variable came into being and not
    // which flags the server gave it.
    EXPECT_EQ(var->flags & ~CVF_USER_CREATED, c.flags) << c.name;
  }
  EXPECT_EQ(sv_serverLoad, -1);
  ASSERT_NE(botlib_export, nullptr);  // bound, every slot filled
  for (int slot = 0; slot < BOTLIB_EXPORT_SLOTS; slot++) EXPECT_TRUE(SV_BotLibProvides(slot));
  // bot_enable was 0 at start-up: setup does nothing, and setting it later changes nothing
  Cvar_ForceSet("bot_enable", "1");
  EXPECT_EQ(SV_BotLibSetup(), 0);
  EXPECT_EQ(SV_BotsEnabled(), 0);
  Cvar_ForceSet("bot_enable", "0");
}

}  // namespace
