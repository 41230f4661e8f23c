// Image files by name: the loader chosen by the extension, the TGA-to-JPEG
// fallback, and the JPEG reader and writer.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/strings.h"
#include "renderer/tr_image.h"
#include "renderer/tr_image_file.h"
#include "renderer/tr_import.h"
#include "renderer/tr_jpeg.h"

namespace {

// Picks a decoder by file extension, runs it on the whole file in memory and hands back RGBA
// pixels in scratch slot 0. R_LoadImageFile goes through R_LoadWith, which owns the file buffer,
// and a null pic is the sign of failure throughout. The size check and R_LoaderBuffer are shared
// by the decoders. The reader and writer objects here are reused from call to call, so R_DecodeJPG
// resets the reader on each path after a successful open.
JpegReader jpegReader;
JpegWriter jpegWriter;

using decoder_t = void (*)(const char *, const byte *, int, byte **, int *, int *);

// Reads the file whole and decodes it; a missing file gives no image.
void R_LoadWith(decoder_t decode, const char *name, byte **pic, int *width, int *height) {
  *pic = nullptr;
  void *buffer = nullptr;
  const int length = ri.ReadFile(name, &buffer);
  if (!buffer) return;
  // A decoder may throw; the file buffer is freed first and the exception then goes on to the
  // caller.
  try {
    decode(name, static_cast<const byte *>(buffer), length, pic, width, height);
  } catch (...) {
    ri.FreeFile(buffer);
    throw;
  }
  ri.FreeFile(buffer);
}

}  // namespace

void R_ImageWarning(const char *fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  // Longer text is cut to fit the 1024 bytes, terminator included.
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  ri.Printf(PRINT_WARNING, "WARNING: %s", text);
}

bool R_ImageSizeAllowed(const char *loader, const char *name, int64_t width, int64_t height) {
  // The product is taken in 64 bits, so large header values cannot wrap around and pass; exactly
  // 8192 x 8192 is still allowed.
  if (width > 0 && height > 0 && width * height <= MAX_IMAGE_PIXELS) return true;
  R_ImageWarning("%s: %s has no usable size (%lld x %lld)\n", loader, name,
                 static_cast<long long>(width), static_cast<long long>(height));
  return false;
}

byte *R_LoaderBuffer(const char *loader, const char *name, int64_t pixels) {
  // The size check must come first: its limit keeps the byte count at 268435456 or less, which
  // fits an int.
  byte *block = R_GetScratchBuffer(static_cast<int>(pixels * 4), 0);
  if (!block) R_ImageWarning("%s: no memory for %s\n", loader, name);
  return block;
}

void R_DecodeJPG(const char *name, const byte *data, int length, byte **pic, int *width,
                 int *height) {
  *pic = nullptr;
  uint32_t w = 0, h = 0;
  if (!jpegReader.Open(data, length, &w, &h)) {
    R_ImageWarning("JPEG: %s\n", jpegReader.ErrorText().c_str());
    return;
  }
  if (!R_ImageSizeAllowed("JPEG", name, w, h)) {
    jpegReader.Reset();
    return;
  }
  byte *out = R_LoaderBuffer("JPEG", name, static_cast<int64_t>(w) * h);
  if (!out) {
    jpegReader.Reset();
    return;
  }
  const bool decoded = jpegReader.Decode(out);
  if (!decoded) R_ImageWarning("JPEG: %s\n", jpegReader.ErrorText().c_str());
  jpegReader.Reset();  // the decoder refers to the file's bytes
  if (!decoded) return;
  *pic = out;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
}

void R_LoadImageFile(const char *name, byte **pic, int *width, int *height) {
  *pic = nullptr;
  *width = *height = 0;
  const int length = static_cast<int>(strlen(name));
  // The shortest name accepted has one character before a four-character extension, as in "a.tga".
  if (length < 5) return;
  const char *extension = name + length - 4;
  if (!Xs_stricmp(extension, ".tga")) {
    R_LoadWith(R_DecodeTGA, name, pic, width, height);
    // The fallback covers a TGA that was found but could not be decoded as well as a missing one.
    if (!*pic) {
      char jpg[MAX_QPATH];
      Xs_strncpyz(jpg, name, sizeof(jpg));
      // Only a name that fits whole can have its ending replaced; in "a.tga" the new letters start
      // at index 2 and give "a.jpg".
      if (length < MAX_QPATH) {
        strcpy(jpg + length - 3, "jpg");
        R_LoadWith(R_DecodeJPG, jpg, pic, width, height);
      }
    }
  } else if (!Xs_stricmp(extension, ".pcx")) {
    R_LoadWith(R_DecodePCX, name, pic, width, height);
  } else if (!Xs_stricmp(extension, ".bmp")) {
    R_LoadWith(R_DecodeBMP, name, pic, width, height);
  } else if (!Xs_stricmp(extension, ".jpg")) {
    R_LoadWith(R_DecodeJPG, name, pic, width, height);
  }
}

bool R_WriteJpegFile(const char *fileName, int quality, int width, int height, const byte *pixels) {
  // A busy picture outgrows the first guess: encode again into twice the
  // room, up to the most any picture of this size can take.
  const int64_t largest = JpegWriter::LargestOutput(width, height);
  int64_t capacity = JpegWriter::OutputCapacity(width, height);
  for (;;) {
    // The block is never asked for with zero bytes.
    const int room = static_cast<int>(capacity > 0 ? capacity : 1);
    byte *buffer = static_cast<byte *>(ri.HunkAllocTemp(room));
    int size = 0;
    const bool encoded = jpegWriter.Encode(quality, pixels, width, height, buffer, &size, room);
    if (encoded) {
      ri.WriteFile(fileName, buffer, size);
      ri.HunkFreeTemp(buffer);
      return R_FileWritten(fileName, size);
    }
    ri.HunkFreeTemp(buffer);
    // Only a full output buffer is worth another try; other errors, or a buffer already at its
    // largest, end the loop.
    if (!jpegWriter.OutputFull() || capacity >= largest || capacity >= 0x7FFFFFFF) break;
    capacity = capacity * 2 < largest ? capacity * 2 : largest;
    // The room is passed as an int, so growth stops at the largest int.
    if (capacity > 0x7FFFFFFF) capacity = 0x7FFFFFFF;
  }
  ri.Printf(PRINT_ALL, "^1JPEG: %s\n", jpegWriter.ErrorText().c_str());
  return false;
}

// With no buffer to fill, the call is used only for the length it returns.
bool R_FileWritten(const char *name, int length) { return ri.ReadFile(name, nullptr) == length; }
