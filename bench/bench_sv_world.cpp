// The entity world and the map spawn: SV_Trace among 512 linked entities,
// SV_EntitiesInBox, and a full SV_SpawnServer with the stand-in game on a
// 16-room map. References: the same traces and queries as a loop over every
// entity without the sector tree.
#include "core/common.h"
#include "core/cvar.h"
#include "core/mathlib.h"
#include "server/server.h"
#include "tools/bspwriter/bspwriter.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The map is GRID * ROOM = 2048 units on a side. Benchmark entities take slots 64 to 575; the
// slots below FIRST_ENT are numbered but never linked.
enum { GRID = 4, ROOM = 512, WALL = 32, NUM_ENTS = 512, FIRST_ENT = 64 };

bwVec3_t V(double x, double y, double z) { return {x, y, z}; }

// A 4 x 4 grid of rooms joined by doorways, one cluster and area per room,
// full visibility; spawn points and a platform for the game.
bwMap_t GridMap() {
  bwMap_t m;
  int solid = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
  const double size = GRID * ROOM;
  BW_AddWalledRoom(m, V(0, 0, 0), V(size, size, 256), solid);
  for (int k = 1; k < GRID; k++) {
    double w = k * ROOM;
    for (int r = 0; r < GRID; r++) {
      // With k = 1 and r = 1 the wall along x spans x 496..528 and leaves y 704..832 open between
      // its two boxes. The second pair is the same wall with x and y swapped, so neighbouring
      // rooms connect in both directions.
      double a = r * ROOM, b = a + ROOM;
      // walls along x = w and y = w, each with a doorway 192..320 in its room span
      BW_AddBox(m, V(w - WALL / 2, a, 0), V(w + WALL / 2, a + 192, 256), solid);
      BW_AddBox(m, V(w - WALL / 2, a + 320, 0), V(w + WALL / 2, b, 256), solid);
      BW_AddBox(m, V(a, w - WALL / 2, 0), V(a + 192, w + WALL / 2, 256), solid);
      BW_AddBox(m, V(a + 320, w - WALL / 2, 0), V(b, w + WALL / 2, 256), solid);
    }
  }
  // The last argument, 1, pairs this box with the "*1" model that the func_plat entity below
  // names.
  BW_AddBox(m, V(64, 64, 0), V(192, 192, 16), solid, 1);
  for (int i = 0; i < GRID; i++) {
    for (int j = 0; j < GRID; j++) {
      // Numbers the rooms 0 to 15 without repeats, for example i = 2, j = 3 gives 11. The region
      // reaches 16 units below the floor and above the 256-unit ceiling.
      int c = i * GRID + j;
      BW_AddRegion(m, V(i * ROOM, j * ROOM, -16), V(i * ROOM + ROOM, j * ROOM + ROOM, 272), c, c);
      BW_AddEntity(m, {{"classname", "info_player_deathmatch"},
                       {"origin", std::to_string(i * ROOM + 256) + " " + std::to_string(j * ROOM + 256) + " 25"}});
    }
  }
  m.vis = BW_VIS_FULL;
  BW_AddEntity(m, {{"classname", "func_plat"}, {"model", "*1"}, {"height", "64"}});
  return m;
}

// The engine on a temporary install with the stand-in game; once.
void StartEngine() {
  static bool done;
  if (done) return;
  done = true;
  char tmpl[] = "/tmp/vuma_svbench_XXXXXX";
  static std::string root;
  // mkdtemp fills in the X's in place, so the template has to be a writable array.
  root = mkdtemp(tmpl);
  // The lambda captures nothing and can reach root only because it is static. root is constructed
  // before the handler is registered, so the handler runs before root is destroyed. The error_code
  // overload keeps a failed removal from throwing during exit.
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(root, ec);
  });
  // Two steps up from the executable: a binary at <dir>/bench/name finds its modules under
  // <dir>/modules/qzmain, whatever the working directory is.
  fs::path self = fs::read_symlink("/proc/self/exe");
  fs::path module = self.parent_path().parent_path() / "modules/qzmain/xvgame_mp_x64.dll";
  // copy_file and fopen do not create missing directories, so these come first. The whole install
  // is on disk before Com_Initialize is given its paths.
  fs::create_directories(root + "/base/qzmain/maps");
  fs::create_directories(root + "/home/qzmain");
  fs::copy_file(module, root + "/base/qzmain/xvgame_mp_x64.dll");
  // the client starts with the engine and needs its user interface
  fs::copy_file(module.parent_path() / "ui_mp_x64.dll", root + "/base/qzmain/ui_mp_x64.dll");
  BW_WriteFile((root + "/base/qzmain/maps/grid.bsp").c_str(), BW_Build(GridMap()));
  FILE *f = fopen((root + "/base/qzmain/default.cfg").c_str(), "wb");
  fputs("// bench\n", f);
  fclose(f);
  static std::string line;
  // The engine gets a writable pointer into this string. Being static, the buffer stays valid for
  // the rest of the run if pointers into it are kept.
  line = "+set fs_basepath " + root + "/base +set fs_homepath " + root +
         "/home +set sv_pure 0 +set sv_maxclients 16";
  Com_Initialize(&line[0]);
}

