// The console's hot paths: storing a printed line (colour escapes, word
// wrap), drawing a full dropped-down console into a renderer table that
// only counts, and a translation lookup. References: copying the same text,
// and one call per visible cell.
#include "bench_client.h"
#include "client/cl_console.h"
#include "client/cl_translate.h"

#include "core/cvar.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

int drawn;

void Setup() {
  static bool done;
  if (done) return;
  done = true;
  Bench_InitClient();
  cls.state = CLS_DISCONNECTED;
  cls.glconfig.vidWidth = 1024;
  cls.glconfig.vidHeight = 768;
  Con_CheckResize();
  re.SetColor = [](const float *) { drawn++; };
  re.StretchPic = [](float, float, float, float, float, float, float, float, qhandle_t) { drawn++; };
}

const std::string &Line() {
  static const std::string line =
      "^3player^7 fragged ^1someone^7 with a rocket from a long way off, " + std::string(40, 'x') + "\n";
  return line;
}

void BM_ConsolePrintLine(benchmark::State &state) {
  Setup();
  for (auto _ : state) CL_ConsolePrint(Line().c_str());
  state.SetBytesProcessed(state.iterations() * (int64_t)Line().size());
}
BENCHMARK(BM_ConsolePrintLine);

// Reference: the same bytes copied into a cell ring.
void BM_CopyLineReference(benchmark::State &state) {
  static uint16_t ring[CON_TEXTSIZE];
  int at = 0;
  for (auto _ : state) {
    for (char c : Line()) {
      ring[at] = (uint16_t)(0x0700 | (unsigned char)c);
      at = (at + 1) & (CON_TEXTSIZE - 1);
    }
    benchmark::DoNotOptimize(ring);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)Line().size());
}
BENCHMARK(BM_CopyLineReference);

void BM_DrawFullConsole(benchmark::State &state) {
  Setup();
  for (int i = 0; i < 100; i++) CL_ConsolePrint(Line().c_str());
  for (auto _ : state) {
    drawn = 0;
    Con_DrawConsole();
  }
  state.counters["renderer_calls"] = drawn;
}
BENCHMARK(BM_DrawFullConsole);

// Reference: one renderer call per cell of the visible rows.
void BM_CallPerCellReference(benchmark::State &state) {
  Setup();
  const int cells = con.lineWidth * (cls.glconfig.vidHeight / 16);
  for (auto _ : state) {
    drawn = 0;
    for (int i = 0; i < cells; i++) re.StretchPic((float)i, 0, 8, 16, 0, 0, 1, 1, 0);
  }
  state.counters["renderer_calls"] = drawn;
}
BENCHMARK(BM_CallPerCellReference);

void BM_TranslateLookup(benchmark::State &state) {
  Setup();
  Cvar_ForceSet("cl_language", "1");
  char out[CG_TRANSLATED_CHARS];
  for (int i = 0; i < 2000; i++) CL_TranslateString(("text number " + std::to_string(i) + "\n").c_str(), out);
  int i = 0;
  for (auto _ : state) {
    CL_TranslateString(("text number " + std::to_string(i++ % 2000) + "\n").c_str(), out);
    benchmark::DoNotOptimize(out);
  }
  Cvar_ForceSet("cl_language", "0");
}
BENCHMARK(BM_TranslateLookup);

}  // namespace
