// The image file loaders on files written by ImageMagick, on hand-made files
// for the layout rules, and on broken files; the JPEG reader and writer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "renderer/tr_image.h"
#include "renderer/tr_jpeg.h"
#include "renderer/tr_screenshot.h"
#include "support/image_tool.h"
#include "support/ref_support.h"

namespace {

// Feeds image files to R_LoadImageFile and compares pixels, sizes and warnings, then calls the
// JPEG reader and writer, the level shot sampler and the screenshot numbering directly. File bytes
// come from ImageMagick or from hand-built headers; Put writes them into the game folder and Load
// reads them back by game path into a loaded_t. For ImageMagick's files, imagetool::ReadBack
// decodes the same file to give the expected pixels. Warnings collect in reftest::Printed, which
// the fixture empties before each test.
struct loaded_t {
  std::string rgba;  // empty: no image
  int width = 0, height = 0;
};

class ImageFiles : public testing::Test {
 protected:
  static void SetUpTestSuite() { reftest::Bind(); }
  // The scratch folder carries the test's name, so files of one test cannot be mistaken for those
  // of another.
  void SetUp() override {
    dir_ = comtest::Install().Root() + "/im_" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
    reftest::Printed().clear();
  }
  // Puts bytes into the game folder as name.
  void Put(const std::string &name, const std::string &bytes) { comtest::Install().WriteBase(name, bytes); }
  // A loader that fails leaves pic null, which becomes an empty rgba. The bytes are copied by
  // count, since pixel data holds zeros that would end a C string.
  static loaded_t Load(const char *name) {
    loaded_t out;
    byte *pic = nullptr;
    R_LoadImageFile(name, &pic, &out.width, &out.height);
    if (pic) out.rgba.assign(reinterpret_cast<char *>(pic), (size_t)out.width * out.height * 4);
    return out;
  }
  std::string dir_;
};

// Assumes four bytes a pixel. Flipping twice gives the input back, so it serves to turn bottom-up
// into top-first and the reverse.
std::string FlipRows(const std::string &rgba, int w, int h) {
  std::string out;
  for (int y = h - 1; y >= 0; y--) out += rgba.substr((size_t)y * w * 4, (size_t)w * 4);
  return out;
}

// Largest per-byte difference.
int MaxDiff(const std::string &a, const std::string &b) {
  int most = 0;
  // Stops at the end of the shorter string, so the sizes have to be checked before the call:
  // against an empty string the answer is 0.
  for (size_t i = 0; i < a.size() && i < b.size(); i++) {
    // Without the casts a signed char would make 0xFF and 0x00 differ by 1 instead of 255.
    most = std::max(most, std::abs((unsigned char)a[i] - (unsigned char)b[i]));
  }
  return most;
}

TEST_F(ImageFiles, DecodeToThePixelsImageMagickReadsBack) {
  struct fileCase_t {
    const char *options, *out;
  };
  // The prefix before the colon makes ImageMagick write that format; the rest is the file name,
  // whose ending chooses the loader under test.
  const fileCase_t cases[] = {
      {"-orient bottom-left -compress none", "TGA:raw32.tga"},
      {"-orient bottom-left -compress RLE", "TGA:rle32.tga"},
      {"-alpha off -orient bottom-left -compress RLE", "TGA:rle24.tga"},
      {"-alpha off -orient bottom-left -compress none", "TGA:raw24.tga"},
      {"-alpha off -type Grayscale -orient bottom-left -compress none", "TGA:grey.tga"},
      {"-compress RLE", "TGA:topleft.tga"},
      {"-alpha off", "BMP3:rgb24.bmp"},
      {"-alpha off -type Palette -compress none", "BMP3:palette.bmp"},
      {"-alpha off -type Palette", "PCX:palette.pcx"},
      {"-alpha off -quality 90", "JPG:baseline.jpg"},
      {"-alpha off -quality 90 -interlace JPEG", "JPG:progressive.jpg"},
      {"-colorspace Gray -quality 90", "JPG:grey.jpg"},
  };
  const int w = 32, h = 16;
  const std::string source = imagetool::Pattern(w, h);
  for (const fileCase_t &c : cases) {
    SCOPED_TRACE(c.out);
    const std::string file = strchr(c.out, ':') + 1;
    const std::string bytes = imagetool::Make(dir_, source, w, h, c.options, c.out);
    ASSERT_FALSE(bytes.empty());
    const std::string want = imagetool::ReadBack(dir_, file);
    ASSERT_EQ(want.size(), (size_t)w * h * 4);
    Put("textures/" + file, bytes);
    const loaded_t got = Load(("textures/" + file).c_str());
    ASSERT_EQ(got.width, w);
    ASSERT_EQ(got.height, h);
    // The loader ignores a TGA's top-left origin bit: such files come out upside down.
    const bool topLeft = file.find(".tga") != std::string::npos && (bytes[17] & 0x20);
    // Zero holds for the JPEGs too: both sides decode the same file, so what the encoding lost
    // against the source pattern does not count.
    EXPECT_EQ(MaxDiff(got.rgba, topLeft ? FlipRows(want, w, h) : want), 0);
  }
}

TEST_F(ImageFiles, NamesChooseTheLoaderAndTgaFallsBackToJpeg) {
  const std::string jpg = imagetool::Make(dir_, imagetool::Pattern(8, 8), 8, 8, "-alpha off", "JPG:twin.jpg");
  ASSERT_FALSE(jpg.empty());
  Put("textures/twin.jpg", jpg);
  Put("textures/upper.jpg", jpg);
  EXPECT_EQ(Load("textures/twin.tga").width, 8);   // missing TGA: its JPEG twin
  EXPECT_EQ(Load("textures/upper.JPG").width, 8);  // the ending ignores case
  Put(".tga", "x");
  EXPECT_TRUE(Load(".tga").rgba.empty());  // too short to have a name
  // twin.jpg exists, but a .png name has no loader and does not fall back to it.
  EXPECT_TRUE(Load("textures/twin.png").rgba.empty());
  EXPECT_TRUE(Load("textures/missing.bmp").rgba.empty());
}

// Sizes are stored low byte first: a width of 300 gives the bytes 44 and 1. Byte 17 stays 0, which
// means rows from the bottom up, and an ID of idLength bytes sits between the header and the
// pixels, where a loader has to skip it.
std::string TgaHeader(int type, int w, int h, int bits, int idLength = 0) {
  std::string hd(18, '\0');
  hd[0] = (char)idLength;
  hd[2] = (char)type;
  hd[12] = (char)(w & 255), hd[13] = (char)(w >> 8);
  hd[14] = (char)(h & 255), hd[15] = (char)(h >> 8);
  hd[16] = (char)bits;
  return hd + std::string(idLength, 'i');
}

TEST_F(ImageFiles, TgaRunsCrossRowsAndStopAtTheTopRow) {
  // 3 x 2, 24 bits: one run of 4 (fills the bottom row and one pixel above),
  // then a raw packet of 3 whose last pixel lies past the top row.
  std::string file = TgaHeader(10, 3, 2, 24);
  // 0x83 has the run bit set and a count of 3 + 1 = 4. The colour is stored blue first, so 1 2 3
  // loads as 3 2 1.
  file += std::string("\x83\x01\x02\x03", 4);
  // 0x02 announces three raw pixels. Two of them complete the top row; 70 80 90 has no place left
  // and must be dropped.
  file += std::string("\x02\x10\x20\x30\x40\x50\x60\x70\x80\x90", 10);
  Put("t/runs.tga", file);
  const loaded_t got = Load("t/runs.tga");
  ASSERT_EQ(got.rgba.size(), 24u);
  // Top row first: the run's fourth pixel, then the two raw ones; below it the bottom row, filled
  // by the run.
  const unsigned char want[24] = {3, 2, 1, 255, 0x30, 0x20, 0x10, 255, 0x60, 0x50, 0x40, 255,
                                  3, 2, 1, 255, 3,    2,    1,    255, 3,    2,    1,    255};
  EXPECT_EQ(got.rgba, std::string((const char *)want, 24));
}

TEST_F(ImageFiles, BmpRowsArePaddedAndANegativeHeightIsIgnored) {
  // 3 x 2, 24 bits, height -2: each row of 9 bytes padded to 12, the last
  // row without its padding. The offset field is 0: the pixels follow the header.
  std::string file(54, '\0');
  // The 0xEE bytes are the padding; a loader that did not skip them would show them in the second
  // row.
  const std::string px = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\xEE\xEE\xEE", 12) +
                         std::string("\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12", 9);
  const int size = 54 + 21, height = -2;
  file[0] = 'B', file[1] = 'M';
  // The size field has to equal the file's real length of 75 bytes, or the loader rejects the
  // file.
  memcpy(&file[2], &size, 4);
  file[18] = 3;
  memcpy(&file[22], &height, 4);
  file[28] = 24;
  Put("t/padded.bmp", file + px);
  const loaded_t got = Load("t/padded.bmp");
  ASSERT_EQ(got.height, 2);
  // A negative height normally means that the top row is stored first. Here the first stored row
  // still ends up at the bottom, and only the sign is dropped.
  const unsigned char want[24] = {0x0c, 0x0b, 0x0a, 255, 0x0f, 0x0e, 0x0d, 255, 0x12, 0x11, 0x10, 255,
                                  3,    2,    1,    255, 6,    5,    4,    255, 9,    8,    7,    255};
  EXPECT_EQ(got.rgba, std::string((const char *)want, 24));
}

// Widths whose rows need padding, palettes shorter than 256 entries, and
// ImageMagick's default header of 124 bytes with the pixel offset after it.
TEST_F(ImageFiles, BmpFilesOfEveryRowLengthAndHeaderReadBackEqual) {
  struct bmpCase_t {
    const char *options, *out;
    int bits, w;
  };
  // Rows are padded to a multiple of 4 bytes: 31 pixels of 24 bits take 93 bytes and fill 96, 2
  // pixels take 6 and fill 8; of the 8-bit rows 31, 30 and 29 bytes all fill 32.
  const bmpCase_t cases[] = {
      {"-alpha off", "BMP3:odd24.bmp", 24, 31},
      {"-alpha off", "BMP3:two24.bmp", 24, 2},
      {"-alpha off", "default24.bmp", 24, 31},
      {"-alpha off -type Palette -colors 100 -compress none", "BMP3:odd8.bmp", 8, 31},
      {"-alpha off -type Palette -colors 100 -compress none", "BMP3:even8.bmp", 8, 30},
      {"-alpha off -type Palette -compress none", "default8.bmp", 8, 29},
  };
  const int h = 5;
  for (const bmpCase_t &c : cases) {
    SCOPED_TRACE(c.out);
    // The default cases have no format prefix, so the whole string is the file name.
    const std::string file = strchr(c.out, ':') ? strchr(c.out, ':') + 1 : c.out;
    const std::string bytes = imagetool::Make(dir_, imagetool::Pattern(c.w, h), c.w, h, c.options, c.out);
    ASSERT_GT(bytes.size(), 54u);
    // Byte 28 is the low byte of the bits per pixel. ImageMagick may choose another depth than the
    // options suggest, and the case would then test nothing new.
    ASSERT_EQ(bytes[28], c.bits) << "the file is of the kind the case is about";
    const std::string want = imagetool::ReadBack(dir_, file);
    ASSERT_EQ(want.size(), (size_t)c.w * h * 4);
    Put("textures/" + file, bytes);
    const loaded_t got = Load(("textures/" + file).c_str());
    ASSERT_EQ(got.width, c.w);
    ASSERT_EQ(got.height, h);
    EXPECT_EQ(MaxDiff(got.rgba, want), 0);
  }
}

// A PCX of the given size whose data is one byte per packet after header.
std::string Pcx(int xmin, int xmax, int ymax, const std::string &data) {
  std::string hd(128, '\0');
  hd[0] = 0x0A, hd[1] = 5, hd[2] = 1, hd[3] = 8;
  hd[4] = (char)xmin;
  hd[8] = (char)xmax, hd[10] = (char)ymax;
  hd[65] = 1;
  hd[66] = (char)(xmax + 1);
  std::string palette(768, '\0');
  // Entry i is red i, green 255 - i and blue 0, so a loaded pixel tells which index it came from:
  // index 5 gives 5 250 0.
  for (int i = 0; i < 256; i++) palette[i * 3] = (char)i, palette[i * 3 + 1] = (char)(255 - i);
  // The palette is the last 768 bytes of the file, directly after the data.
  return hd + data + palette;
}

TEST_F(ImageFiles, PcxWidthComesFromTheMaximumAndRunsStayInsideTheImage) {
  // x minimum 1 is not read: 2 x 2. The last run of 60 passes the image end.
  Put("t/runs.pcx", Pcx(1, 1, 1, std::string("\x05\x06\xFC\x07", 4)));
  loaded_t got = Load("t/runs.pcx");
  ASSERT_EQ(got.width, 2);
  ASSERT_EQ(got.height, 2);
  // 5 and 6 stand for themselves and fill the first row. 0xFC is a run of 0xFC & 0x3F = 60 pixels
  // of colour 7, of which only the two of the second row fit.
  EXPECT_EQ((unsigned char)got.rgba[0], 5);
  EXPECT_EQ((unsigned char)got.rgba[1], 250);
  EXPECT_EQ((unsigned char)got.rgba[8], 7);
  EXPECT_EQ((unsigned char)got.rgba[12], 7);
  EXPECT_EQ((unsigned char)got.rgba[15], 255);
}

TEST_F(ImageFiles, BrokenFilesGiveNoImageAndAWarning) {
  struct broken_t {
    const char *name;
    std::string bytes;
    const char *printed;
  };
  // A header that claims 100 x 100 pixels and has none after it. Its size field says 54, the true
  // length, so that the missing pixels are the only thing wrong.
  std::string bmpShort(54, '\0');
  bmpShort[0] = 'B', bmpShort[1] = 'M', bmpShort[2] = 54, bmpShort[18] = 100, bmpShort[22] = 100,
  bmpShort[28] = 24;
  std::string bmpSize = bmpShort;
  bmpSize[2] = 99;
  std::string bmpWide = bmpShort;
  bmpWide[18] = 0, bmpWide[21] = 0x7F;  // width 2^31 - 2^24
  std::string bmpTall = bmpShort;       // no columns, height -(2^31 - 2)
  // The bytes 02 00 00 80 read as 0x80000002, which is -2147483646 as a signed number; its
  // magnitude is what the warning prints.
  bmpTall[18] = 0, bmpTall[22] = 2, bmpTall[25] = (char)0x80;
  // Each file breaks one rule, often by the smallest step. cut.tga has 47 of the 4 x 4 x 3 = 48
  // bytes needed; cutrle.tga starts a run of 16 pixels but has three of the colour's four bytes;
  // id.tga ends after its ID; cut.pcx is shorter than header and palette together, 128 + 768 =
  // 896.
  const broken_t cases[] = {
      {"b/short.tga", "abc", "WARNING: LoadTGA: b/short.tga is truncated\n"},
      {"b/cut.tga", TgaHeader(2, 4, 4, 24) + std::string(47, 'x'), "is truncated"},
      {"b/cutrle.tga", TgaHeader(10, 4, 4, 32) + std::string("\x8F\x01\x02\x03", 4), "is truncated"},
      {"b/id.tga", TgaHeader(2, 1, 1, 24, 200), "is truncated"},
      {"b/huge.tga", TgaHeader(10, 65535, 65535, 24) + std::string(64, '\xFF'), "has no usable size (65535 x 65535)"},
      {"b/empty.tga", TgaHeader(2, 0, 4, 24), "has no usable size (0 x 4)"},
      {"b/map.tga", TgaHeader(1, 4, 4, 8), "LoadTGA: Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA"},
      {"b/bits.tga", TgaHeader(2, 4, 4, 16), "LoadTGA: Only 32 or 24 bit images supported"},
      {"b/grey16.tga", TgaHeader(3, 4, 4, 16), "LoadTGA: illegal pixel_size '16'"},
      {"b/short.bmp", bmpShort, "LoadBMP: b/short.bmp is truncated"},
      {"b/size.bmp", bmpSize, "header size does not match file size (99 vs. 54)"},
      {"b/wide.bmp", bmpWide, "has no usable size"},
      {"b/tall.bmp", bmpTall, "has no usable size (0 x 2147483646)"},
      {"b/sig.bmp", "XM" + bmpShort.substr(2), "only Windows-style BMP files supported"},
      {"b/cut.pcx", Pcx(0, 7, 7, std::string(10, '\x01')).substr(0, 600), "PCX file b/cut.pcx was malformed"},
      {"b/ver.pcx", Pcx(0, 7, 7, "").replace(1, 1, "\x03"), "Bad pcx file b/ver.pcx (8 x 8) (7 x 7)\n"},
      {"b/junk.jpg", std::string("\xFF\xD8\xFF\xE0garbage", 11), "WARNING: JPEG: Failed to open an image.\n"},
  };
  Cvar_ForceSet("developer", "1");
  for (const broken_t &c : cases) {
    SCOPED_TRACE(c.name);
    Put(c.name, c.bytes);
    // Emptied for each case, so that a warning left by the case before cannot satisfy the search.
    reftest::Printed().clear();
    EXPECT_TRUE(Load(c.name).rgba.empty());
    EXPECT_NE(reftest::Printed().find(c.printed), std::string::npos) << reftest::Printed();
  }
  // Put back because cvars outlive the test.
  Cvar_ForceSet("developer", "0");
}

TEST_F(ImageFiles, JpegReaderChecksItsInputAndColourSpace) {
  JpegReader reader;
  uint8_t target[4];
  EXPECT_FALSE(reader.Decode(target));
  EXPECT_EQ(reader.ErrorText(), "Decoder not initialized.");
  uint32_t w, h;
  EXPECT_FALSE(reader.Open(nullptr, 10, &w, &h));
  EXPECT_EQ(reader.ErrorText(), "Null source data.");
  EXPECT_FALSE(reader.Open(target, 0, &w, &h));
  EXPECT_EQ(reader.ErrorText(), "Zero or negative source size.");
  const std::string cmyk = imagetool::Make(dir_, imagetool::Pattern(8, 8), 8, 8, "-colorspace CMYK", "JPG:cmyk.jpg");
  ASSERT_FALSE(cmyk.empty());
  EXPECT_FALSE(reader.Open((const uint8_t *)cmyk.data(), (int)cmyk.size(), &w, &h));
  EXPECT_EQ(reader.ErrorText(), "Unsupported color space.");
  const std::string grey = imagetool::Make(dir_, imagetool::Pattern(8, 8), 8, 8, "-colorspace Gray", "JPG:grey.jpg");
  // The same reader opens a good file after all the failures above: a refused call does not spoil
  // it for the next one.
  ASSERT_TRUE(reader.Open((const uint8_t *)grey.data(), (int)grey.size(), &w, &h));
  // A null target is refused without closing the picture, so the Decode below succeeds with no
  // second Open.
  EXPECT_FALSE(reader.Decode(nullptr));
  EXPECT_EQ(reader.ErrorText(), "Null target buffer.");
  std::vector<uint8_t> px(w * h * 4);
  ASSERT_TRUE(reader.Decode(px.data()));
  // The single grey channel is spread over red, green and blue, and alpha is filled in as opaque.
  for (size_t i = 0; i < px.size(); i += 4) {
    EXPECT_EQ(px[i], px[i + 1]);
    EXPECT_EQ(px[i], px[i + 2]);
    EXPECT_EQ(px[i + 3], 255);
  }
}

TEST_F(ImageFiles, JpegWriterChecksAndEncodesBottomUpPixels) {
  // The capacity is width x height with a floor of 2048: 100 pixels still get 2048 bytes, 10000
  // pixels get 10000. A picture without pixels gets 0.
  EXPECT_EQ(JpegWriter::OutputCapacity(10, 10), 2048);
  EXPECT_EQ(JpegWriter::OutputCapacity(100, 100), 10000);
  EXPECT_EQ(JpegWriter::OutputCapacity(0, 5), 0);
  JpegWriter writer;
  uint8_t px[16] = {}, out[4096];
  // A value no encoding could produce, so that a write to size would show.
  int size = -7;
  struct bad_t {
    int quality;
    const uint8_t *pixels;
    int w, h;
    uint8_t *dest;
    const char *text;
  };
  const bad_t bad[] = {
      {0, px, 2, 2, out, "Quality value out of range."},   {101, px, 2, 2, out, "Quality value out of range."},
      {50, nullptr, 2, 2, out, "Null source data."},        {50, px, -1, 2, out, "Negative width."},
      {50, px, 2, -1, out, "Negative height."},             {50, px, 2, 2, nullptr, "Null destination data."},
  };
  for (const bad_t &b : bad) {
    EXPECT_FALSE(writer.Encode(b.quality, b.pixels, b.w, b.h, b.dest, &size));
    EXPECT_EQ(writer.ErrorText(), b.text);
  }
  // A picture with no columns counts as a success, yet nothing is encoded and size is left alone.
  EXPECT_TRUE(writer.Encode(50, px, 0, 10, out, &size));
  EXPECT_EQ(size, -7);

  // Noise does not fit in width x height bytes: the stream refuses it.
  std::vector<uint8_t> noise(64 * 64 * 4);
  // A fixed seed for the xorshift below, so each run encodes the same noise.
  uint32_t seed = 12345;
  for (uint8_t &b : noise) {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    b = (uint8_t)seed;
  }
  std::vector<uint8_t> small(JpegWriter::OutputCapacity(64, 64));
  EXPECT_FALSE(writer.Encode(100, noise.data(), 64, 64, small.data(), &size));
  // Which message appears depends on when the 4096 bytes run out: while rows are still being fed,
  // or only when the encoder writes out its rest at the end.
  EXPECT_TRUE(writer.ErrorText() == "Failed to process a scanline." ||
              writer.ErrorText() == "Failed to finish a pass.")
      << writer.ErrorText();

  // A smooth picture at the lowest quality and at the screenshots' 95;
  // convert reads it back top first.
  const int w = 64, h = 32;
  std::string top;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) top += {(char)(x * 4), (char)(y * 8), (char)128, (char)255};
  }
  // The writer takes the bottom row first, as glReadPixels delivers it, so the picture is flipped
  // before encoding and compared unflipped.
  const std::string bottomUp = FlipRows(top, w, h);
  for (int quality : {1, 95}) {
    std::vector<uint8_t> dest(JpegWriter::OutputCapacity(w, h));
    ASSERT_TRUE(writer.Encode(quality, (const uint8_t *)bottomUp.data(), w, h, dest.data(), &size));
    WriteTextFile(dir_ + "/q.jpg", std::string((const char *)dest.data(), size));
    const std::string back = imagetool::ReadBack(dir_, "q.jpg");
    ASSERT_EQ(back.size(), top.size());
    // At quality 1 only the size is checked, because the loss there is too large for a useful
    // margin.
    if (quality == 95) {
      for (size_t i = 0; i < top.size(); i += 4) {
        for (int c = 0; c < 3; c++) EXPECT_NEAR((unsigned char)back[i + c], (unsigned char)top[i + c], 12) << i;
      }
    }
  }
}

