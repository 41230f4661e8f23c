// The sound capture's conversion of one painted block (4096 stereo pairs of
// 24.8 values) into 16-bit WAV frames; a plain copy of the same output bytes
// as the reference.
#include "client/client.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

sndPaintPair_t paint[SND_PAINTBUFFER_PAIRS];
int16_t frames[SND_PAINTBUFFER_PAIRS * 2];

void Fill() {
  for (int i = 0; i < SND_PAINTBUFFER_PAIRS; i++) {
    paint[i].left = (i * 7919) % (1 << 24) - (1 << 23);  // some past the 16-bit range
    paint[i].right = -paint[i].left;
  }
}

void BM_WaveFrames(benchmark::State &state) {
  Fill();
  for (auto _ : state) {
    CL_WaveFrames(paint, SND_PAINTBUFFER_PAIRS, frames);
    benchmark::DoNotOptimize(frames);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)sizeof(frames));
}
BENCHMARK(BM_WaveFrames);

void BM_CopyReference(benchmark::State &state) {
  Fill();
  for (auto _ : state) {
    std::memcpy(frames, paint, sizeof(frames));
    benchmark::DoNotOptimize(frames);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)sizeof(frames));
}
BENCHMARK(BM_CopyReference);

}  // namespace
