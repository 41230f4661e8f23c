// The world loader on maps from the BSP writer: what each lump becomes,
// hostile rows refused with a drop error, and patch subdivision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "core/cvar.h"
#include "renderer/tr_shader_text.h"
#include "renderer/tr_tess.h"
#include "interfaces/trace.h"
#include "tools/bspwriter/bspwriter.h"
#include "support/tr_world_support.h"

namespace {

bwVec3_t V(double x, double y, double z) { return {x, y, z}; }

void SetCvar(const char *name, const char *value) { Cvar_Set2(name, value, 1); }

// Builds the base map that the WorldLoad tests load or damage: two rooms, one 3x3 patch and one
// entity. The patch's middle column is raised to 64 against 16 at the sides, so its rows curve
// while its columns stay straight. The curve shader must stay the last one added, because the skip
// patch case changes it through shaders.back().
bwMap_t RoomsMap() {
  bwMap_t m;
  BW_AddTwoRooms(m);
  int curve = BW_AddShader(m, "textures/test/curve", 0, CONTENTS_SOLID);
  std::vector<bwVec3_t> pts;
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 3; i++) pts.push_back(V(100 + 50 * i, 100 + 50 * j, (i == 1) ? 64 : 16));
  BW_AddPatch(m, 3, 3, pts, curve);
  BW_AddEntity(m, {{"classname", "info_player_deathmatch"}, {"origin", "64 64 24"}});
  return m;
}

// Appends one raw fog record to the lump, so repeated calls number the rows from 0. The loader
// keeps fog 0 for "no fog", so row i becomes world fog i + 1. A brush of -1 makes the fog global.
// The record is zeroed first and the copy stops one byte short, which keeps the shader name
// terminated.
void AddFogRow(bwLumps_t &lumps, const char *shader, int brush, int side) {
  bspFog_t fog = {};
  strncpy(fog.shader, shader, sizeof(fog.shader) - 1);
  fog.brushNum = brush;
  fog.visibleSide = side;
  const uint8_t *p = reinterpret_cast<const uint8_t *>(&fog);
  lumps.lump[LUMP_FOGS].insert(lumps.lump[LUMP_FOGS].end(), p, p + sizeof(fog));
}

