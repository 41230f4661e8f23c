// Input: SDL key codes to engine keys and characters, and, under a real X
// display (Xvfb), keys, mouse and a virtual joystick pushed through SDL's
// event queue coming out of Sys_GetEvent in order.
#include "platform/input.h"

#include "interfaces/keys.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "platform/events.h"
#include "platform/sys.h"
#include "support/core_text_support.h"
#include "support/net_support.h"
#include "support/sdl_leak_suppressions.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks the input layer at two levels. The first tests feed tables straight into the key and
// character mapping and need no display. The InputWindow tests push SDL events into the real
// queue, drain the engine's side with Sys_GetEvent and compare type, values and order. They share
// a fake clock and a counting vid_restart command, and they call StartInput before a window is
// made, because cvars such as in_mouse must be set before input starts.
TEST(InputKeys, MapKey) {
  struct {
    int sdl, key;
  } cases[] = {
      {SDLK_BACKSPACE, K_BACKSPACE}, {SDLK_KP_BACKSPACE, K_BACKSPACE}, {SDLK_TAB, K_TAB},
      {SDLK_RETURN, K_ENTER},        {SDLK_ESCAPE, K_ESCAPE},          {SDLK_SPACE, K_SPACE},
      {'\'', '\''},                  {',', ','},                       {'9', '9'},
      {';', ';'},                    {'=', '='},                       {'[', '['},
      {']', ']'},                    {'`', '`'},                       {'a', 'a'},
      {'z', 'z'},                    {SDLK_CAPSLOCK, K_CAPSLOCK},      {SDLK_F1, K_F1},
      {SDLK_F12, K_F12},             {SDLK_F13, K_F13},                {SDLK_F15, K_F15},
      {SDLK_PAUSE, K_PAUSE},         {SDLK_INSERT, K_INS},             {SDLK_HOME, K_HOME},
      {SDLK_PAGEUP, K_PGUP},         {SDLK_END, K_END},                {SDLK_PAGEDOWN, K_PGDN},
      {SDLK_RIGHT, K_RIGHTARROW},    {SDLK_LEFT, K_LEFTARROW},         {SDLK_DOWN, K_DOWNARROW},
      {SDLK_UP, K_UPARROW},          {SDLK_NUMLOCKCLEAR, K_KP_NUMLOCK}, {SDLK_KP_DIVIDE, K_KP_SLASH},
      {SDLK_KP_MULTIPLY, K_KP_STAR}, {SDLK_KP_MINUS, K_KP_MINUS},      {SDLK_KP_PLUS, K_KP_PLUS},
      {SDLK_KP_ENTER, K_KP_ENTER},   {SDLK_KP_1, K_KP_END},            {SDLK_KP_5, K_KP_5},
      {SDLK_KP_9, K_KP_PGUP},        {SDLK_KP_0, K_KP_INS},            {SDLK_KP_PERIOD, K_KP_DEL},
      {SDLK_KP_2, K_KP_DOWNARROW},   {SDLK_KP_3, K_KP_PGDN},           {SDLK_KP_4, K_KP_LEFTARROW},
      {SDLK_KP_6, K_KP_RIGHTARROW},  {SDLK_KP_7, K_KP_HOME},           {SDLK_KP_8, K_KP_UPARROW},
      {'-', '-'},                    {'.', '.'},                       {'/', '/'},
      {'0', '0'},                    {'\\', '\\'},                     {SDLK_F6, K_F6},
      {SDLK_POWER, 130},             {SDLK_KP_POWER, 130},             {SDLK_KP_EQUALS, K_KP_EQUALS},
      {SDLK_LCTRL, K_CTRL},          {SDLK_RCTRL, K_CTRL},             {SDLK_LSHIFT, K_SHIFT},
      {SDLK_RSHIFT, K_SHIFT},        {SDLK_LALT, K_ALT},               {SDLK_RALT, K_ALT},
      // Unmapped.
      {SDLK_DELETE, 0},              {SDLK_PRINTSCREEN, 0},            {SDLK_SCROLLLOCK, 0},
      {SDLK_LGUI, 0},                {'!', 0},                         {'(', 0},
      {'+', 0},                      {':', 0},                         {'A', 0},
      {'{', 0},                      {SDLK_F16, 0},                    {0, 0},
      {'<', 0},                      {'^', 0},                         {'_', 0},
      {SDLK_RGUI, 0},
  };
  // A result of 0 means the SDL key has no engine key. Shifted symbols and capital letters such as
  // '!' and 'A' are among these, as the mapping works on the unshifted key, while left and right
  // modifiers fold into one engine key.
  for (const auto &c : cases) EXPECT_EQ(IN_MapKey(c.sdl), c.key) << "SDL key " << c.sdl;
}

