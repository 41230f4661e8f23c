// The server's bot-library glue with bots enabled: the library bound and set
// up through the game's calls, the import services, debug polygons, bot
// client slots, and the game module reading a script through source handles.
#include "collision/cm_public.h"
#include "core/cvar.h"
#include "core/mathlib.h"
#include "core/memory.h"
#include "core/vm.h"
#include "server/server.h"
#include "support/bl_support.h"
#include "support/com_engine.h"
#include "support/sv_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

intptr_t W(const void *p) { return reinterpret_cast<intptr_t>(p); }

intptr_t Game(intptr_t n, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0) {
  intptr_t args[16] = {n, a1, a2, a3};
  return SV_GameSystemCalls(args);
}

enum {
  CALL_PC_LOAD_SOURCE = 579,
  CALL_PC_FREE_SOURCE = 580,
  CALL_PC_READ_TOKEN = 581,
  CALL_PC_SOURCE_FILE_AND_LINE = 582,
  CALL_PC_UNREAD_TOKEN = 583,
};

class SvBotLibTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    svtest::Boot("+set bot_enable 1 +set bot_norcd 1");
    bltest::WriteSetupBotFiles();
  }
  void SetUp() override { svtest::Spawn(); }
  void TearDown() override {
    svtest::Prints([] { Game(G_BOTLIB_SHUTDOWN); });
    svtest::Shutdown();
  }

  static botlib_import_t Import() {
    botlib_import_t import;
    SV_BotFillImport(&import);
    return import;
  }
};

TEST_F(SvBotLibTest, GameSetsTheLibraryUpAndShutsItDown) {
  ASSERT_EQ(SV_BotsEnabled(), 1);
  std::string printed = svtest::Prints([] { EXPECT_EQ(Game(G_BOTLIB_SETUP), 0); });
  EXPECT_THAT(printed, HasSubstr("------- BotLib Initialization -------"));
  char value[32];
  Game(G_BOTLIB_VAR_GET, W("bot_norcd"), W(value), sizeof(value));
  EXPECT_STREQ(value, "1");
  Game(G_BOTLIB_VAR_GET, W("bot_frameroutingupdates"), W(value), sizeof(value));
  EXPECT_STREQ(value, "1000");
  EXPECT_EQ(Game(G_BOTLIB_START_FRAME, VM_FloatToWord(0.05f)), 0);
  EXPECT_EQ(Game(G_BOTLIB_SHUTDOWN), 0);
  printed = svtest::Prints([] { EXPECT_EQ(Game(G_BOTLIB_SHUTDOWN), 1); });
  EXPECT_EQ(printed, "^1Error: BotLibShutdown: bot library used before being setup\n");
  EXPECT_EQ(svtest::Prints([] { EXPECT_EQ(Game(G_BOTLIB_START_FRAME, 0), 1); }),
            "^1Error: BotStartFrame: bot library used before being setup\n");
}

TEST_F(SvBotLibTest, PrintTypes) {
  botlib_import_t import = Import();
  EXPECT_EQ(svtest::Prints([&] { import.Print(PRT_MESSAGE, "m %d\n", 1); }), "m 1\n");
  EXPECT_EQ(svtest::Prints([&] { import.Print(PRT_WARNING, "w\n"); }), "^3Warning: w\n");
  EXPECT_EQ(svtest::Prints([&] { import.Print(PRT_ERROR, "e\n"); }), "^1Error: e\n");
  EXPECT_EQ(svtest::Prints([&] { import.Print(PRT_FATAL, "f\n"); }), "^1Fatal: f\n");
  EXPECT_EQ(svtest::Prints([&] { import.Print(9, "x\n"); }), "unknown print type\n");
  EXPECT_EQ(svtest::DropMessage([&] { import.Print(PRT_EXIT, "gone %s", "now"); }), "^1Exit: gone now");
  svtest::Spawn();  // the drop shut the server down
}

