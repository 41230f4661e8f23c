// The image registry and the texture upload on real GL (Mesa, offscreen):
// upload sizes and formats by table, light scaling, colour tables, filters,
// lookups with their warnings, images kept across a restart, the preload
// list, and screenshots read back by ImageMagick.
#include <gtest/gtest.h>

#include <SDL.h>
#include <glad/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"
#include "support/image_tool.h"
#include "support/ref_support.h"

namespace {

// A TGA (type 2, 32 bits) of w x h with every pixel (v, v, v, 255).
std::string GreyTga(int w, int h, int v) {
  // The 18-byte header starts as zeros, so only the fields that matter are set. Sizes are stored
  // low byte first: a width of 300 becomes 44 in byte 12 and 1 in byte 13. Row order needs no care
  // because all the pixels are equal.
  std::string file(18, '\0');
  file[2] = 2;
  file[12] = (char)w, file[13] = (char)(w >> 8), file[14] = (char)h, file[15] = (char)(h >> 8);
  file[16] = 32;
  for (int i = 0; i < w * h; i++) file += {(char)v, (char)v, (char)v, (char)255};
  return file;
}

// Starts the renderer for each test and shuts it down afterwards. Tests may overwrite glConfig and
// glExtConfig to pretend the driver has other limits or features, so both are copied once
// registration has filled them and put back in TearDown.
class ImageGl : public testing::Test {
 protected:
  void SetUp() override {
    reftest::UseMesa();
    re_ = reftest::Bind();
    Cvar_ForceSet("r_mode", "0");
    Cvar_ForceSet("r_fullscreen", "0");
    Cvar_ForceSet("r_allowExtensions", "1");
    // Runs before registration so that a derived fixture can put files in place for the renderer
    // to read while it starts.
    BeforeStart();
    re_.BeginRegistration(&config_);
    savedExt_ = glExtConfig;
    savedConfig_ = glConfig;
    // Drops the startup output, so a test that compares the printed text sees just what its own
    // calls produced.
    reftest::Printed().clear();
  }
  void TearDown() override {
    // The real driver values go back before Shutdown, so the renderer does not shut down under the
    // limits and flags a test made up.
    glExtConfig = savedExt_;
    glConfig = savedConfig_;
    re_.Shutdown(1);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  virtual void BeforeStart() {}
  refexport_t re_;
  glconfig_t config_;
  glExtConfig_t savedExt_;
  glconfig_t savedConfig_;
};

// Fills all the channels with 200 and then rewrites each fourth byte as alpha. With the default
// alpha of 255 the image counts as opaque; any other value gives it an alpha channel for the
// format choice.
std::vector<byte> Pixels(int w, int h, byte alpha = 255) {
  std::vector<byte> px((size_t)w * h * 4, 200);
  for (size_t i = 3; i < px.size(); i += 4) px[i] = alpha;
  return px;
}

// Asks GL itself, so it checks the texture that really exists and not the fields of image_t.
// Passing GL_TEXTURE_HEIGHT returns the height instead. It leaves the image bound, and v starts at
// 0 so a failed query does not return garbage.
GLint LevelWidth(image_t *image, int level, GLenum what = GL_TEXTURE_WIDTH) {
  GL_Bind(image);
  GLint v = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &v);
  return v;
}

TEST_F(ImageGl, UploadSizesFollowRoundingPicmipAndTheSizeLimit) {
  struct sizeCase_t {
    int w, h, roundDown, picmip, allowPicmip, keepSize, maxSize;
    int wantW, wantH;
  };
  // Without keepSize, 300x200 rounds up to 512x256 or down to 256x128. A picmip of 2 halves twice:
  // 256 becomes 64, while 2x2 stops at 1x1 and never reaches 0. With allowPicmip 0 the picmip is
  // ignored. With keepSize, 300x200 stays as it is until a picmip applies; then the rounded
  // 512x256 is halved to 256x128. A limit of 64 halves both sides together, so 256x128 ends at
  // 64x32.
  const sizeCase_t cases[] = {
      {300, 200, 0, 0, 1, 0, 2048, 512, 256},  {300, 200, 1, 0, 1, 0, 2048, 256, 128},
      {257, 257, 1, 0, 1, 0, 2048, 256, 256},  {256, 256, 0, 2, 1, 0, 2048, 64, 64},
      {2, 2, 0, 2, 1, 0, 2048, 1, 1},          {256, 256, 0, 2, 0, 0, 2048, 256, 256},
      {300, 200, 0, 0, 0, 1, 2048, 300, 200},  {300, 200, 0, 1, 1, 1, 2048, 256, 128},
      {256, 128, 0, 0, 0, 0, 64, 64, 32},      {1, 1, 0, 3, 1, 0, 2048, 1, 1},
  };
  for (const sizeCase_t &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " round " << c.roundDown << " picmip "
                                    << c.picmip << "/" << c.allowPicmip << " keep " << c.keepSize
                                    << " max " << c.maxSize);
    Cvar_ForceSet("r_roundImagesDown", c.roundDown ? "1" : "0");
    Cvar_ForceSet("r_picmip", std::to_string(c.picmip).c_str());
    // This flag stands for keepSize: with it set, a size that is not a power of two can be
    // uploaded unchanged.
    glExtConfig.flags[GLEXT_FRAMEBUFFER_OBJECT2] = (uint8_t)c.keepSize;
    glConfig.maxTextureSize = c.maxSize;
    std::vector<byte> px = Pixels(c.w, c.h);
    // Level 0 must have the same size with and without mipmaps, so each row is run both ways.
    for (int mipmap = 0; mipmap < 2; mipmap++) {
      image_t *image = R_CreateImage("sized", px.data(), c.w, c.h, mipmap, c.allowPicmip, GL_REPEAT);
      // width keeps the size of the source picture, while uploadedWidth and uploadedHeight hold
      // the size after rounding, picmip and the limit.
      EXPECT_EQ(image->width, c.w);
      EXPECT_EQ(image->uploadedWidth, c.wantW);
      EXPECT_EQ(image->uploadedHeight, c.wantH);
      EXPECT_EQ(LevelWidth(image, 0), c.wantW);
      EXPECT_EQ(LevelWidth(image, 0, GL_TEXTURE_HEIGHT), c.wantH);
    }
  }
}

