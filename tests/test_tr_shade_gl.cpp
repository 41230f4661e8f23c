// Shaders drawn on real GL (Mesa, offscreen) through the view-surfaces
// command on both GL paths, with pixels read back: multi-stage shaders,
// blend modes, alpha tests, depth functions, texture modifiers at two
// times, the entity surfaces that draw at once (beam, debug axis), and the
// debug normals and entity light.
#include <gtest/gtest.h>

#include <SDL.h>
#include <glad/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_image.h"
#include "renderer/tr_scene.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_surface.h"
#include "renderer/tr_tess.h"
#include "support/ref_support.h"

namespace {

constexpr int W = 320, H = 240;

// The shaders of the cases, read from the install's scripts folder.
const char *const kScripts = R"(
shade/stages {
  nomipmaps
  { map $whiteimage
    rgbGen const ( 1 1 0 ) }
  { map shade/grey.tga
    blendfunc filter
    rgbGen identity }
}
shade/pair {
  nomipmaps
  { map shade/quads.tga
    rgbGen identity }
  { map shade/grey.tga
    blendfunc GL_DST_COLOR GL_ZERO
    rgbGen identity }
}
shade/add {
  { map $whiteimage
    blendfunc add
    rgbGen const ( 0.5 0 0 ) }
}
shade/blend {
  { map $whiteimage
    blendfunc blend
    rgbGen const ( 1 0 0 )
    alphaGen const 0.5 }
}
shade/ge128 {
  nomipmaps
  { map shade/halfalpha.tga
    alphaFunc GE128
    rgbGen const ( 0 0 1 ) }
}
shade/lt128 {
  nomipmaps
  { map shade/halfalpha.tga
    alphaFunc LT128
    rgbGen const ( 0 0 1 ) }
}
shade/green {
  { map $whiteimage
    rgbGen const ( 0 1 0 ) }
}
shade/equal {
  { map $whiteimage
    depthfunc equal
    rgbGen const ( 1 0 1 ) }
}
shade/scroll {
  nomipmaps
  { map shade/quads.tga
    tcMod scroll 0.5 0
  }
}
shade/rotate {
  nomipmaps
  { map shade/quads.tga
    tcMod rotate 90
  }
}
shade/entity {
  { map $whiteimage }
}
shade/lightmapscaled {
  nomipmaps
  { map $lightmap
    rgbGen identity }
  { map shade/quads.tga
    blendfunc filter
    rgbGen identity
    tcMod scale 2 2
  }
}
shade/lightmapthird {
  nomipmaps
  { map $lightmap
    rgbGen identity }
  { map shade/quads.tga
    blendfunc filter
    rgbGen identity
    tcMod scale 2 2
  }
  { map $whiteimage
    blendfunc filter
    tcMod scale 1 1
  }
}
)";

struct rgb_t {
  int r, g, b;
};

// A rectangle in view coordinates: x and y from the window centre, z
// toward the eye; its shader made for a lightmap when one is given.
struct quad_t {
  const char *shader;
  float x0, y0, x1, y1, z;
  int lightmap = LIGHTMAP_2D;
};

// A window pixel (bottom-left origin) and the colour it must hold.
struct probe_t {
  int x, y;
  rgb_t want;
};

struct shadeCase_t {
  const char *name;
  float time;
  std::vector<quad_t> quads;
  std::vector<probe_t> probes;
};

const rgb_t kBackground = {64, 64, 64};

// Left half and right half of the window's middle row.
constexpr int LX = 100, RX = 220, MY = 120;
// Quadrants of a quad over the whole middle: texel rows of shade/quads.
constexpr int QL = 100, QR = 220, QB = 80, QT = 160;

