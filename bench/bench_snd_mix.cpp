// The mixer's paint step at 44.1 kHz with 96 one-shot channels, 96 loop
// channels and 2 raw streams, into SDL's dummy audio device's ring. The
// reference is the bare arithmetic of the same mix: 194 sources summed into
// one 32-bit buffer and clipped once, with no chunk walking. Beside it, one
// channel-second of a 16-bit and of an ADPCM sound, each alone in the mix.
#include "bench/bench_support.h"
#include "core/common.h"
#include "core/strings.h"
#include "sound/snd_local.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Measures the mixer's paint step against the bare sums of a mix of the same size. Setup starts
// sound once and loads the global snd with sources; each paint benchmark then resets the painted
// time and runs begin, paint and submit on that state. PaintOneChannel borrows snd for a single
// sound and restores it, so the benchmarks can run in any order. BM_ReferenceSum uses no engine
// state.
const int kFrames = 1024;  // one block: 23 ms at 44.1 kHz
const int kSoundLength = 44100;

// Set even when no device opens, so Setup is tried once; callers test snd.started instead.
bool started;

std::vector<short> Tone(int n, double hz) {
  std::vector<short> s(n);
  for (int i = 0; i < n; i++) s[i] = (short)(12000 * sin(2 * M_PI * hz * i / 44100));
  return s;
}

void Setup() {
  if (started) return;
  started = true;
  // SDL reads these names when its subsystems start, so they must be set before the engine core
  // and S_Init.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  coretest::StartCore(16, 64);
  Cvar_Get("s_khz", "44", 0);
  S_Init();
  S_BeginRegistration();
  S_FadeAllSounds(1, 0, 0);
  if (!snd.started) return;
  std::vector<sfx_t *> sounds;
  // One sound per channel: 0 to 95 for the one-shots, 96 to 191 for the loops. Channel limits
  // above 96 would index past this list.
  for (int i = 0; i < 192; i++) {
    sfx_t *sfx = S_FindName(va("sound/bench/%d.wav", i));
    std::vector<short> s = Tone(kSoundLength, 100 + i * 7);
    // S_ResampleSound is passed no length, so the sound has to carry it already.
    sfx->soundLength = kSoundLength;
    S_ResampleSound(sfx, 44100, 2, (const byte *)s.data());
    sfx->inMemory = 1;
    sounds.push_back(sfx);
  }
  for (int i = 0; i < SND_MAX_CHANNELS; i++) {
    channel_t &ch = snd.channels[i];
    ch.thesfx = sounds[i];
    ch.leftvol = 100 + i;
    ch.rightvol = 200 - i;
    ch.startSample = 0;
    ch.ready = 1;
  }
  for (int i = 0; i < SND_MAX_LOOP_CHANNELS; i++) {
    channel_t &ch = snd.loopChannels[i];
    ch.thesfx = sounds[96 + i];
    ch.leftvol = ch.rightvol = 80;
  }
  snd.numLoopChannels = SND_MAX_LOOP_CHANNELS;
  for (int s = 0; s < 2; s++) {
    for (int i = 0; i < SND_RAW_SAMPLES; i++) snd.rawSamples[s][i] = {(i % 200) * 256, -(i % 300) * 256};
    snd.rawEnd[s] = SND_RAW_SAMPLES;
    snd.rawLeftVol[s] = snd.rawRightVol[s] = 200;
  }
}

