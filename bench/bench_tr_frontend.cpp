// Front-end hot paths, CPU only (no GL): culling, queueing and sorting
// 10 000 world surfaces of 64 shaders with two dynamic lights (reference:
// std::sort of the same keys), the whole world walk of a generated map of
// 16 x 16 rooms that all see each other, and the front end of one frame on
// the sample rooms from the view bench_game_timedemo plays (beside its
// frame rate).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench_renderer.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/mathlib.h"
#include "core/memory.h"
#include "interfaces/trace.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_scene.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_surface.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_world.h"
#include "tools/bspwriter/bspwriter.h"

namespace {

enum { SURFACES = 10000, GRID = 16, ROOM = 512 };

image_t fakeWhite, fakeDefault;

void *HunkAlloc(int size, int) { return Hunk_Alloc(size); }
int NoFile(const char *, void **buffer) {
  if (buffer) *buffer = nullptr;
  return -1;
}
void NoFree(void *) {}
char **NoList(const char *, const char *, int *count) {
  *count = 0;
  return nullptr;
}
void NoFreeList(char **) {}
void NoText(int, const char *) {}

// The renderer's state without GL: cvars, wave tables, shaders with stand-in
// images, and the frame lists.
void Start() {
  static bool started;
  if (started) return;
  started = true;
  benchref::StartImports(64, 256);
  ri.HunkAlloc = HunkAlloc;
  ri.HunkAllocTemp = Hunk_AllocateTempMemory;
  ri.HunkFreeTemp = Hunk_FreeTempMemory;
  ri.ReadFile = NoFile;
  ri.FreeFile = NoFree;
  ri.ListFiles = NoList;
  ri.FreeFileList = NoFreeList;
  ri.ExecuteText = NoText;
  Cvar_ForceSet("r_skipBackEnd", "1");
  tr.identityLight = 1;
  tr.identityLightByte = 255;
  strcpy(fakeWhite.name, "*white");
  strcpy(fakeDefault.name, "*default");
  tr.whiteImage = &fakeWhite;
  tr.defaultImage = &fakeDefault;
  R_InitWaveTables();
  R_InitTess();
  R_InitShaders();
  tr.maxPolys = 4096;
  tr.maxPolyVerts = 8192;
  tr.frameData = static_cast<frameData_t *>(Hunk_Alloc(sizeof(frameData_t)));
  tr.frameData->polyVerts = static_cast<polyVert_t *>(Hunk_Alloc(sizeof(polyVert_t) * tr.maxPolyVerts));
  R_AllocFrameLists();
  tr.registered = 1;
}

// The eye at a point looking along +x, on a square view or on a 640 x 480
// one as the game draws.
void Look(float x, float y, float z, bool wide = false) {
  viewParams_t &vp = tr.viewParams;
  memset(&vp, 0, sizeof(vp));
  Vec3_Set(vp.eye.origin, x, y, z);
  Axis_SetIdentity(vp.eye.axis);
  Vec3_Copy(vp.eye.origin, vp.visOrigin);
  vp.fovHorizontal = 90;
  vp.fovVertical = wide ? 73.739795f : 90;  // 2 atan(480 / 640)
  vp.viewWidth = wide ? 640 : 480;
  vp.viewHeight = 480;
  tr.scene.fov_x = vp.fovHorizontal;
  tr.scene.fov_y = vp.fovVertical;
  Vec3_Set(vp.visibleBounds[0], -8192, -8192, -8192);
  Vec3_Set(vp.visibleBounds[1], 8192, 8192, 8192);
  R_SetViewerFrame();
  R_BuildFrustumAndProjection();
  R_SetCurrentEntity(WORLD_ENTITY_NUM);
  tr.localFrame = vp.worldFrame;
}

sceneLight_t benchLights[2];

void SceneLights() {
  memset(benchLights, 0, sizeof(benchLights));
  for (int i = 0; i < 2; i++) {
    Vec3_Set(benchLights[i].origin, 500.0f + i * 700, 0, 0);
    Vec3_Copy(benchLights[i].origin, benchLights[i].localOrigin);
    benchLights[i].radius = 300;
    benchLights[i].intensity = 1;
  }
  tr.scene.lights = benchLights;
  tr.scene.lightCount = 2;
  tr.scene.lightBits = 3;
}

struct surfaceSet_t {
  std::vector<srfSurfaceFace_t> faces;
  std::vector<worldSurface_t> surfaces;
};

// Faces spread through the view in front of the eye, on 64 shaders; half
// of them face the eye, the others are dropped by the plane test.
surfaceSet_t &Surfaces() {
  static surfaceSet_t set;
  if (!set.surfaces.empty()) return set;
  Start();
  std::vector<shader_t *> shaders;
  for (int i = 0; i < 64; i++) {
    shaders.push_back(R_FindShader(("textures/bench/s" + std::to_string(i)).c_str(), LIGHTMAP_BY_VERTEX, 1));
  }
  std::mt19937 rng(10000);
  std::uniform_real_distribution<float> depth(200, 3000), across(-0.9f, 0.9f);
  set.faces.resize(SURFACES);
  set.surfaces.resize(SURFACES);
  for (int i = 0; i < SURFACES; i++) {
    srfSurfaceFace_t &f = set.faces[i];
    memset(&f, 0, sizeof(f));
    f.head.surfaceType = ST_FACE;
    const float x = depth(rng);
    Vec3_Set(f.head.localOrigin, x, across(rng) * x, across(rng) * x);
    f.head.radius = 32;
    f.head.plane.normal[0] = (i & 1) ? -1.0f : 1.0f;
    f.head.plane.dist = f.head.localOrigin[0] * f.head.plane.normal[0];
    f.head.plane.type = 0;
    set.surfaces[i].data = &f.head.surfaceType;
    set.surfaces[i].shader = shaders[rng() % shaders.size()];
  }
  return set;
}

void BM_QueueCullAndSort10k(benchmark::State &state) {
  surfaceSet_t &set = Surfaces();
  Look(0, 0, 0);
  SceneLights();
  frameData_t *f = tr.frameData;
  for (auto _ : state) {
    tr.viewCount += 2;
    f->surfaceCount = 0;
    for (worldSurface_t &s : set.surfaces) R_QueueWorldSurface(&s, s.shader, tr.scene.lightBits, 0);
    R_SortSurfaces(f->surfaces, f->surfaceCount);
    benchmark::DoNotOptimize(f->surfaces[0].key);
  }
  state.counters["queued"] = f->surfaceCount;
  state.SetItemsProcessed(state.iterations() * SURFACES);
}
BENCHMARK(BM_QueueCullAndSort10k)->Iterations(Bench_Iterations(2000));

// Reference: std::sort of the keys the front end queued.
void BM_ReferenceStdSortOfTheKeys(benchmark::State &state) {
  surfaceSet_t &set = Surfaces();
  Look(0, 0, 0);
  SceneLights();
  frameData_t *f = tr.frameData;
  tr.viewCount += 2;
  f->surfaceCount = 0;
  for (worldSurface_t &s : set.surfaces) R_QueueWorldSurface(&s, s.shader, tr.scene.lightBits, 0);
  const std::vector<drawSurface_t> queued(f->surfaces, f->surfaces + f->surfaceCount);
  std::vector<drawSurface_t> work;
  for (auto _ : state) {
    work = queued;
    std::sort(work.begin(), work.end(),
              [](const drawSurface_t &a, const drawSurface_t &b) { return a.key < b.key; });
    benchmark::DoNotOptimize(work[0].key);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queued.size()));
}
BENCHMARK(BM_ReferenceStdSortOfTheKeys)->Iterations(Bench_Iterations(2000));

