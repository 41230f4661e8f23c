// A renderer without GL for world-loader tests and the map fuzz target:
// registry and cvars started, stand-in images, maps loaded from memory with
// drop errors caught.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/memory.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_image.h"
#include "renderer/tr_init.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_world.h"
#include "support/ref_support.h"

namespace worldtest {

inline void Start() {
  static bool started;
  static image_t fakeWhite, fakeDefault;
  if (started) return;
  started = true;
  reftest::Bind();
  R_UnregisterCommands();
  R_Register();
  tr.identityLight = 1;
  strcpy(fakeWhite.name, "*white");
  strcpy(fakeDefault.name, "*default");
  tr.whiteImage = &fakeWhite;
  tr.defaultImage = &fakeDefault;
  Cmd_AddCommand("updatescreen", [] {});
}

// Loads bytes as "maps/test.bsp"; returns "" or the drop error's text.
inline std::string Load(const std::vector<uint8_t> &file) {
  // the shaders of the last map lived on the rewound hunk
  Hunk_RewindToMark();
  Z_FreeTag(MEMTAG_RENDERER);
  R_InitShaders();
  R_PreloadCachedModels();
  R_ClearWorld();
  reftest::Printed().clear();
  try {
    R_LoadWorldFromMemory("maps/test.bsp", file.data(), (int)file.size());
  } catch (const reftest::refError &e) {
    return e.what();
  }
  return "";
}

}  // namespace worldtest