// A result of 0 means the key types nothing. Caps Lock acts like Shift even on digits, so '1'
// gives '!', and the two together cancel out, so 'a' stays 'a'. Num Lock changes nothing here, and
// Backspace types character 8 even with Shift held.
TEST(InputKeys, TypedCharacters) {
  struct {
    int sdl, mod, ch;
  } cases[] = {
      {'1', 0, '1'},
      {'1', KMOD_LSHIFT, '!'},
      {'1', KMOD_CAPS, '!'},
      {'a', KMOD_CAPS, 'A'},
      {'a', KMOD_CAPS | KMOD_RSHIFT, 'a'},
      {'a', KMOD_NUM, 'a'},
      {'2', KMOD_SHIFT, '@'},
      {'3', KMOD_SHIFT, '#'},
      {'4', KMOD_SHIFT, '$'},
      {'5', KMOD_SHIFT, '%'},
      {'7', KMOD_SHIFT, '&'},
      {'8', KMOD_SHIFT, '*'},
      {'9', KMOD_SHIFT, '('},
      {'z', KMOD_SHIFT, 'Z'},
      {'-', KMOD_SHIFT, '_'},
      {'\'', KMOD_SHIFT, '"'},
      {',', KMOD_SHIFT, '<'},
      {'.', KMOD_SHIFT, '>'},
      {'/', KMOD_SHIFT, '?'},
      {'0', KMOD_SHIFT, ')'},
      {'6', KMOD_SHIFT, '^'},
      {';', KMOD_SHIFT, ':'},
      {'=', KMOD_SHIFT, '+'},
      {'[', KMOD_SHIFT, '{'},
      {'\\', KMOD_SHIFT, '|'},
      {']', KMOD_SHIFT, '}'},
      {'`', KMOD_SHIFT, '~'},
      {'`', 0, '`'},
      {SDLK_BACKSPACE, KMOD_SHIFT, 8},
      {SDLK_SPACE, 0, ' '},
      {SDLK_RETURN, 0, 0},
      {SDLK_TAB, 0, 0},
      {SDLK_KP_1, 0, 0},
      {SDLK_F1, 0, 0},
      {'(', 0, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(IN_KeyChar(c.sdl, c.mod), c.ch) << "SDL key " << c.sdl << " mod " << c.mod;
}

// Every reading of the clock first adds fakeStep to fakeNow. A step of 0 freezes the time, so
// stamps can be compared exactly; a step of 1 gives each reading its own time, which shows whether
// two events share one reading.
int fakeNow, fakeStep;
int FakeClock() { return fakeNow += fakeStep; }

// Counts the runs of the vid_restart command, for which the suite registers this stand-alone
// counter. Tests that look at it set it back to 0 first, since it outlives a single test.
int vidRestarts;
void CountVidRestart(void) { vidRestarts++; }

// A GL window on the X display, input started, the mouse grabbed.
class InputWindow : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the core is started and the command added a
  // single time for all of them.
  static void SetUpTestSuite() {
    nettest::InitCore();
    Cmd_AddCommand("vid_restart", CountVidRestart);
  }
  void SetUp() override {
    // A skip here keeps the test body from running, but googletest still calls TearDown, which is
    // why that method repeats the check.
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (Xvfb)";
    // SDL reads the driver names when a subsystem starts, so they have to be set before that.
    // SDL_Init(0) below starts none yet.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_Init(0), 0);
    Sys_SetClock(FakeClock);
    fakeNow = 1000;
    fakeStep = 0;
    // Defaults for each test, as cvars outlast it. A test that wants other values sets them before
    // StartInput, because IN_Init decides from them which devices to start.
    nettest::SetCvar("in_mouse", "1");
    nettest::SetCvar("in_joystick", "0");
  }
  // Input is shut down first, while its window and joystick still exist. The queue is drained
  // after the windows are gone, so that the events of their closing are taken out as well, and
  // only then do the clock and SDL go.
  void TearDown() override {
    if (!getenv("DISPLAY")) return;
    {
      coretest::PrintCapture quiet;
      // This also runs after the test that has already called IN_Shutdown itself, so a second
      // shutdown has to be harmless. The capture keeps its messages out of the test log.
      IN_Shutdown();
    }
    if (joystick >= 0) SDL_JoystickDetachVirtual(joystick);
    if (other) SDL_DestroyWindow(other);
    if (win) SDL_DestroyWindow(win);
    Drain();
    Sys_SetClock(nullptr);
    SDL_Quit();
  }

  // Keeps what IN_Init prints in initText, so that a test can check which devices were found or
  // ignored.
  void StartInput() {
    coretest::PrintCapture cap;
    IN_Init();
    initText = cap.Text();
  }
  void OpenWindow() {
    // Small, in the corner: clear of the console windows of other tests.
    win = SDL_CreateWindow("game", 0, 0, 64, 64, SDL_WINDOW_OPENGL);
    ASSERT_NE(win, nullptr) << SDL_GetError();
    id = SDL_GetWindowID(win);
    SDL_RaiseWindow(win);
    // X hands over the focus some time after the request, and SDL learns of it only by pumping
    // events. The request is therefore repeated, up to 400 times with 5 ms between, about 2
    // seconds in all.
    for (int i = 0; i < 400 && SDL_GetKeyboardFocus() != win; i++) {
      SDL_SetWindowInputFocus(win);
      SDL_PumpEvents();
      SDL_Delay(5);
    }
    ASSERT_EQ(SDL_GetKeyboardFocus(), win);
    // The mouse becomes active in IN_Frame, not when the window opens, and the focus must be there
    // by then. The Drain afterwards discards the events of opening and focusing, so the test
    // starts with an empty queue.
    IN_Frame();
    ASSERT_TRUE(IN_MouseActive());
    Drain();
  }
  // Every event that comes out before the empty one.
  static std::vector<engineEvent_t> Drain() {
    std::vector<engineEvent_t> out;
    for (;;) {
      engineEvent_t ev = Sys_GetEvent();
      if (ev.type == EVT_NONE) return out;
      out.push_back(ev);
    }
  }
  // The events of the engine's kinds besides real pointer motion.
  static std::vector<engineEvent_t> Take() {
    std::vector<engineEvent_t> out;
    // A mouse event is kept only when its value is 7, the xrel that the motion test pushes. Other
    // pointer movement reported by the X server would otherwise turn up between the expected
    // events.
    for (const engineEvent_t &ev : Drain())
      if (ev.type != EVT_MOUSE || ev.value == 7) out.push_back(ev);
    return out;
  }
  // Queues a key event for the test's window, or for another one when window is not 0.
  // SDL_PushEvent does not change SDL's own keyboard state, so a modifier held by an earlier event
  // must be passed again in mod.
  void Key(bool down, SDL_Keycode sym, Uint16 mod = 0, Uint32 window = 0) {
    SDL_Event ev = {};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.windowID = window ? window : id;
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.sym = sym;
    ev.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    ev.key.keysym.mod = mod;
    SDL_PushEvent(&ev);
  }
  // Takes the raw SDL button number, so that a button the engine does not map, such as 9, can be
  // sent too.
  void Button(bool down, int button) {
    SDL_Event ev = {};
    ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.windowID = id;
    ev.button.button = (Uint8)button;
    ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&ev);
  }

  // googletest makes a new fixture object for each test, so these start empty every time. TearDown
  // releases whatever is set: the windows when not null, the joystick when its device index is not
  // -1.
  SDL_Window *win = nullptr, *other = nullptr;
  Uint32 id = 0;
  int joystick = -1;
  std::string initText;
};

