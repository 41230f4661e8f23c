// The stand-in menus' choices, driven through the module's own entry point:
// the built ui module is loaded with a recording system-call handler, gets
// keys, typed characters and mouse motion as the engine hands them over, and
// the command lines it runs are checked. What the menus draw is read back
// from real pictures in test_game_menus.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "interfaces/keys.h"
#include "interfaces/module_abi.h"
#include "interfaces/ui_api.h"
#include "sample/ui/ui_layout.h"

namespace {

struct Engine {
  std::string executed;  // every command line the module ran
  int catchers = 0;
  std::map<std::string, std::string> cvars;
  std::vector<std::string> servers;  // addresses of the local list
};
Engine engine;

void CopyOut(const std::string &text, intptr_t buffer, intptr_t size) {
  if (size <= 0) return;
  std::strncpy(reinterpret_cast<char *>(buffer), text.c_str(), (size_t)size - 1);
  reinterpret_cast<char *>(buffer)[size - 1] = 0;
}

// Reads exactly the words each call passes.
intptr_t Syscall(intptr_t number, ...) {
  va_list ap;
  va_start(ap, number);
  auto next = [&ap] { return va_arg(ap, intptr_t); };
  intptr_t result = 0;
  switch (number) {
    case UIS_EXEC_TEXT: {
      next();
      engine.executed += reinterpret_cast<const char *>(next());
      break;
    }
    case UIS_KEY_GET_CATCHER: result = engine.catchers; break;
    case UIS_KEY_SET_CATCHER: engine.catchers = (int)next(); break;
    case UIS_CVAR_SET: {
      const char *name = reinterpret_cast<const char *>(next());
      engine.cvars[name] = reinterpret_cast<const char *>(next());
      break;
    }
    case UIS_CVAR_STRING: {
      const char *name = reinterpret_cast<const char *>(next());
      const intptr_t buffer = next(), size = next();
      CopyOut(engine.cvars[name], buffer, size);
      break;
    }
    case UIS_SERVER_COUNT: result = next() == 0 ? (intptr_t)engine.servers.size() : 0; break;
    case UIS_SERVER_ADDRESS: {
      const intptr_t source = next(), n = next(), buffer = next(), size = next();
      const bool listed = source == 0 && n >= 0 && n < (intptr_t)engine.servers.size();
      CopyOut(listed ? engine.servers[n] : "", buffer, size);
      break;
    }
    case UIS_SERVER_INFO: {
      next();
      next();
      const intptr_t buffer = next(), size = next();
      CopyOut("", buffer, size);
      break;
    }
    default: break;  // drawing and the rest: nothing to record
  }
  va_end(ap);
  return result;
}

typedef intptr_t (*vmMainFn)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                             intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                             intptr_t, intptr_t, intptr_t);

