// Box and capsule traces and position tests: the named cases on the
// showcase map, transformed traces through the door and the rotated bar,
// and seeded random maps checked against a brute-force oracle that traces
// every brush and patch directly.
#include "core/mathlib.h"
#include "support/cm_support.h"

#include <memory>
#include <random>

namespace {

using cmtest::Showcase;
using cmtest::V;

const vector3_t kPlayerMins = {-15, -15, -24}, kPlayerMaxs = {15, 15, 32};

trace_t Trace(const vector3_t a, const vector3_t b, const float *mins = nullptr, const float *maxs = nullptr,
              int model = 0, int mask = CONTENTS_SOLID, int capsule = 0) {
  trace_t tr;
  CM_BoxTrace(&tr, a, b, mins, maxs, model, mask, capsule);
  return tr;
}

class CmTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    cmtest::Boot();
    cmtest::Load(BW_Build(cmtest::ShowcaseMap(&show)));
  }
  void TearDown() override {
    Cvar_Set2("cm_noCurves", "0", 1);
    Cvar_Set2("cm_optimize", "1", 1);
  }
  Showcase show;
};

TEST_F(CmTrace, PointOntoFloorStopsAtTheClipEpsilon) {
  const vector3_t a = {256, 256, 64}, b = {256, 256, -64};
  trace_t tr = Trace(a, b);
  EXPECT_FLOAT_EQ(tr.fraction, (64 - 0.125f) / 128);
  EXPECT_FLOAT_EQ(tr.endpos[2], 0.125f);
  EXPECT_EQ(tr.plane.normal[2], 1);
  EXPECT_EQ(tr.plane.type, PLANE_Z);
  EXPECT_EQ(tr.contents, CONTENTS_SOLID);
  EXPECT_EQ(tr.startsolid, 0);
  EXPECT_EQ(tr.entityNum, 0);
}

TEST_F(CmTrace, StartAndAllSolid) {
  struct {
    vector3_t a, b;
    const float *mins, *maxs;
    int allsolid, startsolid;
    float fraction;
  } cases[] = {
      {{256, 256, -8}, {256, 256, 64}, nullptr, nullptr, 0, 1, 1},        // out of the floor
      {{256, 256, -8}, {300, 256, -8}, nullptr, nullptr, 1, 1, 0},        // within the floor
      {{256, 256, 10}, {256, 256, 10}, kPlayerMins, kPlayerMaxs, 1, 1, 0},  // feet in the floor
      {{256, 256, 100}, {256, 256, 100}, kPlayerMins, kPlayerMaxs, 0, 0, 1},  // free position
      {{256, 256, 24.125f}, {256, 256, 24.125f}, kPlayerMins, kPlayerMaxs, 0, 0, 1},
  };
  for (auto &c : cases) {
    for (int capsule = 0; capsule < 2; capsule++) {
      trace_t tr = Trace(c.a, c.b, c.mins, c.maxs, 0, CONTENTS_SOLID, capsule);
      EXPECT_EQ(tr.allsolid, c.allsolid);
      EXPECT_EQ(tr.startsolid, c.startsolid);
      EXPECT_EQ(tr.fraction, c.fraction);
    }
  }
}

TEST_F(CmTrace, PlayerBoxAndCapsuleOnTheRamp) {
  // the ramp's sloped side: z <= (x - 64) / 2
  const float n[3] = {-1 / sqrtf(5), 0, 2 / sqrtf(5)};
  const float dist = -64 / sqrtf(5);
  const vector3_t a = {128, 128, 200}, b = {128, 128, -100};
  // the volume's reach along the normal: box corner, or radius plus the
  // capsule's lower sphere centre
  const float boxReach = -(n[0] * 15 + n[2] * -28);
  const float capsuleReach = 15 + n[2] * 13;
  for (int capsule = 0; capsule < 2; capsule++) {
    trace_t tr = Trace(a, b, kPlayerMins, kPlayerMaxs, 0, CONTENTS_SOLID, capsule);
    float reach = capsule ? capsuleReach : boxReach;
    // the centre (4 above the origin) rests 0.125 off the expanded plane
    float centreZ = (dist + reach + 0.125f - n[0] * 128) / n[2];
    EXPECT_NEAR(tr.endpos[2] + 4, centreZ, 0.01f) << "capsule " << capsule;
    EXPECT_NEAR(tr.plane.normal[0], n[0], 1e-5f);
    EXPECT_NEAR(tr.plane.normal[2], n[2], 1e-5f);
    EXPECT_EQ(tr.plane.type, PLANE_NON_AXIAL);
  }
  // a point stops 0.125 off the slope along its normal
  trace_t tr = Trace(a, b);
  EXPECT_NEAR(tr.endpos[2], 32 + 0.125f / n[2], 0.001f);
}

