// The client game's system calls entered the way the module enters them
// (VM_DllSyscall with cgame current): renderer calls reach a recording
// renderer table, engine calls their services, bad numbers and sizes are
// drop errors; reliable server commands reach the client game in order.
#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"
#include "core/vm.h"
#include "interfaces/cgame_api.h"
#include "platform/sys.h"
#include "support/com_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

intptr_t W(const void *p) { return reinterpret_cast<intptr_t>(p); }
intptr_t F(float f) { return VM_FloatToWord(f); }

intptr_t Sys(intptr_t n, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0,
             intptr_t a5 = 0, intptr_t a6 = 0, intptr_t a7 = 0, intptr_t a8 = 0, intptr_t a9 = 0,
             intptr_t a10 = 0, intptr_t a11 = 0) {
  return VM_DllSyscall(n, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, 0, 0, 0, 0);
}

std::vector<std::string> g_log;
void Log(const std::string &s) { g_log.push_back(s); }
std::string N(double v) { return std::to_string((long long)v); }
std::string S(const char *s) { return s ? s : "(null)"; }

// Every slot the client game reaches records its name and its key words.
refexport_t RecordingRenderer() {
  refexport_t t = {};
  t.RegisterModel = [](const char *n) { Log("RegisterModel " + S(n)); return 11; };
  t.RegisterSkin = [](const char *n) { Log("RegisterSkin " + S(n)); return 12; };
  t.RegisterShader = [](const char *n) { Log("RegisterShader " + S(n)); return 13; };
  t.RegisterShaderNoMip = [](const char *n) { Log("RegisterShaderNoMip " + S(n)); return 14; };
  t.RegisterFont = [](const char *n, int size, fontInfo_t *) { Log("RegisterFont " + S(n) + " " + N(size)); };
  t.LoadWorldMap = [](const char *n) { Log("LoadWorldMap " + S(n)); };
  t.GetSkinModel = [](qhandle_t skin, const char *type, char *) { Log("GetSkinModel " + N(skin) + " " + S(type)); return 15; };
  t.GetShaderFromModel = [](qhandle_t m, int surface) { Log("GetShaderFromModel " + N(m) + " " + N(surface)); return 16; };
  t.ClearScene = [] { Log("ClearScene"); };
  t.AddRefEntityToScene = [](const refEntity_t *) { Log("AddRefEntityToScene"); };
  t.AddPolyToScene = [](qhandle_t s, int n, const polyVert_t *) { Log("AddPolyToScene " + N(s) + " " + N(n)); };
  t.AddPolysToScene = [](qhandle_t s, int n, const polyVert_t *, int polys) {
    Log("AddPolysToScene " + N(s) + " " + N(n) + " " + N(polys));
  };
  t.AddLightToScene = [](const vector3_t o, float radius, float, float r, float, float, qhandle_t s, int flags) {
    Log("AddLightToScene " + N(o[0]) + " " + N(radius) + " " + N(r) + " " + N(s) + " " + N(flags));
  };
  t.AddCoronaToScene = [](const vector3_t o, float, float, float, float scale, int id, int visible) {
    Log("AddCoronaToScene " + N(o[0]) + " " + N(scale) + " " + N(id) + " " + N(visible));
  };
  t.SetFog = [](int slot, int a, int b, float r, float, float, float density) {
    Log("SetFog " + N(slot) + " " + N(a) + " " + N(b) + " " + N(r) + " " + N(density));
  };
  t.RenderScene = [](const refView_t *) { Log("RenderScene"); };
  t.SaveViewParms = [] { Log("SaveViewParms"); };
  t.RestoreViewParms = [] { Log("RestoreViewParms"); };
  t.SetColor = [](const float *rgba) { Log("SetColor " + N(rgba[0])); };
  t.StretchPic = [](float x, float y, float w, float h, float, float, float, float t2, qhandle_t s) {
    Log("StretchPic " + N(x) + " " + N(y) + " " + N(w) + " " + N(h) + " " + N(t2) + " " + N(s));
  };
  t.RotatedPic = [](float x, float, float, float, float, float, float, float, qhandle_t s, float angle) {
    Log("RotatedPic " + N(x) + " " + N(s) + " " + N(angle));
  };
  t.StretchPicGradient = [](float x, float, float, float, float, float, float, float, qhandle_t s,
                            const float *color, int type) {
    Log("StretchPicGradient " + N(x) + " " + N(s) + " " + N(color[0]) + " " + N(type));
  };
  t.Add2DPolys = [](const polyVert_t *, int n, qhandle_t s) { Log("Add2DPolys " + N(n) + " " + N(s)); };
  t.MarkFragments = [](float o, const vector3_t *, const vector3_t, int maxPoints, float *, int maxFragments,
                       markFragment_t *) {
    Log("MarkFragments " + N(o) + " " + N(maxPoints) + " " + N(maxFragments));
    return 3;
  };
  t.ProjectDecal = [](qhandle_t s, int n, const vector3_t *, const float *, const float *, int life, int fade) {
    Log("ProjectDecal " + N(s) + " " + N(n) + " " + N(life) + " " + N(fade));
  };
  t.ClearDecals = [] { Log("ClearDecals"); };
  t.LerpTag = [](orientation_t *, const refEntity_t *, const char *tag, int start) {
    Log("LerpTag " + S(tag) + " " + N(start));
    return 17;
  };
  t.ModelBounds = [](qhandle_t m, vector3_t, vector3_t) { Log("ModelBounds " + N(m)); };
  t.RemapShader = [](const char *a, const char *b, const char *c) { Log("RemapShader " + S(a) + " " + S(b) + " " + S(c)); };
  t.GetEntityToken = [](char *, int size) { Log("GetEntityToken " + N(size)); return 1; };
  t.AddPolyBufferToScene = [](polyBuffer_t *) { Log("AddPolyBufferToScene"); };
  t.SetGlobalFog = [](int restore, int duration, float r, float, float, float depth) {
    Log("SetGlobalFog " + N(restore) + " " + N(duration) + " " + N(r) + " " + N(depth));
  };
  t.InPVS = [](const vector3_t a, const vector3_t) { Log("InPVS " + N(a[0])); return 1; };
  t.LoadDynamicShader = [](const char *n, const char *text) { Log("LoadDynamicShader " + S(n) + " " + S(text)); return 1; };
  t.RenderToTexture = [](int id, int x, int y, int w, int h) {
    Log("RenderToTexture " + N(id) + " " + N(x) + " " + N(y) + " " + N(w) + " " + N(h));
  };
  t.GetTextureId = [](const char *n) { Log("GetTextureId " + S(n)); return 18; };
  t.Finish = [] { Log("Finish"); };
  return t;
}

