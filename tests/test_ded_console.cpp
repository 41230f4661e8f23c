// dedserver's console window, started as main starts it (under Xvfb;
// skipped without a display): viewlog decides its visibility from the first
// frame on, it shows the log, and SDL events reach only it.
#include "core/common.h"
#include "core/cvar.h"
#include "platform/events.h"
#include "platform/syscon.h"
#include "support/stdin_pipe.h"
#include "support/syscon_png.h"
#include "support/temp_install.h"

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// SDL's X11 driver loads Mesa and unloads it at SDL_Quit; kept resident, its
// own allocations do not show up as leaks of an unknown module.
__attribute__((constructor)) void KeepMesaResident() {
  for (const char *lib : {"libGL.so.1", "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
    dlopen(lib, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
  }
}

// A quit during a test would end the process with code 0 and look like a pass.
bool quitForbidden;
void FailOnExit() {
  if (quitForbidden) _exit(3);
}

Uint32 WindowFlags() { return SDL_GetWindowFlags(SDL_GetWindowFromID(SysCon_WindowId())); }

int BrightPixels() {
  int w = 0, h = 0;
  const uint32_t *fb = SysCon_Framebuffer(&w, &h);
  if (!fb) return -1;
  int n = 0;
  for (int i = 0; i < w * h; i++) {
    const uint32_t p = fb[i];
    n += ((p >> 16) & 0xFF) > 0xA0 && ((p >> 8) & 0xFF) > 0xA0 && (p & 0xFF) > 0xA0;
  }
  return n;
}

void SavePng(const char *name) {
  int w = 0, h = 0;
  const uint32_t *fb = SysCon_Framebuffer(&w, &h);
  if (fb) WriteFramebufferPng(fb, w, h, name);
}

void Frames(int n) {
  for (int i = 0; i < n; i++) Com_RunFrame();
}

class DedicatedConsole : public ::testing::Test {
 protected:
  // The steps of main up to its loop, with viewlog 1 on the command line and
  // a pipe for standard input.
  static void SetUpTestSuite() {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    atexit(FailOnExit);
    in = new StdinPipe();
    ASSERT_TRUE(in->Ok());
    ASSERT_EQ(SDL_Init(0), 0);
    ASSERT_TRUE(Sys_CreateConsole());
    install = new TempInstall();
    install->WriteBase("default.cfg", "set from_default 1\n");
    static std::string commandLine;
    commandLine = install->PathCommandLine() + " +set viewlog 1";
    Com_Initialize(&commandLine[0]);
    hiddenBeforeFirstFrame = (WindowFlags() & SDL_WINDOW_HIDDEN) != 0;
    Com_RunFrame();
    shownAtFirstFrame = (WindowFlags() & SDL_WINDOW_SHOWN) != 0;
  }
  static void TearDownTestSuite() {
    Sys_DestroyConsole();
    SDL_Quit();
    delete install;
    delete in;
  }
  void SetUp() override {
    // a skip in the suite set-up does not skip the tests themselves
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    quitForbidden = true;
  }
  void TearDown() override { quitForbidden = false; }

  static TempInstall *install;
  static StdinPipe *in;
  static bool hiddenBeforeFirstFrame, shownAtFirstFrame;
};
TempInstall *DedicatedConsole::install;
StdinPipe *DedicatedConsole::in;
bool DedicatedConsole::hiddenBeforeFirstFrame, DedicatedConsole::shownAtFirstFrame;

TEST_F(DedicatedConsole, ViewlogOnTheCommandLineShowsTheLogAtTheFirstFrame) {
  EXPECT_TRUE(hiddenBeforeFirstFrame);
  EXPECT_TRUE(shownAtFirstFrame);

  Frames(10);
  bool logged = false;
  for (int i = 0; i < SysCon_LogLineCount(); i++) {
    logged |= std::string(SysCon_LogLine(i)) == "--- Common Initialization Complete ---";
  }
  EXPECT_TRUE(logged);
  EXPECT_GT(BrightPixels(), 500) << "the log is drawn";
  SavePng("dedserver_console.png");
}

TEST_F(DedicatedConsole, EveryChangeOfViewlogIsApplied) {
  Cvar_ForceSet("viewlog", "0");
  Frames(2);
  EXPECT_TRUE(WindowFlags() & SDL_WINDOW_HIDDEN);
  Cvar_ForceSet("viewlog", "1");
  Frames(2);
  EXPECT_TRUE(WindowFlags() & SDL_WINDOW_SHOWN);
  EXPECT_FALSE(WindowFlags() & SDL_WINDOW_HIDDEN);
}

// viewlog set anew, so that the next frame applies it.
void ShowByViewlog() {
  Cvar_ForceSet("viewlog", "0");
  Frames(1);
  Cvar_ForceSet("viewlog", "1");
  Frames(2);
}

TEST_F(DedicatedConsole, SdlQuitAndInputEventsStayWithTheConsoleWindow) {
  ShowByViewlog();
  ASSERT_TRUE(WindowFlags() & SDL_WINDOW_SHOWN);

  const Uint32 types[] = {SDL_KEYDOWN, SDL_MOUSEMOTION, SDL_JOYAXISMOTION, SDL_QUIT};
  for (Uint32 type : types) {
    SDL_Event ev = {};
    ev.type = type;
    SDL_PushEvent(&ev);
  }
  // The engine's own queue gets none of them.
  engineEvent_t got = Sys_GetEvent();
  EXPECT_EQ(got.type, EVT_NONE);
  for (Uint32 type : types) EXPECT_FALSE(SDL_HasEvent(type)) << "taken by the pump: " << type;

  // The quit event is the window's own close: it hides, the program runs on.
  Frames(2);
  EXPECT_TRUE(WindowFlags() & SDL_WINDOW_HIDDEN);
  ShowByViewlog();
  EXPECT_TRUE(WindowFlags() & SDL_WINDOW_SHOWN);
}

// Pushes an event of the console window and runs a frame.
void PushToWindow(SDL_Event ev) {
  SDL_PushEvent(&ev);
  Frames(1);
}

TEST_F(DedicatedConsole, WindowAndStandardInputFeedOneConsole) {
  ShowByViewlog();
  ASSERT_TRUE(in->Write("set from_stdin 1\n"));

  const Uint32 id = SysCon_WindowId();
  SDL_Event ev = {};
  ev.type = SDL_TEXTINPUT;
  ev.text.windowID = id;
  SDL_strlcpy(ev.text.text, "set from_window 1", sizeof(ev.text.text));
  PushToWindow(ev);
  ev = {};
  ev.type = SDL_KEYDOWN;
  ev.key.windowID = id;
  ev.key.keysym.scancode = SDL_SCANCODE_RETURN;
  ev.key.keysym.sym = SDLK_RETURN;
  PushToWindow(ev);
  ev.type = SDL_KEYUP;
  PushToWindow(ev);

  for (int i = 0; i < 100 && !(Cvar_IntegerValue("from_stdin") && Cvar_IntegerValue("from_window")); i++) Frames(1);
  EXPECT_EQ(Cvar_IntegerValue("from_stdin"), 1);
  EXPECT_EQ(Cvar_IntegerValue("from_window"), 1);
}

}  // namespace
