// The console on the sample content, drawn by the real renderer (Mesa,
// offscreen driver): a printed line shows its glyphs, white on the dark
// background, cut from the content's character sheet. The frame is saved as
// a PNG.
#include <gtest/gtest.h>

#include <string>

#include "client/cl_scr.h"
#include "support/cl_console_support.h"
#include "support/frame_capture.h"
#include "support/ref_support.h"

namespace {

// Glyph pixels stand well above the background (below 25 in each channel).
bool Bright(const cltest::rgb_t &p) { return p.r > 60 && p.g > 60 && p.b > 60; }
bool Dark(const cltest::rgb_t &p) { return p.r < 40 && p.g < 40 && p.b < 40; }

class ConsoleFontGl : public ::testing::Test, protected cltest::ClientFixture {
 protected:
  static void SetUpTestSuite() {
    reftest::KeepMesaResident();
    ASSERT_TRUE(InstallSamplePak(comtest::Install()));
    Start();
  }
  void SetUp() override { Enter(); }
  void TearDown() override {
    Con_Close();
    Leave();
  }
};

TEST_F(ConsoleFontGl, APrintedLineShowsItsGlyphsOnTheDarkBackground) {
  ASSERT_TRUE(CL_RendererLoaded());
  ASSERT_GE(cls.glconfig.vidWidth, 640);
  cltest::OpenFullConsole();
  cls.realtime = 0;
  // A first frame prints what the video start-up reports, so that the line
  // below stays the newest.
  SCR_UpdateScreen();
  const std::string text = "Quick brown fox #42";
  CL_ConsolePrint(("^7" + text + "\n").c_str());

  const cltest::frame_t &frame = cltest::CaptureScreen();
  ASSERT_FALSE(frame.pixels.empty());
  reftest::SavePng(frame.pixels, frame.width, frame.height, "console_font.png");

  // The newest line stands three rows above the bottom, one cell in.
  const int top = frame.height - 3 * SMALLCHAR_HEIGHT;
  for (size_t i = 0; i < text.size(); i++) {
    int bright = 0, dark = 0, white = 0;
    const int left = (int)(i + 1) * SMALLCHAR_WIDTH;
    for (int y = top; y < top + SMALLCHAR_HEIGHT; y++) {
      for (int x = left; x < left + SMALLCHAR_WIDTH; x++) {
        const cltest::rgb_t p = cltest::PixelAt(frame, x, y);
        bright += Bright(p);
        dark += Dark(p);
        white += p.r >= 250 && p.g >= 250 && p.b >= 250;
      }
    }
    if (text[i] == ' ') {
      EXPECT_EQ(bright, 0) << "column " << i;
    } else {
      // A glyph, neither a blank nor a solid cell, its strokes as white as
      // the sheet's (the text's colour is white).
      EXPECT_GE(bright, 4) << "'" << text[i] << "'";
      EXPECT_GE(white, 4) << "'" << text[i] << "'";
      EXPECT_GE(dark, SMALLCHAR_WIDTH * SMALLCHAR_HEIGHT / 2) << "'" << text[i] << "'";
    }
  }
  // Different characters, different pictures: 'Q' and 'b' share no cell.
  int differing = 0;
  for (int y = top; y < top + SMALLCHAR_HEIGHT; y++) {
    for (int x = 0; x < SMALLCHAR_WIDTH; x++) {
      differing += Bright(cltest::PixelAt(frame, SMALLCHAR_WIDTH + x, y)) !=
                   Bright(cltest::PixelAt(frame, 7 * SMALLCHAR_WIDTH + x, y));
    }
  }
  EXPECT_GE(differing, 4);
  // The background's dark blue-grey where no text is, above and to the right.
  for (int y : {40, top - 3 * SMALLCHAR_HEIGHT}) {
    const cltest::rgb_t p = cltest::PixelAt(frame, frame.width - 12, y);
    EXPECT_TRUE(Dark(p)) << y;
    EXPECT_NEAR(p.b, 23, 8) << y;
    EXPECT_GT(p.b, p.r) << y;
  }
}

}  // namespace
