// Software rasteriser of the console window, checked pixel by pixel on
// hand-built draw lists, and the SDL side of its back end.
#include "platform/softrast.h"

#include "support/sdl_leak_suppressions.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <vector>

namespace {

// Dear ImGui colour words: red in the low byte.
constexpr ImU32 Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }
// Framebuffer words: blue in the low byte.
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

struct Canvas {
  int w, h;
  std::vector<uint32_t> px;
  Canvas(int w_, int h_, uint32_t fill = 0) : w(w_), h(h_), px((size_t)w_ * h_, fill) {}
  softFramebuffer_t fb() { return {px.data(), w, h}; }
  uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
};

struct Mesh {
  std::vector<ImDrawVert> v;
  std::vector<ImDrawIdx> i;
  ImDrawCmd cmd;
  Mesh(float cx0 = -1e4f, float cy0 = -1e4f, float cx1 = 1e4f, float cy1 = 1e4f) {
    cmd.ClipRect = ImVec4(cx0, cy0, cx1, cy1);
  }
  int vert(float x, float y, ImU32 col, float u = 0, float uv = 0) {
    ImDrawVert d;
    d.pos = ImVec2(x, y);
    d.uv = ImVec2(u, uv);
    d.col = col;
    v.push_back(d);
    return (int)v.size() - 1;
  }
  void tri(int a, int b, int c) {
    i.push_back((ImDrawIdx)a);
    i.push_back((ImDrawIdx)b);
    i.push_back((ImDrawIdx)c);
  }
  // As Dear ImGui emits rectangles: corners a b c d clockwise, (0,1,2)(0,2,3).
  void rect(float x0, float y0, float x1, float y1, ImU32 col, ImVec2 uv0, ImVec2 uv1) {
    const int a = vert(x0, y0, col, uv0.x, uv0.y), b = vert(x1, y0, col, uv1.x, uv0.y);
    const int c = vert(x1, y1, col, uv1.x, uv1.y), d = vert(x0, y1, col, uv0.x, uv1.y);
    tri(a, b, c);
    tri(a, c, d);
  }
  void draw(Canvas &cv) {
    cmd.ElemCount = (unsigned)i.size();
    softFramebuffer_t fb = cv.fb();
    SoftRast_RenderDrawCommand(&fb, v.data(), (int)v.size(), i.data(), &cmd);
  }
};