TEST_F(CmTrace, WaterCountsOnlyForItsMask) {
  const vector3_t a = {700, 100, 100}, b = {700, 100, -50};
  EXPECT_FLOAT_EQ(Trace(a, b).endpos[2], 0.125f);
  trace_t tr = Trace(a, b, nullptr, nullptr, 0, CONTENTS_SOLID | CONTENTS_WATER);
  EXPECT_FLOAT_EQ(tr.endpos[2], 48.125f);
  EXPECT_EQ(tr.contents, CONTENTS_WATER);
  EXPECT_EQ(tr.surfaceFlags, SURF_NONSOLID);
  // position tests inside the water
  const vector3_t p = {700, 100, 24};
  EXPECT_EQ(Trace(p, p, kPlayerMins, kPlayerMaxs, 0, CONTENTS_WATER).allsolid, 1);
  EXPECT_EQ(Trace(p, p, kPlayerMins, kPlayerMaxs, 0, CONTENTS_PLAYERCLIP).allsolid, 0);
}

TEST_F(CmTrace, TempBoxAndCapsuleHandles) {
  const vector3_t mins = {-16, -16, -24}, maxs = {16, 16, 32};
  const vector3_t a = {100, 0, 0}, b = {-100, 0, 0};
  ASSERT_EQ(CM_TempBoxModel(mins, maxs, 0), BOX_MODEL_HANDLE);
  trace_t box = Trace(a, b, nullptr, nullptr, BOX_MODEL_HANDLE, -1);
  EXPECT_FLOAT_EQ(box.endpos[0], 16.125f);
  EXPECT_EQ(box.contents, CONTENTS_BODY);
  EXPECT_EQ(box.plane.normal[0], 1);

  // a later capsule call leaves the box brush as it was: 510 traces as 511 did
  const vector3_t small = {-2, -2, -2}, smallMax = {2, 2, 2};
  ASSERT_EQ(CM_TempBoxModel(small, smallMax, 1), CAPSULE_MODEL_HANDLE);
  trace_t cap = Trace(a, b, nullptr, nullptr, CAPSULE_MODEL_HANDLE, -1);
  EXPECT_EQ(cap.fraction, box.fraction);
  // and a capsule trace against it is clipped as a box (the flag is cleared)
  trace_t capsuleVsBox = Trace(a, b, kPlayerMins, kPlayerMaxs, BOX_MODEL_HANDLE, -1, 1);
  trace_t boxVsBox = Trace(a, b, kPlayerMins, kPlayerMaxs, BOX_MODEL_HANDLE, -1, 0);
  EXPECT_EQ(capsuleVsBox.fraction, boxVsBox.fraction);
  EXPECT_FLOAT_EQ(boxVsBox.endpos[0], 31.125f);

  CM_SetTempBoxModelContents(CONTENTS_SOLID);
  EXPECT_EQ(Trace(a, b, nullptr, nullptr, BOX_MODEL_HANDLE, CONTENTS_BODY).fraction, 1);
  const vector3_t inside = {0, 0, 0};
  EXPECT_EQ(CM_PointContents(inside, BOX_MODEL_HANDLE), CONTENTS_SOLID);
  CM_SetTempBoxModelContents(CONTENTS_BODY);
}

