// Tokenizing a 2 MB script line by line, against a plain blank split of the
// same bytes.
#include "core/cmd.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Lines of a typical configuration: binds with quoted commands, seta lines,
// comments and URLs.
const std::vector<std::string> &ScriptLines() {
  static std::vector<std::string> lines = [] {
    const char *samples[] = {
        "bind MOUSE1 \"+attack; wait; say fire\"",
        "seta cl_maxpackets \"30\" // packets per second",
        "seta sv_dlURL \"http://127.0.0.1:27969/files\"",
        "/* block */ set r_mode 4",
        "vstr nextmap",
        "seta name \"^1Player^7 with a long name\"",
        "exec autoexec",
        "cycle cg_crosshair 0 9 1",
    };
    std::vector<std::string> out;
    size_t bytes = 0;
    for (int i = 0; bytes < 2 * 1024 * 1024; i++) {
      out.push_back(samples[i % 8]);
      bytes += out.back().size() + 1;
    }
    return out;
  }();
  return lines;
}

size_t ScriptBytes() {
  size_t n = 0;
  for (const auto &l : ScriptLines()) n += l.size() + 1;
  return n;
}

void BM_CmdTokenizeScript(benchmark::State &state) {
  const auto &lines = ScriptLines();
  for (auto _ : state) {
    int args = 0;
    for (const auto &l : lines) {
      Cmd_Tokenize(l.c_str());
      args += Cmd_ArgCount();
    }
    benchmark::DoNotOptimize(args);
  }
  state.SetBytesProcessed(state.iterations() * ScriptBytes());
}
BENCHMARK(BM_CmdTokenizeScript)->Unit(benchmark::kMillisecond);

// Reference: copy each line and cut it at blanks, nothing more.
void BM_BlankSplitScript(benchmark::State &state) {
  const auto &lines = ScriptLines();
  char copy[1024];
  for (auto _ : state) {
    int args = 0;
    for (const auto &l : lines) {
      memcpy(copy, l.c_str(), l.size() + 1);
      for (char *t = strtok(copy, " \t"); t; t = strtok(nullptr, " \t")) args++;
    }
    benchmark::DoNotOptimize(args);
  }
  state.SetBytesProcessed(state.iterations() * ScriptBytes());
}
BENCHMARK(BM_BlankSplitScript)->Unit(benchmark::kMillisecond);

}  // namespace