TEST_F(SvBotLibTest, WorldServicesAndTheTraceRecord) {
  botlib_import_t import = Import();
  const float start[3] = {256, 256, 64}, down[3] = {256, 256, -64};
  const float mins[3] = {-8, -8, -8}, maxs[3] = {8, 8, 8};
  BotTrace bt;
  memset(&bt, 0x7f, sizeof(bt));
  import.Trace(&bt, start, mins, maxs, down, ENTITYNUM_NONE, 1);
  trace_t tr;
  SV_Trace(&tr, start, mins, maxs, down, ENTITYNUM_NONE, 1, 0);
  EXPECT_FLOAT_EQ(bt.fraction, tr.fraction);
  EXPECT_LT(bt.fraction, 1.0f);
  EXPECT_FLOAT_EQ(bt.endpos[2], tr.endpos[2]);
  EXPECT_FLOAT_EQ(bt.plane.normal[2], tr.plane.normal[2]);
  EXPECT_EQ(bt.plane.type, tr.plane.type);
  EXPECT_EQ(bt.zeroed[0], 0);
  EXPECT_EQ(bt.zeroed[1], 0);
  EXPECT_EQ(bt.contents, 0);
  EXPECT_EQ(bt.ent, tr.entityNum);
  EXPECT_EQ(bt.notFilled[0], 0x7f);

  EXPECT_EQ(import.PointContents(start), SV_PointContents(start, -1));
  EXPECT_EQ(import.InPVS(start, down), SV_InPVS(start, down));
  EXPECT_STREQ(import.BSPEntityData(), CM_EntityString());

  float bmins[3], bmaxs[3], origin[3] = {5, 5, 5};
  const float still[3] = {0, 0, 0}, turned[3] = {0, 90, 0};
  import.BSPModelMinsMaxsOrigin(svtest::SampleMap::doorModel, still, bmins, bmaxs, origin);
  vector3_t cmins, cmaxs;
  CM_ModelBounds(CM_InlineModel(svtest::SampleMap::doorModel), cmins, cmaxs);
  EXPECT_FLOAT_EQ(bmins[1], cmins[1]);
  EXPECT_FLOAT_EQ(bmaxs[2], cmaxs[2]);
  EXPECT_FLOAT_EQ(origin[0], 0);
  import.BSPModelMinsMaxsOrigin(svtest::SampleMap::doorModel, turned, bmins, bmaxs, nullptr);
  const float r = Bounds_Radius(cmins, cmaxs);
  EXPECT_FLOAT_EQ(bmins[0], -r);
  EXPECT_FLOAT_EQ(bmaxs[2], r);
  import.BSPModelMinsMaxsOrigin(svtest::SampleMap::doorModel, turned, nullptr, nullptr, nullptr);

  void *block = import.GetMemory(64);
  ASSERT_NE(block, nullptr);
  import.FreeMemory(block);
  int id = 3;
  import.ClearPolygonId(&id);
  EXPECT_EQ(id, 0);
  Hunk_PlaceMark();
  EXPECT_EQ(svtest::DropMessage([&] { import.HunkAlloc(16); }),
            "SV_Bot_HunkAlloc: Alloc with marks already set\n");
  svtest::Spawn();
}

TEST_F(SvBotLibTest, DebugPolygons) {
  SV_BotClearDebugPolygons();
  botlib_import_t import = Import();
  const int line = import.DebugLineCreate();
  ASSERT_GT(line, 0);
  const float start[3] = {10, 20, 0}, end[3] = {10, 20, 100};
  import.DebugLineShow(line, start, end, 4);
  const float flatStart[3] = {0, 0, 0}, flatEnd[3] = {10, 0, 0};
  const int flat = import.DebugLineCreate();
  import.DebugLineShow(flat, flatStart, flatEnd, 2);
  const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int poly = import.DebugPolygonCreate(7, 3, tri);

  static std::vector<std::vector<float>> drawn;
  static std::vector<int> colors;
  drawn.clear();
  colors.clear();
  SV_BotDrawDebugPolygons([](int color, int count, float *points) {
    colors.push_back(color);
    drawn.emplace_back(points, points + 3 * count);
  });
  ASSERT_EQ(drawn.size(), 3u);
  // vertical: the side vector is (2, 0, 0)
  EXPECT_EQ(drawn[0], (std::vector<float>{12, 20, 0, 8, 20, 0, 8, 20, 100, 12, 20, 100}));
  EXPECT_EQ(colors[0], 4);
  // along x: side = x cross up = (0, -1, 0), times 2
  EXPECT_EQ(drawn[1], (std::vector<float>{0, -2, 0, 0, 2, 0, 10, 2, 0, 10, -2, 0}));
  EXPECT_EQ(drawn[2], std::vector<float>(tri, tri + 9));

  import.DebugPolygonDelete(poly);
  import.DebugLineDelete(flat);
  drawn.clear();
  SV_BotDrawDebugPolygons([](int, int count, float *points) { drawn.emplace_back(points, points + 3 * count); });
  EXPECT_EQ(drawn.size(), 1u);

  // slots 1 to 4095; the 4096th create has none
  SV_BotClearDebugPolygons();
  for (int i = 1; i < 4096; i++) ASSERT_EQ(import.DebugPolygonCreate(0, 0, nullptr), i);
  EXPECT_EQ(import.DebugPolygonCreate(0, 3, tri), 0);
  EXPECT_EQ(import.DebugLineCreate(), 0);
  EXPECT_EQ(import.GetFreeDebugPolygon(), nullptr);
  import.DebugPolygonDelete(77);
  EXPECT_EQ(import.DebugPolygonCreate(1, 200, nullptr), 77);  // points clamp to 128
  SV_BotClearDebugPolygons();
}

