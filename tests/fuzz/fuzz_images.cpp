// libFuzzer target: hostile bytes as an image file, given to each of the TGA,
// BMP, PCX and JPEG decoders. An empty corpus folder given on the command
// line is first seeded with small valid files of every format.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "renderer/tr_image.h"
#include "renderer/tr_jpeg.h"
#include "support/ref_support.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

// Builds an uncompressed-size header of 18 bytes for a 4 by 2 image. Only the low bytes of width
// and height are set, the high ones stay zero; data must already suit type and bits.
std::string Tga(int type, int bits, const std::string &data) {
  std::string hd(18, '\0');
  hd[2] = (char)type, hd[12] = 4, hd[14] = 2, hd[16] = (char)bits;
  return hd + data;
}

// Pixel data starts after the 54-byte header, or after a further 1024 bytes of palette at 8 bits.
// So Bmp(8) is 1078 + 8 = 1086 bytes and Bmp(24) is 54 + 24 = 78.
std::string Bmp(int bits) {
  const int stored = bits / 8, start = bits == 8 ? 54 + 1024 : 54;
  std::string file(start + 4 * 2 * stored, '\x5A');
  const int size = (int)file.size();
  std::string hd(54, '\0');
  hd[0] = 'B', hd[1] = 'M';
  memcpy(&hd[2], &size, 4);
  hd[18] = 4, hd[22] = 2, hd[28] = (char)bits;
  return file.replace(0, 54, hd);
}

// The maximum coordinates 3 and 1 are inclusive, giving 4 by 2 pixels. In the data, C4 07 is a run
// of four 7s for the first row, and the four single bytes fill the second; 768 palette bytes
// follow.
std::string Pcx() {
  std::string hd(128, '\0');
  hd[0] = 0x0A, hd[1] = 5, hd[2] = 1, hd[3] = 8, hd[8] = 3, hd[10] = 1, hd[65] = 1, hd[66] = 4;
  return hd + std::string("\xC4\x07\x01\x02\x03\x04", 6) + std::string(768, '\x40');
}

std::string Jpeg() {
  std::vector<uint8_t> px(8 * 8 * 4);
  for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)(i * 37);
  std::vector<uint8_t> out(JpegWriter::OutputCapacity(8, 8));
  int size = 0;
  JpegWriter writer;
  // A failed encode gives an empty string, which WriteSeeds still writes as an empty file.
  if (!writer.Encode(75, px.data(), 8, 8, out.data(), &size)) return "";
  return std::string((const char *)out.data(), size);
}

void WriteSeeds(const std::string &dir) {
  const std::string seeds[] = {
      Tga(2, 24, std::string(4 * 2 * 3, '\x11')),
      Tga(3, 8, std::string(8, '\x22')),
      Tga(10, 32, std::string("\x83\x01\x02\x03\x04\x03\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13", 21)),
      Bmp(8), Bmp(16), Bmp(24), Bmp(32), Pcx(), Jpeg(),
  };
  int i = 0;
  for (const std::string &seed : seeds) {
    std::ofstream out(dir + "/seed" + std::to_string(i++), std::ios::binary);
    out << seed;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  reftest::Bind();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using decoder_t = void (*)(const char *, const byte *, int, byte **, int *, int *);
  static const decoder_t decoders[] = {R_DecodeTGA, R_DecodeBMP, R_DecodePCX, R_DecodeJPG};
  reftest::Printed().clear();
  for (decoder_t decode : decoders) {
    // Reset for each decoder, so a null afterwards means this one produced no image and the read
    // below is skipped.
    byte *pic = nullptr;
    int w = 0, h = 0;
    decode("fuzz", data, (int)size, &pic, &w, &h);
    if (pic) {
      // every output byte is written: touch the whole block
      unsigned sum = 0;
      // The cast comes first so the product is computed in size_t, not int. Four bytes are read
      // per pixel, so a block smaller than w * h * 4 shows up under AddressSanitizer.
      for (size_t i = 0; i < (size_t)w * h * 4; i++) sum += pic[i];
      // Using the sum in a visible effect keeps the optimiser from dropping the loop above.
      if (sum == 0xFFFFFFFFu) fputc(0, stderr);
    }
  }
  return 0;
}
