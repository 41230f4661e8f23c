// The "gfxinfo" report and the gamma ramp.
#include <cmath>
#include <cstring>

#include "core/cvar.h"
#include "platform/glw.h"
#include "renderer/tr_console.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_import.h"
#include "renderer/tr_init.h"
#include "renderer/tr_state.h"

namespace {

// Prints the graphics setup to the console and loads the hardware gamma ramp. The report mixes two
// sources: glConfig and glExtConfig hold what was detected, while the r_ cvars hold what is
// currently requested. R_GfxInfo_f prints it section by section and leaves the splitting of the
// extension string to R_PrintExtensions. R_ApplyGammaTables sets the overbright count that the
// report shows.
const char *R_Enabled(int flag) { return flag ? "enabled" : "disabled"; }

// Walks one space-separated string and prints a name per line. The list must not be null; an empty
// one, or one of spaces alone, prints "none".
void R_PrintExtensions(const char *list) {
  ri.Printf(PRINT_ALL, "GL_EXTENSIONS:\n");
  bool any = false;
  while (*list) {
    while (*list == ' ') list++;
    // Trailing spaces end here, so they do not produce an empty name.
    if (!*list) break;
    char name[128];
    int n = 0;
    while (list[n] && list[n] != ' ') {
      // A name longer than 127 characters is cut to fit the buffer, but n keeps counting, so the
      // walk still skips the whole name and does not print its tail as another extension.
      if (n < 127) name[n] = list[n];
      n++;
    }
    name[n < 127 ? n : 127] = 0;
    ri.Printf(PRINT_ALL, "  %s\n", name);
    any = true;
    list += n;
  }
  if (!any) ri.Printf(PRINT_ALL, "  none\n");
}

}  // namespace

void R_GfxInfo_f(void) {
  ri.Printf(PRINT_ALL, "\nGL_VENDOR: %s\n", glConfig.vendorString);
  ri.Printf(PRINT_ALL, "GL_RENDERER: %s\n", glConfig.rendererString);
  ri.Printf(PRINT_ALL, "GL_VERSION: %s\n", glConfig.versionString);
  R_PrintExtensions(glConfig.extensionsString);
  ri.Printf(PRINT_ALL, "GL_MAX_TEXTURE_SIZE: %d\n", glConfig.maxTextureSize);
  ri.Printf(PRINT_ALL, "GL_MAX_TEXTURE_UNITS_ARB: %d\n", glConfig.textureUnits);
  ri.Printf(PRINT_ALL, "\nPIXELFORMAT: color(%d-bits) Z(%d-bit) stencil(%d-bits)\n",
            glConfig.colorBits, glConfig.depthBits, glConfig.stencilBits);
  // The mode number comes from the cvar and the size from glConfig. Values of r_fullscreen other
  // than 1 are reported as windowed.
  ri.Printf(PRINT_ALL, "MODE: %d, %d x %d %s hz:", r_mode->integer, glConfig.vidWidth,
            glConfig.vidHeight, r_fullscreen->integer == 1 ? "fullscreen" : "windowed");
  // A rate of 0 means it is not known.
  if (glConfig.refreshRate) {
    ri.Printf(PRINT_ALL, "%d\n", glConfig.refreshRate);
  } else {
    ri.Printf(PRINT_ALL, "N/A\n");
  }
  // Both texts take the same single number, so one argument serves whichever format is chosen.
  ri.Printf(PRINT_ALL, glConfig.gammaRampAvailable ? "GAMMA: hardware w/ %d overbright bits\n"
                                                   : "GAMMA: software w/ %d overbright bits\n",
            tr.overbrightBits);
  ri.Printf(PRINT_ALL, "CPU: %s\n", ri.CvarGet("sys_cpustring", "", 0)->string);
  ri.Printf(PRINT_ALL, "rendering primitives: ");
  const int primitives = r_primitives->integer;
  // Setting 0 leaves the choice to the renderer, so the report derives it from compiled vertex
  // array support; the other values name a method directly.
  if (primitives == 0) {
    ri.Printf(PRINT_ALL, glExtConfig.flags[GLEXT_COMPILED_VERTEX_ARRAY] ? "single glDrawElements\n"
                                                                       : "multiple glArrayElement\n");
  } else if (primitives == 1) {
    ri.Printf(PRINT_ALL, "multiple glArrayElement\n");
  } else if (primitives == 2) {
    ri.Printf(PRINT_ALL, "single glDrawElements\n");
  } else if (primitives == 3) {
    ri.Printf(PRINT_ALL, "multiple glColor4ubv + glTexCoord2fv + glVertex3fv\n");
  } else if (primitives == -1) {
    ri.Printf(PRINT_ALL, "none\n");
  }
  ri.Printf(PRINT_ALL, "texturemode: %s\n", r_textureMode->string);
  ri.Printf(PRINT_ALL, "picmip: %d\n", r_picmip->integer);
  ri.Printf(PRINT_ALL, "texture bits: %d\n", r_texturebits->integer);
  ri.Printf(PRINT_ALL, "multitexture: %s\n", R_Enabled(glExtConfig.flags[GLEXT_MULTITEXTURE]));
  ri.Printf(PRINT_ALL, "compiled vertex arrays: %s\n",
            R_Enabled(glExtConfig.flags[GLEXT_COMPILED_VERTEX_ARRAY]));
  ri.Printf(PRINT_ALL, "texenv add: %s\n", R_Enabled(glConfig.texEnvAddAvailable));
  ri.Printf(PRINT_ALL, "compressed textures: %s\n", R_Enabled(glConfig.textureCompression));
  ri.Printf(PRINT_ALL, "anisotropy: %s\n", r_textureAnisotropy->string);
  if (r_finish->integer) ri.Printf(PRINT_ALL, "Forcing glFinish\n");
}

// Stand-in until the colour tables are built: no overbright bits, a plain
// power curve of r_gamma.
void R_ApplyGammaTables(void) {
  // Set before the ramp check so that these values hold without a hardware ramp too. The fog code
  // multiplies its colours by identityLight, and 1 leaves them unchanged.
  tr.overbrightBits = 0;
  tr.identityLight = 1;
  if (!glConfig.gammaRampAvailable) return;
  // A zero or negative setting would break the exponent below, so it counts as 1, which gives a
  // straight ramp.
  const float gamma = r_gamma->value > 0 ? r_gamma->value : 1;
  unsigned char table[256];
  for (int i = 0; i < 256; i++) {
    // The 0.5 rounds to the nearest step. With gamma 2, entry 64 is 255 times the root of 64/255,
    // about 127.7, and becomes 128; entries 0 and 255 keep their values.
    const int v = static_cast<int>(255 * pow(i / 255.0, 1.0 / gamma) + 0.5);
    table[i] = static_cast<unsigned char>(v > 255 ? 255 : v);
  }
  // One table serves red, green and blue, so the ramp adds no tint.
  GLWin_SetGamma(table, table, table);
}