TEST_F(CmTrace, CurvesCanBeSwitchedOff) {
  // half a unit off the ridge, on the facet rising 32 over 50 units: 0.125
  // off it along its normal
  const vector3_t a = {Showcase::humpX + 0.5f, 400, 100}, b = {Showcase::humpX + 0.5f, 400, -10};
  trace_t tr = Trace(a, b);
  EXPECT_NEAR(tr.endpos[2], Showcase::humpPeak - 0.5f * 32 / 50 + 0.125f * sqrtf(1 + 0.64f * 0.64f), 0.01f);
  EXPECT_EQ(tr.surfaceFlags, SURF_METAL);
  const vector3_t p = {Showcase::humpX, 400, 30};
  EXPECT_EQ(Trace(p, p, kPlayerMins, kPlayerMaxs).allsolid, 1);

  Cvar_Set2("cm_noCurves", "1", 1);
  EXPECT_FLOAT_EQ(Trace(a, b).endpos[2], 0.125f);
  EXPECT_EQ(Trace(p, p, kPlayerMins, kPlayerMaxs).allsolid, 0);
}

TEST_F(CmTrace, DoorIsItsOwnModel) {
  const vector3_t a = {400, 256, 64}, b = {700, 256, 64};
  EXPECT_EQ(Trace(a, b).fraction, 1);  // the doorway is open in the world
  trace_t tr = Trace(a, b, kPlayerMins, kPlayerMaxs, show.doorModel);
  EXPECT_FLOAT_EQ(tr.endpos[0], 528 - 15 - 0.125f);
  const vector3_t inDoor = {544, 256, 64};
  EXPECT_EQ(CM_PointContents(inDoor, show.doorModel), CONTENTS_SOLID);
  EXPECT_EQ(CM_PointContents(inDoor, 0), CONTENTS_AREAPORTAL);

  // the door moved up by its origin: the origin is applied once
  const vector3_t up = {0, 0, 200}, none = {0, 0, 0};
  trace_t moved;
  CM_TransformedBoxTrace(&moved, a, b, nullptr, nullptr, show.doorModel, CONTENTS_SOLID, up, none, 0);
  EXPECT_EQ(moved.fraction, 1);
  const vector3_t high_a = {400, 256, 264}, high_b = {700, 256, 264};
  CM_TransformedBoxTrace(&moved, high_a, high_b, nullptr, nullptr, show.doorModel, CONTENTS_SOLID, up, none, 0);
  EXPECT_FLOAT_EQ(moved.endpos[0], 527.875f);
  EXPECT_FLOAT_EQ(moved.endpos[2], 264);
  const vector3_t highDoor = {544, 256, 264};
  EXPECT_EQ(CM_TransformedPointContents(highDoor, show.doorModel, up, none), CONTENTS_SOLID);
}

TEST_F(CmTrace, RotatedBar) {
  const vector3_t origin = {256, 400, 96}, yaw90 = {0, 90, 0}, none = {0, 0, 0};
  // the bar lies along x in its frame; turned by 90 degrees it lies along y
  const vector3_t a = {156, 440, 96}, b = {356, 440, 96};
  trace_t tr;
  CM_TransformedBoxTrace(&tr, a, b, nullptr, nullptr, show.barModel, CONTENTS_SOLID, origin, none, 0);
  EXPECT_EQ(tr.fraction, 1);
  CM_TransformedBoxTrace(&tr, a, b, nullptr, nullptr, show.barModel, CONTENTS_SOLID, origin, yaw90, 0);
  EXPECT_NEAR(tr.endpos[0], 256 - 4 - 0.125f, 1e-3f);
  EXPECT_NEAR(tr.plane.normal[0], -1, 1e-5f);
  EXPECT_NEAR(tr.plane.normal[1], 0, 1e-5f);
  // a box and a capsule on the same path
  const vector3_t mins = {-8, -8, -8}, maxs = {8, 8, 8};
  CM_TransformedBoxTrace(&tr, a, b, mins, maxs, show.barModel, CONTENTS_SOLID, origin, yaw90, 0);
  EXPECT_NEAR(tr.endpos[0], 256 - 4 - 8 - 0.125f, 1e-3f);
  CM_TransformedBoxTrace(&tr, a, b, mins, maxs, show.barModel, CONTENTS_SOLID, origin, yaw90, 1);
  EXPECT_NEAR(tr.endpos[0], 256 - 4 - 8 - 0.125f, 1e-3f);

  const vector3_t onBar = {256, 440, 96};
  EXPECT_EQ(CM_TransformedPointContents(onBar, show.barModel, origin, yaw90), CONTENTS_SOLID);
  EXPECT_EQ(CM_TransformedPointContents(onBar, show.barModel, origin, none), 0);
  // position test: the start equals the end
  CM_TransformedBoxTrace(&tr, onBar, onBar, mins, maxs, show.barModel, CONTENTS_SOLID, origin, yaw90, 0);
  EXPECT_EQ(tr.allsolid, 1);
}

