// First joystick: axes, hat and buttons as keys, trackballs as mouse motion.
#include "platform/input.h"

#include "interfaces/keys.h"
#include "core/common.h"
#include "core/cvar.h"
#include "platform/events.h"

#include <SDL.h>

#include <cstring>

namespace {

// Turns SDL events of the first joystick into engine key and mouse events. IN_JoystickInit opens
// the device and sets the initialized flag, without which IN_JoystickEvent ignores its input. Axes
// and the hat go through IN_JoySetKey, which keeps a held bit per joyKeys entry and queues an
// event on a change; buttons and trackballs are queued directly. The shared state is in_joy, which
// IN_JoyClose resets as a whole, so init can be run again at any time.
enum { JOY_KEYS = 16, JOY_HAT_UP = 12, JOY_HAT_DOWN = 13, JOY_HAT_RIGHT = 14, JOY_HAT_LEFT = 15 };

// Entries 0-3: axes 0-3; 12-15: the first hat's up, down, right, left.
const int joyKeys[JOY_KEYS] = {K_LEFTARROW, K_RIGHTARROW, K_UPARROW, K_DOWNARROW, 200, 201, 202, 203,
                               204,         205,          206,       207,         208, 209, 210, 211};

// The default values describe the closed state, and IN_JoyClose restores it by assigning a fresh
// object.
struct joyDevice_t {
  bool initialized = false;
  // SDL's id for the opened device, which button events are matched against; it is not the device
  // index 0 used for opening.
  SDL_JoystickID instance = -1;
  SDL_Joystick *joystick = nullptr;
  int keyState = 0;  // bit n: entry n held
};

joyDevice_t in_joy;

void IN_JoyClose(void) {
  // The handle has to be closed before the assignment below overwrites the pointer.
  if (in_joy.joystick) SDL_JoystickClose(in_joy.joystick);
  in_joy = joyDevice_t{};
}

// Debug printing; false when the cvar is off or missing.
bool IN_JoyDebug(void) {
  const cvar_t *cv = Cvar_FindVar("in_debugjoystick");
  if (!cv) {
    Com_DevPrint("^3Null cvar: %s\n", "in_debugJoystick");
    return false;
  }
  return cv->integer != 0;
}

// Sets an entry to the given state, queueing a key event when it changes.
void IN_JoySetKey(int entry, bool down) {
  const int bit = 1 << entry;
  // Repeated reports of the same state stop here. For entry 12 the bit is 0x1000: the first down
  // sets it and queues key 208, further downs queue nothing, and the next up clears it.
  if (((in_joy.keyState & bit) != 0) == down) return;
  in_joy.keyState ^= bit;
  Sys_QueEvent(0, EVT_KEY, joyKeys[entry], down ? 1 : 0, 0, nullptr);
}

// Besides naming the value for the debug output, its "unknown" result is what the hat handler uses
// to reject invalid combinations.
const char *IN_HatName(int value) {
  switch (value) {
    case SDL_HAT_CENTERED: return "centered";
    case SDL_HAT_UP: return "up";
    case SDL_HAT_RIGHT: return "right";
    case SDL_HAT_RIGHTUP: return "right-up";
    case SDL_HAT_DOWN: return "down";
    case SDL_HAT_RIGHTDOWN: return "right-down";
    case SDL_HAT_LEFT: return "left";
    case SDL_HAT_LEFTUP: return "left-up";
    case SDL_HAT_LEFTDOWN: return "left-down";
    default: return "unknown";
  }
}

}  // namespace

void IN_JoystickInit(void) {
  Com_Print("Uninitializing joystick input...\n");
  // Closing first makes this a restart too: an open device is released before the cvar is read, so
  // turning in_joystick off leaves it closed.
  IN_JoyClose();
  Com_Print("Initializing joystick input...\n");
  cvar_t *cv = Cvar_Get("in_joystick", "0", CVF_ARCHIVE | CVF_LATCH);
  cv->modified = 0;
  if (!cv->integer) {
    Com_Print("^3  Ignored.\n");
    return;
  }
  // The subsystem is started on demand, and only when the cvar asks for a joystick.
  if (!SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    Com_Print("^1  %s\n", SDL_GetError());
    IN_JoyClose();
    return;
  }
  const int count = SDL_NumJoysticks();
  if (count <= 0) {
    Com_Print("^3  Not found.\n");
    IN_JoyClose();
    return;
  }
  Com_Print("  Found %d joysticks.\n", count);
  Com_Print("  Using first joystick.\n");
  in_joy.joystick = SDL_JoystickOpen(0);
  if (!in_joy.joystick) {
    Com_Print("^1  %s\n", SDL_GetError());
    IN_JoyClose();
    return;
  }
  const char *name = SDL_JoystickName(in_joy.joystick);
  // Room for the 32 hex digits of the GUID and the terminating zero.
  char guid[33];
  SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(in_joy.joystick), guid, sizeof(guid));
  Com_Print("  Name: %s\n", name ? name : "");
  Com_Print("  GUID: %s\n", guid);
  Com_Print("  Number of axes: %d\n", SDL_JoystickNumAxes(in_joy.joystick));
  Com_Print("  Number of trackballs: %d\n", SDL_JoystickNumBalls(in_joy.joystick));
  Com_Print("  Number of buttons: %d\n", SDL_JoystickNumButtons(in_joy.joystick));
  Com_Print("  Number of POV hats: %d\n", SDL_JoystickNumHats(in_joy.joystick));
  in_joy.instance = SDL_JoystickInstanceID(in_joy.joystick);
  if (in_joy.instance < 0) {
    Com_Print("^1  %s\n", SDL_GetError());
    IN_JoyClose();
    return;
  }
  // Set last, so a device that failed on the way here delivers no events.
  in_joy.initialized = true;
}

