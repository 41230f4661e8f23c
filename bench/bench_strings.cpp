// Info_ValueForKey in a full 1023-character info string, against a plain
// strstr scan of the same string.
#include "core/strings.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

// 1023 characters of pairs; the looked-up key comes last.
const std::string &FullInfo() {
  // Built on the first call and then kept, so the c_str pointers taken below stay valid.
  static std::string info = [] {
    std::string s;
    // Stops at the first length of 1000 or more: ten pairs of 12 characters and 63 of 14 make
    // 1002. The target key adds 8, leaving 13 for its value.
    for (int i = 0; s.size() < 1000; i++) s += "\\key" + std::to_string(i) + "\\value" + std::to_string(i);
    std::string last = "\\target\\";
    s += last;
    s += std::string(1023 - s.size(), 'v');
    return s;
  }();
  return info;
}

void BM_InfoValueForKeyLast(benchmark::State &state) {
  const char *info = FullInfo().c_str();
  for (auto _ : state) {
    // The string holds the key in lower case, so a hit depends on comparing without regard to
    // case.
    benchmark::DoNotOptimize(Info_ValueForKey(info, "TARGET"));
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)FullInfo().size());
}
BENCHMARK(BM_InfoValueForKeyLast);

void BM_InfoValueForKeyMissing(benchmark::State &state) {
  const char *info = FullInfo().c_str();
  for (auto _ : state) {
    benchmark::DoNotOptimize(Info_ValueForKey(info, "absent"));
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)FullInfo().size());
}
BENCHMARK(BM_InfoValueForKeyMissing);

void BM_StrstrReference(benchmark::State &state) {
  const char *info = FullInfo().c_str();
  for (auto _ : state) {
    // A plain byte search: exact case, and no telling keys from values.
    benchmark::DoNotOptimize(strstr(info, "\\target\\"));
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)FullInfo().size());
}
BENCHMARK(BM_StrstrReference);

}  // namespace
