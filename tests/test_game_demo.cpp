// The demo scene: a real client on a dedserver records its session,
// stops the recording, and a second client plays the recording back: the
// playback parses exactly the snapshots the session recorded, and a
// screenshot taken while it plays shows what the player saw. Two network
// clients of the test hold the first two spawn points in room A, so the
// player spawns in room B under the skylight.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/cl_shownet.h"
#include "support/game_scene.h"
#include "support/scripted_client.h"

namespace {

TEST(GameDemoScene, PlaybackShowsTheRecordedSession) {
  scene::Scene s("demo");
  ASSERT_FALSE(s.Display().empty()) << "no X display";
  ASSERT_TRUE(s.StartServer()) << s.Server().Out();
  sclient::InitEngineCore();
  std::vector<std::unique_ptr<sclient::ScriptedClient>> holders;
  for (int i = 0; i < 2; i++) {
    holders.push_back(std::make_unique<sclient::ScriptedClient>(s.Server().Port()));
    holders.back()->idle = [&] { s.Pump(1); };
    ASSERT_TRUE(holders.back()->JoinRetrying()) << s.Server().Out();
  }
  ASSERT_TRUE(s.WaitForServer("xvgame: client 1 enters")) << s.Server().Out();

  // The player stands at its spawn point, (832 400) facing -x: it looks
  // once, then records.
  scene::SceneClient &player = s.AddClient("player");
  player.WriteScript("rec.cfg", "wait 40\nscreenshot live\nrecord scene\nwait 30\nstoprecord\n");
  scene::ClientSetup playerSetup({"+connect", s.ServerAddress()});
  playerSetup.cvars = {{"cl_shownet", "3"}, {"com_maxfps", "30"}, {"activeAction", "exec rec.cfg"}};
  ASSERT_TRUE(s.Start(player, playerSetup));
  scene::Picture live;
  ASSERT_TRUE(s.Screenshot(player, "live", &live)) << player.Out();
  ASSERT_TRUE(s.WaitFor(player, "Stopped demo.")) << player.Out();
  const std::vector<std::string> recorded = RecordedSnapshots(player.Out(), "demos/scene.dm_84");
  ASSERT_GT(recorded.size(), 5u) << player.Out();
  EXPECT_TRUE(s.Quit(player));

  // The viewer has the recording in its own home folder. As a timedemo
  // every frame advances 50 ms of the demo, so its screenshot after 4
  // frames (the command buffer runs twice a frame: 8 waits) falls 0.2
  // seconds into the recording whatever the machine's pace. The recording
  // lasts half a second at least: its 30 waits are 15 frames, and the
  // player draws at most 30 frames a second. It is kept that short because
  // on a loaded machine slow frames lengthen both the recording and the
  // frames that play it back, one per 50 ms of it.
  scene::SceneClient &viewer = s.AddClient("viewer");
  viewer.Install().WriteHome("demos/scene.dm_84", player.Install().ReadHome("demos/scene.dm_84"));
  scene::ClientSetup viewerSetup({"+demo", "scene", "+wait", "8", "+screenshot", "playback"});
  viewerSetup.cvars = {{"cl_shownet", "3"}, {"developer", "1"}, {"timedemo", "1"}};
  ASSERT_TRUE(s.Start(viewer, viewerSetup));
  scene::Picture playback;
  ASSERT_TRUE(s.Screenshot(viewer, "playback", &playback)) << viewer.Out();
  ASSERT_TRUE(s.WaitFor(viewer, "CL_NextDemo:")) << viewer.Out();
  EXPECT_EQ(ShownetSnapshots(viewer.Out()), recorded);
  EXPECT_TRUE(s.WaitFor(viewer, " fps\n")) << viewer.Out();

  // The player did not move: the playback shows its view as it was. Below
  // the mist the pool's water waves and scrolls with time; above it the
  // walls, the mist and the sky are still.
  ASSERT_EQ(playback.width, live.width);
  ASSERT_EQ(playback.height, live.height);
  const scene::Rect still = scene::Part(playback, 0, 0, 1, 0.45);
  EXPECT_LT(scene::CountDiffering(playback, live, still, 24), still.w * still.h / 100);
  for (const scene::Picture *p : {&live, &playback}) {
    SCOPED_TRACE(p == &live ? "live" : "playback");
    // The sky through the skylight at the top: blue.
    const scene::RegionStats sky = scene::Stats(*p, {200, 0, 240, 16});
    EXPECT_GT(sky.mean[2], sky.mean[0] + 60) << "sky at the top";
    EXPECT_GT(sky.mean[2], 150);
    // The floor between the pool and the HUD: lit tiles, not one colour.
    const scene::RegionStats floor = scene::Stats(*p, {120, 440, 520, 40});
    EXPECT_GT(floor.luma, 25) << "a lit floor";
    EXPECT_GT(floor.variance, 15) << "a textured floor";
    // The HUD's health bar at the bottom left: one bright, even colour.
    const scene::RegionStats bar = scene::Stats(*p, {14, 446, 92, 20});
    EXPECT_LT(bar.variance, 100) << "an even bar";
    EXPECT_GT(std::max({bar.mean[0], bar.mean[1], bar.mean[2]}), 150) << "a bright bar";
  }
  EXPECT_TRUE(s.Quit(viewer));
}

}  // namespace
