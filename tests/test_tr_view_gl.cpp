// Views of maps from the BSP writer on real GL (Mesa), pixels read back
// and saved: rooms seen through an open area portal and hidden behind a
// closed one, a dynamic light brightening the walls, a mirror showing what
// stands behind the eye, the map loaded again after a restart, an inline
// model drawn by its entity, and a mark across a floor and a curve.
#include <gtest/gtest.h>

#include <SDL.h>
#include <glad/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/mathlib.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_image.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_world.h"
#include "interfaces/trace.h"
#include "support/ref_support.h"
#include "support/temp_install.h"
#include "tools/bspwriter/bspwriter.h"

namespace {

enum { W = 320, H = 240 };

struct rgb_t {
  int r, g, b;
};

// The rooms map: room A (x 0..512) and room B (x 576..1088) see each other
// through the doorway with its area portal; a red block stands in B in line
// with the doorway, a blue block and a mirror in A.
std::vector<uint8_t> RoomsMap() {
  bwMap_t m;
  BW_AddTwoRooms(m);
  m.visRows = {{0, 1}, {0, 1}};
  const int red = BW_AddShader(m, "textures/test/red", 0, CONTENTS_SOLID);
  const int blue = BW_AddShader(m, "textures/test/blue", 0, CONTENTS_SOLID);
  const int mirror = BW_AddShader(m, "textures/test/mirror", 0, CONTENTS_SOLID);
  BW_AddBox(m, {800, 216, 24}, {900, 296, 104}, red);
  BW_AddBox(m, {400, 100, 24}, {440, 180, 104}, blue);
  BW_AddBox(m, {0, 128, 16}, {24, 384, 112}, mirror);
  return BW_Build(m);
}

void Image(const char *name, byte r, byte g, byte b) {
  const byte px[4] = {r, g, b, 255};
  R_CreateImage(name, px, 1, 1, 0, 0, GL_REPEAT);
}

class ViewGl : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    reftest::UseMesa();
    re_ = reftest::Bind();
    Cvar_ForceSet("r_mode", "0");
    Cvar_ForceSet("r_fullscreen", "0");
    Cvar_ForceSet("r_allowExtensions", GetParam() ? "1" : "0");
    Cvar_ForceSet("r_fastsky", "0");
    Cvar_ForceSet("r_noportals", "0");
    Cvar_ForceSet("r_dynamiclight", "1");
    comtest::Install().WriteBase("scripts/viewtest.shader",
                                 "textures/test/mirror\n{\n\tportal\n\t{\n\t\tmap $whiteimage\n"
                                 "\t\tblendfunc GL_ZERO GL_ONE\n\t\tdepthWrite\n\t}\n}\n");
    re_.BeginRegistration(&config_);
    CreateArt();
    Image("white2d.tga", 255, 255, 255);
    black_ = re_.RegisterShaderNoMip("white2d");
    LoadMap();
  }
  void LoadMap() {
    const std::vector<uint8_t> map = Map();
    R_LoadWorldFromMemory("maps/rooms.bsp", map.data(), (int)map.size());
    ASSERT_NE(worldState.world, nullptr);
  }
  virtual std::vector<uint8_t> Map() { return RoomsMap(); }
  virtual void CreateArt() {
    Image("textures/base/wall.tga", 128, 128, 128);
    Image("textures/test/red.tga", 255, 0, 0);
    Image("textures/test/blue.tga", 0, 0, 255);
  }
  void TearDown() override {
    re_.Shutdown(1);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  static refView_t View(float x, float y, float z, bool backwards) {
    refView_t v;
    memset(&v, 0, sizeof(v));
    v.width = W;
    v.height = H;
    v.fov_x = 90;
    v.fov_y = 73.739795f;
    v.vieworg[0] = x, v.vieworg[1] = y, v.vieworg[2] = z;
    const float s = backwards ? -1.0f : 1.0f;
    v.viewaxis[0][0] = s;
    v.viewaxis[1][1] = s;
    v.viewaxis[2][2] = 1;
    v.time = 1000;
    return v;
  }

  // Renders one frame of the view and returns the pixels (bottom row first).
  std::vector<byte> Draw(const refView_t &view, const char *png) {
    re_.BeginFrame(0);
    const float black[4] = {0, 0, 0, 1};
    re_.SetColor(black);
    re_.StretchPic(0, 0, W, H, 0, 0, 1, 1, black_);
    re_.SetColor(nullptr);
    re_.RenderScene(&view);
    R_FlushCommandList();
    if (tess.numIndexes) RB_EndSurface();
    std::vector<byte> px(W * H * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    re_.EndFrame(nullptr, nullptr);
    re_.ClearScene();
    reftest::SavePng(px, W, H, std::string(png) + (GetParam() ? "_glsl" : "_gl11") + ".png");
    return px;
  }

  static rgb_t At(const std::vector<byte> &px, int x, int y) {
    const byte *p = &px[((size_t)(H - 1 - y) * W + x) * 4];
    return {p[0], p[1], p[2]};
  }

  refexport_t re_;
  glconfig_t config_;
  qhandle_t black_ = 0;
};

TEST_P(ViewGl, ClosedAreaPortalHidesTheRoomBehindIt) {
  refView_t view = View(300, 256, 64, false);
  const std::vector<byte> open = Draw(view, "view_area_open");
  const rgb_t block = At(open, W / 2, H / 2);
  EXPECT_GT(block.r, 100) << "the red block in room B through the doorway";
  EXPECT_LT(block.g, 40);
  const rgb_t wall = At(open, 20, H / 2);
  EXPECT_GT(wall.r, 30) << "room A's middle wall";
  EXPECT_NEAR(wall.r, wall.b, 4);

  view.areamask[0] = 1 << 1;  // area 1 (room B) closed off
  const std::vector<byte> closed = Draw(view, "view_area_closed");
  const rgb_t hidden = At(closed, W / 2, H / 2);
  EXPECT_LT(hidden.r, 10) << "nothing of room B is drawn";
  EXPECT_LT(hidden.g + hidden.b, 20);
  const rgb_t stillWall = At(closed, 20, H / 2);
  EXPECT_NEAR(stillWall.r, wall.r, 2);
}

// A restart rewinds the hunk the world lived on: the map loads again and
// draws as before, with no "redundantly load" refusal.
TEST_P(ViewGl, RestartThenLoadTheMapAgain) {
  const refView_t view = View(300, 256, 64, false);
  const rgb_t before = At(Draw(view, "view_before_restart"), W / 2, H / 2);
  EXPECT_GT(before.r, 100) << "the red block in room B";
  re_.Shutdown(0);
  re_.BeginRegistration(&config_);
  EXPECT_EQ(worldState.world, nullptr) << "no world survives the restart";
  EXPECT_FALSE(worldState.loaded);
  Image("white2d.tga", 255, 255, 255);
  black_ = re_.RegisterShaderNoMip("white2d");
  CreateArt();
  ASSERT_NO_FATAL_FAILURE(LoadMap());
  const rgb_t after = At(Draw(view, "view_after_restart"), W / 2, H / 2);
  EXPECT_NEAR(after.r, before.r, 2);
  EXPECT_NEAR(after.g, before.g, 2);
  EXPECT_NEAR(after.b, before.b, 2);
}

TEST_P(ViewGl, DynamicLightBrightensTheWallsItReaches) {
  const refView_t view = View(300, 256, 64, false);
  const std::vector<byte> dark = Draw(view, "view_light_off");
  const vector3_t origin = {440, 256, 64};
  re_.AddLightToScene(origin, 300, 1, 0, 0, 1, 0, 0);
  const std::vector<byte> lit = Draw(view, "view_light_on");
  const rgb_t before = At(dark, 40, H / 2), after = At(lit, 40, H / 2);
  EXPECT_GT(after.b, before.b + 20) << "the middle wall near the light";
  EXPECT_NEAR(after.r, before.r, 3) << "a blue light adds no red";
  const rgb_t farBefore = At(dark, W / 2, H / 2), farAfter = At(lit, W / 2, H / 2);
  EXPECT_NEAR(farAfter.b, farBefore.b, 3) << "the block in room B is out of reach";
}

TEST_P(ViewGl, MirrorShowsWhatStandsBehindTheEye) {
  const refView_t view = View(300, 140, 64, true);  // looking at the mirror on A's -x wall
  refEntity_t camera;
  memset(&camera, 0, sizeof(camera));
  camera.reType = RT_PORTALSURFACE;
  camera.origin[0] = camera.previousOrigin[0] = 24;
  camera.origin[1] = camera.previousOrigin[1] = 256;
  camera.origin[2] = camera.previousOrigin[2] = 64;

  Cvar_ForceSet("r_noportals", "1");
  const std::vector<byte> plain = Draw(view, "view_mirror_off");
  const rgb_t without = At(plain, W / 2, H / 2);
  EXPECT_LT(without.b, 20) << "the mirror keeps what was under it";

  Cvar_ForceSet("r_noportals", "0");
  re_.AddRefEntityToScene(&camera);
  reftest::Printed().clear();
  const std::vector<byte> mirrored = Draw(view, "view_mirror_on");
  EXPECT_NE(reftest::Printed().find("WARNING: recursive mirror/portal found\n"), std::string::npos)
      << "the mirror seen again inside its own view is not recursed into";
  const rgb_t reflection = At(mirrored, W / 2, H / 2);
  EXPECT_GT(reflection.b, 100) << "the blue block behind the eye, seen in the mirror";
  EXPECT_LT(reflection.r, 40);
  const rgb_t wall = At(mirrored, 4, 4);
  EXPECT_GT(wall.r, 30) << "the wall around the mirror";
}

INSTANTIATE_TEST_SUITE_P(Paths, ViewGl, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &i) { return i.param ? "glsl" : "gl11"; });

}  // namespace

