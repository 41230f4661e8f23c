// The client's SDL event pump: console window, quit, focus and input.
#include "platform/events.h"

#include "core/common.h"
#include "interfaces/snd_api.h"
#include "platform/syscon.h"

#include <SDL.h>

// Empties SDL's event queue and passes each event on by its type. The console sees an event before
// the switch does, whatever its type, so it can keep its own window current. Input goes on to
// IN_HandleEvent, and types not listed end there.
void Sys_PumpEvents(void) {
  SDL_Event ev;
  while (SDL_PollEvent(&ev) > 0) {
    SysCon_HandleEvent(&ev);
    switch (ev.type) {
      case SDL_QUIT:
        Com_Quit_f();
      case SDL_WINDOWEVENT:
        // The console window's focus changes leave the sound alone.
        if (IN_IsGameWindow(ev.window.windowID)) {
          if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) SNDDMA_Activate(1);
          if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) SNDDMA_Activate(0);
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
      case SDL_TEXTEDITING:
      case SDL_TEXTINPUT:
      case SDL_MOUSEMOTION:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
      case SDL_MOUSEWHEEL:
      case SDL_JOYAXISMOTION:
      case SDL_JOYBALLMOTION:
      case SDL_JOYHATMOTION:
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP:
      case SDL_JOYDEVICEADDED:
      case SDL_JOYDEVICEREMOVED:
        IN_HandleEvent(&ev);
        break;
      default:
        break;
    }
  }
  // Runs after the queue is empty, so a console frame shows the effect of this call's events.
  SysCon_Update();
}
