// Collision map loading: maps from the BSP writer, the file-system path with
// its checksum and client reloads, model handles, visibility rows, and every
// malformed-map variant as a drop error (plus a seeded mutation fuzz).
#include "collision/cm_bsp.h"
#include "core/files.h"
#include "core/md4.h"
#include "support/cm_support.h"

#include <cstring>
#include <random>

namespace {

using cmtest::V;

// Loads maps made by the BSP writer and checks what the collision loader accepts, what it refuses
// and how the loaded map answers queries. Most tests take the showcase map's lumps, change a few
// fields, serialize them and load the bytes. DropMessage turns the outcome into text, either the
// drop error's message or "<no error>". The loaded map is global state in cm, so the tests that
// load in a loop clear the hunk before each round.
class CmLoad : public ::testing::Test {
 protected:
  void SetUp() override { cmtest::Boot(); }
};

// Compiles anew on each call, so a test can edit its lumps without touching another's.
bwLumps_t ShowcaseLumps() { return BW_Compile(cmtest::ShowcaseMap()); }

TEST_F(CmLoad, ShowcaseMapLoads) {
  cmtest::Load(BW_Build(cmtest::ShowcaseMap()));
  // The world itself is model 0 and counts, so three means two inline models.
  EXPECT_EQ(CM_NumInlineModels(), 3);

  // One point in each room, on either side of the area boundary, so cluster and area numbers must
  // both change from 0 to 1.
  const float roomA[3] = {256, 256, 24}, roomB[3] = {832, 400, 24};
  int leafA = CM_PointLeafnum(roomA), leafB = CM_PointLeafnum(roomB);
  EXPECT_EQ(CM_LeafCluster(leafA), 0);
  EXPECT_EQ(CM_LeafArea(leafA), 0);
  EXPECT_EQ(CM_LeafCluster(leafB), 1);
  EXPECT_EQ(CM_LeafArea(leafB), 1);
  EXPECT_EQ(cm.numClusters, 2);
  EXPECT_EQ(cm.numAreas, 2);
  // Each row has one bit per cluster, and the rooms do not see each other: 1 is bit 0 for cluster
  // 0, and 2 is bit 1 for cluster 1.
  EXPECT_EQ(CM_ClusterPVS(0)[0], 1);
  EXPECT_EQ(CM_ClusterPVS(1)[0], 2);
  // These are pointers, so cluster -1 must get the very row of cluster 0 and not just equal bytes.
  EXPECT_EQ(CM_ClusterPVS(-1), CM_ClusterPVS(0));

  // inline model bounds are the file's widened by 1
  vector3_t mins, maxs;
  CM_ModelBounds(CM_InlineModel(1), mins, maxs);
  // With the widening, 527 comes from 528 in the file and 129 from 128.
  EXPECT_FLOAT_EQ(mins[0], 527);
  EXPECT_FLOAT_EQ(maxs[2], 129);

  std::string ents = CM_EntityString();
  // Searching backwards from position 0 can match only there, so this tests how the text begins.
  EXPECT_EQ(ents.rfind("{\n\"classname\" \"worldspawn\"", 0), 0u);
  EXPECT_NE(ents.find("\"origin\" \"832 400 24\""), std::string::npos);

  const float inWater[3] = {700, 100, 10};
  EXPECT_EQ(CM_PointContents(inWater, 0), CONTENTS_WATER);
}

TEST_F(CmLoad, FileSystemPathChecksumAndClientReloads) {
  fstest::Tree tree;
  tree.Write("base/qzmain/default.cfg", "");
  std::vector<uint8_t> bytes = BW_Build(cmtest::ShowcaseMap());
  std::string path = tree.Write("base/qzmain/maps/show.bsp", std::string(bytes.begin(), bytes.end()));
  fstest::Start(tree);
  // Taken over the same bytes that were written to the tree, so it is the checksum of the whole
  // file.
  const int expected = Com_BlockChecksum(bytes.data(), (int)bytes.size());

  // a client load without a server load reads the file each time
  int sum = 0;
  CM_LoadMap("maps/show.bsp", 1, &sum);
  EXPECT_EQ(sum, expected);
  // A client load leaves the name empty, so there is nothing for a later load to be matched
  // against.
  EXPECT_EQ(cm.name[0], 0);

  // after the server's load, client loads of the name read nothing
  CM_LoadMap("maps/show.bsp", 0, &sum);
  EXPECT_EQ(sum, expected);
  EXPECT_STREQ(cm.name, "maps/show.bsp");
  // With the file gone, the next client load can succeed only from what the server's load kept.
  // Zeroing sum shows that the checksum is handed out again too.
  std::remove(path.c_str());
  sum = 0;
  CM_LoadMap("maps/show.bsp", 1, &sum);
  EXPECT_EQ(sum, expected);
  EXPECT_EQ(CM_NumInlineModels(), 3);

  // A server load goes back to the file even for the name already loaded, so it fails now that the
  // file is removed.
  EXPECT_EQ(cmtest::DropMessage([&] { CM_LoadMap("maps/show.bsp", 0, &sum); }), "Couldn't load maps/show.bsp");
  EXPECT_EQ(cmtest::DropMessage([&] { CM_LoadMap("", 0, &sum); }), "CM_LoadMap: NULL name");
  fstest::Stop();
}

TEST_F(CmLoad, AnyIdentIsAccepted) {
  bwLumps_t l = ShowcaseLumps();
  // The version is left alone, as that field is checked.
  memcpy(l.ident, "XXXX", 4);
  cmtest::Load(BW_Serialize(l));
  EXPECT_EQ(CM_NumInlineModels(), 3);
}

TEST_F(CmLoad, ModelHandles) {
  cmtest::Load(BW_Build(cmtest::ShowcaseMap()));
  EXPECT_EQ(CM_InlineModel(2), 2);
  // Both temporary handles lead to one shared model, so setting up a box or a capsule replaces the
  // one before.
  EXPECT_EQ(CM_ClipHandleToModel(BOX_MODEL_HANDLE), CM_ClipHandleToModel(CAPSULE_MODEL_HANDLE));
  // Three models are loaded, so 0 to 2 are good. 509 lies above them but below the limit of 512
  // and gets the message that names both bounds; -1, 512, 600 and 777 get the plain one. The calls
  // are stored as functions so that each runs inside DropMessage, and cm.numLeafs is the first
  // number past the leaf table.
  struct {
    std::function<void()> call;
    const char *message;
  } cases[] = {
      {[] { CM_InlineModel(3); }, "CM_InlineModel: bad number"},
      {[] { CM_InlineModel(-1); }, "CM_InlineModel: bad number"},
      {[] { CM_ClipHandleToModel(-1); }, "CM_ClipHandleToModel: bad handle -1"},
      {[] { CM_ClipHandleToModel(600); }, "CM_ClipHandleToModel: bad handle 600"},
      {[] { CM_ClipHandleToModel(509); }, "CM_ClipHandleToModel: bad handle 3 < 509 < 512"},
      {[] { CM_ClipHandleToModel(512); }, "CM_ClipHandleToModel: bad handle 512"},
      {[] { CM_LeafCluster(cm.numLeafs); }, "CM_LeafCluster: bad number"},
      {[] { CM_LeafArea(-1); }, "CM_LeafArea: bad number"},
      {[] {
         vector3_t a, b;
         CM_ModelBounds(777, a, b);
       },
       "CM_ClipHandleToModel: bad handle 777"},
  };
  for (auto &c : cases) EXPECT_EQ(cmtest::DropMessage(c.call), c.message);
}

TEST_F(CmLoad, TempBoxModel) {
  cmtest::Load(BW_Build(cmtest::ShowcaseMap()));
  const vector3_t mins = {-16, -16, -24}, maxs = {16, 16, 32};
  EXPECT_EQ(CM_TempBoxModel(mins, maxs, 0), BOX_MODEL_HANDLE);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(box_brush->bounds[0][i], mins[i]);
    EXPECT_EQ(box_brush->bounds[1][i], maxs[i]);
  }
  EXPECT_EQ(box_brush->contents, CONTENTS_BODY);
  // a capsule changes only the model's bounds
  const vector3_t cmins = {-8, -8, -8}, cmaxs = {8, 8, 8};
  EXPECT_EQ(CM_TempBoxModel(cmins, cmaxs, 1), CAPSULE_MODEL_HANDLE);
  // Still the box's top of 32, not the capsule's 8. Plane 8 is the brush's upper z side and keeps
  // the same distance.
  EXPECT_EQ(box_brush->bounds[1][2], 32);
  EXPECT_EQ(box_planes[8].dist, 32);
  vector3_t bmins, bmaxs;
  CM_ModelBounds(CAPSULE_MODEL_HANDLE, bmins, bmaxs);
  // The bounds come back as given, without the 1 that loading adds to inline models.
  EXPECT_EQ(bmaxs[2], 8);
}