TEST_F(ImageGl, MipChainsComeFromHalvingOrFromTheDriver) {
  // The sides differ on purpose: the height reaches 1 after one halving and must stay there while
  // the width goes on through 4 and 2 to 1.
  std::vector<byte> px = Pixels(8, 2);
  for (int driver = 0; driver < 2; driver++) {
    // The flag selects how the smaller levels are made. Both ways must give the same four sizes,
    // so the expectations are shared.
    glExtConfig.flags[GLEXT_FRAMEBUFFER_OBJECT] = (uint8_t)driver;
    image_t *image = R_CreateImage("mips", px.data(), 8, 2, 1, 0, GL_REPEAT);
    const GLint want[4][2] = {{8, 2}, {4, 1}, {2, 1}, {1, 1}};
    for (int level = 0; level < 4; level++) {
      EXPECT_EQ(LevelWidth(image, level), want[level][0]) << "level " << level;
      EXPECT_EQ(LevelWidth(image, level, GL_TEXTURE_HEIGHT), want[level][1]) << "level " << level;
    }
  }
}

TEST_F(ImageGl, OnlyReducedOrMipmappedImagesAreLightScaled) {
  glConfig.gammaRampAvailable = 0;
  Cvar_ForceSet("r_gamma", "2");
  Cvar_ForceSet("r_picmip", "1");
  R_UpdateColorTables();
  // If the table left 100 unchanged, scaled and unscaled texels would look the same and the cases
  // below would prove nothing.
  ASSERT_NE(gammaTable[100], 100);
  struct scaleCase_t {
    int mipmap, allowPicmip;
    int want;
  };
  // With r_picmip at 1, the second case shrinks 4x4 to 2x2 and the third gets mipmaps, so both
  // pass through gammaTable. The first case does neither and keeps its 100. All source texels are
  // equal, so averaging them while halving cannot alter the expected value.
  const scaleCase_t cases[] = {{0, 0, 100}, {0, 1, gammaTable[100]}, {1, 0, gammaTable[100]}};
  for (const scaleCase_t &c : cases) {
    std::vector<byte> px(4 * 4 * 4, 100);
    image_t *image = R_CreateImage("scaled", px.data(), 4, 4, c.mipmap, c.allowPicmip, GL_REPEAT);
    // Sized from the uploaded dimensions, because the picmip case holds 2x2 texels and not 4x4.
    std::vector<byte> back((size_t)image->uploadedWidth * image->uploadedHeight * 4);
    GL_Bind(image);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back[0], c.want) << "mipmap " << c.mipmap << " picmip " << c.allowPicmip;
    EXPECT_EQ(back[3], 100);  // alpha is never scaled
  }
}

