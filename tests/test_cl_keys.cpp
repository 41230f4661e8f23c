// Key routing through the catchers to the console line, the chat line, the
// menus, the client game and the bindings; +/- commands on release; key
// names; the binding commands and their round trip through the
// configuration file.
#include "client/cl_keys.h"
#include "core/files.h"
#include "support/cl_console_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using cltest::Calls;
// Key and character events are fed straight into the client's input code, and what comes out is
// compared with a log of calls. Module calls enter the log at once, while bound commands enter it
// when the command buffer runs, so order within a log matters. Tap wraps the usual cycle of
// clearing the log, pressing, releasing and running the buffer. The tests set the shared client
// state, the catchers and the scripted module answers before each event, and the fixture resets
// bindings, cvars and modifiers between them.
typedef std::vector<std::string> Log;

// SetUpTestSuite starts the engine once. Enter and Leave bracket each test, and what a test needs
// beyond them is reset here.
class Keys : public ::testing::Test, protected cltest::ClientFixture {
 protected:
  static void SetUpTestSuite() { Start(); }
  void SetUp() override {
    Enter();
    // Bindings live in the engine, which outlasts a test, so a leftover one would add commands to
    // the next log.
    comtest::CapturePrints([] { Cbuf_ExecuteText(EXEC_NOW, "unbindall"); });
    Cvar_Set2("cl_bypassMouseInput", "0", 1);
    Cvar_Set2("cl_language", "0", 1);
    // SDL keeps the modifier state for the whole process, and the keypad test turns NumLock on, so
    // it is cleared at both ends.
    SDL_SetModState(KMOD_NONE);
  }
  void TearDown() override {
    SDL_SetModState(KMOD_NONE);
    Leave();
  }
  // A press then a release of the key, with the buffer run; the calls made.
  static Log Tap(int key) {
    // Clearing first limits the result to this key. The times 1000 and 1001 show up in the
    // arguments of + and - commands, as in "cmd -kt_act 32 1001".
    Calls().clear();
    CL_KeyEvent(key, 1, 1000);
    CL_KeyEvent(key, 0, 1001);
    cltest::RunBuffer();
    return Calls();
  }
};

TEST_F(Keys, PressesGoToTheFirstCatcherThatTakesThem) {
  // Both keys are bound, so an empty log means that the press was swallowed and not that it had
  // nothing to run.
  Key_SetBinding('x', "kt_cmd plain");
  Key_SetBinding(K_MOUSE1, "kt_cmd fire");
  struct row_t {
    int catchers, state, bypass, uiTakes, key;
    Log want;
  } rows[] = {
      // (module calls come at once, bound commands when the buffer runs)
      {0, CLS_ACTIVE, 0, 1, 'x', {"cmd kt_cmd plain"}},
      {KEYCATCH_UI, CLS_ACTIVE, 0, 1, 'x', {"ui key 120 1", "ui key 120 0"}},
      {KEYCATCH_CGAME, CLS_ACTIVE, 0, 1, 'x', {"cg key 120 1", "cg key 120 0"}},
      {KEYCATCH_UI | KEYCATCH_CGAME, CLS_ACTIVE, 0, 1, 'x', {"ui key 120 1", "ui key 120 0"}},
      {KEYCATCH_CONSOLE, CLS_ACTIVE, 0, 1, 'x', {}},
      {KEYCATCH_CONSOLE | KEYCATCH_UI, CLS_ACTIVE, 0, 1, 'x', {"ui key 120 0"}},
      {KEYCATCH_MESSAGE, CLS_ACTIVE, 0, 1, 'x', {}},
      {0, CLS_DISCONNECTED, 0, 1, 'x', {}},
      // the mouse bypasses the menu only with cl_bypassMouseInput exactly 1
      {KEYCATCH_UI, CLS_ACTIVE, 1, 1, K_MOUSE1, {"ui key 178 0", "cmd kt_cmd fire"}},
      {KEYCATCH_UI, CLS_ACTIVE, 2, 1, K_MOUSE1, {"ui key 178 1", "ui key 178 0"}},
      // other keys bypass a menu that does not take them
      {KEYCATCH_UI, CLS_ACTIVE, 2, 0, 'x', {"ui key 120 0", "cmd kt_cmd plain"}},
  };
  // Each row sets every input again, since the values persist between rows. With the console and
  // the menu both open, the console takes the press but the menu still gets the release, hence the
  // lone "ui key 120 0".
  for (const row_t &r : rows) {
    cls.keyCatchers = r.catchers;
    cls.state = static_cast<connState_t>(r.state);
    Cvar_Set2("cl_bypassMouseInput", std::to_string(r.bypass).c_str(), 1);
    // This is the menu's answer on whether it takes the key. With 0 the press of 'x' goes on to
    // its binding, while the release is still sent to the menu.
    cltest::UiAnswers().checkKeyExec = r.uiTakes;
    EXPECT_EQ(Tap(r.key), r.want) << "catchers " << r.catchers << " state " << r.state << " key " << r.key;
  }
}