bwVec3_t V(double x, double y, double z) { return {x, y, z}; }

// GRID x GRID rooms joined by doorways, one cluster and area per room, full
// visibility, a pillar in each room.
bwMap_t GridMap() {
  bwMap_t m;
  const int solid = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
  const double size = GRID * ROOM;
  BW_AddWalledRoom(m, V(0, 0, 0), V(size, size, 256), solid);
  for (int k = 1; k < GRID; k++) {
    const double w = k * ROOM;
    for (int r = 0; r < GRID; r++) {
      const double a = r * ROOM, b = a + ROOM;
      BW_AddBox(m, V(w - 8, a, 0), V(w + 8, a + 192, 256), solid);
      BW_AddBox(m, V(w - 8, a + 320, 0), V(w + 8, b, 256), solid);
      BW_AddBox(m, V(a, w - 8, 0), V(a + 192, w + 8, 256), solid);
      BW_AddBox(m, V(a + 320, w - 8, 0), V(b, w + 8, 256), solid);
    }
  }
  for (int i = 0; i < GRID; i++) {
    for (int j = 0; j < GRID; j++) {
      const int c = i * GRID + j;
      BW_AddBox(m, V(i * ROOM + 240, j * ROOM + 240, 0), V(i * ROOM + 272, j * ROOM + 272, 200), solid);
      BW_AddRegion(m, V(i * ROOM, j * ROOM, -16), V(i * ROOM + ROOM, j * ROOM + ROOM, 272), c, c);
    }
  }
  m.vis = BW_VIS_FULL;
  return m;
}