TEST_F(ImageGl, InternalFormatsFollowAlphaCompressionAndName) {
  struct formatCase_t {
    const char *name;
    int w, h;
    byte alpha;
    int compression, texturebits, allowCompress;
    int want;
  };
  // An alpha of 254 is already enough to choose a format with alpha. Under TC_ARB, 128x128 stays
  // uncompressed while 256x128 is compressed. Three things turn that off for the large size:
  // allowCompress at -1, a name under env/skies/, and a lightmap name. The lightmap also gets
  // GL_RGB although its pixels have alpha 0.
  const formatCase_t cases[] = {
      {"opaque", 16, 16, 255, TC_NONE, 0, 1, GL_RGB},
      {"alpha", 16, 16, 254, TC_NONE, 0, 1, GL_RGBA},
      {"bits16", 16, 16, 255, TC_NONE, 16, 1, GL_RGB5},
      {"bits32", 16, 16, 254, TC_NONE, 32, 1, GL_RGBA8},
      {"small", 128, 128, 255, TC_ARB, 0, 1, GL_RGB},
      {"large", 256, 128, 255, TC_ARB, 0, 1, GL_COMPRESSED_RGB_ARB},
      {"largealpha", 256, 128, 0, TC_ARB, 0, 1, GL_COMPRESSED_RGBA_ARB},
      {"forbidden", 256, 128, 255, TC_ARB, 0, -1, GL_RGB},
      {"env/skies/x", 256, 128, 255, TC_ARB, 0, 1, GL_RGB},
      {"*lightmap3", 256, 128, 0, TC_ARB, 0, 1, GL_RGB},
  };
  Cvar_ForceSet("r_ext_compressed_textures", "1");
  for (const formatCase_t &c : cases) {
    glConfig.textureCompression = c.compression;
    Cvar_ForceSet("r_texturebits", std::to_string(c.texturebits).c_str());
    allowCompress = c.allowCompress;
    std::vector<byte> px = Pixels(c.w, c.h, c.alpha);
    image_t *image = R_CreateImage(c.name, px.data(), c.w, c.h, 0, 0, GL_REPEAT);
    EXPECT_EQ(image->glInternalFormat, c.want) << c.name;
  }
  // allowCompress is a global outside the two structures that TearDown restores, so the -1 or 1
  // set by the table must not leak into later tests.
  allowCompress = 1;
}

