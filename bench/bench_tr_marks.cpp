// Mark and decal hot paths, CPU only (no GL), on a floor of 32 x 32 squares
// (2048 triangles) in a one-leaf world: R_MarkFragments for a 32-unit mark,
// a decal projector offered to the floor that it hits and to one it misses
// (the cheap tests reject it), and sky triangles clipped onto the box.
// Reference: every floor triangle clipped by the mark's six planes, with no
// surface or triangle rejected first.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "core/mathlib.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_decal.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_import.h"
#include "renderer/tr_marks.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_sky.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_world.h"

namespace {

void Quiet(int, const char *, ...) {}
// Stops the process on a renderer error, as code after an error call does not expect control to
// come back.
[[noreturn]] void Fail(int, const char *, ...) { abort(); }

const int kSquares = 32, kSize = 16;

// Owns everything the one-leaf world points to. The surface, leaf and model hold raw pointers into
// these members, so the vectors must not grow once Floor has filled them in; the object is static
// and handed out by reference for the same reason.
struct floorWorld_t {
  shader_t shader;
  std::vector<drawVert_t> verts;
  std::vector<int32_t> indexes;
  srfTriangles_t soup;
  worldSurface_t surface;
  worldSurface_t *marks[1];
  worldNode_t leaf;
  brushModel_t model;
  std::vector<worldDecal_t> decals;
};

floorWorld_t &Floor() {
  static floorWorld_t w;
  static bool built;
  if (built) return w;
  built = true;
  // The core and the imports come before R_Register, which needs them to register cvars and
  // commands.
  coretest::StartCore(32, 64);
  ri.Printf = Quiet;
  ri.Error = Fail;
  ri.CvarGet = Cvar_Get;
  ri.CvarSet = Cvar_ForceSet;
  ri.AddCommand = Cmd_AddCommand;
  ri.RemoveCommand = Cmd_RemoveCommand;
  R_Register();
  const int n = kSquares + 1;
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      drawVert_t v = {};
      Vec3_Set(v.xyz, (float)x * kSize, (float)y * kSize, 0);
      w.verts.push_back(v);
    }
  for (int y = 0; y < kSquares; y++)
    for (int x = 0; x < kSquares; x++) {
      // Vertices are stored row by row, 33 to a row. The first square has a = 0, b = 1, c = 34, d
      // = 33 and gives triangles 0, 34, 1 and 0, 33, 34, both clockwise seen from +z.
      const int a = y * n + x, b = a + 1, c = a + n + 1, d = a + n;
      for (int i : {a, c, b, a, d, c}) w.indexes.push_back(i);
    }
  memset(&w.soup, 0, sizeof(w.soup));
  w.soup.head.surfaceType = ST_TRIANGLES;
  const float extent = (float)kSquares * kSize;
  Vec3_Set(w.soup.head.bounds[1], extent, extent, 0);
  Vec3_Set(w.soup.head.localOrigin, extent / 2, extent / 2, 0);
  // Half the diagonal of the 512-unit floor is about 362; 0.71 gives 363.5, so the sphere just
  // encloses it.
  w.soup.head.radius = extent * 0.71f;
  Vec3_Set(w.soup.head.plane.normal, 0, 0, 1);
  w.soup.head.plane.type = 2;
  w.soup.numIndexes = (int)w.indexes.size();
  w.soup.indexes = w.indexes.data();
  w.soup.numVerts = (int)w.verts.size();
  w.soup.verts = w.verts.data();
  memset(&w.shader, 0, sizeof(w.shader));
  w.surface = {};
  w.surface.shader = &w.shader;
  // Points at the type field that begins the surface, through which the renderer tells what kind
  // of surface it has.
  w.surface.data = &w.soup.head.surfaceType;
  w.marks[0] = &w.surface;
  w.leaf = {};
  w.leaf.leafSurfaces = w.marks;
  w.leaf.leafSurfaceCount = 1;
  w.decals.resize(MAX_WORLD_DECALS);
  w.model = {};
  w.model.decals = w.decals.data();
  memset(&s_worldData, 0, sizeof(s_worldData));
  // The only node is the leaf itself, so there are no splitting planes to descend through.
  s_worldData.nodes = &w.leaf;
  s_worldData.numNodes = 1;
  s_worldData.brushModels = &w.model;
  s_worldData.numBrushModels = 1;
  worldState.world = &s_worldData;
  return w;
}

// Corners run counter-clockwise seen from +z. A centre of 250, 250 covers 234..266 on both axes,
// which crosses square borders.
void MarkQuad(float x, float y, vector3_t quad[4]) {
  const float c[4][2] = {{-16, -16}, {16, -16}, {16, 16}, {-16, 16}};
  for (int i = 0; i < 4; i++) Vec3_Set(quad[i], x + c[i][0], y + c[i][1], 0);
}

