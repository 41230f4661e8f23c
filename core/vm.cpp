// Module slots, entry calls and the system-call entry.
#include "core/vm.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"

#include <cstring>
#include <iterator>

static vm_t vmTable[MAX_VM];
static vm_t *currentVM;  // innermost VM_Call; stays set after the outermost returns
static int vmDebugLevel;

// A library freed while its code is on the stack (a module's system call
// that ends up freeing or restarting it) stays mapped until the outermost
// entry call has returned or unwound.
static int vmCallDepth;
static void *vmPendingUnloads[MAX_VM * 4];
static int vmPendingUnloadCount;

static void VM_UnloadLibrary(void *handle) {
  if (!handle) return;
  if (vmCallDepth > 0) {
    // With the list full the library simply stays loaded.
    if (vmPendingUnloadCount < (int)std::size(vmPendingUnloads)) vmPendingUnloads[vmPendingUnloadCount++] = handle;
    return;
  }
  Sys_UnloadDll(handle);
}

static void VM_UnloadPending(void) {
  while (vmPendingUnloadCount > 0) Sys_UnloadDll(vmPendingUnloads[--vmPendingUnloadCount]);
}

int vm_homePakModulesAllowed;

static void VM_ResetTable(void) {
  memset(vmTable, 0, sizeof(vmTable));
  currentVM = nullptr;
}

static void VM_Profile_f(void) {}

void VM_Init(void) {
  // Kept for configuration files; the engine does not read them.
  Cvar_Get("vm_cgame", "0", CVF_ARCHIVE);
  Cvar_Get("vm_game", "0", CVF_ARCHIVE);
  Cvar_Get("vm_ui", "0", CVF_ARCHIVE);

  // Given on the command line or in a configuration file before start-up.
  cvar_t *allow = Cvar_Get("vm_allowHomePakModules", "0", CVF_INIT);
  vm_homePakModulesAllowed = allow->integer != 0;

  Cmd_AddCommand("vmprofile", VM_Profile_f);
  Cmd_AddCommand("vminfo", VM_VmInfo_f);

  VM_ResetTable();
}

vm_t *VM_Create(const char *name, vmSystemCalls_t systemCalls) {
  if (!name || !name[0] || !systemCalls) Com_RaiseError(ERRK_FATAL, "VM_Create: bad parms");

  for (vm_t &vm : vmTable) {
    if (vm.name[0] && !Xs_stricmp(vm.name, name)) return &vm;
  }

  vm_t *vm = nullptr;
  for (vm_t &slot : vmTable) {
    if (!slot.name[0]) {
      vm = &slot;
      break;
    }
  }
  if (!vm) Com_RaiseError(ERRK_FATAL, "VM_Create: no free vm_t");

  Xs_strncpyz(vm->name, name, sizeof(vm->name));
  vm->systemCall = systemCalls;
  // The library's file name comes from the whole name, not the cut copy.
  vm->dllHandle = Sys_LoadDll(name, vm->path, &vm->entryPoint,
                              reinterpret_cast<dllSyscall_t>(&VM_DllSyscall));
  return vm->dllHandle ? vm : nullptr;
}

namespace {
// Makes a slot current for one call and restores the caller's module when the
// call ends, returning or unwinding; the outermost call's end unloads what was
// freed during it.
struct CurrentModuleScope {
  vm_t *previous;
  explicit CurrentModuleScope(vm_t *vm) : previous(currentVM) {
    currentVM = vm;
    vmCallDepth++;
  }
  ~CurrentModuleScope() {
    if (previous) currentVM = previous;
    if (--vmCallDepth == 0) VM_UnloadPending();
  }
  CurrentModuleScope(const CurrentModuleScope &) = delete;
  CurrentModuleScope &operator=(const CurrentModuleScope &) = delete;
};
}  // namespace

intptr_t VM_CallWord(vm_t *vm, int command, intptr_t a0, intptr_t a1, intptr_t a2,
                     intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6, intptr_t a7,
                     intptr_t a8, intptr_t a9, intptr_t a10, intptr_t a11, intptr_t a12,
                     intptr_t a13, intptr_t a14, intptr_t a15) {
  if (!vm) Com_RaiseError(ERRK_FATAL, "VM_Call with NULL vm");
  CurrentModuleScope scope(vm);
  vm->calls++;
  if (vmDebugLevel) Com_Print("VM_Call( %i )\n", command);
  if (!vm->entryPoint) return 0;
  return vm->entryPoint(command, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13,
                        a14, a15);
}

int VM_Call(vm_t *vm, int command, intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3,
            intptr_t a4, intptr_t a5, intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9,
            intptr_t a10, intptr_t a11, intptr_t a12, intptr_t a13, intptr_t a14,
            intptr_t a15) {
  intptr_t r = VM_CallWord(vm, command, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12,
                           a13, a14, a15);
  return (int)(uint32_t)(uintptr_t)r;
}

intptr_t VM_DllSyscall(intptr_t number, intptr_t w1, intptr_t w2, intptr_t w3, intptr_t w4,
                       intptr_t w5, intptr_t w6, intptr_t w7, intptr_t w8, intptr_t w9,
                       intptr_t w10, intptr_t w11, intptr_t w12, intptr_t w13,
                       intptr_t w14, intptr_t w15) {
  vm_t *vm = currentVM;
  if (!vm || !vm->systemCall) {
    // Only a module running inside VM_Call has a dispatcher to reach.
    Com_Print("^3WARNING: system call %i with no module running\n", (int)number);
    return 0;
  }
  intptr_t args[VM_SYSCALL_WORDS] = {number, w1, w2,  w3,  w4,  w5,  w6,  w7,
                                     w8,     w9, w10, w11, w12, w13, w14, w15};
  return vm->systemCall(args);
}

void *VM_ArgToPointer(intptr_t value) {
  return currentVM ? reinterpret_cast<void *>(value) : nullptr;
}

void *VM_ExplicitArgToPointer(vm_t *vm, intptr_t value) {
  return vm ? reinterpret_cast<void *>(value) : nullptr;
}

void VM_Free(vm_t *vm) {
  if (!vm) return;
  VM_UnloadLibrary(vm->dllHandle);
  memset(vm, 0, sizeof(*vm));
  currentVM = nullptr;
}

void VM_Clear(void) {
  for (vm_t &vm : vmTable) {
    VM_UnloadLibrary(vm.dllHandle);
  }
  VM_ResetTable();
}

vm_t *VM_Restart(vm_t *vm) {
  if (!vm || !vm->dllHandle) return vm;

  char name[VM_NAME_SIZE];
  Xs_strncpyz(name, vm->name, sizeof(name));
  vmSystemCalls_t systemCalls = vm->systemCall;

  VM_UnloadLibrary(vm->dllHandle);
  memset(vm, 0, sizeof(*vm));
  currentVM = nullptr;
  return VM_Create(name, systemCalls);
}

void VM_Debug(int level) { vmDebugLevel = level; }

void VM_VmInfo_f(void) {
  Com_Print("Registered virtual machines:\n");
  for (const vm_t &vm : vmTable) {
    if (!vm.name[0]) break;
    Com_Print("%s : ", vm.name);
    if (vm.dllHandle) Com_Print("native\n");
  }
}
