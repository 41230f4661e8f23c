// The client game's system calls entered the way the module enters them
// (VM_DllSyscall with cgame current): renderer calls reach a recording
// renderer table; sound, collision, file, key, cinematic, camera,
// precompiler and snapshot calls reach their services; bad numbers and sizes
// are drop errors; reliable server commands reach the client game in order;
// the stand-in client game takes snapshots in order and reads user commands.
#include "client/cl_camera.h"
#include "client/cl_cin.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/strings.h"
#include "core/vm.h"
#include "collision/cm_public.h"
#include "interfaces/botlib_api.h"
#include "interfaces/cgame_api.h"
#include "interfaces/trace.h"
#include "interfaces/ui_api.h"
#include "platform/sys.h"
#include "support/com_engine.h"
#include "support/module_service_rows.h"
#include "support/module_syscalls.h"
#include "support/snd_support.h"
#include "tools/bspwriter/bspwriter.h"
#include "tools/roqwriter/roqwriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace modtest;

// A walled room (open box 0..256 x 0..256 x 0..128) and one inline model,
// a box in its middle, written into the install.
void InstallRoomMap(const std::string &name) {
  bwMap_t m;
  const int solid = BW_AddShader(m, "textures/cg/solid", 0, CONTENTS_SOLID);
  BW_AddWalledRoom(m, {0, 0, 0}, {256, 256, 128}, solid);
  // The last argument puts the box in model 1, apart from the world, which is model 0. It can then
  // be tested alone or moved by an offset.
  BW_AddBox(m, {100, 100, 0}, {150, 150, 64}, solid, 1);
  const std::vector<uint8_t> bytes = BW_Build(m);
  // Built from a pair of iterators, so zero bytes in the map do not cut the string short.
  comtest::Install().WriteBase(name, std::string(bytes.begin(), bytes.end()));
}

// All tests share one engine and its client records (cl, clc, cls). A test that changes a state
// others depend on, such as the connection state or the key catcher, puts it back at its end.
class ClCGameSyscalls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    comtest::StartEngine("+set developer 0");
  }
  void SetUp() override {
    MakeCurrent();
    // Emptied after MakeCurrent, so that nothing recorded while the module was being set up counts
    // for the test.
    g_log.clear();
  }
  // A freed slot leaves no module current; the next call then leaves the
  // client game current rather than going back to the user interface.
  static void MakeCurrent(intptr_t (*handler)(intptr_t *) = CL_CGameSystemCalls) {
    // Creating and freeing first empties whatever held the cgame slot, so that the second create
    // takes the handler passed in. Without this a test could go on with the handler of the test
    // before it.
    VM_Free(VM_Create("cgame", handler));
    vm = VM_Create("cgame", handler);
    ASSERT_NE(vm, nullptr);
    ASSERT_NE(vm->dllHandle, nullptr);
    // Called for its side effect of making the module current. CG_SHUTDOWN serves because it can
    // be called without a CG_INIT before it.
    VM_Call(vm, CG_SHUTDOWN);
  }
  static vm_t *vm;
};
vm_t *ClCGameSyscalls::vm;

TEST_F(ClCGameSyscalls, RendererCallsReachTheirSlots) {
  // The first elements, 5 and 2, appear in the expected lines: "SetColor 2" shows that the pointer
  // reached the renderer with its data intact.
  const float v[3] = {5, 6, 7}, color[4] = {2, 0, 0, 1};
  char buf[64];
  // A row is the call number, its argument words, the line the recording table should log and the
  // answer. W passes an address and F passes a float in an argument word. The answers 11 to 18
  // differ, so a call wired to a neighbouring slot shows in its result as well as in its line.
  RunRendererRows({
      {CGS_R_LOAD_WORLD_MAP, {W("maps/a.bsp")}, "LoadWorldMap maps/a.bsp", 0},
      {CGS_R_REGISTER_MODEL, {W("m.md3")}, "RegisterModel m.md3", 11},
      {CGS_R_REGISTER_SKIN, {W("s.skin")}, "RegisterSkin s.skin", 12},
      {CGS_R_REGISTER_SHADER, {W("sh")}, "RegisterShader sh", 13},
      {CGS_R_REGISTER_SHADER_NOMIP, {W("nm")}, "RegisterShaderNoMip nm", 14},
      {CGS_R_SKIN_MODEL, {4, W("head"), W(buf)}, "GetSkinModel 4 head", 15},
      {CGS_R_SHADER_FROM_MODEL, {3, 2}, "GetShaderFromModel 3 2", 16},
      {CGS_R_REGISTER_FONT, {W("font"), 12, W(buf)}, "RegisterFont font 12", 0},
      {CGS_R_CLEAR_SCENE, {}, "ClearScene", 0},
      {CGS_R_ADD_REF_ENTITY, {W(buf)}, "AddRefEntityToScene", 0},
      {CGS_R_ENTITY_TOKEN, {W(buf), sizeof(buf)}, "GetEntityToken 64", 1},
      {CGS_R_ADD_POLY, {9, 4, W(buf)}, "AddPolyToScene 9 4", 0},
      {CGS_R_ADD_POLYS, {9, 4, W(buf), 2}, "AddPolysToScene 9 4 2", 0},
      {CGS_R_ADD_POLY_BUFFER, {W(buf)}, "AddPolyBufferToScene", 0},
      {CGS_R_ADD_LIGHT, {W(v), F(200), F(1), F(3), F(0), F(0), 8, 1}, "AddLightToScene 5 200 3 8 1", 0},
      {CGS_R_ADD_CORONA, {W(v), F(1), F(1), F(1), F(4), 6, 1}, "AddCoronaToScene 5 4 6 1", 0},
      {CGS_R_SET_FOG, {1, 2, 3, F(4), F(0), F(0), F(9)}, "SetFog 1 2 3 4 9", 0},
      {CGS_R_SET_GLOBAL_FOG, {1, 500, F(2), F(0), F(0), F(30)}, "SetGlobalFog 1 500 2 30", 0},
      {CGS_R_RENDER_SCENE, {W(buf)}, "RenderScene", 0},
      {CGS_R_SAVE_VIEW_PARMS, {}, "SaveViewParms", 0},
      {CGS_R_RESTORE_VIEW_PARMS, {}, "RestoreViewParms", 0},
      {CGS_R_SET_COLOR, {W(color)}, "SetColor 2", 0},
      {CGS_R_STRETCH_PIC, {F(1), F(2), F(3), F(4), F(0), F(0), F(1), F(8), 5}, "StretchPic 1 2 3 4 8 5", 0},
      {CGS_R_ROTATED_PIC, {F(7), F(0), F(0), F(0), F(0), F(0), F(0), F(0), 5, F(90)}, "RotatedPic 7 5 90", 0},
      {CGS_R_STRETCH_PIC_GRADIENT, {F(7), F(0), F(0), F(0), F(0), F(0), F(0), F(0), 5, W(color), 2},
       "StretchPicGradient 7 5 2 2", 0},
      {CGS_R_ADD_2D_POLYS, {W(buf), 3, 5}, "Add2DPolys 3 5", 0},
      {CGS_R_MODEL_BOUNDS, {6, W(buf), W(buf + 12)}, "ModelBounds 6", 0},
      {CGS_R_LERP_TAG, {W(buf), W(buf), W("tag_head"), 2}, "LerpTag tag_head 2", 17},
      {CGS_R_MARK_FRAGMENTS, {F(1), W(buf), W(v), 10, W(buf), 4, W(buf)}, "MarkFragments 1 10 4", 3},
      {CGS_R_PROJECT_DECAL, {5, 4, W(buf), W(v), W(color), 1000, 200}, "ProjectDecal 5 4 1000 200", 0},
      {CGS_R_CLEAR_DECALS, {}, "ClearDecals", 0},
      {CGS_R_REMAP_SHADER, {W("a"), W("b"), W("3")}, "RemapShader a b 3", 0},
      {CGS_R_IN_PVS, {W(v), W(v)}, "InPVS 5", 1},
      {CGS_R_LOAD_DYNAMIC_SHADER, {W("dyn"), W("{ }")}, "LoadDynamicShader dyn { }", 1},
      {CGS_R_RENDER_TO_TEXTURE, {1, 2, 3, 4, 5}, "RenderToTexture 1 2 3 4 5", 0},
      {CGS_R_TEXTURE_ID, {W("tex")}, "GetTextureId tex", 18},
      {CGS_R_FINISH, {}, "Finish", 0},
  });
}

