// libFuzzer target: hostile bytes as the route cache file of a corridor
// world with a portal. A file that is installed is then used: every pair
// visibility, travel times in both directions between all areas (through
// the cache records it brought), and a rewrite. An empty corpus folder is
// seeded with the file the library writes, with and without cache records.
#include "botlib/aas_route.h"
#include "botlib/aas_vis.h"
#include "botlib/bl_libvar.h"
#include "core/common.h"
#include "support/aas_route_support.h"
#include "support/com_engine.h"
#include "tests/fuzz/fuzz_seeds.h"

#include <fstream>

namespace {

constexpr int kFlags = TFL_WALK | TFL_AIR;

// The corridor loaded and routed; the route cache read is left to the caller.
void LoadWorld() {
  LibVarSet("bot_norcd", "1");
  LibVarSet("bot_frameroutingupdates", "1000000");
  bl_import.Trace = aastest::FloorTrace;
  bl_import.InPVS = aastest::AllInPVS;
  aastest::PutFile("maps/f.aas", aastest::Corridor(5, 3));
  AAS_LoadMap("f");
  for (int frame = 0; frame < 100 && !aasworld->initialized; frame++) AAS_StartFrame(0.05f * frame);
  LibVarSet("bot_norcd", "0");
}

void WriteSeeds(const std::string &dir) {
  aastest::FakeImport fake;
  LibVarSet("maxentities", "32");
  AAS_Setup();
  LoadWorld();
  AAS_CreateVisibility(0);
  for (int pass = 0; pass < 2; pass++) {
    AAS_WriteRouteCache();
    const std::vector<uint8_t> &bytes = aastest::Fake().files["maps/f.rcd"];
    std::ofstream out(dir + "/seed" + std::to_string(pass) + ".rcd", std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
    AAS_AreaTravelTime(1, nullptr, 5, kFlags);
    AAS_AreaTravelTime(5, nullptr, 2, kFlags);
  }
  LibVarDeAllocAll();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  comtest::StartEngine();
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  comtest::NextInput();
  aastest::FakeImport fake;
  LibVarSet("maxentities", "32");
  AAS_Setup();
  try {
    LoadWorld();
    if (AAS_ParseRouteCache(data, (int)size)) {
      for (int a = 0; a < aasworld->numareas; a++)
        for (int b = 0; b < aasworld->numareas; b++) {
          AAS_AreaVisible(a, b);
          AAS_AreaTravelTime(a, nullptr, b, kFlags);
        }
      AAS_WriteRouteCache();
    }
  } catch (const comError_t &) {
    // a drop error is a valid outcome for a hostile file
  }
  LibVarDeAllocAll();
  return 0;
}
