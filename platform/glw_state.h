// Module state of the GL window, shared by its files.
#pragma once

#include <SDL.h>

struct glwState_t {
  SDL_Window *window;
  unsigned windowId;
  SDL_GLContext context;
  bool libraryLoaded;
};

extern glwState_t glw;