TEST(WorldLoad, RoomsMapBecomesTheWorld) {
  worldtest::Start();
  // The lumps are kept beside the serialized file so that the loaded counts can be checked against
  // lump size divided by record size.
  bwLumps_t lumps = BW_Compile(RoomsMap());
  // Load returns the text of the drop error, so an empty string means the map was accepted.
  ASSERT_EQ(worldtest::Load(BW_Serialize(lumps)), "");
  const renderWorld_t &w = s_worldData;
  ASSERT_EQ(worldState.world, &w);
  EXPECT_STREQ(w.baseName, "test");
  EXPECT_STREQ(R_WorldMapName(), "maps/test");
  EXPECT_EQ(w.numSurfaces, (int)(lumps.lump[LUMP_SURFACES].size() / sizeof(bspSurface_t)));
  EXPECT_EQ(w.numDecisionNodes, (int)(lumps.lump[LUMP_NODES].size() / sizeof(bspNode_t)));
  EXPECT_EQ(w.numClusters, 2);
  ASSERT_NE(w.vis, nullptr);
  // The novis row has all its bits set, so a lookup that falls back to it sees every cluster.
  EXPECT_EQ(w.novis[0], 0xff);
  // The map has no fog rows, so the one fog counted is the reserved entry 0.
  EXPECT_EQ(w.numFogs, 1);
  EXPECT_EQ(w.globalFog, -1);
  ASSERT_GE(w.numBrushModels, 1);

  int grids = 0, tris = 0;
  for (int i = 0; i < w.numSurfaces; i++) {
    // Each surface's data begins with an int type tag. It has to be read before the pointer is
    // cast to the matching surface struct.
    const int type = *w.surfaces[i].data;
    EXPECT_NE(w.surfaces[i].shader, nullptr);
    if (type == ST_GRID) {
      grids++;
      const srfGridMesh_t *g = reinterpret_cast<const srfGridMesh_t *>(w.surfaces[i].data);
      EXPECT_GE(g->width, 3);
      EXPECT_EQ(g->height, 2);  // straight rows collapse
      EXPECT_NEAR(g->verts[0].normal[2], 0.0f, 1.0f);
    } else if (type == ST_TRIANGLES) {
      tris++;
      const srfTriangles_t *t = reinterpret_cast<const srfTriangles_t *>(w.surfaces[i].data);
      EXPECT_GT(t->numIndexes, 0);
      EXPECT_GE(t->head.bounds[1][0], t->head.bounds[0][0]);
    }
  }
  EXPECT_EQ(grids, 1);
  EXPECT_GT(tris, 6);
  EXPECT_NE(reftest::Printed().find("...loaded"), std::string::npos);

  // every record but the root has a parent that leads back to it
  for (int i = 1; i < w.numNodes; i++) {
    const worldNode_t *n = &w.nodes[i];
    // The step count bounds the walk: if the parent links formed a loop, the test would fail at
    // the comparison below instead of hanging.
    int steps = 0;
    while (n->parent && steps < w.numNodes) n = n->parent, steps++;
    EXPECT_EQ(n, &w.nodes[0]) << i;
  }
  // the root's surface bounds cover every surface
  EXPECT_LE(w.nodes[0].surfaceMins[0], 0.0f);

  // light grid: evenly lit grid of the writer, sized by the world model
  EXPECT_NE(w.lightGridData, nullptr);
  EXPECT_EQ(w.lightGridSize[2], 128.0f);

  // entity tokens run through the text, then rewind
  char token[64];
  // The reader keeps its position between calls. It returns 0 at the end of the text and goes back
  // to the start, so the read after the loop must give the opening brace again.
  ASSERT_EQ(R_GetEntityToken(token, sizeof(token)), 1);
  EXPECT_STREQ(token, "{");
  // Starts at 1 because the opening brace has already been read.
  int n = 1;
  while (R_GetEntityToken(token, sizeof(token))) n++;
  EXPECT_GT(n, 6);
  ASSERT_EQ(R_GetEntityToken(token, sizeof(token)), 1);
  EXPECT_STREQ(token, "{");

  // Loads through the renderer's own entry with the first world still in place. The other tests
  // call worldtest::Load several times in a row without meeting this refusal, so that helper could
  // not show it.
  const std::vector<uint8_t> file = BW_Serialize(lumps);
  try {
    R_LoadWorldFromMemory("maps/again.bsp", file.data(), (int)file.size());
    ADD_FAILURE() << "a second world loaded";
  } catch (const reftest::refError &e) {
    EXPECT_STREQ(e.what(), "ERROR: attempted to redundantly load world map\n");
  }
}

// One way of spoiling a good map. Each case sets one of the two functions and leaves the other
// empty: damage edits the lumps before they are serialized, while damageFile edits the finished
// bytes, which is the place to falsify a lump's offset or length. The error is a part of the
// expected message, not the whole of it.
struct refuseCase_t {
  const char *name;
  std::function<void(bwLumps_t &)> damage;
  std::function<void(std::vector<uint8_t> &)> damageFile;
  const char *error;
};

