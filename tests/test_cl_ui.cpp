// The user interface's system calls entered the way the module enters them
// (VM_DllSyscall with ui current): engine, renderer, sound, key, cinematic
// and precompiler calls reach their services; bad numbers and sizes are
// drop errors. The server-browser calls are tested with the server lists.
#include "client/cl_cin.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/strings.h"
#include "core/vm.h"
#include "interfaces/botlib_api.h"
#include "interfaces/cgame_api.h"
#include "interfaces/ui_api.h"
#include "platform/sys.h"
#include "support/com_engine.h"
#include "support/module_service_rows.h"
#include "support/module_syscalls.h"
#include "support/snd_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace modtest;



// Enters the menu module's system calls through Sys and compares what each returned or wrote with
// the engine service called directly. Most tests are tables of rows, each with a call number, a
// function that builds its arguments and a check on the result. Rows run in table order, and later
// ones rely on the cvars, tokens and files that earlier ones left. The engine starts once for the
// suite, so its state also carries over between tests; SetUp only makes the module current and
// empties the shared log.
class ClUISyscalls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { comtest::StartEngine("+set developer 0"); }
  void SetUp() override {
    MakeCurrent();
    g_log.clear();
  }
  // The client's menus, started if the client has not, made the module
  // whose system calls VM_DllSyscall reaches.
  static void MakeCurrent() {
    // The module outlives a test, so it is started only when none is there.
    if (!uivm) comtest::CapturePrints([] { CL_InitUI(); });
    // A failure here returns from MakeCurrent alone, before a null module is entered. When SetUp
    // made the call, gtest then skips the test body.
    ASSERT_NE(uivm, nullptr);
    // The answer is not used; entering the module is what makes it the current one.
    VM_Call(uivm, UI_IS_FULLSCREEN);
  }
};