TEST_F(Keys, PlusBindingsQueueTheirMinusOnReleaseWhateverTheCatchers) {
  Key_SetBinding('w', "+kt_act");
  cls.state = CLS_ACTIVE;
  CL_KeyEvent('w', 1, 500);
  EXPECT_EQ(Key_AnyDown(), 1);
  // The console now catches keys, yet the release has to queue the minus command, or the action
  // would stay on after the key is up.
  cls.keyCatchers = KEYCATCH_CONSOLE;  // opened while held
  CL_KeyEvent('w', 0, 520);
  EXPECT_EQ(Key_AnyDown(), 0);
  cltest::RunBuffer();
  // The key number and the event time are appended to + and - commands: 'w' is 119, pressed at 500
  // and released at 520.
  EXPECT_EQ(Calls(), (Log{"cmd +kt_act 119 500", "cmd -kt_act 119 520"}));

  // Clearing the key states releases every held key with time 0.
  cls.keyCatchers = 0;
  Calls().clear();
  CL_KeyEvent('w', 1, 600);
  // The repeat queues the plus command again but does not raise the count of held keys, so a
  // single release brings Key_AnyDown back to 0.
  CL_KeyEvent('w', 1, 610);  // a repeat counts once
  EXPECT_EQ(Key_AnyDown(), 1);
  Key_ClearStates();
  cltest::RunBuffer();
  EXPECT_EQ(Calls(), (Log{"cmd +kt_act 119 600", "cmd +kt_act 119 610", "cmd -kt_act 119 0"}));
  EXPECT_EQ(Key_AnyDown(), 0);
  EXPECT_EQ(Key_IsDown('w'), 0);
}

TEST_F(Keys, EscapeClosesWhatIsOpenOrOpensAMenu) {
  struct row_t {
    int catchers, state;
    Log want;
    int catchersAfter;
  } rows[] = {
      {KEYCATCH_MESSAGE | KEYCATCH_UI, CLS_ACTIVE, {"ui key 27 0"}, KEYCATCH_UI},
      {KEYCATCH_CGAME, CLS_ACTIVE, {"cg mode 0"}, 0},
      {KEYCATCH_UI, CLS_ACTIVE, {"ui key 27 1", "ui key 27 0"}, KEYCATCH_UI},
      {0, CLS_ACTIVE, {"ui menu 2"}, 0},
      {KEYCATCH_CONSOLE, CLS_ACTIVE, {}, 0},
      {0, CLS_DISCONNECTED, {"ui menu 1"}, 0},
  };
  // Escape closes one layer at a time. With the chat line over the menu, the press only removes
  // the chat line, so the menu sees just the release and keeps its catcher.
  for (const row_t &r : rows) {
    cls.keyCatchers = r.catchers;
    cls.state = static_cast<connState_t>(r.state);
    EXPECT_EQ(Tap(K_ESCAPE), r.want) << "catchers " << r.catchers;
    EXPECT_EQ(cls.keyCatchers, r.catchersAfter) << "catchers " << r.catchers;
  }
}