TEST_F(ImageGl, ColourTablesClampTheirCvarsAndShiftForOverbright) {
  // The ramp, full screen and 32 colour bits together let r_overBrightBits take effect; clearing
  // fullscreen further down brings overbrightBits back to 0.
  glConfig.gammaRampAvailable = 1;
  glConfig.fullscreen = 1;
  glConfig.colorBits = 32;
  Cvar_ForceSet("r_overBrightBits", "1");
  Cvar_ForceSet("r_gamma", "1");
  Cvar_ForceSet("r_intensity", "0.5");
  R_UpdateColorTables();
  EXPECT_EQ(tr.overbrightBits, 1);
  // One overbright bit halves the identity light: 255 / 2 is 127.5, cut to 127. The gamma table
  // makes up for it by doubling, so entry 100 is 200 and entry 128 would be 256 but stops at 255.
  EXPECT_EQ(tr.identityLightByte, 127);
  for (int i = 0; i < 256; i++) EXPECT_EQ(gammaTable[i], std::min(255, 2 * i)) << i;
  // The value 0.5 lies below the lower bound, and the clamp is written back to the cvar itself.
  EXPECT_STREQ(Cvar_StringValue("r_intensity"), "1");
  Cvar_ForceSet("r_gamma", "0.2");
  glConfig.fullscreen = 0;  // no overbright in a window
  R_UpdateColorTables();
  EXPECT_STREQ(Cvar_StringValue("r_gamma"), "0.5");
  EXPECT_EQ(tr.overbrightBits, 0);
  // A gamma of 0.2 is raised to 0.5, which gives the exponent 1 / 0.5 = 2. Entry 128 is then 128 *
  // 128 / 255 = 64.25, plus 0.5 for rounding, cut to 64.
  EXPECT_EQ(gammaTable[128], (int)(255 * pow(128 / 255.0, 2.0) + 0.5));
  byte bytes[3] = {0, 128, 255};
  // Corrects the array in place through the same table, so the 128 in the middle becomes 64.
  R_GammaCorrectBytes(bytes, 3);
  EXPECT_EQ(bytes[1], gammaTable[128]);
}

TEST_F(ImageGl, TextureModesAndAnisotropyReachEveryImage) {
  image_t *mipped = R_CreateImage("m", Pixels(4, 4).data(), 4, 4, 1, 0, GL_REPEAT);
  image_t *flat = R_CreateImage("f", Pixels(4, 4).data(), 4, 4, 0, 0, GL_REPEAT);
  // The mode name is accepted in lower case. The change must reach textures that already exist,
  // not just those created later.
  R_SetTextureMode("gl_linear_mipmap_linear");
  EXPECT_EQ(gl_filter_min, 0x2703);
  EXPECT_EQ(gl_filter_max, 0x2601);
  GLint minFilter = 0;
  GL_Bind(mipped);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  EXPECT_EQ(minFilter, 0x2703);
  GL_Bind(flat);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  // The flat image has a single level. A minifying filter that reads mipmaps would make such a
  // texture incomplete in GL, so it takes plain GL_LINEAR.
  EXPECT_EQ(minFilter, GL_LINEAR);
  reftest::Printed().clear();
  R_SetTextureMode("GL_BOGUS");
  EXPECT_EQ(reftest::Printed(), "bad filter name\n");
  // An unknown name is reported and leaves the earlier filters in force.
  EXPECT_EQ(gl_filter_min, 0x2703);
  if (glConfig.anisotropyAvailable) {
    Cvar_ForceSet("r_ext_texture_filter_anisotropic", "1");
    // A request of 0 gives the driver's maximum, and a request above the maximum is cut down to
    // it. With the cvar off, the result is 1 whatever was asked for, here 4.
    R_SetTextureAnisotropy(0);
    EXPECT_EQ(textureAnisotropy, glConfig.maxAnisotropy);
    R_SetTextureAnisotropy(1e6f);
    EXPECT_EQ(textureAnisotropy, glConfig.maxAnisotropy);
    Cvar_ForceSet("r_ext_texture_filter_anisotropic", "0");
    R_SetTextureAnisotropy(4);
    EXPECT_EQ(textureAnisotropy, 1.0f);
  }
}