// 4x4 texture of Dear ImGui-order words; white texel at (0.5/4, 0.5/4).
struct Texture {
  std::vector<uint32_t> words;
  SDL_Surface *surf;
  explicit Texture(const std::vector<uint32_t> &w) : words(w) {
    surf = SDL_CreateRGBSurfaceFrom(words.data(), 4, 4, 32, 16, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
  }
  ~Texture() { SDL_FreeSurface(surf); }
  ImVec2 white() const { return ImVec2(0.5f / 4, 0.5f / 4); }
};

const ImVec2 kNoUV(0.125f, 0.125f);  // the white texel of a 4x4 texture

int CountWhere(const Canvas &cv, uint32_t value) {
  int n = 0;
  for (uint32_t p : cv.px) n += p == value;
  return n;
}

TEST(SoftRastFill, OpaqueRectangleCoversExactlyItsPixels) {
  Canvas cv(12, 12);
  Mesh m;
  m.rect(2, 3, 6, 8, Rgba(10, 20, 30, 255), kNoUV, kNoUV);
  m.draw(cv);
  for (int y = 0; y < 12; y++)
    for (int x = 0; x < 12; x++) {
      const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
      EXPECT_EQ(cv.at(x, y), inside ? Argb(255, 10, 20, 30) : 0u) << x << "," << y;
    }
}

TEST(SoftRastFill, IntegerBlendOfHalfRedOverBlue) {
  Canvas cv(4, 4, Argb(255, 0, 0, 255));
  Mesh m;
  m.rect(0, 0, 4, 4, Rgba(255, 0, 0, 128), kNoUV, kNoUV);
  m.draw(cv);
  const uint32_t p = cv.at(1, 1);
  EXPECT_EQ((p >> 16) & 0xFF, 128u);
  EXPECT_EQ((p >> 8) & 0xFF, 0u);
  EXPECT_EQ(p & 0xFF, 127u);
  EXPECT_EQ(CountWhere(cv, p), 16);
}

TEST(SoftRastFill, ClipRectangleAndFramebufferEdges) {
  struct Case {
    const char *name;
    float rx0, ry0, rx1, ry1;
    ImVec4 clip;
    int x0, y0, x1, y1;  // expected covered pixels, exclusive end; x0 == x1 when none
  } cases[] = {
      {"inside clip", 1, 1, 5, 5, ImVec4(0, 0, 10, 10), 1, 1, 5, 5},
      {"clipped right and bottom", 1, 1, 9, 9, ImVec4(0, 0, 4, 6), 1, 1, 4, 6},
      {"clipped left and top", 0, 0, 6, 6, ImVec4(3, 2, 10, 10), 3, 2, 6, 6},
      {"entirely outside clip", 6, 6, 9, 9, ImVec4(0, 0, 5, 5), 0, 0, 0, 0},
      {"past the framebuffer", -5, -5, 20, 20, ImVec4(-100, -100, 100, 100), 0, 0, 10, 10},
  };
  for (const Case &c : cases) {
    Canvas cv(10, 10);
    Mesh m(c.clip.x, c.clip.y, c.clip.z, c.clip.w);
    m.rect(c.rx0, c.ry0, c.rx1, c.ry1, Rgba(255, 255, 255, 255), kNoUV, kNoUV);
    m.draw(cv);
    for (int y = 0; y < 10; y++)
      for (int x = 0; x < 10; x++) {
        const bool in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        ASSERT_EQ(cv.at(x, y), in ? 0xFFFFFFFFu : 0u) << c.name << " at " << x << "," << y;
      }
  }
}

// A rectangle whose corners differ in colour takes the triangle path; both
// triangles together must give the same pixels as the fill.
TEST(SoftRastTriangle, SplitRectangleMatchesFill) {
  Canvas fill(10, 10), tris(10, 10);
  Mesh a;
  a.rect(1.5f, 2.25f, 8.5f, 7.75f, Rgba(255, 255, 255, 255), kNoUV, kNoUV);
  a.draw(fill);
  Mesh b;
  b.rect(1.5f, 2.25f, 8.5f, 7.75f, Rgba(255, 255, 255, 255), kNoUV, kNoUV);
  b.v[2].col = Rgba(255, 255, 255, 254);  // defeats the fill path
  b.draw(tris);
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 10; x++) EXPECT_EQ(fill.at(x, y) != 0, tris.at(x, y) != 0) << x << "," << y;
}

// Two triangles sharing an edge, each drawn alone: every pixel of their union
// is covered exactly once, also where pixel centres lie on the edges.
TEST(SoftRastTriangle, SharedEdgesFollowTheTopLeftRule) {
  struct Quad {
    ImVec2 p[4];
  } quads[] = {
      {{{0, 0}, {8, 0}, {8, 8}, {0, 8}}},                // diagonal through pixel centres
      {{{1, 1}, {13, 3}, {11, 14}, {2, 12}}},            // slanted edges
      {{{0.5f, 0.5f}, {9.5f, 0.5f}, {9.5f, 9.5f}, {0.5f, 9.5f}}},  // edges on centres
      {{{4, 0}, {14, 7}, {4, 14}, {0, 7}}},              // diamond
  };
  for (const Quad &q : quads) {
    for (int split = 0; split < 2; split++) {  // either diagonal
      const int s = split;
      const int t1[3] = {s, s + 1, s + 2}, t2[3] = {s, s + 2, (s + 3) % 4};
      Canvas c1(16, 16), c2(16, 16);
      for (int k = 0; k < 2; k++) {
        Mesh m;
        const int *t = k ? t2 : t1;
        // Distinct colours force the interpolating triangle path.
        m.tri(m.vert(q.p[t[0]].x, q.p[t[0]].y, Rgba(255, 0, 0, 255)),
              m.vert(q.p[t[1]].x, q.p[t[1]].y, Rgba(0, 255, 0, 255)),
              m.vert(q.p[t[2]].x, q.p[t[2]].y, Rgba(0, 0, 255, 255)));
        m.draw(k ? c2 : c1);
      }
      int covered = 0;
      for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
          const int n = (c1.at(x, y) != 0) + (c2.at(x, y) != 0);
          ASSERT_LE(n, 1) << "quad " << (&q - quads) << " split " << split << " at " << x << "," << y;
          covered += n;
        }
      EXPECT_GT(covered, 0);
      if (&q == &quads[0]) {
        EXPECT_EQ(covered, 64);
      }
    }
  }
}

