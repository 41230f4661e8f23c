#include "com_engine.h"

#include "core/common.h"
#include "core/memory.h"
#include "platform/sys.h"
#include "server/server_public.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

namespace comtest {
namespace {

int fakeNow = 1000;
int fakeStep = 1;
std::deque<engineEvent_t> injected;
bool started;

int FakeClock() { return fakeNow; }

engineEvent_t FakeSource() {
  if (!injected.empty()) {
    engineEvent_t ev = injected.front();
    injected.pop_front();
    return ev;
  }
  engineEvent_t ev = {};
  ev.time = fakeNow;
  fakeNow += fakeStep;
  return ev;
}

// At the end of the test program, before the leak check (registered later,
// so it runs first): the server's and the client's shutdown, which closes
// the window and joins the sound device's thread, so that no thread of the
// engine is running or ending while the leak checker stops the others.
void ShutdownAtExit() {
  if (Com_ErrorEntered()) return;
  SV_Shutdown("Server quit\n");
  if (!com_dedicatedBuild) {
    CL_ShutdownCGame();
    CL_Shutdown();
  }
}

std::string *captureInto;
void CaptureFlush(const char *text) {
  if (captureInto) *captureInto += text;
}

}  // namespace

// A death test runs in a fresh run of the test program (see StartEngine);
// that run works on the install of the run that started it.
static const char kInstallEnv[] = "VUMA_TEST_ENGINE_INSTALL";

TempInstall &Install() {
  static std::unique_ptr<TempInstall> install([] {
    const char *inherited = getenv(kInstallEnv);
    if (inherited && !::testing::FLAGS_gtest_internal_run_death_test.empty()) return new TempInstall(inherited);
    TempInstall *made = new TempInstall();
    setenv(kInstallEnv, made->Root().c_str(), 1);
    return made;
  }());
  return *install;
}

void StartEngine(const std::string &extra) {
  if (started) return;
  started = true;
  // The client starts the renderer and the sound device, whose threads a
  // forked death test would lose halfway through their shutdown: death tests
  // run the test again in a new process instead. Sound goes nowhere unless
  // the test chose its audio driver.
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  TempInstall &inst = Install();
  if (ReadTextFile(inst.Base() + "/qzmain/default.cfg").empty()) inst.WriteBase("default.cfg", "set test_default 1\n");
  InstallClientModules(inst);
  Sys_SetClock(FakeClock);
  Com_SetEventSource(FakeSource);
  std::string line = inst.PathCommandLine() + " " + extra;
  static std::string commandLine;  // the console lines point into it
  commandLine = line;
  Com_Initialize(&commandLine[0]);
  // A death test's run ends through the engine's own exit paths.
  if (::testing::FLAGS_gtest_internal_run_death_test.empty()) std::atexit(ShutdownAtExit);
}

int Now() { return fakeNow; }
void SetNow(int ms) { fakeNow = ms; }
void Advance(int ms) { fakeNow += ms; }
void NextInput() {
  if (fakeNow > (1 << 30)) fakeNow = 1000;
  fakeNow += 1000;
}
void SetStep(int ms) { fakeStep = ms; }

void QueueEvent(const engineEvent_t &ev) { injected.push_back(ev); }

void ClearEvents(void) {
  for (engineEvent_t &ev : injected) {
    if (ev.payload) Z_Free(ev.payload);
  }
  injected.clear();
}

void *ZonePayload(const void *data, int length) {
  void *p = Z_TagMalloc(length, MEMTAG_GENERAL);
  memcpy(p, data, (size_t)length);
  return p;
}

engineEvent_t ConsoleEvent(const std::string &text) {
  engineEvent_t ev = {};
  ev.time = fakeNow;
  ev.type = EVT_CONSOLE;
  ev.payloadLength = (int)text.size() + 1;
  ev.payload = ZonePayload(text.c_str(), ev.payloadLength);
  return ev;
}

std::string CapturePrints(const std::function<void()> &fn) {
  std::string out;
  static char buffer[MAX_PRINT_MSG];
  captureInto = &out;
  Com_RedirectBegin(buffer, sizeof(buffer), CaptureFlush);
  try {
    fn();
  } catch (...) {
    Com_RedirectEnd();
    captureInto = nullptr;
    throw;
  }
  Com_RedirectEnd();
  captureInto = nullptr;
  return out;
}

}  // namespace comtest
