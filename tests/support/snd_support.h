// Helpers for the sound tests: the engine started in process with an SDL
// audio driver chosen by the test, WAV fixtures in the install, and the
// client state the sound system reads.
#pragma once

#include "client/client.h"
#include "core/common.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "sound/snd_local.h"
#include "support/com_engine.h"
#include "tools/wavwriter/wavwriter.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace sndtest {

// The client's connection state, as the sound system reads it.
inline void SetClientState(int state) { cls.state = static_cast<connState_t>(state); }

// Starts the engine once, then (re)starts the sound system on the driver
// with extra cvars set first; the system runs unmuted at master volume 1.
// The client runs as in the program (its renderer in an offscreen window)
// and starts its sound on the dummy driver; only the restart here opens the
// test's device.
inline void StartSound(const char *driver, const std::vector<std::pair<std::string, std::string>> &cvars = {}) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  comtest::StartEngine();
  setenv("SDL_AUDIODRIVER", driver, 1);
  comtest::CapturePrints([&] {
    S_Shutdown();
    for (const auto &c : cvars) Cvar_Set2(c.first.c_str(), c.second.c_str(), 1);
    S_Init();
    S_BeginRegistration();
    S_FadeAllSounds(1, 0, 0);
  });
}

// Writes a WAV file into the install's base game folder.
inline void WriteWav(const std::string &rel, const WW_Format &f, const std::vector<int> &samples) {
  comtest::Install().WriteBase(rel, WW_Build(f, samples));
}

// Registers a sound and returns its handle, with what it printed.
inline sfxHandle_t Register(const std::string &name, std::string *printed = nullptr, int compressed = 0) {
  sfxHandle_t h = 0;
  std::string text = comtest::CapturePrints([&] { h = S_RegisterSound(name.c_str(), compressed); });
  if (printed) *printed = text;
  return h;
}

// The 16-bit samples a registered sound holds, walking its chunks.
inline std::vector<int> Samples(sfxHandle_t h) {
  std::vector<int> out;
  const sfx_t *sfx = &snd_sfx[h];
  const sndChunk_t *c = sfx->soundData;
  for (int i = 0; i < sfx->soundLength && c; i++) {
    out.push_back(c->sndChunk[i % SND_CHUNK_SAMPLES]);
    if (i % SND_CHUNK_SAMPLES == SND_CHUNK_SAMPLES - 1) c = c->next;
  }
  return out;
}

// Runs a shell command; true when it exited with 0.
inline bool Run(const std::string &cmd) { return system(cmd.c_str()) == 0; }

}  // namespace sndtest