TEST_F(Keys, ConsoleKeysToggleTheConsoleAndSwallowTheirCharacter) {
  cls.state = CLS_ACTIVE;
  // If the console key fell through to its binding, this command would appear in the log.
  Key_SetBinding('`', "kt_cmd never");
  EXPECT_EQ(Tap('`'), Log{});
  EXPECT_TRUE(cls.keyCatchers & KEYCATCH_CONSOLE);
  EXPECT_EQ(key_consoleToggled, 1);
  EXPECT_FLOAT_EQ(con.desiredFrac, 0.5f);
  // A key press is followed by its character event. The toggled flag makes the console drop that
  // character, so the new line starts empty.
  CL_CharEvent('`');
  EXPECT_STREQ(key_consoleField.buffer, "");
  // Ctrl drops five rows, Alt the whole screen.
  CL_KeyEvent('~', 1, 0);
  CL_KeyEvent(K_CTRL, 1, 0);
  CL_KeyEvent('~', 1, 0);
  // Five rows make 80 pixels, 16 to a row, as a fraction of the screen height.
  EXPECT_FLOAT_EQ(con.desiredFrac, 80.0f / cls.glconfig.vidHeight);
  CL_KeyEvent(K_CTRL, 0, 0);
  EXPECT_EQ(key_consoleToggled, 0);  // any other key clears the flag
  CL_KeyEvent('~', 1, 0);
  CL_KeyEvent(K_ALT, 1, 0);
  CL_KeyEvent('~', 1, 0);
  EXPECT_FLOAT_EQ(con.desiredFrac, 1.0f);
  CL_KeyEvent(K_ALT, 0, 0);
  // This last press closes the full-height console, which takes its catcher away.
  CL_KeyEvent('~', 1, 0);
  EXPECT_FALSE(cls.keyCatchers & KEYCATCH_CONSOLE);
}

TEST_F(Keys, KeypadDigitsWithNumLockReachModulesOnlyAsRawKeys) {
  cls.state = CLS_ACTIVE;
  SDL_SetModState(KMOD_NUM);
  cls.keyCatchers = KEYCATCH_UI;
  // With NumLock on, the keypad key also produces a digit character, so a module gets the key
  // event only if it asks for raw keys.
  cltest::UiAnswers().wantsRawKeys = 0;
  EXPECT_EQ(Tap(K_KP_HOME), Log{});
  cltest::UiAnswers().wantsRawKeys = 1;
  EXPECT_EQ(Tap(K_KP_HOME), (Log{"ui key 160 1", "ui key 160 0"}));
  cls.keyCatchers = KEYCATCH_CGAME;
  cltest::CgAnswers().wantsRawKeys = 0;
  EXPECT_EQ(Tap(K_KP_END), Log{});
  // The console line takes the digit as a character, not as a key.
  cls.keyCatchers = KEYCATCH_CONSOLE;
  // Taken as an editing key this would move the cursor left. With NumLock it does nothing, and the
  // character '4' that follows leaves the cursor at 1.
  CL_KeyEvent(K_KP_LEFTARROW, 1, 0);
  CL_CharEvent('4');
  EXPECT_STREQ(key_consoleField.buffer, "4");
  EXPECT_EQ(key_consoleField.cursor, 1);
  // Without NumLock the keypad key is an editing key.
  SDL_SetModState(KMOD_NONE);
  CL_KeyEvent(K_KP_LEFTARROW, 1, 0);
  EXPECT_EQ(key_consoleField.cursor, 0);
}

TEST_F(Keys, CharactersGoToTheFirstCatcher) {
  struct row_t {
    int catchers, state;
    Log want;
    const char *consoleLine, *chatLine;
  } rows[] = {
      {KEYCATCH_CONSOLE | KEYCATCH_UI, CLS_ACTIVE, {}, "q", ""},
      {KEYCATCH_UI | KEYCATCH_CGAME, CLS_ACTIVE, {"ui key 1137 1"}, "", ""},
      {KEYCATCH_CGAME | KEYCATCH_MESSAGE, CLS_ACTIVE, {"cg key 1137 1"}, "", ""},
      {KEYCATCH_MESSAGE, CLS_ACTIVE, {}, "", "q"},
      {0, CLS_DISCONNECTED, {}, "q", ""},
      {0, CLS_ACTIVE, {}, "", ""},
  };
  for (const row_t &r : rows) {
    // Both lines are emptied for each row, so text found afterwards was typed by that row.
    EditField_Clear(&key_consoleField);
    EditField_Clear(&con_chatField);
    cls.keyCatchers = r.catchers;
    cls.state = static_cast<connState_t>(r.state);
    Calls().clear();
    // Modules receive a character through the key call with 1024 added: 'q' is 113, which gives
    // 1137.
    CL_CharEvent('q');
    CL_CharEvent(172);  // dropped like the console keys' characters
    EXPECT_EQ(Calls(), r.want) << "catchers " << r.catchers;
    EXPECT_STREQ(key_consoleField.buffer, r.consoleLine) << "catchers " << r.catchers;
    EXPECT_STREQ(con_chatField.buffer, r.chatLine) << "catchers " << r.catchers;
  }
}

