// "screenshot" (TGA) and "screenshotJPEG": the frame under "screenshots/",
// and with "levelshot" a 128 x 128 thumbnail of the map under "levelshots/".
#include "renderer/tr_screenshot.h"

#include <glad/gl.h>

#include <cstring>

#include "core/strings.h"
#include "renderer/tr_console.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_image.h"
#include "renderer/tr_image_file.h"
#include "renderer/tr_import.h"
#include "renderer/tr_init.h"
#include "renderer/tr_state.h"

namespace {

// Carries out the screenshot commands and makes level shots. R_Screenshot chooses between a level
// shot, a name typed by the user and the next free number from R_NextScreenshotName, then calls
// the writer for the format. The writers read the whole frame buffer into temporary hunk memory,
// correct its gamma where needed, and write and free it. The counters in lastShotNumber live
// across commands, so a search for a free number resumes where the last one ended.
enum { SHOT_TGA = 0, SHOT_JPEG = 1, MAX_SHOT_NUMBER = 9999 };

const char *const shotExtension[2] = {"tga", "jpg"};
// The last number used per format; -1 until the first screenshot.
int lastShotNumber[2] = {-1, -1};

// A hardware gamma ramp acts after the frame buffer, so pixels read back lack its effect and need
// it applied in software. The length is in bytes, not pixels.
void R_GammaCorrectShot(byte *pixels, int length) {
  if (tr.overbrightBits > 0 && glConfig.gammaRampAvailable) R_GammaCorrectBytes(pixels, length);
}

void R_ReadFrame(byte *pixels, GLenum format) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);  // RGB rows are not padded to 4 bytes
  glReadPixels(0, 0, glConfig.vidWidth, glConfig.vidHeight, format, GL_UNSIGNED_BYTE, pixels);
}

// Type 2 is uncompressed true colour with 24 bits per pixel, and sizes are stored low byte first:
// 640 becomes 128, 2. The descriptor in byte 17 stays zero, meaning bottom row first, which is the
// order glReadPixels delivers, so no flip is needed.
void R_TgaHeader(byte *header, int width, int height) {
  memset(header, 0, TGA_HEADER_BYTES);
  header[2] = 2;
  header[12] = static_cast<byte>(width & 255);
  header[13] = static_cast<byte>(width >> 8);
  header[14] = static_cast<byte>(height & 255);
  header[15] = static_cast<byte>(height >> 8);
  header[16] = 24;
}

// A name given on the command line names a file in "screenshots/" itself.
bool R_PlainName(const char *name) {
  if (!name[0] || !strcmp(name, ".") || !strcmp(name, "..")) return false;
  for (const char *c = name; *c; c++) {
    // Separators and colons could lead out of the screenshots directory.
    if (*c == '/' || *c == '\\' || *c == ':') return false;
  }
  return true;
}

bool R_WriteScreenshotTga(const char *name) {
  const int width = glConfig.vidWidth, height = glConfig.vidHeight;
  const int pixelBytes = width * height * 3;
  const int length = TGA_HEADER_BYTES + pixelBytes;
  byte *buffer = static_cast<byte *>(ri.HunkAllocTemp(length));
  R_ReadFrame(buffer + TGA_HEADER_BYTES, GL_RGB);
  R_TgaHeader(buffer, width, height);
  // TGA stores blue first, so red and blue trade places in each pixel while green stays.
  for (byte *p = buffer + TGA_HEADER_BYTES; p < buffer + length; p += 3) {
    const byte red = p[0];
    p[0] = p[2];
    p[2] = red;
  }
  R_GammaCorrectShot(buffer + TGA_HEADER_BYTES, pixelBytes);
  ri.WriteFile(name, buffer, length);
  ri.HunkFreeTemp(buffer);
  // The outcome is judged by this check against the expected length, since nothing is taken from
  // ri.WriteFile.
  return R_FileWritten(name, length);
}

bool R_WriteScreenshotJpeg(const char *name) {
  const int width = glConfig.vidWidth, height = glConfig.vidHeight;
  byte *buffer = static_cast<byte *>(ri.HunkAllocTemp(width * height * 4));
  R_ReadFrame(buffer, GL_RGBA);
  R_GammaCorrectShot(buffer, width * height * 4);
  // Nothing is written before the picture is encoded: a failure leaves no file.
  const bool written = R_WriteJpegFile(name, 95, width, height, buffer);
  ri.HunkFreeTemp(buffer);
  return written;
}

