// The screen through a recording renderer table: what each connection state
// draws, full-screen menus, stereo fields, nested updates, characters at the
// top edge, text with shadows, the debug graph, the dropped-down console
// with its input line and the chat prompt.
#include "client/cl_scr.h"
#include "support/cl_console_support.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using cltest::Calls;
typedef std::vector<std::string> Log;

std::string F(float v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", v);
  return text;
}

// Every slot the screen reaches records itself.
refexport_t RecordingRenderer(refexport_t real) {
  refexport_t t = real;
  t.BeginFrame = [](int stereo) { Calls().push_back("begin " + std::to_string(stereo)); };
  t.EndFrame = [](int *, int *) { Calls().push_back("end"); };
  t.SetColor = [](const float *c) {
    Calls().push_back(c ? "color " + F(c[0]) + " " + F(c[1]) + " " + F(c[2]) + " " + F(c[3]) : "color null");
  };
  t.StretchPic = [](float x, float y, float w, float h, float s1, float t1, float s2, float t2, qhandle_t shader) {
    Calls().push_back("pic " + F(x) + " " + F(y) + " " + F(w) + " " + F(h) + " " + F(s1) + " " + F(t1) + " " +
                      F(s2) + " " + F(t2) + " " + std::to_string(shader));
  };
  return t;
}

// The pictures of one shader, as "x y" of each.
Log PicsOf(qhandle_t shader) {
  Log out;
  const std::string tail = " " + std::to_string(shader);
  for (const std::string &c : Calls()) {
    if (c.compare(0, 4, "pic ") || c.size() < tail.size() || c.compare(c.size() - tail.size(), tail.size(), tail)) continue;
    std::istringstream in(c.substr(4));
    std::string x, y;
    in >> x >> y;
    out.push_back(x + " " + y);
  }
  return out;
}

// The character whose glyph a recorded picture of the character set shows.
int GlyphOf(const std::string &call) {
  std::istringstream in(call.substr(4));
  float x, y, w, h, s1, t1;
  in >> x >> y >> w >> h >> s1 >> t1;
  return (int)(t1 * 16 + 0.5f) * 16 + (int)(s1 * 16 + 0.5f);
}

class Screen : public ::testing::Test, protected cltest::ClientFixture {
 protected:
  static void SetUpTestSuite() { Start(); }
  void SetUp() override {
    Enter();
    saved = re;
    re = RecordingRenderer(saved);
    savedConfig = cls.glconfig;
    savedShaders = {cls.charSetShader, cls.whiteShader, cls.consoleShader, cls.consoleShader2};
    cls.charSetShader = 11;  // told apart in the records
    cls.whiteShader = 12;
    cls.consoleShader = 13;
    cls.consoleShader2 = 14;
    cls.glconfig.vidWidth = 640;
    cls.glconfig.vidHeight = 480;
    cls.glconfig.stereo = 0;
    Con_CheckResize();
    Con_Close();
    con.displayFrac = 0;
    con.completionHighlight = 0;
    cls.state = CLS_ACTIVE;
    cls.keyCatchers = 0;
    Calls().clear();
  }
  void TearDown() override {
    re = saved;
    cls.glconfig = savedConfig;
    cls.charSetShader = savedShaders[0];
    cls.whiteShader = savedShaders[1];
    cls.consoleShader = savedShaders[2];
    cls.consoleShader2 = savedShaders[3];
    Con_CheckResize();
    Cvar_Set2("con_drawnotify", "0", 1);
    Cvar_Set2("debuggraph", "0", 1);
    Leave();
  }
  static bool Has(const std::string &call) {
    for (const std::string &c : Calls()) {
      if (c == call) return true;
    }
    return false;
  }
  refexport_t saved;
  glconfig_t savedConfig;
  std::vector<qhandle_t> savedShaders;
};

