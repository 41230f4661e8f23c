// The video-mode table and the "modelist" command.
#include "renderer/tr_modes.h"

#include "core/cvar.h"
#include "renderer/tr_console.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_import.h"

namespace {

// Answers which width, height and aspect a mode number stands for, and prints the fixed modes to
// the console. Both functions read the same constant table, while the custom mode takes its values
// from cvars.
struct vidmode_t {
  const char *description;
  int width, height;
  float pixelAspect;
};

// The position in the table is the mode number, so entries must stay in order and fill
// R_MODE_COUNT; a missing one would leave a null description for the listing.
const vidmode_t r_vidModes[R_MODE_COUNT] = {
    {"Mode  0: 320x240", 320, 240, 1},     {"Mode  1: 400x300", 400, 300, 1},
    {"Mode  2: 512x384", 512, 384, 1},     {"Mode  3: 640x480", 640, 480, 1},
    {"Mode  4: 800x600", 800, 600, 1},     {"Mode  5: 960x720", 960, 720, 1},
    {"Mode  6: 1024x768", 1024, 768, 1},   {"Mode  7: 1152x864", 1152, 864, 1},
    {"Mode  8: 1280x1024", 1280, 1024, 1}, {"Mode  9: 1600x1200", 1600, 1200, 1},
    {"Mode 10: 2048x1536", 2048, 1536, 1}, {"Mode 11: 856x480 (wide)", 856, 480, 1},
};

}  // namespace

int R_GetModeInfo(int *width, int *height, float *aspect, int mode) {
  if (mode < R_MODE_CUSTOM || mode >= R_MODE_COUNT) return 0;
  // Handled before the table is touched, as -1 is no valid index.
  if (mode == R_MODE_CUSTOM) {
    *width = r_customwidth->integer;
    *height = r_customheight->integer;
    *aspect = r_customaspect->value;
    return 1;
  }
  // Mode 11 gives 856 / (480 * 1), about 1.78.
  const vidmode_t &vm = r_vidModes[mode];
  *width = vm.width;
  *height = vm.height;
  *aspect = static_cast<float>(vm.width) / (vm.height * vm.pixelAspect);
  return 1;
}

void R_ModeList_f(void) {
  ri.Printf(PRINT_ALL, "\n");
  for (const vidmode_t &vm : r_vidModes) ri.Printf(PRINT_ALL, "%s\n", vm.description);
  ri.Printf(PRINT_ALL, "\n");
}