void IN_JoystickShutdown(bool quiet) {
  if (!quiet) Com_Print("Uninitializing joystick input...\n");
  IN_JoyClose();
}

void IN_JoystickEvent(const SDL_Event *ev) {
  if (!in_joy.initialized) return;
  switch (ev->type) {
    case SDL_JOYAXISMOTION: {
      const int axis = ev->jaxis.axis, v = ev->jaxis.value;
      if (IN_JoyDebug()) Com_Print("axis: %d; value: %d\n", axis, v);
      // Only axes 0 to 3 have joyKeys entries of their own; a higher one could hit the hat's
      // entries.
      if (axis > 3) return;
      const cvar_t *cv = Cvar_FindVar("joy_threshold");
      // Used when the cvar is missing. The axis value is scaled by 1/32768, so with 0.15 a value
      // of 4915 is still released and 4916 is held.
      float threshold = 0.15f;
      if (cv)
        threshold = cv->value;
      else
        Com_DevPrint("^3Null cvar: %s\n", "joy_threshold");
      // Held while past the threshold; released when back (also at 0).
      IN_JoySetKey(axis, (float)v * (1.0f / 32768.0f) > threshold);
      break;
    }
    case SDL_JOYBALLMOTION: {
      if (IN_JoyDebug())
        Com_Print("ball: %d; dx: %d; dy: %d\n", ev->jball.ball, ev->jball.xrel, ev->jball.yrel);
      const cvar_t *cv = Cvar_FindVar("in_joyBallScale");
      const float scale = cv ? cv->value : 0.02f;
      // The casts cut toward zero: at a scale of 0.02 a motion of 120 gives 2, while 40 gives 0
      // and queues nothing if the other axis is 0 as well.
      const int dx = (int)((float)ev->jball.xrel * scale), dy = (int)((float)ev->jball.yrel * scale);
      if (dx || dy) Sys_QueEvent(0, EVT_MOUSE, dx, dy, 0, nullptr);
      break;
    }
    case SDL_JOYHATMOTION: {
      const int value = ev->jhat.value;
      if (IN_JoyDebug()) Com_Print("hat: %d; dir: %s\n", ev->jhat.hat, IN_HatName(value));
      // Only the first hat has entries. Opposite directions together, such as up and down (1 | 4 =
      // 5), have no name and leave the held keys as they were.
      if (ev->jhat.hat != 0 || !std::strcmp(IN_HatName(value), "unknown")) return;
      // Each direction from the hat's bits, horizontal first.
      IN_JoySetKey(JOY_HAT_RIGHT, (value & SDL_HAT_RIGHT) != 0);
      // All four directions are set each time, so those left behind are released. Going from up
      // (1) to right-up (3) queues just the press of right.
      IN_JoySetKey(JOY_HAT_LEFT, (value & SDL_HAT_LEFT) != 0);
      IN_JoySetKey(JOY_HAT_UP, (value & SDL_HAT_UP) != 0);
      IN_JoySetKey(JOY_HAT_DOWN, (value & SDL_HAT_DOWN) != 0);
      break;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
      const int state = ev->jbutton.state;
      if (IN_JoyDebug())
        Com_Print("button: %d; action: %s\n", ev->jbutton.button,
                  state == SDL_RELEASED ? "released" : state == SDL_PRESSED ? "pressed" : "unknown");
      // Buttons of other joysticks are dropped, though the debug line above still prints them.
      if (ev->jbutton.which != in_joy.instance) return;
      const int key = K_JOY1 + ev->jbutton.button;
      if (key >= MAX_KEYS) return;  // past the key table
      // Buttons bypass keyState, so each accepted event is queued without a check for a change.
      Sys_QueEvent(0, EVT_KEY, key, state == SDL_PRESSED ? 1 : 0, 0, nullptr);
      break;
    }
    default:
      break;
  }
}