// Loads the named world unless it is the one loaded (the other is dropped;
// its hunk memory stays).
void UseWorld(const char *name, const std::vector<uint8_t> &file) {
  static std::string current;
  if (current == name) return;
  Start();
  if (!current.empty()) R_ClearWorld();
  R_LoadWorldFromMemory(name, file.data(), static_cast<int>(file.size()));
  current = name;
}

void LoadGrid() {
  static std::vector<uint8_t> file = BW_Build(GridMap());
  UseWorld("maps/grid.bsp", file);
}

// The sample map as the content build compiled it, with its lightmap lump
// emptied: lightmap images need GL, and without them the surfaces are
// vertex-lit, which the front end treats alike.
bool LoadRooms() {
  static std::vector<uint8_t> file;
  if (file.empty()) {
    std::ifstream in(std::string(VUMA_SAMPLE_STAGE_DIR) + "/maps/rooms.bsp", std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const size_t lightmapLength = 8 + 14 * 8 + 4;  // lump 14's length in the header
    if (file.size() < 144) return false;
    memset(&file[lightmapLength], 0, 4);
  }
  UseWorld("maps/rooms.bsp", file);
  return true;
}

void BM_WorldWalkOfAGeneratedMap(benchmark::State &state) {
  LoadGrid();
  SceneLights();
  tr.scene.rdflags = 0;
  memset(tr.scene.areamask, 0, sizeof(tr.scene.areamask));
  frameData_t *f = tr.frameData;
  int leaves = 0;
  for (auto _ : state) {
    Look(100, GRID * ROOM / 2.0f, 64);  // at the -x wall, looking over the whole map
    tr.viewCount += 2;
    tr.lastCluster = -1;  // the marks are redone every view
    tr.leafCount = 0;
    f->surfaceCount = 0;
    R_QueueWorld();
    leaves = tr.leafCount;
    benchmark::DoNotOptimize(f->surfaceCount);
  }
  state.counters["nodes"] = s_worldData.numNodes;
  state.counters["leaves"] = leaves;
  state.counters["queued"] = f->surfaceCount;
}
BENCHMARK(BM_WorldWalkOfAGeneratedMap)->Iterations(Bench_Iterations(500));

// One frame's world front end on the sample rooms from the first spawn
// point's eye, as the timedemo's player sees it: marking the view's
// leaves, culling and queueing the surfaces, sorting them.
void BM_FrontEndOfTheRoomsMap(benchmark::State &state) {
  if (!LoadRooms()) {
    state.SkipWithError("the sample map is missing");
    return;
  }
  tr.scene.lights = nullptr;
  tr.scene.lightCount = 0;
  tr.scene.lightBits = 0;
  tr.scene.rdflags = 0;
  memset(tr.scene.areamask, 0, sizeof(tr.scene.areamask));
  frameData_t *f = tr.frameData;
  int leaves = 0;
  for (auto _ : state) {
    Look(256, 256, 24 + 26, true);
    tr.viewCount += 2;
    tr.lastCluster = -1;
    tr.leafCount = 0;
    f->surfaceCount = 0;
    R_QueueWorld();
    R_SortSurfaces(f->surfaces, f->surfaceCount);
    leaves = tr.leafCount;
    benchmark::DoNotOptimize(f->surfaces[0].key);
  }
  state.counters["leaves"] = leaves;
  state.counters["queued"] = f->surfaceCount;
}
BENCHMARK(BM_FrontEndOfTheRoomsMap)->Iterations(Bench_Iterations(20000));

}  // namespace