class ClCGameSyscalls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    comtest::StartEngine("+set developer 0");
  }
  void SetUp() override {
    MakeCurrent();
    g_log.clear();
  }
  // A freed slot leaves no module current; the next call then leaves the
  // client game current rather than going back to the user interface.
  static void MakeCurrent() {
    VM_Free(VM_Create("cgame", CL_CGameSystemCalls));
    vm = VM_Create("cgame", CL_CGameSystemCalls);
    ASSERT_NE(vm, nullptr);
    ASSERT_NE(vm->dllHandle, nullptr);
    VM_Call(vm, CG_SHUTDOWN);
  }
  // The drop error's text, or "<no error>".
  static std::string DropMessage(const std::function<void()> &fn) {
    comtest::NextInput();
    try {
      comtest::CapturePrints(fn);
    } catch (const comError_t &e) {
      if (e.kind != ERRK_DROP) return "<error kind " + std::to_string(e.kind) + ">";
      return Com_LastErrorMessage();
    }
    return "<no error>";
  }
  static vm_t *vm;
};
vm_t *ClCGameSyscalls::vm;

TEST_F(ClCGameSyscalls, RendererCallsReachTheirSlots) {
  const refexport_t saved = re;
  re = RecordingRenderer();
  const float v[3] = {5, 6, 7}, color[4] = {2, 0, 0, 1};
  char buf[64];
  struct Row {
    int number;
    std::vector<intptr_t> words;
    const char *logged;
    intptr_t answer;
  };
  const Row rows[] = {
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
  };
  for (const Row &r : rows) {
    SCOPED_TRACE("call " + std::to_string(r.number));
    g_log.clear();
    intptr_t w[11] = {};
    for (size_t i = 0; i < r.words.size(); i++) w[i] = r.words[i];
    EXPECT_EQ(Sys(r.number, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10]), r.answer);
    EXPECT_EQ(g_log, std::vector<std::string>{r.logged});
  }
  // without a renderer the calls do nothing and answer 0
  re = refexport_t{};
  g_log.clear();
  for (const Row &r : rows) EXPECT_EQ(Sys(r.number, W(buf), W(buf), W(buf)), 0) << r.number;
  EXPECT_TRUE(g_log.empty());
  re = saved;
}