TEST_F(ClUISyscalls, EngineCallsReachTheirServices) {
  // Static storage lets the rows' lambdas use these without capturing them. buf has the full
  // translation size because UIS_TRANSLATE_STRING is given no buffer length.
  static char buf[CG_TRANSLATED_CHARS];
  static moduleCvar_t registered;
  static glconfig_t config;
  static uiClientState_t state;
  static int used, expected;
  static timeFields_t when;
  // Order matters: uitest_a is set to 12.5, read back, set to 3 and read as text, while uitest_b
  // and uitest_c must be created before the rows that reset or update them.
  std::vector<callRow_t> rows = {
      {UIS_MILLISECONDS, nullptr, [](intptr_t r) { EXPECT_EQ(r, Sys_Milliseconds()); }},
      {UIS_CVAR_SET, Words({W("uitest_a"), W("12.5")}), [](intptr_t) { EXPECT_EQ(Cvar_FloatValue("uitest_a"), 12.5f); }},
      {UIS_CVAR_VALUE, Words({W("uitest_a")}), [](intptr_t r) { EXPECT_EQ(VM_WordToFloat(r), 12.5f); }},
      {UIS_CVAR_SET_VALUE, Words({W("uitest_a"), F(3)}), [](intptr_t) { EXPECT_STREQ(Cvar_StringValue("uitest_a"), "3"); }},
      {UIS_CVAR_STRING, Words({W("uitest_a"), W(buf), sizeof(buf)}), [](intptr_t) { EXPECT_STREQ(buf, "3"); }},
      {UIS_CVAR_CREATE, Words({W("uitest_b"), W("first"), CVF_ARCHIVE}),
       [](intptr_t) { EXPECT_STREQ(Cvar_StringValue("uitest_b"), "first"); }},
      {UIS_CVAR_RESET,
       [] {
         // The change belongs in the argument function, which runs when the row is reached. Made
         // while the table is built, it would come before the row that creates the cvar.
         Cvar_ForceSet("uitest_b", "changed");
         return std::vector<intptr_t>{W("uitest_b")};
       },
       [](intptr_t) { EXPECT_STREQ(Cvar_StringValue("uitest_b"), "first"); }},
      {UIS_CVAR_LATCHED_STRING, Words({W("uitest_b"), W(buf), sizeof(buf)}),
       [](intptr_t) {
         // The expected text comes from a direct call, so the row needs no fixed idea of the
         // latched value.
         char direct[256];
         Cvar_LatchedStringToBuffer("uitest_b", direct, sizeof(direct));
         EXPECT_STREQ(buf, direct);
       }},
      {UIS_CVAR_INFO_STRING, Words({CVF_ARCHIVE, W(buf), sizeof(buf)}),
       [](intptr_t) { EXPECT_NE(std::string(buf).find("\\uitest_b\\first"), std::string::npos) << buf; }},
      {UIS_CVAR_REGISTER, Words({W(&registered), W("uitest_c"), W("7"), 0}),
       [](intptr_t) { EXPECT_EQ(registered.integer, 7); }},
      {UIS_CVAR_UPDATE,
       [] {
         // The module's copy still holds 7 here; only the update call brings the 8 into it.
         Cvar_ForceSet("uitest_c", "8");
         return std::vector<intptr_t>{W(&registered)};
       },
       [](intptr_t) { EXPECT_EQ(registered.integer, 8); }},
      {UIS_ARGC,
       [] {
         // This makes three tokens, and the UIS_ARGV row after it reads the same ones: index 2 is
         // "two".
         Cmd_Tokenize("ui_thing one two");
         return std::vector<intptr_t>{};
       },
       [](intptr_t r) { EXPECT_EQ(r, 3); }},
      {UIS_ARGV, Words({2, W(buf), sizeof(buf)}), [](intptr_t) { EXPECT_STREQ(buf, "two"); }},
      {UIS_EXEC_TEXT, Words({EXEC_NOW, W("set uitest_exec 5")}), [](intptr_t) { EXPECT_EQ(Cvar_IntegerValue("uitest_exec"), 5); }},
      {UIS_ADD_COMMAND, Words({W("uitest_cmd")}), [](intptr_t) { EXPECT_TRUE(CommandExists("uitest_cmd")); }},
      {UIS_GET_GLCONFIG,
       [] {
         // config starts zeroed, so a value other than zero makes the comparison fail if the call
         // copies nothing.
         cls.glconfig.vidHeight = 321;
         return std::vector<intptr_t>{W(&config)};
       },
       [](intptr_t) { EXPECT_EQ(memcmp(&config, &cls.glconfig, sizeof(config)), 0); }},
      {UIS_GET_CLIENT_STATE,
       [] {
         // The module's state is gathered from two structures, so marks are put in both clc and
         // cls.
         clc.connectPacketCount = 3;
         Xs_strncpyz(cls.servername, "127.0.0.1:27960", sizeof(cls.servername));
         Xs_strncpyz(clc.serverMessage, "wait", sizeof(clc.serverMessage));
         return std::vector<intptr_t>{W(&state)};
       },
       [](intptr_t) {
         EXPECT_EQ(state.connState, cls.state);
         EXPECT_EQ(state.connectPacketCount, 3);
         EXPECT_STREQ(state.servername, "127.0.0.1:27960");
         EXPECT_STREQ(state.messageString, "wait");
       }},
      {UIS_HUNK_FREE_SPACE, nullptr, [](intptr_t r) { EXPECT_EQ(r, Hunk_FreeSpace()); }},
      {UIS_GET_HUNK_INFO, Words({W(&used), W(&expected)}),
       [](intptr_t) {
         int u, e;
         Com_GetHunkInfo(&u, &e);
         EXPECT_EQ(used, u);
         EXPECT_EQ(expected, e);
       }},
      {UIS_REAL_TIME, Words({W(&when)}),
       [](intptr_t r) {
         timeFields_t direct;
         // The clock may tick between the two readings, so they may differ by one second.
         EXPECT_NEAR((double)r, (double)Com_LocalTime(&direct), 1);
         EXPECT_EQ(when.tm_year, direct.tm_year);
       }},
      {UIS_CLIPBOARD_TEXT,
       [] {
         // With an empty clipboard the call must still write an empty string; this filler would
         // show if it did not.
         strcpy(buf, "unwritten");
         return std::vector<intptr_t>{W(buf), sizeof(buf)};
       },
       [](intptr_t) {
         // Null means there is no text. Otherwise the caller owns the string and frees it after
         // comparing.
         char *text = Sys_GetClipboardData();
         EXPECT_STREQ(buf, text ? text : "");
         if (text) Sys_FreeClipboardData(text);
       }},
      {UIS_TRANSLATE_STRING, Words({W("Connecting"), W(buf)}),
       [](intptr_t) {
         char direct[CG_TRANSLATED_CHARS];
         CL_TranslateString("Connecting", direct);
         EXPECT_STREQ(buf, direct);
       }},
      {UIS_NOP_105, nullptr, [](intptr_t r) { EXPECT_EQ(r, 0); }},
      {UIS_NOP_110, nullptr, [](intptr_t r) { EXPECT_EQ(r, 0); }},
  };
  const std::vector<callRow_t> files =
      FileRows({UIS_FS_OPEN, UIS_FS_READ, UIS_FS_WRITE, UIS_FS_CLOSE, UIS_FS_FILE_LIST, UIS_FS_DELETE, false}, "save/uitest");
  rows.insert(rows.end(), files.begin(), files.end());
  RunRows(rows);
  // Printing leaves no result to check in a row, so the call is made inside a print capture.
  EXPECT_NE(comtest::CapturePrints([] { Sys(UIS_PRINT, W("from the menus\n")); }).find("from the menus"),
            std::string::npos);
}