TEST_F(ClCGameSyscalls, EngineCallsReachTheirServices) {
  char buf[64];
  Sys(CGS_CVAR_SET, W("cgtest_var"), W("41"));
  EXPECT_EQ(Cvar_IntegerValue("cgtest_var"), 41);
  Sys(CGS_CVAR_STRING, W("cgtest_var"), W(buf), sizeof(buf));
  EXPECT_STREQ(buf, "41");
  // Tokenizing fills the argument list the module reads: three words, with the joined form leaving
  // out the command word "say".
  Cmd_Tokenize("say hello there");
  EXPECT_EQ(Sys(CGS_ARGC), 3);
  Sys(CGS_ARGV, 2, W(buf), sizeof(buf));
  EXPECT_STREQ(buf, "there");
  Sys(CGS_ARGS, W(buf), sizeof(buf));
  EXPECT_STREQ(buf, "hello there");
  EXPECT_EQ(Sys(CGS_MILLISECONDS), Sys_Milliseconds());
  EXPECT_NE(comtest::CapturePrints([] { Sys(CGS_PRINT, W("from cgame\n")); }).find("from cgame"), std::string::npos);

  // Four different values, the third a float, so that two swapped arguments or a float read as an
  // integer would show.
  Sys(CGS_SET_USERCMD_VALUE, 3, 4, F(0.5f), 6);
  EXPECT_EQ(cl.cgameUserCmdValue, 3);
  EXPECT_EQ(cl.cgameUserCmdValue2, 4);
  EXPECT_FLOAT_EQ(cl.cgameSensitivity, 0.5f);
  EXPECT_EQ(cl.cgameUserCmdValue3, 6);
  Sys(CGS_SET_VISIBILITY_ORIGIN, F(1), F(2), F(3));
  EXPECT_FLOAT_EQ(cl.visibilityOrigin[2], 3);

  cl.cmdNumber = 100;
  cl.cmds[100 & CMD_MASK].serverTime = 1234;
  EXPECT_EQ(Sys(CGS_CURRENT_CMD_NUMBER), 100);
  usercmd_t cmd = {};
  EXPECT_EQ(Sys(CGS_GET_USERCMD, 100, W(&cmd)), 1);
  EXPECT_EQ(cmd.serverTime, 1234);
  // One whole ring back falls on the same entry as command 100, which is filled. The 0 must
  // therefore come from the check on age and not from an empty entry.
  EXPECT_EQ(Sys(CGS_GET_USERCMD, 100 - CMD_BACKUP, W(&cmd)), 0);  // too old
  // These two numbers are accepted and do nothing, unlike the unassigned 24 and 104, which are
  // drop errors.
  EXPECT_EQ(Sys(CGS_NOP_163), 0);
  EXPECT_EQ(Sys(CGS_NOP_173), 0);
}

