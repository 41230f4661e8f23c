// Collision traces on a 10 000-brush map and in a room full of patches:
// player-box sweeps, point sweeps and position tests through the node tree,
// each with the brute-force reference (every brush tested directly, no
// culling) in the same run.
#include "bench/bench_support.h"
#include "collision/cm_local.h"
#include "core/cvar.h"
#include "core/mathlib.h"
#include "core/memory.h"
#include "tools/bspwriter/bspwriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <mutex>
#include <random>
#include <vector>

namespace {

// Builds two maps in memory from fixed seeds, loads one at a time into the shared collision state
// cm, and times CM_BoxTrace over job lists prepared beforehand. Use() makes a world the loaded one
// and appends to it a flat model that holds every brush and patch in one leaf; Run() then traces
// either model 0 or that flat model. The World objects own arrays that cm points into, so they
// must stay alive and unchanged while loaded. `loaded` spares the rebuild and reload when
// successive benchmarks use the same map.
struct TraceJob {
  vector3_t start, end;
};

// Must stay a power of two, because Run() wraps its job index with JOBS - 1 as a bit mask: 4095 &
// 4095 is 4095, and 4096 & 4095 is 0 again.
enum { JOBS = 4096 };

// After AddFlatModel() the vectors below are the storage behind cm.cmodels, cm.leafbrushes and
// cm.leafsurfaces, so growing one while this world is loaded could leave cm with a dangling
// pointer.
struct World {
  std::vector<uint8_t> file;
  std::vector<TraceJob> moves, sights, spots;
  // the flat model: every brush and patch in one leaf
  std::vector<cmodel_t> models;
  std::vector<int> leafbrushes, leafsurfaces;
  // Index of the flat model in cm.cmodels, valid once AddFlatModel() has run for this world.
  int flatModel = 0;
};

World bigMap, patchRoom;
// The world whose data cm holds now, null before the first Use().
World *loaded;

// The player's box, 30 by 30 by 56 units, with its origin 24 above the bottom. Moves and position
// tests use it; sight lines pass null bounds instead.
const vector3_t kMins = {-15, -15, -24}, kMaxs = {15, 15, 32};

void Boot() {
  static std::once_flag once;
  std::call_once(once, [] { coretest::StartCore(64, 256); });
}

// Draws from the generator that has just built the map, so one more or one fewer draw in a build
// function changes every job of that map. Start points are not tested against the brushes; a job
// may begin inside one, and Run() counts that as a hit.
void MakeJobs(World &w, std::mt19937 &rng, float extent, float zlo, float zhi) {
  std::uniform_real_distribution<float> u(0, 1);
  auto at = [&](float *p) {
    p[0] = (u(rng) * 2 - 1) * extent;
    p[1] = (u(rng) * 2 - 1) * extent;
    p[2] = zlo + (zhi - zlo) * u(rng);
  };
  w.moves.resize(JOBS);
  w.sights.resize(JOBS);
  w.spots.resize(JOBS);
  for (int i = 0; i < JOBS; i++) {
    // a player's move in one frame: up to 40 units in any direction
    at(w.moves[i].start);
    // The horizontal length is 4 to 40 units and dz runs from -12 to 8, since (0 - 0.6) * 20 = -12
    // and (1 - 0.6) * 20 = 8, so moves lean downwards.
    float yaw = u(rng) * 6.2831853f, len = 4 + 36 * u(rng), dz = (u(rng) - 0.6f) * 20;
    w.moves[i].end[0] = w.moves[i].start[0] + len * cosf(yaw);
    w.moves[i].end[1] = w.moves[i].start[1] + len * sinf(yaw);
    w.moves[i].end[2] = w.moves[i].start[2] + dz;
    // a line of sight: up to 2048 units
    at(w.sights[i].start);
    // The sight line reuses the yaw of the move but starts at its own point. Pitch stays within
    // 0.75 radians, about 43 degrees, up or down, and the length within 256 to 2048.
    float pitch = (u(rng) - 0.5f) * 1.5f, far = 256 + 1792 * u(rng);
    w.sights[i].end[0] = w.sights[i].start[0] + far * cosf(yaw) * cosf(pitch);
    w.sights[i].end[1] = w.sights[i].start[1] + far * sinf(yaw) * cosf(pitch);
    w.sights[i].end[2] = w.sights[i].start[2] + far * sinf(pitch);
    // Equal start and end points turn the sweep into a position test.
    at(w.spots[i].start);
    Vec3_Copy(w.spots[i].start, w.spots[i].end);
  }
}

// One floor slab with its top at z = 0 and 9999 random boxes make up the 10 000 brushes. The fixed
// seed repeats the same map in each run, which keeps timings comparable.
void BuildBigMap() {
  std::mt19937 rng(10000);
  std::uniform_real_distribution<double> u(0, 1);
  bwMap_t m;
  int solid = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
  int clip = BW_AddShader(m, "textures/common/clip", SURF_NODRAW, CONTENTS_PLAYERCLIP);
  const double extent = 8192;
  m.leafBrushLimit = 4;
  BW_AddBox(m, {-extent, -extent, -32}, {extent, extent, 0}, solid);
  for (int i = 1; i < 10000; i++) {
    double cx = (u(rng) * 2 - 1) * extent, cy = (u(rng) * 2 - 1) * extent, cz = u(rng) * 1024;
    // These are half sizes, so a box is 16 to 128 units wide and 16 to 256 high. Boxes may overlap
    // each other and the floor.
    double hx = 8 + 56 * u(rng), hy = 8 + 56 * u(rng), hz = 8 + 120 * u(rng);
    std::vector<bwPlane_t> extra;
    // About one box in five gets a sloped extra side. The plane goes through the box centre, so it
    // really cuts the box, and nz is at least 0.5 before scaling, which keeps len away from zero.
    if (u(rng) < 0.2) {
      double nx = u(rng) * 2 - 1, ny = u(rng) * 2 - 1, nz = 0.5 + u(rng);
      double len = sqrt(nx * nx + ny * ny + nz * nz);
      bwVec3_t n = {nx / len, ny / len, nz / len};
      extra.push_back({n, n.x * cx + n.y * cy + n.z * cz});
    }
    BW_AddBrush(m, {cx - hx, cy - hy, cz - hz}, {cx + hx, cy + hy, cz + hz}, extra, u(rng) < 0.9 ? solid : clip);
  }
  bigMap.file = BW_Build(m);
  // At z = 24 the bottom of the player's box just reaches the floor top at 0, so the lowest starts
  // stand on the floor and do not sink into it.
  MakeJobs(bigMap, rng, (float)extent, 24, 1100);
}

// Only a floor and a ceiling slab are brushes here; the 400 patches carry the load. Jobs stay
// below z = 400, so the box top at 432 is still clear of the ceiling at 512.
void BuildPatchRoom() {
  std::mt19937 rng(400);
  std::uniform_real_distribution<double> u(0, 1);
  bwMap_t m;
  int solid = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
  int curve = BW_AddShader(m, "textures/base/curve", 0, CONTENTS_SOLID);
  const double extent = 1024;
  BW_AddBox(m, {-extent, -extent, -32}, {extent, extent, 0}, solid);
  BW_AddBox(m, {-extent, -extent, 512}, {extent, extent, 544}, solid);
  // a 20 by 20 field of 5 by 5 hills and hollows, 96 units a side
  for (int gy = 0; gy < 20; gy++)
    for (int gx = 0; gx < 20; gx++) {
      std::vector<bwVec3_t> pts;
      // The field spans -960 to 960 on both axes: the last column starts at -960 + 96 * 19 = 864
      // and ends at 960. Rows run from high y to low y, which fixes the winding of the control
      // grid.
      double x0 = -960 + 96 * gx, y0 = -960 + 96 * gy + 96, z0 = 16 + 64 * u(rng);
      for (int j = 0; j < 5; j++)
        for (int i = 0; i < 5; i++) {
          bool edge = i == 0 || j == 0 || i == 4 || j == 4;
          // The 16 border points lie at height 0, so neighbouring patches meet without a step. The
          // 9 inner points lie within 16 units of z0, hence between 0 and 96.
          pts.push_back({x0 + 24 * i, y0 - 24 * j, edge ? 0 : z0 + 32 * (u(rng) - 0.5)});
        }
      BW_AddPatch(m, 5, 5, pts, curve);
    }
  patchRoom.file = BW_Build(m);
  MakeJobs(patchRoom, rng, (float)extent, 24, 400);
}

// The flat model after the map's own ones (the test owns its arrays).
void AddFlatModel(World &w) {
  // The map's own entries are copied first and keep their positions, so existing leaves and model
  // numbers still index correctly. assign() also drops what an earlier load of this world left
  // behind.
  w.models.assign(cm.cmodels, cm.cmodels + cm.numSubModels);
  // The entry just past numLeafBrushes is copied as well, so a leaf that starts at that index
  // still finds its value; the flat list begins after it.
  w.leafbrushes.assign(cm.leafbrushes, cm.leafbrushes + cm.numLeafBrushes + 1);
  w.leafsurfaces.assign(cm.leafsurfaces, cm.leafsurfaces + cm.numLeafSurfaces);
  cmodel_t flat = {};
  flat.leaf.firstLeafBrush = (int)w.leafbrushes.size();
  for (int b = 0; b < cm.numBrushes; b++) w.leafbrushes.push_back(b);
  flat.leaf.numLeafBrushes = cm.numBrushes;
  flat.leaf.firstLeafSurface = (int)w.leafsurfaces.size();
  // Null surface slots are left out, so the count comes from the list and not from cm.numSurfaces.
  for (int s = 0; s < cm.numSurfaces; s++)
    if (cm.surfaces[s]) w.leafsurfaces.push_back(s);
  flat.leaf.numLeafSurfaces = (int)w.leafsurfaces.size() - flat.leaf.firstLeafSurface;
  w.models.push_back(flat);
  w.flatModel = (int)w.models.size() - 1;
  // The pointers are taken after the last push_back, because growing a vector may move its
  // storage. With one model in the map, the flat model becomes number 1 and numSubModels 2.
  cm.cmodels = w.models.data();
  cm.numSubModels = (int)w.models.size();
  cm.leafbrushes = w.leafbrushes.data();
  cm.leafsurfaces = w.leafsurfaces.data();
}

// Does the costly setup outside the timed loop. The map file is built once and kept in w.file, so
// coming back to a world only loads it again.
World &Use(World &w, void (*build)()) {
  Boot();
  if (loaded == &w) return w;
  if (w.file.empty()) build();
  Hunk_Clear();
  CM_ClearMap();
  int checksum;
  CM_LoadMapFromBuffer(&w == &bigMap ? "maps/big.bsp" : "maps/patches.bsp", w.file.data(), (int)w.file.size(), 0,
                       &checksum);
  // Must follow each load, since it extends the arrays that the load has just put into cm;
  // `loaded` is set only after that.
  AddFlatModel(w);
  loaded = &w;
  return w;
}

enum Kind { MOVE, SIGHT, SPOT };

void Run(benchmark::State &state, World &w, Kind kind, bool bruteForce) {
  const std::vector<TraceJob> &jobs = kind == MOVE ? w.moves : kind == SIGHT ? w.sights : w.spots;
  const float *mins = kind == SIGHT ? nullptr : kMins, *maxs = kind == SIGHT ? nullptr : kMaxs;
  const int model = bruteForce ? w.flatModel : 0;
  // Culling would spoil the reference figure, so it is off for brute force. The setting is global
  // and goes back to 1 after the loop, or the next user of the traces would inherit it.
  Cvar_Set2("cm_optimize", bruteForce ? "0" : "1", 1);
  size_t i = 0;
  long hits = 0;
  for (auto _ : state) {
    // The list repeats after 4096 jobs. A run of 2000 iterations sees only the first 2000 jobs,
    // while a million goes round about 244 times, so hit% of the two can differ slightly.
    const TraceJob &j = jobs[i++ & (JOBS - 1)];
    trace_t tr;
    CM_BoxTrace(&tr, j.start, j.end, mins, maxs, model, CONTENTS_SOLID | CONTENTS_PLAYERCLIP, 0);
    // A trace counts once, whether it was stopped on the way or began in solid.
    hits += tr.fraction < 1 || tr.startsolid;
    benchmark::DoNotOptimize(tr);
  }
  Cvar_Set2("cm_optimize", "1", 1);
  state.counters["hit%"] = 100.0 * (double)hits / (double)state.iterations();
  state.counters["brushes"] = cm.numBrushes;
}

// Use() is evaluated as an argument, before Run() is entered, so building and loading stay out of
// the measured time. Benchmarks of one map stand together, which avoids reloads in registration
// order.
void BM_BigMap_PlayerBoxTrace(benchmark::State &s) { Run(s, Use(bigMap, BuildBigMap), MOVE, false); }
void BM_BigMap_PlayerBoxTrace_BruteForce(benchmark::State &s) { Run(s, Use(bigMap, BuildBigMap), MOVE, true); }
void BM_BigMap_PointTrace(benchmark::State &s) { Run(s, Use(bigMap, BuildBigMap), SIGHT, false); }
void BM_BigMap_PointTrace_BruteForce(benchmark::State &s) { Run(s, Use(bigMap, BuildBigMap), SIGHT, true); }
void BM_BigMap_PositionTest(benchmark::State &s) { Run(s, Use(bigMap, BuildBigMap), SPOT, false); }
void BM_BigMap_PositionTest_BruteForce(benchmark::State &s) { Run(s, Use(bigMap, BuildBigMap), SPOT, true); }
void BM_PatchRoom_PlayerBoxTrace(benchmark::State &s) { Run(s, Use(patchRoom, BuildPatchRoom), MOVE, false); }
void BM_PatchRoom_PlayerBoxTrace_BruteForce(benchmark::State &s) {
  Run(s, Use(patchRoom, BuildPatchRoom), MOVE, true);
}
void BM_PatchRoom_PointTrace(benchmark::State &s) { Run(s, Use(patchRoom, BuildPatchRoom), SIGHT, false); }
void BM_PatchRoom_PointTrace_BruteForce(benchmark::State &s) {
  Run(s, Use(patchRoom, BuildPatchRoom), SIGHT, true);
}

// One million of each through the tree; the brute force needs far fewer
// iterations for a comparable time per trace.
BENCHMARK(BM_BigMap_PlayerBoxTrace)->Iterations(Bench_Iterations(1000000));
BENCHMARK(BM_BigMap_PlayerBoxTrace_BruteForce)->Iterations(Bench_Iterations(2000));
BENCHMARK(BM_BigMap_PointTrace)->Iterations(Bench_Iterations(1000000));
BENCHMARK(BM_BigMap_PointTrace_BruteForce)->Iterations(Bench_Iterations(2000));
BENCHMARK(BM_BigMap_PositionTest)->Iterations(Bench_Iterations(1000000));
BENCHMARK(BM_BigMap_PositionTest_BruteForce)->Iterations(Bench_Iterations(2000));
BENCHMARK(BM_PatchRoom_PlayerBoxTrace)->Iterations(Bench_Iterations(1000000));
// The patch room has 2 brushes and 400 patches to test directly instead of 10 000 brushes, so it
// can afford ten times the iterations of the big map's brute force.
BENCHMARK(BM_PatchRoom_PlayerBoxTrace_BruteForce)->Iterations(Bench_Iterations(20000));
BENCHMARK(BM_PatchRoom_PointTrace)->Iterations(Bench_Iterations(1000000));
BENCHMARK(BM_PatchRoom_PointTrace_BruteForce)->Iterations(Bench_Iterations(20000));

}  // namespace
