// The images the renderer makes itself at start-up, and "imagelist".
#include <glad/gl.h>

#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_state.h"

namespace {

// Builds the start-up images pixel by pixel in small RGBA blocks, registers them through
// R_CreateImage and keeps the pointers in tr. R_CreateInternalImages drives the helpers and reads
// tr.identityLightByte, so the colour tables must be worked out first. R_ImageList_f is separate:
// it walks the whole registry and prints sizes, formats and wrap modes.
enum { INTERNAL_SIZE = 16 };

void R_Fill(byte *pixels, int count, byte r, byte g, byte b, byte a) {
  for (int i = 0; i < count; i++) {
    pixels[i * 4 + 0] = r;
    pixels[i * 4 + 1] = g;
    pixels[i * 4 + 2] = b;
    pixels[i * 4 + 3] = a;
  }
}

// Draws an opaque orange frame two texels wide (columns and rows 0, 1, 14 and 15) around an
// interior left at zero, alpha included.
void R_CreateDefaultImage(void) {
  byte pixels[INTERNAL_SIZE][INTERNAL_SIZE][4] = {};
  for (int y = 0; y < INTERNAL_SIZE; y++) {
    for (int x = 0; x < INTERNAL_SIZE; x++) {
      if (x < 2 || y < 2 || x >= INTERNAL_SIZE - 2 || y >= INTERNAL_SIZE - 2) {
        R_Fill(pixels[y][x], 1, 255, 128, 0, 255);
      }
    }
  }
  tr.defaultImage = R_CreateImage("*default", &pixels[0][0][0], INTERNAL_SIZE, INTERNAL_SIZE, 1,
                                  0, GL_REPEAT);
}

void R_CreateDlightImage(void) {
  byte pixels[INTERNAL_SIZE][INTERNAL_SIZE][4];
  for (int y = 0; y < INTERNAL_SIZE; y++) {
    for (int x = 0; x < INTERNAL_SIZE; x++) {
      // The centre lies between texels 7 and 8, so the distance is never zero; the four middle
      // texels have a squared distance of 0.5 and reach 8000, held at 255.
      const float dx = 7.5f - x, dy = 7.5f - y;
      int v = static_cast<int>(4000 / (dx * dx + dy * dy));
      if (v > 255) v = 255;
      // The nearest border texels have a squared distance of 56.5 and get 70, so this cut makes
      // the whole border black and clamping repeats black outside the light.
      if (v < 75) v = 0;
      R_Fill(pixels[y][x], 1, static_cast<byte>(v), static_cast<byte>(v), static_cast<byte>(v), 255);
    }
  }
  tr.dlightImage = R_CreateImage("*dlight", &pixels[0][0][0], INTERNAL_SIZE, INTERNAL_SIZE, 0, 0,
                                 GL_ClampWrapMode());
}

void R_CreateFogImage(void) {
  byte *pixels = static_cast<byte *>(ri.HunkAllocTemp(INTERNAL_SIZE * INTERNAL_SIZE * 4));
  for (int y = 0; y < INTERNAL_SIZE; y++) {
    for (int x = 0; x < INTERNAL_SIZE; x++) {
      int alpha = 255;
      // Column 0 is fully clear and column 15 fully opaque whatever the row; between them alpha
      // grows with both x and y, so x 8 and y 8 give 67.
      if (x == 0) {
        alpha = 0;
      } else if (x < INTERNAL_SIZE - 1) {
        alpha = static_cast<int>(x / 16.0f * (y / 16.0f) * 270);
        if (alpha > 255) alpha = 255;
      }
      R_Fill(pixels + (y * INTERNAL_SIZE + x) * 4, 1, 255, 255, 255, static_cast<byte>(alpha));
    }
  }
  tr.fogImage = R_CreateImage("*fog", pixels, INTERNAL_SIZE, INTERNAL_SIZE, 0, 0, GL_ClampWrapMode());
  ri.HunkFreeTemp(pixels);
}

// Each text is five characters wide to keep the columns of the list aligned.
const char *R_FormatText(int format) {
  switch (format) {
    case 1: return "I    ";
    case 2: return "IA   ";
    case 3: return "RGB  ";
    case 4: return "RGBA ";
    case 0x8050: return "RGB5 ";
    case 0x8051: return "RGB8 ";
    case 0x8056: return "RGBA4";
    case 0x8058: return "RGBA8";
    case 0x83A1: return "S3TC4";
    case 0x83F2: return "DXT3 ";
    case 0x83F3: return "DXT5 ";
    default: return "???? ";
  }
}

}  // namespace

void R_CreateInternalImages(void) {
  R_CreateDefaultImage();
  byte pixels[INTERNAL_SIZE * INTERNAL_SIZE * 4];
  R_Fill(pixels, 8 * 8, 255, 255, 255, 255);
  tr.whiteImage = R_CreateImage("*white", pixels, 8, 8, 0, 0, GL_REPEAT);
  const byte light = static_cast<byte>(tr.identityLightByte);
  // Fills all 256 pixels: the 8 x 8 image below uses the first 64, the scratch images use the
  // whole block.
  R_Fill(pixels, INTERNAL_SIZE * INTERNAL_SIZE, light, light, light, 255);
  tr.identityLightImage = R_CreateImage("*identityLight", pixels, 8, 8, 0, 0, GL_REPEAT);
  // The loop variable is a reference to the pointer, so the assignment lands in tr. The scratch
  // images share one name and are told apart only by their place in this array.
  for (image_t *&scratch : tr.scratchImage) {
    scratch = R_CreateImage("*scratch", pixels, INTERNAL_SIZE, INTERNAL_SIZE, 0, 1, GL_ClampWrapMode());
  }
  R_CreateDlightImage();
  R_CreateFogImage();
}

void R_ImageList_f(void) {
  ri.Printf(PRINT_ALL, "\n      -w-- -h-- -mm- -TMU- GLname -if-- wrap --name-------\n");
  int texels = 0;
  for (int i = 0; i < R_ImageCount(); i++) {
    const image_t *image = R_ImageByIndex(i);
    // Counts level 0 at its uploaded size, which may differ from the size given at creation.
    texels += image->uploadedWidth * image->uploadedHeight;
    ri.Printf(PRINT_ALL, "%4i: %4i %4i  %s   %d   %5d ", i, image->uploadedWidth,
              image->uploadedHeight, image->mipmap ? "yes" : "no ", image->TMU, image->glName);
    ri.Printf(PRINT_ALL, "%s", R_FormatText(image->glInternalFormat));
    switch (image->glWrapClampMode) {
      case GL_CLAMP: ri.Printf(PRINT_ALL, "clmp "); break;
      case GL_REPEAT: ri.Printf(PRINT_ALL, "rept "); break;
      case GL_CLAMP_TO_EDGE: ri.Printf(PRINT_ALL, "clmpe"); break;
      default: ri.Printf(PRINT_ALL, "%4i ", image->glWrapClampMode); break;
    }
    ri.Printf(PRINT_ALL, " %s\n", image->name);
  }
  ri.Printf(PRINT_ALL, " ---------\n");
  ri.Printf(PRINT_ALL, " %i total texels (not including mipmaps)\n", texels);
  ri.Printf(PRINT_ALL, " %i total images\n\n", R_ImageCount());
}