class SampleUi : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = Engine();
    handle = dlopen(VUMA_MODULE_DIR "/qzmain/ui_mp_x64.dll", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto entry = reinterpret_cast<dllEntry_t>(dlsym(handle, "dllEntry"));
    vmMain = reinterpret_cast<vmMainFn>(dlsym(handle, "vmMain"));
    ASSERT_TRUE(entry && vmMain);
    entry(Syscall);
  }
  void TearDown() override {
    if (handle) dlclose(handle);
  }
  intptr_t Call(intptr_t command, intptr_t a0 = 0, intptr_t a1 = 0) {
    return vmMain(command, a0, a1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  void Start(int menu) {
    Call(UI_INIT);
    Call(UI_SET_ACTIVE_MENU, menu);
  }
  // A press and release, as the engine hands keys to the menus.
  void Key(int key) {
    Call(UI_KEY_EVENT, key, 1);
    Call(UI_KEY_EVENT, key, 0);
  }
  void Type(const std::string &text) {
    for (char c : text) Call(UI_KEY_EVENT, K_CHAR_FLAG | (unsigned char)c, 1);
  }
  // Mouse motion from the cursor's start to (x, y) on the virtual screen
  // (the window is its size), then a click.
  void ClickAt(float x, float y) {
    Call(UI_MOUSE_EVENT, (intptr_t)(x - UI_CURSOR_START_X), (intptr_t)(y - UI_CURSOR_START_Y));
    Key(K_MOUSE1);
  }
  void *handle = nullptr;
  vmMainFn vmMain = nullptr;
};

TEST_F(SampleUi, KeysChooseTheMenusItems) {
  struct Case {
    const char *what;
    int menu;
    std::vector<int> keys;
    const char *executed;
    bool menuStaysOpen;
  };
  const Case cases[] = {
      {"Enter starts rooms", UIMENU_MAIN, {K_ENTER}, "map rooms\n", false},
      {"three downs mark quit", UIMENU_MAIN, {K_DOWNARROW, K_DOWNARROW, K_DOWNARROW, K_KP_ENTER}, "quit\n", false},
      {"up from the first item wraps to quit", UIMENU_MAIN, {K_UPARROW, K_ENTER}, "quit\n", false},
      {"an empty address connects nowhere", UIMENU_MAIN, {K_DOWNARROW, K_ENTER}, "", true},
      {"the server list scans the network", UIMENU_MAIN, {K_DOWNARROW, K_DOWNARROW, K_ENTER}, "localservers\n", true},
      {"right and left move as down and up", UIMENU_MAIN,
       {K_RIGHTARROW, K_RIGHTARROW, K_RIGHTARROW, K_LEFTARROW, K_ENTER}, "localservers\n", true},
      {"escape leaves the main menu open", UIMENU_MAIN, {K_ESCAPE}, "", true},
      {"resume", UIMENU_INGAME, {K_ENTER}, "", false},
      {"escape resumes", UIMENU_INGAME, {K_ESCAPE}, "", false},
      {"leave", UIMENU_INGAME, {K_DOWNARROW, K_ENTER}, "disconnect\n", false},
      {"quit from the game", UIMENU_INGAME, {K_DOWNARROW, K_DOWNARROW, K_ENTER}, "quit\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    engine = Engine();
    Start(c.menu);
    EXPECT_TRUE(engine.catchers & KEYCATCH_UI) << "an open menu takes the keys";
    for (int key : c.keys) Key(key);
    EXPECT_EQ(engine.executed, c.executed);
    EXPECT_EQ((engine.catchers & KEYCATCH_UI) != 0, c.menuStaysOpen);
  }
}

TEST_F(SampleUi, TypedAddressConnects) {
  struct Case {
    const char *typed;
    const char *prefilled;  // cl_currentServerAddress when the menus start
    const char *executed;
  };
  const Case cases[] = {
      {"127.0.0.1:27960", "", "connect 127.0.0.1:27960\n"},
      {"abc\bd", "", "connect abd\n"},  // Backspace erases
      // Only what an address holds: a ';' or a quote cannot start another command.
      {"10.0.0.1;quit \"x\"", "", "connect 10.0.0.1quitx\n"},
      {"", "10.0.0.5:27961", "connect 10.0.0.5:27961\n"},  // the last server, for a retry
      {"9", "10.0.0.5", "connect 10.0.0.59\n"},
      {"", "localhost", ""},  // a local game is started, not connected to
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    engine = Engine();
    engine.cvars["cl_currentServerAddress"] = c.prefilled;
    engine.cvars["com_errorMessage"] = "Server disconnected";
    Start(UIMENU_MAIN);
    if (c.typed[0]) {
      Type(c.typed);  // typing marks the address field
    } else {
      Key(K_DOWNARROW);
    }
    Key(K_ENTER);
    EXPECT_EQ(engine.executed, c.executed);
    if (c.executed[0]) {
      EXPECT_EQ(engine.cvars["com_errorMessage"], "") << "a new game clears the last error";
    }
  }
}

TEST_F(SampleUi, ClicksChooseWhatIsUnderTheCursor) {
  Start(UIMENU_MAIN);
  // Off every item: nothing.
  ClickAt(UI_ITEM_X - 20, UI_ITEM_Y + 5);
  EXPECT_EQ(engine.executed, "");
  // From there onto "Quit".
  Call(UI_MOUSE_EVENT, 40, (intptr_t)(UI_ITEM_STEP * 3));
  Key(K_MOUSE1);
  EXPECT_EQ(engine.executed, "quit\n");

  // A server of the list: its row connects to it.
  engine = Engine();
  engine.servers = {"127.0.0.1:27960", "127.0.0.1:27961"};
  Start(UIMENU_MAIN);
  Key(K_DOWNARROW);
  Key(K_DOWNARROW);
  Key(K_ENTER);
  engine.executed.clear();
  ClickAt(UI_LIST_X + 10, UI_LIST_Y + UI_LIST_ROW * 2 + 5);
  EXPECT_EQ(engine.executed, "connect 127.0.0.1:27961\n");
  EXPECT_FALSE(engine.catchers & KEYCATCH_UI);
}

}  // namespace
