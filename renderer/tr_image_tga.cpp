// TGA files: uncompressed true colour and grey, run-length true colour. The
// first stored row becomes the last output row; the origin bit is ignored.
#include "renderer/tr_image.h"
#include "renderer/tr_image_file.h"

namespace {

// Checks the header, then turns the stored pixels into RGBA in the loader buffer, filling rows
// from the last to the first. Types 2 and 3 are read straight through, type 10 goes through
// R_TgaRunLength, and both convert pixels with R_TgaPixel. The caller's pic is set only at the
// end, so a refused or truncated file leaves it null.
enum { TGA_HEADER = 18 };

// One stored pixel of 8, 24 or 32 bits to RGBA.
void R_TgaPixel(const byte *in, int pixelSize, byte *out) {
  if (pixelSize == 8) {
    out[0] = out[1] = out[2] = in[0];
    out[3] = 255;
  } else {
    R_BgrToRgba(in, pixelSize == 32, out);
  }
}

// Run-length packets from the bottom row up; false when the data ends first.
bool R_TgaRunLength(const byte *in, const byte *end, int pixelSize, int columns, int rows,
                    byte *pic) {
  const int stored = pixelSize / 8;
  int row = rows - 1, column = 0;
  byte *out = pic + static_cast<size_t>(row) * columns * 4;
  while (row >= 0) {
    if (in >= end) return false;
    const int header = *in++;
    // The low seven bits hold the count less one: 83 is a run of 4 pixels, 03 is 4 separate ones.
    const int count = (header & 0x7F) + 1;
    const bool run = (header & 0x80) != 0;
    byte value[4] = {0, 0, 0, 0};
    for (int i = 0; i < count && row >= 0; i++) {
      // A run reads its pixel once and repeats it; a raw packet reads a new one each time.
      if (!run || i == 0) {
        if (end - in < stored) return false;
        R_TgaPixel(in, pixelSize, value);
        in += stored;
      }
      for (int c = 0; c < 4; c++) out[c] = value[c];
      out += 4;
      // The column carries over between packets, so one packet may span several rows.
      if (++column == columns) {
        column = 0;
        // After row 0 there is no row to point at; the negative row ends both loops, dropping the
        // rest of the packet.
        if (--row >= 0) out = pic + static_cast<size_t>(row) * columns * 4;
      }
    }
  }
  return true;
}

}  // namespace

void R_DecodeTGA(const char *name, const byte *data, int length, byte **pic, int *width,
                 int *height) {
  *pic = nullptr;
  if (length < TGA_HEADER) {
    R_ImageWarning("LoadTGA: %s is truncated\n", name);
    return;
  }
  const int idLength = data[0], colorMapType = data[1], imageType = data[2];
  const int columns = R_LittleShort(data + 12), rows = R_LittleShort(data + 14);
  const int pixelSize = data[16];
  if (imageType != 2 && imageType != 3 && imageType != 10) {
    R_ImageWarning("LoadTGA: Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n");
    return;
  }
  if (colorMapType != 0) {
    R_ImageWarning("LoadTGA: colormaps not supported\n");
    return;
  }
  // This lets 8 bits through for type 3 only, which may also have 24 or 32.
  if (pixelSize != 32 && pixelSize != 24 && imageType != 3) {
    R_ImageWarning("LoadTGA: Only 32 or 24 bit images supported (no colormaps)\n");
    return;
  }
  if (pixelSize != 8 && pixelSize != 24 && pixelSize != 32) {
    R_ImageWarning("LoadTGA: illegal pixel_size '%d' in file '%s'\n", pixelSize, name);
    return;
  }
  if (!R_ImageSizeAllowed("LoadTGA", name, columns, rows)) return;
  const byte *in = data + TGA_HEADER + idLength;
  const byte *end = data + length;
  const int64_t count = static_cast<int64_t>(columns) * rows;
  const int stored = pixelSize / 8;
  // A packet of at most 128 pixels takes at least two bytes.
  const int64_t available = end - in;
  // A long id field can put the start beyond the end. For type 10 this is only a lower bound, 1024
  // bytes for 256 x 256, so R_TgaRunLength still checks each read.
  if (in > end || (imageType == 10 ? count > 64 * available : count * stored > available)) {
    R_ImageWarning("LoadTGA: %s is truncated\n", name);
    return;
  }
  byte *out = R_LoaderBuffer("LoadTGA", name, count);
  if (!out) return;
  if (imageType == 10) {
    if (count && !R_TgaRunLength(in, end, pixelSize, columns, rows, out)) {
      R_ImageWarning("LoadTGA: %s is truncated\n", name);
      // The buffer may be partly filled here, but pic is still null.
      return;
    }
  } else {
    for (int row = rows - 1; row >= 0; row--) {
      byte *dest = out + static_cast<size_t>(row) * columns * 4;
      for (int column = 0; column < columns; column++, in += stored, dest += 4) {
        R_TgaPixel(in, pixelSize, dest);
      }
    }
  }
  *pic = out;
  *width = columns;
  *height = rows;
}