TEST_F(Keys, CameraModeAndFilmsTakeKeysFirst) {
  cls.state = CLS_ACTIVE;
  Key_SetBinding(K_SPACE, "+kt_act");
  cl.cameraMode = 1;
  // The sequence number shows whether a key sent the server a command: 'x' must leave it alone and
  // space must raise it by one.
  const int sequence = clc.reliableSequence;
  EXPECT_EQ(Tap('x'), Log{});
  EXPECT_EQ(clc.reliableSequence, sequence);
  EXPECT_EQ(Tap(K_SPACE), Log{"cmd -kt_act 32 1001"});  // the release still runs
  EXPECT_EQ(clc.reliableSequence, sequence + 1);
  // The ring is indexed by the low bits of the sequence number, so the newest command sits at the
  // masked sequence.
  EXPECT_STREQ(clc.reliableCommands[clc.reliableSequence & (MAX_RELIABLE_COMMANDS - 1)], "cameraInterrupt");
  cl.cameraMode = 0;
  // Setting the number back takes the interrupt out of the queue again.
  clc.reliableSequence = sequence;

  // During a full-screen film a key press is an Escape and clears nextdemo.
  cls.state = CLS_CINEMATIC;
  // The value must not be empty beforehand, or the check that the key press cleared it would prove
  // nothing.
  Cvar_Set2("nextdemo", "demo next", 1);
  EXPECT_EQ(Tap('x'), Log{"ui menu 1"});
  EXPECT_STREQ(Cvar_StringValue("nextdemo"), "");
}

TEST_F(Keys, UnboundKeysAreReportedOnlyFrom200Up) {
  cls.state = CLS_ACTIVE;
  std::string printed = comtest::CapturePrints([] { CL_KeyEvent(K_AUX1, 1, 0); });
  EXPECT_EQ(printed, "AUX1 is unbound, use controls menu to set.\n");
  // 'z' is 122, below the limit, so its missing binding goes unmentioned.
  printed = comtest::CapturePrints([] { CL_KeyEvent('z', 1, 0); });
  EXPECT_EQ(printed, "");
}

