// Reading a 1 MB bot script through the precompiler (defines with and
// without parameters, includes, conditionals), against a plain lexer pass
// over the same bytes. The library is bound with an import table whose
// files live in memory.
#include "botlib/bl_precomp.h"
#include "botlib/bl_script.h"
#include "interfaces/botlib_api.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// Both benchmarks run over one generated text: the precompiler opens it by name through the file
// callbacks below, while the lexer gets the same bytes straight from memory. Bind comes first in
// each, since it fills the file map and hands the callbacks to the library. Open files are slots
// in a shared handle table that point into the map's strings, so an entry must stay unchanged
// while it is open.
std::map<std::string, std::string> files;
struct openFile_t {
  const std::string *data;
  size_t pos;
};
// Slot 0 stays unused because FileOpen reports handle 0 on failure. A null data pointer marks a
// free slot, so at most 15 files are open at once.
openFile_t handles[16];

void Print(int, const char *, ...) {}
void *GetMemory(int size) { return malloc((size_t)size); }
void FreeMemory(void *p) { free(p); }

int FileOpen(const char *name, int *handle, int) {
  auto it = files.find(name);
  *handle = 0;
  if (it == files.end()) return -1;
  for (int h = 1; h < 16; h++) {
    if (!handles[h].data) {
      handles[h] = {&it->second, 0};
      *handle = h;
      return (int)it->second.size();
    }
  }
  return -1;
}
int FileRead(void *buffer, int length, int h) {
  openFile_t &f = handles[h];
  // Clamped to what is left, so a read at the end copies nothing and returns 0.
  size_t n = std::min((size_t)length, f.data->size() - f.pos);
  memcpy(buffer, f.data->data() + f.pos, n);
  f.pos += n;
  return (int)n;
}
void FileClose(int h) { handles[h] = {nullptr, 0}; }

const std::string &Script1MB() {
  static std::string text = [] {
    std::string s = "#include \"bench_common.h\"\n";
    // The size is tested before each block, so the text ends on a whole block, a little past 1 MB.
    for (int i = 0; s.size() < (1 << 20); i++) {
      s += "#define ITEM_" + std::to_string(i) + " " + std::to_string(i * 3) + "\n";
      s += "#ifdef FAST\nweight \"item" + std::to_string(i) + "\" { SCALE(ITEM_" + std::to_string(i) +
           ", 2) }\n#else\nweight \"slow\" { 0 }\n#endif\n";
      // ITEM_i is 3 * i, so the condition holds for even i: ITEM_2 is 6 and keeps the switch,
      // ITEM_3 is 9 and skips it.
      s += "#if ITEM_" + std::to_string(i) + " % 2 == 0\nswitch(INVENTORY_HEALTH) { case 10: return BASE + 5; }\n#endif\n";
      // After the first include the COMMON guard skips the header's body.
      if (i % 64 == 0) s += "#include \"bench_common.h\"\n";
    }
    return s;
  }();
  return text;
}

void Bind() {
  static bool done;
  if (done) return;
  done = true;
  files["bench_common.h"] =
      "#ifndef COMMON\n#define COMMON\n#define FAST 1\n#define BASE 100\n#define SCALE(x, y) ((x) * (y))\n"
      "#define INVENTORY_HEALTH 1\n#endif\n";
  files["bench_big.c"] = Script1MB();
  static botlib_import_t import = {};
  import.Print = Print;
  import.GetMemory = GetMemory;
  import.FreeMemory = FreeMemory;
  import.FileOpen = FileOpen;
  import.FileRead = FileRead;
  import.FileClose = FileClose;
  GetBotLibAPI(BOTLIB_API_VERSION, &import);
}

void BM_PrecompilerReadsScript(benchmark::State &state) {
  Bind();
  int64_t tokens = 0;
  for (auto _ : state) {
    PCSource *source = PC_LoadSourceFile("bench_big.c");
    ScriptToken t;
    while (PC_ReadToken(source, &t)) tokens++;
    PC_FreeSource(source);
  }
  // Counts the main script's bytes without the header's, so the rate compares directly with the
  // lexer's.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)Script1MB().size());
  state.counters["tokens"] = benchmark::Counter((double)tokens, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PrecompilerReadsScript)->Unit(benchmark::kMillisecond);

void BM_LexerReadsScript(benchmark::State &state) {
  Bind();
  const std::string &text = Script1MB();
  int64_t tokens = 0;
  for (auto _ : state) {
    Script *script = Script_LoadMemory(text.data(), (int)text.size(), "bench_big.c");
    ScriptToken t;
    while (Script_ReadToken(script, &t)) tokens++;
    Script_Free(script);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
  state.counters["tokens"] = benchmark::Counter((double)tokens, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LexerReadsScript)->Unit(benchmark::kMillisecond);

}  // namespace