TEST_F(CmTrace, MapWithoutNodesLeavesTracesUntouched) {
  CM_ClearMap();
  const vector3_t a = {0, 0, 0}, b = {100, 0, 0}, mins = {-8, -8, -8}, maxs = {8, 8, 8};
  CM_TempBoxModel(mins, maxs, 0);
  trace_t tr = Trace(b, a, nullptr, nullptr, BOX_MODEL_HANDLE, -1);
  EXPECT_EQ(tr.fraction, 1);
  EXPECT_EQ(tr.startsolid, 0);
  EXPECT_EQ(tr.endpos[0], 0);  // the record as zeroed
}

// ---------------------------------------------------------- oracle tests

// Random maps: boxes, boxes cut by a sloped plane, and patches.
struct RandomMap {
  bwMap_t map;
  int patchContents = CONTENTS_SOLID;
};

RandomMap MakeRandomMap(std::mt19937 &rng, int boxes, int patches) {
  RandomMap r;
  std::uniform_real_distribution<double> u(0, 1);
  auto range = [&](double lo, double hi) { return lo + (hi - lo) * u(rng); };
  int solid = BW_AddShader(r.map, "solid", 0, CONTENTS_SOLID);
  int water = BW_AddShader(r.map, "water", 0, CONTENTS_WATER);
  int clip = BW_AddShader(r.map, "clip", SURF_NODRAW, CONTENTS_PLAYERCLIP);
  int curve = BW_AddShader(r.map, "curve", SURF_METAL, r.patchContents);
  for (int i = 0; i < boxes; i++) {
    bwVec3_t c = V(range(-900, 900), range(-900, 900), range(-200, 200));
    bwVec3_t h = V(range(4, 96), range(4, 96), range(4, 64));
    double pick = u(rng);
    int shader = pick < 0.8 ? solid : pick < 0.9 ? water : clip;
    std::vector<bwPlane_t> extra;
    if (u(rng) < 0.3) {
      bwVec3_t n = V(range(-1, 1), range(-1, 1), range(-1, 1));
      double len = sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      if (len < 0.1) n = V(1, 1, 1), len = sqrt(3.0);
      n = V(n.x / len, n.y / len, n.z / len);
      double dist = n.x * c.x + n.y * c.y + n.z * c.z + range(-0.5, 0.5) * std::min({h.x, h.y, h.z});
      extra.push_back({n, dist});
    }
    BW_AddBrush(r.map, V(c.x - h.x, c.y - h.y, c.z - h.z), V(c.x + h.x, c.y + h.y, c.z + h.z), extra, shader);
  }
  for (int p = 0; p < patches; p++) {
    int w = (rng() & 1) ? 3 : 5, hgt = (rng() & 1) ? 3 : 5;
    double x0 = range(-800, 600), y0 = range(-800, 600), z0 = range(-150, 150);
    double sx = range(16, 64), sy = range(16, 64);
    bool vertical = u(rng) < 0.3;
    std::vector<bwVec3_t> pts;
    for (int j = 0; j < hgt; j++)
      for (int i = 0; i < w; i++) {
        double a = x0 + sx * i, b = y0 + sy * j, z = z0 + range(-64, 64);
        pts.push_back(vertical ? V(z, a, b) : V(a, b, z));
      }
    BW_AddPatch(r.map, w, hgt, pts, curve);
  }
  return r;
}

// Extra models on the loaded map: one per world brush, one per patch, one
// holding everything and one holding only the brushes. The test owns the
// replacement arrays.
struct OracleModels {
  std::vector<cmodel_t> models;
  std::vector<int> leafbrushes, leafsurfaces;
  int firstBrushModel = 0, numBrushModels = 0;
  int firstPatchModel = 0, numPatchModels = 0;
  int everything = 0, brushesOnly = 0;