TEST_F(ClCGameSyscalls, CommandCvarTimeAndMessageCallsReachTheirServices) {
  // Static, so that the lambdas in the rows can use them without capturing and the addresses in
  // the argument words stay valid while the rows run.
  static moduleCvar_t registered;
  static char buf[CG_TRANSLATED_CHARS];
  static float v[3];
  static int used, expected;
  static timeFields_t when;
  static const char data[3] = {1, 2, 3};
  // The rows run in order and some build on earlier ones: the cvar is registered as 7 before the
  // update row changes it. A null in the second place means the call takes no arguments.
  const std::vector<callRow_t> rows = {
      {CGS_CVAR_REGISTER, Words({W(&registered), W("cgtest_reg"), W("7"), 0}), [](intptr_t) { EXPECT_EQ(registered.integer, 7); }},
      {CGS_CVAR_UPDATE,
       [] {
         // The function that makes the arguments runs just before its call, so it can also prepare
         // state. Here the engine's value becomes 8 while the module's copy still holds 7 until
         // the update call.
         Cvar_ForceSet("cgtest_reg", "8");
         return std::vector<intptr_t>{W(&registered)};
       },
       [](intptr_t) { EXPECT_EQ(registered.integer, 8); }},
      {CGS_CVAR_LATCHED_STRING, Words({W("cgtest_reg"), W(buf), sizeof(buf)}),
       [](intptr_t) {
         // Where the right answer depends on the engine, the row asks the engine function directly
         // and compares, instead of fixing a text.
         char direct[64];
         Cvar_LatchedStringToBuffer("cgtest_reg", direct, sizeof(direct));
         EXPECT_STREQ(buf, direct);
       }},
      {CGS_CLIENT_COMMAND, Words({W("say from cgame")}),
       [](intptr_t) {
         // The command is queued for the server, and the newest one sits at the current sequence
         // number, wrapped to the size of the ring.
         EXPECT_STREQ(clc.reliableCommands[clc.reliableSequence & (MAX_RELIABLE_COMMANDS - 1)], "say from cgame");
       }},
      // the in-game menu opens only in an active game
      {CGS_INGAME_POPUP,
       [] {
         cls.state = CLS_PRIMED;
         return std::vector<intptr_t>{UIMENU_INGAME};
       },
       [](intptr_t) { EXPECT_FALSE(Key_GetCatcher() & KEYCATCH_UI); }},
      {CGS_INGAME_POPUP,
       [] {
         cls.state = CLS_ACTIVE;
         return std::vector<intptr_t>{UIMENU_INGAME};
       },
       [](intptr_t) { EXPECT_TRUE(Key_GetCatcher() & KEYCATCH_UI); }},
      {CGS_ADD_COMMAND, Words({W("cgtest_cmd")}), [](intptr_t) { EXPECT_TRUE(CommandExists("cgtest_cmd")); }},
      {CGS_REMOVE_COMMAND, Words({W("cgtest_cmd")}), [](intptr_t) { EXPECT_FALSE(CommandExists("cgtest_cmd")); }},
      {CGS_SNAP_VECTOR,
       [] {
         v[0] = 1.7f, v[1] = -2.6f, v[2] = 3;
         return std::vector<intptr_t>{W(v)};
       },
       [](intptr_t) {
         float direct[3] = {1.7f, -2.6f, 3};
         Sys_SnapVector(direct);
         // Compared as bytes, so the module's vector must match the engine's own result exactly,
         // whatever way it rounds.
         EXPECT_EQ(memcmp(v, direct, sizeof(v)), 0);
       }},
      {CGS_TRANSLATE_STRING, Words({W("Connecting"), W(buf)}),
       [](intptr_t) {
         char direct[CG_TRANSLATED_CHARS];
         CL_TranslateString("Connecting", direct);
         EXPECT_STREQ(buf, direct);
       }},
      {CGS_REAL_TIME, Words({W(&when)}),
       [](intptr_t r) {
         timeFields_t direct;
         // The two readings are taken one after the other and the clock may tick between them, so
         // a difference of one second is allowed.
         EXPECT_NEAR((double)r, (double)Com_LocalTime(&direct), 1);
         EXPECT_EQ(when.tm_year, direct.tm_year);
       }},
      {CGS_GET_HUNK_INFO, Words({W(&used), W(&expected)}),
       [](intptr_t) {
         int u, e;
         Com_GetHunkInfo(&u, &e);
         EXPECT_EQ(used, u);
         EXPECT_EQ(expected, e);
       }},
      {CGS_HUNK_FREE_SPACE, nullptr, [](intptr_t r) { EXPECT_EQ(r, Hunk_FreeSpace()); }},
      {CGS_BINARY_MESSAGE_STATUS,
       [] {
         // The status goes through its three values over the next rows: 0 with no message, 1 once
         // three bytes are waiting, 2 when the overflow flag is set.
         clc.binaryMessageLength = 0;
         return std::vector<intptr_t>{};
       },
       [](intptr_t r) { EXPECT_EQ(r, 0); }},
      {CGS_SEND_BINARY_MESSAGE, Words({W(data), sizeof(data)}),
       [](intptr_t) {
         // Asserted first, so that the bytes are compared only when the length is right.
         ASSERT_EQ(clc.binaryMessageLength, 3);
         EXPECT_EQ(memcmp(clc.binaryMessage, data, 3), 0);
       }},
      {CGS_BINARY_MESSAGE_STATUS, nullptr, [](intptr_t r) { EXPECT_EQ(r, 1); }},
      {CGS_BINARY_MESSAGE_STATUS,
       [] {
         clc.binaryMessageOverflowed = 1;
         return std::vector<intptr_t>{};
       },
       [](intptr_t r) { EXPECT_EQ(r, 2); }},
  };
  // The popup rows need the user interface module. Loading it can leave that module current, so
  // the client game is made current again before the rows run.
  if (!CL_UILoaded()) comtest::CapturePrints([] { CL_InitUI(); });
  MakeCurrent();
  Key_SetCatcher(0);
  RunRows(rows);
  // The rows leave an active connection, an open menu catcher and a waiting message. Later tests
  // must not start with them.
  cls.state = CLS_DISCONNECTED;
  Key_SetCatcher(0);
  clc.binaryMessageLength = clc.binaryMessageOverflowed = 0;
  // Both calls print a label, the value and a line break; the float has six decimals.
  EXPECT_EQ(comtest::CapturePrints([] {
              Sys(CGS_PRINT_INT, W("n="), 5);
              Sys(CGS_PRINT_FLOAT, W("f="), F(1.5f));
            }),
            "n=5\nf=1.500000\n");
}

