// The binary interface between the engine and a game module library: the two
// exports, the machine words of entry and system calls, and the module's copy
// of a cvar. Each module's entry commands and system calls are in its own
// header (game_api.h, cgame_api.h, ui_api.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Every argument and result crossing the boundary is one 64-bit machine word.
static_assert(sizeof(intptr_t) == 8, "module words are 64 bits");
static_assert(sizeof(void *) == sizeof(intptr_t), "pointers pass as words unchanged");

enum {
  VM_ENTRY_ARGS = 16,     // words after the command of a vmMain call
  VM_SYSCALL_WORDS = 16,  // call number + 15 argument words
};

// The engine's system-call entry as a module calls it: the call number and up
// to 15 further words. The engine's entry always reads 15 words after the
// number, so a module passes only integer or pointer words (floats as bits,
// see VM_FloatToWord).
typedef intptr_t (*dllSyscall_t)(intptr_t number, ...);

// Exports looked up by name. dllEntry runs once right after loading.
typedef void (*dllEntry_t)(dllSyscall_t syscall);
// vmMain(command, a0..a15); the engine keeps the low 32 bits as an int except
// where a command answers with a module pointer.
typedef intptr_t (*vmMain_t)(intptr_t command, intptr_t a0, intptr_t a1, intptr_t a2,
                             intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6,
                             intptr_t a7, intptr_t a8, intptr_t a9, intptr_t a10,
                             intptr_t a11, intptr_t a12, intptr_t a13, intptr_t a14,
                             intptr_t a15);

#define VM_DLL_ENTRY_NAME "dllEntry"
#define VM_MAIN_NAME "vmMain"

#if defined(__GNUC__)
#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define MODULE_EXPORT extern "C"
#endif

// A float travels as its 32-bit pattern in the low half of a word.
inline intptr_t VM_FloatToWord(float f) {
  uint32_t bits;
  memcpy(&bits, &f, sizeof(bits));
  return (intptr_t)bits;
}
inline float VM_WordToFloat(intptr_t w) {
  uint32_t bits = (uint32_t)w;
  float f;
  memcpy(&f, &bits, sizeof(f));
  return f;
}

// A module's copy of a cvar, filled by the cvar register and update calls.
enum { VM_CVAR_STRING_CHARS = 256 };
struct vmCvar_t {
  int32_t handle;
  int32_t modificationCount;
  float value;
  int32_t integer;
  char string[VM_CVAR_STRING_CHARS];
};
static_assert(sizeof(vmCvar_t) == 272, "vmCvar_t layout");
static_assert(offsetof(vmCvar_t, modificationCount) == 4, "vmCvar_t layout");
static_assert(offsetof(vmCvar_t, value) == 8, "vmCvar_t layout");
static_assert(offsetof(vmCvar_t, integer) == 12, "vmCvar_t layout");
static_assert(offsetof(vmCvar_t, string) == 16, "vmCvar_t layout");