TEST_F(ImageGl, LookupsFindByExactNameAndWarnAboutMixedParameters) {
  // The first two names differ just in case, and their sizes of 4 and 8 show which file was
  // loaded. The third is 6 wide, which is not a power of two.
  comtest::Install().WriteBase("textures/Pic.tga", GreyTga(4, 4, 10));
  comtest::Install().WriteBase("textures/pic.tga", GreyTga(8, 8, 20));
  comtest::Install().WriteBase("textures/odd.tga", GreyTga(6, 4, 30));
  image_t *upper = R_FindOrLoadImage("textures/Pic.tga", 1, 1, GL_REPEAT, 0);
  image_t *lower = R_FindOrLoadImage("textures/pic.tga", 1, 1, GL_REPEAT, 0);
  ASSERT_TRUE(upper && lower);
  EXPECT_NE(upper, lower);
  // The hash ignores case and the file extension and treats a backslash as a slash, so both images
  // share one chain. Comparing the full name exactly is what tells them apart.
  EXPECT_EQ(upper->hashIndex, lower->hashIndex);
  EXPECT_EQ(R_ShaderNameHash("textures\\PIC.jpg"), lower->hashIndex);
  EXPECT_EQ(upper->width, 4);

  Cvar_ForceSet("developer", "1");
  reftest::Printed().clear();
  // The image was loaded with 1, 1 and GL_REPEAT, so all three parameters differ here. The lookup
  // warns about each one but still returns the existing image.
  EXPECT_EQ(R_FindOrLoadImage("textures/pic.tga", 0, 0, GL_CLAMP, 0), lower);
  const std::string printed = reftest::Printed();
  EXPECT_NE(printed.find("WARNING: reused image textures/pic.tga with mixed mipmap parm\n"), std::string::npos);
  EXPECT_NE(printed.find("WARNING: reused image textures/pic.tga with mixed allowPicmip parm\n"), std::string::npos);
  EXPECT_NE(printed.find("WARNING: reused image textures/pic.tga with mixed glWrapClampMode parm\n"), std::string::npos);
  reftest::Printed().clear();
  // The parameters are mixed here too, but a built-in image whose name starts with a star is
  // returned without a warning.
  EXPECT_EQ(R_FindOrLoadImage("*white", 1, 1, GL_CLAMP, 0), tr.whiteImage);
  EXPECT_EQ(reftest::Printed(), "");
  Cvar_ForceSet("developer", "0");

  EXPECT_EQ(R_FindOrLoadImage("textures/odd.tga", 1, 1, GL_REPEAT, 0), nullptr);
  EXPECT_EQ(reftest::Printed(), "^1Image not power of 2 scaled: textures/odd.tga\n");
  EXPECT_EQ(R_FindOrLoadImage("textures/none.tga", 1, 1, GL_REPEAT, 0), nullptr);
  EXPECT_EQ(R_FindOrLoadImage(nullptr, 1, 1, GL_REPEAT, 0), nullptr);
  EXPECT_EQ(R_ImageByIndex(R_GetTextureId("*white")), tr.whiteImage);
  // The id lookup is exact as well: PIC matches neither Pic nor pic, although all three have the
  // same hash.
  EXPECT_EQ(R_GetTextureId("textures/PIC.tga"), -1);
  try {
    // A name of 64 characters is over the limit and must raise a drop error instead of being cut
    // short, which could make two images share a name.
    R_CreateImage(std::string(64, 'n').c_str(), Pixels(1, 1).data(), 1, 1, 0, 0, GL_REPEAT);
    ADD_FAILURE() << "a 64-character name was taken";
  } catch (const reftest::refError &e) {
    EXPECT_EQ(e.kind, ERRK_DROP);
  }
}

