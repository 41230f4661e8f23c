// libFuzzer target: hostile bytes as a BSP map through the renderer's world
// loader (every lump but the lightmaps, which need GL); a map that loads has
// its node tree walked, the front end's world walk run from points inside
// it, entities lit from its light grid and its entity tokens read. An empty corpus folder
// is first seeded with maps from the BSP writer.
#include <cstring>
#include <fstream>
#include <memory>

#include "core/mathlib.h"
#include "interfaces/trace.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_scene.h"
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

// Frame lists of the front end's world walk.
struct frameLists_t {
  frameData_t frame;
  std::vector<drawSurface_t> surfaces = std::vector<drawSurface_t>(MAX_DRAWSURFS);
};

// The world walk from a point looking along +x, with two lights, and an
// entity lit there.
void WalkFrom(const vector3_t point) {
  viewParams_t &vp = tr.viewParams;
  memset(&vp, 0, sizeof(vp));
  Vec3_Copy(point, vp.eye.origin);
  Vec3_Copy(point, vp.visOrigin);
  Axis_SetIdentity(vp.eye.axis);
  vp.fovHorizontal = vp.fovVertical = 90;
  vp.viewWidth = vp.viewHeight = 64;
  tr.scene.fov_x = tr.scene.fov_y = 90;
  Vec3_Copy(s_worldData.nodes[0].mins, vp.visibleBounds[0]);
  Vec3_Copy(s_worldData.nodes[0].maxs, vp.visibleBounds[1]);
  static sceneLight_t lights[2];
  for (sceneLight_t &l : lights) {
    Vec3_Copy(point, l.origin);
    l.radius = 200;
    l.intensity = 1;
  }
  tr.scene.lights = lights;
  tr.scene.lightCount = 2;
  tr.scene.lightBits = 3;
  tr.viewCount += 2;
  tr.lastCluster = -2;
  tr.frameData->surfaceCount = 0;
  R_SetViewerFrame();
  R_BuildFrustumAndProjection();
  R_QueueWorld();
  R_SortSurfaces(tr.frameData->surfaces, tr.frameData->surfaceCount);
  sceneEntity_t entity = {};
  Vec3_Copy(point, entity.ref.origin);
  Axis_SetIdentity(entity.ref.axis);
  R_LightEntity(&tr.scene, &entity);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  worldtest::Start();
  static frameLists_t lists;
  memset(&lists.frame, 0, sizeof(lists.frame));
  lists.frame.surfaces = lists.surfaces.data();
  tr.frameData = &lists.frame;
  tr.identityLight = 1;
  tr.identityLightByte = 255;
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
  const worldNode_t &root = w.nodes[0];
  vector3_t centre;
  for (int k = 0; k < 3; k++) centre[k] = (root.mins[k] + root.maxs[k]) * 0.5f;
  WalkFrom(centre);
  for (int i = w.numDecisionNodes, n = 0; i < w.numNodes && n < 4; i++) {
    const worldNode_t &leaf = w.nodes[i];
    if (leaf.contents == 1) continue;
    for (int k = 0; k < 3; k++) centre[k] = (leaf.mins[k] + leaf.maxs[k]) * 0.5f;
    WalkFrom(centre);
    n++;
  }
  char token[64];
  for (int i = 0; i < 64 && R_GetEntityToken(token, sizeof(token)); i++) {
  }
  (void)visited;
  return 0;
}