TEST(SoftRastTriangle, DegenerateAndFlatColour) {
  Canvas cv(10, 10);
  Mesh line;
  line.tri(line.vert(0, 0, Rgba(255, 0, 0, 255)), line.vert(4, 4, Rgba(0, 255, 0, 255)),
           line.vert(9, 9, Rgba(0, 0, 255, 255)));
  line.draw(cv);
  EXPECT_EQ(CountWhere(cv, 0), 100);

  // One colour: integer blend of that colour, either winding.
  Canvas a(10, 10, Argb(255, 0, 0, 255)), b(10, 10, Argb(255, 0, 0, 255));
  Mesh cw, ccw;
  cw.tri(cw.vert(0, 0, Rgba(255, 0, 0, 128)), cw.vert(10, 0, Rgba(255, 0, 0, 128)), cw.vert(0, 10, Rgba(255, 0, 0, 128)));
  ccw.tri(ccw.vert(0, 0, Rgba(255, 0, 0, 128)), ccw.vert(0, 10, Rgba(255, 0, 0, 128)),
          ccw.vert(10, 0, Rgba(255, 0, 0, 128)));
  cw.draw(a);
  ccw.draw(b);
  EXPECT_EQ(a.at(1, 1) & 0x00FFFFFF, Argb(0, 128, 0, 127));
  EXPECT_EQ(b.at(1, 1), a.at(1, 1));
  EXPECT_EQ(a.at(9, 9), Argb(255, 0, 0, 255));
}

TEST(SoftRastTriangle, InterpolatedColourAndAlpha) {
  Canvas cv(20, 20, Argb(255, 0, 0, 0));
  Mesh m;
  // Red at the top left, green top right, blue bottom left; weights are taken
  // at the pixel's integer position.
  m.tri(m.vert(0, 0, Rgba(255, 0, 0, 255)), m.vert(20, 0, Rgba(0, 255, 0, 255)), m.vert(0, 20, Rgba(0, 0, 255, 255)));
  m.draw(cv);
  EXPECT_EQ(cv.at(0, 0), Argb(255, 255, 0, 0));
  EXPECT_EQ(cv.at(10, 0), Argb(255, 128, 128, 0));
  EXPECT_EQ(cv.at(0, 10), Argb(255, 128, 0, 128));

  // Half alpha from interpolation blends in float over the old pixel.
  Canvas half(20, 20, Argb(255, 0, 0, 200));
  Mesh h;
  h.tri(h.vert(0, 0, Rgba(255, 255, 255, 128)), h.vert(20, 0, Rgba(255, 255, 255, 128)),
        h.vert(0, 20, Rgba(255, 255, 255, 127)));
  h.draw(half);
  const uint32_t p = half.at(0, 0);
  EXPECT_EQ((p >> 16) & 0xFF, 128u);         // 0 * 0.498 + 1 * 0.502
  EXPECT_EQ(p & 0xFF, (uint32_t)(200 * (1 - 128 / 255.0f) + 255 * (128 / 255.0f) + 0.5f));
}