TEST_F(ImageGl, InternalImagesHaveTheirPixels) {
  struct internal_t {
    image_t *image;
    const char *name;
    int size;
  };
  const internal_t internals[] = {{tr.defaultImage, "*default", 16}, {tr.whiteImage, "*white", 8},
                                  {tr.identityLightImage, "*identityLight", 8}, {tr.dlightImage, "*dlight", 16},
                                  {tr.fogImage, "*fog", 16}, {tr.scratchImage[31], "*scratch", 16}};
  for (const internal_t &i : internals) {
    ASSERT_NE(i.image, nullptr) << i.name;
    EXPECT_STREQ(i.image->name, i.name);
    EXPECT_EQ(i.image->width, i.size);
  }
  std::vector<byte> px(16 * 16 * 4);
  GL_Bind(tr.defaultImage);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // The index is (row * 16 + column) * 4 + channel. Texel (1, 1) still belongs to the border, so
  // its green is 128, while texel (2, 2) is already inside and has alpha 0.
  EXPECT_EQ(px[(1 * 16 + 1) * 4 + 1], 128);  // border
  EXPECT_EQ(px[(2 * 16 + 2) * 4 + 3], 0);    // inside
  GL_Bind(tr.fogImage);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  EXPECT_EQ(px[(8 * 16 + 0) * 4 + 3], 0);
  // Both factors are 8 / 16 = 0.5 at this texel, so the alpha is 0.25 * 270 = 67.5, cut to 67.
  // Column 0 of the same row has no fog at all.
  EXPECT_EQ(px[(8 * 16 + 8) * 4 + 3], (int)(8 / 16.0f * (8 / 16.0f) * 270));
  EXPECT_EQ(px[(0 * 16 + 15) * 4 + 3], 255);
}

TEST_F(ImageGl, SavedImagesComeBackWithoutTheirFilesAndArePurged) {
  comtest::Install().WriteBase("textures/kept.tga", GreyTga(4, 4, 50));
  comtest::Install().WriteBase("maps/lm_0000.tga", GreyTga(4, 4, 60));
  image_t *kept = R_FindOrLoadImage("textures/kept.tga", 1, 1, GL_REPEAT, 0);
  ASSERT_TRUE(kept && R_FindOrLoadImage("maps/lm_0000.tga", 0, 0, GL_CLAMP, 1));
  const GLuint name = kept->glName;
  // The GL names are noted before the restart and asked about afterwards with glIsTexture, which
  // is false for a deleted name. Textures made during the restart cannot take these names while
  // the old ones still hold them.
  std::vector<GLuint> before;
  for (int i = 0; i < R_ImageCount(); i++) before.push_back(R_ImageByIndex(i)->glName);
  auto alive = [&before] {
    int n = 0;
    for (GLuint t : before) n += glIsTexture(t) ? 1 : 0;
    return n;
  };
  // With both cvars set, Shutdown(0) hands the images over to the saved list, whereas the
  // Shutdown(1) in TearDown ends the renderer fully.
  Cvar_ForceSet("r_cache", "1");
  Cvar_ForceSet("r_cacheShaders", "1");
  re_.Shutdown(0);
  re_.BeginRegistration(&config_);
  EXPECT_EQ(R_SavedImageCount(), (int)before.size());
  EXPECT_EQ(alive(), (int)before.size());  // nothing deleted yet
  // With the files gone, a successful lookup can come from nowhere but the saved images.
  std::remove((comtest::Install().Base() + "/qzmain/textures/kept.tga").c_str());
  std::remove((comtest::Install().Base() + "/qzmain/maps/lm_0000.tga").c_str());
  // Unlike the lookup of live images, the search among saved ones ignores case. The same GL name
  // coming back shows that the texture was taken over and not uploaded again.
  image_t *again = R_FindOrLoadImage("textures/KEPT.tga", 1, 1, GL_REPEAT, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->glName, name);
  EXPECT_TRUE(glIsTexture(name));
  EXPECT_EQ(R_FindOrLoadImage("maps/lm_0000.tga", 0, 0, GL_CLAMP, 1), nullptr);  // never revived
  R_PurgeSavedImages(1);  // the periodic purge: one at a time
  EXPECT_EQ(alive(), (int)before.size() - 1);
  // A count far above the number of saved images empties the list. The revived image has already
  // left it, so its texture survives.
  R_PurgeSavedImages(9999999);
  EXPECT_EQ(R_SavedImageCount(), 0);
  EXPECT_EQ(alive(), 1);           // only the revived image is left
  EXPECT_TRUE(glIsTexture(name));  // live again, not purged
}

