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

// Milliseconds since the first call (which returns 0).
int BotLibMilliseconds(void);