TEST_F(CmLoad, MapWithoutVisibilitySeesEverything) {
  bwMap_t m;
  int solid = BW_AddShader(m, "s", 0, CONTENTS_SOLID);
  BW_AddBox(m, V(-8, -8, -8), V(8, 8, 8), solid);
  // Clusters 0 to 32 make 33, one more than 32, and the row size expected below is 64.
  for (int c = 0; c < 33; c++) BW_AddRegion(m, V(100 * c, 0, 0), V(100 * c + 50, 50, 50), c, 0);
  m.vis = BW_VIS_NONE;
  cmtest::Load(BW_Build(m));
  EXPECT_EQ(cm.numClusters, 33);
  EXPECT_EQ(cm.clusterBytes, 64);
  EXPECT_EQ(cm.vised, 0);
  const byte *row = CM_ClusterPVS(5);
  // All clusters share a single row when the map has no visibility data, so the pointers are
  // equal.
  EXPECT_EQ(row, CM_ClusterPVS(0));
  for (int i = 0; i < 64; i++) EXPECT_EQ(row[i], 0xff);
}

TEST_F(CmLoad, EntityTextIsAlwaysTerminated) {
  bwLumps_t l = ShowcaseLumps();
  // A reference into the lumps, so removing the last byte changes what is serialized.
  std::vector<uint8_t> &ents = l.lump[LUMP_ENTITIES];
  ents.pop_back();  // drop the file's own terminator
  size_t len = ents.size();
  cmtest::Load(BW_Serialize(l));
  // The length matches only if the loader put a terminator right after the last byte of the lump;
  // otherwise strlen would run on past it.
  EXPECT_EQ(strlen(CM_EntityString()), len);
}