namespace {

// The red block of room B as inline model 1: drawn only by an entity that
// names "*1", at the entity's origin.
class BrushEntityGl : public ViewGl {
 protected:
  std::vector<uint8_t> Map() override {
    bwMap_t m;
    BW_AddTwoRooms(m);
    m.visRows = {{0, 1}, {0, 1}};
    const int red = BW_AddShader(m, "textures/test/red", 0, CONTENTS_SOLID);
    BW_AddBox(m, {800, 216, 24}, {900, 296, 104}, red, 1);
    return BW_Build(m);
  }
};

TEST_P(BrushEntityGl, InlineModelDrawsThroughItsModelSlot) {
  const refView_t view = View(300, 256, 64, false);
  const rgb_t alone = At(Draw(view, "brush_entity_none"), W / 2, H / 2);
  EXPECT_LT(alone.r, alone.b + 10) << "no block without its entity";

  const qhandle_t model = re_.RegisterModel("*1");
  ASSERT_GT(model, 0);
  vector3_t mins, maxs;
  re_.ModelBounds(model, mins, maxs);
  EXPECT_EQ(mins[0], 800);
  EXPECT_EQ(maxs[2], 104);
  refEntity_t e;
  memset(&e, 0, sizeof(e));
  e.reType = RT_MODEL;
  e.hModel = model;
  for (int k = 0; k < 3; k++) e.axis[k][k] = 1;
  re_.AddRefEntityToScene(&e);
  const rgb_t drawn = At(Draw(view, "brush_entity_at_origin"), W / 2, H / 2);
  EXPECT_GT(drawn.r, 100) << "the block where its entity stands";
  EXPECT_LT(drawn.g, 40);

  e.origin[1] = 120;  // moved aside: the doorway's centre is clear again
  re_.AddRefEntityToScene(&e);
  const rgb_t moved = At(Draw(view, "brush_entity_moved"), W / 2, H / 2);
  EXPECT_NEAR(moved.r, alone.r, 3);
  EXPECT_NEAR(moved.b, alone.b, 3);
}

INSTANTIATE_TEST_SUITE_P(Paths, BrushEntityGl, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &i) { return i.param ? "glsl" : "gl11"; });

}  // namespace

