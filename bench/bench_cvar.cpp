// Cvar lookup by name among 2000 cvars, against a linear walk of the list.
#include "core/cvar.h"

#include "core/cmd.h"
#include "core/memory.h"
#include "core/strings.h"
#include "tests/support/core_start.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

const int kCvars = 2000;

// 2000 cvars (with the two of Cvar_Init) and lookup names in mixed case.
const std::vector<std::string> &Names() {
  static std::vector<std::string> names = [] {
    coretest::StartCore(1);
    std::vector<std::string> out;
    for (int i = 0; Cvar_IndexCount() < kCvars; i++) {
      char name[64];
      snprintf(name, sizeof(name), "bench_%s_var%d", i % 3 ? "cl" : "sv", i);
      Cvar_Get(name, "1", 0);
      out.push_back(name);
    }
    std::mt19937 rng(7);
    std::shuffle(out.begin(), out.end(), rng);
    for (size_t i = 0; i < out.size(); i += 2) out[i][0] = 'B';
    return out;
  }();
  return names;
}

void BM_CvarFindVar(benchmark::State &state) {
  const auto &names = Names();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Cvar_FindVar(names[i].c_str()));
    if (++i == names.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CvarFindVar);

// Reference: the list walk a table without hash buckets would need.
void BM_CvarLinearWalk(benchmark::State &state) {
  const auto &names = Names();
  size_t i = 0;
  for (auto _ : state) {
    const cvar_t *found = nullptr;
    for (const cvar_t *v = Cvar_FirstVar(); v; v = v->next) {
      if (!Xs_stricmp(names[i].c_str(), v->name)) {
        found = v;
        break;
      }
    }
    benchmark::DoNotOptimize(found);
    if (++i == names.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CvarLinearWalk);

void BM_CvarMiss(benchmark::State &state) {
  Names();
  for (auto _ : state) benchmark::DoNotOptimize(Cvar_FindVar("bench_no_such_var"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CvarMiss);

}  // namespace