void BM_MarkFragments(benchmark::State &state) {
  Floor();
  vector3_t quad[4];
  MarkQuad(250, 250, quad);
  const vector3_t up = {0, 0, 32};
  // Room for 384 points of five floats each, matching the limits passed to R_MarkFragments.
  static float points[5 * 384];
  static markFragment_t fragments[128];
  state.counters["fragments"] = R_MarkFragments(0, quad, up, 384, points, 128, fragments);
  for (auto _ : state) {
    int count = R_MarkFragments(0, quad, up, 384, points, 128, fragments);
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_MarkFragments)->Iterations(Bench_Iterations(20000));

// Reference: every triangle through the six planes of the same mark.
void BM_ClipEveryTriangle(benchmark::State &state) {
  floorWorld_t &w = Floor();
  vector3_t quad[4];
  MarkQuad(250, 250, quad);
  const vector3_t projection = {0, 0, 32}, dir = {0, 0, 1};
  vector3_t normals[6];
  float dists[6];
  for (int i = 0; i < 4; i++) {
    vector3_t edge, back;
    Vec3_Subtract(quad[(i + 1) % 4], quad[i], edge);
    Vec3_Scale(projection, -1, back);
    // The edge crossed with the reversed projection points into the mark. For i = 0 the edge (32,
    // 0, 0) and back (0, 0, -32) give the normal (0, 1, 0) and distance 234, which keeps y above
    // 234.
    Vec3_Cross(edge, back, normals[i]);
    Vec3_Normalize(normals[i]);
    dists[i] = Vec3_Dot(normals[i], quad[i]);
  }
  Vec3_Copy(dir, normals[4]);
  // The last two planes keep z between -16 and 16, so the floor at z = 0 passes them uncut.
  dists[4] = -16;
  Vec3_Scale(dir, -1, normals[5]);
  dists[5] = -16;
  int kept = 0;
  for (auto _ : state) {
    kept = 0;
    for (size_t t = 0; t + 2 < w.indexes.size(); t += 3) {
      vector3_t a[MAX_VERTS_ON_POLY], b[MAX_VERTS_ON_POLY];
      for (int k = 0; k < 3; k++) Vec3_Copy(w.verts[w.indexes[t + k]].xyz, a[k]);
      int n = 3;
      for (int p = 0; p < 6 && n; p++) {
        // Even planes read a and write b, odd ones go the other way, so no polygon is copied
        // between steps. The loop ends early once n drops to 0.
        R_ClipPolygonToPlane(n, p % 2 ? b : a, &n, p % 2 ? a : b, normals[p], dists[p], 0.5f);
      }
      kept += n > 0;
    }
    benchmark::DoNotOptimize(kept);
  }
  state.counters["fragments"] = kept;
}
BENCHMARK(BM_ClipEveryTriangle)->Iterations(Bench_Iterations(2000));

void Project(float x, float y) {
  static frameData_t *frame = new frameData_t();
  tr.frameData = frame;
  // Emptying the list first puts the new projector in slot 0, where BM_DecalOntoSurface looks for
  // it.
  R_ClearFrameDecals();
  vector3_t quad[4] = {{x - 16, y - 16, 8}, {x - 16, y + 16, 8}, {x + 16, y + 16, 8}, {x + 16, y - 16, 8}};
  // The quad lies at z = 8 and projects 16 units down, so it reaches through the floor to z = -8.
  const float projection[4] = {0, 0, -1, 16}, color[4] = {1, 1, 1, 1};
  RE_ProjectDecal(0, 4, quad, projection, color, 1000, 0);
}

void BM_DecalOntoSurface(benchmark::State &state) {
  floorWorld_t &w = Floor();
  static shader_t decalShader;
  const bool hit = state.range(0) != 0;
  // The floor ends at x = 512, so a projector centred at 2000 misses it by a wide margin.
  Project(hit ? 250 : 2000, 250);
  decalScene.projectors[0].shader = &decalShader;
  // Cleared after the projection, so the counter covers the timed loop only.
  memset(&decalStats, 0, sizeof(decalStats));
  for (auto _ : state) {
    // Empties the decal slots so that each iteration finds room again. Both the hit and the miss
    // case pay for this loop.
    for (worldDecal_t &d : w.decals) d.shader = nullptr;
    R_DecalOntoSurface(&decalScene.projectors[0], &w.surface, &w.model);
  }
  state.counters["decals"] = decalStats.created / (double)state.iterations();
}
BENCHMARK(BM_DecalOntoSurface)->Arg(1)->Arg(0)->Iterations(Bench_Iterations(5000));

void BM_ClipSkyTriangles(benchmark::State &state) {
  Floor();
  std::vector<float> tris;
  for (int i = 0; i < 1000; i++) {
    // A thousand steps of 0.0063 radians make 6.3, just over a full turn. Heights cycle through 40
    // to 160 in steps of 20, so i = 8 gives z = 60. Each triangle stands upright on a circle of
    // radius 100.
    const float a = i * 0.0063f, z = 40 + (i % 7) * 20.0f;
    const float p[3][3] = {{cosf(a) * 100, sinf(a) * 100, z}, {cosf(a + 0.1f) * 100, sinf(a + 0.1f) * 100, z},
                           {cosf(a) * 100, sinf(a) * 100, z + 30}};
    // Flattens the three corners into nine floats, the stride the timed loop uses.
    tris.insert(tris.end(), &p[0][0], &p[0][0] + 9);
  }
  for (auto _ : state) {
    for (size_t t = 0; t < tris.size(); t += 9) ClipSkyPolygon(3, &tris[t], 0);
    benchmark::DoNotOptimize(sky.sky_maxs[0][0]);
  }
}
BENCHMARK(BM_ClipSkyTriangles)->Iterations(Bench_Iterations(2000));

}  // namespace
