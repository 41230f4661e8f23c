// Texture upload: the uploaded size, the internal format, light scaling, the
// mip chain and the filters.
#include <glad/gl.h>

#include <cstring>

#include "core/cvar.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_init.h"

namespace {

// Red, green, blue and weight blended into mip level i with r_colorMipLevels.
const byte mipBlendColors[16][4] = {
    {0, 0, 0, 0},       {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
    {255, 0, 0, 128},   {0, 255, 0, 128}, {0, 0, 255, 128}, {255, 0, 0, 128},
    {0, 255, 0, 128},   {0, 0, 255, 128}, {255, 0, 0, 128}, {0, 255, 0, 128},
    {0, 0, 255, 128},   {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
};

// Gives the smallest power of two that is not below n: 300 gives 512, 256 stays 256, and zero or
// less gives 1. n must not exceed 1 << 30, because the next shift would overflow the int.
int R_PowerOfTwoAbove(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

// The power-of-two size of step one; false when the size stays as it is.
bool R_PowerOfTwoSize(int width, int height, int allowPicmip, int *w, int *h) {
  *w = width;
  *h = height;
  // With this extension flag set, only pictures open to picmip are rounded; the others keep sizes
  // such as 300 x 200.
  if (glExtConfig.flags[GLEXT_FRAMEBUFFER_OBJECT2] && !allowPicmip) return false;
  *w = R_PowerOfTwoAbove(width);
  *h = R_PowerOfTwoAbove(height);
  if (r_roundImagesDown->integer) {
    // Undoes one doubling, and only where rounding up changed the size: 300 went to 512 and falls
    // to 256, while an exact 256 is left alone.
    if (*w > width) *w >>= 1;
    if (*h > height) *h >>= 1;
  }
  return true;
}

int R_TextureBitsFormat(bool alpha) {
  switch (r_texturebits->integer) {
    case 16: return alpha ? GL_RGBA4 : GL_RGB5;
    case 32: return alpha ? GL_RGBA8 : GL_RGB8;
    default: return alpha ? GL_RGBA : GL_RGB;
  }
}

int R_InternalFormat(const byte *pic, int width, int height, int lightmap, int noCompress) {
  if (lightmap) return GL_RGB;
  bool alpha = false;
  const int64_t count = static_cast<int64_t>(width) * height;
  // Stops at the first pixel whose alpha is not 255, so only an opaque picture costs a full pass.
  // The 64-bit count keeps width * height from overflowing.
  for (int64_t i = 0; i < count && !alpha; i++) alpha = pic[i * 4 + 3] != 255;
  if (noCompress) return R_TextureBitsFormat(alpha);
  switch (glConfig.textureCompression) {
    case TC_ARB: return alpha ? GL_COMPRESSED_RGBA_ARB : GL_COMPRESSED_RGB_ARB;
    case TC_EXT_COMP_S3TC: return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    case TC_S3TC: return alpha ? 0x83A4 : 0x83A0;  // RGBA_S3TC / RGB_S3TC
    default: return R_TextureBitsFormat(alpha);
  }
}

// Intensity applies to mipmapped pictures only. Gamma is baked into the pixels only when there is
// no hardware ramp to apply it, and then it is looked up with the intensity result. Alpha is not
// changed.
void R_LightScaleTexture(byte *pic, int width, int height, int mipmap) {
  const int count = width * height;
  const bool hardwareGamma = glConfig.gammaRampAvailable != 0;
  if (!mipmap) {
    if (hardwareGamma) return;
    for (int i = 0; i < count; i++) {
      for (int c = 0; c < 3; c++) pic[i * 4 + c] = gammaTable[pic[i * 4 + c]];
    }
    return;
  }
  for (int i = 0; i < count; i++) {
    for (int c = 0; c < 3; c++) {
      const byte v = intensityTable[pic[i * 4 + c]];
      pic[i * 4 + c] = hardwareGamma ? v : gammaTable[v];
    }
  }
}

void R_BlendOverTexture(byte *pic, int count, const byte blend[4]) {
  const int inverse = 255 - blend[3];
  for (int i = 0; i < count; i++) {
    for (int c = 0; c < 3; c++) {
      pic[i * 4 + c] = static_cast<byte>((pic[i * 4 + c] * inverse + blend[c] * blend[3]) >> 9);
    }
  }
}

// Stays at 1 instead of reaching 0, so a thin picture keeps one row while its long side goes on
// shrinking.
int R_Half(int n) { return n > 1 ? n >> 1 : 1; }

}  // namespace

// Rounds, applies picmip, then enforces the GL limit. With r_picmip 3, a 512 x 4 picture shifts to
// 64 x 0 and is raised to 64 x 1.
void R_UploadSize(int width, int height, int allowPicmip, int *scaledWidth, int *scaledHeight) {
  int w, h;
  if (R_PowerOfTwoSize(width, height, allowPicmip, &w, &h)) {
    if (allowPicmip) {
      w >>= r_picmip->integer;
      h >>= r_picmip->integer;
    }
    if (w < 1) w = 1;
    if (h < 1) h = 1;
  }
  if (glConfig.maxTextureSize > 0) {
    // Both sides halve even if only one is too large, which roughly keeps the proportions until a
    // side reaches 1. A maximum of 0 skips the limit.
    while (w > glConfig.maxTextureSize || h > glConfig.maxTextureSize) {
      w = R_Half(w);
      h = R_Half(h);
    }
  }
  *scaledWidth = w;
  *scaledHeight = h;
}

// Uploads four-byte RGBA pixels to whatever texture is bound to GL_TEXTURE_2D, so the caller binds
// first.
void R_UploadTexture(const byte *pic, int width, int height, int mipmap, int allowPicmip,
                     int lightmap, int *format, int *uploadedWidth, int *uploadedHeight,
                     int noCompress) {
  int scaledWidth, scaledHeight;
  R_UploadSize(width, height, allowPicmip, &scaledWidth, &scaledHeight);
  // The power-of-two size before picmip decides whether to resample.
  int w, h;
  bool resampled = false;
  // Resamples to the rounded size, not the final one: without rounding down, 300 x 200 at r_picmip
  // 1 becomes 512 x 256 here, and the halving loop below takes it to 256 x 128.
  if (R_PowerOfTwoSize(width, height, allowPicmip, &w, &h) && (w != width || h != height)) {
    resampled = true;
    byte *out = R_UploadBuffer(w * h * 4, 2);
    ResampleTexture(pic, width, height, out, w, h);
    pic = out;
    width = w;
    height = h;
  }
  const int internalFormat = R_InternalFormat(pic, width, height, lightmap, noCompress);
  *format = internalFormat;
  *uploadedWidth = scaledWidth;
  *uploadedHeight = scaledHeight;

  if (width == scaledWidth && height == scaledHeight && !mipmap) {
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, scaledWidth, scaledHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, pic);
  } else {
    byte *work = R_UploadBuffer(scaledWidth * scaledHeight * 4, 1);
    if (width != scaledWidth || height != scaledHeight) {
      // Halving works in place: the caller's pixels are halved in slot 2.
      byte *halved = const_cast<byte *>(pic);
      if (!resampled) {
        halved = R_UploadBuffer(width * height * 4, 2);
        memcpy(halved, pic, static_cast<size_t>(width) * height * 4);
      }
      // Follows the same halving as R_UploadSize, so both sides arrive together: 512 x 4 goes
      // through 256 x 2 and 128 x 1 to 64 x 1.
      while (width > scaledWidth || height > scaledHeight) {
        R_HalveImage(halved, width, height);
        width = R_Half(width);
        height = R_Half(height);
      }
      pic = halved;
    }
    // Light scaling and the mip loop overwrite their input, so they work on this copy and not on
    // the caller's pixels.
    memcpy(work, pic, static_cast<size_t>(scaledWidth) * scaledHeight * 4);
    R_LightScaleTexture(work, scaledWidth, scaledHeight, mipmap);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, scaledWidth, scaledHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, work);
    if (mipmap) {
      if (glExtConfig.flags[GLEXT_FRAMEBUFFER_OBJECT]) {
        glGenerateMipmap(GL_TEXTURE_2D);
      } else {
        int w = scaledWidth, h = scaledHeight;
        // Each level is made from the one before, already light scaled: 64 x 16 gives 32 x 8, 16 x
        // 4, 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
        for (int level = 1; w > 1 || h > 1; level++) {
          R_HalveImage(work, w, h);
          w = R_Half(w);
          h = R_Half(h);
          if (r_colorMipLevels->integer) R_BlendOverTexture(work, w * h, mipBlendColors[level & 15]);
          glTexImage2D(GL_TEXTURE_2D, level, internalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       work);
        }
      }
    }
  }

  // A mipmap filter on a texture with only level 0 would leave it incomplete, so single-level
  // pictures get GL_LINEAR.
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  static_cast<GLfloat>(mipmap ? gl_filter_min : GL_LINEAR));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(gl_filter_max));
  // Anisotropy picks among mip levels; on a single-level picture a driver
  // may still spread its taps and blur it (the console's glyphs went grey).
  if (glConfig.anisotropyAvailable) {
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, mipmap ? textureAnisotropy : 1.0f);
  }
  GL_CheckErrors();
}
