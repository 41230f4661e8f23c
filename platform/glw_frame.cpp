// End of frame (swap interval and swap) and the hardware gamma ramp.
#include <SDL.h>

#include <cstdint>

#include "core/cvar.h"
#include "core/strings.h"
#include "platform/glw.h"
#include "platform/glw_state.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_import.h"

// Finishes a frame by applying a changed swap interval and swapping buffers, and loads gamma
// tables into the window. Both entry points do nothing without the window that GLWin_Init keeps in
// glw.
void GLWin_EndFrame(void) {
  if (!glw.window) return;
  if (r_swapInterval->modified) {
    r_swapInterval->modified = 0;
    if (glExtConfig.flags[GLEXT_SWAP_CONTROL]) {
      int interval;
      // Negative values ask for late swap tearing and fall back to 1 without it; positive ones
      // collapse to 1, so 2 also gives 1.
      if (r_swapInterval->integer < 0) {
        interval = glExtConfig.flags2[GLEXT2_SWAP_CONTROL_TEAR] ? -1 : 1;
      } else {
        interval = r_swapInterval->integer ? 1 : 0;
      }
      SDL_GL_SetSwapInterval(interval);  // a refusal leaves the old interval
    }
  }
  if (Xs_stricmp(r_drawBuffer->string, "GL_FRONT") != 0) SDL_GL_SwapWindow(glw.window);
}

void GLW_BuildGammaRamp(const unsigned char table[256], uint16_t ramp[256]) {
  for (int i = 0; i < 256; i++) {
    // 257 spreads 8 bits over the full 16: 255 becomes 65535 and 128 becomes 32896.
    ramp[i] = static_cast<uint16_t>(table[i] * 257);
    // A dip in the table is raised to the previous entry.
    if (i > 0 && ramp[i] < ramp[i - 1]) ramp[i] = ramp[i - 1];
  }
}

void GLWin_SetGamma(const unsigned char red[256], const unsigned char green[256],
                    const unsigned char blue[256]) {
  if (!glConfig.gammaRampAvailable || r_ignorehwgamma->integer || !glw.window) return;
  uint16_t ramp[3][256];
  GLW_BuildGammaRamp(red, ramp[0]);
  GLW_BuildGammaRamp(green, ramp[1]);
  GLW_BuildGammaRamp(blue, ramp[2]);
  if (SDL_SetWindowGammaRamp(glw.window, ramp[0], ramp[1], ramp[2]) != 0) {
    ri.Printf(PRINT_ALL, "^3SDL gamma: %s\n", SDL_GetError());
  }
}
