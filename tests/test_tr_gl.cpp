// The renderer on real GL (Mesa): start-up and configuration, 2D drawing
// through the command list on both GL paths with pixels read back, the
// state cache's GL calls, and shutdown leaving no GL objects.
#include <gtest/gtest.h>

#include <SDL.h>
#include <glad/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/glw.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glsl.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_tess.h"
#include "support/ref_support.h"

namespace {

// Drives the renderer's exported functions and its GL state setters on a live context, and checks
// pixels, GL object names and GL calls. StartRenderer picks the driver, sets the cvars and calls
// BeginRegistration; the tests then create art, draw through the export table and end with
// CloseVideo. The state cache test swaps some of glad's function pointers for logging wrappers
// that still call GL, so the log shows which setter calls got through. Renderer errors reach the
// tests as reftest::refError exceptions.
struct glCase_t {
  const char *driver;
  bool glsl;
};

// Gives names such as "offscreen_glsl". They serve as test names too, so they have to be unique
// and hold only letters, digits and underscores.
std::string CaseName(const glCase_t &c) {
  return std::string(c.driver) + (c.glsl ? "_glsl" : "_gl11");
}

void UseDriver(const char *driver) {
  reftest::UseMesa(driver);
}

// SDL chooses its video driver when the video subsystem starts, so the subsystem is stopped here
// for the next case to get its own driver.
void CloseVideo(refexport_t &re) {
  re.Shutdown(1);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

struct rgba_t {
  int r, g, b;
};

// x and y count from the top left, as in the 2D calls, while glReadPixels delivers the bottom row
// first: with h = 240, y = 5 is found in row 234.
rgba_t PixelAt(const std::vector<unsigned char> &px, int w, int h, int x, int y) {
  const unsigned char *p = &px[((size_t)(h - 1 - y) * w + x) * 4];
  return {p[0], p[1], p[2]};
}

// Takes a 320x240 picture only. The margin of 2 leaves room for rounding, such as 0.25 x 255 =
// 63.75 read back as 64.
void ExpectColor(const std::vector<unsigned char> &px, int x, int y, rgba_t want, const char *what) {
  const rgba_t got = PixelAt(px, 320, 240, x, y);
  EXPECT_NEAR(got.r, want.r, 2) << what << " at " << x << "," << y;
  EXPECT_NEAR(got.g, want.g, 2) << what << " at " << x << "," << y;
  EXPECT_NEAR(got.b, want.b, 2) << what << " at " << x << "," << y;
}

// A 2x2 picture (rows top first) and a font of two 8x8 glyphs: a vertical
// bar and a horizontal bar, transparent elsewhere. Named as the implicit
// shaders of "testpic", "white" and "testfont" ask for them.
void CreateArt() {
  // Top row red and green, bottom row blue and white, four bytes a texel.
  const byte pic[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  R_CreateImage("testpic.tga", pic, 2, 2, 0, 0, GL_ClampWrapMode());
  const byte white[4] = {255, 255, 255, 255};
  R_CreateImage("white.tga", white, 1, 1, 0, 0, GL_ClampWrapMode());
  std::vector<byte> font(16 * 8 * 4, 0);
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 16; x++) {
      // The left glyph lights columns 3 and 4, the right one rows 3 and 4. Drawn 32 pixels wide a
      // texel covers 4 pixels, so the vertical bar spans pixels 12 to 19 of its glyph.
      const bool on = x < 8 ? (x == 3 || x == 4) : (y == 3 || y == 4);
      if (on) {
        // Alpha is set together with the colour; the texels left at 0 are transparent and let the
        // background show beside the bars.
        for (int k = 0; k < 4; k++) font[(y * 16 + x) * 4 + k] = 255;
      }
    }
  }
  R_CreateImage("testfont.tga", font.data(), 16, 8, 0, 0, GL_ClampWrapMode());
}

// Starts the renderer in a 320x240 window on the case's driver and path.
refexport_t StartRenderer(const glCase_t &c, glconfig_t *config) {
  UseDriver(c.driver);
  refexport_t re = reftest::Bind();
  // These cvars have to be set before BeginRegistration, which opens the window and chooses the GL
  // path from them.
  Cvar_ForceSet("r_mode", "0");
  Cvar_ForceSet("r_fullscreen", "0");
  Cvar_ForceSet("r_allowExtensions", c.glsl ? "1" : "0");
  Cvar_ForceSet("r_textureMode", "GL_NEAREST");  // magnified art keeps its texels
  // Emptied last, so that the log the tests search holds only what BeginRegistration prints.
  reftest::Printed().clear();
  re.BeginRegistration(config);
  return re;
}

class RendererGl : public testing::TestWithParam<glCase_t> {};

TEST_P(RendererGl, StartsAndDrawsPicturesRectanglesAndText) {
  const glCase_t c = GetParam();
  glconfig_t config;
  refexport_t re = StartRenderer(c, &config);

  EXPECT_EQ(config.vidWidth, 320);
  EXPECT_EQ(config.vidHeight, 240);
  EXPECT_FLOAT_EQ(config.aspect, 320.0f / 240.0f);
  EXPECT_EQ(std::string(config.versionString).substr(0, 3), "2.1");
  EXPECT_GE(config.colorBits, 24);
  EXPECT_GE(config.depthBits, 16);
  EXPECT_GT(config.maxTextureSize, 0);
  EXPECT_EQ(config.fullscreen, 0);
  EXPECT_EQ(glExtConfig.glPath, c.glsl ? GLPATH_GLSL : GLPATH_GL11);
  const std::string &log = reftest::Printed();
  EXPECT_NE(log.find("GL_RENDERER: "), std::string::npos);
  EXPECT_NE(log.find("----- finished R_Init -----\n"), std::string::npos);
  if (c.glsl) {
    EXPECT_NE(log.find("\nUsing OpenGL 2.0+ path...\n"), std::string::npos) << log;
    EXPECT_TRUE(config.textureUnits >= 2);
  } else {
    EXPECT_NE(log.find("^3Ignoring OpenGL extensions\n"), std::string::npos);
    EXPECT_EQ(config.textureCompression, 0);
    EXPECT_EQ(config.texEnvAddAvailable, 0);
  }

  // The images are made before the shaders are registered, so that the implicit shaders find them
  // by name.
  CreateArt();
  const qhandle_t pic = re.RegisterShaderNoMip("testpic");
  const qhandle_t white = re.RegisterShaderNoMip("white");
  const qhandle_t font = re.RegisterShaderNoMip("testfont");
  ASSERT_GT(pic, 0);
  ASSERT_GT(white, 0);
  ASSERT_GT(font, 0);

  re.BeginFrame(0);
  const float grey[4] = {0.25f, 0.25f, 0.25f, 1};
  re.SetColor(grey);
  re.StretchPic(0, 0, 320, 240, 0, 0, 1, 1, white);
  // A null colour goes back to plain white; otherwise the grey would tint the picture and its
  // texels would not read back as pure colours.
  re.SetColor(nullptr);
  re.StretchPic(20, 20, 100, 100, 0, 0, 1, 1, pic);
  const float yellow[4] = {1, 1, 0, 1};
  re.SetColor(yellow);
  re.StretchPic(200, 20, 60, 40, 0, 0, 1, 1, white);
  re.SetColor(nullptr);
  for (int i = 0; i < 2; i++) {
    // i picks the glyph: s runs from 0 to 0.5 at x = 150 and from 0.5 to 1 at x = 190.
    re.StretchPic(150.0f + i * 40, 150, 32, 32, i * 0.5f, 0, (i + 1) * 0.5f, 1, font);
  }
  // The 2D calls only queue commands, so the list has to run before the pixels are read. The
  // reading comes before EndFrame because the back buffer's contents are undefined after a swap.
  R_FlushCommandList();
  RB_EndSurface();  // the open batch, as the swap would end it
  std::vector<unsigned char> pixels(320 * 240 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 320, 240, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  int frontMsec = -1, backMsec = -1;
  re.EndFrame(&frontMsec, &backMsec);
  EXPECT_GE(backMsec, 0);
  reftest::SavePng(pixels, 320, 240, "renderer_2d_" + CaseName(c) + ".png");

  ExpectColor(pixels, 5, 5, {64, 64, 64}, "background");
  // The picture covers pixels 20 to 119, so each texel is a 50 pixel square and the texels meet at
  // 70; 40 and 100 lie well inside them.
  ExpectColor(pixels, 40, 40, {255, 0, 0}, "picture top left");
  ExpectColor(pixels, 100, 40, {0, 255, 0}, "picture top right");
  ExpectColor(pixels, 40, 100, {0, 0, 255}, "picture bottom left");
  ExpectColor(pixels, 100, 100, {255, 255, 255}, "picture bottom right");
  ExpectColor(pixels, 230, 40, {255, 255, 0}, "rectangle");
  ExpectColor(pixels, 150 + 16, 150 + 2, {255, 255, 255}, "vertical bar");
  ExpectColor(pixels, 150 + 2, 150 + 16, {64, 64, 64}, "beside the vertical bar");
  ExpectColor(pixels, 190 + 2, 150 + 16, {255, 255, 255}, "horizontal bar");
  ExpectColor(pixels, 190 + 16, 150 + 2, {64, 64, 64}, "above the horizontal bar");

  CloseVideo(re);
  EXPECT_FALSE(GLWin_IsOpen());
  EXPECT_EQ(glConfig.vidWidth, 0);
}

TEST_P(RendererGl, RestartAndShutdownLeaveNoGlObjects) {
  const glCase_t c = GetParam();
  glconfig_t config;
  refexport_t re = StartRenderer(c, &config);
  Cvar_ForceSet("r_cache", "0");  // no images kept for the next start
  CreateArt();
  // The GL names are gathered while the images exist, because Shutdown takes the image list down
  // with the textures.
  std::vector<GLuint> textures;
  for (int i = 0; i < R_ImageCount(); i++) textures.push_back(R_ImageByIndex(i)->glName);
  ASSERT_FALSE(textures.empty());
  const GLuint program = tessProgram ? tessProgram->program : 0;
  const GLuint buffers[2] = {streamBuffers[0], streamBuffers[1]};
  // Only the GLSL path builds a program; on the GL 1.1 path the name is 0.
  EXPECT_EQ(program != 0, c.glsl);

  re.Shutdown(0);  // the window stays, so GL can still be asked
  for (GLuint t : textures) EXPECT_FALSE(glIsTexture(t)) << "texture " << t;
  if (c.glsl) {
    EXPECT_FALSE(glIsProgram(program));
    for (GLuint b : buffers) EXPECT_FALSE(glIsBuffer(b));
  }
  re.Shutdown(0);  // a second shutdown only unregisters again

  // Registering after shutdowns that kept the window has to give the same size and path as the
  // first start.
  glconfig_t again;
  re.BeginRegistration(&again);
  EXPECT_EQ(again.vidWidth, config.vidWidth);
  EXPECT_EQ(glExtConfig.glPath, c.glsl ? GLPATH_GLSL : GLPATH_GL11);
  CloseVideo(re);
  // Cvars outlive the test, so the cache setting is put back for the tests that follow.
  Cvar_ForceSet("r_cache", "1");
  EXPECT_FALSE(GLWin_IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Paths, RendererGl,
                         testing::Values(glCase_t{"offscreen", true}, glCase_t{"offscreen", false},
                                         glCase_t{"x11", true}, glCase_t{"x11", false}),
                         [](const testing::TestParamInfo<glCase_t> &info) {
                           return CaseName(info.param);
                         });

// The recording GL table: the setters' calls, logged in order.
std::vector<std::string> glCalls;
// The pointers glad loaded, kept so that the wrappers can pass their calls on and ~recordingGl_t
// can put them back.
PFNGLENABLEPROC realEnable;
PFNGLDISABLEPROC realDisable;
PFNGLBLENDFUNCPROC realBlendFunc;
PFNGLDEPTHMASKPROC realDepthMask;
PFNGLBINDTEXTUREPROC realBindTexture;
PFNGLCULLFACEPROC realCullFace;
PFNGLTEXENVFPROC realTexEnvf;
PFNGLACTIVETEXTUREPROC realActiveTexture;

// Each wrapper logs first and then calls the real function, so GL's own state keeps up with the
// cache. Enums are logged as decimal numbers, and the expected strings are built the same way with
// std::to_string.
void GLAD_API_PTR RecEnable(GLenum cap) {
  glCalls.push_back("glEnable " + std::to_string(cap));
  realEnable(cap);
}
void GLAD_API_PTR RecDisable(GLenum cap) {
  glCalls.push_back("glDisable " + std::to_string(cap));
  realDisable(cap);
}
void GLAD_API_PTR RecBlendFunc(GLenum s, GLenum d) {
  glCalls.push_back("glBlendFunc " + std::to_string(s) + " " + std::to_string(d));
  realBlendFunc(s, d);
}
void GLAD_API_PTR RecDepthMask(GLboolean on) {
  glCalls.push_back("glDepthMask " + std::to_string(on));
  realDepthMask(on);
}
void GLAD_API_PTR RecBindTexture(GLenum target, GLuint t) {
  glCalls.push_back("glBindTexture " + std::to_string(t));
  realBindTexture(target, t);
}
void GLAD_API_PTR RecCullFace(GLenum face) {
  glCalls.push_back("glCullFace " + std::to_string(face));
  realCullFace(face);
}
// Only the value is logged. The cast to int loses nothing, since the environment modes are whole
// numbers passed as floats.
void GLAD_API_PTR RecTexEnvf(GLenum target, GLenum name, GLfloat value) {
  glCalls.push_back("glTexEnvf " + std::to_string(static_cast<int>(value)));
  realTexEnvf(target, name, value);
}
// Logs the unit's index, not the enum: GL_TEXTURE1 appears as 1.
void GLAD_API_PTR RecActiveTexture(GLenum unit) {
  glCalls.push_back("glActiveTexture " + std::to_string(unit - GL_TEXTURE0));
  realActiveTexture(unit);
}

// Installs the wrappers for the length of a scope. It has to be created after the renderer has
// loaded GL, and only one may exist at a time: a second would save the wrappers as the real
// functions, and they would then call themselves without end.
struct recordingGl_t {
  recordingGl_t() {
    realEnable = glad_glEnable, glad_glEnable = RecEnable;
    realDisable = glad_glDisable, glad_glDisable = RecDisable;
    realBlendFunc = glad_glBlendFunc, glad_glBlendFunc = RecBlendFunc;
    realDepthMask = glad_glDepthMask, glad_glDepthMask = RecDepthMask;
    realBindTexture = glad_glBindTexture, glad_glBindTexture = RecBindTexture;
    realCullFace = glad_glCullFace, glad_glCullFace = RecCullFace;
    realTexEnvf = glad_glTexEnvf, glad_glTexEnvf = RecTexEnvf;
    realActiveTexture = glad_glActiveTexture, glad_glActiveTexture = RecActiveTexture;
    glCalls.clear();
  }
  ~recordingGl_t() {
    glad_glEnable = realEnable;
    glad_glDisable = realDisable;
    glad_glBlendFunc = realBlendFunc;
    glad_glDepthMask = realDepthMask;
    glad_glBindTexture = realBindTexture;
    glad_glCullFace = realCullFace;
    glad_glTexEnvf = realTexEnvf;
    glad_glActiveTexture = realActiveTexture;
  }
};

TEST(RendererGlStateCache, IssuesOnlyTheCallsOfRealChanges) {
  UseDriver("offscreen");
  refexport_t re = reftest::Bind();
  Cvar_ForceSet("r_mode", "0");
  Cvar_ForceSet("r_fullscreen", "0");
  Cvar_ForceSet("r_allowExtensions", "1");
  Cvar_ForceSet("r_ext_multitexture", "1");
  glconfig_t config;
  re.BeginRegistration(&config);
  R_FlushCommandList();
  glExtConfig.glPath = GLPATH_GL11;  // the fixed path's calls are the ones to count
  // A known starting point, blending and culling off, so that each first call below is a real
  // change and each repeat is not.
  GL_State(0);
  GL_SetCulling(CT_TWO_SIDED);
  image_t *image = R_ImageByIndex(0);
  {
    // The inner scope takes the wrappers out again before the error cases and the shutdown.
    recordingGl_t rec;
    // The low digit is the source factor and the high digit the destination: 0x12 means GL_ONE and
    // GL_ZERO, and having factors at all turns blending on.
    GL_State(0x12);
    GL_State(0x12);
    GL_Bind(image);
    GL_Bind(image);
    GL_SetCulling(CT_FRONT_SIDED);
    GL_SetCulling(CT_FRONT_SIDED);
    const std::vector<std::string> want = {
        "glEnable " + std::to_string(GL_BLEND),
        "glBlendFunc " + std::to_string(GL_ONE) + " " + std::to_string(GL_ZERO),
        "glBindTexture " + std::to_string(image->glName),
        "glEnable " + std::to_string(GL_CULL_FACE),
        "glCullFace " + std::to_string(GL_FRONT),
    };
    EXPECT_EQ(glCalls, want);

    glCalls.clear();
    GL_SelectTexture(1);
    GL_TexEnv(GL_REPLACE);
    GL_TexEnv(GL_REPLACE);
    EXPECT_EQ(glCache.texEnv[1], GL_REPLACE);
    EXPECT_EQ(glCache.texEnv[0], GL_MODULATE);
    // The environment is cached per unit. Unit 0 still holds GL_MODULATE, so asking for it again
    // after the switch back adds no glTexEnvf to the log.
    GL_SelectTexture(0);
    GL_TexEnv(GL_MODULATE);
    EXPECT_EQ(glCalls, (std::vector<std::string>{"glActiveTexture 1",
                                                 "glTexEnvf " + std::to_string(GL_REPLACE),
                                                 "glActiveTexture 0"}));
  }
  struct badCall_t {
    void (*call)();
    const char *text;
  };
  // 0x02 names a source factor without a destination and 0x20 the reverse. Unit 2 is the first
  // index refused, as units 0 and 1 are the valid ones.
  const badCall_t bad[] = {
      {[] { GL_State(0x02); }, "GL_State: invalid dst blend state bits\n"},
      {[] { GL_State(0x20); }, "GL_State: invalid src blend state bits\n"},
      {[] { GL_TexEnv(7); }, "GL_TexEnv: invalid env '7' passed\n"},
      {[] { GL_SelectTexture(2); }, "GL_SelectTexture: unit = 2"},
  };
  for (const badCall_t &b : bad) {
    try {
      b.call();
      // Reached only if the call returned, that is, if no error was thrown.
      ADD_FAILURE() << "no error for " << b.text;
    } catch (const reftest::refError &e) {
      EXPECT_EQ(e.kind, ERRK_DROP);
      EXPECT_STREQ(e.what(), b.text);
    }
  }
  CloseVideo(re);
}

TEST(RendererGlStart, RefusesTheDummyDriverWithAMessage) {
  UseDriver("dummy");
  refexport_t re = reftest::Bind();
  Cvar_ForceSet("r_fullscreen", "0");
  glconfig_t config;
  try {
    re.BeginRegistration(&config);
    ADD_FAILURE() << "the dummy driver started";
  } catch (const reftest::refError &e) {
    EXPECT_EQ(e.kind, ERRK_FATAL);
    // rfind from position 0 tests for a prefix; the reason that follows it is left open.
    EXPECT_EQ(std::string(e.what()).rfind("Failed to load OpenGL library: ", 0), 0u) << e.what();
  }
  // Needed after the failed start as well, so that the next test can start SDL video with another
  // driver.
  CloseVideo(re);
}

}  // namespace
