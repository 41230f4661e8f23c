// libFuzzer target: hostile bytes as an area file through the loader; a file
// that loads is then queried by point, box, line and box trace at points
// taken from the input, and entities are linked and unlinked; a small one
// then has its reachabilities computed (engine traces see open space), its
// clusters built; every file that loads has its data optimised. An empty
// corpus folder is first seeded with files from the area-file writer.
#include "botlib/aas_file.h"
#include "botlib/aas_link.h"
#include "botlib/aas_sample.h"
#include "botlib/bl_libvar.h"
#include "core/common.h"
#include "support/aas_support.h"
#include "support/com_engine.h"
#include "tests/fuzz/fuzz_seeds.h"

#include <cstring>
#include <fstream>

namespace {

void WriteSeeds(const std::string &dir) {
  std::vector<std::vector<uint8_t>> seeds = {AW_Build(aastest::SampleAreas())};
  awMap_t one;
  AW_AddFloorArea(one, aastest::V(0, 0, 0), aastest::V(64, 64, 64));
  seeds.push_back(AW_Build(one));
  awMap_t ladder;
  AW_AddLadderArea(ladder, aastest::V(0, 0, 0), aastest::V(64, 64, 64), 0);
  seeds.push_back(AW_Build(ladder));
  for (size_t i = 0; i < seeds.size(); i++) {
    std::ofstream out(dir + "/seed" + std::to_string(i) + ".aas", std::ios::binary);
    out.write(reinterpret_cast<const char *>(seeds[i].data()), (std::streamsize)seeds[i].size());
  }
}

void Query(const uint8_t *data, size_t size) {
  size_t pos = size > 48 ? size - 48 : 0;
  auto coord = [&]() { return (float)((int)data[pos++ % size] * 8 - 512); };
  AAS_InitLinkHeap();
  AAS_InitAASLinkedEntities();
  for (int q = 0; q < 4; q++) {
    float a[3] = {coord(), coord(), coord()}, b[3] = {coord(), coord(), coord()};
    float lo[3], hi[3];
    for (int k = 0; k < 3; k++) lo[k] = std::min(a[k], b[k]), hi[k] = std::max(a[k], b[k]);
    AAS_PointAreaNum(a);
    AAS_PresenceTypesAtPoint(b);
    int areas[16];
    float points[16][3];
    AAS_TraceAreas(a, b, areas, points, 16);
    AAS_TraceBoundingBox(a, b, PRESENCE_NORMAL, -1);
    AAS_BBoxAreas(lo, hi, areas, 16);
    AASLink *l = AAS_LinkEntity(lo, hi, q);
    AAS_TraceBoundingBox(b, a, PRESENCE_CROUCH, 7);
    AAS_UnlinkFromAreas(l);
    for (int f = 0; f < aasworld->numfaces && f < 8; f++) AAS_PointWithinFace(f, a, 0.1f);
  }
}

void OpenSpaceTrace(BotTrace *t, const float *, const float *, const float *, const float *end, int, int) {
  memset(t, 0, sizeof(*t));
  t->fraction = 1;
  memcpy(t->endpos, end, sizeof(t->endpos));
  t->ent = 1023;
}
int NoContents(const float *) { return 0; }

void Compute() {
  if (aasworld->numareas > 64) {  // the pair tests are quadratic
    AAS_Optimize();
    return;
  }
  bl_import.Trace = OpenSpaceTrace;
  bl_import.PointContents = NoContents;
  LibVarSet("forcereachability", "1");
  AAS_InitSettings();
  AAS_InitReachability();
  for (int frame = 0; frame < 1000 && AAS_ContinueInitReachability(); frame++) {
  }
  AAS_InitClustering();
  AAS_Optimize();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  comtest::StartEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1u << 22)) return 0;
  comtest::NextInput();
  aastest::FakeImport fake;
  aastest::PutFile("maps/fuzz.aas", std::vector<uint8_t>(data, data + size));
  try {
    if (AAS_LoadAASFile("maps/fuzz.aas") == 0) {
      Query(data, size);
      Compute();
    }
  } catch (const comError_t &) {
    // a drop error is a valid outcome for a hostile file
  }
  return 0;
}
