// System console window: the log, the command line, Copy/Clear/Quit, the
// error box and the modal loop, checked on the window's framebuffer (under
// Xvfb; skipped without a display); the terminal beside it and without it.
#include "platform/syscon.h"

#include "platform/events.h"
#include "platform/sys.h"
#include "support/net_support.h"
#include "support/process.h"
#include "support/sdl_leak_suppressions.h"
#include "support/stdin_pipe.h"
#include "support/syscon_png.h"
#include "support/temp_install.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string LogText() {
  std::string all;
  for (int i = 0; i < SysCon_LogLineCount(); i++) all += std::string(SysCon_LogLine(i)) + "|";
  return all;
}

TEST(SysConsolePrint, LinesWithoutEscapesAndLineEnds) {
  struct {
    const char *name;
    std::vector<const char *> prints;
    const char *log;
  } cases[] = {
      {"escapes and CR LF", {"a^1b^^c\r\nd"}, "ab^c|d|"},
      {"two line feeds", {"\n\n"}, ""},
      {"lone CR ends a line", {"x\ry\n"}, "x|y|"},
      {"caret at the end dropped", {"end^"}, "end|"},
      {"escape of a line end drops both", {"p^\nq\n"}, "pq|"},
      {"a line printed in pieces", {"Loading ", "map", "...\n", "next\n"}, "Loading map...|next|"},
      {"empty and null", {"", nullptr, "z\n"}, "z|"},
  };
  for (const auto &c : cases) {
    Sys_DestroyConsole();
    for (const char *p : c.prints) Sys_ConsolePrint(p);
    EXPECT_EQ(LogText(), c.log) << c.name;
  }
  Sys_DestroyConsole();
}

TEST(SysConsolePrint, KeepsTheLast4096Lines) {
  Sys_DestroyConsole();
  for (int i = 0; i < 5000; i++) Sys_ConsolePrint(("line " + std::to_string(i) + "\n").c_str());
  ASSERT_EQ(SysCon_LogLineCount(), 4096);
  EXPECT_STREQ(SysCon_LogLine(0), "line 904");
  EXPECT_STREQ(SysCon_LogLine(4095), "line 4999");
  Sys_ClearViewlog_f();
  EXPECT_EQ(SysCon_LogLineCount(), 0);
  Sys_DestroyConsole();
}

// Video that cannot start, SDL's drivers without a screen, and no display
// named at all (video then not even tried), whether the console starts video
// itself or finds it running: no window, nothing said (the terminal is the
// console; a message box could not show), video left as it was found.
TEST(SysConsoleHeadless, NoDisplayLeavesTheTerminal) {
  const struct {
    const char *driver;  // null: neither a driver nor a display named
    bool videoRunning;
  } cases[] = {{"no-such-driver", false}, {"dummy", false}, {"offscreen", false}, {"dummy", true}, {nullptr, false}};
  const char *display = getenv("DISPLAY");
  const std::string savedDisplay = display ? display : "";
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.driver ? c.driver : "nothing named") + (c.videoRunning ? ", video running" : ""));
    if (c.driver) {
      setenv("SDL_VIDEODRIVER", c.driver, 1);
    } else {
      for (const char *name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(name);
    }
    ASSERT_EQ(SDL_Init(c.videoRunning ? SDL_INIT_VIDEO : 0), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Sys_CreateConsole());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(SysCon_IsCreated());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO) != 0, c.videoRunning);
    Sys_ShowConsole(1, true);
    SysCon_RunUntilClosed();  // returns at once
    Sys_ConsolePrint("still logged\n");
    EXPECT_EQ(LogText(), "still logged|");
    Sys_DestroyConsole();
    SDL_Quit();
  }
  if (!savedDisplay.empty()) setenv("DISPLAY", savedDisplay.c_str(), 1);
}

TEST(SysConsoleHeadless, TheClientNeverReadsStandardInput) {
  StdinPipe in;
  ASSERT_TRUE(in.Ok());
  ASSERT_TRUE(in.Write("quit\n"));
  EXPECT_EQ(Sys_ConsoleInput(), nullptr);
  char buf[8] = {};
  EXPECT_EQ(read(STDIN_FILENO, buf, sizeof(buf)), 5) << "the line is still there";
}

