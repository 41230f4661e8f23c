// The sample player's blob shadow on real GL (Mesa, offscreen driver), on
// both GL paths: the player of the sample content (its three parts, skin,
// ".shadow" file, shadow shader and disc) stands on the white floor of a
// BSP-writer room and is rendered through the front end as the client game
// does. The shadow darkens the floor round its feet; with cg_shadows 0 or
// render flag 0x10 on the legs there is none. Pixels are saved as PNGs.
#include <gtest/gtest.h>

#include <SDL.h>
#include <glad/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "interfaces/trace.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_world.h"
#include "support/ref_support.h"
#include "support/tr_gl_frame.h"
#include "tools/bspwriter/bspwriter.h"

namespace {

const int W = 320, H = 240;

struct rgb_t {
  int r, g, b;
};

// Room A of the two rooms, every brush in flat white.
std::vector<uint8_t> WhiteRooms() {
  bwMap_t m;
  BW_AddTwoRooms(m);
  const int white = BW_AddShader(m, "textures/shadowtest/white", 0, CONTENTS_SOLID);
  for (bwBrush_t &b : m.brushes) {
    if (b.faces) b.shader = white;
  }
  return BW_Build(m);
}

// Grey: the white floor darkened (the player's colours are not grey, the
// black where the room is open is darker).
bool Grey(rgb_t p) {
  return std::abs(p.r - p.g) <= 3 && std::abs(p.g - p.b) <= 3 && p.r < 230 && p.r > 40;
}

class BlobShadowGl : public testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    reftest::UseMesa();
    // before the engine starts, so that its file system finds the archive
    ASSERT_TRUE(InstallSamplePak(comtest::Install()));
    comtest::Install().WriteHome("scripts/shadowtest.shader",
                                 "textures/shadowtest/white\n{\n{\nmap $whiteimage\n}\n}\n");
  }
  void SetUp() override {
    re_ = reftest::Bind();
    Cvar_ForceSet("r_mode", "0");
    Cvar_ForceSet("r_fullscreen", "0");
    Cvar_ForceSet("r_allowExtensions", GetParam() ? "1" : "0");
    Cvar_ForceSet("r_fastsky", "0");
    glconfig_t config;
    re_.BeginRegistration(&config);
    ASSERT_EQ(glExtConfig.glPath, GetParam() ? GLPATH_GLSL : GLPATH_GL11);
    const std::vector<uint8_t> map = WhiteRooms();
    R_LoadWorldFromMemory("maps/shadowtest.bsp", map.data(), (int)map.size());
    ASSERT_NE(worldState.world, nullptr);
    legs_ = re_.RegisterModel("models/players/sample/lower.md3");
    torso_ = re_.RegisterModel("models/players/sample/upper.md3");
    head_ = re_.RegisterModel("models/players/sample/head.md3");
    skin_ = re_.RegisterSkin("models/players/sample/default.skin");
    ASSERT_TRUE(legs_ && torso_ && head_ && skin_) << reftest::Printed();
  }
  void TearDown() override {
    Cvar_ForceSet("cg_shadows", "1");
    R_ClearWorld();
    re_.Shutdown(1);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  refEntity_t Part(qhandle_t model) const {
    refEntity_t e;
    memset(&e, 0, sizeof(e));
    e.reType = RT_MODEL;
    e.hModel = model;
    e.skinHandle = skin_;
    return e;
  }

  // part at parent's tag, as the client game joins the player's parts
  void Attach(refEntity_t *part, const refEntity_t &parent, const char *tag) {
    orientation_t o;
    re_.LerpTag(&o, &parent, tag, 0);
    for (int i = 0; i < 3; i++) {
      part->origin[i] = parent.origin[i];
      for (int k = 0; k < 3; k++) part->origin[i] += o.origin[k] * parent.axis[k][i];
      for (int r = 0; r < 3; r++) {
        part->axis[r][i] = 0;
        for (int k = 0; k < 3; k++) part->axis[r][i] += o.axis[r][k] * parent.axis[k][i];
      }
    }
  }

  // The player at (256 256 24), its feet on the floor, seen from ahead and
  // above; each frame 50 ms after the last.
  std::vector<unsigned char> Draw(int legsRenderfx, const std::string &png) {
    refEntity_t legs = Part(legs_);
    Vec3_Set(legs.origin, 256, 256, 24);
    Vec3_Copy(legs.origin, legs.lightPoint);
    Axis_SetIdentity(legs.axis);
    legs.renderfx = legsRenderfx;
    refEntity_t torso = Part(torso_), head = Part(head_);
    Attach(&torso, legs, "tag_torso");
    Attach(&head, torso, "tag_head");

    refView_t view = reftest::ViewAlongX(176, 256, 104);
    const vector3_t down45 = {1, 0, -1};  // turned down by 45 degrees
    Vec3_NormalizeTo(down45, view.viewaxis[0]);
    Vec3_Cross(view.viewaxis[0], view.viewaxis[1], view.viewaxis[2]);
    view.time = time_ += 50;

    const std::vector<unsigned char> px = reftest::RenderFrame(re_, view, [&] {
      re_.AddRefEntityToScene(&legs);
      re_.AddRefEntityToScene(&torso);
      re_.AddRefEntityToScene(&head);
    });
    reftest::SavePng(px, W, H, png + (GetParam() ? "_glsl.png" : "_gl11.png"));
    return px;
  }

  static rgb_t At(const std::vector<unsigned char> &px, int x, int y) {
    const unsigned char *p = &px[((size_t)(H - 1 - y) * W + x) * 4];
    return {p[0], p[1], p[2]};
  }

  refexport_t re_;
  qhandle_t legs_ = 0, torso_ = 0, head_ = 0, skin_ = 0;
  int time_ = 1000;
};

