// The dedicated server's frame on the sample map "rooms" with the stand-in
// game's bots: the bot frame (library start of frame, entity table, each
// bot's think and user command), the game frame and the snapshots, with no
// bots as the reference; and the bot frame alone, as a listen server runs it
// every engine frame. The engine runs in this process on the built sample
// content; the library computes the map's reachabilities before timing.
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "server/server.h"
#include "server/server_public.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const int kFrameMsec = 50;  // sv_fps 20

void Quiet(const char *) {}

// Runs the command lines with the console redirected into nothing.
void Quietly(const char *text) {
  static char buf[8192];
  Com_RedirectBegin(buf, sizeof(buf), Quiet);
  Cbuf_AddText(text);
  Cbuf_ExecutePending();
  Com_RedirectEnd();
}

void Frames(int n) {
  static char buf[8192];
  Com_RedirectBegin(buf, sizeof(buf), Quiet);
  for (int i = 0; i < n; i++) SV_Frame(kFrameMsec);
  Com_RedirectEnd();
}

int bots;

// The engine as a dedicated server on the sample content, the map spawned
// and its area data ready; once.
bool StartServer() {
  static int started;
  if (started) return started > 0;
  started = -1;
  char tmpl[] = "/tmp/vuma_botbench_XXXXXX";
  static std::string home;
  if (!mkdtemp(tmpl)) return false;
  home = tmpl;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(home, ec);
  });
  const fs::path content = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "content";
  static std::string line;
  line = "+set fs_basepath " + content.string() + " +set fs_homepath " + home +
         " +set dedicated 1 +set bot_enable 1 +set sv_pure 0 +set developer 0";
  Com_Initialize(&line[0]);
  Quietly("map rooms\n");
  if (!botlib_export || !botlib_export->slot[1]) return false;
  // reachabilities and clusters are computed over the first frames
  for (int i = 0; i < 4000 && !botlib_export->slot[1](nullptr); i++) Frames(1);
  if (!botlib_export->slot[1](nullptr)) return false;
  started = 1;
  return true;
}

void BM_DedicatedFrameWithBots(benchmark::State &state) {
  if (!StartServer()) {
    state.SkipWithError("the sample map did not load with its area data");
    return;
  }
  for (; bots < state.range(0); bots++) Quietly("addbot bots/sparks_c.c 1\n");
  Frames(100);  // the bots have chosen goals and route caches are warm
  static char buf[8192];
  Com_RedirectBegin(buf, sizeof(buf), Quiet);
  for (auto _ : state) SV_Frame(kFrameMsec);
  Com_RedirectEnd();
  int active = 0;  // bot clients the game admitted
  for (int i = 0; i < SV_ClientSlotCount(); i++) {
    active += svs.clients[i].state == CS_ACTIVE && svs.clients[i].netchan.remoteAddress.type == NA_BOT;
  }
  state.counters["bots"] = (double)active;
}
BENCHMARK(BM_DedicatedFrameWithBots)->Arg(0)->Arg(8)->Unit(benchmark::kMicrosecond);

// The bot frame alone, 8 ms apart: what a listen server adds to every engine
// frame (it runs the bot frame each frame, the game frame every 50 ms). Runs
// last: its clock moves ahead of the server's.
void BM_ListenBotFrame(benchmark::State &state) {
  if (!StartServer()) {
    state.SkipWithError("the sample map did not load with its area data");
    return;
  }
  for (; bots < state.range(0); bots++) Quietly("addbot bots/sparks_c.c 1\n");
  static int time;
  if (!time) time = svs.time;
  static char buf[8192];
  Com_RedirectBegin(buf, sizeof(buf), Quiet);
  for (auto _ : state) SV_BotFrame(time += 8);
  Com_RedirectEnd();
}
BENCHMARK(BM_ListenBotFrame)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