TEST_F(CmLoad, InlineModelLimitAndReservedHandles) {
  // The last count that loads and the first that is refused.
  for (int count : {512, 513}) {
    Hunk_Clear();
    bwLumps_t l = ShowcaseLumps();
    // Copied by value, because the lump it is read from is cleared on the next line.
    bspModel_t row0 = BW_Rows<bspModel_t>(l, LUMP_MODELS)[0];
    l.lump[LUMP_MODELS].clear();
    for (int i = 0; i < count; i++) {
      bspModel_t r = row0;
      // Only model 0 keeps its brushes and surfaces; the added rows are valid but empty.
      if (i) r.numBrushes = r.numSurfaces = 0;
      const uint8_t *p = reinterpret_cast<const uint8_t *>(&r);
      l.lump[LUMP_MODELS].insert(l.lump[LUMP_MODELS].end(), p, p + sizeof(r));
    }
    std::string msg = cmtest::DropMessage([&] { cmtest::Load(BW_Serialize(l)); });
    if (count == 513) {
      EXPECT_EQ(msg, "MAX_SUBMODELS exceeded");
      continue;
    }
    EXPECT_EQ(msg, "<no error>");
    EXPECT_EQ(CM_NumInlineModels(), 512);
    // The highest inline model that can be asked for, although 512 are loaded.
    EXPECT_EQ(CM_InlineModel(509), 509);
    // 510 and 511 stay the temporary capsule and box models
    EXPECT_EQ(cmtest::DropMessage([] { CM_InlineModel(511); }), "CM_InlineModel: bad number");
    EXPECT_EQ(CM_ClipHandleToModel(BOX_MODEL_HANDLE), &box_model);
  }
}

// A chain of nodes: each node's front child is the next node.
std::vector<uint8_t> ChainMap(int depth) {
  bwLumps_t l = ShowcaseLumps();
  l.lump[LUMP_NODES].clear();
  for (int i = 0; i < depth; i++) {
    bspNode_t n = {};
    n.planeNum = 0;
    // A negative child is a leaf, with -1 for leaf 0. A depth of 3 gives node 0 to 1, 1 to 2 and 2
    // to leaf 0.
    n.children[0] = i + 1 < depth ? i + 1 : -1;
    n.children[1] = -1;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&n);
    l.lump[LUMP_NODES].insert(l.lump[LUMP_NODES].end(), p, p + sizeof(n));
  }
  return BW_Serialize(l);
}

TEST_F(CmLoad, TreeDepthIsBounded) {
  cmtest::Load(ChainMap(1000));
  trace_t tr;
  const vector3_t a = {10, 10, 10}, b = {900, 400, 100};
  CM_BoxTrace(&tr, a, b, nullptr, nullptr, 0, -1, 0);  // walks all 1000 levels
  // Each leaf child in the chain is -1, so the point ends in leaf 0 whichever sides of the plane
  // it takes.
  EXPECT_EQ(CM_PointLeafnum(a), 0);
  Hunk_Clear();
  // Nodes 0 to 1023 are 1024 levels, the deepest tree allowed. Node 1024 would be the 1025th, so
  // the link to it is refused.
  EXPECT_EQ(cmtest::DropMessage([] { cmtest::Load(ChainMap(1025)); }),
            "CMod_LoadNodes: bad child 1024 of node 1023 in maps/test.bsp");
}