TEST_P(BlobShadowGl, ThePlayerCastsItsBlobShadowOnTheFloor) {
  // the first frame gives the decal projection a view to cull against
  Draw(0, "blob_shadow_first");
  const std::vector<unsigned char> shadow = Draw(0, "blob_shadow");
  // The feet stand at the middle of the picture, 80 ahead and 80 below the
  // eye: the floor round them is grey, and only there.
  int grey = 0, outside = 0;
  for (int y = 0; y < H; y++) {
    for (int x = 0; x < W; x++) {
      if (!Grey(At(shadow, x, y))) continue;
      grey++;
      if (std::abs(x - W / 2) > 70 || std::abs(y - H / 2) > 50) outside++;
    }
  }
  EXPECT_GE(grey, 300) << "the shadow round the feet";
  EXPECT_EQ(outside, 0) << "grey far from the feet";
  const rgb_t front = At(shadow, W / 2, H / 2 + 25);  // 12 in front of the legs
  EXPECT_TRUE(Grey(front)) << front.r << " " << front.g << " " << front.b;
  EXPECT_LT(front.r, 200) << "the disc darkens the floor";
  const rgb_t floor = At(shadow, W / 2, H - 10);
  EXPECT_GE(floor.r, 250) << "the floor nearer the eye";

  struct noShadow_t {
    const char *name;
    const char *shadows;
    int renderfx;
  };
  const noShadow_t cases[] = {{"blob_shadow_off", "0", 0}, {"blob_shadow_noshadow_flag", "1", RF_NOSHADOW}};
  for (const noShadow_t &c : cases) {
    SCOPED_TRACE(c.name);
    Cvar_ForceSet("cg_shadows", c.shadows);
    const std::vector<unsigned char> px = Draw(c.renderfx, c.name);
    int none = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) none += Grey(At(px, x, y));
    EXPECT_EQ(none, 0);
    EXPECT_GE(At(px, W / 2, H / 2 + 25).r, 250) << "white floor in front of the legs";
    Cvar_ForceSet("cg_shadows", "1");
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, BlobShadowGl, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &i) { return i.param ? "glsl" : "gl11"; });

}  // namespace
