// Curved patches: facets, borders and bevels of built grids, wrapping,
// subdivision at the grid limit, traces that stop on the curved surface,
// one-sided facets, windings and debug drawing.
#include "core/mathlib.h"
#include "support/cm_support.h"

#include <random>

namespace {

using cmtest::V;

class CmPatch : public ::testing::Test {
 protected:
  void SetUp() override { cmtest::Boot(); }
  void TearDown() override {
    Cvar_Set2("r_debugSurface", "0", 1);
    Cvar_Set2("cm_playerCurveClip", "1", 1);
  }
};

// Points in row order; patches face the side from which their columns run
// along +x while their rows run along +y.
std::vector<vector3_t> Grid(int w, int h, const std::function<void(int, int, float *)> &at) {
  std::vector<vector3_t> pts((size_t)(w * h));
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) at(i, j, pts[(size_t)(j * w + i)]);
  return pts;
}

TEST_F(CmPatch, FlatSquareIsOneFacetWithFourEdgesAndABackSide) {
  auto pts = Grid(3, 3, [](int i, int j, float *p) { Vec3_Set(p, 32.0f * i, 32.0f * j, 16); });
  cmPatchCollide_t *pc = CM_GeneratePatchFacets(3, 3, pts.data(), 1);
  EXPECT_EQ(cm_patchGrid.width, 2);
  EXPECT_EQ(cm_patchGrid.height, 2);
  ASSERT_EQ(pc->numFacets, 1);
  const cmFacet_t &f = pc->facets[0];
  ASSERT_EQ(f.numBorders, 5);
  EXPECT_EQ(f.borderPlanes[4], f.surfacePlane);
  EXPECT_EQ(f.borderInward[4], 1);
  // the four edges stand on the square's sides
  for (int k = 0; k < 4; k++) {
    const float *n = pc->planes[f.borderPlanes[k]].plane;
    EXPECT_NEAR(fabsf(n[0]) + fabsf(n[1]), 1, 1e-6f);
    EXPECT_EQ(n[2], 0);
  }
  EXPECT_EQ(pc->planes[f.surfacePlane].plane[3], 16);
  EXPECT_FLOAT_EQ(pc->bounds[0][0], -1);
  EXPECT_FLOAT_EQ(pc->bounds[1][2], 17);
}

TEST_F(CmPatch, BadGrids) {
  auto pts = Grid(5, 5, [](int i, int j, float *p) { Vec3_Set(p, (float)i, (float)j, 0); });
  std::vector<vector3_t> wide(131 * 3);
  struct {
    int w, h;
    const vector3_t *p;
    const char *message;
  } cases[] = {
      {4, 3, pts.data(), "CM_GeneratePatchFacets: even sizes are invalid for quadratic meshes"},
      {3, 4, pts.data(), "CM_GeneratePatchFacets: even sizes are invalid for quadratic meshes"},
      {2, 3, pts.data(), "CM_GeneratePatchFacets: bad parameters: (2, 3, "},
      {3, 3, nullptr, "CM_GeneratePatchFacets: bad parameters: (3, 3, "},
      {131, 3, wide.data(), "CM_GeneratePatchFacets: source is > MAX_GRID_SIZE"},
  };
  for (auto &c : cases) {
    std::string msg = cmtest::DropMessage([&] { CM_GeneratePatchFacets(c.w, c.h, c.p, 1); });
    EXPECT_EQ(msg.substr(0, strlen(c.message)), c.message);
  }
}