TEST_F(Keys, NamesAndNumbers) {
  struct row_t {
    int key, translate, language;
    const char *name;
  } rows[] = {
      {-1, 0, 0, "<KEY NOT FOUND>"}, {256, 0, 0, "<OUT OF RANGE>"}, {-7, 0, 0, "<OUT OF RANGE>"},
      {'a', 0, 0, "a"},              {'!', 0, 0, "!"},              {'"', 0, 0, "0x22"},
      {';', 0, 0, "SEMICOLON"},      {';', 1, 0, ";"},              {K_ENTER, 0, 0, "ENTER"},
      {130, 0, 0, "0x82"},           {K_F12, 0, 0, "F12"},          {K_JOY32, 0, 0, "JOY32"},
      {K_AUX16, 0, 0, "AUX16"},      {K_KP_EQUALS, 0, 0, "KP_EQUALS"}, {K_MWHEELUP, 0, 0, "MWHEELUP"},
      {K_ENTER, 1, 1, "ENTREE"},     {K_MOUSE1, 1, 1, "SOURIS1"},   {K_KP_5, 1, 1, "PN_5"},
      {K_ENTER, 0, 1, "ENTER"},      {K_CTRL, 1, 2, "STRG"},        {K_SPACE, 1, 2, "LEERTASTE"},
      {K_KP_5, 1, 2, "ZB_5"},        {K_MWHEELUP, 1, 3, "ROTELLASU"}, {K_KP_5, 1, 3, "TN_5"},
      {K_TAB, 1, 4, "TABULADOR"},    {K_SPACE, 1, 4, "BARRA_ESPACIAD"}, {K_MOUSE1, 1, 4, "RAT\xd3N1"},
      {K_KP_5, 1, 4, "5(NUM)"},      {K_ENTER, 1, 7, "ENTER"},
  };
  // Translation needs both the flag and a known language. K_ENTER in language 1 is "ENTREE" with
  // the flag and "ENTER" without it, and language 7 falls back to the English name.
  for (const row_t &r : rows) {
    Cvar_Set2("cl_language", std::to_string(r.language).c_str(), 1);
    EXPECT_STREQ(Key_KeynumToString(r.key, r.translate), r.name) << r.key << " in " << r.language;
  }
  Cvar_Set2("cl_language", "0", 1);
  // Every key's untranslated name reads back as the key (letters as lower case).
  for (int k = 1; k < MAX_KEYS; k++) {
    // Single letters are read in lower case, so 'A' (65) comes back as 'a' (97). Key 34 goes out
    // as "0x22" and returns as 34.
    const int want = (k >= 'A' && k <= 'Z') ? k + 32 : k;
    EXPECT_EQ(Key_StringToKeynum(Key_KeynumToString(k, 0)), want) << k;
  }
  struct name_t {
    const char *name;
    int key;
  } names[] = {{"A", 'a'}, {"eNtEr", K_ENTER}, {"0x22", 34}, {"0xzz", 0}, {"0x2", -1},
               {"0x123", -1}, {"nokey", -1}, {"", -1}, {"\xe9", -1}, {"semicolon", ';'}};
  // A hexadecimal name must have exactly two digits: "0x2" and "0x123" are refused. Digits that
  // are not hexadecimal, as in "0xzz", give 0 and not -1.
  for (const name_t &n : names) EXPECT_EQ(Key_StringToKeynum(n.name), n.key) << n.name;
  EXPECT_EQ(Key_StringToKeynum(nullptr), -1);
}

TEST_F(Keys, BindCommands) {
  auto Run = [](const char *line) { return comtest::CapturePrints([&] { Cmd_ExecuteString(line); }); };
  EXPECT_EQ(Run("bind"), "bind <key> [command] : attach a command to a key\n");
  EXPECT_EQ(Run("bind nokey x"), "\"nokey\" isn't a valid key\n");
  // The words after the key are joined with single spaces, and the name "A" binds the key 'a'.
  EXPECT_EQ(Run("bind A kt_cmd  one   two"), "");
  EXPECT_STREQ(Key_GetBinding('a'), "kt_cmd one two");
  EXPECT_EQ(Run("bind a"), "\"a\" = \"kt_cmd one two\"\n");
  EXPECT_EQ(Run("bind b"), "\"b\" is not bound\n");
  Key_SetBinding('"', "kt_cmd quote");
  // The list runs by key number, so the quote (34) comes before 'a' (97), and keys without a
  // binding are left out.
  EXPECT_EQ(Run("bindlist"), "0x22 \"kt_cmd quote\"\na \"kt_cmd one two\"\n");
  EXPECT_EQ(Run("unbind"), "unbind <key> : remove commands from a key\n");
  EXPECT_EQ(Run("unbind zzz"), "\"zzz\" isn't a valid key\n");
  EXPECT_EQ(Run("unbind A"), "");
  // Unbinding leaves an empty string, whereas a key that was never bound yields null, so callers
  // must handle both. Numbers out of range also give an empty string.
  EXPECT_STREQ(Key_GetBinding('a'), "");
  EXPECT_EQ(Key_GetBinding('c'), nullptr);  // never bound
  EXPECT_STREQ(Key_GetBinding(-1), "");
  EXPECT_STREQ(Key_GetBinding(300), "");
  // Setting a key out of range has to be ignored without touching other memory.
  Key_SetBinding(300, "ignored");
  Run("unbindall");
  EXPECT_STREQ(Key_GetBinding('"'), "");

  // Lookups by binding ignore case, the hash included.
  Key_SetBinding('j', "+Attack");
  Key_SetBinding(K_MOUSE1, "+Attack");
  Key_SetBinding(K_MOUSE2, "+attack");
  int first = 0, second = 0;
  // Keys are searched from the lowest number: 'j' is 106 and K_MOUSE1 is 178. K_MOUSE2 matches as
  // well but finds no third place.
  Key_GetKeysForBinding("+Attack", &first, &second);
  EXPECT_EQ(first, 'j');
  EXPECT_EQ(second, K_MOUSE1);
  // A failed search overwrites both results with -1, so nothing from the search before remains.
  Key_GetKeysForBinding("+nothing", &first, &second);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(second, -1);
  EXPECT_EQ(Key_GetKeyForBinding("+ATTACK"), 'j');
  EXPECT_EQ(Key_GetKeyForBinding(nullptr), -1);
  // Four bytes leave room for three characters and the terminator, so "+Attack" is cut to "+At".
  char buffer[4];
  Key_GetBindingBuf('j', buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "+At");
}