TEST_F(ImageGl, ImageListPrintsEveryImageAndTheTotals) {
  Cvar_ForceSet("r_texturebits", "32");
  image_t *image = R_CreateImage("listed", Pixels(4, 2).data(), 4, 2, 0, 0, GL_CLAMP_TO_EDGE);
  reftest::Printed().clear();
  Cmd_ExecuteString("imagelist");
  const std::string &out = reftest::Printed();
  // Searching backwards from position 0 can match nowhere but at the start, so this checks that
  // the output begins with the header.
  EXPECT_EQ(out.rfind("\n      -w-- -h-- -mm- -TMU- GLname -if-- wrap --name-------\n", 0), 0u);
  char line[128];
  // The new image is last in the registry, hence the index R_ImageCount() - 1. Having no mipmaps
  // gives "no", and the 32 texture bits set above give RGB8.
  snprintf(line, sizeof(line), "%4i:    4    2  no    0   %5d RGB8 clmpe listed\n", R_ImageCount() - 1,
           image->glName);
  EXPECT_NE(out.find(line), std::string::npos) << out;
  int texels = 0;
  for (int i = 0; i < R_ImageCount(); i++) texels += R_ImageByIndex(i)->uploadedWidth * R_ImageByIndex(i)->uploadedHeight;
  EXPECT_NE(out.find(" ---------\n " + std::to_string(texels) + " total texels (not including mipmaps)\n " +
                     std::to_string(R_ImageCount()) + " total images\n\n"),
            std::string::npos);
}

class ImagePreload : public ImageGl {
  void BeforeStart() override {
    comtest::Install().WriteBase("textures/early.tga", GreyTga(4, 4, 70));
    // The fields are name, mipmap, allowPicmip and wrap mode; 33071 is GL_CLAMP_TO_EDGE. The blank
    // line and the shorter second entry must do no harm: had that entry won, mipmap would be 1
    // instead of 0.
    comtest::Install().WriteBase("image.cache", "textures/early.tga 0 1 33071 0\n\ntextures/early.tga 1 1\n");
  }
};

TEST_F(ImagePreload, ImageCacheEntriesLoadAtStart) {
  image_t *early = R_FindImage("textures/early.tga");
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->mipmap, 0);
  EXPECT_EQ(early->allowPicmip, 1);
  EXPECT_EQ(early->glWrapClampMode, GL_CLAMP_TO_EDGE);
}

// Draws a frame of three colour bands and returns what GL holds (bottom row first).
std::vector<byte> DrawBands(refexport_t &re) {
  const byte opaque[4] = {255, 255, 255, 255};
  // A single white texel under the name that is registered next, so the colours on screen come
  // from SetColor alone.
  R_CreateImage("bands.tga", opaque, 1, 1, 0, 0, GL_REPEAT);
  const qhandle_t white = re.RegisterShaderNoMip("bands");
  re.BeginFrame(0);
  const float colours[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0.2f, 0.4f, 1, 1}};
  for (int i = 0; i < 3; i++) {
    re.SetColor(colours[i]);
    re.StretchPic(0, i * 80.0f, 320, 80, 0, 0, 1, 1, white);
  }
  // The pictures are only queued until the command list is flushed, and the last batch is still
  // held back until the surface is ended. Reading pixels before both steps could miss bands.
  R_FlushCommandList();
  RB_EndSurface();
  std::vector<byte> px(320 * 240 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 320, 240, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  reftest::Printed().clear();  // what the frame start printed
  return px;
}