const shadeCase_t kCases[] = {
    {"OpaqueThenFilter", 0, {{"shade/stages", -120, -60, 120, 60, 0}},
     {{LX, MY, {128, 128, 0}}, {LX, 20, kBackground}}},
    {"CollapsedOrTwoPassPair", 0, {{"shade/pair", -120, -60, 120, 60, 0}},
     {{QL, QB, {128, 0, 0}}, {QR, QB, {0, 128, 0}}, {QL, QT, {0, 0, 128}}, {QR, QT, {128, 128, 128}}}},
    {"AddOntoTheBackground", 0, {{"shade/add", -120, -60, 120, 60, 0}}, {{LX, MY, {191, 64, 64}}}},
    {"AlphaBlend", 0, {{"shade/blend", -120, -60, 120, 60, 0}}, {{LX, MY, {159, 32, 32}}}},
    {"AlphaTestGE128", 0, {{"shade/ge128", -120, -60, 120, 60, 0}},
     {{LX, MY, kBackground}, {RX, MY, {0, 0, 255}}}},
    {"AlphaTestLT128", 0, {{"shade/lt128", -120, -60, 120, 60, 0}},
     {{LX, MY, {0, 0, 255}}, {RX, MY, kBackground}}},
    // Green on the left writes depth; the magenta sheet passes only where
    // its depth equals the stored one.
    {"DepthEqual", 0, {{"shade/green", -120, -60, 0, 60, 0}, {"shade/equal", -120, -60, 120, 60, 0}},
     {{LX, MY, {255, 0, 255}}, {RX, MY, kBackground}}},
    // Less-or-equal: a sheet behind the green stays hidden where green is.
    {"DepthLessOrEqual", 0, {{"shade/green", -120, -60, 0, 60, 5}, {"shade/stages", -120, -60, 120, 60, -5}},
     {{LX, MY, {0, 255, 0}}, {RX, MY, {128, 128, 0}}}},
    {"ScrollAtTimeZero", 0, {{"shade/scroll", -120, -80, 120, 80, 0}},
     {{QL, QB, {255, 0, 0}}, {QR, QB, {0, 255, 0}}}},
    {"ScrollAfterOneSecond", 1, {{"shade/scroll", -120, -80, 120, 80, 0}},
     {{QL, QB, {0, 255, 0}}, {QR, QB, {255, 0, 0}}}},
    {"RotateAfterOneSecond", 1, {{"shade/rotate", -120, -80, 120, 80, 0}},
     {{QL, QB, {0, 0, 255}}, {QR, QB, {255, 0, 0}}, {QL, QT, {255, 255, 255}}, {QR, QT, {0, 255, 0}}}},
    // The texture paired with the lightmap keeps its own modifier when the
    // pair collapses onto two units, also with a further stage after it:
    // scaled twice, the texture repeats in each quadrant of the quad.
    {"LightmapPairKeepsItsScale", 0, {{"shade/lightmapscaled", -120, -80, 120, 80, 0, 0}},
     {{70, 60, {255, 0, 0}}, {130, 60, {0, 255, 0}}, {70, 100, {0, 0, 255}}}},
    {"LightmapPairBeforeAThirdStage", 0, {{"shade/lightmapthird", -120, -80, 120, 80, 0, 0}},
     {{70, 60, {255, 0, 0}}, {130, 60, {0, 255, 0}}, {70, 100, {0, 0, 255}}}},
};