TEST(WorldLoad, HostileMapsAreRefused) {
  worldtest::Start();
  const bwLumps_t clean = BW_Compile(RoomsMap());
  auto surf = [](bwLumps_t &l, int i) { return &BW_Rows<bspSurface_t>(l, LUMP_SURFACES)[i]; };
  // Finds the first patch surface, or falls back to surface 0 if the map has none. RoomsMap
  // supplies one, so the patch cases do reach it.
  auto patch = [&](bwLumps_t &l) {
    int n;
    bspSurface_t *s = BW_Rows<bspSurface_t>(l, LUMP_SURFACES, &n);
    for (int i = 0; i < n; i++)
      if (s[i].surfaceType == BSPSURF_PATCH) return &s[i];
    return s;
  };
  // The values are picked to pass earlier checks and fail at the named one. A patch height of 63
  // is within the grid limit of 65, but 3 * 63 = 189 control points run past the vertex lump. Fog
  // number 0x7fffffff would overflow if 1 were added before the range check. Negative node
  // children name leaves as -(leaf + 1), so -5000 asks for leaf 4999. Cluster 7 is a plausible
  // number, but the map has only 2 clusters.
  const refuseCase_t cases[] = {
      {"wrong version", [](bwLumps_t &l) { l.version = 46; }, nullptr, "wrong version number (46 should be 47)"},
      {"lump past the end", nullptr, [](std::vector<uint8_t> &f) { BW_SetLumpEntry(f, LUMP_PLANES, (int)f.size() - 8, 16); }, "out of bounds"},
      {"negative lump offset", nullptr, [](std::vector<uint8_t> &f) { BW_SetLumpEntry(f, LUMP_NODES, -4, 36); }, "out of bounds"},
      {"funny plane lump", [](bwLumps_t &l) { l.lump[LUMP_PLANES].resize(l.lump[LUMP_PLANES].size() - 3); }, nullptr, "funny lump size"},
      {"shader number", [&](bwLumps_t &l) { surf(l, 0)->shaderNum = 999; }, nullptr, "ShaderForShaderNum: bad num 999"},
      {"negative shader number", [&](bwLumps_t &l) { surf(l, 0)->shaderNum = -1; }, nullptr, "bad num -1"},
      {"surface type 6", [&](bwLumps_t &l) { surf(l, 0)->surfaceType = 6; }, nullptr, "Bad surfaceType"},
      {"index past the vertexes", [&](bwLumps_t &l) { BW_SetLumpInt(l, LUMP_DRAWINDEXES, surf(l, 0)->firstIndex, 99); }, nullptr, "Bad index in triangle surface"},
      {"vertex range", [&](bwLumps_t &l) { surf(l, 0)->firstVert = 1 << 30; }, nullptr, "bad surface vertexes"},
      {"index range", [&](bwLumps_t &l) { surf(l, 0)->numIndexes = -3; }, nullptr, "bad surface indexes"},
      {"fog number past the key", [&](bwLumps_t &l) { surf(l, 0)->fogNum = 0x7fffffff; }, nullptr, "bad fog number 2147483647"},
      {"patch too wide", [&](bwLumps_t &l) { patch(l)->patchWidth = 67; }, nullptr, "bad patch size"},
      {"patch points past the lump", [&](bwLumps_t &l) { patch(l)->patchHeight = 63; }, nullptr, "bad surface vertexes"},
      {"leaf surface", [](bwLumps_t &l) { BW_SetLumpInt(l, LUMP_LEAFSURFACES, 0, 100000); }, nullptr, "bad leaf surface 100000"},
      {"node plane", [](bwLumps_t &l) { BW_Rows<bspNode_t>(l, LUMP_NODES)[0].planeNum = -2; }, nullptr, "bad node plane"},
      {"node child", [](bwLumps_t &l) { BW_Rows<bspNode_t>(l, LUMP_NODES)[0].children[1] = 5000; }, nullptr, "bad node child"},
      {"leaf child", [](bwLumps_t &l) { BW_Rows<bspNode_t>(l, LUMP_NODES)[0].children[1] = -5000; }, nullptr, "bad node child"},
      {"node loop", [](bwLumps_t &l) { BW_Rows<bspNode_t>(l, LUMP_NODES)[1].children[0] = 0; }, nullptr, "reached twice"},
      {"leaf mark range", [](bwLumps_t &l) { BW_Rows<bspLeaf_t>(l, LUMP_LEAFS)[0].numLeafSurfaces = 1 << 30; }, nullptr, "bad leaf surfaces"},
      {"model surfaces", [](bwLumps_t &l) { BW_Rows<bspModel_t>(l, LUMP_MODELS)[0].numSurfaces = 100000; }, nullptr, "bad model surfaces"},
      {"fog number", [&](bwLumps_t &l) { surf(l, 0)->fogNum = 3; }, nullptr, "bad fog number 3"},
      {"fog brush", [](bwLumps_t &l) { AddFogRow(l, "fogs/a", 9999, -1); }, nullptr, "fog brushNumber out of range"},
      {"fog side", [](bwLumps_t &l) { AddFogRow(l, "fogs/a", 0, -1); BW_Rows<bspBrush_t>(l, LUMP_BRUSHES)[0].firstSide = 1 << 20; }, nullptr, "fog brush sideNumber out of range"},
      {"fogs past the sort key", [](bwLumps_t &l) { for (int i = 0; i < 32; i++) AddFogRow(l, "fogs/a", -1, -1); }, nullptr, "too many fogs (32, at most 31)"},
      {"visibility rows past the lump", [](bwLumps_t &l) { BW_SetLumpInt(l, LUMP_VISIBILITY, 0, 1 << 20); }, nullptr, "bad visibility size"},
      {"visibility row too short", [](bwLumps_t &l) { BW_SetLumpInt(l, LUMP_VISIBILITY, 1, 0); }, nullptr, "bad visibility size"},
      {"leaf cluster past any leaf", [](bwLumps_t &l) { BW_Rows<bspLeaf_t>(l, LUMP_LEAFS)[0].cluster = 1 << 30; }, nullptr, "bad leaf cluster"},
      {"leaf cluster past the rows", [](bwLumps_t &l) { BW_Rows<bspLeaf_t>(l, LUMP_LEAFS)[0].cluster = 7; }, nullptr, "bad visibility size"},
  };
  for (const refuseCase_t &c : cases) {
    SCOPED_TRACE(c.name);
    // Works on a fresh copy, so that each case carries only its own damage.
    bwLumps_t lumps = clean;
    if (c.damage) c.damage(lumps);
    std::vector<uint8_t> file = BW_Serialize(lumps);
    if (c.damageFile) c.damageFile(file);
    const std::string error = worldtest::Load(file);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // A refused load must not leave a half-built world published.
    EXPECT_EQ(worldState.world, nullptr);
  }
  EXPECT_EQ(worldtest::Load(BW_Serialize(clean)), "") << "a refused map leaves nothing behind";
}

