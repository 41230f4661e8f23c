// What the image file decoders share: bounded little-endian reads and the
// warning of a file that is not a usable image.
#pragma once

#include <cstdint>

#include "interfaces/basic_types.h"

inline int R_LittleShort(const byte *p) { return p[0] | (p[1] << 8); }
inline int32_t R_LittleLong(const byte *p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) |
                              (static_cast<uint32_t>(p[3]) << 24));
}

// A stored blue, green, red (and alpha) pixel as RGBA.
inline void R_BgrToRgba(const byte *in, bool alpha, byte *out) {
  out[0] = in[2];
  out[1] = in[1];
  out[2] = in[0];
  out[3] = alpha ? in[3] : 255;
}

// Prints "WARNING: " and the text.
void R_ImageWarning(const char *fmt, ...) PRINTF_LIKE(1, 2);
// Empty images and blocks beyond MAX_IMAGE_PIXELS are refused with a warning.
bool R_ImageSizeAllowed(const char *loader, const char *name, int64_t width, int64_t height);
// Scratch slot 0 for that many RGBA pixels (allowed by the size check), or
// null after a warning.
byte *R_LoaderBuffer(const char *loader, const char *name, int64_t pixels);
// True when the file reads back with that length (the writer reports nothing).
bool R_FileWritten(const char *name, int length);
