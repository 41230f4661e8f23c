// The server game's system calls, entered the way the module enters them
// (VM_DllSyscall with the game current): every call number reaches its
// service, services of other server parts through recording fakes, bot
// library calls through a recording export table, and bad arguments are
// drop errors.
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/mathlib.h"
#include "core/vm.h"
#include "platform/sys.h"
#include "server/server.h"
#include "support/com_engine.h"
#include "support/sv_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Pointers travel through the call interface as integer words, so each address argument is wrapped
// in this cast.
intptr_t W(const void *p) { return reinterpret_cast<intptr_t>(p); }

// Carries up to seven argument words and passes zero for the other eight of the fifteen that
// follow the call number. A test that has to fill a later word must call VM_DllSyscall directly.
intptr_t Sys(intptr_t n, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0,
             intptr_t a5 = 0, intptr_t a6 = 0, intptr_t a7 = 0) {
  return VM_DllSyscall(n, a1, a2, a3, a4, a5, a6, a7, 0, 0, 0, 0, 0, 0, 0, 0);
}

// ------------------------------------------------------- recording fakes

std::vector<std::string> g_log;

// The fakes append here in call order, so a test can compare the whole log to check order and
// count, or just g_log.back() for the latest call.
void Log(const std::string &s) { g_log.push_back(s); }
std::string Num(intptr_t v) { return std::to_string((long long)v); }
// Turns a client pointer back into its slot by pointer subtraction from svs.clients. Null becomes
// -1, which is how a command meant for no single client shows up in the log as "command -1 ...".
int SlotOf(const client_t *cl) { return cl ? (int)(cl - svs.clients) : -1; }

// What the fake tag lookup answers. Zero makes the lookup fail, which sends G_GET_TAG on to its
// second source; SetUp puts it back to zero before each test.
int g_tagFound;

// No bot library bound while it lives.
struct UnboundLibrary {
  // The member initializer runs before the constructor body, so the old table is saved before the
  // pointer is cleared.
  botlib_export_t *saved = botlib_export;
  UnboundLibrary() { botlib_export = nullptr; }
  // Runs during unwinding too: a drop error leaves the calling lambda as an exception, and the
  // table must be bound again for the cases after it.
  ~UnboundLibrary() { botlib_export = saved; }
};

// Filled by position, so these lambdas must stay in the field order of svGameServices_t. Those
// that return a value mostly use distinct ones (5, 11, 12, 42, 7, ...), so a result passed on from
// the wrong service shows up, and each logs its arguments to prove they arrived in the right
// order.
const svGameServices_t kFakes = {
    [](client_t *cl, const char *reason) { Log("drop " + Num(SlotOf(cl)) + " " + reason); },
    [](netadr_t a, int seconds) { Log("ban " + Num(a.ip[3]) + " " + Num(seconds)); },
    [](client_t *cl, const char *text) { Log("command " + Num(SlotOf(cl)) + " " + text); },
    [](int n) { Log("botClaim " + Num(n)); return 5; },
    [](int n) { Log("botFree " + Num(n)); },
    [] { Log("botSetup"); return 11; },
    [] { Log("botShutdown"); return 12; },
    [](int n, int i) { Log("botSnapshot " + Num(n) + " " + Num(i)); return 42; },
    [](int n, char *, int size) { Log("botCommand " + Num(n) + " " + Num(size)); return 1; },
    [](int n, const usercmd_t *cmd) { Log("botUsercmd " + Num(n) + " " + Num(cmd->serverTime)); },
    [](int color, int count, const float *) { Log("polyCreate " + Num(color) + " " + Num(count)); return 7; },
    [](int id) { Log("polyDelete " + Num(id)); },
    [](const char *name) { Log(std::string("loadTag ") + name); return 3; },
    [](int file, const char *name, float *o) {
      Log("getTag " + Num(file) + " " + name);
      // Written just on success, so a test can tell that the caller's own output pointer reached
      // the lookup.
      if (g_tagFound) o[0] = 9;
      return g_tagFound;
    },
    [](int entity, const char *name, float *) { Log("cgameTag " + Num(entity) + " " + name); return 1; },
    [](const char *name, int compressed) { Log(std::string("sound ") + name + " " + Num(compressed)); return 13; },
    [](int handle) { Log("soundLength " + Num(handle)); return 1500; },
};

// A bot export table whose every slot records its number and first words.
std::vector<std::pair<int, std::vector<intptr_t>>> g_slotCalls;

// One instantiation per slot: a plain function pointer carries no state, so the slot number has to
// be baked in as the template argument.
template <int N>
intptr_t RecordSlot(const intptr_t *args) {
  // Keeps the first two words and the fifteenth, the two ends of the argument block, which is
  // enough to notice shifted or cut-off arguments.
  g_slotCalls.push_back({N, {args[0], args[1], args[14]}});
  // The offset ties the result to the slot: slot 4 answers 1004, which a forgotten return value or
  // a neighbouring slot would not give.
  return 1000 + N;
}