TEST(WorldLoad, OddButValidMapsLoad) {
  worldtest::Start();
  {
    SCOPED_TRACE("no brush models, no light grid");
    bwLumps_t lumps = BW_Compile(RoomsMap());
    lumps.lump[LUMP_MODELS].clear();
    lumps.lump[LUMP_LIGHTGRID].clear();
    EXPECT_EQ(worldtest::Load(BW_Serialize(lumps)), "");
    EXPECT_EQ(s_worldData.numBrushModels, 0);
    EXPECT_EQ(s_worldData.lightGridData, nullptr);
  }
  {
    SCOPED_TRACE("global fog and a fog brush with a visible side");
    bwLumps_t lumps = BW_Compile(RoomsMap());
    AddFogRow(lumps, "fogs/global", -1, -1);
    AddFogRow(lumps, "fogs/box", 0, 5);
    // File fog number 1 is the second row appended, fogs/box, and therefore world fog 2.
    BW_Rows<bspSurface_t>(lumps, LUMP_SURFACES)[0].fogNum = 1;
    ASSERT_EQ(worldtest::Load(BW_Serialize(lumps)), "");
    ASSERT_EQ(s_worldData.numFogs, 3);
    EXPECT_EQ(s_worldData.globalFog, 1);
    // A global fog has no brush to take its bounds from, so it gets fixed ones of 131072 units
    // either way.
    EXPECT_EQ(s_worldData.fogs[1].bounds[0][2], -131072.0f);
    EXPECT_EQ(s_worldData.fogs[1].bounds[1][0], 131072.0f);
    EXPECT_EQ(s_worldData.fogs[2].hasSurface, 1);
    EXPECT_EQ(s_worldData.fogs[2].surface[2], -1.0f);  // the +z side, turned round
    EXPECT_LT(s_worldData.fogs[2].bounds[0][0], s_worldData.fogs[2].bounds[1][0]);
    EXPECT_EQ(s_worldData.surfaces[0].fog, 2);
  }
  {
    SCOPED_TRACE("light grid of the wrong size");
    bwLumps_t lumps = BW_Compile(RoomsMap());
    // A grid of the wrong size is not fatal: the load goes on without grid data and prints a
    // warning.
    lumps.lump[LUMP_LIGHTGRID].resize(16);
    EXPECT_EQ(worldtest::Load(BW_Serialize(lumps)), "");
    EXPECT_EQ(s_worldData.lightGridData, nullptr);
    EXPECT_NE(reftest::Printed().find("WARNING: light grid mismatch"), std::string::npos);
  }
  {
    SCOPED_TRACE("entity text not starting with a brace");
    bwLumps_t lumps = BW_Compile(RoomsMap());
    // sizeof(text) below counts the closing zero, so the lump stays a terminated string.
    const char text[] = "gridsize \"32 32 32\"";
    lumps.lump[LUMP_ENTITIES].assign(text, text + sizeof(text));
    lumps.lump[LUMP_LIGHTGRID].clear();
    EXPECT_EQ(worldtest::Load(BW_Serialize(lumps)), "");
    // The gridsize key is ignored because the text does not open with a brace, so the size stays
    // at the default 64 and not 32.
    EXPECT_EQ(s_worldData.lightGridSize[0], 64.0f);
  }
  {
    SCOPED_TRACE("skip patch");
    bwMap_t m = RoomsMap();
    // The flag must be set before BW_Build compiles the map. It applies to the patch's shader
    // alone, hence exactly one skipped surface.
    m.shaders.back().surfaceFlags = 0x80;
    EXPECT_EQ(worldtest::Load(BW_Build(m)), "");
    int skips = 0;
    for (int i = 0; i < s_worldData.numSurfaces; i++) skips += *s_worldData.surfaces[i].data == ST_SKIP;
    EXPECT_EQ(skips, 1);
  }
}

