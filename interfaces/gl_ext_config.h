// Extension flags the platform's GL window probes for the renderer; kept
// beside glconfig_t and never handed to the modules.
#pragma once

#include <cstdint>

// Indexes of glExtConfig_t::flags.
enum {
  GLEXT_MULTITEXTURE = 1,
  GLEXT_COMPILED_VERTEX_ARRAY = 2,
  GLEXT_FRAMEBUFFER_OBJECT = 4,     // set together with GLEXT_FRAMEBUFFER_OBJECT2;
  GLEXT_FRAMEBUFFER_OBJECT2 = 5,    // also selects the clamp-to-edge wrap mode
  GLEXT_DRAW_ELEMENTS_BASE_VERTEX = 6,
  GLEXT_SWAP_CONTROL = 7,
};
// Indexes of glExtConfig_t::flags2.
enum {
  GLEXT2_SWAP_CONTROL_TEAR = 0,
  GLEXT2_GLSL = 1,  // every GL 2.0 entry point of the GLSL path is present
};

enum glPath_t { GLPATH_NONE = 0, GLPATH_GL11 = 1, GLPATH_GLSL = 2 };

struct glExtConfig_t {
  uint8_t flags[8];
  uint8_t flags2[8];
  int32_t glPath;  // glPath_t, chosen by the renderer at start-up
};