// Nine columns around a circle of radius 64 (interpolating points on the
// axes, control points on the corners), three rows up z.
std::vector<vector3_t> Cylinder(float seamGap) {
  static const float cs[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
  return Grid(9, 3, [&](int i, int j, float *p) {
    Vec3_Set(p, 64 * cs[i][0], 64 * cs[i][1] + (i == 8 ? seamGap : 0), 48.0f * j);
  });
}

TEST_F(CmPatch, CylinderWraps) {
  auto closed = Cylinder(0);
  cmPatchCollide_t *pc = CM_GeneratePatchFacets(9, 3, closed.data(), 1);
  // after the transpose the circle runs along the height
  EXPECT_EQ(cm_patchGrid.wrapHeight, 1);
  EXPECT_EQ(cm_patchGrid.wrapWidth, 0);
  int planesClosed = pc->numPlanes;

  auto open = Cylinder(1);
  cmPatchCollide_t *po = CM_GeneratePatchFacets(9, 3, open.data(), 1);
  EXPECT_EQ(cm_patchGrid.wrapHeight, 0);
  // the open seam needs edge planes of its own
  EXPECT_GT(po->numPlanes, planesClosed);
  EXPECT_EQ(po->numFacets, pc->numFacets);
}

TEST_F(CmPatch, SubdivisionStopsAtTheGridLimit) {
  // a curve so sharp it would need hundreds of columns
  auto pts = Grid(3, 3, [](int i, int j, float *p) { Vec3_Set(p, 10.0f * i, 10.0f * j, i == 1 ? 1e6f : 0); });
  cmPatchCollide_t *pc = CM_GeneratePatchFacets(3, 3, pts.data(), 1);
  EXPECT_LE(cm_patchGrid.width, MAX_GRID_SIZE);
  EXPECT_LE(cm_patchGrid.height, MAX_GRID_SIZE);
  EXPECT_GT(pc->numFacets, 0);
}

// Every facet of a seeded set of random patches keeps within its table and
// ends with its back side.
TEST_F(CmPatch, RandomPatchesKeepTheirBorderTables) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> u(-1, 1);
  int facets = 0;
  for (int n = 0; n < 60; n++) {
    int w = 3 + 2 * (int)(rng() % 3), h = 3 + 2 * (int)(rng() % 3);
    // half of them on an exact grid in x and y, so neighbours share axial bounds
    float jitter = n & 1 ? 20.0f : 0.0f;
    auto pts = Grid(w, h, [&](int i, int j, float *p) {
      Vec3_Set(p, 40.0f * i + jitter * u(rng), 40.0f * j + jitter * u(rng), 60 * u(rng));
    });
    cmPatchCollide_t *pc = CM_GeneratePatchFacets(w, h, pts.data(), 1);
    for (int i = 0; i < pc->numFacets; i++) {
      const cmFacet_t &f = pc->facets[i];
      ASSERT_LE(f.numBorders, MAX_FACET_BEVELS);
      ASSERT_GE(f.numBorders, 2);
      EXPECT_EQ(f.borderPlanes[f.numBorders - 1], f.surfacePlane);
      EXPECT_EQ(f.borderInward[f.numBorders - 1], 1);
      for (int k = 0; k < f.numBorders; k++) {
        ASSERT_GE(f.borderPlanes[k], 0);
        ASSERT_LT(f.borderPlanes[k], pc->numPlanes);
      }
      // bounded on every axis both ways: by the surface plane or a border
      // facing out (a border kept inward faces out when turned)
      for (int axis = 0; axis < 3; axis++)
        for (int dir = -1; dir <= 1; dir += 2) {
          bool bounded = pc->planes[f.surfacePlane].plane[axis] * dir >= 0.9999f;
          for (int k = 0; k < f.numBorders; k++) {
            float n = pc->planes[f.borderPlanes[k]].plane[axis];
            if ((f.borderInward[k] ? -n : n) * dir >= 0.9999f) bounded = true;
          }
          EXPECT_TRUE(bounded) << "patch " << n << " facet " << i << " axis " << axis << " dir " << dir;
        }
    }
    facets += pc->numFacets;
    Hunk_Clear();
  }
  EXPECT_GT(facets, 200);
}

// A room (floor at 0, roof at 512) holding one patch.
void LoadPatchRoom(int width, int height, const std::vector<bwVec3_t> &pts) {
  bwMap_t m;
  int solid = BW_AddShader(m, "s", 0, CONTENTS_SOLID);
  int curve = BW_AddShader(m, "c", 0, CONTENTS_SOLID);
  BW_AddBox(m, V(-512, -512, -16), V(512, 512, 0), solid);
  BW_AddBox(m, V(-512, -512, 512), V(512, 512, 528), solid);
  BW_AddPatch(m, width, height, pts, curve);
  cmtest::Load(BW_Build(m));
}

