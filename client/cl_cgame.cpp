// The client-game module: start and stop, and the engine's calls into it.
#include "client/client.h"

#include "core/common.h"
#include "core/memory.h"
#include "core/strings.h"
#include "core/vm.h"
#include "platform/sys.h"

// Runs the client-game module from load to unload. CL_InitCGame loads it, hands it the current
// message and command numbers and moves the client from CLS_LOADING to CLS_PRIMED;
// CL_ShutdownCGame unloads it. The entry points between them share cgvm, and a null cgvm makes
// each one do nothing or return 0, so they may be called before start or after shutdown.
vm_t *cgvm;

void CL_InitCGame(void) {
  const int start = Sys_Milliseconds();
  Con_Close();

  Com_sprintf(cl.mapname, sizeof(cl.mapname), "maps/%s.bsp",
              Info_ValueForKey(CL_ConfigString(CFG_SERVERINFO), "mapname"));

  cgvm = VM_Create("cgame", CL_CGameSystemCalls);
  if (!cgvm || !cgvm->dllHandle) {
    // Cleared before the error is raised, so a module without a library handle is not taken for a
    // loaded one by the null checks on cgvm.
    cgvm = nullptr;
    Com_RaiseError(ERRK_DROP, "VM_Create on cgame failed");
  }

  cls.state = CLS_LOADING;
  VM_Call(cgvm, CG_INIT, clc.serverMessageSequence, clc.lastExecutedServerCommand, clc.clientNum,
          clc.demoplaying);
  // CL_SetCGameTime waits for this state before it uses a first snapshot, so CG_INIT must have
  // returned by now.
  cls.state = CLS_PRIMED;

  Com_Print("CL_InitCGame: %5.2f seconds\n", (Sys_Milliseconds() - start) / 1000.0);

  if (re.EndRegistration) re.EndRegistration();
  Com_TouchMemory();
  Con_ClearNotify();
  CL_UpdateHunkUsage();
}

void CL_ShutdownCGame(void) {
  cls.keyCatchers &= ~KEYCATCH_CGAME;
  cls.cgameStarted = 0;
  if (!cgvm) return;
  vm_t *vm = cgvm;
  // Cleared before CG_SHUTDOWN runs, so an engine call made during the shutdown finds no module.
  cgvm = nullptr;
  VM_Call(vm, CG_SHUTDOWN);
  VM_Free(vm);
}

int CL_CGameLoaded(void) { return cgvm != nullptr; }

int CL_CGameConsoleCommand(void) {
  if (!cgvm) return 0;
  return VM_Call(cgvm, CG_CONSOLE_COMMAND);
}

int CL_CGameCheckKeyExec(int key) {
  if (!cgvm) return 0;
  return VM_Call(cgvm, CG_CHECK_KEY_EXEC, key);
}

int CL_CGameGetTag(int entity, const char *tagName, float *orientation) {
  if (!cgvm) return 0;
  return VM_Call(cgvm, CG_GET_TAG, entity, reinterpret_cast<intptr_t>(tagName),
                 reinterpret_cast<intptr_t>(orientation));
}

void CL_CGameBinaryMessageReceived(const byte *data, int length, int serverTime) {
  if (!cgvm) return;
  VM_Call(cgvm, CG_BINARY_MESSAGE, reinterpret_cast<intptr_t>(data), length, serverTime);
}

void CL_CGameMouseEvent(int dx, int dy) {
  if (!cgvm) return;
  VM_Call(cgvm, CG_MOUSE_EVENT, dx, dy);
}

void CL_CGameRendering(int stereoView) {
  if (!cgvm) return;
  VM_Call(cgvm, CG_DRAW_ACTIVE_FRAME, cl.serverTime, stereoView, clc.demoplaying);
  VM_Debug(0);
}