TEST_F(ClCGameSyscalls, EngineCallsReachTheirServices) {
  char buf[64];
  Sys(CGS_CVAR_SET, W("cgtest_var"), W("41"));
  EXPECT_EQ(Cvar_IntegerValue("cgtest_var"), 41);
  Sys(CGS_CVAR_STRING, W("cgtest_var"), W(buf), sizeof(buf));
  EXPECT_STREQ(buf, "41");
  Cmd_Tokenize("say hello there");
  EXPECT_EQ(Sys(CGS_ARGC), 3);
  Sys(CGS_ARGV, 2, W(buf), sizeof(buf));
  EXPECT_STREQ(buf, "there");
  Sys(CGS_ARGS, W(buf), sizeof(buf));
  EXPECT_STREQ(buf, "hello there");
  EXPECT_EQ(Sys(CGS_MILLISECONDS), Sys_Milliseconds());
  EXPECT_NE(comtest::CapturePrints([] { Sys(CGS_PRINT, W("from cgame\n")); }).find("from cgame"), std::string::npos);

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
  EXPECT_EQ(Sys(CGS_GET_USERCMD, 100 - CMD_BACKUP, W(&cmd)), 0);  // too old
  EXPECT_EQ(Sys(CGS_NOP_163), 0);
  EXPECT_EQ(Sys(CGS_NOP_173), 0);
}

TEST_F(ClCGameSyscalls, BadNumbersAndSizesAreDropErrors) {
  char buf[16];
  struct Case {
    std::function<void()> call;
    const char *message;
  };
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
  const int first = clc.serverCommandSequence + 1;
  int n = first;
  for (const char *c : commands) {
    Xs_strncpyz(clc.serverCommands[n & (MAX_RELIABLE_COMMANDS - 1)], c, MAX_STRING_CHARS);
    clc.serverCommandSequence = n++;
  }
  cl.cmds[3].serverTime = 77;

  std::vector<std::string> seen;
  for (int i = first; i < first + 6; i++) {
    const intptr_t act = Sys(CGS_GET_SERVER_COMMAND, i);
    seen.push_back(std::to_string(act) + " " + Cmd_Arg(0));
    EXPECT_EQ(clc.lastExecutedServerCommand, i);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1 cs", "1 print", "0 bcs0", "0 bcs1", "1 cs", "1 map_restart"}));
  EXPECT_STREQ(CL_ConfigString(700), "first");
  EXPECT_STREQ(CL_ConfigString(701), "big middle end");
  EXPECT_EQ(cl.cmds[3].serverTime, 0);  // map_restart cleared the commands

  comtest::NextInput();
  try {
    comtest::CapturePrints([&] { Sys(CGS_GET_SERVER_COMMAND, first + 6); });
    ADD_FAILURE() << "disconnect raised nothing";
  } catch (const comError_t &e) {
    EXPECT_EQ(e.kind, ERRK_SERVER_DISCONNECT);
    EXPECT_EQ(std::string(Com_LastErrorMessage()), "Server Disconnected - gone");
  }
  MakeCurrent();
  EXPECT_EQ(DropMessage([&] { Sys(CGS_GET_SERVER_COMMAND, first + 7); }),
            "CL_GetServerCommand: requested a command not received");
}

}  // namespace
