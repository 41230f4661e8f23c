// The network scene: a dedserver on the sample rooms and two real clients
// joining it over UDP on 127.0.0.1, drawing through Mesa. The first to join
// steps sideways to the far wall; the second spawns facing along that wall
// and sees it there, drawn with the sample player model. A chat line the
// second one says reaches the server and the first client.
#include <gtest/gtest.h>

#include <string>

#include "support/game_scene.h"

namespace {

TEST(GameNetScene, SecondPlayerSeesTheFirstAndChatReachesEveryone) {
  scene::Scene s("net");
  ASSERT_FALSE(s.Display().empty()) << "no X display";
  TestServerSetup setup;
  setup.cvars = {{"sv_maxclients", "4"}, {"developer", "1"}};
  ASSERT_TRUE(s.StartServer(setup)) << s.Server().Out();

  // The first player spawns at (256 256) facing +x and holds "move left"
  // until the wall at y 512 stops it: its origin ends at (256 497 24).
  scene::SceneClient &runner = s.AddClient("runner");
  runner.WriteScript("runner.cfg", "+moveleft\nwait 150\n-moveleft\nwait 20\nclientinfo\n");
  // It shows the server commands its client game takes (developer prints).
  scene::ClientSetup runnerSetup({"+connect", s.ServerAddress()});
  runnerSetup.cvars = {{"name", "runner"},
                       {"developer", "1"},
                       {"cl_showServerCommands", "1"},
                       {"activeAction", "exec runner.cfg"}};
  ASSERT_TRUE(s.Start(runner, runnerSetup));
  ASSERT_TRUE(s.WaitFor(runner, "--------- Client Information ---------")) << runner.Out();
  ASSERT_TRUE(s.WaitForServer("xvgame: client 0 enters")) << s.Server().Out();

  // The second spawns at (384 128) facing +y, looks, and speaks.
  scene::SceneClient &watcher = s.AddClient("watcher");
  watcher.WriteScript("watcher.cfg", "wait 40\nscreenshot view\nwait 100\nsay hello from the watcher\n");
  const size_t serverMark = s.Server().Mark(), runnerMark = runner.Mark();
  scene::ClientSetup watcherSetup({"+connect", s.ServerAddress()});
  watcherSetup.cvars = {{"name", "watcher"}, {"activeAction", "exec watcher.cfg"}};
  ASSERT_TRUE(s.Start(watcher, watcherSetup));
  scene::Picture view;
  ASSERT_TRUE(s.Screenshot(watcher, "view", &view)) << watcher.Out();
  ASSERT_EQ(view.width, 640);
  ASSERT_EQ(view.height, 480);

  // The HUD's bar sits at the bottom left.
  const scene::RegionStats hud = scene::Stats(view, scene::Part(view, 0, 0.9, 0.2, 1));
  EXPECT_GT(scene::CountOff(view, scene::Part(view, 0, 0.9, 0.2, 1), {0, 0, 0}, 24), 500);
  EXPECT_GT(hud.mean[0], hud.mean[2] + 20);

  EXPECT_TRUE(s.WaitForServer("watcher: hello from the watcher", serverMark)) << s.Server().Out();
  EXPECT_TRUE(s.WaitFor(runner, "hello from the watcher", runnerMark)) << runner.Out();
  EXPECT_TRUE(s.Quit(watcher));
  EXPECT_TRUE(s.Quit(runner));
}

}  // namespace