// One broken map. edit changes the lumps before they are serialized and fileEdit the finished
// bytes, for faults the writer would not produce itself. message is the beginning of the expected
// drop error; null accepts any drop error.
struct Malformed {
  const char *what;
  std::function<void(bwLumps_t &)> edit;
  std::function<void(std::vector<uint8_t> &)> fileEdit;
  const char *message;
};

// The count is also the first plane number past the table, which the "one past the table" cases
// use.
int PlaneCount(bwLumps_t &l) {
  int n;
  BW_Rows<bspPlane_t>(l, LUMP_PLANES, &n);
  return n;
}

// Index of the first patch surface row.
int FirstPatch(bwLumps_t &l) {
  // Gives -1 when there is no patch. Callers index with the result directly, so the map must have
  // one.
  int n;
  bspSurface_t *s = BW_Rows<bspSurface_t>(l, LUMP_SURFACES, &n);
  for (int i = 0; i < n; i++)
    if (s[i].surfaceType == BSPSURF_PATCH) return i;
  return -1;
}

// First node with a node (not a leaf) as front child.
int NodeWithNodeChild(bwLumps_t &l) {
  int n;
  bspNode_t *nodes = BW_Rows<bspNode_t>(l, LUMP_NODES, &n);
  // Both children must be nodes, not just the front one: the shared subtree case copies child 0
  // over child 1 and needs two real subtrees. If there is no such node the answer is 0.
  for (int i = 0; i < n; i++)
    if (nodes[i].children[0] >= 0 && nodes[i].children[1] >= 0) return i;
  return 0;
}

