// Keeps the stand-in client modules mapped for the life of the process: a
// fuzz target's input may restart the user interface or the client game, and
// libFuzzer keeps reading the coverage counters of a module it saw loaded.
#pragma once

#include <dlfcn.h>

#include <string>

inline void KeepClientModulesResident(void) {
  for (const char *name : {"ui", "cgame"}) {
    const std::string path = std::string(VUMA_MODULE_DIR) + "/qzmain/" + name + "_mp_x64.dll";
    dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
  }
}