// A neighbour square whose triangle has no plane gives no border: the edge
// plane stands in, so the square next to it keeps its facet.
TEST_F(CmPatch, DegenerateNeighbourTriangleLeavesNoHole) {
  // final grid 3 by 2 (after the transpose): row 0 is P, P, Q, row 1 A, B, C,
  // so square 0 is the triangle P B A and square 1 the square P Q C B
  const bwVec3_t P = V(0, 0, 100), Q = V(0, 64, 100), A = V(64, -64, 100), B = V(64, 0, 100),
                 C = V(64, 64, 100);
  auto mid = [](bwVec3_t a, bwVec3_t b) { return V((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2); };
  const bwVec3_t col0[5] = {P, P, P, mid(P, Q), Q}, col2[5] = {A, mid(A, B), B, mid(B, C), C};
  std::vector<bwVec3_t> pts;
  for (int r = 0; r < 5; r++) {
    pts.push_back(col0[r]);
    pts.push_back(mid(col0[r], col2[r]));
    pts.push_back(col2[r]);
  }
  LoadPatchRoom(3, 5, pts);
  EXPECT_EQ(cm_patchGrid.width, 3);
  EXPECT_EQ(cm_patchGrid.height, 2);
  const cmPatch_t *patch = nullptr;
  for (int i = 0; i < cm.numSurfaces; i++)
    if (cm.surfaces[i]) patch = cm.surfaces[i];
  ASSERT_NE(patch, nullptr);
  EXPECT_EQ(patch->pc->numFacets, 2);

  const float spots[][2] = {{48, -16}, {32, 32}, {8, 56}};  // the triangle, then the square
  for (auto &s : spots) {
    const vector3_t a = {s[0], s[1], 150}, b = {s[0], s[1], 50};
    trace_t tr;
    CM_BoxTrace(&tr, a, b, nullptr, nullptr, 0, CONTENTS_SOLID, 0);
    EXPECT_FLOAT_EQ(tr.endpos[2], 100.125f) << s[0] << " " << s[1];
  }
}

TEST_F(CmPatch, TracesStopOnTheCurvedSurface) {
  // an arch along x: z(t) = 2 t (1 - t) * 512 for x = -256 + 512 t, peak 256
  std::vector<bwVec3_t> pts;
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 3; i++) pts.push_back(V(-256 + 256 * i, -128 + 128 * j, i == 1 ? 512 : 0));
  LoadPatchRoom(3, 3, pts);
  const vector3_t mins = {-8, -8, -8}, maxs = {8, 8, 8};
  for (int k = 1; k < 40; k++) {
    // off the facet seams: a point exactly on a seam can slip between the
    // two facets' border tests
    float x = -256 + 512.0f * (k + 0.37f) / 41;
    auto height = [](float xx) {
      float tt = (xx + 256) / 512;
      return tt <= 0 || tt >= 1 ? 0.0f : 2 * tt * (1 - tt) * 512;
    };
    float surface = height(x);
    // the box rests on the highest part of the curve under its footprint
    float under = std::max(height(x - 8), height(x + 8));
    if (x - 8 < 0 && x + 8 > 0) under = 256;
    const vector3_t a = {x, 10, 500}, b = {x, 10, -10};
    trace_t tr;
    CM_BoxTrace(&tr, a, b, nullptr, nullptr, 0, CONTENTS_SOLID, 0);
    // facets are chords of the curve, flat to within 16 units
    EXPECT_LT(tr.endpos[2], surface + 0.5f) << x;
    EXPECT_GT(tr.endpos[2], surface - 16) << x;
    EXPECT_LT(tr.plane.normal[2], 1);
    CM_BoxTrace(&tr, a, b, mins, maxs, 0, CONTENTS_SOLID, 0);
    EXPECT_LT(tr.endpos[2] - 8, under + 0.5f) << x;
    EXPECT_GT(tr.endpos[2] - 8, surface - 16) << x;
  }
}

TEST_F(CmPatch, FacetsAreOneSidedAndPointsNeverTouch) {
  auto flat = [](int i, int j) { return V(-64 + 64 * i, -64 + 64 * j, 100); };
  std::vector<bwVec3_t> pts;
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 3; i++) pts.push_back(flat(i, j));
  LoadPatchRoom(3, 3, pts);
  const vector3_t mins = {-8, -8, -8}, maxs = {8, 8, 8};
  const vector3_t above = {0, 0, 150}, below = {0, 0, 50};
  trace_t tr;
  // from the front: stops on it; from the back: goes through
  CM_BoxTrace(&tr, above, below, mins, maxs, 0, CONTENTS_SOLID, 0);
  EXPECT_FLOAT_EQ(tr.endpos[2], 108.125f);
  CM_BoxTrace(&tr, below, above, mins, maxs, 0, CONTENTS_SOLID, 0);
  EXPECT_EQ(tr.fraction, 1);
  CM_BoxTrace(&tr, above, below, nullptr, nullptr, 0, CONTENTS_SOLID, 0);
  EXPECT_FLOAT_EQ(tr.endpos[2], 100.125f);
  CM_BoxTrace(&tr, below, above, nullptr, nullptr, 0, CONTENTS_SOLID, 0);
  EXPECT_EQ(tr.fraction, 1);
  // capsules too
  CM_BoxTrace(&tr, above, below, mins, maxs, 0, CONTENTS_SOLID, 1);
  EXPECT_FLOAT_EQ(tr.endpos[2], 108.125f);

  // position tests: a box across the facet touches, a point never does
  const vector3_t on = {0, 0, 101};
  CM_BoxTrace(&tr, on, on, mins, maxs, 0, CONTENTS_SOLID, 0);
  EXPECT_EQ(tr.allsolid, 1);
  CM_BoxTrace(&tr, on, on, mins, maxs, 0, CONTENTS_SOLID, 1);
  EXPECT_EQ(tr.allsolid, 1);
  const vector3_t just = {0, 0, 99.99f};
  CM_BoxTrace(&tr, just, just, nullptr, nullptr, 0, CONTENTS_SOLID, 0);
  EXPECT_EQ(tr.startsolid, 0);
  // cm_playerCurveClip leaves point traces alone
  Cvar_Set2("cm_playerCurveClip", "0", 1);
  CM_BoxTrace(&tr, above, below, nullptr, nullptr, 0, CONTENTS_SOLID, 0);
  EXPECT_FLOAT_EQ(tr.endpos[2], 100.125f);
}

