// State every part of the bot library shares: its copy of the engine's
// import table and the library-level globals set at setup.
#pragma once

#include "interfaces/botlib_api.h"

// The library's own copy of the import table, taken at GetBotLibAPI.
extern botlib_import_t bl_import;

struct botlibGlobals_t {
  int setup;               // 1 after a successful BotLibSetup
  int shutdownInProgress;  // guards BotLibShutdown against re-entry
  int developer;           // "bot_developer" at setup
  int maxclients;          // "maxclients" at setup
  int maxentities;         // "maxentities" at setup
};
extern botlibGlobals_t bl_globals;

// The record behind a 1-based handle into a table of max + 1 slots (slot 0
// unused). A handle out of range or on a free slot prints the fatal
// "<what> handle <n> out of range" or "invalid <what> <n>" and gives null.
template <typename T>
T *BotStateFromHandle(T *const *table, int max, int handle, const char *what) {
  if (handle <= 0 || handle > max) {
    bl_import.Print(PRT_FATAL, "%s handle %d out of range\n", what, handle);
    return nullptr;
  }
  if (!table[handle]) {
    bl_import.Print(PRT_FATAL, "invalid %s %d\n", what, handle);
    return nullptr;
  }
  return table[handle];
}

// Milliseconds since the first call (which returns 0).
int BotLibMilliseconds(void);
