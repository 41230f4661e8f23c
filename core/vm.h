// Game-module host: three module slots, entry calls into a module and the
// system calls it makes back, routed to its creator's dispatcher.
#pragma once

#include "interfaces/basic_types.h"
#include "interfaces/module_abi.h"
#include "platform/sys_dll.h"

enum {
  MAX_VM = 3,
  VM_NAME_SIZE = 64,  // 63 characters and the NUL
};

// A creator's dispatcher: VM_SYSCALL_WORDS words, word 0 the call number.
typedef intptr_t (*vmSystemCalls_t)(intptr_t *args);

struct vm_t {
  vmSystemCalls_t systemCall;
  char name[VM_NAME_SIZE];  // empty: a free slot
  char path[MAX_DLL_PATH];  // the file the platform loaded
  void *dllHandle;          // null: nothing loaded
  vmMain_t entryPoint;
  unsigned calls;  // entries through VM_Call, counted: callers tell whether the module ran
};

// Whether client-side modules may be extracted from archives where downloads
// can land. Taken once from vm_allowHomePakModules by VM_Init, so a later
// change (a server's system information force-sets cvars) has no effect.
extern int vm_homePakModulesAllowed;

// Registers the cvars and commands and clears every slot.
void VM_Init(void);

// The slot of that name when one exists (any case), else a new slot with the
// library loaded; null when the load failed (the slot keeps its name).
vm_t *VM_Create(const char *name, vmSystemCalls_t systemCalls);

// Calls the module's entry with the command and 16 words and returns the low
// 32 bits of its answer; 0 without an entry point. The slot is the current
// module during the call; the previous one is current again afterwards, also
// when an error unwinds out of it.
int VM_Call(vm_t *vm, int command, intptr_t a0 = 0, intptr_t a1 = 0, intptr_t a2 = 0,
            intptr_t a3 = 0, intptr_t a4 = 0, intptr_t a5 = 0, intptr_t a6 = 0,
            intptr_t a7 = 0, intptr_t a8 = 0, intptr_t a9 = 0, intptr_t a10 = 0,
            intptr_t a11 = 0, intptr_t a12 = 0, intptr_t a13 = 0, intptr_t a14 = 0,
            intptr_t a15 = 0);
// As VM_Call with the whole answer word, for commands that answer with a
// module pointer (GAME_CLIENT_CONNECT's refusal text).
intptr_t VM_CallWord(vm_t *vm, int command, intptr_t a0 = 0, intptr_t a1 = 0,
                     intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0, intptr_t a5 = 0,
                     intptr_t a6 = 0, intptr_t a7 = 0, intptr_t a8 = 0, intptr_t a9 = 0,
                     intptr_t a10 = 0, intptr_t a11 = 0, intptr_t a12 = 0,
                     intptr_t a13 = 0, intptr_t a14 = 0, intptr_t a15 = 0);

// The system-call entry every module receives: hands the 16 words to the
// current module's dispatcher and returns its whole answer.
intptr_t VM_DllSyscall(intptr_t number, intptr_t w1, intptr_t w2, intptr_t w3, intptr_t w4,
                       intptr_t w5, intptr_t w6, intptr_t w7, intptr_t w8, intptr_t w9,
                       intptr_t w10, intptr_t w11, intptr_t w12, intptr_t w13,
                       intptr_t w14, intptr_t w15);

// A module's argument as an engine pointer: the value while a module is
// current (or the slot is given), else null.
void *VM_ArgToPointer(intptr_t value);
void *VM_ExplicitArgToPointer(vm_t *vm, intptr_t value);

// Unloads and clears one slot / every slot; the current module becomes none.
// Inside an entry call the library stays mapped until the outermost call has
// ended, so a module whose system call frees it can still return.
void VM_Free(vm_t *vm);
void VM_Clear(void);
// Unloads and creates again with the same name and dispatcher; a slot
// without a library is returned unchanged. Inside an entry call the old
// library is still mapped, so the new slot shares its loaded copy.
vm_t *VM_Restart(vm_t *vm);

void VM_Debug(int level);  // non-zero prints every VM_Call
void VM_VmInfo_f(void);    // "vminfo"