// For EVT_KEY, value is the key and value2 is 1 for down and 0 for up. For EVT_CHAR, value is the
// character, and for EVT_MOUSE the two are the x and y movement. Times are left out and checked
// apart.
struct Want {
  int type, value, value2;
};

void ExpectEvents(const std::vector<engineEvent_t> &got, const std::vector<Want> &want, const char *what) {
  // The sizes must agree before the loop, which indexes both lists. A failure here leaves only
  // this helper and not the test that called it.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(got[i].type, want[i].type) << what << " #" << i;
    EXPECT_EQ(got[i].value, want[i].value) << what << " #" << i;
    EXPECT_EQ(got[i].value2, want[i].value2) << what << " #" << i;
  }
}

TEST_F(InputWindow, StartUpAndShutDownMessages) {
  StartInput();
  // The joystick code is shut down once before it starts. With in_joystick at 0 from SetUp it then
  // reports Ignored, while the mouse has no such line because in_mouse is 1.
  EXPECT_EQ(initText,
            "Initializing input subsystems...\n"
            "Uninitializing joystick input...\n"
            "Initializing joystick input...\n"
            "^3  Ignored.\n"
            "Initializing keyboard input...\n"
            "Initializing mouse input...\n");
  // The MIDI cvar and command exist although MIDI is not supported: the command only prints a
  // message.
  EXPECT_NE(Cvar_FindVar("in_midichannel"), nullptr);
  EXPECT_STREQ(Cvar_StringValue("k_language"), "american");
  EXPECT_TRUE(Cvar_FindVar("joy_threshold")->flags & CVF_ARCHIVE);
  EXPECT_TRUE(Cvar_FindVar("in_mouse")->flags & CVF_LATCH);
  {
    coretest::PrintCapture cap;
    Cmd_ExecuteString("midiinfo");
    EXPECT_EQ(cap.Text(), "MIDI control not supported.\n");
  }
  coretest::PrintCapture cap;
  IN_Shutdown();
  EXPECT_EQ(cap.Text(),
            "Uninitializing input subsystems...\n"
            "Uninitializing joystick input...\n"
            "Uninitializing keyboard input...\n"
            "Uninitializing mouse input...\n");
}

