// Fuzzy weight evaluation, the inner step of every item and weapon choice:
// 32 weights, each a switch on one inventory entry with nested switches,
// evaluated exactly and undecided over changing inventories, against the
// same decision trees written as plain C++ comparisons.
#include "botlib/ai_weight.h"
#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void *GetMemory(int size) { return malloc((size_t)size); }
void FreeMemory(void *p) { free(p); }

enum { WEIGHTS = 32 };

FuzzySeparator *Separator(int index, int value, float weight, FuzzySeparator *child = nullptr) {
  FuzzySeparator *fs = (FuzzySeparator *)GetClearedBotMemory(sizeof(FuzzySeparator));
  fs->index = index;
  fs->value = value;
  fs->type = WT_BALANCE;
  fs->weight = weight;
  fs->minweight = weight * 0.5f;
  fs->maxweight = weight * 1.5f;
  fs->child = child;
  return fs;
}

// Weight w: switch (w) { case 25: 10 + w; case 50: switch (w + 1) { case 10: 3; default: 7 };
// case 100: 20; default: 1 }.
WeightConfig *MakeConfig() {
  bl_import.GetMemory = GetMemory;
  bl_import.FreeMemory = FreeMemory;
  WeightConfig *wc = (WeightConfig *)GetClearedBotMemory(sizeof(WeightConfig));
  for (int w = 0; w < WEIGHTS; w++) {
    FuzzySeparator *inner = Separator(w + 1, 10, 3);
    inner->next = Separator(w + 1, FUZZY_DEFAULT_VALUE, 7);
    FuzzySeparator *a = Separator(w, 25, 10.0f + w);
    a->next = Separator(w, 50, 0, inner);
    a->next->next = Separator(w, 100, 20);
    a->next->next->next = Separator(w, FUZZY_DEFAULT_VALUE, 1);
    wc->weights[w].name = (char *)GetClearedBotMemory(4);
    wc->weights[w].firstseparator = a;
  }
  wc->numweights = WEIGHTS;
  return wc;
}

// The same trees as comparisons: the value of the first label above v.
float Reference(const int *inventory, int w) {
  const int v = inventory[w];
  if (v < 25) return 10.0f + w;
  if (v < 50) return inventory[w + 1] < 10 ? 3.0f : 7.0f;
  if (v < 100) return 20;
  return 1;
}

std::vector<int> Inventories() {
  std::vector<int> inv(64 * BOT_MAX_INVENTORY);
  unsigned x = 12345;
  for (int &v : inv) {
    x = x * 1103515245u + 12345u;
    v = (int)((x >> 16) % 160);
  }
  return inv;
}

// Sums the 32 weights of one of 64 inventories per iteration.
template <typename Evaluate>
void RunWeights(benchmark::State &state, Evaluate evaluate) {
  const std::vector<int> inv = Inventories();
  size_t n = 0;
  for (auto _ : state) {
    const int *inventory = &inv[(n++ % 64) * BOT_MAX_INVENTORY];
    float sum = 0;
    for (int w = 0; w < WEIGHTS; w++) sum += evaluate(inventory, w);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * WEIGHTS);
}

WeightConfig *Config() {
  static WeightConfig *wc = MakeConfig();
  return wc;
}

void BM_FuzzyWeight(benchmark::State &state) {
  WeightConfig *wc = Config();
  RunWeights(state, [wc](const int *inventory, int w) { return FuzzyWeight(inventory, wc, w); });
}
BENCHMARK(BM_FuzzyWeight);

void BM_FuzzyWeightUndecided(benchmark::State &state) {
  WeightConfig *wc = Config();
  RunWeights(state,
             [wc](const int *inventory, int w) { return FuzzyWeightUndecided(inventory, wc, w); });
}
BENCHMARK(BM_FuzzyWeightUndecided);

void BM_ReferenceComparisons(benchmark::State &state) { RunWeights(state, Reference); }
BENCHMARK(BM_ReferenceComparisons);

}  // namespace
