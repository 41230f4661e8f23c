// Mouse: relative motion, buttons and wheel while the game window has focus
// and the console is closed.
#include "platform/input.h"

#include "interfaces/keys.h"
#include "core/common.h"
#include "core/cvar.h"
#include "platform/events.h"
#include "platform/sys.h"

#include <SDL.h>

// Key-catcher bits of the client's key handling.
int Key_GetCatcher(void);

namespace {

// State of the mouse, shared by the functions below. IN_MouseInit sets initialized once video is
// up and in_mouse is non-zero, IN_MouseFrame switches active as focus and console change, and
// IN_MouseEvent queues nothing unless both are set.
struct mouseDevice_t {
  bool initialized;
  bool active;
  unsigned windowId;  // game window the mouse was grabbed in
  int buttons;        // bit n: button n + 1 held
};

mouseDevice_t in_mouse;

void IN_DeactivateMouse(void) {
  if (!in_mouse.active) return;
  in_mouse.active = false;
  SDL_SetRelativeMouseMode(SDL_FALSE);
  SDL_Window *w = SDL_GetWindowFromID(in_mouse.windowId);
  // Keeps the cursor hidden over a fullscreen window once the grab ends. The window may have been
  // destroyed since the grab, hence the null test.
  if (w && (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN)) SDL_ShowCursor(0);
}

}  // namespace

bool IN_MouseActive(void) { return in_mouse.active; }

void IN_MouseInit(void) {
  // Must come before the reset: with active already cleared, IN_DeactivateMouse would return early
  // and leave SDL in relative mode.
  IN_DeactivateMouse();
  in_mouse = mouseDevice_t{};
  Com_Print("Initializing mouse input...\n");
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Com_Print("^1  %s\n", SDL_GetError());
    return;
  }
  cvar_t *cv = Cvar_Get("in_mouse", "1", CVF_ARCHIVE | CVF_LATCH);
  cv->modified = 0;
  if (!cv->integer) {
    Com_Print("^3  Ignored.\n");
    return;
  }
  in_mouse.initialized = true;
}

void IN_MouseShutdown(bool quiet) {
  if (!quiet) Com_Print("Uninitializing mouse input...\n");
  IN_DeactivateMouse();
  in_mouse = mouseDevice_t{};
}

void IN_MouseFrame(void) {
  if (!in_mouse.initialized) return;
  SDL_Window *focus = SDL_GetKeyboardFocus();
  const unsigned id = focus ? SDL_GetWindowID(focus) : 0;
  // Without a focused window id is 0, IN_IsGameWindow refuses it, and the null focus never reaches
  // SDL_GetWindowFlags.
  const bool want = !(Key_GetCatcher() & KEYCATCH_CONSOLE) && IN_IsGameWindow(id) &&
                    (SDL_GetWindowFlags(focus) & SDL_WINDOW_INPUT_FOCUS);
  // SDL is called on a change of state, not on each frame.
  if (want == in_mouse.active) return;
  if (want) {
    in_mouse.active = true;
    in_mouse.windowId = id;
    SDL_SetRelativeMouseMode(SDL_TRUE);
  } else {
    IN_DeactivateMouse();
  }
}

void IN_MouseEvent(const SDL_Event *ev) {
  if (!in_mouse.initialized || !in_mouse.active) return;
  switch (ev->type) {
    case SDL_MOUSEMOTION:
      if (!IN_IsGameWindow(ev->motion.windowID)) return;
      Sys_QueEvent(0, EVT_MOUSE, ev->motion.xrel, ev->motion.yrel, 0, nullptr);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (!IN_IsGameWindow(ev->button.windowID)) return;
      // SDL numbers the middle button 2 and the right one 3, while the engine has them the other
      // way round.
      int key;
      switch (ev->button.button) {
        case SDL_BUTTON_LEFT: key = K_MOUSE1; break;
        case SDL_BUTTON_MIDDLE: key = K_MOUSE3; break;
        case SDL_BUTTON_RIGHT: key = K_MOUSE2; break;
        case SDL_BUTTON_X1: key = K_MOUSE4; break;
        case SDL_BUTTON_X2: key = K_MOUSE5; break;
        default: return;
      }
      // The event's own state, so a lost release cannot leave a button held.
      const int bit = 1 << (ev->button.button - 1);
      const bool down = ev->type == SDL_MOUSEBUTTONDOWN;
      // The bit follows SDL's numbering: the right button, 3, is bit 2 with value 4.
      in_mouse.buttons = down ? (in_mouse.buttons | bit) : (in_mouse.buttons & ~bit);
      Sys_QueEvent(0, EVT_KEY, key, down ? 1 : 0, 0, nullptr);
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (!IN_IsGameWindow(ev->wheel.windowID) || ev->wheel.y == 0) return;
      const int key = ev->wheel.y > 0 ? K_MWHEELUP : K_MWHEELDOWN;
      const int time = Sys_Milliseconds();
      // A wheel step has no release of its own, so press and release are queued together. One
      // event gives one such pair, however large wheel.y is.
      Sys_QueEvent(time, EVT_KEY, key, 1, 0, nullptr);
      Sys_QueEvent(time, EVT_KEY, key, 0, 0, nullptr);
      break;
    }
    default:
      break;
  }
}
