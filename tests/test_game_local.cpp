// The local scene: a real client starts a listen server on the sample rooms
// with two bots, as a new user meets it, under the scene's X display with GL
// through Mesa and SDL's disk audio. The bots take the first two spawn
// points, so the player spawns in room B facing along the skylight, with the
// bank of mist over the pool ahead. It stands, then walks forward. The
// pictures (the renderer's own screenshots) show the HUD, the sky at the top,
// the mist and a lit floor; the captured audio holds the music while it
// stands and footsteps while it walks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/game_scene.h"

namespace {

// Sample frames in the disk-audio capture now: where the sound played at this
// moment lands (the mixer paints a little ahead of it).
double CaptureSeconds(const scene::SceneClient &client, int rate) {
  struct stat st;
  if (stat(client.AudioPath().c_str(), &st) != 0) return 0;
  return (double)st.st_size / 4 / rate;
}

// Root mean square of the left channel's sample-to-sample differences over
// [from, to): high for the footsteps' noise, low for the music's and the
// hum's tones.
double Roughness(const scene::Audio &a, double from, double to) {
  const long frames = (long)(a.samples.size() / 2);
  const long s = std::max(1L, (long)(from * a.rate)), e = std::min(frames, (long)(to * a.rate));
  if (e <= s) return 0;
  double sum = 0;
  for (long i = s; i < e; i++) {
    const double d = (double)a.samples[2 * i] - a.samples[2 * (i - 1)];
    sum += d * d;
  }
  return std::sqrt(sum / (double)(e - s));
}

// The loudest roughness of the painted 50 ms windows in [from, to).
double PeakRoughness(const scene::Audio &a, double from, double to) {
  double best = 0;
  for (const scene::Span &w : a.PaintedWindows(from, to, 0.05, 0.025)) best = std::max(best, Roughness(a, w.from, w.to));
  return best;
}

// Power of a channel (0 left, 1 right) at hz over [from, to) (Goertzel),
// normalised so that a sine of amplitude A alone gives A * A / 4.
double TonePower(const scene::Audio &a, int channel, double hz, double from, double to) {
  const long frames = (long)(a.samples.size() / 2);
  const long s = std::max(0L, (long)(from * a.rate)), e = std::min(frames, (long)(to * a.rate));
  if (e <= s) return 0;
  const double k = 2 * std::cos(2 * M_PI * hz / a.rate);
  double p1 = 0, p2 = 0;
  for (long i = s; i < e; i++) {
    const double p0 = a.samples[2 * i + channel] + k * p1 - p2;
    p2 = p1;
    p1 = p0;
  }
  return (p1 * p1 + p2 * p2 - k * p1 * p2) / (double)(e - s) / (double)(e - s);
}

// The mean tone power over the windows.
double MeanTonePower(const scene::Audio &a, int channel, double hz, const std::vector<scene::Span> &windows) {
  double sum = 0;
  for (const scene::Span &w : windows) sum += TonePower(a, channel, hz, w.from, w.to);
  return windows.empty() ? 0 : sum / (double)windows.size();
}

// The HUD's health bar: 100 units of health at (10, 442), 28 high, in the
// bar's red.
void ExpectHud(const scene::Picture &p, const char *what) {
  SCOPED_TRACE(what);
  const scene::Rect bar = {12, 444, 96, 24};
  EXPECT_GT(scene::CountNear(p, bar, {230, 38, 26}, 40), bar.w * bar.h * 9 / 10);
}

TEST(GameLocalScene, TwoBotsThenThePlayerWalksTheRoomB) {
  // A display of its own: a window of another test taking the focus would
  // silence this client's sound.
  unsetenv("DISPLAY");
  scene::Scene s("local");
  ASSERT_FALSE(s.Display().empty()) << "no X display";
  scene::SceneClient &player = s.AddClient("player");
  // Each step names itself through the cvar "scene", whose value the console
  // prints when its name is typed.
  player.WriteScript("scene.cfg",
                     "wait 60\nscreenshot standing\nwait 90\nset scene walking\nscene\n+forward\nwait 90\n"
                     "-forward\nset scene stopped\nscene\nscreenshot walked\nwait 30\nset scene done\nscene\n");
  scene::ClientSetup setup({"+map", "rooms", "+addbot", "+addbot"});
  // At most 30 frames a second, so the scripted waits (two per frame) last
  // at least their frames' worth of time.
  setup.cvars = {{"bot_enable", "1"}, {"com_maxfps", "30"}, {"activeAction", "exec scene.cfg"}};
  ASSERT_TRUE(s.Start(player, setup));

  ASSERT_TRUE(s.WaitFor(player, "xvgame: client 0 enters")) << player.Out();
  EXPECT_NE(player.Out().find("xvgame: client 1 enters"), std::string::npos) << player.Out();
  EXPECT_NE(player.Out().find("xvgame: client 2 enters"), std::string::npos) << player.Out();
  const int rate = 22050;
  scene::Picture standing, walked;
  ASSERT_TRUE(s.Screenshot(player, "standing", &standing)) << player.Out();
  const double standingShot = CaptureSeconds(player, rate);
  ASSERT_TRUE(s.WaitFor(player, "\"scene\" is:\"walking")) << player.Out();
  const double walkStart = CaptureSeconds(player, rate);
  ASSERT_TRUE(s.WaitFor(player, "\"scene\" is:\"stopped")) << player.Out();
  const double walkEnd = CaptureSeconds(player, rate);
  ASSERT_TRUE(s.Screenshot(player, "walked", &walked)) << player.Out();
  ASSERT_TRUE(s.WaitFor(player, "\"scene\" is:\"done")) << player.Out();
  const scene::Audio audio = s.ReadAudio(player);
  EXPECT_TRUE(s.Quit(player));

  ASSERT_EQ(standing.width, 640);
  ASSERT_EQ(standing.height, 480);
  ExpectHud(standing, "standing");
  ExpectHud(walked, "walked");

  // The sky through the skylight fills the top of the middle: blue.
  const scene::RegionStats sky = scene::Stats(standing, {200, 0, 240, 16});
  EXPECT_GT(sky.mean[2], sky.mean[0] + 60) << "sky at the top";
  EXPECT_GT(sky.mean[2], 150);
  // The mist over the pool greys the brick behind it towards blue; the
  // wall beside it, outside the mist, is red brick.
  const scene::RegionStats mist = scene::Stats(standing, {200, 120, 320, 80});
  const scene::RegionStats brick = scene::Stats(standing, {8, 120, 40, 80});
  EXPECT_GT(brick.mean[0], brick.mean[2] + 40) << "brick outside the mist";
  EXPECT_GT(mist.mean[2] - mist.mean[0], brick.mean[2] - brick.mean[0] + 40) << "the mist";
  // The floor before the pool, right of the HUD: lit, and tiles and light
  // pools, not one flat colour.
  const scene::RegionStats floor = scene::Stats(standing, {130, 446, 500, 34});
  EXPECT_GT(floor.luma, 15) << "a lit floor";
  EXPECT_GT(floor.variance, 8) << "a textured floor";
  std::printf("measured: sky %.0f %.0f %.0f mist %.0f %.0f brick %.0f %.0f floor %.1f %.1f\n", sky.mean[0], sky.mean[1], sky.mean[2],
         mist.mean[0], mist.mean[2], brick.mean[0], brick.mean[2], floor.luma, floor.variance);
  // Walking changed the view.
  const scene::RegionStats before = scene::Stats(standing, {0, 100, 640, 280});
  const scene::RegionStats after = scene::Stats(walked, {0, 100, 640, 280});
  EXPECT_GT(std::fabs(before.luma - after.luma) + std::fabs(before.mean[2] - after.mean[2]), 5)
      << "the view moved";

  // Sound: the music while standing (the melody's notes on the right, well
  // above a frequency it never plays), the door's hum (its 220 Hz, which the
  // music's bass on the left never plays), no footsteps before the walk, and
  // footsteps during it. Only what the mixer painted counts: the last 1.2
  // seconds of it (0.1 second windows) before the walk, after the standing
  // picture; on a loaded machine the device replays unpainted stretches of
  // its ring, which hold old sound and clicks at their ends.
  ASSERT_GT(audio.Seconds(), walkEnd) << "the capture runs past the walk";
  ASSERT_GT(audio.ringFrames, 0) << "the sound system reports its device";
  std::vector<scene::Span> quiet = audio.PaintedWindows(standingShot, walkStart - 0.2, 0.1, 0.1);
  if (quiet.size() > 12) quiet.erase(quiet.begin(), quiet.end() - 12);
  ASSERT_GE(quiet.size(), 4u) << "painted sound while standing, " << standingShot << ".." << walkStart;
  double melody = 0;
  for (double hz : {440.0, 523.25, 659.26, 392.0, 493.88, 587.33}) {
    melody += MeanTonePower(audio, 1, hz, quiet);
  }
  const double offNote = MeanTonePower(audio, 1, 1900.0, quiet);
  EXPECT_GT(melody, 10000.0) << "music while standing";
  EXPECT_GT(melody, 50 * offNote) << "music, not noise";
  const double hum = MeanTonePower(audio, 0, 220.0, quiet);
  EXPECT_GT(hum, 1000.0) << "the door's hum";
  EXPECT_GT(hum, 20 * MeanTonePower(audio, 0, 300.0, quiet)) << "a tone, not noise";
  const double standingSteps = PeakRoughness(audio, quiet.front().from, quiet.back().to);
  const double walkingSteps = PeakRoughness(audio, walkStart - 0.1, walkEnd + 1.0);
  EXPECT_LT(standingSteps, 300) << "no footsteps while standing";
  EXPECT_GT(walkingSteps, 600) << "footsteps while walking";
  EXPECT_GT(walkingSteps, 4 * standingSteps);
  long replayed = 0;
  for (bool r : audio.replayed) replayed += r;
  std::printf("measured: walk %.2f..%.2f of %.2f, %.1f%% replayed, quiet %.2f..%.2f in %zu windows, melody %.0f off %.0f "
              "hum %.0f steps %.0f / %.0f\n",
              walkStart, walkEnd, audio.Seconds(), 100.0 * replayed / std::max<size_t>(1, audio.replayed.size()),
              quiet.front().from, quiet.back().to, quiet.size(), melody, offNote, hum, standingSteps, walkingSteps);
}

}  // namespace