TEST_F(InputWindow, KeysAndCharactersInOrderStampedWithTheEngineClock) {
  StartInput();
  OpenWindow();
  // Set after OpenWindow with a step of 0, so every event taken from here on must carry exactly
  // this time.
  fakeNow = 777777;
  Key(true, SDLK_LSHIFT, KMOD_LSHIFT);
  Key(true, '1', KMOD_LSHIFT);
  Key(false, '1', KMOD_LSHIFT);
  Key(false, SDLK_LSHIFT);
  Key(true, 'a', KMOD_CAPS);
  Key(true, SDLK_LCTRL, KMOD_LCTRL);
  Key(true, 'c', KMOD_LCTRL);
  Key(true, SDLK_DELETE);
  Key(true, SDLK_KP_PERIOD);
  Key(true, 'q', 0, id + 1000);  // another window
  const std::vector<engineEvent_t> got = Take();
  // A character follows the press of its key and never a release. Ctrl+C gives the key but no
  // character, Delete has no engine key and leaves no trace, and the press of q is dropped because
  // its window id is not the game's.
  ExpectEvents(got,
               {{EVT_KEY, K_SHIFT, 1},
                {EVT_KEY, '1', 1},
                {EVT_CHAR, '!', 0},
                {EVT_KEY, '1', 0},
                {EVT_KEY, K_SHIFT, 0},
                {EVT_KEY, 'a', 1},
                {EVT_CHAR, 'A', 0},
                {EVT_KEY, K_CTRL, 1},
                {EVT_KEY, 'c', 1},
                {EVT_KEY, K_KP_DEL, 1}},
               "keys");
  for (const engineEvent_t &ev : got) EXPECT_EQ(ev.time, 777777);
}

