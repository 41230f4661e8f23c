// The console drawn by the real renderer (Mesa, offscreen driver) with
// pixels read back: a full screen of scroll-back fills the render command
// list, and the input line is still on screen. The frame is saved as a PNG.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cl_console_support.h"
#include "support/frame_capture.h"
#include "support/ref_support.h"

namespace {

// An uncompressed 32-bit TGA of one colour.
std::string SolidTga(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = (char)(w & 255);
  t[13] = (char)(w >> 8);
  t[14] = (char)(h & 255);
  t[15] = (char)(h >> 8);
  t[16] = 32;
  t[17] = 8;
  for (int i = 0; i < w * h; i++) {
    t += (char)b;
    t += (char)g;
    t += (char)r;
    t += (char)255;
  }
  return t;
}

class ScreenGl : public ::testing::Test, protected cltest::ClientFixture {
 protected:
  static void SetUpTestSuite() {
    reftest::KeepMesaResident();
    // Art for the console's shaders: every glyph a solid cell, a blue
    // background and a white rectangle.
    TempInstall &inst = comtest::Install();
    inst.WriteBase("gfx/2d/consolechars.tga", SolidTga(64, 64, 255, 255, 255));
    inst.WriteBase("white.tga", SolidTga(8, 8, 255, 255, 255));
    inst.WriteBase("console-16bit.tga", SolidTga(8, 8, 0, 0, 128));
    inst.WriteBase("console2-16bit.tga", SolidTga(8, 8, 128, 0, 0));
    Start();
  }
  void SetUp() override { Enter(); }
  void TearDown() override {
    Con_Close();
    Leave();
  }
};

TEST_F(ScreenGl, AFullConsoleKeepsItsInputLine) {
  ASSERT_TRUE(CL_RendererLoaded());
  ASSERT_GE(cls.glconfig.vidWidth, 640);
  cltest::OpenFullConsole();
  const std::string row = "^2" + std::string(con.lineWidth - 8, 'g') + "\n";
  for (int i = 0; i < 200; i++) CL_ConsolePrint(row.c_str());
  for (char c : std::string("kt")) Field_CharEvent(&key_consoleField, c);
  cls.realtime = 0;

  const cltest::frame_t &frame = cltest::CaptureScreen();
  ASSERT_FALSE(frame.pixels.empty());
  reftest::SavePng(frame.pixels, frame.width, frame.height, "console_full.png");
  const auto At = [&](int x, int y) { return cltest::PixelAt(frame, x, y); };

  const int h = frame.height;
  // The prompt ']' and "kt" in white on the row 32 pixels above the bottom.
  for (int x : {10, 20, 28, 36}) {
    const cltest::rgb_t p = At(x, h - 24);
    EXPECT_GT(p.r, 200) << x;
    EXPECT_GT(p.g, 200) << x;
    EXPECT_GT(p.b, 200) << x;
  }
  // Scroll-back rows in green, the background blue where no text is.
  const cltest::rgb_t text = At(20, h - 100);
  EXPECT_LT(text.r, 40);
  EXPECT_GT(text.g, 200);
  const cltest::rgb_t background = At(frame.width - 12, 40);
  EXPECT_LT(background.r, 40);
  EXPECT_NEAR(background.b, 128, 8);
}

}  // namespace
