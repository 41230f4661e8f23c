// The in-process client for the console, key and screen tests: the engine
// on the offscreen driver, stand-in modules that record the engine's calls
// (and answer what the test asks), and a command that records its runs.
#pragma once

#include "client/cl_console.h"
#include "client/cl_keys.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/vm.h"
#include "interfaces/ui_api.h"
#include "support/com_engine.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace cltest {

inline std::vector<std::string> &Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// What the recording modules answer, by command number.
struct moduleAnswers_t {
  int wantsRawKeys = 1;
  int checkKeyExec = 1;
  int fullScreen = 0;
};
inline moduleAnswers_t &UiAnswers() {
  static moduleAnswers_t a;
  return a;
}
inline moduleAnswers_t &CgAnswers() {
  static moduleAnswers_t a;
  return a;
}

inline intptr_t UiEntry(intptr_t cmd, intptr_t a0, intptr_t a1, intptr_t, intptr_t, intptr_t, intptr_t,
                        intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                        intptr_t, intptr_t) {
  switch (cmd) {
    case UI_KEY_EVENT: Calls().push_back("ui key " + std::to_string(a0) + " " + std::to_string(a1)); return 0;
    case UI_SET_ACTIVE_MENU: Calls().push_back("ui menu " + std::to_string(a0)); return 0;
    case UI_REFRESH: Calls().push_back("ui refresh"); return 0;
    case UI_DRAW_CONNECT_SCREEN: Calls().push_back("ui connect " + std::to_string(a0)); return 0;
    case UI_WANTS_RAW_KEYS: return UiAnswers().wantsRawKeys;
    case UI_CHECK_KEY_EXEC: return UiAnswers().checkKeyExec;
    case UI_IS_FULLSCREEN: return UiAnswers().fullScreen;
    default: Calls().push_back("ui " + std::to_string(cmd)); return 0;
  }
}

inline intptr_t CgEntry(intptr_t cmd, intptr_t a0, intptr_t a1, intptr_t, intptr_t, intptr_t, intptr_t,
                        intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                        intptr_t, intptr_t) {
  switch (cmd) {
    case CG_KEY_EVENT: Calls().push_back("cg key " + std::to_string(a0) + " " + std::to_string(a1)); return 0;
    case CG_EVENT_MODE: Calls().push_back("cg mode " + std::to_string(a0)); return 0;
    case CG_DRAW_ACTIVE_FRAME: Calls().push_back("cg draw " + std::to_string(a1)); return 0;
    case CG_WANTS_RAW_KEYS: return CgAnswers().wantsRawKeys;
    case CG_CHECK_KEY_EXEC: return CgAnswers().checkKeyExec;
    default: Calls().push_back("cg " + std::to_string(cmd)); return 0;
  }
}

inline vm_t *FakeModule(vm_t *vm, const char *name, vmMain_t entry) {
  std::memset(vm, 0, sizeof(*vm));
  std::strcpy(vm->name, name);
  vm->entryPoint = entry;
  return vm;
}

// "kt_cmd" records its arguments as one call.
inline void RecordCommand() {
  std::string s = "cmd";
  for (int i = 0; i < Cmd_ArgCount(); i++) s += std::string(" ") + Cmd_Arg(i);
  Calls().push_back(s);
}

// The engine once per process; each test swaps in the recording modules and
// puts the client's key state back afterwards.
class ClientFixture {
 public:
  static void Start() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    comtest::StartEngine("+set developer 0");
    static bool added;
    if (!added) {
      added = true;
      for (const char *name : {"kt_cmd", "+kt_act", "-kt_act"}) Cmd_AddCommand(name, RecordCommand);
    }
  }
  void Enter() {
    // What start-up queued (a video restart restarts the modules) runs first.
    comtest::CapturePrints([] { Cbuf_ExecutePending(); });
    savedUi = uivm;
    savedCg = cgvm;
    savedState = cls.state;
    savedCatchers = cls.keyCatchers;
    static vm_t ui, cg;
    uivm = FakeModule(&ui, "ui", UiEntry);
    cgvm = FakeModule(&cg, "cgame", CgEntry);
    UiAnswers() = moduleAnswers_t();
    CgAnswers() = moduleAnswers_t();
    Calls().clear();
  }
  void Leave() {
    comtest::CapturePrints([] {
      Key_ClearStates();
      Cbuf_ExecutePending();
    });
    uivm = savedUi;
    cgvm = savedCg;
    cls.state = savedState;
    cls.keyCatchers = savedCatchers;
    cl.cameraMode = 0;
    EditField_Clear(&key_consoleField);
  }

 private:
  vm_t *savedUi = nullptr, *savedCg = nullptr;
  connState_t savedState = CLS_DISCONNECTED;
  int savedCatchers = 0;
};

// Runs the command buffer and returns what it printed.
inline std::string RunBuffer() {
  return comtest::CapturePrints([] { Cbuf_ExecutePending(); });
}

}  // namespace cltest
