// The engine's system-call entry and the game's wrappers around it.
#include "g_local.h"

// Carries the game's requests to the engine through one stored function pointer, with the call
// number first and the arguments widened to words. dllEntry has to store it before any wrapper
// runs, as it starts out null.
static dllSyscall_t syscallEntry;

MODULE_EXPORT void dllEntry(dllSyscall_t entry) { syscallEntry = entry; }

static intptr_t Word(const void *p) { return reinterpret_cast<intptr_t>(p); }

void trap_Print(const char *text) { syscallEntry(G_PRINT, Word(text)); }

void trap_SendServerCommand(int clientNum, const char *text) {
  syscallEntry(G_SERVER_COMMAND, (intptr_t)clientNum, Word(text));
}

void trap_GetUserinfo(int clientNum, char *buffer, int bufferSize) {
  syscallEntry(G_GET_USERINFO, (intptr_t)clientNum, Word(buffer), (intptr_t)bufferSize);
}

void trap_GetUsercmd(int clientNum, usercmd_t *cmd) {
  syscallEntry(G_GET_USERCMD, (intptr_t)clientNum, Word(cmd));
}
