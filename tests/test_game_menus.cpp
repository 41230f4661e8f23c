// The stand-in menus as a new user meets them: a real client on its own
// Xvfb display, input through the X server (xdotool) as a user clicks and
// types, and the menus' text read back from the renderer's screenshots
// against the console's character sheet. The main menu's labels, a click on
// "Start rooms" that starts the map, the in-game menu on Escape and its
// "Quit"; the connect screen towards a port where nothing answers and
// towards a server that refuses; the error text on the menu after the
// server went away.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sample/ui/ui_layout.h"
#include "support/game_scene.h"
#include "support/glyph_reader.h"
#include "support/x_session.h"
#include "support/net_support.h"

namespace {

// Gives the game window the keyboard (there is no window manager to do it)
// once it is mapped.
bool FocusGame(const scene::Scene &s) { return scene::XSession(s.Display()).FocusNamed("^Garrowind"); }

// Types a console command line as a user would: the console key (unless the
// console is open already), the line after a '/' (without it a line typed in
// a game is chat), Enter.
bool TypeConsoleLine(const scene::Scene &s, const std::string &line, bool consoleOpen = false) {
  scene::XSession x(s.Display());
  return (consoleOpen || x.Key("grave")) && x.Type("/" + line) && x.Key("Return");
}

// A screenshot of what the menus show: the console is opened, told to
// close, and the picture taken a few frames later. Once it is written the
// window has the keyboard and, with the console closed, the mouse. On a
// loaded machine a typed line can arrive mangled: the console then runs it
// as an unknown command and stays open, so the next try types into it
// instead of pressing the console key (which would close it and send the
// line to the menu).
bool MenuShot(scene::Scene &s, scene::SceneClient &c, const std::string &name, scene::Picture *out) {
  bool consoleOpen = false;
  for (int attempt = 0; attempt < 5 && c.Process().Running(); attempt++) {
    const size_t mark = c.Mark();
    if (FocusGame(s) && TypeConsoleLine(s, "toggleConsole; wait 5; screenshot " + name, consoleOpen) &&
        s.Screenshot(c, name, out, mark, 60000)) {
      return true;
    }
    s.Pump(500);  // the client's output keeps flowing before the next try
    consoleOpen = c.Out().find("Unknown command", mark) != std::string::npos;
  }
  return false;
}

// The label of item `item` of a menu column, as the picture shows it.
std::string ItemLabel(const scene::Picture &p, const scene::Picture &sheet, int item, size_t length) {
  const int x = (int)(UI_ITEM_X + UI_LABEL_INSET);
  const int y = (int)(UI_ITEM_Y + UI_ITEM_STEP * item + (UI_ITEM_HEIGHT - UI_CHAR_HEIGHT) / 2);
  return scene::ReadGlyphs(p, sheet, x, y, (int)UI_CHAR_WIDTH, (int)UI_CHAR_HEIGHT, (int)length);
}

// Line `line` of the menus' message area (the error, the connect screen).
std::string MessageLine(const scene::Picture &p, const scene::Picture &sheet, int line, size_t length) {
  return scene::ReadGlyphs(p, sheet, (int)UI_MESSAGE_X, (int)(UI_MESSAGE_Y + UI_LINE_STEP * line),
                           (int)UI_CHAR_WIDTH, (int)UI_CHAR_HEIGHT, (int)length);
}

void ExpectLabels(const scene::Picture &p, const scene::Picture &sheet,
                  const std::vector<std::string> &labels) {
  for (size_t i = 0; i < labels.size(); i++) {
    EXPECT_EQ(ItemLabel(p, sheet, (int)i, labels[i].size() + 1), labels[i] + " ") << "item " << i;
  }
}

// The menus' background (the dark blue-grey below the title band) fills
// the bottom of a full-screen menu wholly: nothing of an earlier frame shows.
bool MenuBackground(const scene::Picture &p) {
  const scene::Rect bottom = {0, 300, p.width, 100};
  return scene::CountNear(p, bottom, {13, 15, 26}, 8) > bottom.w * bottom.h * 95 / 100;
}

// Each menu test: its own display, the character sheet, scripted console
// speed so a closed console is gone the next frame.
class GameMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    // A display of its own: the keyboard focus and the pointer are the
    // display's, and tests run side by side.
    unsetenv("DISPLAY");
    ASSERT_TRUE(scene::LoadCharSheet(&sheet));
  }
  static scene::ClientSetup Setup(std::vector<std::string> commands) {
    scene::ClientSetup setup(std::move(commands));
    // No first-run video restart: it would take the window (and the
    // keyboard focus) away under the typing.
    setup.cvars = {{"in_mouse", "1"}, {"scr_conspeed", "100"}, {"com_recommendedSet", "1"}};
    return setup;
  }
  scene::Picture sheet;
};

