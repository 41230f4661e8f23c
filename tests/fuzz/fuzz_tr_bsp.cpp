// libFuzzer target: hostile bytes as a BSP map through the renderer's world
// loader (every lump but the lightmaps, which need GL); a map that loads has
// its node tree walked and its entity tokens read. An empty corpus folder
// is first seeded with maps from the BSP writer.
#include <fstream>

#include "interfaces/trace.h"
#include "support/tr_world_support.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/bspwriter/bspwriter.h"

namespace {

bwVec3_t V(double x, double y, double z) { return {x, y, z}; }

void WriteSeeds(const std::string &dir) {
  std::vector<std::vector<uint8_t>> seeds;
  bwMap_t rooms;
  BW_AddTwoRooms(rooms);
  int curve = BW_AddShader(rooms, "textures/test/curve", 0, CONTENTS_SOLID);
  std::vector<bwVec3_t> pts;
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 5; i++) pts.push_back(V(100 + 40 * i, 100 + 40 * j, (i & 1) ? 48 : 0));
  BW_AddPatch(rooms, 5, 3, pts, curve);
  std::vector<bwVec3_t> pts2;
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 3; i++) pts2.push_back(V(260 + 40 * i, 100 + 40 * j, (i & 1) ? 48 : 0));
  BW_AddPatch(rooms, 3, 3, pts2, curve);
  bwLumps_t lumps = BW_Compile(rooms);
  bspFog_t fog = {};
  strcpy(fog.shader, "fogs/seed");
  fog.brushNum = -1;
  fog.visibleSide = -1;
  const uint8_t *p = reinterpret_cast<const uint8_t *>(&fog);
  lumps.lump[LUMP_FOGS].assign(p, p + sizeof(fog));
  seeds.push_back(BW_Serialize(lumps));
  for (size_t i = 0; i < seeds.size(); i++) {
    std::ofstream out(dir + "/seed" + std::to_string(i) + ".bsp", std::ios::binary);
    out.write(reinterpret_cast<const char *>(seeds[i].data()), (std::streamsize)seeds[i].size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  worldtest::Start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < sizeof(bspHeader_t) || size > (1u << 22)) return 0;
  std::vector<uint8_t> file(data, data + size);
  BW_SetLumpEntry(file, LUMP_LIGHTMAPS, 0, 0);
  if (!worldtest::Load(file).empty()) return 0;
  // walk the tree the way traversal will
  const renderWorld_t &w = s_worldData;
  std::vector<const worldNode_t *> stack = {w.nodes};
  int visited = 0;
  while (!stack.empty()) {
    const worldNode_t *n = stack.back();
    stack.pop_back();
    visited++;
    if (n->contents == -1) {
      stack.push_back(n->children[0]);
      stack.push_back(n->children[1]);
      continue;
    }
    for (int i = 0; i < n->leafSurfaceCount; i++) visited += *n->leafSurfaces[i]->data;
  }
  char token[64];
  for (int i = 0; i < 64 && R_GetEntityToken(token, sizeof(token)); i++) {
  }
  (void)visited;
  return 0;
}