  void Install() {
    models.assign(cm.cmodels, cm.cmodels + cm.numSubModels);
    leafbrushes.assign(cm.leafbrushes, cm.leafbrushes + cm.numLeafBrushes + 1);
    leafsurfaces.assign(cm.leafsurfaces, cm.leafsurfaces + cm.numLeafSurfaces);
    std::vector<int> patches;
    for (int i = 0; i < cm.numSurfaces; i++)
      if (cm.surfaces[i]) patches.push_back(i);

    auto addModel = [&](const std::vector<int> &brushes, const std::vector<int> &surfaces) {
      cmodel_t m = {};
      m.leaf.firstLeafBrush = (int)leafbrushes.size();
      m.leaf.numLeafBrushes = (int)brushes.size();
      leafbrushes.insert(leafbrushes.end(), brushes.begin(), brushes.end());
      m.leaf.firstLeafSurface = (int)leafsurfaces.size();
      m.leaf.numLeafSurfaces = (int)surfaces.size();
      leafsurfaces.insert(leafsurfaces.end(), surfaces.begin(), surfaces.end());
      models.push_back(m);
      return (int)models.size() - 1;
    };
    std::vector<int> all;
    firstBrushModel = (int)models.size();
    for (int b = 0; b < cm.numBrushes; b++, numBrushModels++) addModel({b}, {}), all.push_back(b);
    firstPatchModel = (int)models.size();
    for (int s : patches) addModel({}, {s}), numPatchModels++;
    everything = addModel(all, patches);
    brushesOnly = addModel(all, {});
    ASSERT_LT(models.size(), (size_t)CAPSULE_MODEL_HANDLE);

    cm.cmodels = models.data();
    cm.numSubModels = (int)models.size();
    cm.leafbrushes = leafbrushes.data();
    cm.leafsurfaces = leafsurfaces.data();
  }
};

struct TraceCase {
  vector3_t start, end, mins, maxs;
  bool point;
  int capsule;
  int mask;
};

TraceCase RandomCase(std::mt19937 &rng) {
  std::uniform_real_distribution<float> u(0, 1);
  auto range = [&](float lo, float hi) { return lo + (hi - lo) * u(rng); };
  TraceCase c;
  for (int i = 0; i < 3; i++) c.start[i] = i < 2 ? range(-1000, 1000) : range(-260, 260);
  float kind = u(rng);
  if (kind < 0.1f) {
    Vec3_Copy(c.start, c.end);  // position test
  } else if (kind < 0.5f) {
    for (int i = 0; i < 3; i++) c.end[i] = c.start[i] + range(-64, 64);
  } else {
    for (int i = 0; i < 3; i++) c.end[i] = i < 2 ? range(-1000, 1000) : range(-260, 260);
  }
  float size = u(rng);
  c.point = size < 0.3f;
  if (c.point) {
    Vec3_Clear(c.mins);
    Vec3_Clear(c.maxs);
  } else if (size < 0.7f) {
    Vec3_Copy(kPlayerMins, c.mins);
    Vec3_Copy(kPlayerMaxs, c.maxs);
  } else {
    for (int i = 0; i < 3; i++) {
      c.mins[i] = -range(0, 40);
      c.maxs[i] = range(0, 40);
    }
  }
  // capsules are made for boxes square in x and y (the radius comes from x
  // and z, the tree walk from the box)
  c.capsule = !c.point && u(rng) < 0.3f;
  if (c.capsule) {
    c.mins[1] = c.mins[0];
    c.maxs[1] = c.maxs[0];
  }
  static const int masks[] = {CONTENTS_SOLID, CONTENTS_SOLID | CONTENTS_PLAYERCLIP, CONTENTS_WATER, -1,
                              CONTENTS_SOLID | CONTENTS_WATER};
  c.mask = masks[rng() % 5];
  return c;
}

bool SamePlane(const trace_t &a, const trace_t &b) {
  return a.plane.normal[0] == b.plane.normal[0] && a.plane.normal[1] == b.plane.normal[1] &&
         a.plane.normal[2] == b.plane.normal[2] && a.plane.dist == b.plane.dist &&
         a.contents == b.contents && a.surfaceFlags == b.surfaceFlags;
}

class CmOracle : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { cmtest::Boot(); }
  void TearDown() override { Cvar_Set2("cm_optimize", "1", 1); }
};

