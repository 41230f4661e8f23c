// The sample game played as a new user meets it, through the X server: keys
// and pointer motion come from xdotool (XTest) into the focused window, each
// scene on an Xvfb of its own. The default bindings move the player, the
// mouse turns it, a chat typed on one client shows in the notify lines of
// another (and "Connection Interrupted" once the server stops), and the HUD
// keeps its place on the picture at any window size.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/game_scene.h"
#include "support/glyph_reader.h"
#include "support/x_session.h"

namespace {

using scene::Picture;

// Pixels that differ clearly between two pictures, the HUD left out.
int Changed(const Picture &a, const Picture &b) {
  return scene::CountDiffering(a, b, scene::Part(a, 0, 0, 1, 0.88), 24);
}

// Screenshots a client takes when the test presses F11 (bound on its
// command line): shot0000, shot0001, ...
class Shooter {
 public:
  Shooter(scene::Scene &s, scene::SceneClient &c, scene::XSession &x) : s_(s), c_(c), x_(x) {}
  bool Shoot(Picture *out) {
    char name[16];
    std::snprintf(name, sizeof(name), "shot%04d", next_++);
    const size_t mark = c_.Mark();
    return x_.Key("F11") && s_.Screenshot(c_, name, out, mark);
  }
  // Pictures until two in a row agree (the view stands still); the last.
  bool Settle(Picture *out) {
    Picture previous;
    if (!Shoot(&previous)) return false;
    for (int i = 0; i < 30; i++) {
      if (!Shoot(out)) return false;
      if (Changed(previous, *out) < out->width * out->height / 100) return true;
      previous = *out;
    }
    return false;
  }
  // Pictures until one differs from `from` in a tenth of its pixels.
  bool UntilChanged(const Picture &from, Picture *out) {
    for (int i = 0; i < 30; i++) {
      if (!Shoot(out)) return false;
      if (Changed(from, *out) > from.width * from.height / 10) return true;
    }
    return false;
  }