// A picture of noise encodes to more than the first guess at its size: the
// file writer grows its buffer. A failed encoding leaves no file behind.
TEST_F(ImageFiles, BusyJpegFilesOutgrowTheFirstBufferAndFailuresLeaveNoFile) {
  // The standard fixes this generator's sequence, so the seed gives the same noise with any
  // library.
  std::mt19937 rng(41);
  const int w = 640, h = 480;
  std::vector<uint8_t> noise((size_t)w * h * 4);
  for (uint8_t &b : noise) b = (uint8_t)rng();
  ASSERT_TRUE(R_WriteJpegFile("screenshots/busy.jpg", 95, w, h, noise.data())) << reftest::Printed();
  const std::string file = comtest::Install().ReadHome("screenshots/busy.jpg");
  // The first guess is 640 x 480 = 307200 bytes. A larger file proves that the buffer had to grow;
  // the next check keeps it within the bound for any picture.
  EXPECT_GT(file.size(), (size_t)JpegWriter::OutputCapacity(w, h));
  EXPECT_LE(file.size(), (size_t)JpegWriter::LargestOutput(w, h));
  JpegReader reader;
  uint32_t rw = 0, rh = 0;
  ASSERT_TRUE(reader.Open((const uint8_t *)file.data(), (int)file.size(), &rw, &rh)) << reader.ErrorText();
  EXPECT_EQ(rw, (uint32_t)w);
  EXPECT_EQ(rh, (uint32_t)h);
  std::vector<uint8_t> back((size_t)w * h * 4);
  EXPECT_TRUE(reader.Decode(back.data())) << reader.ErrorText();

  // the bound holds for noise at the highest quality
  JpegWriter writer;
  std::vector<uint8_t> most(JpegWriter::LargestOutput(64, 64));
  int size = 0;
  // Takes the first 64 x 64 x 4 bytes of the noise as a smaller picture and, unlike the calls in
  // the writer test, tells Encode how large the buffer really is.
  EXPECT_TRUE(writer.Encode(100, noise.data(), 64, 64, most.data(), &size, (int)most.size()));

  reftest::Printed().clear();
  EXPECT_FALSE(R_WriteJpegFile("screenshots/bad.jpg", 0, w, h, noise.data()));
  EXPECT_EQ(reftest::Printed(), "^1JPEG: Quality value out of range.\n");
  EXPECT_FALSE(comtest::Install().HomeExists("screenshots/bad.jpg"));
}

