// A renderer without GL for the model, skin and font tests and their fuzz
// target: the registries start on a rewound hunk, files are written into
// the test install's home folder.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/memory.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_init.h"
#include "renderer/tr_model.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_skin.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_exports.h"
#include "support/tr_world_support.h"
#include "tools/modelwriter/modelwriter.h"

namespace modeltest {

// Empties every registry as a renderer start does.
inline void Reset() {
  Hunk_RewindToMark();
  Z_FreeTag(MEMTAG_RENDERER);
  R_InitShaders();
  R_StartSkins();
  R_PreloadCachedModels();
  R_ForgetFonts();
  R_ClearWorld();
  reftest::Printed().clear();
}

inline void Start() {
  static bool started;
  if (!started) {
    worldtest::Start();
    R_InitWaveTables();
    R_InitTess();
    R_Hunk_Begin();
    // the draw surfaces the adders queue into
    static frameData_t frame;
    static std::vector<drawSurface_t> surfaces(MAX_DRAWSURFS);
    frame.surfaces = surfaces.data();
    tr.frameData = &frame;
    started = true;
  }
  Reset();
  tr.frameData->surfaceCount = 0;
}

inline void Put(const std::string &name, const mwBytes_t &bytes) {
  comtest::Install().WriteHome(name, std::string(bytes.begin(), bytes.end()));
}
inline void Put(const std::string &name, const std::string &text) { comtest::Install().WriteHome(name, text); }
inline void Remove(const std::string &name) { std::remove(comtest::Install().HomePath(name).c_str()); }

// Registers a model; a drop error comes back as its text in error.
inline qhandle_t Register(const std::string &name, std::string *error = nullptr) {
  try {
    return RE_RegisterModel(name.c_str());
  } catch (const reftest::refError &e) {
    if (error) *error = e.what();
    return 0;
  }
}

}  // namespace modeltest