// Expands the index sequence into one assignment per slot, so the table follows
// BOTLIB_EXPORT_SLOTS without a handwritten list.
template <int... N>
botlib_export_t MakeRecordingTable(std::integer_sequence<int, N...>) {
  botlib_export_t t = {};
  ((t.slot[N] = &RecordSlot<N>), ...);
  return t;
}

// Built once and left unbound; the test that needs it points botlib_export here and puts the old
// pointer back afterwards.
botlib_export_t g_recordingTable = MakeRecordingTable(std::make_integer_sequence<int, BOTLIB_EXPORT_SLOTS>());

// The game's entities are out of the way: these are what the calls see.
sharedEntity_t g_ents[MAX_GENTITIES];
playerState_t g_players[MAX_CLIENTS];

// Boots the engine once for the suite, then spawns a server for each test, because tests replace
// services, entity storage and client state. A test that wants the fakes or the test entities
// installs them itself after SetUp.
class SvSyscalls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { svtest::Boot(); }
  void SetUp() override {
    svtest::Spawn();
    // A fatal assertion in SetUp skips the test body, so no test enters a system call without a
    // current game.
    ASSERT_NE(gvm, nullptr);
    g_log.clear();
    g_slotCalls.clear();
    g_tagFound = 0;
  }
  void TearDown() override {
    // Removes fakes a test may have installed before the server is shut down, so they do not take
    // part in the shutdown or reach the next test.
    SV_ResetGameServices();
    svtest::Shutdown();
  }

  void UseTestEntities() {
    // The array is static and shared by the tests, so contents left by an earlier one have to go
    // first.
    memset(g_ents, 0, sizeof(g_ents));
    for (int i = 0; i < MAX_GENTITIES; i++) {
      g_ents[i].s.number = i;
      // After the memset the owner would be 0, a real entity number. ENTITYNUM_NONE keeps entity 0
      // from counting as the owner of everything.
      g_ents[i].r.ownerNum = ENTITYNUM_NONE;
    }
    // Registers the arrays through the system call itself. The count of 80 covers the entities 70
    // and 71 used by the tests, while numbers from 80 up lie beyond it.
    Sys(G_LOCATE_GAME_DATA, W(g_ents), 80, sizeof(sharedEntity_t), W(g_players), sizeof(playerState_t));
  }
};

// Slot -> the one call that forwards to it (0: none, or reached otherwise).
std::map<int, int> ForwardedSlots() {
  // Slots outside the runs below (21, 22, 135, 136 and 140) get no entry, so no forwarding case is
  // built for them.
  std::map<int, int> m;
  // Maps the slots slot0..slot1, both included, to consecutive call numbers from call0. For
  // example, run(4, 20, 308) gives slot 4 call 308 and slot 20 call 308 + 20 - 4 = 324.
  auto run = [&](int slot0, int slot1, int call0) {
    for (int s = slot0; s <= slot1; s++) m[s] = call0 + s - slot0;
  };
  // The first six runs together cover calls 303 to 331 without a gap, though not in slot order:
  // slot 30 takes 307 and slot 28 takes 325.
  run(0, 3, 303);
  run(4, 20, 308);
  run(23, 27, 326);
  run(28, 28, 325);
  run(29, 29, 331);
  run(30, 30, 307);
  run(31, 60, 400);
  // From here to slot 134 the runs cover calls 500 to 573. Slots in sequence use 500 to 565, and
  // the eight that break the sequence (75, 79, 90, 104, 105, 111, 113, 123) use 566 to 573, so
  // moving one boundary shifts the numbers of a whole run.
  run(61, 74, 500);
  run(75, 75, 570);
  run(76, 76, 514);
  run(77, 78, 515);
  run(79, 79, 571);
  run(80, 89, 517);
  run(90, 90, 572);
  run(91, 103, 527);
  run(104, 105, 568);
  run(106, 110, 540);
  run(111, 111, 566);
  run(112, 112, 545);
  run(113, 113, 567);
  run(114, 122, 546);
  run(123, 123, 573);
  run(124, 134, 555);
  run(137, 139, G_BOTLIB_VAR_SET);
  run(141, 145, 579);
  run(146, 149, G_BOTLIB_START_FRAME);
  return m;
}

// The names in a NUL-separated file list.
std::vector<std::string> ListNames(const char *buf, int count) {
  // Walks exactly count names. The count must be the one returned with the buffer, because nothing
  // else marks the end of the list.
  std::vector<std::string> names;
  for (int i = 0; i < count; i++) {
    names.emplace_back(buf);
    // Steps over the name and its terminating NUL to the start of the next one.
    buf += names.back().size() + 1;
  }
  return names;
}

