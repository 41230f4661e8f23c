// Reachability computation over a generated map of about 2000 areas: a field
// of blocks whose heights differ from every neighbour's, so that steps,
// barriers, drops and jumps all occur. Measures the whole computation and
// reports the longest frame slice and the number of slices.
#include "bench/bench_support.h"
#include "botlib/aas_reach.h"
#include "botlib/bl_libvar.h"
#include "interfaces/trace.h"
#include "tests/support/aas_world_support.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

namespace {

void *BenchAlloc(int size) { return malloc((size_t)size); }
void BenchFree(void *p) { free(p); }
void Quiet(int, const char *, ...) {}

// side x side blocks of 64 x 64 in one room.
bwMap_t BlockField(int side) {
  bwMap_t m;
  const int wall = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
  const double size = 64, extent = side * size;
  BW_AddWalledRoom(m, aastest::V(0, 0, 0), aastest::V(extent, extent, 256), wall);
  static const double heights[5] = {0, 12, 30, 56, 100};
  for (int i = 0; i < side; i++)
    for (int j = 0; j < side; j++) {
      const double h = heights[(i + 2 * j) % 5];
      if (h > 0) BW_AddBox(m, aastest::V(i * size, j * size, 0), aastest::V((i + 1) * size, (j + 1) * size, h), wall);
    }
  BW_AddEntity(m, {{"classname", "info_player_deathmatch"}, {"origin", "32 32 200"}});
  return m;
}

void BM_ReachabilityComputation(benchmark::State &state) {
  static std::once_flag once;
  std::call_once(once, [] { coretest::StartCore(64, 256); });
  // the smoke run only shows that every step runs: a small field
  const int side = std::getenv("VUMA_BENCH_SMOKE") ? 6 : (int)state.range(0);
  aastest::FakeImport fake;
  bl_import.Print = Quiet;
  bl_import.GetMemory = BenchAlloc;
  bl_import.FreeMemory = BenchFree;
  LibVarSet("maxentities", "32");
  AAS_Setup();
  aastest::PutWorld(BlockField(side));
  double longest = 0, slices = 0;
  for (auto _ : state) {
    state.PauseTiming();
    AAS_LoadMap("t");
    state.ResumeTiming();
    slices = 0;
    longest = 0;
    for (;;) {
      const auto t0 = std::chrono::steady_clock::now();
      const int more = AAS_ContinueInitReachability();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (!more) break;
      longest = std::max(longest, ms);
      slices++;
    }
  }
  state.counters["areas"] = aasworld->numareas - 1;
  state.counters["reachabilities"] = aasworld->reachabilitysize - 1;
  state.counters["slices"] = slices;
  state.counters["longest_slice_ms"] = longest;
  AAS_Shutdown();
  LibVarDeAllocAll();
}
BENCHMARK(BM_ReachabilityComputation)->Arg(38)->Unit(benchmark::kMillisecond)->Iterations(Bench_Iterations(2));

}  // namespace