// What goes to the terminal (a file here, so no ANSI colours): colour
// escapes dropped, every control byte but line end, tab and a carriage
// return that begins the print becomes '?'; bytes past ASCII are text. The
// log is unchanged.
TEST(SysTerminal, PrintsReachStandardOutputWithoutControlBytes) {
  const struct {
    const char *text, *out, *log;
  } cases[] = {
      {"plain line\n", "plain line\n", "plain line|"},
      {"^1red ^^caret\tand tab\n", "red ^caret\tand tab\n", "red ^caret\tand tab|"},
      {"\x1b[2J\x1b[31mname\n", "?[2J?[31mname\n", "\x1b[2J\x1b[31mname|"},
      {"bell\x07 back\x08 del\x7f \x01\x1f\n", "bell? back? del? ??\n", "bell\x07 back\x08 del\x7f \x01\x1f|"},
      {"cr\rover\r\n", "cr?over?\n", "cr|over|"},
      {"\r  15.0%", "\r  15.0%", "  15.0%|"},
      {"caf\xc3\xa9\n", "caf\xc3\xa9\n", "caf\xc3\xa9|"},
  };
  for (const auto &c : cases) {
    Sys_DestroyConsole();
    testing::internal::CaptureStdout();
    Sys_Print(c.text);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.text;
    EXPECT_EQ(LogText(), c.log) << c.text;
  }
  Sys_DestroyConsole();
}

TEST(SysTerminal, AClosedStandardOutputDoesNotEndTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        signal(SIGPIPE, SIG_DFL);
        Sys_InstallQuitSignals();
        int fds[2];
        if (pipe(fds) != 0) _exit(2);
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        Sys_Print("nobody reads this\n");
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SysConsoleHeadless, StandardInputLines) {
  StdinPipe in;
  ASSERT_TRUE(in.Ok());
  EXPECT_EQ(SysCon_StdinInput(), nullptr);  // nothing yet, and no blocking
  ASSERT_TRUE(in.Write("status\r\nmap rooms\nparti"));
  EXPECT_STREQ(SysCon_StdinInput(), "status\n");
  EXPECT_STREQ(SysCon_StdinInput(), "map rooms\n");
  EXPECT_EQ(SysCon_StdinInput(), nullptr);
  ASSERT_TRUE(in.Write("al\n"));
  ASSERT_TRUE(in.Write(std::string(3000, 'x')));
  ASSERT_TRUE(in.Write("\nlast"));
  EXPECT_STREQ(SysCon_StdinInput(), "partial\n");
  EXPECT_EQ(SysCon_StdinInput(), std::string(1023, 'x') + "\n");
  in.Close();  // end of input completes the last line
  EXPECT_STREQ(SysCon_StdinInput(), "last\n");
  EXPECT_EQ(SysCon_StdinInput(), nullptr);
}

class SysConsoleWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { nettest::InitCore(); }
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(0), 0);
    ASSERT_TRUE(Sys_CreateConsole());
    id = SysCon_WindowId();
    ASSERT_NE(id, 0u);
  }
  void TearDown() override {
    Sys_DestroyConsole();
    SDL_Quit();
  }

  static void Pump(int n = 8) {
    for (int i = 0; i < n; i++) Sys_PumpEvents();
  }
  void Show() {
    Sys_ShowConsole(1, false);
    Pump();
  }
  void Push(SDL_Event ev) { SDL_PushEvent(&ev); }
  void Text(const char *utf8) {
    SDL_Event ev = {};
    ev.type = SDL_TEXTINPUT;
    ev.text.windowID = id;
    SDL_strlcpy(ev.text.text, utf8, sizeof(ev.text.text));
    Push(ev);
    Pump(2);
  }
  void Enter() {
    SDL_Event ev = {};
    ev.type = SDL_KEYDOWN;
    ev.key.windowID = id;
    ev.key.keysym.scancode = SDL_SCANCODE_RETURN;
    ev.key.keysym.sym = SDLK_RETURN;
    Push(ev);
    Pump(2);
    ev.type = SDL_KEYUP;
    Push(ev);
    Pump(2);
  }
  void QueueClick(int x, int y) {
    // The display's pointer goes there first, and its motion is taken in
    // before ours is queued: the display's own motion and enter events, late
    // under load, would otherwise move the click.
    SDL_WarpMouseInWindow(SDL_GetWindowFromID(id), x, y);
    for (int i = 0; i < 400; i++) {
      int mx = -1, my = -1;
      SDL_GetMouseState(&mx, &my);
      if (mx == x && my == y) break;
      Sys_PumpEvents();
      SDL_Delay(5);
    }
    SDL_Event ev = {};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.windowID = id;
    ev.motion.x = x;
    ev.motion.y = y;
    Push(ev);
    ev = {};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.windowID = id;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.x = x;
    ev.button.y = y;
    Push(ev);
    ev.type = SDL_MOUSEBUTTONUP;
    Push(ev);
  }
  void Click(int x, int y) {
    QueueClick(x, y);
    Pump();
  }

  // Pixels of the last frame in [x0, x1) x [y0, y1) that pass the test.
  template <class F>
  static int Count(int x0, int y0, int x1, int y1, F test) {
    int w = 0, h = 0;
    const uint32_t *fb = SysCon_Framebuffer(&w, &h);
    if (!fb) return -1;
    int n = 0;
    for (int y = y0; y < y1 && y < h; y++)
      for (int x = x0; x < x1 && x < w; x++) n += test(fb[y * w + x]);
    return n;
  }
  static bool Bright(uint32_t p) { return ((p >> 16) & 0xFF) > 0xA0 && ((p >> 8) & 0xFF) > 0xA0 && (p & 0xFF) > 0xA0; }
  static bool Red(uint32_t p) { return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40; }
  // Every pixel of the area has one value (nothing drawn there).
  static bool Uniform(int x0, int y0, int x1, int y1) {
    int w = 0;
    const uint32_t *fb = SysCon_Framebuffer(&w, nullptr);
    const uint32_t first = fb[y0 * w + x0];
    return Count(x0, y0, x1, y1, [&](uint32_t p) { return p != first; }) == 0;
  }
  static void SavePng(const char *name) {
    int w = 0, h = 0;
    const uint32_t *fb = SysCon_Framebuffer(&w, &h);
    ASSERT_NE(fb, nullptr);
    EXPECT_TRUE(WriteFramebufferPng(fb, w, h, name));
  }

  unsigned id = 0;
};