TEST_F(CmPatch, DebugDrawingShowsTheLastPatchHit) {
  cmtest::Load(BW_Build(cmtest::ShowcaseMap()));
  static int calls, hitFacetPolys;
  calls = hitFacetPolys = 0;
  auto draw = [](int color, int numPoints, float *points) {
    calls++;
    if (color == 4) hitFacetPolys++;
    EXPECT_GE(numPoints, 3);
    EXPECT_TRUE(std::isfinite(points[0]));
  };
  CM_DrawDebugSurface(draw);  // r_debugSurface 0: the bot library's polygons
  EXPECT_EQ(calls, 0);

  Cvar_Set2("r_debugSurface", "1", 1);
  CM_DrawDebugSurface(draw);  // nothing hit yet
  EXPECT_EQ(calls, 0);

  const vector3_t a = {cmtest::Showcase::humpX - 10, 400, 100}, b = {cmtest::Showcase::humpX - 10, 400, -10};
  trace_t tr;
  CM_BoxTrace(&tr, a, b, nullptr, nullptr, 0, CONTENTS_SOLID, 0);
  ASSERT_LT(tr.fraction, 1);
  ASSERT_NE(debugPatchCollide, nullptr);
  CM_DrawDebugSurface(draw);
  EXPECT_GT(calls, 0);
  EXPECT_GT(hitFacetPolys, 0);

  CM_ClearMap();
  EXPECT_EQ(debugPatchCollide, nullptr);
}

TEST_F(CmPatch, Windings) {
  const vector3_t up = {0, 0, 1}, east = {1, 0, 0};
  cmWinding_t *w = BaseWindingForPlane(up, 10);
  ASSERT_EQ(w->numpoints, 4);
  vector3_t mins, maxs;
  WindingBounds(w, mins, maxs);
  EXPECT_FLOAT_EQ(mins[0], -MAX_MAP_BOUNDS);
  EXPECT_FLOAT_EQ(maxs[1], MAX_MAP_BOUNDS);
  EXPECT_FLOAT_EQ(mins[2], 10);
  EXPECT_FLOAT_EQ(maxs[2], 10);

  // keep the front of x = 100: the crossing points land exactly on it
  ClipWinding(&w, east, 100, 0.1f);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->numpoints, 4);
  WindingBounds(w, mins, maxs);
  EXPECT_EQ(mins[0], 100);
  // nothing behind: unchanged
  cmWinding_t *same = w;
  ClipWinding(&w, east, -1000, 0.1f);
  EXPECT_EQ(w, same);
  // a corner cut adds a point
  const vector3_t diag = {-0.70710678f, -0.70710678f, 0};
  ClipWinding(&w, diag, -70710.0f, 0.1f);  // only the corner x + y > 100000 goes
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->numpoints, 5);
  WindingBounds(w, mins, maxs);  // over all five points
  EXPECT_EQ(mins[0], 100);
  EXPECT_FLOAT_EQ(maxs[0], MAX_MAP_BOUNDS);
  cmWinding_t *copy = CopyWinding(w);
  EXPECT_EQ(copy->numpoints, 5);
  EXPECT_EQ(memcmp(copy->p, w->p, sizeof(vector3_t) * 5), 0);
  FreeWinding(copy);
  // all of it behind: freed and null
  ClipWinding(&w, east, 1e6f, 0.1f);
  EXPECT_EQ(w, nullptr);
}

TEST_F(CmPatch, FreeingAFreedWindingIsFatal) {
  const vector3_t up = {0, 0, 1};
  EXPECT_EXIT(
      {
        cmWinding_t *w = BaseWindingForPlane(up, 0);
        FreeWinding(w);
        FreeWinding(w);
      },
      // the zone wipes freed blocks, so its own check may be the one that fires
      ::testing::ExitedWithCode(1), "freed a freed (winding|pointer)");
}

}  // namespace
