// The user-interface module: start and stop, and the engine's calls into it.
#include "client/client.h"

#include "core/common.h"
#include "core/vm.h"
#include "interfaces/ui_api.h"

// Holds the running user-interface module and forwards engine events to it. CL_InitUI has to
// create it and agree on the API version before UI_INIT; while uivm is null the forwarding calls
// do nothing or return 0, so they may be made before start and after stop.
vm_t *uivm;

void CL_InitUI(void) {
  uivm = VM_Create("ui", CL_UISystemCalls);
  if (!uivm || !uivm->dllHandle) {
    uivm = nullptr;
    Com_RaiseError(ERRK_FATAL, "VM_Create on UI failed");
  }
  const int version = VM_Call(uivm, UI_GET_API_VERSION);
  if (version != UI_API_VERSION) {
    Com_RaiseError(ERRK_FATAL, "User Interface is version %d, expected %d", version, UI_API_VERSION);
  }
  const int loading = cls.state >= 2 && cls.state <= CLS_PRIMED;
  VM_Call(uivm, UI_INIT, loading);
}

void CL_ShutdownUI(void) {
  cls.keyCatchers &= ~KEYCATCH_UI;
  cls.uiStarted = 0;
  if (!uivm) return;
  // uivm is cleared before UI_SHUTDOWN, so an engine call made during the shutdown finds no module
  // instead of re-entering it.
  vm_t *vm = uivm;
  uivm = nullptr;
  VM_Call(vm, UI_SHUTDOWN);
  VM_Free(vm);
}

int CL_UILoaded(void) { return uivm != nullptr; }

void CL_UISetActiveMenu(int menu) {
  if (uivm) VM_Call(uivm, UI_SET_ACTIVE_MENU, menu);
}

void CL_UIMouseEvent(int dx, int dy) {
  if (uivm) VM_Call(uivm, UI_MOUSE_EVENT, dx, dy);
}

int CL_UIConsoleCommand(void) {
  if (!uivm) return 0;
  return VM_Call(uivm, UI_CONSOLE_COMMAND, cls.realtime);
}

int CL_UICheckKeyExec(int key) {
  if (!uivm) return 0;
  return VM_Call(uivm, UI_CHECK_KEY_EXEC, key);
}
