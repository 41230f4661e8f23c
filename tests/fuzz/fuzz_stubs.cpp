// The few engine services the message code calls, for the fuzz target.
#include "core/common.h"
#include "core/cvar.h"

void Com_Print(const char *, ...) {}

void Com_RaiseError(errorKind_t kind, const char *, ...) {
  if (kind == ERRK_FATAL || kind == ERRK_FATAL_CRASH) __builtin_trap();
  throw comError_t(kind);
}

cvar_t *Cvar_FindVar(const char *) { return nullptr; }
