// The colour tables (overbright shift, gamma, intensity), the texture filter
// modes and anisotropic filtering.
#include <glad/gl.h>

#include <cmath>

#include "core/cvar.h"
#include "core/strings.h"
#include "platform/glw.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_state.h"

// Turns the brightness cvars into the overbright shift, the identity light and two 256-entry
// tables, and holds the filter and anisotropy values for textures. R_UpdateColorTables has to run
// before R_GammaCorrectBytes, which reads gammaTable. The two texture setters store their choice
// in the globals, then go through the registry and bind images to change textures that already
// exist.
byte gammaTable[256];
byte intensityTable[256];
int gl_filter_min = GL_LINEAR_MIPMAP_NEAREST;
int gl_filter_max = GL_LINEAR;
float textureAnisotropy = 1.0f;

namespace {

struct textureMode_t {
  const char *name;
  int minimize, maximize;
};

const textureMode_t textureModes[] = {
    {"GL_NEAREST", GL_NEAREST, GL_NEAREST},
    {"GL_LINEAR", GL_LINEAR, GL_LINEAR},
    {"GL_NEAREST_MIPMAP_NEAREST", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
    {"GL_LINEAR_MIPMAP_NEAREST", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
    {"GL_NEAREST_MIPMAP_LINEAR", GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
    {"GL_LINEAR_MIPMAP_LINEAR", GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
};

}  // namespace

void R_UpdateColorTables(void) {
  int overbright = r_overBrightBits->integer;
  // The shift is made up for by the display's gamma ramp, so it is zero without a ramp or in a
  // window.
  if (!glConfig.gammaRampAvailable || !glConfig.fullscreen) overbright = 0;
  const int most = glConfig.colorBits > 16 ? 2 : 1;
  if (overbright > most) overbright = most;
  if (overbright < 0) overbright = 0;
  tr.overbrightBits = overbright;
  // A shift of 1 gives 0.5 and the byte 127, which a table shifted by 1 at gamma 1 brings back to
  // 254.
  tr.identityLight = 1.0f / static_cast<float>(1 << overbright);
  tr.identityLightByte = static_cast<int>(tr.identityLight * 255);

  if (r_intensity->value <= 1) ri.CvarSet("r_intensity", "1");
  if (r_gamma->value < 0.5f) {
    ri.CvarSet("r_gamma", "0.5");
  } else if (r_gamma->value > 3.0f) {
    ri.CvarSet("r_gamma", "3.0");
  }
  const float gamma = r_gamma->value;
  for (int i = 0; i < 256; i++) {
    int v = i;
    // Gamma 2 lifts 64 to 128, the added 0.5 rounding to nearest; a shift of 1 then makes 256,
    // held at 255.
    if (gamma != 1) v = static_cast<int>(255 * pow(i / 255.0, 1.0 / gamma) + 0.5);
    v <<= overbright;
    gammaTable[i] = static_cast<byte>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  for (int i = 0; i < 256; i++) {
    // At intensity 1.5, 100 becomes 150 and entries from 171 up are held at 255.
    const int v = static_cast<int>(i * r_intensity->value);
    intensityTable[i] = static_cast<byte>(v > 255 ? 255 : v);
  }
  if (glConfig.gammaRampAvailable) GLWin_SetGamma(gammaTable, gammaTable, gammaTable);
}

// Changes the buffer in place, so a second pass would correct the same bytes twice.
void R_GammaCorrectBytes(byte *buffer, int length) {
  for (int i = 0; i < length; i++) buffer[i] = gammaTable[buffer[i]];
}

void R_SetTextureMode(const char *name) {
  const textureMode_t *mode = nullptr;
  for (const textureMode_t &m : textureModes) {
    if (!Xs_stricmp(m.name, name)) mode = &m;
  }
  if (!mode) {
    ri.Printf(PRINT_ALL, "bad filter name\n");
    return;
  }
  gl_filter_min = mode->minimize;
  gl_filter_max = mode->maximize;
  for (int i = 0; i < R_ImageCount(); i++) {
    image_t *image = R_ImageByIndex(i);
    GL_Bind(image);
    // An image without mip levels keeps GL_LINEAR, because a mipmap filter would leave its texture
    // incomplete.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    static_cast<GLfloat>(image->mipmap ? gl_filter_min : GL_LINEAR));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(gl_filter_max));
  }
}

void R_SetTextureAnisotropy(float value) {
  const bool available = glConfig.anisotropyAvailable != 0;
  if (r_ext_texture_filter_anisotropic->integer == 1 && available) {
    // A value outside 1 to the maximum, such as 0, selects the maximum.
    if (value < 1 || value > glConfig.maxAnisotropy) value = glConfig.maxAnisotropy;
  } else {
    value = 1.0f;
  }
  textureAnisotropy = value;
  // Without the extension the parameter is an invalid enum to GL, so only the global is set.
  if (!available) return;
  // only mipmapped images: see R_UploadTexture
  for (int i = 0; i < R_ImageCount(); i++) {
    image_t *image = R_ImageByIndex(i);
    if (!image->mipmap) continue;
    GL_Bind(image);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, textureAnisotropy);
  }
}