TEST_F(InputWindow, AltEnterTogglesFullscreenInsteadOfAKey) {
  StartInput();
  OpenWindow();
  Cvar_Get("r_fullscreen", "0", 0);
  // Sets the starting value explicitly, so that the first toggle goes from 0 to 1 whatever the
  // cvar held before.
  nettest::SetCvar("r_fullscreen", "0");
  vidRestarts = 0;
  Key(true, SDLK_LALT, KMOD_LALT);
  Key(true, SDLK_RETURN, KMOD_LALT);
  Key(false, SDLK_RETURN, KMOD_LALT);
  // Only the press of Enter is swallowed. Its release still comes through, so the list holds a
  // K_ENTER up without a down.
  ExpectEvents(Take(), {{EVT_KEY, K_ALT, 1}, {EVT_KEY, K_ENTER, 0}}, "alt+enter");
  EXPECT_EQ(Cvar_IntegerValue("r_fullscreen"), 1);
  // The toggle only queues vid_restart. It runs when the command buffer is executed, so the count
  // is checked after this call.
  Cbuf_ExecutePending();
  EXPECT_EQ(vidRestarts, 1);
  // The right Alt key works as well, and the second toggle goes back to 0.
  Key(true, SDLK_RETURN, KMOD_RALT);
  Take();
  EXPECT_EQ(Cvar_IntegerValue("r_fullscreen"), 0);
}

