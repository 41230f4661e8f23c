// libFuzzer target: hostile bytes as a BSP map through the collision model's
// loader; a map that loads is then traced and queried at points taken from
// the input, and its entity text is walked by the parser. An empty corpus
// folder given on the command line is first seeded with maps from the BSP
// writer.
#include "collision/cm_local.h"
#include "core/common.h"
#include "core/memory.h"
#include "core/strings.h"
#include "support/cm_support.h"
#include "support/com_engine.h"
#include "tests/fuzz/fuzz_seeds.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

void WriteSeeds(const std::string &dir) {
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(BW_Build(cmtest::ShowcaseMap()));

  bwMap_t room;
  int solid = BW_AddShader(room, "textures/base/wall", 0, CONTENTS_SOLID);
  BW_AddBox(room, cmtest::V(-16, -16, -16), cmtest::V(272, 272, 0), solid);
  BW_AddBox(room, cmtest::V(-16, -16, 256), cmtest::V(272, 272, 272), solid);
  BW_AddBox(room, cmtest::V(64, 64, 0), cmtest::V(128, 128, 64), solid);
  room.vis = BW_VIS_NONE;
  room.lightGrid = false;
  seeds.push_back(BW_Build(room));

  bwMap_t curve;
  int shader = BW_AddShader(curve, "textures/base/curve", SURF_METAL, CONTENTS_SOLID);
  BW_AddBox(curve, cmtest::V(0, 0, -16), cmtest::V(256, 256, 0), shader, 0);
  BW_AddBox(curve, cmtest::V(0, 0, 0), cmtest::V(32, 32, 32), shader, 1);
  std::vector<bwVec3_t> pts;
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 5; i++) pts.push_back(cmtest::V(40 * i, 40 * j, (i & 1) ? 48 : 0));
  BW_AddPatch(curve, 5, 3, pts, shader);
  BW_AddEntity(curve, {{"classname", "func_door"}, {"model", "*1"}});
  seeds.push_back(BW_Build(curve));

  for (size_t i = 0; i < seeds.size(); i++) {
    std::ofstream out(dir + "/seed" + std::to_string(i) + ".bsp", std::ios::binary);
    out.write(reinterpret_cast<const char *>(seeds[i].data()), (std::streamsize)seeds[i].size());
  }
}

// Reads input bytes cyclically for the query coordinates.
struct Cursor {
  const uint8_t *data;
  size_t size, pos;
  int Byte() { return data[pos++ % size]; }
};

// A point inside the world bounds (widened a little), or near the origin
// when the bounds are not sane numbers.
void PointIn(Cursor &c, const vector3_t mins, const vector3_t maxs, vector3_t out) {
  for (int i = 0; i < 3; i++) {
    float lo = mins[i] - 32, hi = maxs[i] + 32;
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi || hi - lo > 262144) lo = -4096, hi = 4096;
    out[i] = lo + (hi - lo) * (float)c.Byte() / 255.0f;
  }
}

void Query(const uint8_t *data, size_t size) {
  Cursor c = {data, size, size > 64 ? size - 64 : 0};
  vector3_t wmins, wmaxs;
  CM_ModelBounds(0, wmins, wmaxs);
  const int models = CM_NumInlineModels();

  for (int q = 0; q < 6; q++) {
    vector3_t a, b, mins, maxs, origin = {0, 0, 0}, angles;
    PointIn(c, wmins, wmaxs, a);
    PointIn(c, wmins, wmaxs, b);
    for (int i = 0; i < 3; i++) {
      float e = (float)(c.Byte() & 31);
      mins[i] = -e;
      maxs[i] = e + (float)(c.Byte() & 15);
      angles[i] = (float)c.Byte() * (360.0f / 256.0f);
    }
    const int flags = c.Byte();
    const int capsule = flags & 1;
    const clipHandle_t model = models > 0 ? CM_InlineModel(c.Byte() % models) : 0;

    int leaf = CM_PointLeafnum(a);
    int cluster = CM_LeafCluster(leaf);
    int area = CM_LeafArea(leaf);
    CM_ClusterPVS(cluster);
    CM_PointContents(a, 0);
    CM_TransformedPointContents(a, model, origin, angles);

    trace_t tr;
    CM_BoxTrace(&tr, a, b, nullptr, nullptr, 0, -1, 0);
    CM_BoxTrace(&tr, a, b, mins, maxs, 0, -1, capsule);
    CM_BoxTrace(&tr, a, a, mins, maxs, 0, -1, capsule);  // position test
    CM_TransformedBoxTrace(&tr, a, b, mins, maxs, model, -1, origin, angles, capsule);
    clipHandle_t temp = CM_TempBoxModel(mins, maxs, capsule);
    CM_TransformedBoxTrace(&tr, b, a, mins, maxs, temp, -1, a, angles, flags & 2 ? 1 : 0);

    int list[64], last = 0;
    CM_BoxLeafnums(mins, maxs, list, (flags & 4) ? 1 : 64, &last);
    vector3_t bmin, bmax;
    for (int i = 0; i < 3; i++) {
      bmin[i] = (a[i] < b[i] ? a[i] : b[i]) - 8;
      bmax[i] = (a[i] < b[i] ? b[i] : a[i]) + 8;
    }
    CM_BoxLeafnums(bmin, bmax, list, 64, &last);

    int otherArea = CM_LeafArea(CM_PointLeafnum(b));
    if (area >= 0 && otherArea >= 0) {
      CM_AdjustAreaPortalState(area, otherArea, flags & 8 ? 1 : 0);
      CM_AreasConnected(area, otherArea);
    }
    byte bits[32] = {};
    if (area >= 0) CM_WriteAreaBits(bits, area);
  }

  const char *text = CM_EntityString();
  for (int i = 0; text && i < 4096; i++) Com_NextToken(&text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  comtest::StartEngine();
  Hunk_PlaceMark();  // each map's arrays are taken back after it
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1u << 22)) return 0;
  // no burst of drop errors across inputs; the fake clock starts over
  // before it can overflow (one error after that counts once towards a burst)
  comtest::NextInput();
  // exact-size copy so an over-read is caught
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
  memcpy(copy.get(), data, size);

  try {
    comtest::CapturePrints([&] {
      int checksum = 0;
      CM_LoadMapFromBuffer("maps/fuzz.bsp", copy.get(), (int)size, 0, &checksum);
      Query(data, size);
    });
  } catch (const comError_t &) {
    // drop errors are a valid outcome for a hostile map
  }
  CM_ClearMap();
  Hunk_RewindToMark();
  return 0;
}
