// Frames per second of a timedemo: the real client plays a recorded session
// on the sample rooms as fast as it can draw, windowed at 640x480, fullscreen
// and windowed at the desktop's size, through Mesa
// (llvmpipe on the X display, a private Xvfb when none is set). The frame
// rate is the engine's own report; the renderer's CPU front end on the same
// map and view is bench_tr_frontend's BM_FrontEndOfTheRoomsMap, the part of
// the frame we can improve.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "bench_support.h"
#include "support/game_scene.h"

namespace {

// A session on a listen server, recorded once: the player stands at its
// spawn point for 600 waits, 300 frames (the command buffer runs twice a
// frame), at least 3.5 seconds (com_maxfps 85) that the timedemo plays in
// 70 frames of 50 ms or more; a short one when the program runs as a test.
const std::string &Recording() {
  static std::string demo;
  if (!demo.empty()) return demo;
  scene::Scene s("bench_timedemo");
  scene::SceneClient &c = s.AddClient("recorder");
  const int waits = std::getenv("VUMA_BENCH_SMOKE") ? 100 : 600;
  c.WriteScript("rec.cfg", "record bench\nwait " + std::to_string(waits) + "\nstoprecord\n");
  scene::ClientSetup setup({"+map", "rooms"});
  setup.cvars = {{"activeAction", "exec rec.cfg"}};
  if (s.Start(c, setup) && s.WaitFor(c, "Stopped demo.", 0, 120000)) {
    demo = c.Install().ReadHome("demos/bench.dm_84");
  }
  s.Quit(c);
  return demo;
}

// The window of each case: windowed at 640x480 (the scenes' mode), fullscreen
// (the desktop's resolution: the Xvfb screen of 1024x768), and windowed at
// the desktop's size, so that fullscreen can be read beside a window of the
// same number of pixels.
struct timedemoWindow_t {
  const char *label;
  const char *mode;
  const char *fullscreen;
};
const timedemoWindow_t kWindows[] = {
    {"windowed 640x480", "3", "0"},
    {"fullscreen (desktop 1024x768)", "3", "1"},
    {"windowed 1024x768", "6", "0"},
};

void BM_TimedemoOfTheRooms(benchmark::State &state) {
  const timedemoWindow_t &window = kWindows[state.range(0)];
  state.SetLabel(window.label);
  const std::string &demo = Recording();
  if (demo.empty()) {
    state.SkipWithError("could not record the demo");
    return;
  }
  static const std::regex report("(\\d+) frames, (\\d+\\.\\d) seconds: (\\d+\\.\\d) fps");
  double frames = 0, seconds = 0;
  for (auto _ : state) {
    scene::Scene s("bench_timedemo");
    scene::SceneClient &c = s.AddClient("player");
    c.Install().WriteHome("demos/bench.dm_84", demo);
    scene::ClientSetup setup({"+demo", "bench"});
    setup.cvars = {{"timedemo", "1"}, {"r_mode", window.mode}, {"r_fullscreen", window.fullscreen}};
    std::smatch m;
    const bool ran = s.Start(c, setup) && s.WaitFor(c, " fps\n", 0, 120000);
    const std::string out = c.Out();
    s.Quit(c);
    if (!ran || !std::regex_search(out, m, report)) {
      state.SkipWithError("the timedemo did not report");
      return;
    }
    // The seconds are printed to a tenth; the rate holds the milliseconds.
    const double n = std::stod(m[1].str()), fps = std::stod(m[3].str());
    if (fps <= 0) {
      state.SkipWithError("the timedemo reported no rate");
      return;
    }
    frames += n;
    seconds += n / fps;
    state.SetIterationTime(n / fps);
  }
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
  state.counters["fps"] = seconds > 0 ? frames / seconds : 0;
  state.counters["ms_per_frame"] = frames > 0 ? 1000 * seconds / frames : 0;
}
BENCHMARK(BM_TimedemoOfTheRooms)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Bench_Iterations(3));

}  // namespace