void Quiet(const char *) {}

void QuietSpawn() {
  static char buf[4096];
  // Console output of the spawn goes to buf and on to Quiet, which drops it, so the timing does
  // not include writing to a terminal.
  Com_RedirectBegin(buf, sizeof(buf), Quiet);
  SV_SpawnServer("grid", 0);
  Com_RedirectEnd();
}

sharedEntity_t g_ents[MAX_GENTITIES];
playerState_t g_players[MAX_CLIENTS];

// The map spawned once, the game's entities replaced by 512 boxes spread
// over the rooms.
void StartWorld() {
  static bool done;
  if (done) return;
  done = true;
  StartEngine();
  QuietSpawn();
  // Takes the game's own entities out of the world while SV_GentityNum still reaches them; the
  // SV_LocateGameData call below points the server at g_ents instead.
  for (int i = 0; i < sv.num_entities; i++) {
    if (SV_GentityNum(i)->r.linked) SV_UnlinkEntity(SV_GentityNum(i));
  }
  // A fixed seed repeats the same layout on every run. Centres lie at least 40 units from the
  // outer walls and half sizes stay below 24, so a box keeps 16 units clear of the map edge; in
  // height it stays within 0..224.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(40, GRID * ROOM - 40), half(8, 24), z(24, 200);
  for (int i = 0; i < MAX_GENTITIES; i++) {
    g_ents[i].s.number = i;
    // The array starts zeroed, and an owner of 0 would name entity 0, so every slot is set to have
    // no owner.
    g_ents[i].r.ownerNum = ENTITYNUM_NONE;
  }
  SV_LocateGameData(g_ents, FIRST_ENT + NUM_ENTS, sizeof(sharedEntity_t), g_players, sizeof(playerState_t));
  for (int i = FIRST_ENT; i < FIRST_ENT + NUM_ENTS; i++) {
    sharedEntity_t *e = &g_ents[i];
    Vec3_Set(e->r.currentOrigin, pos(rng), pos(rng), z(rng));
    // One draw serves all three axes, which makes each entity a cube.
    float h = half(rng);
    Vec3_Set(e->r.mins, -h, -h, -h);
    Vec3_Set(e->r.maxs, h, h, h);
    e->r.contents = CONTENTS_BODY;
    SV_LinkEntity(e);
  }
}

struct Segment {
  vector3_t start, end;
};

// Level moves of up to 256 units in x and in y. Start heights of 30 to 200 keep the traced box
// between z 6 and 232, clear of floor and ceiling. The 1024 entries are a power of two, so the
// benchmarks can wrap their index with & 1023.
std::vector<Segment> Segments() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(40, GRID * ROOM - 40), d(-256, 256), z(30, 200);
  std::vector<Segment> out(1024);
  for (Segment &s : out) {
    Vec3_Set(s.start, pos(rng), pos(rng), z(rng));
    Vec3_Set(s.end, s.start[0] + d(rng), s.start[1] + d(rng), s.start[2]);
  }
  return out;
}

const vector3_t boxMins = {-15, -15, -24}, boxMaxs = {15, 15, 32};

void BM_SV_Trace(benchmark::State &state) {
  StartWorld();
  std::vector<Segment> segs = Segments();
  size_t i = 0;
  int hits = 0;
  for (auto _ : state) {
    const Segment &s = segs[i++ & 1023];
    trace_t tr;
    SV_Trace(&tr, s.start, boxMins, boxMaxs, s.end, ENTITYNUM_NONE, CONTENTS_SOLID | CONTENTS_BODY, 0);
    // Only hits on entities count; a trace stopped by the world or by nothing adds 0.
    hits += tr.entityNum < ENTITYNUM_WORLD;
    benchmark::DoNotOptimize(tr);
  }
  state.counters["entity_hits_per_trace"] = benchmark::Counter((double)hits / (double)state.iterations());
}
BENCHMARK(BM_SV_Trace);