// Textured rectangle: nearest texel; alpha 0 keeps the pixel, opaque white
// writes the vertex colour as it is, others modulate and blend.
TEST(SoftRastTexture, QuadFastPathSamplesNearestTexel) {
  const uint32_t W = 0xFFFFFFFF, T = 0x00000000;
  const uint32_t G = Rgba(0, 255, 0, 255), H = Rgba(255, 255, 255, 128);  // green; half white
  Texture tex({W, T, G, H,  //
               T, W, T, W,  //
               G, G, H, H,  //
               W, W, W, T});
  ASSERT_NE(tex.surf, nullptr);
  Canvas cv(8, 8, Argb(255, 0, 0, 100));
  Mesh m(0, 0, 4, 4);  // keeps the drawn area at 4x4
  m.cmd.TextureId = (ImTextureID)tex.surf;
  m.rect(0, 0, 4, 4, Rgba(200, 100, 50, 255), ImVec2(0, 0), ImVec2(1, 1));
  m.draw(cv);
  const uint32_t keep = Argb(255, 0, 0, 100), vc = Argb(255, 200, 100, 50);
  const uint32_t green = Argb(255, 0, 100, 0);  // vertex colour times green texel
  const uint32_t halfW = Argb(255, (128 * 200 + 127 * 0) / 255, (128 * 100) / 255, (128 * 50 + 127 * 100) / 255);
  const uint32_t expect[4][4] = {{vc, keep, green, halfW},  //
                                 {keep, vc, keep, vc},      //
                                 {green, green, halfW, halfW},
                                 {vc, vc, vc, keep}};
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++)
      EXPECT_EQ(cv.at(x, y), (x < 4 && y < 4) ? expect[y][x] : keep) << x << "," << y;

  // Opaque white texels copy the vertex colour without blending, alpha too.
  Canvas over(4, 4, Argb(255, 9, 9, 9));
  Mesh t;
  t.cmd.TextureId = (ImTextureID)tex.surf;
  t.rect(0, 0, 1, 1, Rgba(1, 2, 3, 100), ImVec2(0, 0), ImVec2(0.1f, 0.1f));
  t.draw(over);
  EXPECT_EQ(over.at(0, 0), Argb(100, 1, 2, 3));
}

TEST(SoftRastTexture, TexturedTriangleTakesOnlyTexelAlpha) {
  Texture tex({Rgba(0, 0, 0, 0), Rgba(0, 0, 0, 0), Rgba(0, 0, 0, 0), Rgba(0, 0, 0, 0),  //
               Rgba(0, 0, 0, 0), Rgba(0, 0, 0, 0), Rgba(0, 0, 0, 0), Rgba(0, 0, 0, 0),
               Rgba(0, 0, 255, 255), Rgba(0, 0, 255, 255), Rgba(0, 0, 255, 255), Rgba(0, 0, 255, 255),
               Rgba(0, 0, 255, 255), Rgba(0, 0, 255, 255), Rgba(0, 0, 255, 255), Rgba(0, 0, 255, 255)});
  Canvas cv(10, 10);
  Mesh m;
  m.cmd.TextureId = (ImTextureID)tex.surf;
  // One triangle over the whole texture: upper texel rows transparent, lower
  // rows opaque blue; the colour stays the vertices' red.
  m.tri(m.vert(0, 0, Rgba(255, 0, 0, 255), 0, 0), m.vert(10, 0, Rgba(255, 0, 0, 255), 1, 0),
        m.vert(0, 10, Rgba(255, 0, 0, 255), 0, 1));
  m.draw(cv);
  EXPECT_EQ(cv.at(1, 1), 0u);
  EXPECT_EQ(cv.at(1, 8), Argb(255, 255, 0, 0));
}