TEST_F(Screen, EachConnectionStateDrawsItsLayers) {
  struct row_t {
    int state;
    Log want;
  } rows[] = {
      {CLS_DISCONNECTED, {"begin 0", "ui menu 1"}},
      {CLS_CONNECTING, {"begin 0", "ui refresh", "ui connect 0"}},
      {CLS_CHALLENGING, {"begin 0", "ui refresh", "ui connect 0"}},
      {CLS_CONNECTED, {"begin 0", "ui refresh", "ui connect 0"}},
      {CLS_LOADING, {"begin 0", "cg draw 0", "ui refresh", "ui connect 1"}},
      {CLS_PRIMED, {"begin 0", "cg draw 0", "ui refresh", "ui connect 1"}},
      {CLS_ACTIVE, {"begin 0", "cg draw 0"}},
  };
  for (const row_t &r : rows) {
    cls.state = static_cast<connState_t>(r.state);
    cls.keyCatchers = KEYCATCH_CGAME;  // no full-screen console while disconnected
    Calls().clear();
    SCR_UpdateScreen();
    Log want = r.want;
    want.push_back("end");
    EXPECT_EQ(Calls(), want) << "state " << r.state;
  }
  // The menu over the game, then the console over everything.
  cls.state = CLS_ACTIVE;
  cls.keyCatchers = KEYCATCH_UI;
  Calls().clear();
  SCR_UpdateScreen();
  EXPECT_EQ(Calls(), (Log{"begin 0", "cg draw 0", "ui refresh", "end"}));
}

TEST_F(Screen, AFullScreenMenuHidesTheStateLayersButNotTheConsole) {
  cltest::UiAnswers().fullScreen = 1;
  cls.state = CLS_ACTIVE;
  Con_ToggleConsole_f();
  con.displayFrac = 0.5f;
  SCR_UpdateScreen();
  EXPECT_FALSE(Has("cg draw 0"));
  EXPECT_FALSE(PicsOf(cls.consoleShader).empty());
  Con_Close();
}

TEST_F(Screen, StereoDrawsTwoFieldsAndEndsTheFrameOnce) {
  cls.glconfig.stereo = 1;
  SCR_UpdateScreen();
  EXPECT_EQ(Calls(), (Log{"begin 1", "cg draw 1", "begin 2", "cg draw 2", "end"}));
}

intptr_t NestingUi(intptr_t cmd, intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5,
                   intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9, intptr_t a10, intptr_t a11, intptr_t a12,
                   intptr_t a13, intptr_t a14, intptr_t a15) {
  if (cmd == UI_REFRESH) SCR_UpdateScreen();  // as a module's system call may
  return cltest::UiEntry(cmd, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15);
}

TEST_F(Screen, ANestedUpdateDrawsNothing) {
  uivm->entryPoint = NestingUi;
  cls.state = CLS_CONNECTING;
  SCR_UpdateScreen();
  EXPECT_EQ(Calls(), (Log{"begin 0", "ui refresh", "ui connect 0", "end"}));
  Calls().clear();
  SCR_UpdateScreen();  // the guard is free again
  EXPECT_EQ(Calls().size(), 4u);
}