TEST_F(CmLoad, MalformedMapsAreDropErrors) {
  // Every row fills both edit fields, because calling an empty std::function throws.
  auto nothing = [](bwLumps_t &) {};
  auto noFile = [](std::vector<uint8_t> &) {};
  // Changes only the length in the header and leaves offset and data alone, so the entry no longer
  // fits the file.
  auto lumpLen = [](int lump, int len) {
    return [lump, len](std::vector<uint8_t> &f) {
      bspHeader_t *h = reinterpret_cast<bspHeader_t *>(f.data());
      BW_SetLumpEntry(f, lump, h->lumps[lump].fileofs, len);
    };
  };
  // Unlike lumpLen, this resizes the lump before the file is laid out, so the header agrees with
  // the data and only the row count or row size is wrong.
  auto resize = [](int lump, size_t bytes) { return [lump, bytes](bwLumps_t &l) { l.lump[lump].resize(bytes); }; };
  // Large bad numbers are paired with the first one past the table, to catch a bound that is off
  // by one. Messages for those stop before the number, which depends on the map. The "odd" lengths
  // are not a whole number of rows, while a length of 0 reaches the checks for empty tables.
  std::vector<Malformed> cases = {
      {"version", [](bwLumps_t &l) { l.version = 46; }, noFile,
       "CM_LoadMap: maps/test.bsp has wrong version number (46 should be 47)"},
      {"short header", nothing, [](std::vector<uint8_t> &f) { f.resize(100); },
       "CM_LoadMap: maps/test.bsp is too short for a map header"},
      {"lump past the end", nothing, lumpLen(LUMP_PLANES, 1 << 30),
       "CM_LoadMap: lump 2 of maps/test.bsp lies outside the file"},
      {"negative length", nothing, lumpLen(LUMP_LIGHTGRID, -4),
       "CM_LoadMap: lump 15 of maps/test.bsp lies outside the file"},
      {"negative offset", nothing,
       [](std::vector<uint8_t> &f) { BW_SetLumpEntry(f, LUMP_NODES, -36, 36); },
       "CM_LoadMap: lump 3 of maps/test.bsp lies outside the file"},
      {"planes of 8 bytes", resize(LUMP_PLANES, 8), noFile, "MOD_LoadBmodel: funny lump size"},
      {"no planes", resize(LUMP_PLANES, 0), noFile, "Map with no planes"},
      {"no shaders", resize(LUMP_SHADERS, 0), noFile, "Map with no shaders"},
      {"shaders odd", resize(LUMP_SHADERS, 71), noFile, "CMod_LoadShaders: funny lump size"},
      {"no leafs", resize(LUMP_LEAFS, 0), noFile, "Map with no leafs"},
      {"no models", resize(LUMP_MODELS, 0), noFile, "Map with no models"},
      {"models odd", resize(LUMP_MODELS, 41), noFile, "CMod_LoadSubmodels: funny lump size"},
      {"no nodes", resize(LUMP_NODES, 0), noFile, "Map has no nodes"},
      {"drawverts odd", resize(LUMP_DRAWVERTS, 43), noFile, "MOD_LoadBmodel: funny lump size"},
      {"side plane", [](bwLumps_t &l) { BW_Rows<bspBrushSide_t>(l, LUMP_BRUSHSIDES)[3].planeNum = 99999; },
       noFile, "CMod_LoadBrushSides: bad planeNum: 99999 in maps/test.bsp"},
      {"side plane one past the table",
       [](bwLumps_t &l) { BW_Rows<bspBrushSide_t>(l, LUMP_BRUSHSIDES)[3].planeNum = PlaneCount(l); }, noFile,
       "CMod_LoadBrushSides: bad planeNum: "},
      {"side shader", [](bwLumps_t &l) { BW_Rows<bspBrushSide_t>(l, LUMP_BRUSHSIDES)[0].shaderNum = 99; },
       noFile, "CMod_LoadBrushSides: bad shaderNum: 99"},
      {"brush shader", [](bwLumps_t &l) { BW_Rows<bspBrush_t>(l, LUMP_BRUSHES)[1].shaderNum = -1; },
       noFile, "CMod_LoadBrushes: bad shaderNum: -1"},
      {"brush sides past the table",
       [](bwLumps_t &l) { BW_Rows<bspBrush_t>(l, LUMP_BRUSHES)[2].firstSide = 1 << 28; }, noFile,
       "CMod_LoadBrushes: bad side range 268435456+6 in maps/test.bsp"},
      {"brush of three sides", [](bwLumps_t &l) { BW_Rows<bspBrush_t>(l, LUMP_BRUSHES)[2].numSides = 3; },
       noFile, "CMod_LoadBrushes: brush 2 has 3 sides in maps/test.bsp"},
      {"node plane", [](bwLumps_t &l) { BW_Rows<bspNode_t>(l, LUMP_NODES)[0].planeNum = -5; }, noFile,
       "CMod_LoadNodes: bad planeNum: -5 in maps/test.bsp"},
      {"node plane one past the table",
       [](bwLumps_t &l) { BW_Rows<bspNode_t>(l, LUMP_NODES)[0].planeNum = PlaneCount(l); }, noFile,
       "CMod_LoadNodes: bad planeNum: "},
      {"node leaf child", [](bwLumps_t &l) { BW_Rows<bspNode_t>(l, LUMP_NODES)[0].children[1] = -100000; },
       noFile, "CMod_LoadNodes: bad child -100000 of node 0 in maps/test.bsp"},
      {"node cycle",
       [](bwLumps_t &l) {
         int i = NodeWithNodeChild(l);
         // The node becomes its own front child, so a walk down that side would never end.
         BW_Rows<bspNode_t>(l, LUMP_NODES)[i].children[0] = i;
       },
       noFile, nullptr},
      {"shared subtree",
       [](bwLumps_t &l) {
         int i = NodeWithNodeChild(l);
         bspNode_t &n = BW_Rows<bspNode_t>(l, LUMP_NODES)[i];
         // Both sides now lead to the same node. This is no cycle, but the nodes no longer form a
         // tree, and the load must fail.
         n.children[1] = n.children[0];
       },
       noFile, nullptr},
      {"leaf brush range", [](bwLumps_t &l) { BW_Rows<bspLeaf_t>(l, LUMP_LEAFS)[0].numLeafBrushes = 1 << 30; },
       noFile, "CMod_LoadLeafs: bad leaf brush range in leaf 0 of maps/test.bsp"},
      {"leaf surface range", [](bwLumps_t &l) { BW_Rows<bspLeaf_t>(l, LUMP_LEAFS)[1].firstLeafSurface = -2; },
       noFile, "CMod_LoadLeafs: bad leaf surface range in leaf 1 of maps/test.bsp"},
      {"leaf brush entry", [](bwLumps_t &l) { BW_SetLumpInt(l, LUMP_LEAFBRUSHES, 0, 4000); }, noFile,
       "CMod_LoadLeafBrushes: bad brush number 4000 in maps/test.bsp"},
      {"leaf surface entry", [](bwLumps_t &l) { BW_SetLumpInt(l, LUMP_LEAFSURFACES, 0, -1); }, noFile,
       "CMod_LoadLeafSurfaces: bad surface number -1 in maps/test.bsp"},
      {"leaf cluster", [](bwLumps_t &l) { BW_Rows<bspLeaf_t>(l, LUMP_LEAFS)[0].cluster = -2; }, noFile,
       "CMod_LoadLeafs: bad cluster number -2 in maps/test.bsp"},
      {"leaf area", [](bwLumps_t &l) { BW_Rows<bspLeaf_t>(l, LUMP_LEAFS)[0].area = 0x7fffffff; }, noFile,
       "CMod_LoadLeafs: bad area number 2147483647 in maps/test.bsp"},
      {"model brushes", [](bwLumps_t &l) { BW_Rows<bspModel_t>(l, LUMP_MODELS)[1].numBrushes = 1000; }, noFile,
       "CMod_LoadSubmodels: bad brush range in model 1 of maps/test.bsp"},
      {"model surfaces", [](bwLumps_t &l) { BW_Rows<bspModel_t>(l, LUMP_MODELS)[2].firstSurface = -1; },
       noFile, "CMod_LoadSubmodels: bad surface range in model 2 of maps/test.bsp"},
      {"visibility head", resize(LUMP_VISIBILITY, 4), noFile,
       "CMod_LoadVisibility: truncated lump in maps/test.bsp"},
      {"visibility rows past the lump", [](bwLumps_t &l) { BW_SetLumpInt(l, LUMP_VISIBILITY, 0, 1000); },
       noFile, "CMod_LoadVisibility: bad cluster count 1000 or row size 1 in maps/test.bsp"},
      {"visibility rows too short",
       [](bwLumps_t &l) {
         // Integer 0 of the lump is the cluster count and integer 1 the row size. Two clusters
         // need at least one byte per row, so 0 is too short.
         BW_SetLumpInt(l, LUMP_VISIBILITY, 0, 2);
         BW_SetLumpInt(l, LUMP_VISIBILITY, 1, 0);
       },
       noFile, "CMod_LoadVisibility: bad cluster count 2 or row size 0 in maps/test.bsp"},
      {"leaf cluster beyond the rows", [](bwLumps_t &l) { BW_SetLumpInt(l, LUMP_VISIBILITY, 0, 1); }, noFile,
       "CMod_LoadVisibility: leaf cluster 1 out of range in maps/test.bsp"},
      {"patch of 33 by 33",
       [](bwLumps_t &l) {
         bspSurface_t &s = BW_Rows<bspSurface_t>(l, LUMP_SURFACES)[FirstPatch(l)];
         // 33 by 33 is 1089 control points, over the limit for one patch.
         s.patchWidth = s.patchHeight = 33;
       },
       noFile, "ParseMesh: MAX_PATCH_VERTS"},
      {"patch vertices", [](bwLumps_t &l) { BW_Rows<bspSurface_t>(l, LUMP_SURFACES)[FirstPatch(l)].firstVert = 1 << 29; },
       noFile, nullptr},
      {"patch shader", [](bwLumps_t &l) { BW_Rows<bspSurface_t>(l, LUMP_SURFACES)[FirstPatch(l)].shaderNum = 50; },
       noFile, "CMod_LoadPatches: bad shaderNum: 50 in maps/test.bsp"},
      {"patch even", [](bwLumps_t &l) { BW_Rows<bspSurface_t>(l, LUMP_SURFACES)[FirstPatch(l)].patchHeight = 2; },
       noFile, "CM_GeneratePatchFacets: bad parameters: (3, 2, "},
      {"patch negative", [](bwLumps_t &l) {
         bspSurface_t &s = BW_Rows<bspSurface_t>(l, LUMP_SURFACES)[FirstPatch(l)];
         // The product of -3 and -3 is 9, the same as for a good 3 by 3 patch, so a check on the
         // number of points alone would let it through.
         s.patchWidth = s.patchHeight = -3;
       },
       noFile, "CM_GeneratePatchFacets: bad parameters: (-3, -3, "},
  };

  for (const Malformed &c : cases) {
    SCOPED_TRACE(c.what);
    Hunk_Clear();
    // Built afresh for each case, so one fault cannot hide or cause another.
    bwLumps_t l = ShowcaseLumps();
    c.edit(l);
    std::vector<uint8_t> file = BW_Serialize(l);
    // Must follow BW_Serialize, since the header it changes exists only in the finished bytes.
    c.fileEdit(file);
    std::string msg = cmtest::DropMessage([&] { cmtest::Load(file); });
    // Only as much of the message as the case gives is compared, which leaves out parts that vary
    // with the map.
    if (c.message) EXPECT_EQ(msg.substr(0, strlen(c.message)), c.message);
    else EXPECT_NE(msg, "<no error>");
    // nothing half-loaded stays behind
    EXPECT_EQ(cm.numNodes, 0);
    EXPECT_EQ(CM_NumInlineModels(), 0);
  }
}

