// libFuzzer target: hostile bytes as a WAV file, loaded as a registered
// sound (the in-memory chunk walk and the conversion into the chunk pool)
// and played as background music (the streamed header read, the feeder and
// its loop restart), mixed once on SDL's dummy audio device. An empty corpus
// folder given on the command line is first seeded with files from the WAV
// writer.
#include "core/common.h"
#include "core/cvar.h"
#include "sound/snd_local.h"
#include "support/com_engine.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/wavwriter/wavwriter.h"

#include <cstdlib>
#include <fstream>

namespace {

void WriteSeeds(const std::string &dir) {
  WW_Format mono, stereo, bytes, ext, list;
  stereo.channels = 2;
  bytes.bits = 8;
  ext.fmtBytes = 18;
  list.chunksBeforeData = {"LIST"};
  const WW_Format formats[] = {mono, stereo, bytes, ext, list};
  int n = 0;
  for (const WW_Format &f : formats) {
    std::ofstream out(dir + "/seed" + std::to_string(n++) + ".wav", std::ios::binary);
    out << WW_Build(f, WW_Sine(600, 440, f.rate, 12000));
  }
}

std::string path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);  // the client starts its renderer
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  comtest::StartEngine("+set com_soundMegs 1");
  comtest::CapturePrints([] {
    S_Init();
    S_BeginRegistration();
    S_FadeAllSounds(1, 0, 0);
  });
  path = comtest::Install().Base() + "/qzmain/sound/fuzz.wav";
  comtest::Install().WriteBase("sound/fuzz.wav", "");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  comtest::NextInput();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char *)data, (std::streamsize)size);
  }
  try {
    comtest::CapturePrints([size] {
      sfx_t *sfx = S_FindName("sound/fuzz.wav");
      SND_FreeSoundChunks(sfx);
      sfx->inMemory = 0;
      sfx->defaultSound = 0;
      sfx->soundCompressed = (int)(size & 1);  // odd sizes load through the ADPCM coder
      S_LoadSoundData(sfx);
      S_StartBackgroundTrack("sound/fuzz.wav", "sound/fuzz.wav", 0);
      for (int i = 0; i < 4; i++) {
        comtest::Advance(100);
        S_UpdateStreamingSounds();
        S_Update();
      }
      S_StopBackgroundTrack();
      S_UpdateStreamingSounds();
    });
  } catch (const comError_t &) {
    // drop errors are a valid outcome for a hostile file
  }
  return 0;
}
