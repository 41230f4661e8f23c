// Route queries over generated fields of 5000, 10 000 and 20 000 areas
// (columns x rows, a column of cluster portals every tenth column): 64 bots
// each asking 10 travel times per frame, with the routing caches emptied
// before every frame (cold) and kept (warm, after one untimed frame). On the
// largest field the caches outgrow the default cache limit ("max_routingcache",
// the third argument when not 0), so warm frames also free the oldest caches
// and build them again. Reports the area and portal cache builds per frame
// and the cache memory in use.
#include "bench/bench_support.h"
#include "botlib/aas_route.h"
#include "botlib/bl_libvar.h"
#include "tests/support/aas_route_support.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>
#include <random>
#include <string>

namespace {

void *BenchAlloc(int size) { return malloc((size_t)size); }
void BenchFree(void *p) { free(p); }
void Quiet(int, const char *, ...) {}

constexpr int kBots = 64, kQueries = 10;

struct Query {
  int area, goal;
};

void EmptyCaches() {
  for (int c = 1; c < aasworld->numclusters; c++) AAS_RemoveRoutingCacheInCluster(c);
  AAS_RemoveRoutingCacheUsingArea(1);
}

void RouteFrame(benchmark::State &state, bool cold) {
  static std::once_flag once;
  std::call_once(once, [] { coretest::StartCore(64, 256); });
  const bool smoke = std::getenv("VUMA_BENCH_SMOKE") != nullptr;
  const int columns = smoke ? 20 : (int)state.range(0), rows = smoke ? 5 : (int)state.range(1);
  aastest::FakeImport fake;
  bl_import.Print = Quiet;
  bl_import.GetMemory = BenchAlloc;
  bl_import.FreeMemory = BenchFree;
  bl_import.Trace = aastest::OpenTrace;
  LibVarSet("maxentities", "32");
  LibVarSet("bot_norcd", "1");
  LibVarSet("bot_frameroutingupdates", "100000000");
  if (state.range(2)) LibVarSet("max_routingcache", std::to_string(state.range(2)).c_str());
  AAS_Setup();
  aastest::PutFile("maps/g.aas", aastest::Grid(columns, rows, 10));
  AAS_LoadMap("g");
  for (int frame = 0; frame < 100000 && !aasworld->initialized; frame++) AAS_StartFrame(0.05f * frame);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(1, aasworld->numareas - 1);
  std::vector<Query> queries(kBots * kQueries);
  for (Query &q : queries) q = {pick(rng), pick(rng)};
  const float origin[3] = {64, 64, 0};
  long found = 0;
  float time = 10;
  auto frame = [&] {
    AAS_StartFrame(time += 0.05f);
    for (const Query &q : queries) found += AAS_AreaTravelTime(q.area, origin, q.goal, TFL_WALK | TFL_AIR) > 0;
  };
  if (!cold) frame();
  found = 0;
  const int areaBuilds = aasroute.numareacacheupdates, portalBuilds = aasroute.numportalcacheupdates;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      EmptyCaches();
      state.ResumeTiming();
    }
    frame();
  }
  state.counters["areas"] = aasworld->numareas - 1;
  state.counters["clusters"] = aasworld->numclusters - 1;
  state.counters["queries_per_frame"] = kBots * kQueries;
  state.counters["routes_found"] = benchmark::Counter((double)found, benchmark::Counter::kAvgIterations);
  state.counters["cache_kb"] = aasroute.routingcachesize / 1024.0;
  state.counters["area_cache_builds"] =
      benchmark::Counter(aasroute.numareacacheupdates - areaBuilds, benchmark::Counter::kAvgIterations);
  state.counters["portal_cache_builds"] =
      benchmark::Counter(aasroute.numportalcacheupdates - portalBuilds, benchmark::Counter::kAvgIterations);
  AAS_Shutdown();
  LibVarDeAllocAll();
}

void BM_RouteFrameCold(benchmark::State &state) { RouteFrame(state, true); }
void BM_RouteFrameWarm(benchmark::State &state) { RouteFrame(state, false); }
BENCHMARK(BM_RouteFrameCold)->Unit(benchmark::kMillisecond)->Args({100, 50, 0})->Iterations(Bench_Iterations(20));
BENCHMARK(BM_RouteFrameWarm)
    ->Unit(benchmark::kMicrosecond)
    ->Args({100, 50, 0})
    ->Args({100, 100, 0})
    ->Args({200, 100, 0})
    ->Args({200, 100, 32768})
    ->Iterations(Bench_Iterations(30));

}  // namespace