TEST_F(CmLoad, AtMostTheAreasASnapshotCarries) {
  for (int areas : {256, 257}) {
    Hunk_Clear();
    bwMap_t m;
    int solid = BW_AddShader(m, "s", 0, CONTENTS_SOLID);
    BW_AddBox(m, V(0, 0, -16), V(10 * areas, 10, 0), solid);
    // Region a gets area number a, so the map uses areas 0 to areas - 1 in a strip of cells 10
    // units wide.
    for (int a = 0; a < areas; a++) BW_AddRegion(m, V(10 * a, 0, 0), V(10 * a + 10, 10, 10), 0, a);
    std::string msg = cmtest::DropMessage([&] { cmtest::Load(BW_Build(m)); });
    EXPECT_EQ(msg, areas == 256 ? "<no error>" : "CMod_LoadLeafs: too many areas (257) in maps/test.bsp");
  }
}

TEST_F(CmLoad, EvenPatchWidth) {
  bwLumps_t l = ShowcaseLumps();
  // A reference into the lumps, so the new width is what BW_Serialize writes.
  bspSurface_t &s = BW_Rows<bspSurface_t>(l, LUMP_SURFACES)[FirstPatch(l)];
  s.patchWidth = 4;  // 4 by 3 stays inside the vertex lump
  // Width 4 passes the check for the smallest size and fails on being even. The height of 2 among
  // the malformed maps is stopped earlier, as a bad parameter.
  EXPECT_EQ(cmtest::DropMessage([&] { cmtest::Load(BW_Serialize(l)); }),
            "CM_GeneratePatchFacets: even sizes are invalid for quadratic meshes");
}

