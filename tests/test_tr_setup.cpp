// Renderer parts that need no GL: video modes, cvar range checks, the gamma
// ramp and window placement helpers, and the command list's reservations
// (the back end skipped).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "platform/glw.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_modes.h"
#include "renderer/tr_state.h"
#include "support/ref_support.h"

namespace {

// Checks that mode lookup, cvar limits and the window helpers give fixed results for chosen
// inputs, and that 2D calls leave the expected records in the frame's command list. Tests that
// need cvars go through Start, which registers from scratch. The command tests share a fixture
// that hangs its own frame and vertex storage on the global tr; a call appends a record at
// commands.used, and the test reads it back by byte offset. RE_EndFrame empties the list, yet its
// bytes stay readable afterwards.
void Start() {
  reftest::Bind();
  R_UnregisterCommands();
  R_Register();
}

TEST(RendererModes, TableCustomAndRefusedModes) {
  Start();
  struct modeCase_t {
    int mode;
    int ok, width, height;
    float aspect;
  };
  Cvar_ForceSet("r_customwidth", "1000");
  Cvar_ForceSet("r_customheight", "100");
  Cvar_ForceSet("r_customaspect", "1.6");
  // Mode -1 takes its numbers from the three custom cvars: the aspect is 1.6 as set, although 1000
  // / 100 would give 10.
  const modeCase_t cases[] = {
      {0, 1, 320, 240, 320.0f / 240},   {4, 1, 800, 600, 800.0f / 600},
      {11, 1, 856, 480, 1.7833333f},     {-1, 1, 1000, 100, 1.6f},
      {12, 0, -7, -7, -7},               {-2, 0, -7, -7, -7},
  };
  for (const modeCase_t &c : cases) {
    // The -7 values show whether the outputs were written: a refused mode must return 0 and leave
    // them as they were.
    int w = -7, h = -7;
    float a = -7;
    EXPECT_EQ(R_GetModeInfo(&w, &h, &a, c.mode), c.ok) << c.mode;
    EXPECT_EQ(w, c.width) << c.mode;
    EXPECT_EQ(h, c.height) << c.mode;
    EXPECT_NEAR(a, c.aspect, 1e-5) << c.mode;
  }
}

TEST(RendererCvars, RangeChecksAndTheFlareFadeReset) {
  Start();
  struct clampCase_t {
    const char *name, *value, *after;
  };
  // A corrected value comes back printed with six decimals, while r_picmip2 keeps its plain "2"
  // because 2 is accepted there.
  const clampCase_t cases[] = {
      {"r_znear", "0", "0.001000"},  {"r_picmip", "5", "3.000000"},
      {"r_intensity", "-1", "0.000000"}, {"r_intensity", "2", "1.500000"},
      {"r_picmip2", "2", "2"},
  };
  for (const clampCase_t &c : cases) {
    Cvar_ForceSet(c.name, c.value);
    reftest::Printed().clear();
    // Limits are applied during registration, so a forced value is corrected only once the cvars
    // are registered again.
    R_UnregisterCommands();
    R_Register();
    EXPECT_STREQ(Cvar_StringValue(c.name), c.after) << c.name << " " << c.value;
  }
  Cvar_ForceSet("r_znear", "0");
  reftest::Printed().clear();
  R_UnregisterCommands();
  R_Register();
  EXPECT_NE(reftest::Printed().find("WARNING: cvar 'r_znear' out of range (0.000000 < 0.001000)\n"),
            std::string::npos);
  Cvar_ForceSet("r_znear", "3");
  Cvar_ForceSet("r_flareFade", "2");
  R_UnregisterCommands();
  R_Register();
  EXPECT_EQ(r_flareFade->integer, 5);
}

TEST(GlWindowHelpers, GammaRampIsNonDecreasingAndWindowPositionClamps) {
  unsigned char table[256];
  for (int i = 0; i < 256; i++) table[i] = static_cast<unsigned char>(i);
  table[10] = 100;  // falls from 200 (index 9) ...
  table[9] = 200;
  table[11] = 150;
  table[12] = 250;  // ... and rises past it again
  uint16_t ramp[256];
  // Multiplying by 257 widens 8 bits to 16, so 255 becomes 65535. Entries 10 and 11 (100 and 150)
  // are held at the 200 of index 9 until 250 exceeds it at index 12.
  GLW_BuildGammaRamp(table, ramp);
  EXPECT_EQ(ramp[8], 8 * 257);
  EXPECT_EQ(ramp[9], 200 * 257);
  EXPECT_EQ(ramp[10], 200 * 257);
  EXPECT_EQ(ramp[11], 200 * 257);
  EXPECT_EQ(ramp[12], 250 * 257);

  // The upper limit is the last pixel, 1920 - 1; zero and below come back as -1, so 0 is not kept
  // as a position.
  EXPECT_EQ(GLW_WindowPosition(5000, 1920), 1919);
  EXPECT_EQ(GLW_WindowPosition(-10, 1920), -1);
  EXPECT_EQ(GLW_WindowPosition(0, 1920), -1);
  EXPECT_EQ(GLW_WindowPosition(100, 1920), 100);
}

// A registered renderer without GL: the back end is skipped.
class RendererCommands : public testing::Test {
 protected:
  void SetUp() override {
    Start();
    Cvar_ForceSet("r_skipBackEnd", "1");
    frame = std::make_unique<frameData_t>();
    // The count must match tr.maxPolyVerts below, which tells the renderer how many vertices fit
    // here.
    verts = std::make_unique<polyVert_t[]>(8192);
    memset(frame.get(), 0, sizeof(frameData_t));
    frame->polyVerts = verts.get();
    tr.frameData = frame.get();
    tr.maxPolyVerts = 8192;
    tr.registered = 1;
    r_measureOverdraw->modified = 0;  // its reset would call GL
  }
  void TearDown() override {
    tr.registered = 0;
    // tr outlives the fixture, whose storage is freed after this, so the pointer must not stay
    // behind.
    tr.frameData = nullptr;
    Cvar_ForceSet("r_skipBackEnd", "0");
  }
  const byte *At(int offset) { return frame->commands.cmds + offset; }
  std::unique_ptr<frameData_t> frame;
  std::unique_ptr<polyVert_t[]> verts;
};

TEST_F(RendererCommands, AFullListDropsCommandsButKeepsRoomForTheSwap) {
  // Eight bytes remain: RE_Finish is dropped, while the swap code and the end marker take four
  // bytes each and fill them exactly.
  frame->commands.used = MAX_RENDER_COMMANDS - 8;
  RE_Finish();
  EXPECT_EQ(frame->commands.used, MAX_RENDER_COMMANDS - 8);
  RE_EndFrame(nullptr, nullptr);
  EXPECT_EQ(*reinterpret_cast<const int32_t *>(At(MAX_RENDER_COMMANDS - 8)), RCMD_SWAP);
  EXPECT_EQ(*reinterpret_cast<const int32_t *>(At(MAX_RENDER_COMMANDS - 4)), RCMD_END);
  EXPECT_EQ(frame->commands.used, 0);

  // The second size would leave 7 bytes free, one short of the 8 that the swap and end marker took
  // above.
  for (int bad : {-1, MAX_RENDER_COMMANDS - 7}) {
    try {
      R_GetCommandBuffer(bad);
      ADD_FAILURE() << bad;
    } catch (const reftest::refError &e) {
      EXPECT_EQ(e.kind, ERRK_FATAL);
      EXPECT_EQ(std::string(e.what()), "R_GetCommandBuffer: bad size " + std::to_string(bad));
    }
  }
  EXPECT_EQ(frame->commands.used, 0);
}

TEST_F(RendererCommands, RecordsOfTheTwoDOperations) {
  RE_SetColor(nullptr);
  const rcmdColor_t *color = reinterpret_cast<const rcmdColor_t *>(At(0));
  EXPECT_EQ(color->code, RCMD_COLOR);
  for (float c : color->color) EXPECT_EQ(c, 1.0f);

  // Noting the fill level before a call finds its record without knowing the sizes of earlier
  // ones.
  const int picAt = frame->commands.used;
  // The record holds the centre, (10 + 6/2, 20 + 8/2) = (13, 24), and half the diagonal, sqrt(3² +
  // 4²) = 5, for both w and h.
  RE_RotatedPic(10, 20, 6, 8, 0, 0, 1, 1, 0, 0.25f);
  const rcmdPic_t *pic = reinterpret_cast<const rcmdPic_t *>(At(picAt));
  EXPECT_EQ(pic->code, RCMD_PIC_ROTATED);
  EXPECT_EQ(pic->x, 13);
  EXPECT_EQ(pic->y, 24);
  EXPECT_EQ(pic->w, 5);
  EXPECT_EQ(pic->h, 5);
  EXPECT_EQ(pic->angle, 0.25f);

  const int gradientAt = frame->commands.used;
  RE_StretchPicGradient(0, 0, 1, 1, 0, 0, 1, 1, 0, nullptr, 3);
  const rcmdPic_t *gradient = reinterpret_cast<const rcmdPic_t *>(At(gradientAt));
  EXPECT_EQ(gradient->code, RCMD_PIC_GRADIENT);
  for (byte b : gradient->gradientColor) EXPECT_EQ(b, 255);
  EXPECT_EQ(gradient->gradientType, 3);

  polyVert_t tri[3] = {};
  tri[1].xyz[0] = 7;
  RE_Add2DPolys(tri, 3, 0);
  // The second triangle is appended after the first, so its vertex 1 lands at index 3 + 1 = 4.
  RE_Add2DPolys(tri, 3, 0);
  EXPECT_EQ(frame->numPolyVerts, 6);
  EXPECT_EQ(frame->polyVerts[4].xyz[0], 7);
  reftest::Printed().clear();
  RE_RenderToTexture(0, 0, 0, 8, 8);  // no images here
  EXPECT_EQ(reftest::Printed(), "Warning: trap_R_RenderToTexture textureid 0 out of range.\n");

  int front = -1, back = -1;
  RE_EndFrame(&front, &back);
  EXPECT_EQ(frame->numPolyVerts, 0);
  // Both times are written as 0 even though the back end was skipped; they don't keep the -1.
  EXPECT_EQ(front, 0);
  EXPECT_EQ(back, 0);
}

TEST_F(RendererCommands, StereoFrameMustMatchTheWindow) {
  try {
    RE_BeginFrame(1);
    ADD_FAILURE() << "no error";
  } catch (const reftest::refError &e) {
    EXPECT_EQ(e.kind, ERRK_FATAL);
    EXPECT_STREQ(e.what(), "RE_BeginFrame: Stereo is disabled, but stereoFrame was 1");
  }
  // Rewinds the list so that the next record starts at offset 0.
  frame->commands.used = 0;
  RE_BeginFrame(0);
  const rcmdDrawBuffer_t *cmd = reinterpret_cast<const rcmdDrawBuffer_t *>(At(0));
  EXPECT_EQ(cmd->code, RCMD_DRAW_BUFFER);
  EXPECT_EQ(cmd->buffer, 0x405);
}

}  // namespace
