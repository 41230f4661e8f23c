// Keyboard: SDL key codes to engine keys and typed characters.
#include "platform/input.h"

#include "interfaces/keys.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "platform/events.h"
#include "platform/sys.h"

#include <SDL.h>

// Turns SDL key presses and releases into engine events. IN_KeyEvent drops events from windows
// other than the game's, maps the SDL code through IN_MapKey and queues an EVT_KEY. A press
// without Ctrl, Alt, GUI or Mode held may add an EVT_CHAR, worked out by IN_KeyChar. Events are
// ignored until IN_KeyboardInit has set this flag, and again after IN_KeyboardShutdown clears it.
static bool in_keyboardInitialized;

int IN_MapKey(int key) {
  switch (key) {
    case SDLK_BACKSPACE:
    case SDLK_KP_BACKSPACE:
      return K_BACKSPACE;
    case SDLK_TAB:
    case SDLK_RETURN:
    case SDLK_ESCAPE:
    case SDLK_SPACE:
    case '\'':
    case ';':
    case '=':
      return key;
    case SDLK_CAPSLOCK: return K_CAPSLOCK;
    case SDLK_PAUSE: return K_PAUSE;
    case SDLK_INSERT: return K_INS;
    case SDLK_HOME: return K_HOME;
    case SDLK_PAGEUP: return K_PGUP;
    case SDLK_END: return K_END;
    case SDLK_PAGEDOWN: return K_PGDN;
    case SDLK_RIGHT: return K_RIGHTARROW;
    case SDLK_LEFT: return K_LEFTARROW;
    case SDLK_DOWN: return K_DOWNARROW;
    case SDLK_UP: return K_UPARROW;
    case SDLK_NUMLOCKCLEAR: return K_KP_NUMLOCK;
    case SDLK_KP_DIVIDE: return K_KP_SLASH;
    case SDLK_KP_MULTIPLY: return K_KP_STAR;
    case SDLK_KP_MINUS: return K_KP_MINUS;
    case SDLK_KP_PLUS: return K_KP_PLUS;
    case SDLK_KP_ENTER: return K_KP_ENTER;
    case SDLK_KP_1: return K_KP_END;
    case SDLK_KP_2: return K_KP_DOWNARROW;
    case SDLK_KP_3: return K_KP_PGDN;
    case SDLK_KP_4: return K_KP_LEFTARROW;
    case SDLK_KP_5: return K_KP_5;
    case SDLK_KP_6: return K_KP_RIGHTARROW;
    case SDLK_KP_7: return K_KP_HOME;
    case SDLK_KP_8: return K_KP_UPARROW;
    case SDLK_KP_9: return K_KP_PGUP;
    case SDLK_KP_0: return K_KP_INS;
    case SDLK_KP_PERIOD: return K_KP_DEL;
    case SDLK_POWER:
    case SDLK_KP_POWER:
      return K_POWER;
    case SDLK_KP_EQUALS: return K_KP_EQUALS;
    case SDLK_F13: return K_F13;
    case SDLK_F14: return K_F14;
    case SDLK_F15: return K_F15;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return K_CTRL;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return K_SHIFT;
    case SDLK_LALT:
    case SDLK_RALT:
      return K_ALT;
    default:
      break;
  }
  // Needs F1 to F12 to be consecutive in both numberings: SDLK_F3 becomes K_F1 + 2. F13 to F15 are
  // mapped one by one above.
  if (key >= SDLK_F1 && key <= SDLK_F12) return K_F1 + (key - SDLK_F1);
  // These keys keep their character code: comma to '9' takes in - . and /, and '[' to ']' takes in
  // the backslash.
  if ((key >= ',' && key <= '9') || (key >= '[' && key <= ']') || (key >= '`' && key <= 'z')) return key;
  return 0;
}

int IN_KeyChar(int key, int mod) {
  if (key == SDLK_BACKSPACE) return 8;
  if (key == SDLK_SPACE) return ' ';
  // 39 is the apostrophe and 122 is 'z', the ends of the range handled below. Tab, Enter and
  // Escape fall under it, so they queue a key event but no character.
  if (key < 39 || key > 122) return 0;
  // Exclusive or: with Caps Lock on, Shift and 'a' give 'a' again.
  const bool shifted = ((mod & KMOD_SHIFT) != 0) != ((mod & KMOD_CAPS) != 0);
  if (key >= 'a' && key <= 'z') return shifted ? key - 'a' + 'A' : key;
  // The two strings run in parallel, so an entry must be added at the same place in both. Index 7
  // pairs '2' with '@'.
  static const char plain[] = "',-./0123456789;=[\\]`";
  static const char upper[] = "\"<_>?)!@#$%^&*(:+{|}~";
  for (int i = 0; plain[i]; i++)
    if (plain[i] == key) return shifted ? upper[i] : key;
  return 0;
}

void IN_KeyboardInit(void) {
  Com_Print("Initializing keyboard input...\n");
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Com_Print("^1  %s\n", SDL_GetError());
    return;
  }
  in_keyboardInitialized = true;
}

void IN_KeyboardShutdown(bool quiet) {
  if (!quiet) Com_Print("Uninitializing keyboard input...\n");
  in_keyboardInitialized = false;
}

void IN_KeyEvent(const SDL_Event *ev) {
  if (!in_keyboardInitialized || !IN_IsGameWindow(ev->key.windowID)) return;
  const int sym = ev->key.keysym.sym;
  const int mod = ev->key.keysym.mod;
  const int key = IN_MapKey(sym);
  if (!key) return;
  const bool down = ev->type == SDL_KEYDOWN;

  // Alt+Enter toggles fullscreen and the press is not queued. If r_fullscreen does not exist, it
  // goes on as an ordinary key.
  if (down && sym == SDLK_RETURN && (mod & KMOD_ALT)) {
    cvar_t *fullscreen = Cvar_FindVar("r_fullscreen");
    if (fullscreen) {
      Cvar_ForceSet("r_fullscreen", fullscreen->integer == 0 ? "1" : "0");
      Cbuf_AddText("vid_restart\n");
      return;
    }
  }

  // Read once, so that a key and its character carry the same time.
  const int time = Sys_Milliseconds();
  Sys_QueEvent(time, EVT_KEY, key, down ? 1 : 0, 0, nullptr);
  if (down && !(mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI | KMOD_MODE))) {
    const int ch = IN_KeyChar(sym, mod);
    if (ch) Sys_QueEvent(time, EVT_CHAR, ch, 0, 0, nullptr);
  }
}