namespace {

// The sample map "rooms" as the content build made it: its loose files
// (map, shader script, textures) copied into the test install.
class SampleRoomsGl : public ViewGl {
 protected:
  void SetUp() override {
    const std::string stage = std::string(VUMA_BUILD_DIR) + "/sample/content/stage";
    for (const char *rel : {"scripts/rooms.shader", "scripts/players.shader", "models/players/sample/lower.md3",
                            "models/players/sample/default.skin", "textures/base/wall.tga", "textures/base/curve.tga",
                            "textures/base/door.tga", "textures/liquids/water.tga",
                            "textures/sky/clouds.tga", "textures/base/mirror.tga"}) {
      std::ifstream in(stage + "/" + rel, std::ios::binary);
      ASSERT_TRUE(in.good()) << rel;
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      comtest::Install().WriteBase(rel, bytes);
    }
    std::ifstream map(stage + "/maps/rooms.bsp", std::ios::binary);
    map_.assign(std::istreambuf_iterator<char>(map), std::istreambuf_iterator<char>());
    ASSERT_FALSE(map_.empty());
    ViewGl::SetUp();
  }
  std::vector<uint8_t> Map() override { return map_; }
  void CreateArt() override {}  // the map's own textures
  std::vector<uint8_t> map_;
};

TEST_P(SampleRoomsGl, LightmappedRoomsSkylightAndWater) {
  ASSERT_GT(worldState.numLightmaps, 0);
  ASSERT_GT(s_worldData.numFogs, 1);
  // room A towards the doorway: brick walls under the lightmap
  const std::vector<byte> a = Draw(View(120, 256, 96, false), "sample_rooms_a");
  const rgb_t wall = At(a, 30, H / 2);
  EXPECT_GT(wall.r, wall.b + 10) << "bricks";
  EXPECT_GT(wall.r, 20);
  // room B from its corner, looking up at the skylight
  refView_t up = View(1000, 480, 64, false);
  up.viewaxis[0][0] = 0, up.viewaxis[0][2] = 1;  // forward: up
  up.viewaxis[2][0] = -1, up.viewaxis[2][2] = 0;
  const std::vector<byte> b = Draw(up, "sample_rooms_sky");
  bool skyBlue = false;
  for (int x = 0; x < W && !skyBlue; x += 8) {
    for (int y = 0; y < H && !skyBlue; y += 8) {
      const rgb_t p = At(b, x, y);
      skyBlue = p.b > p.r + 40;
    }
  }
  EXPECT_TRUE(skyBlue) << "the skylight's clouds";
}

// The sample player's legs with its skin stand before the door, in the
// skin's blue.
TEST_P(SampleRoomsGl, SamplePlayerIsDrawnWithItsSkin) {
  refEntity_t legs;
  memset(&legs, 0, sizeof(legs));
  legs.reType = RT_MODEL;
  legs.hModel = re_.RegisterModel("models/players/sample/lower.md3");
  legs.skinHandle = re_.RegisterSkin("models/players/sample/default.skin");
  ASSERT_GT(legs.hModel, 0);
  ASSERT_GT(legs.skinHandle, 0);
  legs.origin[0] = 420, legs.origin[1] = 256, legs.origin[2] = 64;
  for (int k = 0; k < 3; k++) legs.axis[k][k] = 1;
  re_.AddRefEntityToScene(&legs);
  const rgb_t px = At(Draw(View(300, 256, 64, false), "sample_player_legs"), W / 2, H / 2 + 10);
  EXPECT_GT(px.b, px.r + 100) << "the legs' blue";
}

// The pool in room B seen from the spawn point beside it, over one period
// of its wave: the water over the pool's floor stays blue at every phase.
TEST_P(SampleRoomsGl, PoolStaysBlueThroughItsWave) {
  refView_t v = View(832, 400, 50, false);
  v.viewaxis[0][0] = 0, v.viewaxis[0][1] = -1;  // forward: -y
  v.viewaxis[1][0] = 1, v.viewaxis[1][1] = 0;
  for (int t = 0; t < 2000; t += 250) {
    SCOPED_TRACE(t);
    v.time = 1000 + t;
    const std::vector<byte> px = Draw(v, ("sample_pool_" + std::to_string(t)).c_str());
    for (int y : {160, 180, 200}) {
      const rgb_t p = At(px, W / 2, y);
      EXPECT_GT(p.b, p.r + 60) << "water at row " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, SampleRoomsGl, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &i) { return i.param ? "glsl" : "gl11"; });

}  // namespace

namespace {

// Room A with a flat curved patch 8 above its floor (x 100..200, y 214..314),
// facing up, seen from above; the marks shader draws each fragment in its
// vertex colour.
class MarksGl : public ViewGl {
 protected:
  void SetUp() override {
    comtest::Install().WriteBase("scripts/markstest.shader",
                                 "marks/red\n{\n\tpolygonOffset\n\t{\n\t\tmap $whiteimage\n\t\trgbGen vertex\n\t}\n}\n");
    ViewGl::SetUp();
  }
  std::vector<uint8_t> Map() override {
    bwMap_t m;
    BW_AddTwoRooms(m);
    const int curve = BW_AddShader(m, "textures/test/curve", 0, CONTENTS_SOLID);
    std::vector<bwVec3_t> pts;
    for (int j = 0; j < 3; j++)
      for (int i = 0; i < 3; i++) pts.push_back({100.0 + 50 * i, 214.0 + 50 * j, 8});
    BW_AddPatch(m, 3, 3, pts, curve);
    return BW_Build(m);
  }
  void CreateArt() override {
    ViewGl::CreateArt();
    Image("textures/test/curve.tga", 0, 255, 0);
  }
  // Eye 150 above the floor at (200, 264), looking down with +x up the window.
  static refView_t Down() {
    refView_t v = View(200, 264, 150, false);
    memset(v.viewaxis, 0, sizeof(v.viewaxis));
    v.viewaxis[0][2] = -1;
    v.viewaxis[1][1] = 1;
    v.viewaxis[2][0] = 1;
    return v;
  }
};

// One request marks the floor and the curve alike: a square across the
// curve's edge, projected along the normal both share.
TEST_P(MarksGl, OneMarkCoversFloorAndCurve) {
  const refView_t view = Down();
  Draw(view, "marks_none");  // marks the leaves the search walks
  const vector3_t quad[4] = {{180, 244, 4}, {220, 244, 4}, {220, 284, 4}, {180, 284, 4}};
  const vector3_t projection = {0, 0, 40};
  std::vector<float> points(5 * 256);
  std::vector<markFragment_t> frags(64);
  const int count = re_.MarkFragments(0, quad, projection, 256, points.data(), 64, frags.data());
  ASSERT_GT(count, 0);
  const qhandle_t red = re_.RegisterShader("marks/red");
  bool onCurve = false;
  for (int f = 0; f < count; f++) {
    std::vector<polyVert_t> verts(abs(frags[f].numPoints));
    for (size_t i = 0; i < verts.size(); i++) {
      const float *p = &points[(frags[f].firstPoint + i) * 5];
      Vec3_Copy(p, verts[i].xyz);
      onCurve |= fabsf(p[2] - 8) < 0.5f;
      const byte colour[4] = {255, 0, 0, 255};
      memcpy(verts[i].modulate, colour, 4);
    }
    re_.AddPolyToScene(red, (int)verts.size(), verts.data());
  }
  EXPECT_TRUE(onCurve) << "fragments on the curve";
  const std::vector<byte> px = Draw(view, "marks_floor_and_curve");
  // 10 units either side of the curve's edge: curve below the window centre, floor above it
  for (int y : {131, 109}) {
    const rgb_t p = At(px, W / 2, y);
    EXPECT_GT(p.r, 150) << "the mark at row " << y;
    EXPECT_LT(p.g, 60) << "the mark at row " << y;
  }
  const rgb_t curve = At(px, W / 2, 154);  // 30 units along the curve: past the mark
  EXPECT_GT(curve.g, 100) << "the curve beside the mark";
  EXPECT_LT(curve.r, 60);
}

INSTANTIATE_TEST_SUITE_P(Paths, MarksGl, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &i) { return i.param ? "glsl" : "gl11"; });

}  // namespace