TEST(SoftRastDrawData, ClearsAndWalksCommandsAndCallbacks) {
  static int calls;
  static const ImDrawCmd *seen;
  calls = 0;
  seen = nullptr;
  ImDrawList list(nullptr);
  auto vert = [&](float x, float y, ImU32 c) {
    ImDrawVert v;
    v.pos = ImVec2(x, y);
    v.uv = ImVec2(0, 0);
    v.col = c;
    list.VtxBuffer.push_back(v);
  };
  // Two rectangles in two commands, a callback between them, and the reset
  // marker, which must never be called.
  vert(0, 0, Rgba(255, 0, 0, 255)), vert(2, 0, Rgba(255, 0, 0, 255)), vert(2, 2, Rgba(255, 0, 0, 255)),
      vert(0, 2, Rgba(255, 0, 0, 255));
  vert(4, 4, Rgba(0, 255, 0, 255)), vert(6, 4, Rgba(0, 255, 0, 255)), vert(6, 6, Rgba(0, 255, 0, 255)),
      vert(4, 6, Rgba(0, 255, 0, 255));
  const ImDrawIdx idx[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  for (ImDrawIdx i : idx) list.IdxBuffer.push_back(i);
  ImDrawCmd c;
  c.ClipRect = ImVec4(0, 0, 100, 100);
  c.ElemCount = 6;
  list.CmdBuffer.push_back(c);
  ImDrawCmd cb = c;
  cb.ElemCount = 0;
  cb.UserCallback = [](const ImDrawList *, const ImDrawCmd *cmd) {
    calls++;
    seen = cmd;
  };
  list.CmdBuffer.push_back(cb);
  ImDrawCmd reset = c;
  reset.ElemCount = 0;
  reset.UserCallback = ImDrawCallback_ResetRenderState;
  list.CmdBuffer.push_back(reset);
  list.CmdBuffer.push_back(c);
  ImDrawCmd past = c;  // runs off the index buffer: ignored
  past.ElemCount = 600;
  list.CmdBuffer.push_back(past);

  ImDrawList *lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  Canvas cv(8, 8, 0xDEADBEEF);
  softFramebuffer_t fb = cv.fb();
  SoftRast_RenderDrawData(&fb, &data);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, &list.CmdBuffer[1]);
  EXPECT_EQ(cv.at(1, 1), Argb(255, 255, 0, 0));
  EXPECT_EQ(cv.at(5, 5), Argb(255, 0, 255, 0));
  EXPECT_EQ(CountWhere(cv, 0), 64 - 8);
}

TEST(SoftRastDrawData, IndicesPastTheVerticesAreSkipped) {
  Canvas cv(8, 8);
  Mesh m;
  m.rect(0, 0, 4, 4, Rgba(255, 255, 255, 255), kNoUV, kNoUV);
  m.i[4] = 999;
  m.draw(cv);  // the second triangle is dropped, the first still drawn
  EXPECT_GT(CountWhere(cv, 0xFFFFFFFF), 0);
  EXPECT_LT(CountWhere(cv, 0xFFFFFFFF), 16);
}

TEST(DImGuiSdlBackEnd, InitializeAndCreateImageFailures) {
  DImGuiSdl back;
  EXPECT_FALSE(back.Initialize(nullptr));
  EXPECT_STREQ(back.GetError(), "No Dear ImGui context.");
  ImGuiContext *ctx = ImGui::CreateContext();
  EXPECT_FALSE(back.Initialize(nullptr));
  EXPECT_STREQ(back.GetError(), "No SDL window.");
  uint32_t pixels[4] = {};
  EXPECT_EQ(back.CreateImage(0, 2, DIMGUI_IMAGE_FONT, pixels), nullptr);
  EXPECT_EQ(back.CreateImage(2, -1, DIMGUI_IMAGE_FONT, pixels), nullptr);
  EXPECT_EQ(back.CreateImage(2, 2, 3, pixels), nullptr);
  SDL_Surface *s = back.CreateImage(2, 2, DIMGUI_IMAGE_FONT, pixels);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->pitch, 8);
  EXPECT_EQ(s->pixels, (void *)pixels);
  SDL_FreeSurface(s);
  ImGui::DestroyContext(ctx);
}

class DImGuiSdlWindow : public ::testing::Test {
 protected:
  SDL_Window *win = nullptr;
  SDL_Renderer *ren = nullptr;
  ImGuiContext *ctx = nullptr;
  DImGuiSdl back;
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    win = SDL_CreateWindow("t", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(win, nullptr);
    ctx = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = ImVec2(64, 48);
    unsigned char *px;
    int w, h;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  }
  void TearDown() override {
    back.Uninitialize();
    if (ctx) ImGui::DestroyContext(ctx);
    if (ren) SDL_DestroyRenderer(ren);
    if (win) SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  void Push(SDL_Event ev) {
    ev.common.timestamp = SDL_GetTicks();
    back.HandleEvent(&ev);
  }
};

TEST_F(DImGuiSdlWindow, NeedsRendererThenPresentsTheFramebuffer) {
  EXPECT_FALSE(back.Initialize(win));
  EXPECT_STREQ(back.GetError(), "No SDL renderer.");
  ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
  ASSERT_NE(ren, nullptr);
  ASSERT_TRUE(back.Initialize(win)) << back.GetError();
  EXPECT_EQ(back.GetWindowState(), DIMGUI_STATE_HIDDEN);
  int w = 0, h = 0;
  ASSERT_NE(back.GetFramebuffer(&w, &h), nullptr);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);

