// The sky, GL fog, the view clear, flares and decals on real GL (Mesa, SDL's offscreen
// driver), on both GL paths: views of a BSP-writer world drawn through the
// back end's view command, pixels read back and saved as PNGs; and the
// arithmetic of sky clipping, fog slots and transitions without GL.
#include <gtest/gtest.h>

#include <SDL.h>
#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/mathlib.h"
#include "interfaces/trace.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_decal.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_flares.h"
#include "renderer/tr_fog.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_image.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_sky.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_world.h"
#include "support/ref_support.h"
#include "support/tr_gl_frame.h"
#include "tools/bspwriter/bspwriter.h"

namespace {

// The picture size that r_mode 0 has to give. Pixel positions, the projection and the read-back
// buffer all depend on it.
const int W = 320, H = 240;

struct rgb_t {
  int r, g, b;
};

// Box side colours in image order rt, bk, lf, ft, up, dn.
const rgb_t kBox[6] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

// The expected colours below come from these scripts. One sky has box images and no clouds, the
// other clouds at height 256 and no box; the mist is red and opaque at 128 units; decals and
// flares blend their vertex colour, so a test chooses their colour per draw.
const char *const kScripts =
    "textures/base/wall\n{\n{\nmap $whiteimage\n}\n}\n"
    "textures/test/sky\n{\nsurfaceparm sky\nskyparms env/testbox - -\n}\n"
    "textures/test/cloudsky\n{\nsurfaceparm sky\nskyparms - 256 -\n"
    "{\nmap textures/test/cloud.tga\nblendfunc blend\n}\n}\n"
    "textures/test/mist\n{\nsurfaceparm fog\nsurfaceparm trans\nfogparms ( 1 0 0 ) 128\n}\n"
    "textures/test/sun\n{\n{\nmap $whiteimage\nrgbGen const ( 1 0.5 0 )\n}\n}\n"
    "textures/test/decal\n{\npolygonoffset\n{\nmap $whiteimage\nblendfunc blend\nrgbGen vertex\nalphaGen vertex\n}\n}\n"
    "flareShader\n{\ncull none\n{\nmap $whiteimage\nblendfunc blend\nrgbGen vertex\nalphaGen vertex\n}\n}\n";

// Creates the images the sky scripts name, in memory, so it has to run before a world asks for
// those shaders. One texel per image makes a side a single flat colour, whatever texture
// coordinate is sampled.
void Art() {
  for (int i = 0; i < 6; i++) {
    static const char *const suffix[6] = {"rt", "bk", "lf", "ft", "up", "dn"};
    const byte px[4] = {(byte)kBox[i].r, (byte)kBox[i].g, (byte)kBox[i].b, 255};
    R_CreateImage((std::string("env/testbox_") + suffix[i] + ".tga").c_str(), px, 1, 1, 0, 0, GL_ClampWrapMode());
  }
  // Alpha 128 over the black clear gives 255 * 128 / 255 = 128, the grey expected in the cloud
  // tests.
  const byte cloud[4] = {255, 255, 255, 128};
  R_CreateImage("textures/test/cloud.tga", cloud, 1, 1, 0, 0, 0x2901);
}

// Two rooms whose ceiling is sky; with clouds the floor is cloudy sky too.
std::vector<uint8_t> SkyRooms(bool clouds) {
  bwMap_t m;
  BW_AddTwoRooms(m);
  const int sky = BW_AddShader(m, clouds ? "textures/test/cloudsky" : "textures/test/sky", 0x4, CONTENTS_SOLID);
  // Brush 1 is the first room's ceiling and brush 0 its floor, so these indices depend on the
  // order in which BW_AddTwoRooms adds its brushes.
  m.brushes[1].shader = sky;
  if (clouds) m.brushes[0].shader = sky;
  return BW_Build(m);
}

// Runs a test once per GL path, with the parameter true for GLSL and false for GL 1.1. Tests
// either fill tr.viewParams with SetView and submit surfaces through Draw, bypassing the front
// end, or pass a refView_t to reftest::RenderFrame and go through it. LoadWorld comes first in
// both cases.
class SkyFogGl : public testing::TestWithParam<bool> {
 protected:
  // The scripts and settings must be in place before BeginRegistration, which starts the renderer
  // and reads them.
  void SetUp() override {
    reftest::UseMesa();
    comtest::Install().WriteHome("scripts/skyfog_test.shader", kScripts);
    re = reftest::Bind();
    Cvar_ForceSet("r_mode", "0");
    Cvar_ForceSet("r_fullscreen", "0");
    // Extensions on or off is what selects the path; the assertion after registration confirms
    // that the wanted one was really taken.
    Cvar_ForceSet("r_allowExtensions", GetParam() ? "1" : "0");
    Cvar_ForceSet("r_textureMode", "GL_NEAREST");
    Cvar_ForceSet("r_fastsky", "0");
    Cvar_ForceSet("r_drawSun", "0");
    Cvar_ForceSet("r_flares", "1");
    glconfig_t config;
    re.BeginRegistration(&config);
    ASSERT_EQ(glExtConfig.glPath, GetParam() ? GLPATH_GLSL : GLPATH_GL11);
    // Expected colours are written unscaled, so they hold only when identity light is 1.
    ASSERT_EQ(tr.identityLight, 1.0f);
    Art();
  }
  // The world is released while the renderer still runs. Closing the video subsystem afterwards
  // lets the next test open its own context.
  void TearDown() override {
    R_ClearWorld();
    re.Shutdown(1);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void LoadWorld(const std::vector<uint8_t> &file) {
    R_ClearWorld();
    R_LoadWorldFromMemory("maps/skyfog.bsp", file.data(), (int)file.size());
    ASSERT_NE(worldState.world, nullptr);
  }

  // A view from eye along forward (up is made perpendicular), 90 degrees wide.
  void SetView(const vector3_t eye, const vector3_t forward, const vector3_t upHint) {
    // Cleared completely, so nothing of an earlier view stays, including a far distance that fog
    // had shortened.
    viewParams_t &vp = tr.viewParams;
    memset(&vp, 0, sizeof(vp));
    vector3_t axis[3];
    Vec3_NormalizeTo(forward, axis[0]);
    // Up cross forward gives left: forward (1, 0, 0) with up (0, 0, 1) makes (0, 1, 0). The hint
    // must not be parallel to the view direction or the product is zero, which is why views
    // straight up or down pass north instead.
    Vec3_Cross(upHint, axis[0], axis[1]);
    Vec3_Normalize(axis[1]);
    Vec3_Cross(axis[0], axis[1], axis[2]);
    Vec3_Copy(eye, vp.eye.origin);
    Axis_Copy(axis, vp.eye.axis);
    Vec3_Copy(eye, vp.eye.eyeLocal);
    // World to viewer, stored column by column: the last column moves the eye to the origin,
    // measured along the view axes.
    float viewer[16] = {axis[0][0], axis[1][0], axis[2][0], 0, axis[0][1], axis[1][1], axis[2][1], 0,
                        axis[0][2], axis[1][2], axis[2][2], 0, -Vec3_Dot(eye, axis[0]),
                        -Vec3_Dot(eye, axis[1]), -Vec3_Dot(eye, axis[2]), 1};
    // Turns x ahead, y left, z up into GL's axes, where the view looks along -z. A point 10 ahead,
    // (10, 0, 0), becomes (0, 0, -10).
    static const float flip[16] = {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    float *m = vp.worldFrame.modelView;
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++) {
        m[i * 4 + j] = 0;
        // In column-major terms this is flip times viewer, so a point is first brought into the
        // eye's frame and then has its axes exchanged.
        for (int k = 0; k < 4; k++) m[i * 4 + j] += viewer[i * 4 + k] * flip[k * 4 + j];
      }
    Axis_SetIdentity(vp.worldFrame.axis);
    Vec3_Copy(eye, vp.worldFrame.eyeLocal);
    vp.viewWidth = W;
    vp.viewHeight = H;
    vp.farDistance = 2048;
    const float zNear = 3, zFar = 4096;
    // Dividing by 360 rather than 180 takes half of the angle. tan 45 is 1 and tan 36.87 is 0.75,
    // the ratio of 240 to 320, so pixels are square and a slope of 1 spans 160 of them in both
    // directions. The tests' pixel positions rest on this.
    const float xmax = zNear * tanf(90 * MATH_PI / 360), ymax = zNear * tanf(73.74f * MATH_PI / 360);
    float *p = vp.projection;
    memset(p, 0, sizeof(vp.projection));
    p[0] = zNear / xmax;
    p[5] = zNear / ymax;
    p[10] = -(zFar + zNear) / (zFar - zNear);
    p[11] = -1;
    p[14] = -2 * zFar * zNear / (zFar - zNear);
    vp.sceneNumber = 1;
    vp.frameNumber = frame;
  }

  // Draws the world's surfaces (unless world is false) and the extra ones
  // through one view command, over a picture first cleared to marker.
  std::vector<unsigned char> Draw(const std::string &png, const std::vector<drawSurface_t> &extra = {},
                                  bool world = true, const float *marker = nullptr) {
    std::vector<drawSurface_t> list = extra;
    for (int i = 0; world && i < s_worldData.numSurfaces; i++) {
      worldSurface_t &s = s_worldData.surfaces[i];
      // A surface's data begins with its type. World surfaces that are neither triangles nor grids
      // are left out of the list.
      const int type = *s.data;
      if (type != ST_TRIANGLES && type != ST_GRID) continue;
      // The shader's sorted index fills the bits from 18 up and the fog index starts at bit 2:
      // index 3 in fog 1 gives 3 << 18 | 1 << 2 = 786436.
      list.push_back({(uint32_t)s.shader->sortedIndex << 18 | (uint32_t)s.fog << 2, s.data});
    }
    // With the shader in the high bits, ascending keys put the list in shader order and, within
    // one shader, in fog order.
    std::sort(list.begin(), list.end(), [](const drawSurface_t &a, const drawSurface_t &b) { return a.key < b.key; });
    tr.scene.time = now;
    tr.scene.timeSeconds = now * 0.001f;
    tr.viewParams.frameNumber = frame;
    re.BeginFrame(0);
    // Comes after BeginFrame and before the view command, so whatever the view's own clear leaves
    // alone still shows this colour.
    if (marker) {
      glClearColor(marker[0], marker[1], marker[2], 1);
    } else {
      glClearColor(0, 0, 0, 1);
    }
    glClear(GL_COLOR_BUFFER_BIT);
    // This merely queues the view; the flush executes it, and RB_EndSurface then draws the batch
    // still held in the tessellator. Pixels read before that could miss the last surfaces.
    R_AddDrawSurfCmd(list.data(), (int)list.size());
    R_FlushCommandList();
    RB_EndSurface();
    std::vector<unsigned char> px(W * H * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Read before EndFrame, because the back buffer's contents are not defined once the buffers
    // are swapped.
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    re.EndFrame(nullptr, nullptr);
    reftest::SavePng(px, W, H, png + (GetParam() ? "_glsl.png" : "_gl11.png"));
    return px;
  }

  // The front end's view from (256 256 180) along +x, 90 degrees wide.
  static refView_t AheadView() { return reftest::ViewAlongX(256, 256, 180); }

  refexport_t re;
  // Scene time in milliseconds and the frame number. Draw uses both without advancing them, so
  // tests that need time to pass or a new frame change them themselves.
  int now = 10000;
  int frame = 1;
};

// Counts y from the top, while GL returns the bottom row first. Row 4 is therefore row 235 of the
// buffer, and pixel (160, 4) starts at byte (235 * 320 + 160) * 4 = 301440.
rgb_t At(const std::vector<unsigned char> &px, int x, int y) {
  const unsigned char *p = &px[((size_t)(H - 1 - y) * W + x) * 4];
  return {p[0], p[1], p[2]};
}

void ExpectNear(rgb_t got, rgb_t want, int tolerance, const char *what) {
  EXPECT_NEAR(got.r, want.r, tolerance) << what;
  EXPECT_NEAR(got.g, want.g, tolerance) << what;
  EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

const rgb_t kWhite = {255, 255, 255};

TEST_P(SkyFogGl, SkyBoxShowsWhereTheSkySurfacesAre) {
  LoadWorld(SkyRooms(false));
  const vector3_t eye = {256, 256, 180}, ahead = {1, 0, 0}, up = {0, 0, 1};
  SetView(eye, ahead, up);
  std::vector<unsigned char> px = Draw("sky_ahead");
  // The ray through row 4 rises about 0.72 for each unit ahead, so x stays its largest component
  // and it meets the rt side, not the up side.
  ExpectNear(At(px, W / 2, 4), kBox[0], 2, "sky ahead and above: the rt side");
  ExpectNear(At(px, W / 2, H / 2), kWhite, 2, "the wall ahead");
  ExpectNear(At(px, W / 2, H - 4), kWhite, 2, "the floor");
  EXPECT_EQ(backEnd.skyRenderedThisView, 1);

  const vector3_t overhead = {0, 0, 1}, north = {1, 0, 0};
  SetView(eye, overhead, north);
  px = Draw("sky_overhead");
  ExpectNear(At(px, W / 2, H / 2), kBox[4], 2, "straight up: the up side");
  // Steep enough to look over the wall at the sky, but below 45 degrees, so the -x side is still
  // the one hit.
  const vector3_t back = {-1, 0, 0.8f};
  SetView(eye, back, up);
  px = Draw("sky_behind");
  ExpectNear(At(px, W / 2, H / 2), kBox[2], 2, "behind and above: the lf side");

  // the sun shows in the sky, not without it
  worldState.sunShader = R_FindShader("textures/test/sun", LIGHTMAP_NONE, 1);
  Cvar_ForceSet("r_drawSun", "1");
  // Looking along the sun's direction puts the sun on the centre pixel.
  SetView(eye, worldState.sunDirection, north);
  px = Draw("sky_sun");
  ExpectNear(At(px, W / 2, H / 2), {255, 127, 0}, 2, "the sun");
  Cvar_ForceSet("r_fastsky", "1");
  px = Draw("sky_fast");
  // Fast sky skips the whole sky pass, and the sun goes with it although r_drawSun is still 1.
  EXPECT_EQ(backEnd.skyRenderedThisView, 0);
  ExpectNear(At(px, W / 2, H / 2), {13, 13, 13}, 2, "fast sky: the clear colour, no sun");
  Cvar_ForceSet("r_fastsky", "0");
  Cvar_ForceSet("r_drawSun", "0");
}

TEST_P(SkyFogGl, CloudsCoverTheSidesButTheBottom) {
  LoadWorld(SkyRooms(true));
  const shader_t *sky = R_FindShader("textures/test/cloudsky", LIGHTMAP_NONE, 1);
  ASSERT_TRUE(sky->isSky);
  EXPECT_EQ(sky->sky.cloudHeight, 256);
  EXPECT_EQ(sky->sky.outerbox[0], nullptr) << "no box images: clouds alone";
  const vector3_t eye = {256, 256, 180}, ahead = {1, 0, 0}, up = {0, 0, 1}, north = {1, 0, 0};
  SetView(eye, ahead, up);
  std::vector<unsigned char> px = Draw("clouds_ahead");
  // Exactly half grey also shows that no box side was drawn behind the cloud.
  ExpectNear(At(px, W / 2, 4), {128, 128, 128}, 3, "half-transparent white cloud over black");
  ExpectNear(At(px, W / 2, H / 2), kWhite, 2, "the wall ahead");
  const vector3_t overhead = {0, 0, 1};
  SetView(eye, overhead, north);
  px = Draw("clouds_overhead");
  ExpectNear(At(px, W / 2, H / 2), {128, 128, 128}, 3, "cloud overhead");

  // the floor is sky too: the bottom side has no clouds
  const vector3_t down = {0, 0, -1};
  SetView(eye, down, north);
  px = Draw("clouds_below");
  // Black is the clear colour from Draw, so the sky floor was left undrawn below the viewer.
  ExpectNear(At(px, W / 2, H / 2), {0, 0, 0}, 2, "no cloud below");
}

TEST_P(SkyFogGl, GlFogColoursTheView) {
  LoadWorld(SkyRooms(false));
  const vector3_t eye = {256, 256, 180}, ahead = {1, 0, 0}, up = {0, 0, 1};
  // An end of 0 means no fog at all. The density picks the kind: 2 asks for linear fog, a value
  // below 1 for exponential fog with that density.
  struct fogCase_t {
    const char *name;
    int end;
    float density;
    rgb_t want;
  };
  // the wall is 256 ahead
  const fogCase_t cases[] = {
      {"fog_none", 0, 0, kWhite},
      {"fog_linear", 200, 2, {255, 0, 0}},
      {"fog_linear_far", 1024, 2, {255, 191, 191}},
      {"fog_exp", 5, 0.004f, {255, (int)(255 * expf(-1.024f)), (int)(255 * expf(-1.024f))}},
  };
  // At 256 units, linear fog ending at 200 has covered the wall completely. Ending at 1024 it
  // covers a quarter, leaving 255 * 0.75 = 191 of green and blue. Exponential fog leaves
  // exp(-0.004 * 256) = exp(-1.024), about 0.36 or 91.
  for (const fogCase_t &c : cases) {
    SCOPED_TRACE(c.name);
    R_ResetFogSlot();
    if (c.end) {
      // Storing a fog in the map slot does not show it; the switch command makes it the one in
      // use, with a duration of 0 for at once.
      R_SetFog(FOG_MAP, 0, c.end, 1, 0, 0, c.density);
      R_SetFog(FOG_CMD_SWITCHFOG, FOG_MAP, 0, 0, 0, 0, 0);
    }
    SetView(eye, ahead, up);
    // Must follow SetView, which resets the far distance that this call may shorten, and precede
    // Draw, which uses the fog settings it prepares.
    R_UpdateViewFog(&tr.viewParams.farDistance);
    const std::vector<unsigned char> px = Draw(c.name);
    ExpectNear(At(px, W / 2, H / 2), c.want, 8, "the wall");
  }
  R_ResetFogSlot();
}

// The view's clear, row by row: each view is drawn without surfaces over a
// picture filled with magenta, so it shows the clear colour, or magenta
// where only depth (and stencil) is cleared.
TEST_P(SkyFogGl, TheViewClearFollowsTheFogsAndTheSkyPortal) {
  enum { NONE, LINEAR, EXP, CLEARS };  // a fog slot: none, linear, exponential, linear asking a clear
  struct clearCase_t {
    const char *name;
    bool globalFog, portalSeen;
    int rdflags;
    const char *fastsky, *skybox, *shadows;
    int portalFog, currentFog;
    rgb_t want;
  };
  // The possible sources of the clear have different colours, so the pixel tells which one was
  // used: red for the global fog, green for the current fog, blue for the portal's fog, and dark
  // or grey when no fog decides it.
  const rgb_t marker = {255, 0, 255}, dark = {13, 13, 13}, grey = {128, 128, 128};
  const rgb_t red = {255, 0, 0}, green = {0, 255, 0}, blue = {0, 0, 255};
  const int portal = RDF_SKYBOXPORTAL, linearClear = RDF_LINEAR_FOG_CLEAR;
  const clearCase_t cases[] = {
      {"fast sky", false, false, 0, "1", "1", "1", NONE, NONE, dark},
      {"fast sky, the current fog's colour", false, false, 0, "1", "1", "1", NONE, LINEAR, green},
      {"fast sky, stencil shadows clear no colour", false, false, 0, "1", "1", "2", NONE, LINEAR, marker},
      {"fast sky, no world model", false, false, RDF_NOWORLDMODEL, "1", "1", "1", NONE, LINEAR, marker},
      {"no fast sky", false, false, 0, "0", "1", "1", NONE, LINEAR, marker},
      {"no fast sky, a fog asking a clear", false, false, 0, "0", "1", "1", NONE, CLEARS, green},
      {"the global fog", true, false, 0, "0", "1", "1", NONE, NONE, red},
      {"the global fog, no world model", true, false, RDF_NOWORLDMODEL, "0", "1", "1", NONE, NONE, marker},
      {"portal view, fast sky, its fog", false, true, portal, "1", "1", "1", LINEAR, LINEAR, blue},
      {"portal view, fast sky, the current fog", false, true, portal, "1", "1", "1", NONE, LINEAR, green},
      {"portal view, fast sky, no fog", false, true, portal, "1", "1", "1", NONE, NONE, grey},
      {"portal view, no world model, no fog", false, true, portal | RDF_NOWORLDMODEL, "0", "1", "1", NONE, NONE,
       marker},
      {"portal view, its fog", false, true, portal, "0", "1", "1", LINEAR, NONE, marker},
      {"portal view, its fog asking a clear", false, true, portal, "0", "1", "1", CLEARS, NONE, blue},
      {"into the portal, linear fog, flag 16", false, true, linearClear, "1", "1", "1", NONE, LINEAR, green},
      {"into the portal, density fog, flag 16", false, true, linearClear, "1", "0", "1", NONE, EXP, marker},
      {"into the portal, a fog, no sky box", false, true, 0, "1", "0", "1", NONE, EXP, green},
      {"into the portal, a fog, the sky box", false, true, 0, "1", "1", "1", NONE, LINEAR, marker},
      {"into the portal, no fog, no sky box", false, true, 0, "1", "0", "1", NONE, NONE, grey},
      {"into the portal, no fog, the sky box", false, true, 0, "1", "1", "1", NONE, NONE, marker},
  };
  bwMap_t fogged;
  BW_AddTwoRooms(fogged);
  bwFog_t global;
  global.shader = "textures/test/mist";
  // A fog with brush -1 belongs to no brush and fills the whole map, which makes it the world's
  // global fog.
  global.brush = -1;
  fogged.fogs.push_back(global);
  const std::vector<uint8_t> plain = SkyRooms(false), withFog = BW_Build(fogged);
  const vector3_t eye = {256, 256, 180}, ahead = {1, 0, 0}, up = {0, 0, 1};
  const float magenta[4] = {1, 0, 1, 1};
  for (const clearCase_t &c : cases) {
    SCOPED_TRACE(c.name);
    // The world, settings, flags and fog slots are set again for each row, since they are global
    // and would otherwise carry over from the row before.
    LoadWorld(c.globalFog ? withFog : plain);
    ASSERT_EQ(s_worldData.globalFog >= 0, c.globalFog);
    skyPortalSeen = c.portalSeen;
    Cvar_ForceSet("r_fastsky", c.fastsky);
    Cvar_ForceSet("cg_skybox", c.skybox);
    Cvar_ForceSet("cg_shadows", c.shadows);
    R_ResetFogSlot();
    // Fills a slot directly with a fog of the given kind; NONE leaves it unused as the reset left
    // it. The clear request is written into the slot afterwards because R_SetFog has no argument
    // for it.
    const auto setFog = [](int slot, int kind, float r, float g, float b) {
      if (kind == NONE) return;
      R_SetFog(slot, 0, 1000, r, g, b, kind == EXP ? 0.001f : 2);
      glFog.slots[slot].clearScreen = kind == CLEARS;
    };
    setFog(FOG_PORTALVIEW, c.portalFog, 0, 0, 1);
    setFog(FOG_CURRENT, c.currentFog, 0, 1, 0);
    // FOG_CURRENT was filled by hand instead of through the switch command, so the slot number
    // that says a fog is in use has to be set by hand too.
    if (c.currentFog != NONE) glFog.fogSlot = FOG_MAP;
    SetView(eye, ahead, up);
    tr.scene.rdflags = c.rdflags;
    const std::vector<unsigned char> px = Draw("clear", {}, false, magenta);
    ExpectNear(At(px, W / 2, H / 2), c.want, 2, "the picture");
  }
  // These globals outlive the test, so they are put back for the tests that run after it.
  tr.scene.rdflags = 0;
  skyPortalSeen = 0;
  R_ResetFogSlot();
  Cvar_ForceSet("r_fastsky", "0");
  Cvar_ForceSet("cg_skybox", "1");
  Cvar_ForceSet("cg_shadows", "1");
}

// A sky-portal view on a map without visibility data, two frames running:
// the first finds the visible leaves and keeps them for the later frames,
// which must show the same world.
TEST_P(SkyFogGl, ASkyPortalViewKeepsItsWorldFromFrameToFrame) {
  bwMap_t m;
  BW_AddTwoRooms(m);
  // Without visibility data the view cannot rule out leaves by cluster.
  m.vis = BW_VIS_NONE;
  LoadWorld(BW_Build(m));
  // more inner nodes than the 32 kept, and few enough open leaves (those in
  // a cluster) to keep them all
  const int inner = s_worldData.numDecisionNodes;
  // Inner nodes come first in the node array and leaves follow from numDecisionNodes on. A leaf
  // with a negative cluster is not open space and is not counted.
  int open = 0;
  for (int i = inner; i < s_worldData.numNodes; i++) open += s_worldData.nodes[i].cluster >= 0;
  // These two check the map, not the renderer: if the map writer produced a smaller tree or more
  // open leaves, the comparison below would no longer cover the case it is meant for.
  ASSERT_GT(inner, 32);
  ASSERT_LE(open, 32);
  refView_t view = AheadView();
  view.rdflags = RDF_SKYBOXPORTAL;
  std::vector<unsigned char> frames[2];
  for (int f = 0; f < 2; f++) {
    // Fifty milliseconds apart, so the second is a later frame, while nothing in the scene changes
    // with time.
    view.time = 1000 + 50 * f;
    frames[f] = reftest::RenderFrame(re, view);
    reftest::SavePng(frames[f], W, H,
                     "sky_portal_frame" + std::to_string(f + 1) + (GetParam() ? "_glsl.png" : "_gl11.png"));
  }
  // Keeps two equally empty pictures from passing as a match.
  ExpectNear(At(frames[0], W / 2, H - 4), kWhite, 2, "the floor in the first frame");
  int differing = 0;
  // Three bytes per pixel are compared; alpha is left out.
  for (size_t i = 0; i < frames[0].size(); i += 4) differing += memcmp(&frames[0][i], &frames[1][i], 3) != 0;
  EXPECT_EQ(differing, 0) << "pixels of the second frame unlike the first";
}

// A fog volume in front of the wall, through the front end: what lies in it
// (here the volume's near face and the wall behind it) takes the fog's
// colour, opaque at 128 units; the ceiling above it stays clear.
TEST_P(SkyFogGl, FogVolumeColoursWhatLiesInIt) {
  bwMap_t m;
  BW_AddTwoRooms(m);
  const int mist = BW_AddShader(m, "textures/test/mist", 0, 0x40);
  bwFog_t fog;
  fog.shader = "textures/test/mist";
  // The box begins 144 units ahead of the eye, ends at the wall and has its top at z 192, just
  // above the eye's 180, so the centre ray enters it.
  fog.brush = BW_AddBox(m, {400, 64, 64}, {512, 448, 192}, mist);
  m.fogs.push_back(fog);
  LoadWorld(BW_Build(m));
  // One fog was added but two are counted: index 0 is taken by the entry for surfaces without fog.
  ASSERT_EQ(s_worldData.numFogs, 2);
  refView_t view = AheadView();
  view.time = now;
  const std::vector<unsigned char> px = reftest::RenderFrame(re, view);
  reftest::SavePng(px, W, H, std::string("fog_volume") + (GetParam() ? "_glsl.png" : "_gl11.png"));
  ExpectNear(At(px, W / 2, H / 2), {255, 0, 0}, 8, "the fog 144 ahead and deeper");
  // The ray through row 30 rises about 0.56 per unit ahead, so 144 units out it is near z 260,
  // well over the fog's top at 192.
  ExpectNear(At(px, W / 2, 30), kWhite, 8, "the ceiling above the fog");
}

TEST_P(SkyFogGl, FlaresFadeWithTheirVisibility) {
  LoadWorld(SkyRooms(false));
  const vector3_t eye = {256, 256, 180}, ahead = {1, 0, 0}, up = {0, 0, 1};
  // The corona sits straight ahead of the eye, 144 units away, so its flare covers the centre
  // pixel.
  sceneCorona_t corona = {{400, 256, 180}, {0, 1, 0}, 1, 7, 1};
  tr.scene.coronas = &corona;
  tr.scene.coronaCount = 1;
  struct step_t {
    int dt;
    // A change of visibility counts from one millisecond earlier: the first step shows 5 * 0.001 =
    // 0.005, and 99 ms later it is 5 * 0.1 = 0.5. After 200 more it is held at 1. Hiding it starts
    // at 0.995, falls to 0.495 after another 100 ms and ends at 0.
    int visible;
    float intensity;
  };
  // fade 5: a fifth of a second each way
  const step_t steps[] = {{0, 1, 0.005f}, {99, 1, 0.5f}, {200, 1, 1}, {100, 0, 0.995f}, {100, 0, 0.495f}, {200, 0, 0}};
  int active = 0;
  for (const step_t &s : steps) {
    now += s.dt;
    frame++;
    corona.visible = s.visible;
    SetView(eye, ahead, up);
    const std::vector<unsigned char> px = Draw("flare_" + std::to_string(now));
    SCOPED_TRACE(now);
    // A green flare blended over white leaves green at 255 and takes red and blue away: at
    // intensity 0.5 they drop to 127.
    const int g = 255, rb = (int)(255 * (1 - s.intensity));
    ExpectNear(At(px, W / 2, H / 2), {rb, g, rb}, 3, "the flare over the white wall");
    active = 0;
    for (flareSlot_t *f = flares.active; f; f = f->next) active++;
  }
  EXPECT_EQ(active, 0) << "a faded-out flare goes back to the pool";

  // a first add while hidden is released at once; behind the eye adds nothing
  corona.visible = 0;
  frame++;
  Draw("flare_hidden");
  EXPECT_EQ(flares.active, nullptr);
  corona.visible = 1;
  // The eye is at x 256 looking along +x, so x 100 lies behind it.
  Vec3_Set(corona.origin, 100, 256, 180);
  frame++;
  Draw("flare_behind");
  EXPECT_EQ(flares.active, nullptr) << "a visible corona behind the eye is not tracked";
  // The scene points at this test's local corona, so the pointer is dropped before the corona goes
  // out of scope.
  tr.scene.coronas = nullptr;
  tr.scene.coronaCount = 0;
}

// Takes a decal by hand through the steps the front end would run: project, cull the projectors,
// cut the decal onto the surfaces, emit it, and draw it.
TEST_P(SkyFogGl, DecalsDrawOnTheFloor) {
  LoadWorld(SkyRooms(false));
  RE_ClearDecals();
  tr.scene.time = now;
  R_ClearFrameDecals();
  const vector3_t eye = {256, 256, 180}, down = {0, 0, -1}, north = {1, 0, 0};
  SetView(eye, down, north);
  // A 64-unit square centred under the eye, projected straight down with a reach of 16, so the
  // decal lands on the centre pixel.
  vector3_t quad[4] = {{224, 224, 8}, {224, 288, 8}, {288, 288, 8}, {288, 224, 8}};
  const float projection[4] = {0, 0, -1, 16}, red[4] = {1, 0, 0, 1};
  const qhandle_t shader = re.RegisterShader("textures/test/decal");
  ASSERT_GT(shader, 0);
  RE_ProjectDecal(shader, 4, quad, projection, red, 5000, 0);
  R_FrustumCullProjectors();
  for (int i = 0; i < s_worldData.numSurfaces; i++)
    R_DecalOntoSurface(&decalScene.projectors[0], &s_worldData.surfaces[i], &s_worldData.brushModels[0]);
  // No walk of the world has marked surfaces for this view, so they are marked as seen here;
  // decals are emitted for surfaces seen in the current view.
  for (int i = 0; i < s_worldData.numSurfaces; i++) s_worldData.surfaces[i].lastView = tr.viewCount;
  R_EmitDecalSurfaces(&s_worldData.brushModels[0]);
  ASSERT_GE(decalScene.numDecals, 1);
  std::vector<drawSurface_t> decals;
  for (int i = 0; i < decalScene.numDecals; i++) {
    // Fog bits stay 0 in this key. The entry points at the decal's own surface type, which tells
    // the back end how to draw it.
    decals.push_back({(uint32_t)R_GetShaderByHandle(shader)->sortedIndex << 18, &decalScene.decals[i].surfaceType});
  }
  const std::vector<unsigned char> px = Draw("decal_floor", decals);
  ExpectNear(At(px, W / 2, H / 2), {255, 0, 0}, 2, "the decal");
  ExpectNear(At(px, 10, 10), kWhite, 2, "the floor beside it");
  R_ClearFrameDecals();
}

// Two frames through the front end: the sky over the wall, a corona fading
// in, and a decal projected in the first frame that stays on the wall.
TEST_P(SkyFogGl, ThroughTheFrontEnd) {
  LoadWorld(SkyRooms(false));
  refView_t view = AheadView();
  const qhandle_t decal = re.RegisterShader("textures/test/decal");
  ASSERT_GT(decal, 0);
  std::vector<unsigned char> px;
  // The frames are 300 ms apart, longer than the fifth of a second a corona needs, so it is at
  // full strength in the second picture.
  for (int t : {1000, 1300}) {
    view.time = t;
    px = reftest::RenderFrame(re, view, [&] {
      const vector3_t corona = {400, 300, 200};  // 144 ahead, 44 left, 20 up: pixel (111, 98)
      re.AddCoronaToScene(corona, 0, 1, 0, 1, 3, 1);
      if (t == 1000) {
        // One point with a zero direction, unlike the quad of the previous test, marks a box
        // reaching 16 units around the spot. The spot is 2 units in front of the wall at x 512, so
        // the wall is within reach.
        const vector3_t spot = {510, 256, 150};
        const float cube[4] = {0, 0, 0, 16}, red[4] = {1, 0, 0, 1};
        re.ProjectDecal(decal, 1, &spot, cube, red, 5000, 0);
      }
    });
    reftest::SavePng(px, W, H, "front_end_" + std::to_string(t) + (GetParam() ? "_glsl.png" : "_gl11.png"));
    SCOPED_TRACE(t);
    ExpectNear(At(px, W / 2, 4), kBox[0], 2, "the sky above the wall");
    // Row 140 meets the wall near z 147, inside the 16 units around z 150. Row 200 meets it near z
    // 51, far below the decal.
    const rgb_t spot = At(px, W / 2, 140);
    EXPECT_GT(spot.r, 200) << "the decal on the wall";
    EXPECT_LT(spot.g, 60);
    ExpectNear(At(px, W / 2, 200), kWhite, 2, "the wall below the decal");
  }
  // At 144 ahead, 44 to the left is 160 * 44 / 144, about 49 pixels left of column 160, and 20 up
  // is about 22 rows above row 120.
  ExpectNear(At(px, 111, 98), {0, 255, 0}, 3, "the corona, faded in");
}

INSTANTIATE_TEST_SUITE_P(Paths, SkyFogGl, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "glsl" : "gl11"; });

// ------------------------------------------------------------- without GL

void ResetSkyBox() {
  // Minimums above maximums mean an empty side; the first point clipped onto a side turns them
  // round, and that is what MarkedSides looks for.
  for (int i = 0; i < 6; i++) {
    sky.sky_mins[0][i] = sky.sky_mins[1][i] = 9999;
    sky.sky_maxs[0][i] = sky.sky_maxs[1][i] = -9999;
  }
}

std::vector<int> MarkedSides() {
  std::vector<int> sides;
  for (int i = 0; i < 6; i++)
    if (sky.sky_mins[0][i] <= sky.sky_maxs[0][i]) sides.push_back(i);
  return sides;
}

TEST(SkyClip, TrianglesMarkTheSidesTheyCross) {
  reftest::Bind();
  struct caseRow_t {
    const char *name;
    float points[3][3];
    std::vector<int> sides;
  };
  // Points are directions from the eye. These side numbers belong to the clipping and differ from
  // the image order in kBox: side 2 is the one toward +y, where (60, 100, -10) has its largest
  // component, while image 2 is seen toward -x.
  const caseRow_t cases[] = {
      {"overhead", {{-10, -10, 100}, {10, -10, 100}, {0, 10, 100}}, {4}},
      {"ahead", {{100, -10, -10}, {100, 10, -10}, {100, 0, 10}}, {0}},
      {"across the plane between sides 0 and 2", {{100, 60, -10}, {60, 100, -10}, {80, 80, 10}}, {0, 2}},
      {"below", {{-10, -10, -100}, {10, -10, -100}, {0, 10, -100}}, {5}},
  };
  for (const caseRow_t &c : cases) {
    SCOPED_TRACE(c.name);
    // The extents accumulate from polygon to polygon, so they are emptied before each row.
    ResetSkyBox();
    ClipSkyPolygon(3, c.points[0], 0);
    EXPECT_EQ(MarkedSides(), c.sides);
  }
  ResetSkyBox();
  float many[63][3] = {};
  // The renderer's error call arrives here as an exception, so the line after the clipping is
  // reached only if 63 points were accepted.
  try {
    ClipSkyPolygon(63, many[0], 0);
    ADD_FAILURE() << "63 points were clipped";
  } catch (const reftest::refError &e) {
    EXPECT_STREQ(e.what(), "ClipSkyPolygon: MAX_CLIP_VERTS");
  }
}

TEST(FogSlots, SetSwitchAndTransitions) {
  reftest::Bind();
  R_Register();
  // Half identity light makes the scaling visible: a red of 1 is stored as 0.5, while alpha stays
  // 1.
  tr.identityLight = 0.5f;
  R_ResetFogSlot();
  R_SetFog(3, 100, 2000, 1, 0, 0, 2);
  const fogSettings_t &s3 = glFog.slots[3];
  EXPECT_TRUE(s3.inUse);
  EXPECT_EQ(s3.mode, GL_LINEAR);
  EXPECT_TRUE(s3.linear);
  EXPECT_FALSE(s3.exponential);
  EXPECT_EQ(s3.start, 100);
  EXPECT_EQ(s3.end, 2000);
  // The 2 passed in just selects linear fog; the density stored for it is 1.
  EXPECT_EQ(s3.density, 1);
  EXPECT_EQ(s3.color[0], 0.5f);
  EXPECT_EQ(s3.color[3], 1);
  // With start, end and density all 0 the slot is given up.
  R_SetFog(3, 0, 0, 0, 0, 0, 0);
  EXPECT_FALSE(glFog.slots[3].inUse);
  // Slot numbers outside the table are ignored on both ends.
  R_SetFog(99, 1, 1, 0, 0, 0, 0);
  R_SetFog(-1, 1, 1, 0, 0, 0, 0);
  R_SetFog(FOG_CMD_SWITCHFOG, 3, 100, 0, 0, 0, 0);  // not in use: ignored
  EXPECT_EQ(R_FogSlot(), 0);
  // Back to 1, so the 0.5 expected below can come only from blending and not from light scaling.
  tr.identityLight = 1;

  // a linear switch over 1000 ms at 5000, seen at 5500: half way
  R_SetFog(FOG_MAP, 0, 1000, 0, 0, 0, 2);
  R_SetFog(FOG_CMD_SWITCHFOG, FOG_MAP, 0, 0, 0, 0, 0);
  float far = 4000;
  // This update makes the map fog current, so the later switch has something to blend from.
  tr.scene.time = 4000;
  R_UpdateViewFog(&far);
  R_SetFog(6, 200, 3000, 1, 1, 1, 2);
  tr.scene.time = 5000;
  R_SetFog(FOG_CMD_SWITCHFOG, 6, 1000, 0, 0, 0, 0);
  EXPECT_EQ(R_FogSlot(), 6);
  tr.scene.time = 5500;
  far = 4000;
  R_UpdateViewFog(&far);
  const fogSettings_t &cur = glFog.slots[FOG_CURRENT];
  // Half way from 0 to 200 is 100, from 1000 to 3000 is 2000, and from black to white is 0.5. The
  // far distance of 4000 is then pulled in to the fog's end.
  EXPECT_FLOAT_EQ(cur.start, 100);
  EXPECT_FLOAT_EQ(cur.end, 2000);
  EXPECT_FLOAT_EQ(cur.color[0], 0.5f);
  EXPECT_FLOAT_EQ(far, 2000) << "a linear fog ends the view";
  // The blend ended at 6000, so the target's own values apply.
  tr.scene.time = 7000;
  far = 1000;
  R_UpdateViewFog(&far);
  EXPECT_FLOAT_EQ(cur.end, 3000);
  EXPECT_FLOAT_EQ(far, 1000) << "a nearer far distance stays";

  // linear to exponential: at once, and the pending blend is dropped
  R_SetFog(5, 0, 5, 0, 0, 1, 0.01f);
  R_SetFog(FOG_CMD_SWITCHFOG, 5, 1000, 0, 0, 0, 0);
  tr.scene.time = 7100;
  far = 4000;
  R_UpdateViewFog(&far);
  EXPECT_TRUE(cur.exponential);
  EXPECT_FLOAT_EQ(cur.density, 0.01f);
  EXPECT_FLOAT_EQ(cur.color[2], 1);
  EXPECT_EQ(glFog.slots[FOG_TARGET].blendEnd, 0);
  // Exponential fog has no distance at which it closes the view, so the far distance is left
  // alone.
  EXPECT_FLOAT_EQ(far, 4000);
  R_ResetFogSlot();

  // the world's global fog moves to RE_SetGlobalFog's colour and depth
  shader_t fogShader = {};
  fogShader.fogParms.color[0] = 1;
  fogShader.fogParms.depthForOpaque = 100;
  worldFog_t fogs[2] = {};
  fogs[1].shader = &fogShader;
  // Clears before the fields are filled in, since it would wipe them otherwise. The fogs and their
  // shader are locals, which is why the world is cleared again at the end of the test.
  R_ClearWorld();
  s_worldData.fogs = fogs;
  s_worldData.numFogs = 2;
  s_worldData.globalFog = 1;
  s_worldData.globalOriginalFog[0] = 1;
  s_worldData.globalOriginalFog[3] = 100;
  worldState.world = &s_worldData;
  tr.scene.time = 1000;
  // Runs from time 1000 to 2000, from red with depth 100 to blue with depth 300. At 1500 red and
  // blue are both 0.5 and the depth is 200.
  RE_SetGlobalFog(0, 1000, 0, 0, 1, 300);
  tr.scene.time = 1500;
  R_UpdateViewFog(&far);
  EXPECT_FLOAT_EQ(fogShader.fogParms.color[0], 0.5f);
  EXPECT_FLOAT_EQ(fogShader.fogParms.color[2], 0.5f);
  EXPECT_FLOAT_EQ(fogShader.fogParms.depthForOpaque, 200);
  tr.scene.time = 2001;
  R_UpdateViewFog(&far);
  EXPECT_FLOAT_EQ(fogShader.fogParms.color[2], 1);
  EXPECT_FLOAT_EQ(fogShader.fogParms.depthForOpaque, 300);
  EXPECT_EQ(s_worldData.globalFogTransEndTime, 0) << "the transition is over";
  // The packed colour follows the blended one: red is the lowest byte, so opaque blue has alpha
  // and blue, the two high bytes, at 255.
  EXPECT_EQ(fogShader.fogParms.colorInt, 0xFFFF0000u);
  RE_SetGlobalFog(1, 0, 0, 0, 0, 0);  // back to the map's own fog at once
  EXPECT_FLOAT_EQ(fogShader.fogParms.color[0], 1);
  EXPECT_FLOAT_EQ(fogShader.fogParms.color[2], 0);
  // The texture scale is recomputed with the depth: 1 / 100 for the map's original 100 units.
  EXPECT_FLOAT_EQ(fogShader.fogParms.tcScale, 0.01f);
  R_ClearWorld();
  R_UnregisterCommands();
}

}  // namespace
