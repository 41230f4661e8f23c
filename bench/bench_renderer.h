// The renderer's import table for benchmarks without GL: the engine core
// started, prints dropped, an error ends the program with its text, memory
// from the zone, the core's cvars and commands; then the renderer's cvars.
#pragma once

#include "bench_support.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_import.h"

#include <cstdio>
#include <cstdlib>

namespace benchref {

inline void Quiet(int, const char *, ...) {}
[[noreturn]] inline void Fail(int, const char *fmt, ...) {
  fprintf(stderr, "renderer error: %s\n", fmt);
  abort();
}
inline void *Alloc(int size) { return Z_TagMalloc(size, MEMTAG_RENDERER); }

inline void StartImports(int smallMegs, int mainMegs) {
  coretest::StartCore(smallMegs, mainMegs);
  ri.Printf = Quiet;
  ri.Error = Fail;
  ri.Malloc = Alloc;
  ri.Free = Z_Free;
  ri.CvarGet = Cvar_Get;
  ri.CvarSet = Cvar_ForceSet;
  ri.AddCommand = Cmd_AddCommand;
  ri.RemoveCommand = Cmd_RemoveCommand;
  ri.Argc = Cmd_ArgCount;
  ri.Argv = Cmd_Arg;
  R_Register();
}

}  // namespace benchref