  // Rectangles drawn by Dear ImGui on its font atlas: the untextured ones
  // blend (its white texel is not the atlas's first), and reach the target.
  unsigned char *atlas;
  int aw, ah;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&atlas, &aw, &ah);
  SDL_Surface *font = back.CreateImage(aw, ah, DIMGUI_IMAGE_FONT, atlas);
  ASSERT_NE(font, nullptr);
  ImGui::GetIO().Fonts->SetTexID((ImTextureID)font);
  back.NewFrame();
  ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(10, 10), IM_COL32(0, 0, 255, 255));
  ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(4, 4), IM_COL32(255, 0, 0, 128));
  ImGui::Render();
  back.RenderDrawData(ImGui::GetDrawData());
  const uint32_t *fb = back.GetFramebuffer(nullptr, nullptr);
  EXPECT_EQ(fb[5 * 64 + 5], Argb(255, 0, 0, 255));
  EXPECT_EQ(fb[2 * 64 + 2] & 0xFFFFFF, Argb(0, 128, 0, 127));
  SDL_FreeSurface(font);
  back.Present();
  uint32_t out[64 * 48];
  ASSERT_EQ(SDL_RenderReadPixels(ren, nullptr, SDL_PIXELFORMAT_ARGB8888, out, 64 * 4), 0) << SDL_GetError();
  EXPECT_EQ(out[5 * 64 + 5] & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(out[20 * 64 + 20] & 0xFFFFFF, 0u);
}

TEST_F(DImGuiSdlWindow, EventsReachDearImGui) {
  ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
  ASSERT_TRUE(back.Initialize(win)) << back.GetError();
  const Uint32 id = SDL_GetWindowID(win);
  ImGuiIO &io = ImGui::GetIO();

  // Press and release between two frames still count as a press.
  SDL_Event ev = {};
  ev.type = SDL_MOUSEBUTTONDOWN;
  ev.button.windowID = id;
  ev.button.button = SDL_BUTTON_LEFT;
  Push(ev);
  ev.type = SDL_MOUSEBUTTONUP;
  Push(ev);
  back.NewFrame();
  EXPECT_TRUE(io.MouseDown[0]);
  ImGui::EndFrame();
  back.NewFrame();
  EXPECT_FALSE(io.MouseDown[0]);
  ImGui::EndFrame();

  // Other windows' events are ignored; the key map is by scan code.
  ev = {};
  ev.type = SDL_KEYDOWN;
  ev.key.windowID = id + 100;
  ev.key.keysym.scancode = SDL_SCANCODE_RETURN;
  Push(ev);
  EXPECT_FALSE(io.KeysDown[SDL_SCANCODE_RETURN]);
  ev.key.windowID = id;
  ev.key.keysym.mod = KMOD_LCTRL;
  Push(ev);
  EXPECT_TRUE(io.KeysDown[io.KeyMap[ImGuiKey_Enter]]);
  EXPECT_TRUE(io.KeyCtrl);

  ev = {};
  ev.type = SDL_WINDOWEVENT;
  ev.window.windowID = id;
  ev.window.event = SDL_WINDOWEVENT_MINIMIZED;
  Push(ev);
  EXPECT_EQ(back.GetWindowState(), DIMGUI_STATE_MINIMISED);
  ev.window.event = SDL_WINDOWEVENT_EXPOSED;
  Push(ev);
  EXPECT_EQ(back.GetWindowState(), DIMGUI_STATE_SHOWN);
  EXPECT_FALSE(back.IsQuitRequested());
  ev.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(ev);
  EXPECT_TRUE(back.IsQuitRequested());
  back.ClearQuitRequest();
  ev = {};
  ev.type = SDL_QUIT;
  Push(ev);
  EXPECT_TRUE(back.IsQuitRequested());
}

}  // namespace