// Seeded mutations of a valid map: every load either succeeds or raises a
// drop error; successful loads then answer queries. Run under ASan.
TEST_F(CmLoad, MutatedMapsNeverCrash) {
  // Compiled once; each round changes its own copy.
  const std::vector<uint8_t> base = BW_Build(cmtest::ShowcaseMap());
  // The fixed seed gives the same sequence in each run, so a failing round can be repeated.
  std::mt19937 rng(1234);
  // Values near table sizes and limits, and both ends of the 32-bit range, which purely random
  // words would hardly ever hit.
  const int32_t interesting[] = {0, 1, -1, 2, 3, 5, 6, 7, 8, 33, 129, 1024, 1 << 20, 0x7fffffff,
                                 (int32_t)0x80000000, 0x3f800000, (int32_t)0xbf800000, 0x7fc00000};
  int loaded = 0;
  for (int iter = 0; iter < 1500; iter++) {
    std::vector<uint8_t> f = base;
    int edits = 1 + (int)(rng() % 4);
    for (int e = 0; e < edits; e++) {
      // About one edit in three is aimed at the header, which is a small part of the file and
      // would otherwise seldom be changed. Edits replace whole 4-byte words, so they land on
      // fields and not across them.
      size_t word = (rng() % 3 == 0) ? rng() % (sizeof(bspHeader_t) / 4) : rng() % (f.size() / 4);
      int32_t v = (rng() & 1) ? interesting[rng() % (sizeof(interesting) / 4)] : (int32_t)rng();
      memcpy(f.data() + word * 4, &v, 4);
    }
    // One file in eight is also cut short, to anything from 0 bytes to one less than its size.
    if (rng() % 8 == 0) f.resize(rng() % f.size());
    Hunk_Clear();
    // The queries run inside the same DropMessage as the load, so loaded counts only the rounds in
    // which both finished without a drop error.
    std::string msg = cmtest::DropMessage([&] {
      cmtest::Load(f);
      const vector3_t a = {100, 100, 40}, b = {1000, 300, 40}, mins = {-15, -15, -24}, maxs = {15, 15, 32};
      trace_t tr;
      CM_BoxTrace(&tr, a, b, mins, maxs, 0, -1, 0);
      CM_BoxTrace(&tr, a, b, nullptr, nullptr, 0, -1, 0);
      CM_BoxTrace(&tr, a, a, mins, maxs, 0, -1, 1);
      CM_PointContents(b, 0);
      int leafs[64];
      CM_BoxLeafnums(mins, maxs, leafs, 64, nullptr);
      // One bit for each area a map may have, the most that CM_WriteAreaBits can write.
      byte bits[MAX_CM_AREAS / 8];
      CM_WriteAreaBits(bits, -1);
      // With fewer than two areas, area 1 would be a bad number and its drop error would hide a
      // good load.
      if (cm.numAreas >= 2) CM_AdjustAreaPortalState(0, 1, 1);
    });
    if (msg == "<no error>") loaded++;
  }
  // If every mutated map were refused, the queries would never have run and the test would prove
  // nothing about them.
  EXPECT_GT(loaded, 0);
}

