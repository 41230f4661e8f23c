// Genetic selection: roulette picks of two parents by ranking and of the
// child to replace by inverted ranking.
#include "botlib/ai_weapon.h"

#include "botlib/bl_local.h"
#include "botlib/bl_random.h"

#include <vector>

enum { MAX_GENETIC_BOTS = 256 };

static int RouletteSelect(int count, const float *values) {
  float sum = 0;
  for (int i = 0; i < count; i++) {
    if (values[i] >= 0) sum += values[i];
  }
  if (sum > 0) {
    float s = BotLib_RandomFraction() * sum;
    for (int i = 0; i < count; i++) {
      if (values[i] < 0) continue;
      s -= values[i];
      if (s <= 0) return i;
    }
  }
  // all zero or negative (or rounding left a rest): the first usable entry
  // from a random start
  const float r = BotLib_RandomFraction();
  int start = (int)(r * (float)count);
  if (start >= count) start = count - 1;
  for (int k = 0; k < count; k++) {
    const int i = (start + k) % count;
    if (values[i] >= 0) return i;
  }
  return 0;
}

int GeneticParentsAndChildSelection(int numranks, const float *ranks, int *parent1, int *parent2,
                                    int *child) {
  *parent1 = *parent2 = *child = 0;
  if (numranks > MAX_GENETIC_BOTS) {
    bl_import.Print(PRT_WARNING, "GeneticParentsAndChildSelection: too many bots\n");
    return 0;
  }
  int valid = 0;
  for (int i = 0; i < numranks; i++) valid += ranks[i] >= 0;
  if (valid < 3) {
    bl_import.Print(PRT_WARNING, "GeneticParentsAndChildSelection: too few valid bots\n");
    return 0;
  }
  std::vector<float> work(ranks, ranks + numranks);
  const int p1 = RouletteSelect(numranks, work.data());
  work[p1] = -1;
  const int p2 = RouletteSelect(numranks, work.data());
  work[p2] = -1;
  float max = 0;
  for (float v : work) {
    if (v > max) max = v;
  }
  for (float &v : work) {
    if (v >= 0) v = max - v;
  }
  *parent1 = p1;
  *parent2 = p2;
  *child = RouletteSelect(numranks, work.data());
  return 1;
}