TEST_F(ClCGameSyscalls, BadNumbersAndSizesAreDropErrors) {
  char buf[16];
  struct Case {
    // A std::function, because some of the calls capture the local buffer.
    std::function<void()> call;
    const char *message;
  };
  // The number in a size message is that of the system call, so a reader can tell which call had
  // the bad argument. The last four cases are numbers with no service: two gaps, one past the last
  // call (179 + 1) and a negative one.
  const Case cases[] = {
      {[] { Sys(CGS_ERROR, W("cgame says no")); }, "cgame says no"},
      {[&] { Sys(CGS_CVAR_STRING, W("cgtest_var"), W(buf), 0); }, "Bad buffer size 0 in cgame system call 6"},
      {[&] { Sys(CGS_ARGV, 0, W(buf), -5); }, "Bad buffer size -5 in cgame system call 9"},
      {[&] { Sys(CGS_FS_READ, W(buf), -1, 1); }, "Bad length -1 in cgame system call 12"},
      {[&] { Sys(CGS_SEND_BINARY_MESSAGE, W(buf), -1); }, "CL_SendBinaryMessage: bad length -1"},
      {[] { Sys(24); }, "Bad cgame system trap: 24"},
      {[] { Sys(104); }, "Bad cgame system trap: 104"},
      {[] { Sys(CGS_LAST + 1); }, "Bad cgame system trap: 180"},
      {[] { Sys(-1); }, "Bad cgame system trap: -1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    // Repeated for each case, because an error leaves the call half way through and the next one
    // needs the client game current again.
    MakeCurrent();
    EXPECT_EQ(DropMessage(c.call), c.message);
  }
}

// The commands the client game asks for, in order, with what the engine
// made of each: config strings change, big ones arrive in pieces.
TEST_F(ClCGameSyscalls, ServerCommandsReachTheClientGameInOrder) {
  const char *const commands[] = {
      "cs 700 \"first\"", "print \"hi\"", "bcs0 701 \"big \"", "bcs1 701 \"middle \"",
      "bcs2 701 \"end\"",   "map_restart",  "disconnect \"gone\"",
  };
  // The commands go in right after the last one received, since the client game asks for them by
  // sequence number and the ring is indexed by it.
  const int first = clc.serverCommandSequence + 1;
  int n = first;
  for (const char *c : commands) {
    Xs_strncpyz(clc.serverCommands[n & (MAX_RELIABLE_COMMANDS - 1)], c, MAX_STRING_CHARS);
    // Ends as the number of the last command stored. A request beyond it is the "not received"
    // error at the end.
    clc.serverCommandSequence = n++;
  }
  // A mark to be wiped: finding 0 here later shows that map_restart cleared the stored user
  // commands.
  cl.cmds[3].serverTime = 77;

  std::vector<std::string> seen;
  // Six of the seven: the last, disconnect, raises an error and is asked for separately below.
  for (int i = first; i < first + 6; i++) {
    const intptr_t act = Sys(CGS_GET_SERVER_COMMAND, i);
    // The answer says whether the module has something to act on. The pieces bcs0 and bcs1 give 0;
    // the last piece gives 1, and the command then reads as a plain "cs" with the joined text "big
    // middle end".
    seen.push_back(std::to_string(act) + " " + Cmd_Arg(0));
    EXPECT_EQ(clc.lastExecutedServerCommand, i);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1 cs", "1 print", "0 bcs0", "0 bcs1", "1 cs", "1 map_restart"}));
  EXPECT_STREQ(CL_ConfigString(700), "first");
  EXPECT_STREQ(CL_ConfigString(701), "big middle end");
  EXPECT_EQ(cl.cmds[3].serverTime, 0);  // map_restart cleared the commands

  comtest::NextInput();
  // Written out here instead of using DropMessage, because the error is of the server disconnect
  // kind and not a drop.
  try {
    comtest::CapturePrints([&] { Sys(CGS_GET_SERVER_COMMAND, first + 6); });
    // Reached only if the call returned, which would mean the disconnect was ignored.
    ADD_FAILURE() << "disconnect raised nothing";
  } catch (const comError_t &e) {
    EXPECT_EQ(e.kind, ERRK_SERVER_DISCONNECT);
    EXPECT_EQ(std::string(Com_LastErrorMessage()), "Server Disconnected - gone");
  }
  MakeCurrent();
  // One past the disconnect, the newest command: asking for it is a mistake of the caller, so it
  // is an error and not a plain 0.
  EXPECT_EQ(DropMessage([&] { Sys(CGS_GET_SERVER_COMMAND, first + 7); }),
            "CL_GetServerCommand: requested a command not received");
}

TEST_F(ClCGameSyscalls, SoundCallsReachTheSoundSystem) {
  sndtest::StartSound("dummy");
  sndtest::SetClientState(CLS_ACTIVE);
  MakeCurrent();
  static const vector3_t at = {10, 20, 30}, velocity = {0, 0, 0};
  static const vector3_t axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // A reference, because the rows are built before the sound is registered. Each row then reads
  // the handle as it stands when the row runs.
  const intptr_t &h = soundHandle;
  std::vector<callRow_t> rows = SoundRows({CGS_S_REGISTER_SOUND, CGS_S_START_LOCAL_SOUND, CGS_S_START_BACKGROUND_TRACK,
                                           CGS_S_FADE_STREAMING_SOUND, CGS_S_STOP_BACKGROUND_TRACK, CGS_S_FADE_ALL_SOUNDS},
                                          "sound/cg/beep.wav");
  const std::vector<callRow_t> more = {
      {CGS_S_SOUND_LENGTH, [&] { return std::vector<intptr_t>{h}; }, [](intptr_t r) { EXPECT_EQ(r, 100); }},
      {CGS_S_START_SOUND, [&] { return std::vector<intptr_t>{W(at), 5, 1, h, 127}; },
       [&](intptr_t) { EXPECT_EQ(ChannelsPlaying(5, h), 1); }},
      {CGS_S_START_SOUND_EX, [&] { return std::vector<intptr_t>{W(at), 6, 1, h, SNDF_PROTECTED, 127}; },
       [&](intptr_t) {
         EXPECT_EQ(ChannelsPlaying(6, h), 1);
         // The count above shows that entity 6 plays the sound on one channel; this finds the
         // channel to see that the extra flag argument was stored.
         for (const channel_t &c : snd.channels) {
           if (c.entnum == 6 && c.thesfx) {
             EXPECT_TRUE(c.flags & SNDF_PROTECTED);
           }
         }
       }},
      {CGS_S_UPDATE_ENTITY_POSITION, Words({7, W(at)}), [](intptr_t) { EXPECT_EQ(snd.entityPositions[7][1], 20); }},
      {CGS_S_RESPATIALIZE, Words({3, W(at), W(axis)}),
       [](intptr_t) {
         EXPECT_EQ(snd.listenerNumber, 3);
         EXPECT_EQ(snd.listenerOrigin[2], 30);
       }},
      {CGS_S_VOICE_AMPLITUDE,
       [] {
         // Written straight into the sound state, so the call can be tested with no voice playing.
         snd.voiceAmplitudes[2] = 77;
         return std::vector<intptr_t>{2};
       },
       [](intptr_t r) { EXPECT_EQ(r, 77); }},
      {CGS_S_CURRENT_SOUND_TIME, nullptr, [](intptr_t r) { EXPECT_EQ(r, S_GetCurrentSoundTime()); }},
      {CGS_S_ADD_LOOPING_SOUND, [&] { return std::vector<intptr_t>{W(at), W(velocity), 1250, h, 255, 0}; },
       [&](intptr_t) {
         // Both kinds of looping sound go into one list: the next row brings the count to 2, and
         // one clearing call empties it.
         ASSERT_EQ(snd.numLoopSounds, 1);
         EXPECT_EQ(snd.loopSounds[0].sfx, &snd_sfx[h]);
       }},
      {CGS_S_ADD_REAL_LOOPING_SOUND, [&] { return std::vector<intptr_t>{W(at), W(velocity), 1250, h, 255}; },
       [](intptr_t) { EXPECT_EQ(snd.numLoopSounds, 2); }},
      {CGS_S_CLEAR_LOOPING_SOUNDS, nullptr, [](intptr_t) { EXPECT_EQ(snd.numLoopSounds, 0); }},
      {CGS_S_START_STREAMING_SOUND, Words({W("sound/cg/beep.wav"), W(""), 9, 2, 0}),
       [](intptr_t) {
         int n = 0;
         // Counts from stream 1, leaving stream 0 out. Exactly one stream with an open file must
         // belong to entity 9.
         for (int i = 1; i < SND_MAX_STREAMS; i++) n += snd.streams[i].file && snd.streams[i].entnum == 9;
         EXPECT_EQ(n, 1);
       }},
      {CGS_S_STOP_STREAMING_SOUND, Words({9}),
       [](intptr_t) {
         for (int i = 1; i < SND_MAX_STREAMS; i++) {
           if (snd.streams[i].file && snd.streams[i].entnum == 9) {
             // Stopping marks the stream and does not close it at once, so the file may still be
             // open here.
             EXPECT_EQ(snd.streams[i].kill, 1);
           }
         }
       }},
      // 2 is no clearing kind: the sounds go on; 0 clears them
      {CGS_S_CLEAR_SOUNDS, Words({2}), [&](intptr_t) { EXPECT_EQ(ChannelsPlaying(5, h), 1); }},
      {CGS_S_CLEAR_SOUNDS, Words({0}), [&](intptr_t) { EXPECT_EQ(ChannelsPlaying(5, h), 0); }},
  };
  // The shared rows go first because they register the sound whose handle the others use.
  rows.insert(rows.end(), more.begin(), more.end());
  RunRows(rows);
  // The rows include a fade of all sounds, whose level would outlast this test; a fade to 1 over
  // no time puts it back.
  S_FadeAllSounds(1, 0, 0);
}

TEST_F(ClCGameSyscalls, CollisionCallsReachTheCollisionModel) {
  InstallRoomMap("maps/cgroom.bsp");
  // The other map comes first, so the expected 4321 is found only if the line is matched by the
  // map's name.
  comtest::Install().WriteBase("hunkusage.dat", "maps/other.bsp 10\nmaps/cgroom.bsp 4321\n");
  // x -8 lies behind the open room, which starts at 0, so inWall is solid. The shift moves the box
  // from 100..150 to 15..65 in x and y, which takes in the point at 40, 40, 32.
  static const vector3_t inRoom = {40, 40, 32}, inWall = {-8, 128, 64}, shift = {-85, -85, 0};
  static const vector3_t noAngles = {0, 0, 0}, mins = {-8, -8, -8}, maxs = {8, 8, 8};
  // The trace runs along x at height 100, above the box's top of 64, so only the far wall at 256
  // can stop it. The moving box is 8 wide on each side, so its centre ends at 248.
  static const vector3_t from = {40, 40, 100}, to = {400, 40, 100};
  static trace_t tr;
  // Makes the check for one expected stopping place, so that the plain and the moved trace share
  // it. Half a unit of tolerance leaves room for a trace that stops just short of the wall.
  auto hitsWallAt = [](float x) {
    return [x](intptr_t) {
      EXPECT_LT(tr.fraction, 1);
      EXPECT_NEAR(tr.endpos[0], x, 0.5f);
    };
  };
  const std::vector<callRow_t> rows = {
      {CGS_CM_LOAD_MAP, Words({W("maps/cgroom.bsp")}),
       [](intptr_t) {
         // The world and the box.
         EXPECT_EQ(CM_NumInlineModels(), 2);
         EXPECT_EQ(com_expectedhunkusage, 4321);  // the map's line of hunkusage.dat
       }},
      {CGS_CM_NUM_INLINE_MODELS, nullptr, [](intptr_t r) { EXPECT_EQ(r, 2); }},
      {CGS_CM_INLINE_MODEL, Words({1}), [](intptr_t r) { EXPECT_EQ(r, CM_InlineModel(1)); }},
      {CGS_CM_POINT_CONTENTS, Words({W(inWall), 0}), [](intptr_t r) { EXPECT_EQ(r, CONTENTS_SOLID); }},
      {CGS_CM_POINT_CONTENTS, Words({W(inRoom), 0}), [](intptr_t r) { EXPECT_EQ(r, 0); }},
      // the inline model's box moved by (-85, -85) takes in the room point
      {CGS_CM_POINT_CONTENTS, [] { return std::vector<intptr_t>{W(inRoom), CM_InlineModel(1)}; },
       [](intptr_t r) { EXPECT_EQ(r, 0); }},
      {CGS_CM_TRANSFORMED_POINT_CONTENTS, [] { return std::vector<intptr_t>{W(inRoom), CM_InlineModel(1), W(shift), W(noAngles)}; },
       [](intptr_t r) { EXPECT_EQ(r, CONTENTS_SOLID); }},
      {CGS_CM_TEMP_BOX_MODEL, Words({W(mins), W(maxs)}),
       [](intptr_t r) {
         // The temporary box reaches from -8 to 8 around the origin, so the origin must lie inside
         // it.
         const vector3_t centre = {0, 0, 0};
         EXPECT_NE(CM_PointContents(centre, (int)r), 0);
       }},
      {CGS_CM_TEMP_CAPSULE_MODEL, Words({W(mins), W(maxs)}), [](intptr_t r) { EXPECT_NE(r, 0); }},
      {CGS_CM_BOX_TRACE, Words({W(&tr), W(from), W(to), W(mins), W(maxs), 0, CONTENTS_SOLID}), hitsWallAt(256 - 8)},
      {CGS_CM_CAPSULE_TRACE, Words({W(&tr), W(from), W(to), W(mins), W(maxs), 0, CONTENTS_SOLID}),
       [](intptr_t) { EXPECT_LT(tr.fraction, 1); }},
      // the world moved 100 units along -x: its wall is met 100 units sooner
      {CGS_CM_TRANSFORMED_BOX_TRACE,
       [] {
         // The far wall moves from 256 to 156, and the centre of the box stops 8 units before it,
         // at 148.
         static const vector3_t back = {-100, 0, 0};
         return std::vector<intptr_t>{W(&tr), W(from), W(to), W(mins), W(maxs), 0, CONTENTS_SOLID, W(back), W(noAngles)};
       },
       hitsWallAt(156 - 8)},
      {CGS_CM_TRANSFORMED_CAPSULE_TRACE,
       [] {
         static const vector3_t back = {-100, 0, 0};
         return std::vector<intptr_t>{W(&tr), W(from), W(to), W(mins), W(maxs), 0, CONTENTS_SOLID, W(back), W(noAngles)};
       },
       [](intptr_t) { EXPECT_LT(tr.fraction, 1); EXPECT_LT(tr.endpos[0], 160); }},
  };
  RunRows(rows);
}

TEST_F(ClCGameSyscalls, FileCallsReachTheFileSystem) {
  RunRows(FileRows({CGS_FS_OPEN, CGS_FS_READ, CGS_FS_WRITE, CGS_FS_CLOSE, CGS_FS_FILE_LIST, CGS_FS_DELETE, true},
                   "save/cgtest"));
}

TEST_F(ClCGameSyscalls, KeyCallsReachTheKeyService) {
  RunRows(KeyRows({CGS_KEY_SET_CATCHER, CGS_KEY_GET_CATCHER, CGS_KEY_SET_OVERSTRIKE, CGS_KEY_GET_OVERSTRIKE,
                   CGS_KEY_SET_BINDING, CGS_KEY_GET_BINDING, CGS_KEY_NAME, CGS_KEY_KEYS_FOR_BINDING, CGS_KEY_IS_DOWN,
                   CGS_KEY_FOR_BINDING, -1, KEYCATCH_CGAME}));
  // The key rows change the insert mode and the catcher, which the engine keeps after the test.
  Key_SetOverstrikeMode(0);
  Key_SetCatcher(0);
}

TEST_F(ClCGameSyscalls, CinematicAndCameraCallsReachThePlayerAndTheCameras) {
  // Five seconds and no path. Started at 1000, the camera answers at 1100 and has ended at 7000,
  // one second after its time is up.
  comtest::Install().WriteBase("cameras/cg.camera", "time 5\n}\n");
  static vector3_t origin, angles;
  static float fov;
  std::vector<callRow_t> rows = CinematicRows({CGS_CIN_PLAY, CGS_CIN_SET_EXTENTS, CGS_CIN_RUN, CGS_CIN_DRAW, CGS_CIN_STOP});
  const std::vector<callRow_t> cameras = {
      {CGS_CAM_LOAD, Words({0, W("cameras/cg.camera")}), [](intptr_t r) { EXPECT_EQ(r, 1); }},
      {CGS_CAM_START, Words({0, 1000}), [](intptr_t) { EXPECT_EQ(cl.cameraMode, 1); }},
      {CGS_CAM_INFO, Words({0, 1000 + 100, W(origin), W(angles), W(&fov)}),
       [](intptr_t r) {
         EXPECT_EQ(r, 1);
         EXPECT_EQ(fov, 90);
       }},
      {CGS_CAM_INFO, Words({0, 1000 + 6000, W(origin), W(angles), W(&fov)}), [](intptr_t r) { EXPECT_EQ(r, 0); }},
      {CGS_CAM_STOP, Words({1}), [](intptr_t) { EXPECT_EQ(cl.cameraMode, 1); }},  // only slot 0 is the view
      {CGS_CAM_STOP, Words({0}), [](intptr_t) { EXPECT_EQ(cl.cameraMode, 0); }},
  };
  // The camera rows follow the cinematic ones, and load, start, sample and stop need this order: a
  // start needs a loaded slot, and the view flag can only be cleared after a start has set it.
  rows.insert(rows.end(), cameras.begin(), cameras.end());
  RunRows(rows);
}

TEST_F(ClCGameSyscalls, PrecompilerCallsReachTheBotLibrary) {
  RunRows(PrecompilerRows({CGS_PC_ADD_GLOBAL_DEFINE, CGS_PC_LOAD_SOURCE, CGS_PC_FREE_SOURCE, CGS_PC_READ_TOKEN,
                           CGS_PC_SOURCE_FILE_AND_LINE, CGS_PC_UNREAD_TOKEN},
                          "scripts/cg.menu"));
}

TEST_F(ClCGameSyscalls, SnapshotCallsCopyTheClientsRecords) {
  static glconfig_t config;
  static gameState_t state;
  static snapshot_t snap;
  static int number, serverTime;
  // Snapshots from an earlier test would otherwise answer for numbers that should be missing, such
  // as 38.
  for (clSnapshot_t &s : cl.snapshots) s.valid = 0;
  cls.glconfig.vidWidth = 123;
  cl.gameState.dataCount = 9;
  // The running count of entities received. Snapshot 40 owns the newest two, 98 and 99.
  cl.parseEntitiesNum = 100;
  // Writes a complete snapshot into the ring place of message n, clearing first what the place
  // held. The last two arguments are the number of its entities and the running number of the
  // first one.
  auto make = [](int n, int time, int entities, int first) {
    clSnapshot_t &s = cl.snapshots[n & PACKET_MASK];
    s = clSnapshot_t{};
    s.valid = 1;
    s.messageNum = n;
    s.serverTime = time;
    s.ping = 40;
    s.serverCommandNum = 7;
    s.numEntities = entities;
    s.parseEntitiesNum = first;
    s.ps.clientNum = 3;
  };
  // Snapshots are made here in several ages and sizes, so that each reason for a short or refused
  // answer is met separately. Number 39 claims 600 entities, and the copy is cut to 512.
  make(40, 2000, 2, 98);
  cl.parseEntities[98].number = 11;
  cl.parseEntities[99].number = 12;
  make(39, 1950, 600, 0);   // more entities than a snapshot holds
  make(20, 1000, 1, 0);     // its entities are still in the ring but it is 20 behind
  make(9, 500, 0, 100);     // 31 behind: too old
  // The newest snapshot is also kept apart from the ring, and the highest number that may be asked
  // for comes from it.
  cl.snap = cl.snapshots[40 & PACKET_MASK];
  const std::vector<callRow_t> rows = {
      {CGS_GET_GLCONFIG, Words({W(&config)}), [](intptr_t) { EXPECT_EQ(memcmp(&config, &cls.glconfig, sizeof(config)), 0); }},
      {CGS_GET_GAMESTATE, Words({W(&state)}), [](intptr_t) { EXPECT_EQ(memcmp(&state, &cl.gameState, sizeof(state)), 0); }},
      {CGS_CURRENT_SNAPSHOT_NUMBER, Words({W(&number), W(&serverTime)}),
       [](intptr_t) {
         EXPECT_EQ(number, 40);
         EXPECT_EQ(serverTime, 2000);
       }},
      {CGS_GET_SNAPSHOT, Words({40, W(&snap)}),
       [](intptr_t r) {
         ASSERT_EQ(r, 1);
         EXPECT_EQ(snap.serverTime, 2000);
         EXPECT_EQ(snap.ping, 40);
         EXPECT_EQ(snap.serverCommandSequence, 7);
         EXPECT_EQ(snap.ps.clientNum, 3);
         ASSERT_EQ(snap.numEntities, 2);
         EXPECT_EQ(snap.entities[0].number, 11);
         EXPECT_EQ(snap.entities[1].number, 12);
       }},
      {CGS_GET_SNAPSHOT, Words({39, W(&snap)}), [](intptr_t r) { EXPECT_EQ(r, 1); EXPECT_EQ(snap.numEntities, 512); }},
      {CGS_GET_SNAPSHOT, Words({38, W(&snap)}), [](intptr_t r) { EXPECT_EQ(r, 0); }},  // never received
      {CGS_GET_SNAPSHOT, Words({20, W(&snap)}), [](intptr_t r) { EXPECT_EQ(r, 1); }},
      {CGS_GET_SNAPSHOT, Words({8, W(&snap)}), [](intptr_t r) { EXPECT_EQ(r, 0); }},  // 32 behind
      {CGS_GET_SNAPSHOT,
       [] {
         // The count moves on by a whole entity ring. Snapshot 20 is still valid in its own ring,
         // but its first entity, number 0, has been overwritten, so the answer turns from 1 to 0.
         cl.parseEntitiesNum = 100 + MAX_PARSE_ENTITIES;  // snapshot 20's entities overwritten
         return std::vector<intptr_t>{20, W(&snap)};
       },
       [](intptr_t r) { EXPECT_EQ(r, 0); }},
  };
  RunRows(rows);
  // A number above the newest cannot have come from the engine, so it is an error, while an old or
  // lost snapshot gives 0.
  EXPECT_EQ(DropMessage([] { Sys(CGS_GET_SNAPSHOT, 41, W(&snap)); }),
            "CL_GetSnapshot: snapshotNumber > cl.snapshot.messageNum");
  MakeCurrent();
  EXPECT_EQ(DropMessage([] {
              usercmd_t cmd;
              // Command 10 is now the newest, so 11 does not exist yet and asking for it is an
              // error too.
              cl.cmdNumber = 10;
              Sys(CGS_GET_USERCMD, 11, W(&cmd));
            }),
            "CL_GetUserCmd: 11 >= 10");
  for (clSnapshot_t &s : cl.snapshots) s.valid = 0;
  cl.parseEntitiesNum = 0;
}

// The stand-in client game through a handler that records the snapshot,
// server-command and user-command calls it makes, with their answers.
struct cgCall_t {
  // The system call number, which tells the three recorded kinds apart.
  int number;
  intptr_t arg;
  intptr_t result;
  int serverTime;  // of a filled snapshot
  // Lets whole lists be compared, so an extra, missing or misplaced call fails the test.
  bool operator==(const cgCall_t &o) const {
    return number == o.number && arg == o.arg && result == o.result && serverTime == o.serverTime;
  }
};
// Global because the handler is a plain function and has no other way to reach the test.
std::vector<cgCall_t> cgCalls;

intptr_t RecordingCGameCalls(intptr_t *args) {
  // The real service runs first, so the record holds its answer and the module sees the same
  // behaviour as without recording. A call that raises an error leaves no record.
  const intptr_t result = CL_CGameSystemCalls(args);
  switch (args[0]) {
    case CGS_GET_SNAPSHOT:
      // The snapshot is read only when the answer is not 0, since otherwise it was not filled. The
      // argument is an address as the module knows it and has to be turned into a pointer first.
      cgCalls.push_back({CGS_GET_SNAPSHOT, args[1], result,
                         result ? static_cast<const snapshot_t *>(VM_ArgToPointer(args[2]))->serverTime : 0});
      break;
    case CGS_GET_SERVER_COMMAND:
    case CGS_GET_USERCMD:
      cgCalls.push_back({(int)args[0], args[1], result, 0});
      break;
    // Other calls are passed on but not noted, so the expected lists hold only the order under
    // test.
    default: break;
  }
  return result;
}

// Found by GoogleTest when two lists differ, so that the message shows calls and answers and not
// raw bytes.
std::ostream &operator<<(std::ostream &os, const cgCall_t &c) {
  return os << "{" << c.number << " " << c.arg << " -> " << c.result << " t" << c.serverTime << "}";
}

TEST_F(ClCGameSyscalls, StandInClientGameTakesSnapshotsInOrderAndReadsUserCommands) {
  InstallRoomMap("maps/cgroom.bsp");
  memset(&cl.gameState, 0, sizeof(cl.gameState));
  const char info[] = "\\mapname\\cgroom";
  // The text starts at offset 1, so offset 0 stays an empty string for all the entries the memset
  // left at 0. The count takes in that first byte and the closing zero.
  memcpy(cl.gameState.stringData + 1, info, sizeof(info));
  cl.gameState.stringOffsets[CFG_SERVERINFO] = 1;
  cl.gameState.dataCount = 1 + sizeof(info);
  for (clSnapshot_t &s : cl.snapshots) s.valid = 0;
  cl.parseEntitiesNum = 0;

  const int s0 = clc.serverCommandSequence;
  // Stores a command at its ring place and makes it the newest, so the calls must go in rising
  // order.
  auto command = [](int n, const char *text) {
    Xs_strncpyz(clc.serverCommands[n & (MAX_RELIABLE_COMMANDS - 1)], text, MAX_STRING_CHARS);
    clc.serverCommandSequence = n;
  };
  command(s0 + 1, "print \"one\"");
  command(s0 + 2, "print \"two\"");
  command(s0 + 3, "print \"three\"");
  // snapshots 6 to 10 received, 8 lost; each carries the newest command number
  const int serverCommands[] = {s0 + 1, s0 + 2, 0, s0 + 3, s0 + 3};
  for (int n = 6; n <= 10; n++) {
    if (n == 8) continue;
    // The index n - 6 picks the matching command number; the 0 in the middle belongs to the lost
    // snapshot 8 and is not used.
    clSnapshot_t &s = cl.snapshots[n & PACKET_MASK];
    s = clSnapshot_t{};
    s.valid = 1;
    s.messageNum = n;
    s.serverTime = 100 * n;
    s.serverCommandNum = serverCommands[n - 6];
    // A point in the open part of the room, clear of the box that starts at 100.
    s.ps.origin[0] = s.ps.origin[1] = 40;
    s.ps.origin[2] = 64;
  }
  // Tells the client game that 10 is the newest, which is where its first frame has to stop.
  cl.snap = cl.snapshots[10 & PACKET_MASK];
  cl.cmdNumber = 50;
  cl.cmds[50 & CMD_MASK].serverTime = 990;

  // From here on the module's calls go through the recording handler. The list is emptied after
  // this, so that nothing from the setup is in it.
  MakeCurrent(RecordingCGameCalls);
  cgCalls.clear();
  comtest::CapturePrints([&] {
    // Starts the module at message 5 with the commands up to s0 counted as done. Snapshot 5 was
    // never stored, so its first request fails.
    VM_Call(vm, CG_INIT, 5, s0, 0, 0);
    VM_Call(vm, CG_DRAW_ACTIVE_FRAME, 1000, 0, 0);
  });
  // Each snapshot is followed at once by the commands it is the first to carry: 6 brings s0 + 1, 7
  // brings s0 + 2. Number 8 is lost and is passed over, 9 brings s0 + 3, and 10 names the same
  // command, so nothing is fetched again. The newest user command is read last.
  const std::vector<cgCall_t> firstFrame = {
      {CGS_GET_SNAPSHOT, 5, 0, 0},         {CGS_GET_SNAPSHOT, 6, 1, 600},   {CGS_GET_SERVER_COMMAND, s0 + 1, 1, 0},
      {CGS_GET_SNAPSHOT, 7, 1, 700},       {CGS_GET_SERVER_COMMAND, s0 + 2, 1, 0},
      {CGS_GET_SNAPSHOT, 8, 0, 0},         {CGS_GET_SNAPSHOT, 9, 1, 900},   {CGS_GET_SERVER_COMMAND, s0 + 3, 1, 0},
      {CGS_GET_SNAPSHOT, 10, 1, 1000},     {CGS_GET_USERCMD, 50, 1, 0},
  };
  EXPECT_EQ(cgCalls, firstFrame);

  // the next frame takes only what is new
  command(s0 + 4, "cs 5 \"five\"");
  clSnapshot_t &next = cl.snapshots[11 & PACKET_MASK];
  // Copied from snapshot 10, so it is already valid and keeps the position in the room; only the
  // number, time and command change.
  next = cl.snap;
  next.messageNum = 11;
  next.serverTime = 1100;
  next.serverCommandNum = s0 + 4;
  // Without this the newest number would still be 10 and the frame would have nothing new to take.
  cl.snap = next;
  cl.cmdNumber = 51;
  cgCalls.clear();
  comtest::CapturePrints([] { VM_Call(vm, CG_DRAW_ACTIVE_FRAME, 1100, 0, 0); });
  // One call of each kind: the old snapshots and commands are not asked for again.
  const std::vector<cgCall_t> secondFrame = {
      {CGS_GET_SNAPSHOT, 11, 1, 1100}, {CGS_GET_SERVER_COMMAND, s0 + 4, 1, 0}, {CGS_GET_USERCMD, 51, 1, 0}};
  EXPECT_EQ(cgCalls, secondFrame);
  // Fetching the "cs" command is what changes the config string, before the module acts on it.
  EXPECT_STREQ(CL_ConfigString(5), "five");
  // Back to the plain handler, so that later calls are no longer recorded.
  MakeCurrent();
  for (clSnapshot_t &s : cl.snapshots) s.valid = 0;
}

}  // namespace