TEST_F(CmLoad, TextDescription) {
  const char *text =
      "# a box room\n"
      "shader textures/base/wall 0 1\n"
      "shader textures/liquids/water 0x4000 0x20\n"
      "box textures/base/wall -64 -64 -16  64 64 0\n"
      "brush textures/base/wall 0 0 0 32 32 32 plane 1 0 1 40\n"
      "box textures/liquids/water -64 -64 0 0 0 16 nofaces\n"
      "box textures/base/wall 0 0 64 8 8 72 model 1\n"
      "patch textures/base/wall 3 3\n"
      "  0 0 0  16 0 8  32 0 0\n"
      "  0 16 0 16 16 8 32 16 0\n"
      "  0 32 0 16 32 8 32 32 0\n"
      "region -64 -64 -16 64 64 128 0 0\n"
      "entity \"classname\" \"info_player_deathmatch\" \"origin\" \"0 0 24\"\n"
      "entity classname func_door model *1\n";
  bwMap_t m;
  std::vector<bwCorruption_t> corrupt;
  std::string error;
  ASSERT_TRUE(BW_ParseDescription(text, m, corrupt, error)) << error;
  // Three boxes and the one brush directive. The box marked "model 1" becomes an inline model,
  // which with the world makes the two models counted below.
  EXPECT_EQ(m.brushes.size(), 4u);
  EXPECT_EQ(m.patches.size(), 1u);
  EXPECT_EQ(m.entities.size(), 2u);
  cmtest::Load(BW_Build(m));
  EXPECT_EQ(CM_NumInlineModels(), 2);
  // The extra plane keeps the part of the brush where x + z is at most 40. inCut has 60 and is
  // outside, though within the brush's box; inBrush has 8 and is inside.
  const vector3_t inWater = {-10, -10, 8}, inCut = {30, 30, 30}, inBrush = {4, 4, 4};
  EXPECT_EQ(CM_PointContents(inWater, 0), CONTENTS_WATER);
  EXPECT_EQ(CM_PointContents(inCut, 0), 0);  // cut away by the extra plane
  EXPECT_EQ(CM_PointContents(inBrush, 0), CONTENTS_SOLID);

  // corruptions named in the description
  bwMap_t m2;
  // Emptied so that the list holds only the corruptions of the second description.
  corrupt.clear();
  ASSERT_TRUE(BW_ParseDescription(std::string(text) + "corrupt version 46\ncorrupt lumplen 2 8\n", m2, corrupt,
                                  error));
  bwLumps_t l = BW_Compile(m2);
  // Lump corruptions go in before serializing and file corruptions after it, because the writer
  // fills in the header lengths and a false one can only be set in the finished file. Each
  // function is handed the whole list.
  BW_ApplyLumpCorruptions(l, corrupt);
  std::vector<uint8_t> file = BW_Serialize(l);
  BW_ApplyFileCorruptions(file, corrupt);
  EXPECT_EQ(reinterpret_cast<bspHeader_t *>(file.data())->lumps[LUMP_PLANES].filelen, 8);
  Hunk_Clear();
  // The file has two faults, the version and a plane lump of 8 bytes. The version is checked
  // first, so its message is the one raised.
  EXPECT_EQ(cmtest::DropMessage([&] { cmtest::Load(file); }),
            "CM_LoadMap: maps/test.bsp has wrong version number (46 should be 47)");

  struct {
    const char *text, *error;
  } bad[] = {
      {"box nowhere 0 0 0 1 1 1\n", "line 1: undeclared shader 'nowhere'"},
      {"shader s 0 1\nbox s 0 0 0 1 1\n", "line 2: unexpected end of description"},
      {"shader s 0 1\nbox s 0 0 x 1 1 1\n", "line 2: expected a number, got 'x'"},
      {"shader s 0 1\n\nfrobnicate\n", "line 3: unknown directive 'frobnicate'"},
      {"entity classname\n", "line 1: key 'classname' without a value"},
  };
  for (auto &b : bad) {
    bwMap_t mb;
    std::vector<bwCorruption_t> cb;
    EXPECT_FALSE(BW_ParseDescription(b.text, mb, cb, error));
    // Compared as a prefix, so the parser may add more after the text given here.
    EXPECT_EQ(error.substr(0, strlen(b.error)), b.error) << b.text;
  }
}

}  // namespace
