// Uncompressed BMP files of 8 (palette), 16, 24 and 32 bits per pixel. Rows
// are read back to back and the first stored row becomes the last output
// row, whatever the sign of the height.
#include <cstdlib>

#include "renderer/tr_image.h"
#include "renderer/tr_image_file.h"

namespace {

enum { BMP_HEADER = 54, BMP_PALETTE = 1024 };

}  // namespace

void R_DecodeBMP(const char *name, const byte *data, int length, byte **pic, int *width,
                 int *height) {
  *pic = nullptr;
  if (length < BMP_HEADER) {
    R_ImageWarning("LoadBMP: %s is truncated\n", name);
    return;
  }
  if (data[0] != 'B' || data[1] != 'M') {
    R_ImageWarning("LoadBMP: only Windows-style BMP files supported (%s)\n", name);
    return;
  }
  const int32_t fileSize = R_LittleLong(data + 2);
  if (fileSize != length) {
    R_ImageWarning("LoadBMP: header size does not match file size (%d vs. %d) (%s)\n", fileSize,
                   length, name);
    return;
  }
  if (R_LittleLong(data + 30) != 0) {
    R_ImageWarning("LoadBMP: only uncompressed BMP files supported (%s)\n", name);
    return;
  }
  const int bits = R_LittleShort(data + 28);
  if (bits < 8) {
    R_ImageWarning("LoadBMP: monochrome and 4-bit BMP files not supported (%s)\n", name);
    return;
  }
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    R_ImageWarning("LoadBMP: illegal pixel_size '%d' in file '%s'\n", bits, name);
    return;
  }
  const int64_t columns = R_LittleLong(data + 18);
  const int64_t rows = llabs(static_cast<int64_t>(R_LittleLong(data + 22)));
  if (columns < 0 || !R_ImageSizeAllowed("LoadBMP", name, columns, rows)) return;
  const int stored = bits / 8;
  const int64_t start = bits == 8 ? BMP_HEADER + BMP_PALETTE : BMP_HEADER;
  if (start + columns * rows * stored > length) {
    R_ImageWarning("LoadBMP: %s is truncated\n", name);
    return;
  }
  const byte *palette = data + BMP_HEADER;  // blue, green, red, reserved
  const byte *in = data + start;
  byte *out = R_LoaderBuffer("LoadBMP", name, columns * rows);
  if (!out) return;
  for (int64_t row = rows - 1; row >= 0; row--) {
    byte *dest = out + row * columns * 4;
    for (int64_t column = 0; column < columns; column++, in += stored, dest += 4) {
      switch (bits) {
        case 8:
          R_BgrToRgba(palette + in[0] * 4, false, dest);
          break;
        case 16: {
          const int p = R_LittleShort(in);
          dest[0] = static_cast<byte>((p >> 7) & 0xF8);
          dest[1] = static_cast<byte>((p >> 2) & 0xF8);
          dest[2] = static_cast<byte>((p << 3) & 0xF8);
          dest[3] = 255;
          break;
        }
        default:
          R_BgrToRgba(in, bits == 32, dest);
          break;
      }
    }
  }
  *pic = out;
  *width = static_cast<int>(columns);
  *height = static_cast<int>(rows);
}