TEST_F(ClUISyscalls, ConfigStringsComeFromTheGameState) {
  // All offsets become 0 and byte 0 a terminator, so each unset slot reads as the empty string.
  // That is why the text is placed from byte 1 on.
  memset(&cl.gameState, 0, sizeof(cl.gameState));
  const char text[] = "\\mapname\\rooms";
  memcpy(cl.gameState.stringData + 1, text, sizeof(text));
  cl.gameState.stringOffsets[3] = 1;
  // Eight bytes hold seven characters and the terminator, so the 14 characters of the text are cut
  // to "\mapnam".
  char buf[8];
  struct Case {
    int index, size;
    intptr_t result;
    const char *text;
  } cases[] = {
      {3, sizeof(buf), 1, "\\mapnam"},  // cut to the module's buffer
      {0, sizeof(buf), 0, ""},          // an empty slot empties the buffer
      {0, 0, 0, "keep"},                // ... unless it has no room
      {MAX_CONFIGSTRINGS, sizeof(buf), 0, "keep"},
      {-1, sizeof(buf), 0, "keep"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    // Refilled for each case, so that a buffer left alone can be told from one that was emptied.
    strcpy(buf, "keep");
    EXPECT_EQ(Sys(UIS_GET_CONFIGSTRING, c.index, W(buf), c.size), c.result);
    EXPECT_STREQ(buf, c.text);
  }
}

TEST_F(ClUISyscalls, RendererCallsReachTheirSlots) {
  // The values differ so that a swapped argument shows in the log. For the light, "5 200 3 8 1" is
  // v[0], the intensity F(200), the fourth argument and the last two integers.
  const float v[3] = {5, 6, 7}, color[4] = {2, 0, 0, 1};
  // Serves wherever a call needs a pointer. It is not initialised, so no expected text may depend
  // on what it holds.
  char buf[64];
  // The last column is the value the call must return. The registering calls have different ones
  // (11, 12, 14), so a call that reached the wrong slot fails on its result as well.
  RunRendererRows({
      {UIS_R_REGISTER_MODEL, {W("m.md3")}, "RegisterModel m.md3", 11},
      {UIS_R_REGISTER_SKIN, {W("s.skin")}, "RegisterSkin s.skin", 12},
      {UIS_R_REGISTER_SHADER_NOMIP, {W("nm")}, "RegisterShaderNoMip nm", 14},
      {UIS_R_CLEAR_SCENE, {}, "ClearScene", 0},
      {UIS_R_ADD_REF_ENTITY, {W(buf)}, "AddRefEntityToScene", 0},
      {UIS_R_ADD_POLY, {9, 4, W(buf)}, "AddPolyToScene 9 4", 0},
      {UIS_R_ADD_POLYS, {9, 4, W(buf), 2}, "AddPolysToScene 9 4 2", 0},
      {UIS_R_ADD_LIGHT, {W(v), F(200), F(1), F(3), F(0), F(0), 8, 1}, "AddLightToScene 5 200 3 8 1", 0},
      {UIS_R_ADD_CORONA, {W(v), F(1), F(1), F(1), F(4), 6, 1}, "AddCoronaToScene 5 4 6 1", 0},
      {UIS_R_RENDER_SCENE, {W(buf)}, "RenderScene", 0},
      {UIS_R_SET_COLOR, {W(color)}, "SetColor 2", 0},
      {UIS_R_ADD_2D_POLYS, {W(buf), 3, 5}, "Add2DPolys 3 5", 0},
      {UIS_R_STRETCH_PIC, {F(1), F(2), F(3), F(4), F(0), F(0), F(1), F(8), 5}, "StretchPic 1 2 3 4 8 5", 0},
      {UIS_R_ROTATED_PIC, {F(7), F(0), F(0), F(0), F(0), F(0), F(0), F(0), 5, F(90)}, "RotatedPic 7 5 90", 0},
      {UIS_R_LERP_TAG, {W(buf), W(buf), W("tag_head"), 2}, "LerpTag tag_head 2", 17},
      {UIS_R_REGISTER_FONT, {W("font"), 12, W(buf)}, "RegisterFont font 12", 0},
      {UIS_R_MODEL_BOUNDS, {6, W(buf), W(buf + 12)}, "ModelBounds 6", 0},
      {UIS_R_REMAP_SHADER, {W("a"), W("b"), W("3")}, "RemapShader a b 3", 0},
  });
}

// Sound, keys (stand-ins today), cinematics and the bot library's
// precompiler, whose global defines the menus can also remove.
TEST_F(ClUISyscalls, SoundKeyCinematicAndPrecompilerCallsReachTheirServices) {
  sndtest::StartSound("dummy");
  sndtest::SetClientState(CLS_DISCONNECTED);
  // Repeated so that the module is current for the rows whatever the sound start and the state
  // change entered.
  MakeCurrent();
  std::vector<callRow_t> rows;
  // The last group must follow PrecompilerRows, since it loads the same ui/ui.menu after taking
  // the global define away. Its free call builds its argument in a function because pcHandle is
  // known only once the source has been loaded.
  const std::vector<callRow_t> groups[] = {
      SoundRows({UIS_S_REGISTER_SOUND, UIS_S_START_LOCAL_SOUND, UIS_S_START_BACKGROUND_TRACK, UIS_S_FADE_STREAMING_SOUND,
                 UIS_S_STOP_BACKGROUND_TRACK, UIS_S_FADE_ALL_SOUNDS},
                "sound/ui/click.wav"),
      KeyRows({UIS_KEY_SET_CATCHER, UIS_KEY_GET_CATCHER, UIS_KEY_SET_OVERSTRIKE, UIS_KEY_GET_OVERSTRIKE,
               UIS_KEY_SET_BINDING, UIS_KEY_GET_BINDING, UIS_KEY_NAME, UIS_KEY_KEYS_FOR_BINDING, UIS_KEY_IS_DOWN, -1,
               UIS_KEY_CLEAR_STATES, KEYCATCH_UI}),
      CinematicRows({UIS_CIN_PLAY, UIS_CIN_SET_EXTENTS, UIS_CIN_RUN, UIS_CIN_DRAW, UIS_CIN_STOP}),
      PrecompilerRows({UIS_PC_ADD_GLOBAL_DEFINE, UIS_PC_LOAD_SOURCE, UIS_PC_FREE_SOURCE, UIS_PC_READ_TOKEN,
                       UIS_PC_SOURCE_FILE_AND_LINE, UIS_PC_UNREAD_TOKEN},
                      "ui/ui.menu"),
      // without the global define its name stays a name
      {{UIS_PC_REMOVE_ALL_GLOBAL_DEFINES, nullptr, nullptr},
       LoadsSource(UIS_PC_LOAD_SOURCE, "ui/ui.menu"),
       ReadsToken(UIS_PC_READ_TOKEN, "menu"),
       ReadsToken(UIS_PC_READ_TOKEN, "{"),
       ReadsToken(UIS_PC_READ_TOKEN, "5"),
       ReadsToken(UIS_PC_READ_TOKEN, "MODTEST_GLOBAL"),
       {UIS_PC_FREE_SOURCE, [] { return std::vector<intptr_t>{pcHandle}; }, nullptr}},
  };
  for (const std::vector<callRow_t> &g : groups) rows.insert(rows.end(), g.begin(), g.end());
  RunRows(rows);
  // The engine is shared by the suite, so the fade and overstrike mode that the rows may have
  // changed are set back.
  S_FadeAllSounds(1, 0, 0);
  Key_SetOverstrikeMode(0);
}

TEST_F(ClUISyscalls, BadNumbersAndSizesAreDropErrors) {
  char buf[16];
  struct Case {
    std::function<void()> call;
    const char *message;
  };
  // Calls that fill a string refuse size 0 as well as negative sizes, but UIS_GET_CONFIGSTRING
  // takes 0, as the config string test shows, and refuses only negative ones. UIS_ERROR is a drop
  // error by design, with the module's own text as its message. The bare numbers have no service,
  // inside the range of calls and below it.
  const Case cases[] = {
      {[] { Sys(UIS_ERROR, W("menu says no")); }, "menu says no"},
      {[&] { Sys(UIS_CVAR_STRING, W("uitest_a"), W(buf), 0); }, "Bad buffer size 0 in ui system call 5"},
      {[&] { Sys(UIS_KEY_NAME, 1, W(buf), -3); }, "Bad buffer size -3 in ui system call 43"},
      {[&] { Sys(UIS_FS_WRITE, W(buf), -1, 1); }, "Bad length -1 in ui system call 17"},
      {[&] { Sys(UIS_GET_CONFIGSTRING, 0, W(buf), -2); }, "Bad length -2 in ui system call 56"},
      {[] { Sys(21); }, "Bad UI system trap: 21"},
      {[] { Sys(38); }, "Bad UI system trap: 38"},
      {[] { Sys(57); }, "Bad UI system trap: 57"},
      {[] { Sys(60); }, "Bad UI system trap: 60"},
      {[] { Sys(111); }, "Bad UI system trap: 111"},
      {[] { Sys(208); }, "Bad UI system trap: 208"},
      {[] { Sys(210); }, "Bad UI system trap: 210"},
      {[] { Sys(-1); }, "Bad UI system trap: -1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    // The drop error of the case before cut a system call short, so the module is made current
    // again, and started again if it is gone.
    MakeCurrent();
    EXPECT_EQ(DropMessage(c.call), c.message);
  }
}

}  // namespace
