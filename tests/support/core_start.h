// The engine core started in a test or benchmark process without the whole
// engine: the services in the order of the engine's own start-up.
#pragma once

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/memory.h"

#include <cstdio>
#include <cstdlib>

namespace coretest {

// The small zone, cvars, the command buffer, a main zone of zoneMegs and the
// commands, once per process; then, when hunkMegs is set and no hunk runs
// yet, a cleared hunk of that size. A later call that needs a larger zone or
// hunk than the process has stops the program: the fixtures of one test
// program must agree on the sizes.
inline void StartCore(int zoneMegs, int hunkMegs = 0) {
  static int zoneStarted, hunkStarted;
  if (!zoneStarted) {
    Z_InitSmallZone();
    Cvar_Init();
    Cbuf_Init();
    Z_InitMainZone(zoneMegs);
    Cmd_Init();
    zoneStarted = zoneMegs;
  }
  if (hunkMegs && !hunkStarted) {
    Hunk_InitMemory(hunkMegs);
    Hunk_Clear();
    hunkStarted = hunkMegs;
  }
  if (zoneMegs > zoneStarted || hunkMegs > hunkStarted) {
    std::fprintf(stderr, "StartCore(%d, %d): the core already runs with a %d MB zone and a %d MB hunk\n",
                 zoneMegs, hunkMegs, zoneStarted, hunkStarted);
    std::abort();
  }
}

}  // namespace coretest