TEST_F(SvBotLibTest, BotClientSlotIsTakenAndReleased) {
  svtest::AddClient(1, CS_ACTIVE);
  const int bot = (int)Game(G_BOT_ALLOCATE_CLIENT, 0);
  EXPECT_EQ(bot, 2);  // slot 0 is never asked for, slot 1 is taken
  client_t *cl = &svs.clients[bot];
  EXPECT_EQ(cl->state, CS_ACTIVE);
  EXPECT_EQ(cl->netchan.remoteAddress.type, NA_BOT);
  EXPECT_EQ(cl->rate, 16384);
  ASSERT_NE(cl->gentity, nullptr);
  EXPECT_EQ(cl->gentity->s.number, bot);
  EXPECT_EQ(Game(G_BOT_ALLOCATE_CLIENT, bot), -1);  // taken
  EXPECT_EQ(Game(G_BOT_ALLOCATE_CLIENT, 8), -1);    // sv_maxclients is 8
  EXPECT_EQ(Game(G_BOT_ALLOCATE_CLIENT, 5), 5);

  SV_SendServerCommand(cl, "print \"hi\"");
  char buffer[64];
  EXPECT_EQ(Game(G_BOT_SERVER_COMMAND, bot, W(buffer), sizeof(buffer)), 1);
  EXPECT_STREQ(buffer, "print \"hi\"");
  EXPECT_EQ(Game(G_BOT_SERVER_COMMAND, bot, W(buffer), sizeof(buffer)), 0);
  EXPECT_EQ(Game(G_BOT_SNAPSHOT_ENTITY, bot, -1), -1);

  cl->gentity->r.serverFlags |= SVF_BOT;
  Game(G_BOT_FREE_CLIENT, bot);
  EXPECT_EQ(cl->state, CS_FREE);
  EXPECT_EQ(cl->gentity->r.serverFlags & SVF_BOT, 0);
  Game(G_BOT_FREE_CLIENT, 5);
  EXPECT_EQ(svtest::DropMessage([] { Game(G_BOT_FREE_CLIENT, 8); }), "SV_BotFreeClient: bad clientNum: 8");
  svtest::Spawn();
}

TEST_F(SvBotLibTest, GameReadsAScriptThroughSourceHandles) {
  comtest::Install().WriteBase("scripts/menu.txt",
                               "#include \"scripts/menu_defs.h\"\nmenu { name \"main\" size SIZE }\n");
  comtest::Install().WriteBase("scripts/menu_defs.h", "#define SIZE 640\n");
  EXPECT_EQ(Game(G_BOTLIB_DEFINE, W("EXTRA 1")), 1);
  const int handle = (int)Game(CALL_PC_LOAD_SOURCE, W("scripts/menu.txt"));
  ASSERT_GT(handle, 0);

  std::vector<std::string> texts;
  PCToken token;
  while (Game(CALL_PC_READ_TOKEN, handle, W(&token))) texts.push_back(token.string);
  EXPECT_EQ(texts, (std::vector<std::string>{"menu", "{", "name", "main", "size", "640", "}"}));
  EXPECT_EQ(token.type, 0);
  EXPECT_STREQ(token.string, "");

  char name[260];
  int line = -1;
  EXPECT_EQ(Game(CALL_PC_SOURCE_FILE_AND_LINE, handle, W(name), W(&line)), 1);
  EXPECT_STREQ(name, "scripts/menu.txt");
  EXPECT_EQ(line, 3);
  EXPECT_EQ(Game(CALL_PC_FREE_SOURCE, handle), 1);
  EXPECT_EQ(Game(CALL_PC_FREE_SOURCE, handle), 0);
  EXPECT_EQ(Game(CALL_PC_READ_TOKEN, handle, W(&token)), 0);
  botlib_export->slot[BOTLIB_SLOT_PC_REMOVE_ALL_GLOBAL_DEFINES](nullptr);
}