// Builds a table from call number to check, adds the bot library calls to it by loop, compares its
// keys with the numbers in use and then runs each check. A new system call needs both a case here
// and a place in the number ranges near the end.
TEST_F(SvSyscalls, EveryCallNumberReachesItsService) {
  sv_gameServices = kFakes;
  UseTestEntities();
  // Slot 2 is the client that the client cases below refer to, by number or through cl2.
  client_t *cl2 = svtest::AddClient(2, CS_ACTIVE);
  char buf[1024];
  trace_t tr;
  sharedEntity_t *door = &g_ents[70];
  sharedEntity_t *box = &g_ents[71];
  // Entity 71 is a body spanning 240..272 in x and y and 48..80 in z. It is not linked here; cases
  // that search or trace the world link it themselves.
  box->r.contents = CONTENTS_BODY;
  Vec3_Set(box->r.currentOrigin, 256, 256, 64);
  Vec3_Set(box->r.mins, -16, -16, -16);
  Vec3_Set(box->r.maxs, 16, 16, 16);
  // Gives entity 70 the inline model 1 and links it, for the cases that need a door standing
  // between the two rooms.
  auto doorIn = [&] { SV_SetBrushModel(door, "*1"); };
  const vector3_t inRoomA = {100, 100, 24}, alsoInA = {200, 300, 24}, inRoomB = {800, 256, 24};
  // Lies wholly inside the box entity's bounds, so an area query with it must find entity 71.
  const vector3_t nearBoxMins = {250, 250, 60}, nearBoxMaxs = {260, 260, 70};
  TempInstall &inst = comtest::Install();

  // Each case sets up what it needs, so the order does not matter.
  using check = std::function<void()>;
  // The map runs the cases in ascending call number, whatever their order here. If a number were
  // listed twice, the map would keep one entry and silently drop the other.
  std::map<int, check> table = {
      {G_PRINT, [] { EXPECT_NE(svtest::Prints([] { Sys(G_PRINT, W("hello from game\n")); }).find("hello from game"), std::string::npos); }},
      {G_ERROR, [] {}},  // raises a drop error: in the error table
      {G_MILLISECONDS, [] { EXPECT_EQ(Sys(G_MILLISECONDS), Sys_Milliseconds()); }},
      {G_CVAR_REGISTER, [] {
         vmCvar_t vc;
         Sys(G_CVAR_REGISTER, W(&vc), W("svtest_reg"), W("17"), 0);
         EXPECT_EQ(vc.integer, 17);
         EXPECT_STREQ(Cvar_StringValue("svtest_reg"), "17");
       }},
      {G_CVAR_UPDATE, [] {
         vmCvar_t vc;
         // The module's vmCvar_t is a copy, so the value forced afterwards has to be fetched by
         // the update call.
         Cvar_RegisterModuleVar("svtest_upd", "1", 0, (moduleCvar_t *)&vc);
         Cvar_ForceSet("svtest_upd", "23");
         Sys(G_CVAR_UPDATE, W(&vc));
         EXPECT_EQ(vc.integer, 23);
       }},
      {G_CVAR_SET, [] {
         Sys(G_CVAR_SET, W("svtest_set"), W("5"));
         EXPECT_EQ(Cvar_IntegerValue("svtest_set"), 5);
       }},
      {G_CVAR_INTEGER, [] {
         Cvar_ForceSet("svtest_int", "31");
         EXPECT_EQ(Sys(G_CVAR_INTEGER, W("svtest_int")), 31);
       }},
      {G_CVAR_STRING, [&] {
         Cvar_ForceSet("svtest_str", "text");
         Sys(G_CVAR_STRING, W("svtest_str"), W(buf), sizeof(buf));
         EXPECT_STREQ(buf, "text");
       }},
      {G_CVAR_LATCHED_STRING, [&] {
         // The variable is latched: the new value 6 waits while the running server keeps 8. Prints
         // takes in the console output of the change.
         svtest::Prints([] { Cvar_Set2("sv_maxclients", "6", 0); });
         Sys(G_CVAR_LATCHED_STRING, W("sv_maxclients"), W(buf), sizeof(buf));
         EXPECT_STREQ(buf, "6");
         EXPECT_EQ(sv_maxclients->integer, 8);
         // Sets the pending value back to 8, so that 6 does not come into force at a later spawn.
         svtest::Prints([] { Cvar_Set2("sv_maxclients", "8", 0); });
       }},
      {G_ARGC, [] {
         Cmd_Tokenize("say hello there");
         EXPECT_EQ(Sys(G_ARGC), 3);
       }},
      {G_ARGV, [&] {
         Cmd_Tokenize("say hello there");
         Sys(G_ARGV, 1, W(buf), sizeof(buf));
         EXPECT_STREQ(buf, "hello");
       }},
      {G_FS_OPEN, [] {
         fileHandle_t fh = 0;
         // Opening for writing returns 0, as there is no length to report; the handle comes back
         // through the pointer.
         EXPECT_EQ(Sys(G_FS_OPEN, W("svtest_open.txt"), W(&fh), FS_WRITE), 0);
         EXPECT_NE(fh, 0);
         FS_FCloseFile(fh);
         EXPECT_TRUE(comtest::Install().HomeExists("svtest_open.txt"));
       }},
      {G_FS_READ, [&] {
         FS_WriteFile("svtest_read.txt", "hello", 5);
         fileHandle_t fh = 0;
         EXPECT_EQ(FSH_FOpenFile("svtest_read.txt", &fh, FS_READ), 5);
         // The read stores five bytes and no terminator, and buf is shared between cases. Without
         // the clearing, the string comparison could run into old text.
         memset(buf, 0, sizeof(buf));
         Sys(G_FS_READ, W(buf), 5, fh);
         FS_FCloseFile(fh);
         EXPECT_STREQ(buf, "hello");
       }},
      {G_FS_WRITE, [&] {
         fileHandle_t fh = FS_FOpenFileWrite("svtest_write.txt");
         EXPECT_EQ(Sys(G_FS_WRITE, W("hello"), 5, fh), 5);
         FS_FCloseFile(fh);
         EXPECT_EQ(inst.ReadHome("svtest_write.txt"), "hello");
       }},
      {G_FS_RENAME, [&] {
         FS_WriteFile("svtest_from.txt", "moved", 5);
         Sys(G_FS_RENAME, W("svtest_from.txt"), W("svtest_to.txt"));
         EXPECT_EQ(inst.ReadHome("svtest_to.txt"), "moved");
         EXPECT_FALSE(inst.HomeExists("svtest_from.txt"));
       }},
      {G_FS_CLOSE, [&] {
         fileHandle_t fh = FS_FOpenFileWrite("svtest_close.txt");
         FS_Write("buffered", 8, fh);
         Sys(G_FS_CLOSE, fh);  // flushes
         EXPECT_EQ(inst.ReadHome("svtest_close.txt"), "buffered");
       }},
      {G_EXEC_TEXT, [] {
         Sys(G_EXEC_TEXT, EXEC_NOW, W("set svtest_exec 7"));
         EXPECT_EQ(Cvar_IntegerValue("svtest_exec"), 7);
       }},
      {G_LOCATE_GAME_DATA, [] {
         Sys(G_LOCATE_GAME_DATA, W(g_ents), 80, sizeof(sharedEntity_t), W(g_players), sizeof(playerState_t));
         EXPECT_EQ(sv.gentities, g_ents);
         EXPECT_EQ(sv.num_entities, 80);
         EXPECT_EQ(SV_GentityNum(5), &g_ents[5]);
         EXPECT_EQ(SV_GameClientNum(3), &g_players[3]);
       }},
      {G_DROP_CLIENT, [] {
         // A non-zero number of seconds adds a ban after the drop. The 3 in "ban 3 60" is the last
         // byte of the client's address, not the slot.
         Sys(G_DROP_CLIENT, 2, W("cheating"), 60);
         Sys(G_DROP_CLIENT, 99, W("nobody"), 0);  // outside the slots: ignored
         EXPECT_EQ(g_log, (std::vector<std::string>{"drop 2 cheating", "ban 3 60"}));
       }},
      {G_SERVER_COMMAND, [] {
         Sys(G_SERVER_COMMAND, -1, W("print \"all\""));
         Sys(G_SERVER_COMMAND, 2, W("print \"two\""));
         // Slot 64 is out of range and leaves no entry, whereas -1 is accepted and reaches the
         // service as a null client.
         Sys(G_SERVER_COMMAND, 64, W("print \"none\""));
         EXPECT_EQ(g_log, (std::vector<std::string>{"command -1 print \"all\"", "command 2 print \"two\""}));
       }},
      {G_SET_CONFIGSTRING, [] {
         Sys(G_SET_CONFIGSTRING, 300, W("hello"));
         EXPECT_STREQ(sv.configstrings[300], "hello");
       }},
      {G_GET_CONFIGSTRING, [&] {
         SV_SetConfigstring(301, "world");
         // A buffer of 3 holds two characters and the terminator, so "world" is cut to "wo".
         Sys(G_GET_CONFIGSTRING, 301, W(buf), 3);
         EXPECT_STREQ(buf, "wo");
       }},
      {G_GET_USERINFO, [&] {
         SV_SetUserinfo(2, "\\name\\Reader");
         Sys(G_GET_USERINFO, 2, W(buf), sizeof(buf));
         EXPECT_STREQ(buf, "\\name\\Reader");
       }},
      {G_SET_USERINFO, [&] {
         Sys(G_SET_USERINFO, 2, W("\\name\\Gamer\\rate\\9000"));
         // Setting the userinfo must also refresh the name derived from it, not just store the
         // string.
         EXPECT_STREQ(cl2->name, "Gamer");
         EXPECT_STREQ(cl2->userinfo, "\\name\\Gamer\\rate\\9000");
       }},
      {G_GET_SERVERINFO, [&] {
         Sys(G_GET_SERVERINFO, W(buf), sizeof(buf));
         EXPECT_NE(std::string(buf).find("\\mapname\\svtest"), std::string::npos);
       }},
      {G_SET_BRUSH_MODEL, [&] {
         Sys(G_SET_BRUSH_MODEL, W(door), W("*1"));
         EXPECT_EQ(door->s.modelindex, 1);
         EXPECT_EQ(door->r.brushModel, 1);
         // -1 has all bits set, so the door matches whatever contents mask a trace uses.
         EXPECT_EQ(door->r.contents, -1);
         EXPECT_EQ(door->r.linked, 1);
         vector3_t mins, maxs;
         CM_ModelBounds(CM_InlineModel(1), mins, maxs);
         EXPECT_TRUE(Vec3_Equal(door->r.mins, mins) && Vec3_Equal(door->r.maxs, maxs));
         // The door's near face stands at about x = 528, the distance the trace case relies on.
         EXPECT_NEAR(door->r.mins[0], 528, 1);
       }},
      {G_TRACE, [&] {
         doorIn();
         // The trace runs 300 units along x and meets the door face at 528, after 128 units, hence
         // the fraction 128 / 300, about 0.427. The two zeros in the call are null bounds, which
         // make it a point trace.
         const vector3_t start = {400, 256, 64}, end = {700, 256, 64};
         Sys(G_TRACE, W(&tr), W(start), 0, 0, W(end), ENTITYNUM_NONE, CONTENTS_SOLID);
         EXPECT_EQ(tr.entityNum, 70);
         EXPECT_NEAR(tr.fraction, 128.0 / 300.0, 0.01);
       }},
      {G_POINT_CONTENTS, [&] {
         doorIn();
         const vector3_t inDoor = {544, 256, 64};
         EXPECT_EQ(Sys(G_POINT_CONTENTS, W(inDoor), ENTITYNUM_NONE) & CONTENTS_SOLID, CONTENTS_SOLID);
         // Passing the door's own number leaves it out, so the same point is no longer solid.
         EXPECT_EQ(Sys(G_POINT_CONTENTS, W(inDoor), 70) & CONTENTS_SOLID, 0);
       }},
      {G_IN_PVS, [&] {
         EXPECT_EQ(Sys(G_IN_PVS, W(inRoomA), W(alsoInA)), 1);
         EXPECT_EQ(Sys(G_IN_PVS, W(inRoomA), W(inRoomB)), 0);
       }},
      {G_IN_PVS_IGNORE_PORTALS, [&] { EXPECT_EQ(Sys(G_IN_PVS_IGNORE_PORTALS, W(inRoomA), W(alsoInA)), 1); }},
      {G_AREA_PORTAL_STATE, [&] {
         doorIn();
         Sys(G_AREA_PORTAL_STATE, W(door), 1);
         EXPECT_EQ(CM_AreasConnected(0, 1), 1);
         // Closes the portal again, which is also the state the next case expects when it finds
         // areas 0 and 1 apart.
         Sys(G_AREA_PORTAL_STATE, W(door), 0);
         EXPECT_EQ(CM_AreasConnected(0, 1), 0);
       }},
      {G_AREAS_CONNECTED, [] {
         EXPECT_EQ(Sys(G_AREAS_CONNECTED, 0, 0), 1);
         EXPECT_EQ(Sys(G_AREAS_CONNECTED, 0, 1), 0);
       }},
      {G_LINK_ENTITY, [&] {
         Sys(G_LINK_ENTITY, W(box));
         EXPECT_EQ(box->r.linked, 1);
         int list[8];
         EXPECT_EQ(SV_EntitiesInBox(nearBoxMins, nearBoxMaxs, list, 8), 1);
       }},
      {G_UNLINK_ENTITY, [&] {
         // Linked first, so that the empty result below comes from the unlink and not from a box
         // that was never in the world.
         SV_LinkEntity(box);
         Sys(G_UNLINK_ENTITY, W(box));
         EXPECT_EQ(box->r.linked, 0);
         int list[8];
         EXPECT_EQ(SV_EntitiesInBox(nearBoxMins, nearBoxMaxs, list, 8), 0);
       }},
      {G_ENTITIES_IN_BOX, [&] {
         SV_LinkEntity(box);
         int list[8];
         EXPECT_EQ(Sys(G_ENTITIES_IN_BOX, W(nearBoxMins), W(nearBoxMaxs), W(list), 8), 1);
         EXPECT_EQ(list[0], 71);
       }},
      {G_ENTITY_CONTACT, [&] {
         const vector3_t farMins = {0, 0, 0}, farMaxs = {10, 10, 10};
         EXPECT_EQ(Sys(G_ENTITY_CONTACT, W(nearBoxMins), W(nearBoxMaxs), W(box)), 1);
         EXPECT_EQ(Sys(G_ENTITY_CONTACT, W(farMins), W(farMaxs), W(box)), 0);
       }},
      {G_ENTITY_CONTACT_CAPSULE, [&] { EXPECT_EQ(Sys(G_ENTITY_CONTACT_CAPSULE, W(nearBoxMins), W(nearBoxMaxs), W(box)), 1); }},
      {G_TRACE_CAPSULE, [&] {
         SV_LinkEntity(box);
         // Moves along y towards the box face at 240. With 8 units of half width the centre stops
         // near 232, about 0.44 of the way.
         const vector3_t start = {256, 100, 64}, end = {256, 400, 64};
         const vector3_t mins = {-8, -8, -8}, maxs = {8, 8, 8};
         Sys(G_TRACE_CAPSULE, W(&tr), W(start), W(mins), W(maxs), W(end), ENTITYNUM_NONE, CONTENTS_BODY);
         EXPECT_EQ(tr.entityNum, 71);
         EXPECT_LT(tr.fraction, 1);
       }},
      {G_BOT_ALLOCATE_CLIENT, [] {
         EXPECT_EQ(Sys(G_BOT_ALLOCATE_CLIENT, 4), 5);
         EXPECT_EQ(g_log.back(), "botClaim 4");
       }},
      {G_BOT_FREE_CLIENT, [] {
         Sys(G_BOT_FREE_CLIENT, 4);
         EXPECT_EQ(g_log.back(), "botFree 4");
       }},
      {G_GET_USERCMD, [&] {
         cl2->lastUsercmd.serverTime = 4321;
         cl2->lastUsercmd.forwardMove = 127;
         usercmd_t cmd = {};
         Sys(G_GET_USERCMD, 2, W(&cmd));
         EXPECT_EQ(cmd.serverTime, 4321);
         EXPECT_EQ(cmd.forwardMove, 127);
       }},
      {G_GET_ENTITY_TOKEN, [&] {
         // Rewinds to the start of the entity text, so the result does not depend on how many
         // tokens were already consumed.
         sv.entityParsePoint = CM_EntityString();
         EXPECT_EQ(Sys(G_GET_ENTITY_TOKEN, W(buf), sizeof(buf)), 1);
         EXPECT_STREQ(buf, "{");
         // Starts at 1 for the brace just read. The cap of 10000 in the loop keeps a call that
         // never reports the end from hanging the test.
         int tokens = 1;
         while (Sys(G_GET_ENTITY_TOKEN, W(buf), sizeof(buf)) && tokens < 10000) tokens++;
         EXPECT_STREQ(buf, "");
         EXPECT_EQ(Sys(G_GET_ENTITY_TOKEN, W(buf), sizeof(buf)), 0);  // stays at the end
         EXPECT_GT(tokens, 20);
       }},
      {G_FS_FILE_LIST, [&] {
         // The return value is the number of names, which ListNames needs to split the buffer.
         int count = (int)Sys(G_FS_FILE_LIST, W("maps"), W("bsp"), W(buf), sizeof(buf));
         std::vector<std::string> names = ListNames(buf, count);
         EXPECT_NE(std::find(names.begin(), names.end(), "svtest.bsp"), names.end());
       }},
      {G_DEBUG_POLYGON_CREATE, [] {
         float pts[9] = {};
         EXPECT_EQ(Sys(G_DEBUG_POLYGON_CREATE, 2, 3, W(pts)), 7);
         EXPECT_EQ(g_log.back(), "polyCreate 2 3");
       }},
      {G_DEBUG_POLYGON_DELETE, [] {
         Sys(G_DEBUG_POLYGON_DELETE, 7);
         EXPECT_EQ(g_log.back(), "polyDelete 7");
       }},
      {G_REAL_TIME, [] {
         timeFields_t t = {};
         Sys(G_REAL_TIME, W(&t));
         EXPECT_GE(t.tm_mday, 1);
         // With years counted from 1900, as in C's struct tm, a value above 100 means later than
         // 2000.
         EXPECT_GT(t.tm_year, 100);
       }},
      {G_SNAP_VECTOR, [] {
         float v[3] = {1.7f, -1.7f, 2.2f};
         Sys(G_SNAP_VECTOR, W(v));
         // The fraction is cut off towards zero: 1.7 gives 1 where rounding would give 2, and -1.7
         // gives -1.
         EXPECT_EQ(v[0], 1);
         EXPECT_EQ(v[1], -1);
         EXPECT_EQ(v[2], 2);
       }},
      {G_GET_TAG, [] {
         float o[12] = {};
         g_tagFound = 1;
         // The first argument is the entity and the second the tag file. The file is searched
         // first, by file number; after a miss the client game is asked, by entity number.
         EXPECT_EQ(Sys(G_GET_TAG, 5, 2, W("tag_head"), W(o)), 1);
         EXPECT_EQ(o[0], 9);
         g_tagFound = 0;
         EXPECT_EQ(Sys(G_GET_TAG, 5, 2, W("tag_hand"), W(o)), 1);  // the client game's answer
         Cvar_ForceSet("dedicated", "1");
         EXPECT_EQ(Sys(G_GET_TAG, 5, 2, W("tag_foot"), W(o)), 0);  // never asked when dedicated
         Cvar_ForceSet("dedicated", "0");
         // Three lookups and one client game query: the hit on tag_head and the dedicated server's
         // tag_foot must not add a "cgameTag" entry.
         EXPECT_EQ(g_log, (std::vector<std::string>{"getTag 2 tag_head", "getTag 2 tag_hand",
                                                     "cgameTag 5 tag_hand", "getTag 2 tag_foot"}));
       }},
      {G_REGISTER_TAG, [] {
         EXPECT_EQ(Sys(G_REGISTER_TAG, W("tags/a.tag")), 3);
         EXPECT_EQ(g_log.back(), "loadTag tags/a.tag");
       }},
      {G_REGISTER_SOUND, [] {
         EXPECT_EQ(Sys(G_REGISTER_SOUND, W("sound/a.wav"), 1), 13);
         EXPECT_EQ(g_log.back(), "sound sound/a.wav 1");
       }},
      {G_SOUND_LENGTH, [] {
         EXPECT_EQ(Sys(G_SOUND_LENGTH, 13), 1500);
         EXPECT_EQ(g_log.back(), "soundLength 13");
       }},
      {G_BOTLIB_SETUP, [] {
         EXPECT_EQ(Sys(G_BOTLIB_SETUP), 11);
         EXPECT_EQ(g_log.back(), "botSetup");
       }},
      {G_BOTLIB_SHUTDOWN, [] {
         EXPECT_EQ(Sys(G_BOTLIB_SHUTDOWN), 12);
         EXPECT_EQ(g_log.back(), "botShutdown");
       }},
      {G_BOT_SNAPSHOT_ENTITY, [] {
         EXPECT_EQ(Sys(G_BOT_SNAPSHOT_ENTITY, 3, 1), 42);
         EXPECT_EQ(g_log.back(), "botSnapshot 3 1");
       }},
      {G_BOT_SERVER_COMMAND, [&] {
         EXPECT_EQ(Sys(G_BOT_SERVER_COMMAND, 3, W(buf), 64), 1);
         EXPECT_EQ(g_log.back(), "botCommand 3 64");
       }},
      {G_BOT_USER_COMMAND, [] {
         usercmd_t cmd = {};
         cmd.serverTime = 77;
         Sys(G_BOT_USER_COMMAND, 3, W(&cmd));
         EXPECT_EQ(g_log.back(), "botUsercmd 3 77");
       }},
      {G_NOP, [] { EXPECT_EQ(Sys(G_NOP, 1, 2, 3), 0); }},
      {G_SEND_BINARY_MESSAGE, [&] {
         Sys(G_SEND_BINARY_MESSAGE, 2, W("abc"), 3);
         EXPECT_EQ(cl2->binaryMessageLength, 3);
         EXPECT_EQ(memcmp(cl2->binaryMessage, "abc", 3), 0);
       }},
      {G_BINARY_MESSAGE_STATUS, [&] {
         cl2->binaryMessageLength = 3;
         cl2->binaryMessageOverflowed = 0;
         // 1 means a message is waiting, 2 that it overflowed, and 0 that there is none or that
         // the slot is out of range.
         EXPECT_EQ(Sys(G_BINARY_MESSAGE_STATUS, 2), 1);
         cl2->binaryMessageOverflowed = 1;
         EXPECT_EQ(Sys(G_BINARY_MESSAGE_STATUS, 2), 2);
         EXPECT_EQ(Sys(G_BINARY_MESSAGE_STATUS, 99), 0);
         // The overflow flag is still set here, so a length of zero has to win over it.
         cl2->binaryMessageLength = 0;
         EXPECT_EQ(Sys(G_BINARY_MESSAGE_STATUS, 2), 0);
       }},
  };

  // bot-library calls: each reaches its export slot with the words unchanged
  botlib_export_t *bound = botlib_export;
  // Stays bound while the table runs, since the checks added below are called later and not in
  // this loop.
  botlib_export = &g_recordingTable;
  std::set<int> forwardCalls;
  for (auto [slot, call] : ForwardedSlots()) {
    forwardCalls.insert(call);
    // The init-captures copy slot and call into the closure. C++17 does not allow capturing
    // structured bindings by plain name, and references would dangle once the loop moves on.
    table[call] = [slot = slot, call = call] {
      g_slotCalls.clear();
      // Calls VM_DllSyscall directly because 0x5555 goes into the fifteenth word, beyond what Sys
      // can fill. It must turn up as args[14] in RecordSlot.
      intptr_t r = VM_DllSyscall(call, 0x1111, 0x2222, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5555);
      EXPECT_EQ(r, 1000 + slot) << "call " << call;
      // Fatal, because the next checks index the first record; it also catches a call forwarded
      // twice.
      ASSERT_EQ(g_slotCalls.size(), 1u) << "call " << call;
      EXPECT_EQ(g_slotCalls[0].first, slot) << "call " << call;
      EXPECT_EQ(g_slotCalls[0].second, (std::vector<intptr_t>{0x1111, 0x2222, 0x5555})) << "call " << call;
    };
  }

  // the interface uses 204 numbers
  std::set<int> used = forwardCalls;
  // Adds the contiguous ranges outside the forwarded calls. With 145 forwarded numbers and the 59
  // cases written out above, the set comes to 204.
  for (int n = G_PRINT; n <= G_SOUND_LENGTH; n++) used.insert(n);
  for (int n = G_BOTLIB_SETUP; n <= G_BOT_USER_COMMAND; n++) used.insert(n);
  for (int n = G_NOP; n <= G_BINARY_MESSAGE_STATUS; n++) used.insert(n);
  EXPECT_EQ(used.size(), 204u);
  // Catches a number that lies in a range but has no case; the size check alone would not notice
  // it.
  for (int n : used) EXPECT_TRUE(table.count(n)) << "no case for call " << n;

  for (auto &[number, fn] : table) {
    SCOPED_TRACE("call " + std::to_string(number));
    // Several cases compare the entire log, so entries from the case before must be gone.
    g_log.clear();
    fn();
  }
  // Puts the real table back before TearDown shuts the server down.
  botlib_export = bound;
}