// Text rows of the log box: 13-pixel lines from y = 5.
int LineBand(int line) { return 5 + 13 * line; }

TEST_F(SysConsoleWindow, PrintsReachTheLogAndStandardOutput) {
  testing::internal::CaptureStdout();
  Sys_Print("to both\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to both\n");
  EXPECT_EQ(LogText(), "to both|");
}

TEST_F(SysConsoleWindow, PrintedLinesAppear) {
  Sys_ConsolePrint("^2first line of the log\nsecond line\nthird\n");
  Show();
  EXPECT_EQ(SDL_GetWindowFlags(SDL_GetWindowFromID(id)) & SDL_WINDOW_SHOWN, (Uint32)SDL_WINDOW_SHOWN);
  for (int line = 0; line < 3; line++)
    EXPECT_GT(Count(5, LineBand(line), 535, LineBand(line + 1), Bright), 20) << "line " << line;
  EXPECT_EQ(Count(5, LineBand(3), 535, 395, Bright), 0);
  // The first line is longer than the third.
  const int right = 5 + 8 * 7 * 2;
  EXPECT_GT(Count(right, LineBand(0), 535, LineBand(1), Bright), 0);
  EXPECT_EQ(Count(right, LineBand(2), 535, LineBand(3), Bright), 0);
  SavePng("syscon_log.png");

  // A new line follows at once, in the next row.
  Sys_ConsolePrint("fourth\n");
  Pump();
  EXPECT_GT(Count(5, LineBand(3), 535, LineBand(4), Bright), 20);
}

TEST_F(SysConsoleWindow, IdleWindowIsNotRedrawn) {
  Show();
  Pump(30);
  const int frames = ImGui::GetFrameCount();
  Pump(30);
  EXPECT_EQ(ImGui::GetFrameCount(), frames);
  Sys_ConsolePrint("wake up\n");
  Pump(30);
  EXPECT_GT(ImGui::GetFrameCount(), frames);
  EXPECT_LT(ImGui::GetFrameCount(), frames + 15);
}

TEST_F(SysConsoleWindow, TypedLineReachesConsoleInputOnce) {
  Show();
  Text("map x");
  Enter();
  EXPECT_STREQ(Sys_ConsoleInput(), "map x\n");
  EXPECT_EQ(Sys_ConsoleInput(), nullptr);
  ASSERT_GT(SysCon_LogLineCount(), 0);
  EXPECT_STREQ(SysCon_LogLine(SysCon_LogLineCount() - 1), "]map x");

  // Tabs and characters past ASCII are filtered; the event carries the line
  // without its line end and a payload one byte longer than the text.
  Text("ab\tc\xc3\xa9" "de");
  Enter();
  engineEvent_t ev = Sys_GetEvent();
  ASSERT_EQ(ev.type, EVT_CONSOLE);
  EXPECT_EQ(ev.payloadLength, 7);
  EXPECT_STREQ((const char *)ev.payload, "abcde");
  Z_Free(ev.payload);
  EXPECT_EQ(Sys_GetEvent().type, EVT_NONE);
}

