// An MD3 model on real GL (Mesa, offscreen driver) on both GL paths, added
// to a scene and rendered as the client does: drawn with the shader its skin
// names, not its own, and with its projected shadow flattened onto a plane
// behind it. Pixels are read back and saved as PNGs.
#include <gtest/gtest.h>

#include <SDL.h>
#include <glad/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_image.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"
#include "support/ref_support.h"
#include "support/tr_gl_frame.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

const char *const kShaders =
    "models/test/red\n{\ncull none\n{\nmap $whiteimage\nrgbGen const ( 1 0 0 )\n}\n}\n"
    "models/test/green\n{\ncull none\n{\nmap $whiteimage\nrgbGen const ( 0 1 0 )\n}\n}\n"
    "projectionShadow\n{\ncull none\npolygonOffset\ndeformVertexes projectionShadow\n{\nmap $whiteimage\n"
    "blendfunc GL_ZERO GL_ONE_MINUS_SRC_ALPHA\nrgbGen identity\nalphaGen const 0.5\n}\n}\n";

// A 20 x 20 panel facing +z at depth z, its own shader red.
mwMd3_t Panel(float z) {
  mwMd3_t m;
  m.frames.push_back(mwFrame_t{});
  mwVertexSurface_t s;
  s.name = "panel";
  s.shaders = {"models/test/red"};
  s.triangles = {{0, 1, 2}, {0, 2, 3}};
  s.st = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  s.xyz = {{{-10, -10, z}, {10, -10, z}, {10, 10, z}, {-10, 10, z}}};
  s.normals = {{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}};
  m.surfaces.push_back(s);
  return m;
}

struct rgb_t {
  int r, g, b;
};

rgb_t PixelAt(const std::vector<unsigned char> &px, int x, int y) {
  const unsigned char *p = &px[((size_t)(239 - y) * 320 + x) * 4];
  return {p[0], p[1], p[2]};
}

void ExpectColor(const std::vector<unsigned char> &px, int x, int y, rgb_t want, const char *what) {
  const rgb_t got = PixelAt(px, x, y);
  EXPECT_NEAR(got.r, want.r, 3) << what << " at " << x << "," << y;
  EXPECT_NEAR(got.g, want.g, 3) << what << " at " << x << "," << y;
  EXPECT_NEAR(got.b, want.b, 3) << what << " at " << x << "," << y;
}

// The eye at the origin looking down -z (screen right +x, screen up +y), 90
// degrees across 320 x 240, with no world.
refView_t View() {
  refView_t v = reftest::ViewAlongX(0, 0, 0);
  Vec3_Set(v.viewaxis[0], 0, 0, -1);
  Vec3_Set(v.viewaxis[1], -1, 0, 0);
  Vec3_Set(v.viewaxis[2], 0, 1, 0);
  v.time = 1000;
  v.rdflags = RDF_NOWORLDMODEL;
  return v;
}

class ModelGl : public testing::TestWithParam<bool> {};

TEST_P(ModelGl, SkinnedModelAndItsProjectedShadow) {
  const bool glsl = GetParam();
  reftest::UseMesa();
  refexport_t re = reftest::Bind();
  comtest::Install().WriteHome("scripts/modelgl.shader", kShaders);
  const mwBytes_t panel = MW_BuildMD3(Panel(-80));
  comtest::Install().WriteHome("models/gl/panel.md3", std::string(panel.begin(), panel.end()));
  comtest::Install().WriteHome("models/gl/panel.skin", MW_BuildSkin({{"panel", "models/test/green"}}));
  Cvar_ForceSet("r_mode", "0");
  Cvar_ForceSet("r_fullscreen", "0");
  Cvar_ForceSet("r_allowExtensions", glsl ? "1" : "0");
  glconfig_t config;
  re.BeginRegistration(&config);
  ASSERT_EQ(glExtConfig.glPath, glsl ? GLPATH_GLSL : GLPATH_GL11);

  const qhandle_t model = re.RegisterModel("models/gl/panel.md3");
  const qhandle_t skin = re.RegisterSkin("models/gl/panel.skin");
  ASSERT_GT(model, 0) << reftest::Printed();
  ASSERT_GT(skin, 0);
  const byte opaque[4] = {255, 255, 255, 255};
  R_CreateImage("white.tga", opaque, 1, 1, 0, 0, GL_REPEAT);
  const qhandle_t white = re.RegisterShaderNoMip("white");

  // the panel at frame 0 with its shadow cast on the plane z = -90; without
  // a world the entity is lit from the fixed direction (-1 1 1.25)
  refEntity_t e;
  memset(&e, 0, sizeof(e));
  e.hModel = model;
  e.skinHandle = skin;
  for (int k = 0; k < 3; k++) e.axis[k][k] = 1;
  e.shadowHeight = -90;
  Cvar_ForceSet("cg_shadows", "4");
  ASSERT_FALSE(shaderReg.projectionShadowShader->defaultShader);

  re.BeginFrame(0);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  re.SetColor(grey);
  re.StretchPic(0, 0, 320, 240, 0, 0, 1, 1, white);
  re.SetColor(nullptr);
  re.ClearScene();
  re.AddRefEntityToScene(&e);
  const refView_t view = View();
  re.RenderScene(&view);
  R_FlushCommandList();
  if (tess.numIndexes) RB_EndSurface();
  std::vector<unsigned char> px(320 * 240 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 320, 240, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  int front, back;
  re.EndFrame(&front, &back);
  reftest::SavePng(px, 320, 240, std::string("model_skin_shadow_") + (glsl ? "glsl" : "gl11") + ".png");

  // pixels from the top left. The panel: x 140..180, y 100..140. Its shadow
  // moves by (8, -8) to depth 90: x 156..192, y 116..152, behind the panel
  // where they overlap.
  ExpectColor(px, 160, 120, {0, 255, 0}, "panel in the skin's shader");
  ExpectColor(px, 175, 105, {0, 255, 0}, "panel corner");
  ExpectColor(px, 186, 130, {64, 64, 64}, "shadow right of the panel");
  ExpectColor(px, 170, 148, {64, 64, 64}, "shadow below the panel");
  ExpectColor(px, 60, 120, {128, 128, 128}, "background");
  ExpectColor(px, 186, 110, {128, 128, 128}, "above the shadow");
  ExpectColor(px, 130, 120, {128, 128, 128}, "left of the panel");

  Cvar_ForceSet("cg_shadows", "1");
  re.Shutdown(1);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

INSTANTIATE_TEST_SUITE_P(Paths, ModelGl, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &i) { return i.param ? "glsl" : "gl11"; });

}  // namespace
