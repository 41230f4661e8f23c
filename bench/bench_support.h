// Shared set-up for the benchmarks.
#pragma once

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/memory.h"

// The engine's core services in start-up order: zones, cvars, the command
// buffer and commands, and an empty hunk. Call once per process.
inline void Bench_InitCore(int zoneMegs, int hunkMegs) {
  Z_InitSmallZone();
  Cvar_Init();
  Cbuf_Init();
  Z_InitMainZone(zoneMegs);
  Cmd_Init();
  Hunk_InitMemory(hunkMegs);
  Hunk_Clear();
}