TEST_F(GameMenus, ClickStartPlaysRoomsAndTheInGameMenuQuits) {
  scene::Scene s("menus_play");
  ASSERT_FALSE(s.Display().empty()) << "no X display";
  scene::SceneClient &player = s.AddClient("player");
  player.WriteScript("game.cfg", "wait 30\nscreenshot game\n");
  scene::ClientSetup setup = Setup({});
  setup.cvars.push_back({"activeAction", "exec game.cfg"});
  ASSERT_TRUE(s.Start(player, setup));

  scene::Picture menu;
  ASSERT_TRUE(MenuShot(s, player, "menu", &menu)) << player.Out();
  ExpectLabels(menu, sheet, {"Start rooms", "Connect to", "Server list", "Quit"});
  EXPECT_TRUE(MenuBackground(menu)) << "the main menu covers the screen";

  // The cursor starts above the items; the pointer moves it onto "Start
  // rooms" and clicks.
  const int dx = (int)(UI_ITEM_X + 40 - UI_CURSOR_START_X);
  const int dy = (int)(UI_ITEM_Y + UI_ITEM_HEIGHT / 2 - UI_CURSOR_START_Y);
  scene::XSession x(s.Display());
  ASSERT_TRUE(x.MoveMouse(dx, dy));
  ASSERT_TRUE(x.Click(1));
  ASSERT_TRUE(s.WaitFor(player, "xvgame: client 0 enters")) << player.Out();
  scene::Picture game;
  ASSERT_TRUE(s.Screenshot(player, "game", &game)) << player.Out();
  EXPECT_FALSE(MenuBackground(game)) << "the game's view, not the menu";
  const scene::RegionStats view = scene::Stats(game, {0, 100, game.width, 280});
  EXPECT_GT(view.variance, 20) << "a world drawn, not a flat screen";

  ASSERT_TRUE(x.Key("Escape"));
  scene::Picture ingame;
  ASSERT_TRUE(MenuShot(s, player, "ingame", &ingame)) << player.Out();
  ExpectLabels(ingame, sheet, {"Resume", "Leave", "Quit"});
  // Over the game, not over a background of its own.
  EXPECT_FALSE(MenuBackground(ingame));

  // The arrows mark "Quit", Enter chooses it: the program ends with 0.
  ASSERT_TRUE(x.Key("Down") && x.Key("Down") && x.Key("Return"));
  s.WaitForEnd(player, 60000);
  const ProcessResult r = player.Process().Wait(1000);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << player.Out();
}

TEST_F(GameMenus, ConnectScreenSaysWhereItConnectsWhileNothingAnswers) {
  // Bound (so no one else takes the port) and never read: a server that
  // does not answer.
  nettest::LoopbackSocket dead;
  ASSERT_TRUE(dead.ok());
  const std::string address = "127.0.0.1:" + std::to_string(dead.port());
  scene::Scene s("menus_connect");
  ASSERT_FALSE(s.Display().empty()) << "no X display";
  scene::SceneClient &player = s.AddClient("player");
  // The picture a few frames after the connect began: well before the
  // first resend, let alone any time-out.
  ASSERT_TRUE(s.Start(player, Setup({"+connect", address, "+wait", "20", "+screenshot", "connecting"})));
  scene::Picture shot;
  ASSERT_TRUE(s.Screenshot(player, "connecting", &shot)) << player.Out();
  const std::string first = "Connecting to " + address;
  EXPECT_EQ(MessageLine(shot, sheet, 0, first.size() + 1), first + " ");
  const std::string waiting = "Awaiting challenge...";
  EXPECT_EQ(MessageLine(shot, sheet, 1, waiting.size()), waiting);
  EXPECT_TRUE(MenuBackground(shot)) << "the connect screen covers the screen";
}

// A server whose every slot is reserved (and no private password set)
// refuses each connect with its "full" message; the connect screen shows it
// under what the connection waits for.
TEST_F(GameMenus, ConnectScreenShowsTheServersRefusal) {
  scene::Scene s("menus_refused");
  ASSERT_FALSE(s.Display().empty()) << "no X display";
  TestServerSetup full;
  full.cvars = {{"sv_maxclients", "2"}, {"sv_privateClients", "2"}};
  ASSERT_TRUE(s.StartServer(full));
  scene::SceneClient &player = s.AddClient("player");
  ASSERT_TRUE(s.Start(player, Setup({"+connect", s.ServerAddress()})));
  ASSERT_TRUE(s.WaitFor(player, "Server is full.")) << player.Out();
  scene::Picture shot;
  ASSERT_TRUE(MenuShot(s, player, "refused", &shot)) << player.Out();
  const std::string waiting = "Awaiting connection...";
  EXPECT_EQ(MessageLine(shot, sheet, 1, waiting.size()), waiting);
  const std::string refusal = "Server is full.";
  EXPECT_EQ(MessageLine(shot, sheet, 2, refusal.size() + 1), refusal + " ");
}

TEST_F(GameMenus, AfterTheServerWentAwayTheMenuShowsWhy) {
  scene::Scene s("menus_drop");
  ASSERT_FALSE(s.Display().empty()) << "no X display";
  ASSERT_TRUE(s.StartServer());
  scene::SceneClient &player = s.AddClient("player");
  player.WriteScript("active.cfg", "set scene active\nscene\n");
  scene::ClientSetup setup = Setup({"+connect", s.ServerAddress()});
  setup.cvars.push_back({"activeAction", "exec active.cfg"});
  ASSERT_TRUE(s.Start(player, setup));
  ASSERT_TRUE(s.WaitFor(player, "\"scene\" is:\"active")) << player.Out();

  // The server shuts down, telling its clients; the client drops back to
  // the main menu, which says why.
  s.Server().Quit();
  const std::string text = "Server disconnected";
  scene::Picture menu;
  std::string read;
  for (int attempt = 0; attempt < 20 && read != text; attempt++) {
    ASSERT_TRUE(MenuShot(s, player, "dropped" + std::to_string(attempt), &menu)) << player.Out();
    read = MessageLine(menu, sheet, 0, text.size());
  }
  EXPECT_EQ(read, text);
  ExpectLabels(menu, sheet, {"Start rooms", "Connect to", "Server list", "Quit"});
}

}  // namespace