// Types 0 to 2 need a component of exactly +1, so (0, 0, -1) is the general type 3, and the zero
// normal has type 4 to itself. In signbits, bit k is set when component k is negative: three
// negative components give 1 + 2 + 4 = 7.
TEST(WorldLoad, PlaneTypesAndSigns) {
  const struct {
    float n[3];
    int type, signs;
  } cases[] = {{{1, 0, 0}, 0, 0}, {{0, 1, 0}, 1, 0}, {{0, 0, 1}, 2, 0}, {{0, 0, -1}, 3, 4},
               {{0, 0, 0}, 4, 0}, {{-0.6f, 0.8f, 0}, 3, 1}, {{-0.5f, -0.5f, -0.7f}, 3, 7}};
  for (const auto &c : cases) {
    plane_t p = {};
    memcpy(p.normal, c.n, sizeof(c.n));
    R_SetPlaneTypeAndSigns(&p);
    EXPECT_EQ(p.type, c.type);
    EXPECT_EQ(p.signbits, c.signs);
  }
}

TEST(WorldLoad, LightBytesShiftAndScaleDown) {
  worldtest::Start();
  SetCvar("r_mapOverBrightBits", "2");
  // The shift is r_mapOverBrightBits minus overbrightBits, here 2 - 1 = 1, which doubles the
  // colours. The largest, 400, is then brought down to 255 and the others by the same ratio: 200 *
  // 255 / 400 = 127.5, cut to 127. The fourth byte passes through unchanged.
  tr.overbrightBits = 1;
  const byte in[4] = {100, 50, 200, 7};
  byte out[4];
  R_ShiftLightBytes(in, out);  // 200, 100, 400: scaled by 255 / 400
  EXPECT_EQ(out[0], 127);
  EXPECT_EQ(out[1], 63);
  EXPECT_EQ(out[2], 255);
  EXPECT_EQ(out[3], 7);
  tr.overbrightBits = 3;  // negative shift counts as none
  R_ShiftLightBytes(in, out);
  EXPECT_EQ(out[0], 100);
  tr.overbrightBits = 0;
}