TEST_F(ImageGl, ScreenshotsOfAKnownFrameReadBackEqual) {
  const std::vector<byte> frame = DrawBands(re_);
  reftest::SavePng(frame, 320, 240, "screenshot_frame.png");
  // convert reads top row first; the frame is bottom row first.
  std::string top;
  for (int y = 239; y >= 0; y--) top.append((const char *)&frame[(size_t)y * 320 * 4], 320 * 4);

  Cmd_ExecuteString("screenshot myshot");
  EXPECT_EQ(reftest::Printed(), "Wrote screenshots/myshot.tga\n");
  const std::string home = comtest::Install().HomePath("screenshots");
  std::string back = imagetool::ReadBack(home, "myshot.tga");
  ASSERT_EQ(back.size(), top.size());
  EXPECT_TRUE(back == top);  // (no dump of 300 KB on failure)
  // The top band is red, so this pixel also catches a flipped picture or swapped red and blue. The
  // explicit length is needed because the string contains zero bytes.
  EXPECT_EQ(back.substr(0, 4), std::string("\xFF\x00\x00\xFF", 4));

  reftest::Printed().clear();
  Cmd_ExecuteString("screenshotJPEG myshot");
  EXPECT_EQ(reftest::Printed(), "Wrote screenshots/myshot.jpg\n");
  back = imagetool::ReadBack(home, "myshot.jpg");
  ASSERT_EQ(back.size(), top.size());
  int most = 0;
  for (int y = 8; y < 232; y++) {  // away from the band edges, where 4:2:0 chroma blurs
    // Keeps rows 8 to 72 of each 80-row band, for example 88 to 152 in the second one.
    if (y % 80 < 8 || y % 80 > 72) continue;
    for (int x = 0; x < 320 * 4; x++) {
      // Alpha is skipped because JPEG does not store it. The casts to byte matter where char is
      // signed: 255 would otherwise read as -1 and spoil the difference.
      if (x % 4 != 3) most = std::max(most, std::abs((byte)back[y * 1280 + x] - (byte)top[y * 1280 + x]));
    }
  }
  EXPECT_LE(most, 6);

  // A name containing either kind of slash is refused, so a screenshot cannot leave its folder.
  for (const char *bad : {"screenshot ../escape", "screenshot a/b", "screenshotJPEG ..\\x"}) {
    reftest::Printed().clear();
    Cmd_ExecuteString(bad);
    EXPECT_EQ(reftest::Printed(), "ScreenShot: Couldn't create a file\n") << bad;
  }
  EXPECT_FALSE(comtest::Install().HomeExists("escape.tga"));
}

TEST_F(ImageGl, NumberedScreenshotsContinueAfterTheTakenNumbers) {
  // Takes the numbers 0000 to 0041, so the first free one is 0042.
  for (int i = 0; i < 42; i++) {
    char name[64];
    snprintf(name, sizeof(name), "screenshots/shot%04d.tga", i);
    comtest::Install().WriteHome(name, "x");
  }
  DrawBands(re_);
  Cmd_ExecuteString("screenshot silent");
  EXPECT_EQ(reftest::Printed(), "");
  // An 18-byte header and three bytes per pixel, 230418 bytes in all: the TGA is written without
  // alpha.
  EXPECT_EQ(comtest::Install().ReadHome("screenshots/shot0042.tga").size(), 18u + 320 * 240 * 3);
  comtest::Install().WriteHome("screenshots/shot0042.tga", "");  // the counter moved on anyway
  Cmd_ExecuteString("screenshot");
  EXPECT_EQ(reftest::Printed(), "Wrote screenshots/shot0043.tga\n");
  reftest::Printed().clear();
  // The JPEG numbers are counted apart from the TGA ones, so they start at 0000 even though the
  // TGA count has reached 0043.
  Cmd_ExecuteString("screenshotJPEG");
  EXPECT_EQ(reftest::Printed(), "Wrote screenshots/shot0000.jpg\n");
  reftest::Printed().clear();
  Cmd_ExecuteString("screenshot levelshot");
  EXPECT_EQ(reftest::Printed(), "levelshot: no world loaded\n");
}

}  // namespace