// Reference: the world trace, then every entity tried in turn.
void BM_BruteForceTrace(benchmark::State &state) {
  StartWorld();
  std::vector<Segment> segs = Segments();
  size_t i = 0;
  const vector3_t zero = {0, 0, 0};
  for (auto _ : state) {
    const Segment &s = segs[i++ & 1023];
    trace_t best;
    // The world result is the starting best, so an entity replaces it only when it is hit strictly
    // earlier; ties keep the earlier result.
    CM_BoxTrace(&best, s.start, s.end, boxMins, boxMaxs, 0, CONTENTS_SOLID | CONTENTS_BODY, 0);
    for (int e = FIRST_ENT; e < FIRST_ENT + NUM_ENTS; e++) {
      const sharedEntity_t *ent = &g_ents[e];
      clipHandle_t h = CM_TempBoxModel(ent->r.mins, ent->r.maxs, 0);
      trace_t tr;
      // The temporary model holds bounds relative to the entity, so the origin is passed here; the
      // angles are zero because the boxes are never rotated.
      CM_TransformedBoxTrace(&tr, s.start, s.end, boxMins, boxMaxs, h, CONTENTS_BODY, ent->r.currentOrigin, zero, 0);
      if (tr.fraction < best.fraction) best = tr;
    }
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(BM_BruteForceTrace);

// Segment serves here as a pair of corners: a 128 x 128 column over the full room height. Centres
// from 64 to 1984 keep each column inside the map.
std::vector<Segment> QueryBoxes() {
  std::mt19937 rng(13);
  std::uniform_real_distribution<float> pos(64, GRID * ROOM - 64);
  std::vector<Segment> out(1024);
  for (Segment &b : out) {
    float x = pos(rng), y = pos(rng);
    Vec3_Set(b.start, x - 64, y - 64, 0);
    Vec3_Set(b.end, x + 64, y + 64, 256);
  }
  return out;
}

void BM_SV_EntitiesInBox(benchmark::State &state) {
  StartWorld();
  std::vector<Segment> boxes = QueryBoxes();
  int list[MAX_GENTITIES];
  size_t i = 0;
  long found = 0;
  for (auto _ : state) {
    const Segment &b = boxes[i++ & 1023];
    found += SV_EntitiesInBox(b.start, b.end, list, MAX_GENTITIES);
    benchmark::DoNotOptimize(list);
  }
  state.counters["entities_per_query"] = benchmark::Counter((double)found / (double)state.iterations());
}
BENCHMARK(BM_SV_EntitiesInBox);

void BM_BruteForceEntitiesInBox(benchmark::State &state) {
  StartWorld();
  std::vector<Segment> boxes = QueryBoxes();
  int list[MAX_GENTITIES];
  size_t i = 0;
  for (auto _ : state) {
    const Segment &b = boxes[i++ & 1023];
    int n = 0;
    for (int e = FIRST_ENT; e < FIRST_ENT + NUM_ENTS; e++) {
      const sharedEntityInfo_t &r = g_ents[e].r;
      // The absolute bounds are not written here, so this relies on StartWorld having linked the
      // entities. Separation on one axis is enough to reject, and the strict comparisons keep
      // boxes that only touch.
      if (r.absMins[0] > b.end[0] || r.absMins[1] > b.end[1] || r.absMins[2] > b.end[2] ||
          r.absMaxs[0] < b.start[0] || r.absMaxs[1] < b.start[1] || r.absMaxs[2] < b.start[2]) {
        continue;
      }
      list[n++] = e;
    }
    benchmark::DoNotOptimize(list);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_BruteForceEntitiesInBox);

// Runs last: each spawn replaces the world the benchmarks above use.
void BM_SV_SpawnServer(benchmark::State &state) {
  // StartWorld is not needed, since each QuietSpawn sets up the map and its entities anew.
  StartEngine();
  for (auto _ : state) QuietSpawn();
  state.counters["entities"] = sv.num_entities;
}
BENCHMARK(BM_SV_SpawnServer)->Unit(benchmark::kMillisecond)->Iterations(Bench_Iterations(20));

}  // namespace
