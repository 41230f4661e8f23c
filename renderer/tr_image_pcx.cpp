// 8-bit run-length PCX files with the 256-colour palette at the end, turned
// into opaque RGBA.
#include <cstring>

#include "renderer/tr_image.h"
#include "renderer/tr_image_file.h"
#include "renderer/tr_import.h"

namespace {

// Decodes the run-length data into one palette index per pixel, then looks each index up in the
// palette and writes RGBA to the loader buffer. pcxReader_t bounds the reads and remembers running
// out, which the loops test to stop. The index block and the palette copy are temporary and are
// freed on each return after they are allocated.
enum { PCX_HEADER = 128, PCX_PALETTE = 768 };

struct pcxReader_t {
  const byte *in, *end;
  bool overrun;
  // Returns 0 past the end and sets overrun, so a caller can read on and check the flag later.
  int Next() {
    if (in >= end) {
      overrun = true;
      return 0;
    }
    return *in++;
  }
};

}  // namespace

void R_DecodePCX(const char *name, const byte *data, int length, byte **pic, int *width,
                 int *height) {
  *pic = nullptr;
  // 896 bytes are the least that hold both header and palette, so the fixed offsets below stay
  // inside the data.
  if (length < PCX_HEADER + PCX_PALETTE) {
    ri.Printf(PRINT_DEVELOPER, "PCX file %s was malformed", name);
    return;
  }
  // These are the last column and row, not counts: a 320-pixel row stores 319.
  const int xmax = R_LittleShort(data + 8), ymax = R_LittleShort(data + 10);
  if (data[0] != 0x0A || data[1] != 5 || data[2] != 1 || data[3] != 8 || xmax >= 1024 ||
      ymax >= 1024) {
    ri.Printf(PRINT_ALL, "Bad pcx file %s (%i x %i) (%i x %i)\n", name, xmax + 1, ymax + 1, xmax,
              ymax);
    return;
  }
  const int columns = xmax + 1, rows = ymax + 1;
  const int planes = static_cast<signed char>(data[65]);
  const int bytesPerLine = R_LittleShort(data + 66);
  const int count = columns * rows;
  byte *pixels = static_cast<byte *>(ri.Malloc(count));
  byte *palette = static_cast<byte *>(ri.Malloc(PCX_PALETTE));
  memcpy(palette, data + length - PCX_PALETTE, PCX_PALETTE);
  memset(pixels, 0, count);

  pcxReader_t reader = {data + PCX_HEADER, data + length, false};
  for (int y = 0; y < rows && !reader.overrun; y++) {
    byte *row = pixels + y * columns;
    int x = 0;
    do {
      int run = 1;
      int value = reader.Next();
      // Two high bits set mark a run: C5 07 gives five pixels of index 7. A pixel value of C0 or
      // more therefore needs a run of its own.
      if ((value & 0xC0) == 0xC0) {
        run = value & 0x3F;
        value = reader.Next();
      }
      // A run may pass into the next row, never past the last one.
      const int room = count - (y * columns + x);
      if (room > 0) memset(row + x, value, static_cast<size_t>(run < room ? run : room));
      x += run;
    } while (x <= xmax && !reader.overrun);
    for (int skip = bytesPerLine * planes - x; skip > 0 && !reader.overrun; skip--) {
      if ((reader.Next() & 0xC0) == 0xC0) reader.Next();
    }
  }
  if (reader.overrun) {
    ri.Printf(PRINT_DEVELOPER, "PCX file %s was malformed", name);
    ri.Free(pixels);
    ri.Free(palette);
    return;
  }
  byte *out = R_LoaderBuffer("LoadPCX", name, count);
  if (!out) {
    ri.Free(pixels);
    ri.Free(palette);
    return;
  }
  for (int i = 0; i < count; i++) {
    // Index 255 starts at byte 765, the last three bytes of the palette.
    const byte *entry = palette + pixels[i] * 3;
    out[i * 4 + 0] = entry[0];
    out[i * 4 + 1] = entry[1];
    out[i * 4 + 2] = entry[2];
    out[i * 4 + 3] = 255;
  }
  ri.Free(pixels);
  ri.Free(palette);
  *pic = out;
  *width = columns;
  *height = rows;
}
