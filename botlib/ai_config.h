// What the goal, weapon, weight and character AI share to load their
// configuration scripts.
#pragma once

#include "botlib/bl_precomp.h"
#include "botlib/bl_script.h"

// A table size from a library variable. A negative value prints
// "<name> = <value>" and gives the fallback, which the variable then holds.
int BotConfigLimit(const char *name, const char *defaultValue, int fallback);

// Opens a configuration script by its name cut to 63 characters, which path
// receives. When it cannot be opened prints "counldn't load <name>" and
// gives null.
PCSource *BotOpenConfigSource(const char *filename, char (&path)[64]);

// Runs load on filename with script names taken below botfiles/.
template <typename T>
T *BotLoadFromBotFiles(T *(*load)(const char *), const char *filename) {
  Script_SetBaseFolder("botfiles");
  T *loaded = load(filename);
  Script_SetBaseFolder("");
  return loaded;
}