void BM_PaintChannels(benchmark::State &state) {
  Setup();
  if (!snd.started) {
    state.SkipWithError("no audio device");
    return;
  }
  for (auto _ : state) {
    snd.paintedtime = 4096;  // every source has samples at this time
    SNDDMA_BeginPainting();
    // The argument is an end time, not a count: painting 4096 to 5120 gives 1024 frames, and
    // resetting paintedtime makes each pass repeat them.
    S_PaintChannels(4096 + kFrames);
    SNDDMA_Submit();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["sources"] = SND_MAX_CHANNELS + SND_MAX_LOOP_CHANNELS + 2;
}
BENCHMARK(BM_PaintChannels)->Iterations(Bench_Iterations(2000));

void BM_ReferenceSum(benchmark::State &state) {
  const int sources = SND_MAX_CHANNELS + SND_MAX_LOOP_CHANNELS + 2;
  std::vector<std::vector<short>> in;
  for (int i = 0; i < sources; i++) in.push_back(Tone(kFrames, 100 + i * 7));
  std::vector<int> acc(kFrames * 2);
  std::vector<short> out(kFrames * 2);
  for (auto _ : state) {
    std::fill(acc.begin(), acc.end(), 0);
    for (int s = 0; s < sources; s++) {
      const short *p = in[s].data();
      int lv = 100 * 256, rv = 150 * 256;
      for (int i = 0; i < kFrames; i++) {
        // A peak of 12000 at left volume 25600 adds 1200000 after this shift, which the final
        // shift brings to 4687. Even 194 right-hand peaks of 1800000 sum to 349200000, which fits
        // 32 bits.
        acc[i * 2] += (p[i] * lv) >> 8;
        acc[i * 2 + 1] += (p[i] * rv) >> 8;
      }
    }
    for (int i = 0; i < kFrames * 2; i++) {
      int v = acc[i] >> 8;
      out[i] = (short)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ReferenceSum)->Iterations(Bench_Iterations(2000));

// One second of a 2 s tone of the kind, alone on channel 0; the mix's other
// sources are put back afterwards.
void PaintOneChannel(benchmark::State &state, int kind) {
  Setup();
  if (!snd.started) {
    state.SkipWithError("no audio device");
    return;
  }
  static channel_t saved[SND_MAX_CHANNELS];
  memcpy(saved, snd.channels, sizeof(saved));
  int savedLoops = snd.numLoopChannels, savedRaw[SND_MAX_STREAMS];
  memcpy(savedRaw, snd.rawEnd, sizeof(savedRaw));
  sfx_t *sfx = S_FindName(kind == SND_KIND_ADPCM ? "sound/bench/adpcm.wav" : "sound/bench/16bit.wav");
  // Each kind has its own name, so its data is built on the first call and kept for later ones.
  if (!sfx->soundData) {
    // Two seconds are needed: painting runs from 4096 to 48196, beyond the 44100 samples of a
    // one-second sound.
    std::vector<short> s = Tone(2 * kSoundLength, 440);
    sfx->soundLength = (int)s.size();
    if (kind == SND_KIND_ADPCM) {
      S_AdpcmEncodeSound(sfx, s.data());
    } else {
      S_ResampleSound(sfx, 44100, 2, (const byte *)s.data());
    }
    sfx->soundCompressionMethod = kind;
    sfx->inMemory = 1;
  }
  // With the channels cleared, no loops and the raw ends at 0, only the channel filled below is
  // left to mix.
  memset(snd.channels, 0, sizeof(snd.channels));
  snd.numLoopChannels = 0;
  memset(snd.rawEnd, 0, sizeof(snd.rawEnd));
  channel_t &ch = snd.channels[0];
  ch.thesfx = sfx;
  ch.leftvol = 180;
  ch.rightvol = 120;
  ch.startSample = 0;
  for (auto _ : state) {
    snd.paintedtime = 4096;
    SNDDMA_BeginPainting();
    S_PaintChannels(4096 + kSoundLength);
    SNDDMA_Submit();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSoundLength);
  // Setup won't fill the mix again, so without this a later run of BM_PaintChannels would find one
  // source.
  memcpy(snd.channels, saved, sizeof(saved));
  snd.numLoopChannels = savedLoops;
  memcpy(snd.rawEnd, savedRaw, sizeof(savedRaw));
}

void BM_ChannelSecond16Bit(benchmark::State &state) { PaintOneChannel(state, SND_KIND_16BIT); }
BENCHMARK(BM_ChannelSecond16Bit)->Iterations(Bench_Iterations(200));

void BM_ChannelSecondADPCM(benchmark::State &state) { PaintOneChannel(state, SND_KIND_ADPCM); }
BENCHMARK(BM_ChannelSecondADPCM)->Iterations(Bench_Iterations(200));

}  // namespace
