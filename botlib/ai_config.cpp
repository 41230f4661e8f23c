// Loading the AI's configuration scripts.
#include "botlib/ai_config.h"

#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "core/strings.h"

#include <string>

// Reads table sizes and opens scripts for the AI modules; a negative size is replaced and written
// back with LibVarSet, while zero passes unchanged.
int BotConfigLimit(const char *name, const char *defaultValue, int fallback) {
  int value = (int)LibVarValue(name, defaultValue);
  if (value < 0) {
    bl_import.Print(PRT_ERROR, "%s = %d\n", name, value);
    value = fallback;
    LibVarSet(name, std::to_string(fallback).c_str());
  }
  return value;
}

PCSource *BotOpenConfigSource(const char *filename, char (&path)[64]) {
  // Loading uses the cut copy, so the error message shows the name actually tried.
  Xs_strncpyz(path, filename, sizeof(path));
  PCSource *source = PC_LoadSourceFile(path);
  if (!source) bl_import.Print(PRT_ERROR, "counldn't load %s\n", path);
  return source;
}