// A file that cannot be opened reads as an empty string, which then fails the text comparison.
std::string ReadHome(const std::string &name) {
  std::ifstream in(comtest::Install().Home() + "/qzmain/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(Keys, BindingsRoundTripThroughTheConfigurationAndNeverBecomeExtraCommands) {
  Key_SetBinding('"', "kt_cmd quote");
  Key_SetBinding(';', "kt_cmd one; kt_cmd two");
  Key_SetBinding(K_MOUSE1, "+kt_act");
  Key_SetBinding('u', "kt_cmd \"spaced words\"");              // from a module: cannot be read back
  Key_SetBinding('v', "kt_cmd a\nkt_cmd injected");             // a line break
  Key_SetBinding('w', ("kt_cmd " + std::string(1100, 'y')).c_str());  // longer than a line
  // The flag is cleared first, so that only the binding made next can have set it. The flag marks
  // the configuration as needing to be saved.
  cvar_modifiedFlags &= ~CVF_ARCHIVE;
  Key_SetBinding('k', "kt_cmd kept");
  EXPECT_TRUE(cvar_modifiedFlags & CVF_ARCHIVE);

  const std::string printed = comtest::CapturePrints([] { Com_WriteConfigFile("kt_binds.cfg"); });
  // A refused binding is left out with a warning that names its key, and the others are still
  // written.
  for (const char *key : {"u", "v", "w"}) {
    EXPECT_NE(printed.find(std::string("^3WARNING: the binding of ") + key + " is not saved"), std::string::npos)
        << printed;
  }
  const std::string text = ReadHome("kt_binds.cfg");
  // The leading unbindall makes the file replace the bindings in force when it is read. The
  // entries follow in key order, 34 before 59.
  EXPECT_NE(text.find("unbindall\nbind 0x22 \"kt_cmd quote\"\nbind SEMICOLON \"kt_cmd one; kt_cmd two\"\n"),
            std::string::npos)
      << text;

  comtest::CapturePrints([] {
    // With all bindings gone first, whatever is found afterwards came from the file.
    Cmd_ExecuteString("unbindall");
    Cmd_ExecuteString("exec kt_binds.cfg");
    // The exec command only puts the file's text into the buffer, so the buffer must run before
    // the bindings are checked.
    Cbuf_ExecutePending();
  });
  EXPECT_STREQ(Key_GetBinding('"'), "kt_cmd quote");
  EXPECT_STREQ(Key_GetBinding(';'), "kt_cmd one; kt_cmd two");
  EXPECT_STREQ(Key_GetBinding(K_MOUSE1), "+kt_act");
  EXPECT_STREQ(Key_GetBinding('k'), "kt_cmd kept");
  // Had the binding of 'v' been written with its line break, the second half would have been a
  // command line of its own, run on reading.
  for (int key : {'u', 'v', 'w'}) EXPECT_STREQ(Key_GetBinding(key), "") << key;
  EXPECT_EQ(Calls(), Log{}) << "reading the file ran a command";
}

}  // namespace
