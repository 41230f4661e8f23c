// The client's restarts in a game: "vid_restart" and then "snd_restart" in a
// real client on the sample rooms (GL through Mesa on an X display, SDL's
// disk audio), which draws the same view and plays the music again after
// each; and the expected hunk use the client game reads, which a video
// restart forgets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/cmd.h"
#include "core/memory.h"
#include "support/com_engine.h"
#include "support/game_scene.h"

namespace {

TEST(ClientRestart, VidRestartForgetsTheExpectedHunkUse) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  comtest::StartEngine();
  com_expectedhunkusage = 123456;  // the last map's figure
  comtest::CapturePrints([] { Cmd_ExecuteString("vid_restart"); });
  int used = 0, expected = 0;
  Com_GetHunkInfo(&used, &expected);
  EXPECT_EQ(expected, -1);
}

TEST(ClientRestart, AGameDrawsAndPlaysAgainAfterVideoAndSoundRestarts) {
  unsetenv("DISPLAY");
  scene::Scene s("restart");
  ASSERT_FALSE(s.Display().empty()) << "no X display";
  scene::SceneClient &player = s.AddClient("player");
  // Each step names itself through the cvar "scene", whose value the console
  // prints when its name is typed; the capture is read during the waits after
  // (the sound restart begins a new capture file).
  player.WriteScript("scene.cfg",
                     "wait 60\nscreenshot before\nvid_restart\nwait 60\nscreenshot video\nset scene video\nscene\n"
                     "wait 150\nsnd_restart\nwait 90\nscreenshot sound\nset scene sound\nscene\n");
  scene::ClientSetup setup({"+map", "rooms"});
  setup.cvars = {{"com_maxfps", "30"}, {"activeAction", "exec scene.cfg"}};
  ASSERT_TRUE(s.Start(player, setup));
  ASSERT_TRUE(s.WaitFor(player, "xvgame: client 0 enters")) << player.Out();

  scene::Picture before, video, sound;
  ASSERT_TRUE(s.Screenshot(player, "before", &before)) << player.Out();
  ASSERT_TRUE(s.Screenshot(player, "video", &video)) << player.Out();
  ASSERT_TRUE(s.WaitFor(player, "\"scene\" is:\"video")) << player.Out();
  const size_t videoMark = player.Mark();
  // The last second of sound before the sound restart: the music the client
  // game started again after the video restart.
  const scene::Audio afterVideo = s.ReadAudio(player);
  ASSERT_TRUE(s.Screenshot(player, "sound", &sound)) << player.Out();
  ASSERT_TRUE(s.WaitFor(player, "\"scene\" is:\"sound")) << player.Out();
  const scene::Audio afterSound = s.ReadAudio(player);
  EXPECT_TRUE(s.Quit(player));

  // The restarts reopened the window at the same mode and drew the same,
  // unmoving view: a textured picture, not a blank one.
  const scene::Rect all = {0, 0, 640, 480};
  ASSERT_EQ(before.width, 640);
  ASSERT_EQ(before.height, 480);
  EXPECT_GT(scene::Stats(before, all).variance, 50) << "a drawn view";
  for (const scene::Picture *p : {&video, &sound}) {
    ASSERT_EQ(p->width, 640);
    ASSERT_EQ(p->height, 480);
    EXPECT_LT(scene::CountDiffering(before, *p, all, 40), 640 * 480 / 20) << "the same view again";
  }

  // Music plays after each restart (its level here is in the thousands;
  // silence is 0).
  ASSERT_GT(afterVideo.Seconds(), 1.0);
  ASSERT_GT(afterSound.Seconds(), 1.0);
  const double videoLevel = afterVideo.Rms(afterVideo.Seconds() - 1.0, afterVideo.Seconds());
  const double soundLevel = afterSound.Rms(afterSound.Seconds() - 1.0, afterSound.Seconds());
  EXPECT_GT(videoLevel, 300) << "music after vid_restart";
  EXPECT_GT(soundLevel, 300) << "music after snd_restart";
  std::printf("measured: music %.0f after vid_restart, %.0f after snd_restart\n", videoLevel, soundLevel);
  EXPECT_NE(player.Out().find("Initialize audio\n", videoMark), std::string::npos) << "the device reopened";
}

}  // namespace