TEST_F(SysConsoleWindow, ClearAndCopyButtons) {
  Show();
  SDL_SetClipboardText("old clipboard");
  Click(40, 435);  // Copy with an empty log
  char *clip = SDL_GetClipboardText();
  EXPECT_STREQ(clip, "");
  SDL_free(clip);

  Sys_ConsolePrint("one\ntwo\n");
  Pump();
  EXPECT_GT(Count(5, 5, 535, 395, Bright), 0);
  Click(40, 435);
  clip = SDL_GetClipboardText();
  EXPECT_STREQ(clip, "one\ntwo");
  SDL_free(clip);

  Click(120, 435);  // Clear
  EXPECT_EQ(SysCon_LogLineCount(), 0);
  EXPECT_EQ(Count(5, 5, 535, 395, Bright), 0);
  SavePng("syscon_cleared.png");
}

TEST_F(SysConsoleWindow, ErrorBoxReplacesInputLineAndClear) {
  Show();
  EXPECT_FALSE(Uniform(5, 400, 535, 413));  // the input line
  EXPECT_FALSE(Uniform(85, 425, 155, 445)); // Clear
  Sys_SetErrorText(nullptr);
  EXPECT_STREQ(SysCon_ErrorText(), "Generic failure.");
  Sys_SetErrorText("Something broke: no map");
  Pump();
  EXPECT_GT(Count(5, 5, 535, 35, Red), 30);
  EXPECT_EQ(Count(5, 40, 535, 420, Red), 0);
  EXPECT_TRUE(Uniform(5, 400, 535, 413));
  EXPECT_TRUE(Uniform(85, 425, 155, 445));
  EXPECT_FALSE(Uniform(465, 425, 535, 445));  // Quit stays
  SavePng("syscon_error.png");
}

TEST_F(SysConsoleWindow, ModalLoopEndsOnQuitOrClose) {
  Show();  // settled, so the display's own pointer events are in
  Sys_SetErrorText("fatal");
  Sys_ShowConsole(1, true);
  Pump();
  QueueClick(500, 435);  // Quit only closes the window here
  alarm(60);
  SysCon_RunUntilClosed();
  alarm(0);
  EXPECT_TRUE(SysCon_IsCreated());

  // The close button hides the window.
  SDL_Event ev = {};
  ev.type = SDL_WINDOWEVENT;
  ev.window.windowID = id;
  ev.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(ev);
  alarm(60);
  SysCon_RunUntilClosed();
  alarm(0);
  EXPECT_TRUE(SDL_GetWindowFlags(SDL_GetWindowFromID(id)) & SDL_WINDOW_HIDDEN);
}

// A real client with a display meets a fatal error and waits in the error
// window; SIGTERM and SIGINT still end it, with the fatal error's code 1.
TEST(SysConsoleFatal, QuitSignalsEndTheErrorWindow) {
  const char *display = getenv("DISPLAY");
  if (!display) GTEST_SKIP() << "no display";
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    TempInstall install;
    install.WriteBase("default.cfg", "// defaults\n");
    InstallClientModules(install);
    ProcessOptions opt;
    opt.args = install.PathArgs();
    opt.args.insert(opt.args.end(), {"+set", "net_port", "0", "+set", "in_mouse", "0", "+set", "developer", "1", "+error"});
    opt.cwd = install.Root();
    opt.unsetEnv = {"WAYLAND_DISPLAY"};
    opt.setEnv = {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}};
    ChildProcess client;
    ASSERT_TRUE(client.Start(VUMA_CLIENT_PATH, opt));
    ASSERT_TRUE(client.WaitForOutput("Testing fatal error", 120000, true)) << client.Out() << client.Err();
    client.Signal(sig);
    const ProcessResult r = client.Wait(60000);
    EXPECT_FALSE(r.timedOut) << "still in the error window";
    EXPECT_EQ(r.exitCode, 1) << r.err;
  }
}

TEST_F(SysConsoleWindow, QuitButtonQuits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Show();
        Click(500, 435);
        _exit(3);  // not reached
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SysConsoleWindow, ShowAndHide) {
  SDL_Window *w = SDL_GetWindowFromID(id);
  EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_HIDDEN);
  Show();
  EXPECT_FALSE(SDL_GetWindowFlags(w) & SDL_WINDOW_HIDDEN);
  Sys_ShowConsole(0, false);
  Pump();
  EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_HIDDEN);
}

}  // namespace
