// Input start-up, shut-down, frame step and SDL event routing.
#include "platform/input.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "platform/syscon.h"

#include <SDL.h>

// Starts and stops the input devices and routes SDL events to them. IN_Init registers the input
// cvars, then starts joystick, keyboard and mouse; IN_Shutdown stops them in the same order.
// IN_HandleEvent chooses the device by event type, and IN_Frame steps the mouse alone. The
// keyboard and mouse code ask IN_IsGameWindow whether an event concerns the game.
static void IN_MidiInfo_f(void) { Com_Print("MIDI control not supported.\n"); }

bool IN_IsGameWindow(unsigned windowId) {
  if (windowId == 0 || windowId == SysCon_WindowId()) return false;
  SDL_Window *w = SDL_GetWindowFromID(windowId);
  // The window may be gone by the time its event is handled; the lookup then gives null and the
  // answer is false.
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL);
}

void IN_Init(void) {
  Com_Print("%s input subsystems...\n", "Initializing");
  Cvar_Get("in_midi", "0", CVF_ARCHIVE);
  Cvar_Get("in_midiport", "1", CVF_ARCHIVE);
  Cvar_Get("in_midichannel", "1", CVF_ARCHIVE);
  Cvar_Get("in_mididevice", "0", CVF_ARCHIVE);
  Cmd_AddCommand("midiinfo", IN_MidiInfo_f);
  Cvar_Get("in_joystick", "0", CVF_ARCHIVE | CVF_LATCH);
  Cvar_Get("in_joyBallScale", "0.02", CVF_ARCHIVE);
  Cvar_Get("in_debugjoystick", "0", CVF_TEMP);
  Cvar_Get("joy_threshold", "0.15", CVF_ARCHIVE);
  Cvar_Get("k_language", "american", CVF_ARCHIVE | CVF_NO_RESTART);
  // IN_MouseInit asks for this cvar again, so keep default and flags alike in both places.
  Cvar_Get("in_mouse", "1", CVF_ARCHIVE | CVF_LATCH);
  IN_JoystickInit();
  IN_KeyboardInit();
  IN_MouseInit();
}

void IN_Shutdown(void) {
  Com_Print("%s input subsystems...\n", "Uninitializing");
  IN_JoystickShutdown(false);
  IN_KeyboardShutdown(false);
  IN_MouseShutdown(false);
  Cmd_RemoveCommand("midiinfo");
}

void IN_Frame(void) { IN_MouseFrame(); }

void IN_HandleEvent(const SDL_Event *ev) {
  switch (ev->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      IN_KeyEvent(ev);
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      IN_MouseEvent(ev);
      break;
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      IN_JoystickEvent(ev);
      break;
    default:  // text editing and input, joystick added and removed
      break;
  }
}