TEST_P(CmOracle, TreeAgreesWithEveryBrushTestedDirectly) {
  std::mt19937 rng(GetParam());
  RandomMap rm = MakeRandomMap(rng, 300, 12);
  cmtest::Load(BW_Build(rm.map));
  OracleModels om;
  om.Install();

  int hits = 0, solids = 0, positions = 0;
  for (int iter = 0; iter < 1500; iter++) {
    TraceCase c = RandomCase(rng);
    SCOPED_TRACE(testing::Message() << "case " << iter);
    trace_t tree;
    CM_BoxTrace(&tree, c.start, c.end, c.mins, c.maxs, 0, c.mask, c.capsule);

    Cvar_Set2("cm_optimize", "0", 1);
    trace_t flat;
    CM_BoxTrace(&flat, c.start, c.end, c.mins, c.maxs, om.everything, c.mask, c.capsule);
    Cvar_Set2("cm_optimize", "1", 1);

    ASSERT_EQ(tree.fraction, flat.fraction);
    bool position = Vec3_Equal(c.start, c.end);
    if (tree.fraction > 0 || position) {
      // a sweep stopped at 0 by one brush may skip the others' solid flags
      ASSERT_EQ(tree.allsolid, flat.allsolid);
      ASSERT_EQ(tree.startsolid, flat.startsolid);
    }
    for (int i = 0; i < 3; i++) ASSERT_EQ(tree.endpos[i], flat.endpos[i]);

    // each brush and patch alone: the nearest of them is the answer, and the
    // reported plane belongs to one that gives it
    float nearest = 1;
    bool planeFound = tree.fraction == 1 || tree.allsolid;
    for (int k = 0; k < om.numBrushModels + om.numPatchModels; k++) {
      int model = k < om.numBrushModels ? om.firstBrushModel + k : om.firstPatchModel + k - om.numBrushModels;
      trace_t one;
      CM_BoxTrace(&one, c.start, c.end, c.mins, c.maxs, model, c.mask, c.capsule);
      nearest = std::min(nearest, one.fraction);
      if (one.fraction == tree.fraction && SamePlane(one, tree)) planeFound = true;
    }
    ASSERT_EQ(tree.fraction, nearest) << "start " << c.start[0] << " " << c.start[1] << " " << c.start[2]
                                      << " end " << c.end[0] << " " << c.end[1] << " " << c.end[2] << " size "
                                      << c.maxs[0] << " " << c.maxs[1] << " " << c.maxs[2] << " capsule "
                                      << c.capsule << " mask " << c.mask;
    ASSERT_TRUE(planeFound);

    positions += position;
    solids += tree.startsolid;
    if (tree.fraction < 1 && tree.fraction > 0 && !tree.startsolid) {
      hits++;
      // the end position is never inside a brush, beyond the clip epsilon
      // (a sweep may graze a corner between two planes' epsilons)
      vector3_t mins, maxs;
      for (int i = 0; i < 3; i++) {
        mins[i] = c.point ? 0 : c.mins[i] + SURFACE_CLIP_EPSILON;
        maxs[i] = c.point ? 0 : c.maxs[i] - SURFACE_CLIP_EPSILON;
      }
      trace_t at;
      CM_BoxTrace(&at, tree.endpos, tree.endpos, mins, maxs, om.brushesOnly, c.mask, c.capsule);
      ASSERT_EQ(at.startsolid, 0);
    }
  }
  // the seeds give every kind of result
  EXPECT_GT(hits, 100);
  EXPECT_GT(solids, 20);
  EXPECT_GT(positions, 50);
}

TEST_P(CmOracle, PointContentsAgreesWithEveryBrush) {
  std::mt19937 rng(GetParam() + 1000);
  RandomMap rm = MakeRandomMap(rng, 300, 0);
  cmtest::Load(BW_Build(rm.map));
  OracleModels om;
  om.Install();
  std::uniform_real_distribution<float> u(-1000, 1000);
  int nonEmpty = 0;
  for (int iter = 0; iter < 4000; iter++) {
    vector3_t p = {u(rng), u(rng), u(rng) * 0.26f};
    int expected = 0;
    for (int k = 0; k < om.numBrushModels; k++) expected |= CM_PointContents(p, om.firstBrushModel + k);
    ASSERT_EQ(CM_PointContents(p, 0), expected);
    nonEmpty += expected != 0;
  }
  EXPECT_GT(nonEmpty, 100);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CmOracle, ::testing::Range(1, 6));

}  // namespace