drawVert_t Vert(float x, float y, float z) {
  drawVert_t v = {};
  v.xyz[0] = x, v.xyz[1] = y, v.xyz[2] = z;
  v.st[0] = x / 64, v.st[1] = y / 64;
  v.color[0] = v.color[1] = v.color[2] = v.color[3] = 255;
  return v;
}

// Lays out control points 32 units apart, row by row with i running fastest, the order
// R_BuildPatchGrid reads. Callers pass data() of the temporary vector, which lives only until the
// build call's full expression ends.
std::vector<drawVert_t> Patch(int w, int h, std::function<float(int, int)> z) {
  std::vector<drawVert_t> pts;
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) pts.push_back(Vert(32.0f * i, 32.0f * j, z(i, j)));
  return pts;
}

TEST(PatchGrid, SubdivisionShapes) {
  worldtest::Start();
  {
    SCOPED_TRACE("flat patch collapses");
    srfGridMesh_t *g = R_BuildPatchGrid(3, 3, Patch(3, 3, [](int, int) { return 0.0f; }).data());
    EXPECT_EQ(g->width, 2);
    EXPECT_EQ(g->height, 2);
    EXPECT_NEAR(g->verts[0].normal[2], 1.0f, 1e-5);
    R_FreeGrid(g);
  }
  {
    SCOPED_TRACE("coarse subdivision keeps the control grid");
    SetCvar("r_subdivisions", "1000");
    // The control heights 0, 32, 0 put the middle of the curve at (0 + 2 * 32 + 0) / 4 = 16. With
    // the limit at 1000 no columns are added, and the straight direction still collapses to 2
    // rows.
    srfGridMesh_t *g = R_BuildPatchGrid(3, 3, Patch(3, 3, [](int i, int) { return i == 1 ? 32.0f : 0.0f; }).data());
    EXPECT_EQ(g->width, 3);
    EXPECT_EQ(g->height, 2);
    // L = |mid - P0| off the chord = 16
    EXPECT_FLOAT_EQ(g->widthLodError[1], 1.0f / 16);
    // the middle column lies on the curve: half way up
    EXPECT_FLOAT_EQ(g->verts[1].xyz[2], 16.0f);
    R_FreeGrid(g);
    // Cvars outlive the block, so the finer setting is put back for the cases that follow.
    SetCvar("r_subdivisions", "4");
  }
  {
    SCOPED_TRACE("fine subdivision adds columns");
    // The curve now rises to 128 / 2 = 64, far beyond a limit of 4, so columns are inserted.
    srfGridMesh_t *g = R_BuildPatchGrid(3, 3, Patch(3, 3, [](int i, int) { return i == 1 ? 128.0f : 0.0f; }).data());
    EXPECT_GT(g->width, 3);
    EXPECT_EQ(g->width % 2, 1);
    // Inserted columns must keep their order along x, or the mesh would fold over itself.
    for (int i = 0; i + 1 < g->width; i++) EXPECT_LT(g->verts[i].xyz[0], g->verts[i + 1].xyz[0]);
    R_FreeGrid(g);
  }
  {
    SCOPED_TRACE("tall patch turns wide, rows reversed");
    SetCvar("r_subdivisions", "1000");
    // The heights keep every row and column from collapsing: odd rows stand at 40, and the middle
    // column is raised by 8 on the even rows.
    srfGridMesh_t *g = R_BuildPatchGrid(3, 9, Patch(3, 9, [](int i, int j) { return (j & 1) ? 40.0f : (i == 1 ? 8.0f : 0.0f); }).data());
    EXPECT_EQ(g->width, 9);
    EXPECT_EQ(g->height, 3);
    EXPECT_FLOAT_EQ(g->verts[0].xyz[1], 32.0f * 8);  // first column is the last control row
    R_FreeGrid(g);
    SetCvar("r_subdivisions", "4");
  }
}