// Each case raises a drop error, which stops the server: a fresh spawn each.
TEST_F(SvSyscalls, BadArgumentsAreDropErrors) {
  static sharedEntity_t farEntity;
  // An entity number outside the valid range, so the lookup must refuse it even though the pointer
  // itself is valid.
  farEntity.s.number = 2000;
  // The message is compared in full, so numbers, punctuation and a trailing newline are part of
  // what a case checks.
  struct Case {
    std::function<void()> call;
    const char *message;
  };
  char buf[16];
  const Case cases[] = {
      {[] { Sys(G_ERROR, W("game says no")); }, "game says no"},
      {[&] { Sys(G_GET_SERVERINFO, W(buf), 0); }, "SV_GetServerinfo: bufferSize == 0"},
      {[&] { Sys(G_CVAR_STRING, W("mapname"), W(buf), 0); }, "Bad buffer size 0 in game system call 7"},
      {[&] { Sys(G_GET_ENTITY_TOKEN, W(buf), -4); }, "Bad buffer size -4 in game system call 39"},
      {[] { Sys(G_SET_BRUSH_MODEL, W(&g_ents[70]), 0); }, "SV_SetBrushModel: NULL"},
      {[] { Sys(G_SET_BRUSH_MODEL, W(&g_ents[70]), W("*x")); }, "SV_SetBrushModel: *x isn't a brush model"},
      {[] { Sys(G_SET_BRUSH_MODEL, 0, W("*1")); }, "SV_SvEntityForGentity: bad gEnt"},
      {[] { Sys(G_AREA_PORTAL_STATE, 0, 1); }, "SV_SvEntityForGentity: bad gEnt"},
      {[] { Sys(G_LINK_ENTITY, W(&farEntity)); }, "SV_SvEntityForGentity: bad gEnt"},
      {[&] { Sys(G_ENTITY_CONTACT, W(buf), W(buf), 0); }, "SV_SvEntityForGentity: bad gEnt"},
      {[] {
         usercmd_t cmd = {};
         // With eight client slots the valid numbers are 0 to 7, so 8 is the first one refused.
         Sys(G_GET_USERCMD, 8, W(&cmd));
       }, "SV_GetUsercmd: bad clientNum:8"},
      {[] { Sys(G_SEND_BINARY_MESSAGE, -1, W("x"), 1); }, "SV_SendBinaryMessage: bad client -1"},
      {[] { Sys(G_SEND_BINARY_MESSAGE, 0, W("x"), 32769); }, "SV_SendBinaryMessage: bad length 32769"},
      {[] { Sys(G_SEND_BINARY_MESSAGE, 0, W("x"), -1); }, "SV_SendBinaryMessage: bad length -1"},
      {[] { Sys(G_LOCATE_GAME_DATA, W(g_ents), 1025, sizeof(sharedEntity_t), W(g_players), sizeof(playerState_t)); },
       "SV_LocateGameData: bad entity count 1025"},
      {[] { Sys(G_LOCATE_GAME_DATA, W(g_ents), 10, 8, W(g_players), sizeof(playerState_t)); },
       "SV_LocateGameData: bad entity size 8"},
      {[&] { Sys(G_GET_CONFIGSTRING, 2000, W(buf), sizeof(buf)); }, "SV_GetConfigstring: bad index 2000\n"},
      // a library that refused the API version binds no table
      {[] { UnboundLibrary none; Sys(G_BOTLIB_START_FRAME); }, "Bot library is not present (game system call 205)"},
      {[] { UnboundLibrary none; Sys(555); }, "Bot library is not present (game system call 555)"},
      {[] { Sys(332); }, "Bad game system trap: 332"},
      {[] { Sys(-1); }, "Bad game system trap: -1"},
      {[] { Sys(999); }, "Bad game system trap: 999"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    svtest::Spawn();
    // Runs the call and returns the text of the drop error it raised, which must equal the
    // expected one exactly.
    EXPECT_EQ(svtest::DropMessage(c.call), c.message);
    EXPECT_EQ(com_sv_running->integer, 0);  // the error stopped the server
  }
}

// The pass entity number comes straight from the game and may be anything. An unusable number must
// neither be used as an index nor hide a real hit.
TEST_F(SvSyscalls, TraceWithAnyPassEntityNumberStaysInsideTheEntities) {
  UseTestEntities();
  sharedEntity_t *box = &g_ents[71];
  box->r.contents = CONTENTS_BODY;
  Vec3_Set(box->r.currentOrigin, 256, 256, 64);
  Vec3_Set(box->r.mins, -16, -16, -16);
  Vec3_Set(box->r.maxs, 16, 16, 16);
  // The trace finds entities through the world links, so the bounds and origin have to be set
  // before this call.
  SV_LinkEntity(box);
  const vector3_t start = {256, 100, 64}, end = {256, 400, 64};
  // Covers negative numbers, numbers past the 80 located entities, and 79, the last valid one.
  // None of them is the box or its owner, so each trace must still stop at entity 71.
  for (int pass : {-1, -7, 1023, 1024, 5000, 79}) {
    trace_t tr;
    Sys(G_TRACE, W(&tr), W(start), 0, 0, W(end), pass, CONTENTS_BODY);
    EXPECT_EQ(tr.entityNum, 71) << "pass " << pass;
  }
}

}  // namespace
