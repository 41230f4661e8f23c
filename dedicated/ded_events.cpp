// dedserver's SDL event pump: the console window is its only window.
#include "dedicated/dedicated.h"

#include "platform/syscon.h"

#include <SDL.h>

// The window's own line input reaches the engine through Sys_GetEvent; the
// quit event is left to the window's controls.
void Sys_PumpConsoleEvents(void) {
  SDL_Event ev;
  while (SDL_PollEvent(&ev) > 0) SysCon_HandleEvent(&ev);
  SysCon_Update();
}