TEST_F(SvBotLibTest, SourceHandleTableAndTokens) {
  comtest::Install().WriteBase("scripts/tok.txt", "\"abc\" 2.5 word\n\nSEVEN");
  EXPECT_EQ(Game(G_BOTLIB_DEFINE, W("SEVEN 7")), 1);
  const int h = (int)Game(CALL_PC_LOAD_SOURCE, W("scripts/tok.txt"));
  PCToken t;
  ASSERT_EQ(Game(CALL_PC_READ_TOKEN, h, W(&t)), 1);
  EXPECT_STREQ(t.string, "abc");
  EXPECT_EQ(t.type, 1);
  EXPECT_EQ(t.subtype, 5);
  ASSERT_EQ(Game(CALL_PC_READ_TOKEN, h, W(&t)), 1);
  EXPECT_FLOAT_EQ(t.floatvalue, 2.5f);
  EXPECT_EQ(t.intvalue, 2);
  // unread twice pushes the same token twice
  Game(CALL_PC_UNREAD_TOKEN, h);
  Game(CALL_PC_UNREAD_TOKEN, h);
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(Game(CALL_PC_READ_TOKEN, h, W(&t)), 1);
    EXPECT_STREQ(t.string, "2.5");
  }
  ASSERT_EQ(Game(CALL_PC_READ_TOKEN, h, W(&t)), 1);
  EXPECT_STREQ(t.string, "word");
  ASSERT_EQ(Game(CALL_PC_READ_TOKEN, h, W(&t)), 1);
  EXPECT_STREQ(t.string, "7");  // registered before the load
  EXPECT_EQ(t.linescrossed, 0);  // the define's own token
  Game(CALL_PC_FREE_SOURCE, h);
  svtest::Prints([] { botlib_export->slot[BOTLIB_SLOT_PC_REMOVE_ALL_GLOBAL_DEFINES](nullptr); });

  // 63 handles; the 64th load waits for a free one, which is reused
  std::vector<int> handles;
  for (int i = 0; i < 63; i++) handles.push_back((int)Game(CALL_PC_LOAD_SOURCE, W("scripts/tok.txt")));
  EXPECT_EQ(handles.front(), 1);
  EXPECT_EQ(handles.back(), 63);
  EXPECT_EQ(Game(CALL_PC_LOAD_SOURCE, W("scripts/tok.txt")), 0);
  Game(CALL_PC_FREE_SOURCE, 17);
  EXPECT_EQ(Game(CALL_PC_LOAD_SOURCE, W("scripts/tok.txt")), 17);
  for (int h2 : handles) Game(CALL_PC_FREE_SOURCE, h2);

  // names follow the file system's rules; bad handles answer 0
  comtest::Install().WriteBase("../outside.txt", "x");
  for (const char *name : {"../outside.txt", "/etc/hostname", "scripts/../scripts/tok.txt", "missing.txt"}) {
    EXPECT_EQ(Game(CALL_PC_LOAD_SOURCE, W(name)), 0) << name;
  }
  for (int bad : {0, -1, 64, 5}) {
    EXPECT_EQ(Game(CALL_PC_READ_TOKEN, bad, W(&t)), 0);
    EXPECT_EQ(Game(CALL_PC_SOURCE_FILE_AND_LINE, bad, W(&t), 0), 0);
    EXPECT_EQ(Game(CALL_PC_FREE_SOURCE, bad), 0);
    Game(CALL_PC_UNREAD_TOKEN, bad);
  }
}

}  // namespace