TEST_F(ImageFiles, LevelShotsSampleTwelvePixelsPerThumbnailPixel) {
  // 800 x 600: columns and rows int(k x 1.5625) are sampled. Red marks the
  // sampled columns, green the others, blue the sampled rows.
  const int w = 800, h = 600;
  // The step is 800 / 512 = 600 / 384 = 1.5625. k = 1 samples column 1 and k = 2 column 3, so
  // column 2 is skipped. Four columns by three rows make up each pixel of a 128 x 128 thumbnail.
  std::vector<bool> column(w), row(h);
  for (int k = 0; k < 512; k++) column[(int)(k * 1.5625)] = true;
  for (int k = 0; k < 384; k++) row[(int)(k * 1.5625)] = true;
  std::vector<byte> rgb((size_t)w * h * 3);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      byte *p = &rgb[((size_t)y * w + x) * 3];
      // A single sample from a wrong column would lower the red average and raise the green one; a
      // wrong row would lower the blue.
      p[0] = column[x] ? 255 : 0;
      p[1] = column[x] ? 0 : 255;
      p[2] = row[y] ? 255 : 0;
    }
  }
  std::vector<byte> bgr(LEVELSHOT_SIZE * LEVELSHOT_SIZE * 3);
  R_LevelShotPixels(rgb.data(), w, h, bgr.data());
  for (size_t i = 0; i < bgr.size(); i += 3) {
    // The thumbnail is stored blue first, while the source is red first: full blue, no green and
    // full red mean that all samples hit.
    ASSERT_EQ(bgr[i], 255) << i / 3;
    ASSERT_EQ(bgr[i + 1], 0) << i / 3;
    ASSERT_EQ(bgr[i + 2], 255) << i / 3;
  }
}

TEST_F(ImageFiles, ScreenshotNumbersEndAtTheirFormatsLastNumber) {
  char name[64];
  // Takes the numbers 0 to 9998 in both formats, which leaves 9999 as the only free one.
  for (int i = 0; i <= 9998; i++) {
    snprintf(name, sizeof(name), "screenshots/shot%04d.tga", i);
    comtest::Install().WriteHome(name, "x");
    snprintf(name, sizeof(name), "screenshots/shot%04d.jpg", i);
    comtest::Install().WriteHome(name, "x");
  }
  // The counters remember where an earlier search stopped, so they are reset for the search to
  // pass over the files just written.
  R_ResetScreenshotCounters();
  EXPECT_FALSE(R_NextScreenshotName(0, name, sizeof(name)));  // TGA never takes 9999
  ASSERT_TRUE(R_NextScreenshotName(1, name, sizeof(name)));
  EXPECT_STREQ(name, "screenshots/shot9999.jpg");
  // No file was written under the name just returned, so 9999 is still free on disk; the refusal
  // comes from the counter alone.
  EXPECT_FALSE(R_NextScreenshotName(1, name, sizeof(name)));  // the counter is past 9999
}

}  // namespace