// 2x2 quadrants (red, green / blue, white; first row at t = 0), a 2x1
// alpha split (transparent left), a half grey and a white lightmap 0.
void CreateImages() {
  const byte quads[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  R_CreateImage("shade/quads.tga", quads, 2, 2, 0, 0, GL_REPEAT);
  const byte half[8] = {255, 255, 255, 0, 255, 255, 255, 255};
  R_CreateImage("shade/halfalpha.tga", half, 2, 1, 0, 0, GL_REPEAT);
  const byte grey[4] = {128, 128, 128, 255};
  R_CreateImage("shade/grey.tga", grey, 1, 1, 0, 0, GL_REPEAT);
  const byte white[4] = {255, 255, 255, 255};
  R_SetLightmapImage(0, R_CreateImage("*lightmap0", white, 1, 1, 0, 0, GL_CLAMP_TO_EDGE));
}

class ShadeGl : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    reftest::UseMesa();
    re_ = reftest::Bind();
    comtest::Install().WriteBase("scripts/shade.shader", kScripts);
    BeforeStart();
    Cvar_ForceSet("r_mode", "0");
    Cvar_ForceSet("r_fullscreen", "0");
    Cvar_ForceSet("r_allowExtensions", GetParam() ? "1" : "0");
    Cvar_ForceSet("r_textureMode", "GL_NEAREST");
    Cvar_ForceSet("r_fastsky", "0");
    // llvmpipe's anisotropic filter mixes texels even when magnifying.
    Cvar_ForceSet("r_ext_texture_filter_anisotropic", "0");
    glconfig_t config;
    re_.BeginRegistration(&config);
    ASSERT_EQ(glExtConfig.glPath, GetParam() ? GLPATH_GLSL : GLPATH_GL11);
    CreateImages();
  }
  void TearDown() override {
    re_.Shutdown(1);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  virtual void BeforeStart() {}

  shader_t *Shader(const char *name, int lightmap = LIGHTMAP_2D) {
    reftest::Printed().clear();
    const qhandle_t h = lightmap >= 0 ? R_RegisterShaderName(name, lightmap, 1) : re_.RegisterShader(name);
    EXPECT_GT(h, 0) << name << ": " << reftest::Printed();
    return R_GetShaderByHandle(h);
  }

  // One view at the given time: window-sized orthographic projection with
  // depth 0..100 in front of the eye; the world frame moves the origin to
  // the window centre and 50 units in front of the eye.
  std::vector<byte> Draw(float time, std::vector<drawSurface_t> &surfs) {
    memset(&tr.scene, 0, sizeof(tr.scene));
    tr.scene.time = static_cast<int>(time * 1000);
    tr.scene.timeSeconds = time;
    viewParams_t &vp = tr.viewParams;
    memset(&vp, 0, sizeof(vp));
    vp.viewWidth = W;
    vp.viewHeight = H;
    float *p = vp.projection;
    p[0] = 2.0f / W, p[5] = 2.0f / H, p[10] = -2.0f / 100, p[14] = -1, p[15] = 1;
    float *m = vp.worldFrame.modelView;
    m[0] = m[5] = m[10] = m[15] = 1;
    m[12] = 0.5f, m[13] = 0.5f, m[14] = -50;  // pixel centres on whole coordinates
    vp.eye = vp.worldFrame;
    glClearColor(0.25f, 0.25f, 0.25f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    R_AddDrawSurfCmd(surfs.data(), static_cast<int>(surfs.size()));
    R_FlushCommandList();
    std::vector<byte> px(W * H * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }

  static rgb_t At(const std::vector<byte> &px, int x, int y) {
    const byte *c = &px[(static_cast<size_t>(y) * W + x) * 4];
    return {c[0], c[1], c[2]};
  }

  static std::string Path() { return GetParam() ? "glsl" : "gl11"; }

  refexport_t re_;
};

std::string Describe(rgb_t c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

bool Near(rgb_t a, rgb_t b) { return abs(a.r - b.r) <= 2 && abs(a.g - b.g) <= 2 && abs(a.b - b.b) <= 2; }

TEST_P(ShadeGl, StagesBlendTestAndMoveAsTheirScriptsSay) {
  // Sorted places move as shaders register: keys are made after all of them.
  std::vector<shader_t *> shaders;
  for (const shadeCase_t &c : kCases) {
    for (const quad_t &q : c.quads) shaders.push_back(Shader(q.shader, q.lightmap));
  }
  if (GetParam()) {
    EXPECT_NE(Shader("shade/pair")->multitextureEnv, 0) << "the pair collapses on two units";
    for (const char *name : {"shade/lightmapscaled", "shade/lightmapthird"}) {
      EXPECT_NE(Shader(name, 0)->multitextureEnv, 0) << name << ": the lightmap pair collapses";
    }
  }
  size_t next = 0;
  for (const shadeCase_t &c : kCases) {
    std::vector<polyVert_t> verts(c.quads.size() * 4);
    std::vector<srfPoly_t> polys(c.quads.size());
    std::vector<drawSurface_t> surfs(c.quads.size());
    for (size_t i = 0; i < c.quads.size(); i++) {
      const quad_t &q = c.quads[i];
      // Clockwise on the window: front-sided shaders cull GL front faces.
      const float corner[4][4] = {{q.x0, q.y0, 0, 0}, {q.x0, q.y1, 0, 1}, {q.x1, q.y1, 1, 1}, {q.x1, q.y0, 1, 0}};
      for (int k = 0; k < 4; k++) {
        polyVert_t &v = verts[i * 4 + k];
        v.xyz[0] = corner[k][0], v.xyz[1] = corner[k][1], v.xyz[2] = q.z;
        v.st[0] = corner[k][2], v.st[1] = corner[k][3];
        memset(v.modulate, 255, 4);
      }
      polys[i] = {ST_POLY, 0, 0, 4, &verts[i * 4]};
      surfs[i].key = static_cast<uint32_t>(shaders[next++]->sortedIndex) << SORT_SHADER_SHIFT;
      surfs[i].surface = &polys[i].surfaceType;
    }
    const std::vector<byte> px = Draw(c.time, surfs);
    reftest::SavePng(px, W, H, std::string("shade_") + c.name + "_" + Path() + ".png");
    for (const probe_t &p : c.probes) {
      const rgb_t got = At(px, p.x, p.y);
      EXPECT_TRUE(Near(got, p.want)) << c.name << " at " << p.x << "," << p.y << ": got " << Describe(got)
                                     << ", want " << Describe(p.want);
    }
  }
}

// Beams and the debug axis draw at once around the entity's frame origin
// (the window centre here): the beam adds red along its direction, the
// axis draws red along x and green along y.
TEST_P(ShadeGl, BeamAndDebugAxisDrawAtOnce) {
  shader_t *sh = Shader("shade/entity");
  struct entityCase_t {
    const char *name;
    int reType;
    std::vector<probe_t> probes;
  } cases[] = {
      {"Beam", RT_BEAM, {{160 + 40, 120, {255, 64, 64}}, {160 - 20, 120, kBackground}, {160 + 40, 140, kBackground}}},
      {"DebugAxis", 0, {{160 + 8, 120, {255, 0, 0}}, {160, 120 + 8, {0, 255, 0}}, {160 + 20, 120, kBackground}}},
  };
  for (const entityCase_t &c : cases) {
    memset(&backEnd.worldEntity, 0, sizeof(backEnd.worldEntity));
    backEnd.worldEntity.ref.reType = c.reType;
    backEnd.worldEntity.ref.previousOrigin[0] = 80;  // the beam runs along +x
    int32_t entitySurface = ST_ENTITY;
    std::vector<drawSurface_t> surfs = {{static_cast<uint32_t>(sh->sortedIndex) << SORT_SHADER_SHIFT, &entitySurface}};
    const std::vector<byte> px = Draw(0, surfs);
    reftest::SavePng(px, W, H, std::string("shade_") + c.name + "_" + Path() + ".png");
    for (const probe_t &p : c.probes) {
      const rgb_t got = At(px, p.x, p.y);
      EXPECT_TRUE(Near(got, p.want)) << c.name << " at " << p.x << "," << p.y << ": got " << Describe(got)
                                     << ", want " << Describe(p.want);
    }
  }
  memset(&backEnd.worldEntity, 0, sizeof(backEnd.worldEntity));
}

// r_shownormals 1 draws a line along each vertex normal, r_normallength
// long; 2 draws the current entity's light instead: a point at its origin in
// the ambient colour and a line 32 long along its (renormalised) direction in
// the directed colour.
TEST_P(ShadeGl, NormalsAndEntityLightShowOverTheSurface) {
  shader_t *sh = Shader("shade/green");
  drawVert_t verts[3] = {};
  const float corner[3][2] = {{-60, -20}, {-60, 20}, {-20, 0}};  // clockwise on the window
  for (int i = 0; i < 3; i++) {
    verts[i].xyz[0] = corner[i][0], verts[i].xyz[1] = corner[i][1];
    verts[i].normal[0] = 1;
  }
  int32_t indexes[3] = {0, 1, 2};
  srfTriangles_t soup = {};
  soup.head.surfaceType = ST_TRIANGLES;
  soup.numIndexes = 3, soup.indexes = indexes, soup.numVerts = 3, soup.verts = verts;
  memset(&backEnd.worldEntity, 0, sizeof(backEnd.worldEntity));
  Vec3_Set(backEnd.worldEntity.ambient, 0, 0, 255);
  Vec3_Set(backEnd.worldEntity.directed, 255, 255, 0);
  Vec3_Set(backEnd.worldEntity.lightDirection, 2, 0, 0);
  Cvar_ForceSet("r_normallength", "40");
  R_FlushCommandList();  // the picture queued at registration, drawn before normals show
  if (tess.numIndexes) RB_EndSurface();
  const rgb_t white = {255, 255, 255}, blue = {0, 0, 255}, yellow = {255, 255, 0};
  struct normalsCase_t {
    const char *value;
    std::vector<probe_t> probes;
  } cases[] = {
      // from (-20, 0) to (20, 0) and from (-60, 20) to (-20, 20)
      {"1", {{170, 120, white}, {120, 140, white}, {170, 130, kBackground}, {130, 120, {0, 255, 0}}}},
      {"2", {{160, 122, blue}, {180, 120, yellow}, {200, 120, kBackground}, {120, 140, kBackground}}},
  };
  for (const normalsCase_t &c : cases) {
    Cvar_ForceSet("r_shownormals", c.value);
    std::vector<drawSurface_t> surfs = {{static_cast<uint32_t>(sh->sortedIndex) << SORT_SHADER_SHIFT, &soup.head.surfaceType}};
    const std::vector<byte> px = Draw(0, surfs);
    reftest::SavePng(px, W, H, std::string("shade_normals") + c.value + "_" + Path() + ".png");
    for (const probe_t &p : c.probes) {
      const rgb_t got = At(px, p.x, p.y);
      EXPECT_TRUE(Near(got, p.want)) << "r_shownormals " << c.value << " at " << p.x << "," << p.y << ": got "
                                     << Describe(got) << ", want " << Describe(p.want);
    }
  }
  Cvar_ForceSet("r_shownormals", "0");
  memset(&backEnd.worldEntity, 0, sizeof(backEnd.worldEntity));
}

// "shader.cache" names register at start as entity shaders; a name too long
// for a shader is passed over.
class ShaderPreload : public ShadeGl {
  void BeforeStart() override {
    comtest::Install().WriteBase("shader.cache",
                                 "shade/green\n  shade/add\t" + std::string(70, 'x') + "\nshade/none\n");
  }
};

TEST_P(ShaderPreload, ShaderCacheNamesRegisterAtStart) {
  for (const char *name : {"shade/green", "shade/add"}) {
    const shader_t *sh = R_FindShaderByName(name);
    EXPECT_FALSE(sh->defaultShader) << name;
    EXPECT_TRUE(sh->explicitlyDefined) << name;
    EXPECT_EQ(sh->lightmapIndex, LIGHTMAP_NONE) << name;
  }
  // A listed name without script or image still reserves its slot.
  EXPECT_STREQ(R_FindShaderByName("shade/none")->name, "shade/none");
  for (int i = 0; i < shaderReg.numShaders; i++) EXPECT_NE(shaderReg.shaders[i]->name[0], 'x');
}

INSTANTIATE_TEST_SUITE_P(Paths, ShaderPreload, testing::Values(false),
                         [](const testing::TestParamInfo<bool> &) { return std::string("gl11"); });

INSTANTIATE_TEST_SUITE_P(Paths, ShadeGl, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "glsl" : "gl11");
                         });

}  // namespace
