// The network scene: a dedserver on the sample rooms and two real clients
// joining it over UDP on 127.0.0.1, drawing through Mesa. The first to join
// steps sideways to the far wall; the second spawns facing along that wall
// and sees it there, drawn with the sample player model. A chat line the
// second one says reaches the server and the first client.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "support/game_scene.h"

namespace {

// Where a point of the world lands on a 640x480 view with a 90 degree
// horizontal field of view, from eye looking along yaw (degrees, level).
struct ScreenPoint {
  double x, y;
};
ScreenPoint Project(const double eye[3], double yawDegrees, const double point[3]) {
  const double yaw = yawDegrees * M_PI / 180;
  const double d[3] = {point[0] - eye[0], point[1] - eye[1], point[2] - eye[2]};
  const double forward = d[0] * std::cos(yaw) + d[1] * std::sin(yaw);
  const double left = -d[0] * std::sin(yaw) + d[1] * std::cos(yaw);
  const double focal = 320;  // half the width over tan(45 degrees)
  return {320 - focal * left / forward, 240 - focal * d[2] / forward};
}

// The HUD's health bar at the bottom left: one bright, even colour.
void ExpectHud(const scene::Picture &p) {
  const scene::RegionStats bar = scene::Stats(p, {14, 446, 92, 20});
  EXPECT_LT(bar.variance, 100) << "an even bar";
  EXPECT_GT(std::max({bar.mean[0], bar.mean[1], bar.mean[2]}), 150) << "a bright bar";
}

TEST(GameNetScene, SecondPlayerSeesTheFirstAndChatReachesEveryone) {
  scene::Scene s("net");
  ASSERT_FALSE(s.Display().empty()) << "no X display";
  TestServerSetup setup;
  setup.cvars = {{"sv_maxclients", "4"}, {"developer", "1"}};
  ASSERT_TRUE(s.StartServer(setup)) << s.Server().Out();

  // The first player spawns at (256 256) facing +x and holds "move left"
  // until the wall at y 512 stops it: its origin ends at (256 497 24). Both
  // clients draw at most 30 frames a second, so the 100 waits (50 frames:
  // the command buffer runs twice a frame) last 1.7 seconds at least, where
  // 0.8 would do.
  scene::SceneClient &runner = s.AddClient("runner");
  runner.WriteScript("runner.cfg", "+moveleft\nwait 100\n-moveleft\nwait 20\nclientinfo\n");
  // It shows the server commands its client game takes (developer prints).
  scene::ClientSetup runnerSetup({"+connect", s.ServerAddress()});
  runnerSetup.cvars = {{"name", "runner"},
                       {"com_maxfps", "30"},
                       {"developer", "1"},
                       {"cl_showServerCommands", "1"},
                       {"activeAction", "exec runner.cfg"}};
  ASSERT_TRUE(s.Start(runner, runnerSetup));
  ASSERT_TRUE(s.WaitFor(runner, "--------- Client Information ---------")) << runner.Out();
  ASSERT_TRUE(s.WaitForServer("xvgame: client 0 enters")) << s.Server().Out();

  // The second spawns at (384 128) facing +y, looks, and speaks once the
  // server's flood protection allows it (0.8 seconds after the pure check
  // the client sent when its client game loaded).
  scene::SceneClient &watcher = s.AddClient("watcher");
  watcher.WriteScript("watcher.cfg", "wait 40\nscreenshot view\nwait 60\nsay hello from the watcher\n");
  const size_t serverMark = s.Server().Mark(), runnerMark = runner.Mark();
  scene::ClientSetup watcherSetup({"+connect", s.ServerAddress()});
  watcherSetup.cvars = {{"name", "watcher"}, {"com_maxfps", "30"}, {"activeAction", "exec watcher.cfg"}};
  ASSERT_TRUE(s.Start(watcher, watcherSetup));
  scene::Picture view;
  ASSERT_TRUE(s.Screenshot(watcher, "view", &view)) << watcher.Out();
  ASSERT_EQ(view.width, 640);
  ASSERT_EQ(view.height, 480);

  // The runner's model (green torso) stands where the script put it: its
  // feet at (256 497 0), its head 56 units above, seen from the watcher's
  // eye at (384 128 50) looking along +y. Green shows nowhere else.
  const double eye[3] = {384, 128, 24 + 26};
  const double feet[3] = {256, 497, 0}, top[3] = {256, 497, 56};
  const ScreenPoint low = Project(eye, 90, feet), high = Project(eye, 90, top);
  const int tall = (int)(low.y - high.y), half = tall * 3 / 4;
  const scene::Rect model{(int)low.x - half, (int)high.y - 6, 2 * half, tall + 12};
  // Its torso is greener than anything the rooms show above the HUD.
  const scene::Rect aboveHud = scene::Part(view, 0, 0, 1, 0.9);
  const int green = scene::CountDominant(view, model, 1, 8);
  EXPECT_GT(green, tall * tall / 8) << "model box " << model.x << "," << model.y << " " << model.w << "x"
                                    << model.h;
  EXPECT_LT(scene::CountDominant(view, aboveHud, 1, 8) - green, 20) << "green outside the model";

  // The world: a lit floor of tiles and light pools, not one flat colour.
  const scene::RegionStats floor = scene::Stats(view, {160, 380, 440, 60});
  EXPECT_GT(floor.luma, 25) << "a lit floor";
  EXPECT_GT(floor.variance, 40) << "a textured floor";
  ExpectHud(view);

  // the server logs a chat line apart from the players' own form of it
  EXPECT_TRUE(s.WaitForServer("say: watcher: hello from the watcher", serverMark)) << s.Server().Out();
  EXPECT_TRUE(s.WaitFor(runner, "hello from the watcher", runnerMark)) << runner.Out();
  EXPECT_TRUE(s.Quit(watcher));
  EXPECT_TRUE(s.Quit(runner));
}

}  // namespace
