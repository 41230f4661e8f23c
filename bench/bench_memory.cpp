// Zone allocation and freeing of random 16..512-byte blocks, against malloc.
#include "core/memory.h"

#include "tests/support/core_start.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

struct Pattern {
  std::vector<int> sizes;
  std::vector<int> frees;  // slot freed (and refilled) at each step
};

// 256 live blocks; each step frees one at random and allocates a new one.
const Pattern &ThePattern() {
  static Pattern p = [] {
    Pattern out;
    std::mt19937 rng(7);
    for (int i = 0; i < 4096; i++) {
      out.sizes.push_back(16 + (int)(rng() % 497));
      out.frees.push_back((int)(rng() % 256));
    }
    return out;
  }();
  return p;
}

void ZoneSetup() { coretest::StartCore(16); }

void BM_ZoneAllocFree(benchmark::State &state) {
  ZoneSetup();
  const Pattern &p = ThePattern();
  std::vector<void *> live(256);
  for (int i = 0; i < 256; i++) live[i] = Z_TagMalloc(p.sizes[i], MEMTAG_GENERAL);
  size_t step = 0;
  for (auto _ : state) {
    size_t k = step++ % p.sizes.size();
    int slot = p.frees[k];
    Z_Free(live[slot]);
    live[slot] = Z_TagMalloc(p.sizes[k], MEMTAG_GENERAL);
    benchmark::DoNotOptimize(live[slot]);
  }
  for (void *b : live) Z_Free(b);
  state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_ZoneAllocFree);

void BM_MallocFreeReference(benchmark::State &state) {
  const Pattern &p = ThePattern();
  std::vector<void *> live(256);
  for (int i = 0; i < 256; i++) live[i] = malloc((size_t)p.sizes[i]);
  size_t step = 0;
  for (auto _ : state) {
    size_t k = step++ % p.sizes.size();
    int slot = p.frees[k];
    free(live[slot]);
    live[slot] = malloc((size_t)p.sizes[k]);
    benchmark::DoNotOptimize(live[slot]);
  }
  for (void *b : live) free(b);
  state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_MallocFreeReference);

void BM_SmallZoneCopyString(benchmark::State &state) {
  ZoneSetup();
  for (auto _ : state) {
    // The read-only overload: with the writable one this build handed Z_Free
    // a stack address instead of the block.
    char *const s = Z_CopyString("sv_hostname");
    benchmark::DoNotOptimize(s);
    Z_Free(s);
  }
}
BENCHMARK(BM_SmallZoneCopyString);

}  // namespace