TEST(PatchGrid, CylinderSeamIsSmooth) {
  worldtest::Start();
  // a closed ring of 9 control columns: a cylinder around z
  std::vector<drawVert_t> pts;
  const float r = 64;
  // The first and last columns are the same point, which is what marks the patch as closed.
  const float ring[9][2] = {{r, 0}, {r, r}, {0, r}, {-r, r}, {-r, 0}, {-r, -r}, {0, -r}, {r, -r}, {r, 0}};
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 9; i++) pts.push_back(Vert(ring[i][0], ring[i][1], 64.0f * j));
  srfGridMesh_t *g = R_BuildPatchGrid(9, 3, pts.data());
  const drawVert_t &first = g->verts[0], &last = g->verts[g->width - 1];
  // Both vertices lie on the seam, so their normals must agree, which takes neighbours from across
  // the seam. Otherwise a lighting edge would show there.
  for (int k = 0; k < 3; k++) EXPECT_NEAR(first.normal[k], last.normal[k], 1e-4) << k;
  // At (64, 0) the cylinder's normal runs along x. fabs accepts either facing.
  EXPECT_NEAR(std::fabs(first.normal[0]), 1.0f, 1e-3);
  R_FreeGrid(g);
}

TEST(PatchGrid, AddColumnAndRow) {
  worldtest::Start();
  SetCvar("r_subdivisions", "1000");
  // Raising both the middle row and the middle column keeps the grid at 3 by 3, so the inserts
  // below have known neighbours.
  srfGridMesh_t *g = R_BuildPatchGrid(3, 3, Patch(3, 3, [](int i, int j) { return i == 1 || j == 1 ? 32.0f : 0.0f; }).data());
  ASSERT_EQ(g->width, 3);
  ASSERT_EQ(g->height, 3);
  // An arbitrary marker, to show that an insert carries the LOD settings over to the grid it
  // returns.
  g->lodRadius = 77;
  const vector3_t point = {10, 0, 5};
  // The returned pointer replaces the old one, which must not be used or freed after a successful
  // insert. When the insert is refused with null, the grid passed in is still the caller's, as the
  // last call here relies on.
  g = R_GridAddColumn(g, 1, 0, point, 0.5f);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->width, 4);
  EXPECT_EQ(g->verts[1].xyz[0], 10.0f);
  EXPECT_EQ(g->widthLodError[1], 0.5f);
  EXPECT_EQ(g->lodRadius, 77.0f);
  g = R_GridAddRow(g, 2, 0, point, 0.25f);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->height, 4);
  EXPECT_EQ(g->heightLodError[2], 0.25f);
  // Vertices are stored row by row, so row 2, column 0 is at 2 * width.
  EXPECT_EQ(g->verts[2 * g->width].xyz[0], 10.0f);
  while (g->width < MAX_GRID_SIZE) g = R_GridAddColumn(g, 1, 0, point, 0.5f);
  EXPECT_EQ(R_GridAddColumn(g, 1, 0, point, 0.5f), nullptr) << "a grid 65 wide takes no column";
  R_FreeGrid(g);
  SetCvar("r_subdivisions", "4");
}

}  // namespace