TEST_F(InputWindow, MouseMotionButtonsAndWheel) {
  StartInput();
  OpenWindow();
  fakeStep = 1;  // the clock moves on every reading
  SDL_Event ev = {};
  ev.type = SDL_MOUSEMOTION;
  ev.motion.windowID = id;
  ev.motion.xrel = 7;
  ev.motion.yrel = -3;
  SDL_PushEvent(&ev);
  Button(true, SDL_BUTTON_LEFT);
  Button(true, SDL_BUTTON_RIGHT);
  Button(true, SDL_BUTTON_MIDDLE);
  Button(true, SDL_BUTTON_X1);
  Button(true, SDL_BUTTON_X2);
  Button(false, SDL_BUTTON_LEFT);
  Button(false, SDL_BUTTON_LEFT);  // a second release stays a release
  Button(true, 9);                 // not a mapped button
  // SDL_Event is a union, so it is cleared before the wheel fields are used; otherwise values of
  // the motion event would remain in them.
  ev = {};
  ev.type = SDL_MOUSEWHEEL;
  ev.wheel.windowID = id;
  ev.wheel.y = 1;
  SDL_PushEvent(&ev);
  // SDL_PushEvent copies the event, so the same variable can be changed and pushed again. A y of
  // -2 still gives one press and release of K_MWHEELDOWN, not two, and the sideways step with y at
  // 0 gives nothing.
  ev.wheel.y = -2;
  SDL_PushEvent(&ev);
  ev.wheel.y = 0;
  ev.wheel.x = 1;
  SDL_PushEvent(&ev);
  const std::vector<engineEvent_t> got = Take();
  ExpectEvents(got,
               {{EVT_MOUSE, 7, -3},
                {EVT_KEY, K_MOUSE1, 1},
                {EVT_KEY, K_MOUSE2, 1},
                {EVT_KEY, K_MOUSE3, 1},
                {EVT_KEY, K_MOUSE4, 1},
                {EVT_KEY, K_MOUSE5, 1},
                {EVT_KEY, K_MOUSE1, 0},
                {EVT_KEY, K_MOUSE1, 0},
                {EVT_KEY, K_MWHEELUP, 1},
                {EVT_KEY, K_MWHEELUP, 0},
                {EVT_KEY, K_MWHEELDOWN, 1},
                {EVT_KEY, K_MWHEELDOWN, 0}},
               "mouse");
  // ExpectEvents does not end this test when the sizes differ, so the indexes need their own
  // guard. Places 8 and 9 are the down and up of the first wheel step, place 10 starts the second.
  if (got.size() == 12) {
    EXPECT_EQ(got[8].time, got[9].time);  // one wheel step, one time
    EXPECT_LT(got[9].time, got[10].time);
  }

  // Events of a window without GL (the console's kind) never reach the game.
  other = SDL_CreateWindow("other", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(other, nullptr);
  ev = {};
  ev.type = SDL_MOUSEBUTTONDOWN;
  ev.button.windowID = SDL_GetWindowID(other);
  ev.button.button = SDL_BUTTON_LEFT;
  SDL_PushEvent(&ev);
  Key(true, 'k', 0, SDL_GetWindowID(other));
  EXPECT_TRUE(Take().empty());
}

TEST_F(InputWindow, MouseIgnoredWhileReleasedOrSwitchedOff) {
  nettest::SetCvar("in_mouse", "0");
  StartInput();
  EXPECT_NE(initText.find("Initializing mouse input...\n^3  Ignored.\n"), std::string::npos);
  // The window is made by hand because OpenWindow insists on an active mouse, which must not
  // happen here. IN_Frame is still called, to show that it leaves the mouse alone.
  win = SDL_CreateWindow("game", 0, 0, 64, 64, SDL_WINDOW_OPENGL);
  ASSERT_NE(win, nullptr);
  id = SDL_GetWindowID(win);
  IN_Frame();
  EXPECT_FALSE(IN_MouseActive());
  // The button is dropped, but the key and its character arrive, so switching off the mouse does
  // not stop the keyboard.
  Button(true, SDL_BUTTON_LEFT);
  Key(true, 'k');
  ExpectEvents(Take(), {{EVT_KEY, 'k', 1}, {EVT_CHAR, 'k', 0}}, "mouse off");
}

TEST_F(InputWindow, VirtualJoystickKeysFollowTheRealState) {
  // Attached before StartInput, so that IN_Init finds it: 4 axes, 72 buttons and 1 hat, the counts
  // that the start-up text must report.
  joystick = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 4, 72, 1);
  ASSERT_GE(joystick, 0) << SDL_GetError();
  nettest::SetCvar("in_joystick", "1");
  StartInput();
  EXPECT_NE(initText.find("  Found 1 joysticks.\n  Using first joystick.\n"), std::string::npos) << initText;
  EXPECT_NE(initText.find("  Number of axes: 4\n"), std::string::npos);
  EXPECT_NE(initText.find("  Number of buttons: 72\n"), std::string::npos);
  EXPECT_NE(initText.find("  Number of POV hats: 1\n"), std::string::npos);
  // The calls that set virtual values need an SDL_Joystick pointer. Opening a device that is
  // already open returns the same joystick with one more reference, which is closed at the end of
  // the test.
  SDL_Joystick *opened = nullptr;
  for (int i = 0; i < SDL_NumJoysticks() && !opened; i++)
    if (SDL_JoystickIsVirtual(i)) opened = SDL_JoystickOpen(i);  // a second reference
  ASSERT_NE(opened, nullptr);
  Drain();

  // Setting a virtual value queues nothing by itself. SDL turns it into events when it next
  // updates its joysticks, which happens while Take drains the queue, so each step returns just
  // the changes it made.
  auto step = [&](auto set) {
    set();
    return Take();
  };
  // Axis 0 past the threshold holds LEFTARROW until it comes back.
  ExpectEvents(step([&] { SDL_JoystickSetVirtualAxis(opened, 0, 16384); }), {{EVT_KEY, K_LEFTARROW, 1}}, "axis on");
  // Further movement past the threshold sends no second press, since events mark changes of the
  // held state only.
  ExpectEvents(step([&] { SDL_JoystickSetVirtualAxis(opened, 0, 20000); }), {}, "axis still on");
  ExpectEvents(step([&] { SDL_JoystickSetVirtualAxis(opened, 0, 100); }), {{EVT_KEY, K_LEFTARROW, 0}}, "axis off");
  // Full travel to the negative side of axis 3 sends no key, while the positive side below holds
  // K_DOWNARROW.
  ExpectEvents(step([&] { SDL_JoystickSetVirtualAxis(opened, 3, -32768); }), {}, "negative");
  ExpectEvents(step([&] { SDL_JoystickSetVirtualAxis(opened, 3, 32767); }), {{EVT_KEY, K_DOWNARROW, 1}}, "axis 3");
  ExpectEvents(step([&] { SDL_JoystickSetVirtualAxis(opened, 3, 0); }), {{EVT_KEY, K_DOWNARROW, 0}}, "axis 3 centred");

  // The hat's bits: up, then right-up keeps up held and adds right.
  ExpectEvents(step([&] { SDL_JoystickSetVirtualHat(opened, 0, SDL_HAT_UP); }), {{EVT_KEY, 208, 1}}, "hat up");
  ExpectEvents(step([&] { SDL_JoystickSetVirtualHat(opened, 0, SDL_HAT_RIGHTUP); }), {{EVT_KEY, 210, 1}},
               "hat right-up");
  // Going to the opposite corner changes all four directions. Each release comes right before the
  // press it is paired with, 210 then 211 and 208 then 209, rather than all releases first.
  ExpectEvents(step([&] { SDL_JoystickSetVirtualHat(opened, 0, SDL_HAT_LEFTDOWN); }),
               {{EVT_KEY, 210, 0}, {EVT_KEY, 211, 1}, {EVT_KEY, 208, 0}, {EVT_KEY, 209, 1}}, "hat left-down");
  ExpectEvents(step([&] { SDL_JoystickSetVirtualHat(opened, 0, SDL_HAT_CENTERED); }),
               {{EVT_KEY, 211, 0}, {EVT_KEY, 209, 0}}, "hat centred");

  // Buttons from the event's state; past the key table they are dropped.
  ExpectEvents(step([&] {
                 SDL_JoystickSetVirtualButton(opened, 0, SDL_PRESSED);
                 // Button 70 comes out as key 255, the last one accepted, so button 71 gives no
                 // event.
                 SDL_JoystickSetVirtualButton(opened, 70, SDL_PRESSED);
                 SDL_JoystickSetVirtualButton(opened, 71, SDL_PRESSED);
               }),
               {{EVT_KEY, K_JOY1, 1}, {EVT_KEY, 255, 1}}, "buttons");
  ExpectEvents(step([&] { SDL_JoystickSetVirtualButton(opened, 0, SDL_RELEASED); }), {{EVT_KEY, K_JOY1, 0}},
               "release");

  {
    nettest::SetCvar("in_debugjoystick", "1");
    coretest::PrintCapture cap;
    SDL_JoystickSetVirtualButton(opened, 2, SDL_PRESSED);
    SDL_JoystickSetVirtualHat(opened, 0, SDL_HAT_RIGHTDOWN);
    // The debug lines are printed while the events are drained, so the capture has to be open
    // here. The key events themselves are thrown away. The hat prints one line for its new
    // direction although two directions are set.
    Take();
    EXPECT_EQ(cap.Text(), "button: 2; action: pressed\nhat: 0; dir: right-down\n");
    nettest::SetCvar("in_debugjoystick", "0");
  }
  SDL_JoystickClose(opened);
}

TEST_F(InputWindow, QuitEventRunsTheQuitCommand) {
  // In this style googletest starts the test program again for the child process, instead of going
  // on in a fork of one where SDL may have threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The quit event must end the process with code 0 from inside Sys_PumpEvents. If that call
  // returned, the child would leave with 3 and the test would fail. The event subsystem is started
  // first, as SetUp calls SDL_Init with no subsystems.
  EXPECT_EXIT(
      {
        SDL_InitSubSystem(SDL_INIT_EVENTS);
        SDL_Event ev = {};
        ev.type = SDL_QUIT;
        SDL_PushEvent(&ev);
        Sys_PumpEvents();
        _exit(3);  // not reached
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
