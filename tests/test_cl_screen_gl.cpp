// The console drawn by the real renderer (Mesa, offscreen driver) with
// pixels read back: a full screen of scroll-back fills the render command
// list, and the input line is still on screen. The frame is saved as a PNG.
#include <gtest/gtest.h>
#include <glad/gl.h>

#include <string>
#include <vector>

#include "renderer/tr_cmds.h"
#include "renderer/tr_tess.h"
#include "support/cl_console_support.h"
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

std::vector<unsigned char> pixels;
int frameWidth, frameHeight;
void (*realEndFrame)(int *, int *);

// Reads the frame back before the renderer ends it.
void CapturingEndFrame(int *front, int *back) {
  R_FlushCommandList();
  RB_EndSurface();
  frameWidth = cls.glconfig.vidWidth;
  frameHeight = cls.glconfig.vidHeight;
  pixels.assign((size_t)frameWidth * frameHeight * 4, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, frameWidth, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  realEndFrame(front, back);
}

struct rgb_t {
  int r, g, b;
};
// y counts from the top, as the console places its rows.
rgb_t At(int x, int y) {
  const unsigned char *p = &pixels[((size_t)(frameHeight - 1 - y) * frameWidth + x) * 4];
  return {p[0], p[1], p[2]};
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
    re.EndFrame = realEndFrame;
    Con_Close();
    Leave();
  }
};

TEST_F(ScreenGl, AFullConsoleKeepsItsInputLine) {
  ASSERT_TRUE(CL_RendererLoaded());
  ASSERT_GE(cls.glconfig.vidWidth, 640);
  // Disconnected without a menu: the console covers the screen.
  cls.state = CLS_DISCONNECTED;
  cls.keyCatchers = 0;
  Con_CheckResize();
  const std::string row = "^2" + std::string(con.lineWidth - 8, 'g') + "\n";
  for (int i = 0; i < 200; i++) CL_ConsolePrint(row.c_str());
  for (char c : std::string("kt")) Field_CharEvent(&key_consoleField, c);
  cls.realtime = 0;

  realEndFrame = re.EndFrame;
  re.EndFrame = CapturingEndFrame;
  SCR_UpdateScreen();
  re.EndFrame = realEndFrame;
  ASSERT_FALSE(pixels.empty());
  reftest::SavePng(pixels, frameWidth, frameHeight, "console_full.png");

  const int h = frameHeight;
  // The prompt ']' and "kt" in white on the row 32 pixels above the bottom.
  for (int x : {10, 20, 28, 36}) {
    const rgb_t p = At(x, h - 24);
    EXPECT_GT(p.r, 200) << x;
    EXPECT_GT(p.g, 200) << x;
    EXPECT_GT(p.b, 200) << x;
  }
  // Scroll-back rows in green, the background blue where no text is.
  const rgb_t text = At(20, h - 100);
  EXPECT_LT(text.r, 40);
  EXPECT_GT(text.g, 200);
  const rgb_t background = At(frameWidth - 12, 40);
  EXPECT_LT(background.r, 40);
  EXPECT_NEAR(background.b, 128, 8);
}

}  // namespace