void R_SaveLevelShot(void) {
  const char *world = R_WorldBaseName();
  if (!world) {
    ri.Printf(PRINT_ALL, "levelshot: no world loaded\n");
    return;
  }
  char name[MAX_QPATH];
  Com_sprintf(name, sizeof(name), "levelshots/%s.tga", world);
  const int width = glConfig.vidWidth, height = glConfig.vidHeight;
  byte *source = static_cast<byte *>(ri.HunkAllocTemp(width * height * 3));
  const int length = TGA_HEADER_BYTES + LEVELSHOT_SIZE * LEVELSHOT_SIZE * 3;
  byte *buffer = static_cast<byte *>(ri.HunkAllocTemp(length));
  R_ReadFrame(source, GL_RGB);
  R_TgaHeader(buffer, LEVELSHOT_SIZE, LEVELSHOT_SIZE);
  R_LevelShotPixels(source, width, height, buffer + TGA_HEADER_BYTES);
  // Correcting after the reduction touches only the thumbnail's bytes instead of the whole frame.
  R_GammaCorrectShot(buffer + TGA_HEADER_BYTES, length - TGA_HEADER_BYTES);
  ri.WriteFile(name, buffer, length);
  // The buffers are released in the reverse order of their allocation; keep it that way when
  // adding one.
  ri.HunkFreeTemp(buffer);
  ri.HunkFreeTemp(source);
  if (R_FileWritten(name, length)) {
    ri.Printf(PRINT_ALL, "Wrote %s\n", name);
  } else {
    ri.Printf(PRINT_ALL, "ScreenShot: Couldn't create a file\n");
  }
}

void R_Screenshot(int format) {
  // Tested before names, so neither "levelshot" nor "silent" can name a file. A level shot is a
  // TGA even when the JPEG command asks for it.
  if (!strcmp(ri.Argv(1), "levelshot")) {
    R_SaveLevelShot();
    return;
  }
  const bool silent = !strcmp(ri.Argv(1), "silent");
  char name[MAX_OSPATH];
  // A name counts only as the sole argument; with more arguments the file is numbered. A typed
  // name is not checked for an existing file.
  if (ri.Argc() == 2 && !silent) {
    if (!R_PlainName(ri.Argv(1))) {
      ri.Printf(PRINT_ALL, "ScreenShot: Couldn't create a file\n");
      return;
    }
    Com_sprintf(name, sizeof(name), "screenshots/%s.%s", ri.Argv(1), shotExtension[format]);
  } else if (!R_NextScreenshotName(format, name, sizeof(name))) {
    ri.Printf(PRINT_ALL, "ScreenShot: Couldn't create a file\n");
    return;
  }
  const bool written = format == SHOT_TGA ? R_WriteScreenshotTga(name) : R_WriteScreenshotJpeg(name);
  if (!written) {
    ri.Printf(PRINT_ALL, "ScreenShot: Couldn't create a file\n");
  } else if (!silent) {
    // Silent mode hides only this success message; failures are still printed.
    ri.Printf(PRINT_ALL, "Wrote %s\n", name);
  }
}

}  // namespace

// Lays a grid of 512 x 384 samples over the frame, 4 across and 3 down for each thumbnail pixel,
// and averages those 12. On a frame smaller than the grid some pixels are sampled more than once.
void R_LevelShotPixels(const byte *rgb, int width, int height, byte *bgr) {
  const float xScale = width / 512.0f, yScale = height / 384.0f;
  for (int y = 0; y < LEVELSHOT_SIZE; y++) {
    for (int x = 0; x < LEVELSHOT_SIZE; x++, bgr += 3) {
      int sum[3] = {0, 0, 0};
      for (int yy = 0; yy < 3; yy++) {
        const int row = static_cast<int>((3 * y + yy) * yScale);
        for (int xx = 0; xx < 4; xx++) {
          // For a width of 1024 the scale is 2, so the last sample, 4 * 127 + 3 = 511, reads
          // column 1022, still inside the row.
          const int column = static_cast<int>((4 * x + xx) * xScale);
          const byte *p = rgb + (static_cast<size_t>(row) * width + column) * 3;
          for (int c = 0; c < 3; c++) sum[c] += p[c];
        }
      }
      // Twelve samples of 255 sum to 3060, which divides back to 255, so the result fits a byte.
      bgr[0] = static_cast<byte>(sum[2] / 12);
      bgr[1] = static_cast<byte>(sum[1] / 12);
      bgr[2] = static_cast<byte>(sum[0] / 12);
    }
  }
}

bool R_NextScreenshotName(int format, char *name, int size) {
  int number = lastShotNumber[format] < 0 ? 0 : lastShotNumber[format];
  // A JPEG numbered 9999 leaves the counter at 10000, which ends the numbering until a reset.
  if (number > MAX_SHOT_NUMBER) return false;
  for (; number <= MAX_SHOT_NUMBER; number++) {
    Com_sprintf(name, size, "screenshots/shot%04i.%s", number, shotExtension[format]);
    // A length of zero or less counts as free, so an empty file's name can be used again.
    if (ri.ReadFile(name, nullptr) <= 0) break;
  }
  // The TGA command never takes the last number.
  if (format == SHOT_TGA ? number >= MAX_SHOT_NUMBER : number > MAX_SHOT_NUMBER) return false;
  // Holds the number after the one handed out: shot0007 leaves 8 for the next search to begin at.
  lastShotNumber[format] = number + 1;
  return true;
}

void R_ResetScreenshotCounters(void) { lastShotNumber[0] = lastShotNumber[1] = -1; }

void R_ScreenshotTga_f(void) { R_Screenshot(SHOT_TGA); }

void R_ScreenshotJpeg_f(void) { R_Screenshot(SHOT_JPEG); }