TEST_F(Screen, CharactersAtTheTopEdgeAndTextWithShadows) {
  cls.glconfig.vidWidth = 1280;  // x scale 2, y scale 1
  const std::string glyphA = " 0.0625 0.25 0.125 0.3125 " + std::to_string(cls.charSetShader);
  SCR_DrawChar(10, -16, 16, 'A');
  SCR_DrawChar(10, -17, 16, 'A');
  SCR_DrawChar(10, 0, 16, ' ');
  SCR_DrawSmallChar(3, -16, 'A');
  SCR_DrawSmallChar(3, -17, 'A');
  SCR_DrawSmallChar(3, 0, ' ');
  EXPECT_EQ(Calls(), (Log{"pic 20 -16 32 16" + glyphA, "pic 3 -16 8 16" + glyphA}));

  Calls().clear();
  const float white[4] = {1, 1, 1, 0.5f};
  SCR_DrawStringExt(10, 20, 16, "^1a^*b", white, 0);
  ASSERT_EQ(Calls().size(), 9u);
  EXPECT_EQ(Calls()[0], "color 0 0 0 0.5");
  EXPECT_EQ(Calls()[1].substr(0, 16), "pic 24 22 32 16 ");  // the shadow, 2 units down and right
  EXPECT_EQ(Calls()[2].substr(0, 16), "pic 56 22 32 16 ");
  EXPECT_EQ(Calls()[3], "color 1 1 1 0.5");
  EXPECT_EQ(Calls()[4], "color 1 0 0 0.5");
  EXPECT_EQ(GlyphOf(Calls()[5]), 'a');
  EXPECT_EQ(Calls()[6], "color 1 1 1 0.5");  // "^*": the given colour
  EXPECT_EQ(Calls()[7].substr(0, 16), "pic 52 20 32 16 ");
  EXPECT_EQ(Calls()[8], "color null");
  Calls().clear();
  SCR_DrawSmallString(0, 0, "^2x", white, 1);  // forced: escapes change nothing
  EXPECT_EQ(Calls().front(), "color 1 1 1 0.5");
  EXPECT_EQ(Calls().back(), "color null");
  EXPECT_EQ(Calls().size(), 3u);
}

TEST_F(Screen, TheDebugGraphWrapsNegativeValues) {
  Cvar_Set2("debuggraph", "1", 1);
  Cvar_Set2("graphheight", "32", 1);
  SCR_DebugGraph(-5, 3);
  SCR_DebugGraph(40, 0);
  SCR_UpdateScreen();
  const std::string white = " 0 0 0 0 " + std::to_string(cls.whiteShader);
  EXPECT_TRUE(Has("pic 0 448 640 32" + white));      // the black background
  EXPECT_TRUE(Has("pic 639 472 1 8" + white));       // 40 wraps to 8
  EXPECT_TRUE(Has("pic 638 453 1 27" + white));      // -5 wraps to 27
  Cvar_Set2("graphheight", "0", 1);  // no room for bars: nothing, and no crash
  Calls().clear();
  SCR_UpdateScreen();
  EXPECT_EQ(Calls().size(), 3u);
}

TEST_F(Screen, TheDroppedConsoleQueuesItsInputLineBeforeTheScrollBack) {
  for (int i = 0; i < 60; i++) CL_ConsolePrint("^2scroll-back text\n");
  Con_ToggleConsole_f();
  con.displayFrac = 0.5f;
  for (char c : std::string("kt")) Field_CharEvent(&key_consoleField, c);
  cls.realtime = 0;  // the cursor shows
  SCR_UpdateScreen();
  // Background, logo and the line below them, in the virtual screen.
  EXPECT_EQ(PicsOf(cls.consoleShader), Log{"0 0"});
  EXPECT_EQ(PicsOf(cls.consoleShader2), Log{"192 70"});
  EXPECT_TRUE(Has("pic 0 238 640 1.25 0 0 0 0 " + std::to_string(cls.whiteShader)));

  // The glyphs in the order they were queued: the version at the bottom
  // right, the input line (']', "kt", the cursor), then the text rows.
  std::string order;
  std::vector<std::string> where;
  for (const std::string &c : Calls()) {
    if (c.compare(0, 4, "pic ") || c.compare(c.size() - std::to_string(cls.charSetShader).size() - 1, std::string::npos,
                                             " " + std::to_string(cls.charSetShader))) {
      continue;
    }
    order += (char)GlyphOf(c);
    std::istringstream in(c.substr(4));
    std::string x, y;
    in >> x >> y;
    where.push_back(x + " " + y);
  }
  const std::string version = ENGINE_VERSION;
  std::string versionGlyphs;
  for (char c : version) {
    if (c != ' ') versionGlyphs += c;
  }
  ASSERT_EQ(order.substr(0, versionGlyphs.size()), versionGlyphs);
  EXPECT_EQ(where[0], std::to_string(640 - 168) + " 216");
  EXPECT_EQ(order.substr(versionGlyphs.size(), 4), "]kt\n");
  EXPECT_EQ(where[versionGlyphs.size()], "8 208");
  EXPECT_EQ(where[versionGlyphs.size() + 3], "32 208");  // the cursor after "kt"
  EXPECT_EQ(order.substr(versionGlyphs.size() + 4, 4), "scro");
  EXPECT_EQ(where[versionGlyphs.size() + 4], "8 192");
  Con_Close();
}