 private:
  scene::Scene &s_;
  scene::SceneClient &c_;
  scene::XSession &x_;
  int next_ = 0;
};

TEST(GamePlayScene, TheKeysMoveThePlayerAndTheMouseTurnsIt) {
  unsetenv("DISPLAY");  // a display of its own: the window needs the keyboard focus
  scene::Scene s("play_move");
  ASSERT_FALSE(s.Display().empty()) << "no X display";
  scene::SceneClient &player = s.AddClient("player");
  scene::ClientSetup setup({"+bindlist", "+bind", "F11", "screenshot", "+map", "rooms"});
  setup.cvars = {{"in_mouse", "1"}, {"com_maxfps", "30"}};
  ASSERT_TRUE(s.Start(player, setup));
  ASSERT_TRUE(s.WaitFor(player, "xvgame: client 0 enters")) << player.Out();
  // The renderer finds the images of its internal shaders in the content.
  EXPECT_EQ(player.Out().find("Couldn't find image for shader"), std::string::npos) << player.Out();
  // The sample's configuration runs without a stray command.
  EXPECT_EQ(player.Out().find("Unknown command"), std::string::npos) << player.Out();

  // The sample's bindings, as bindlist shows them.
  for (const char *binding : {"w \"+forward\"", "a \"+moveleft\"", "s \"+back\"", "d \"+moveright\"",
                              "UPARROW \"+forward\"", "LEFTARROW \"+left\"", "SPACE \"+moveup\"",
                              "c \"+movedown\"", "t \"clMessageMode\"", "ENTER \"clMessageMode\"",
                              "MOUSE1 \"+attack\""})
    EXPECT_NE(player.Out().find(std::string("\n") + binding + "\n"), std::string::npos) << binding;

  scene::XSession x(s.Display());
  const std::string window = x.WindowOf(player.Process().Pid());
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(x.Focus(window));
  Shooter shots(s, player, x);
  Picture standing, turned, still, walked;
  ASSERT_TRUE(shots.Settle(&standing)) << "the view never stood still";

  // The pointer moved sideways: the view turns (the door ahead moves aside).
  ASSERT_TRUE(x.MoveMouse(400, 0));
  EXPECT_TRUE(shots.UntilChanged(standing, &turned)) << "the mouse did not turn the player";

  // W held: the player walks and the view changes.
  ASSERT_TRUE(shots.Settle(&still));
  ASSERT_TRUE(x.KeyDown("w"));
  const bool walkedOn = shots.UntilChanged(still, &walked);
  ASSERT_TRUE(x.KeyUp("w"));
  EXPECT_TRUE(walkedOn) << "W did not move the player";
  EXPECT_TRUE(s.Quit(player));
}

// The chat line a client types (its prompt and text read back from the
// window the X server shows) reaches the other client, whose screenshot
// shows it in the notify lines at the top left.
TEST(GamePlayScene, AChatTypedOnOneClientShowsOnTheOther) {
  unsetenv("DISPLAY");
  scene::Scene s("play_chat");
  ASSERT_FALSE(s.Display().empty()) << "no X display";
  ASSERT_TRUE(s.StartServer()) << s.Server().Out();
  scene::SceneClient &speaker = s.AddClient("speaker");
  scene::ClientSetup speakerSetup({"+connect", s.ServerAddress()});
  speakerSetup.cvars = {{"name", "speaker"}, {"com_maxfps", "30"}};
  ASSERT_TRUE(s.Start(speaker, speakerSetup));
  ASSERT_TRUE(s.WaitForServer("xvgame: client 0 enters")) << s.Server().Out();
  scene::SceneClient &watcher = s.AddClient("watcher");
  scene::ClientSetup watcherSetup({"+bind", "F11", "screenshot", "+connect", s.ServerAddress()});
  watcherSetup.cvars = {{"name", "watcher"}, {"com_maxfps", "30"}, {"con_notifytime", "120"}};
  ASSERT_TRUE(s.Start(watcher, watcherSetup));
  ASSERT_TRUE(s.WaitForServer("xvgame: client 1 enters")) << s.Server().Out();

  scene::XSession x(s.Display());
  const std::string speakerWindow = x.WindowOf(speaker.Process().Pid());
  const std::string watcherWindow = x.WindowOf(watcher.Process().Pid());
  ASSERT_FALSE(speakerWindow.empty());
  ASSERT_FALSE(watcherWindow.empty());
  ASSERT_TRUE(x.Move(watcherWindow, 384, 288));  // the speaker's top rows stay in sight
  ASSERT_TRUE(x.Focus(speakerWindow));

  // T opens the chat line ("say:" in big characters at the top left), then
  // the text typed shows after it.
  std::string read;
  const auto shows = [&](int left, const std::string &text) {
    Picture p;
    for (int i = 0; i < 100; i++) {
      if (x.Capture(speakerWindow, &p)) read = scene::ReadText(p, left, 0, 16, 16, (int)text.size());
      if (read == text) return true;
      s.Pump(50);
    }
    if (!p.rgb.empty()) scene::SaveArtifact(p, "play_chat_speaker_window");
    return false;
  };
  ASSERT_TRUE(x.Key("t"));
  ASSERT_TRUE(shows(8, "say:")) << "no chat prompt: " << read;
  const std::string said = "hello there";
  ASSERT_TRUE(x.Type(said));
  ASSERT_TRUE(shows(80, said)) << "the typed text is not on the chat line: " << read;
  const size_t mark = watcher.Mark();
  ASSERT_TRUE(x.Key("Return"));
  ASSERT_TRUE(s.WaitFor(watcher, "speaker: " + said, mark)) << watcher.Out();

  ASSERT_TRUE(x.Focus(watcherWindow));
  Picture seen;
  const size_t shotMark = watcher.Mark();
  ASSERT_TRUE(x.Key("F11"));
  ASSERT_TRUE(s.Screenshot(watcher, "shot0000", &seen, shotMark)) << watcher.Out();
  EXPECT_EQ(scene::ReadText(seen, 8, 20, 8, 16, 20), "speaker: " + said);

  // The server stops answering: "Connection Interrupted" across the middle.
  const size_t stopMark = watcher.Mark();
  ASSERT_EQ(kill(s.Server().Pid(), SIGSTOP), 0);
  const bool interrupted = s.WaitFor(watcher, "Connection Interrupted", stopMark, 60000);
  Picture stopped;
  const bool shot = interrupted && x.Key("F11") && s.Screenshot(watcher, "shot0001", &stopped, stopMark);
  kill(s.Server().Pid(), SIGCONT);
  ASSERT_TRUE(interrupted) << watcher.Out();
  ASSERT_TRUE(shot) << watcher.Out();
  EXPECT_EQ(scene::ReadText(stopped, 144, 100, 16, 16, 22), "Connection Interrupted");
  EXPECT_TRUE(s.Quit(watcher));
  EXPECT_TRUE(s.Quit(speaker));
}

// The health bar's box: the pixels of the bar's red in the lower left
// quarter, as fractions of the picture.
struct Box {
  double x0 = 1, y0 = 1, x1 = 0, y1 = 0;
};
Box BarBox(const Picture &p) {
  Box b;
  for (int y = p.height / 2; y < p.height; y++) {
    for (int x = 0; x < p.width / 2; x++) {
      const uint8_t *px = p.At(x, y);
      if (std::abs(px[0] - 230) > 40 || std::abs(px[1] - 38) > 40 || std::abs(px[2] - 26) > 40) continue;
      b.x0 = std::min(b.x0, (double)x / p.width), b.x1 = std::max(b.x1, (double)(x + 1) / p.width);
      b.y0 = std::min(b.y0, (double)y / p.height), b.y1 = std::max(b.y1, (double)(y + 1) / p.height);
    }
  }
  return b;
}

TEST(GamePlayScene, TheHudKeepsItsPlaceAtEveryWindowSize) {
  scene::Scene s("play_hud");
  ASSERT_FALSE(s.Display().empty()) << "no X display";
  struct Size {
    const char *mode;
    int width, height;
  };
  Box boxes[2];
  const Size sizes[2] = {{"3", 640, 480}, {"6", 1024, 768}};
  for (int i = 0; i < 2; i++) {
    scene::SceneClient &c = s.AddClient(std::string("mode") + sizes[i].mode);
    c.WriteScript("hud.cfg", "wait 60\nscreenshot hud\n");
    scene::ClientSetup setup({"+map", "rooms"});
    setup.cvars = {{"r_mode", sizes[i].mode}, {"activeAction", "exec hud.cfg"}};
    ASSERT_TRUE(s.Start(c, setup));
    Picture p;
    ASSERT_TRUE(s.Screenshot(c, "hud", &p)) << c.Out();
    ASSERT_EQ(p.width, sizes[i].width);
    ASSERT_EQ(p.height, sizes[i].height);
    boxes[i] = BarBox(p);
    EXPECT_TRUE(s.Quit(c));
  }
  // Full health: 100 of 640 virtual pixels wide at (10, 442), 28 high.
  EXPECT_NEAR(boxes[0].x0, 10 / 640.0, 0.005);
  EXPECT_NEAR(boxes[0].x1, 110 / 640.0, 0.005);
  EXPECT_NEAR(boxes[0].y0, 442 / 480.0, 0.005);
  EXPECT_NEAR(boxes[0].y1, 470 / 480.0, 0.005);
  EXPECT_NEAR(boxes[1].x0, boxes[0].x0, 0.005);
  EXPECT_NEAR(boxes[1].x1, boxes[0].x1, 0.005);
  EXPECT_NEAR(boxes[1].y0, boxes[0].y0, 0.005);
  EXPECT_NEAR(boxes[1].y1, boxes[0].y1, 0.005);
}

}  // namespace
