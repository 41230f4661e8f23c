// Uncompressed BMP files of 8 (palette), 16, 24 and 32 bits per pixel. The
// palette follows the info header, the pixels start where the file header
// says, each stored row is padded to 4 bytes, and the first stored row
// becomes the last output row, whatever the sign of the height.
#include <cstdlib>

#include "renderer/tr_image.h"
#include "renderer/tr_image_file.h"

namespace {

constexpr int64_t BMP_HEADER = 54, BMP_FILE_HEADER = 14;
constexpr int64_t BMP_INFO_HEADER = 40;  // the fields read here; later headers only add to it
constexpr int64_t BMP_PALETTE_ENTRIES = 256;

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
  const int64_t infoSize = static_cast<uint32_t>(R_LittleLong(data + BMP_FILE_HEADER));
  const int64_t paletteStart = BMP_FILE_HEADER + (infoSize > BMP_INFO_HEADER ? infoSize : BMP_INFO_HEADER);
  int64_t entries = 0;
  if (bits == 8) {
    const int64_t used = static_cast<uint32_t>(R_LittleLong(data + 46));
    entries = used > 0 && used < BMP_PALETTE_ENTRIES ? used : BMP_PALETTE_ENTRIES;
  }
  // An offset inside the headers (0 from some writers) means the pixels
  // follow the headers and the palette.
  int64_t start = static_cast<uint32_t>(R_LittleLong(data + 10));
  if (start < paletteStart) start = paletteStart + entries * 4;
  if (paletteStart + entries * 4 > start) entries = (start - paletteStart) / 4;
  const int64_t rowBytes = (columns * stored + 3) & ~static_cast<int64_t>(3);
  // The last row may come without its padding.
  if (start + rowBytes * (rows - 1) + columns * stored > length) {
    R_ImageWarning("LoadBMP: %s is truncated\n", name);
    return;
  }
  const byte *palette = data + paletteStart;  // blue, green, red, reserved
  static const byte black[4] = {0, 0, 0, 0};
  byte *out = R_LoaderBuffer("LoadBMP", name, columns * rows);
  if (!out) return;
  for (int64_t row = rows - 1; row >= 0; row--) {
    const byte *in = data + start + (rows - 1 - row) * rowBytes;
    byte *dest = out + row * columns * 4;
    for (int64_t column = 0; column < columns; column++, in += stored, dest += 4) {
      switch (bits) {
        case 8:
          R_BgrToRgba(in[0] < entries ? palette + in[0] * 4 : black, false, dest);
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