TEST_F(Screen, TheCompletionHighlightMarksTheCompletedPart) {
  Con_ToggleConsole_f();
  con.displayFrac = 1.0f;
  std::strcpy(key_consoleField.buffer, "\\kt_alphabet 5");
  con.completionHighlight = 7;
  SCR_UpdateScreen();
  EXPECT_TRUE(Has("color 0.5 0.5 0.2 0.45"));
  EXPECT_TRUE(Has("pic 72 450 40 14 0 0 0 0 " + std::to_string(cls.whiteShader)));
  Con_Close();
}

// The glyphs drawn since the calls were cleared, as "<char> <x> <y>": the
// small characters (8 wide) and the big ones apart.
void GlyphsDrawn(Log *small, Log *big) {
  for (const std::string &c : Calls()) {
    if (c.compare(0, 4, "pic ")) continue;
    std::istringstream in(c.substr(4));
    float x, y, w;
    in >> x >> y >> w;
    (w == 8 ? small : big)->push_back(std::string(1, (char)GlyphOf(c)) + " " + F(x) + " " + F(y));
  }
}

TEST_F(Screen, NotifyLinesAndTheChatPrompt) {
  Cvar_Set2("con_drawnotify", "1", 1);
  cls.realtime = 100000;
  CL_ConsolePrint("^3note\n");
  CL_ConsolePrint("[skipnotify]quiet\n");
  Cmd_ExecuteString("clMessageMode3");
  SCR_UpdateScreen();
  Log small, big;
  GlyphsDrawn(&small, &big);
  EXPECT_EQ(small, (Log{"n 8 0", "o 16 0", "t 24 0", "e 32 0"}));
  ASSERT_GE(big.size(), 13u * 2);
  // "say_fireteam:" in large characters at (8, 16), shadow first; the field follows at 16n + 32.
  EXPECT_EQ(big[0], "s 10 18");
  EXPECT_EQ(big[13], "s 8 16");
  EXPECT_TRUE(Has("color 1 1 0 1"));
  for (char c : std::string("ok")) Field_CharEvent(&con_chatField, c);
  Calls().clear();
  SCR_UpdateScreen();
  bool fieldSeen = false;
  for (const std::string &c : Calls()) {
    if (!c.compare(0, 14, "pic 240 16 16 ")) fieldSeen = GlyphOf(c) == 'o';
  }
  EXPECT_TRUE(fieldSeen);
  Cmd_ExecuteString("clMessageMode3");
}

// Without con_drawnotify (its default) the notify lines stay hidden, but the
// chat line being typed shows at the top.
TEST_F(Screen, TheChatPromptShowsWithoutNotifyLines) {
  cls.realtime = 100000;
  CL_ConsolePrint("note\n");
  Cmd_ExecuteString("clMessageMode");
  SCR_UpdateScreen();
  Log small, big;
  GlyphsDrawn(&small, &big);
  EXPECT_EQ(small, Log{});
  // "say:" in large characters at (8, 0), shadow first.
  ASSERT_GE(big.size(), 8u);
  EXPECT_EQ(big[0], "s 10 2");
  EXPECT_EQ(big[4], "s 8 0");
  Cmd_ExecuteString("clMessageMode");
}

}  // namespace
