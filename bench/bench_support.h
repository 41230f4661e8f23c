// Shared set-up for the benchmarks.
#pragma once

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/memory.h"

#include <cstdint>
#include <cstdlib>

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

// A fixed iteration count, or one when the program only runs as a test
// (VUMA_BENCH_SMOKE set).
inline int64_t Bench_Iterations(int64_t n) { return std::getenv("VUMA_BENCH_SMOKE") ? 1 : n; }
