// libFuzzer target: hostile text as a map's entity string through the bot
// library's entity parser, on a fixed room (a platform, a trigger box and
// their area file). A text that parses has every entity's keys read as
// strings, vectors, floats and integers, then the reachabilities that come
// from entities (weapon jumps, jump pads, teleporters, elevators, bobbing
// platforms) computed and the brush-model kinds set. An empty corpus folder
// is first seeded with entity strings from the BSP writer.
#include "botlib/aas_bsp.h"
#include "botlib/aas_reach.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_modules.h"
#include "core/common.h"
#include "support/aas_world_support.h"
#include "support/bl_support.h"
#include "tests/fuzz/fuzz_seeds.h"

#include <fstream>

namespace {

using aastest::V;

bwMap_t Room(bool entities) {
  bwMap_t m;
  const int wall = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
  const int trigger = BW_AddShader(m, "textures/common/trigger", SURF_NODRAW, 0x40000000);
  BW_AddWalledRoom(m, V(0, 0, 0), V(1024, 512, 512), wall);
  BW_AddBox(m, V(512, 0, 0), V(1024, 512, 192), wall);
  BW_AddBox(m, V(384, 192, 176), V(512, 320, 192), wall, 1);
  BW_AddBox(m, V(64, 200, 0), V(128, 264, 64), trigger, 2);
  if (entities) {
    BW_AddEntity(m, {{"classname", "func_plat"}, {"model", "*1"}, {"height", "176"}});
    BW_AddEntity(m, {{"classname", "trigger_teleport"}, {"model", "*2"}, {"target", "far"}});
    BW_AddEntity(m, {{"classname", "misc_teleporter_dest"}, {"targetname", "far"}, {"origin", "900 256 232"}});
    BW_AddEntity(m, {{"classname", "trigger_push"}, {"model", "*2"}, {"target", "up"}});
    BW_AddEntity(m, {{"classname", "target_position"}, {"targetname", "up"}, {"origin", "400 256 300"}});
    BW_AddEntity(m, {{"classname", "func_bobbing"}, {"model", "*1"}, {"height", "32"}, {"spawnflags", "1"}});
    BW_AddEntity(m, {{"classname", "bot_jump_source"}, {"target", "ledge"}, {"origin", "200 256 40"}});
    BW_AddEntity(m, {{"classname", "bot_jump_dest"}, {"targetname", "ledge"}, {"origin", "700 256 232"}});
  }
  return m;
}

void WriteSeeds(const std::string &dir) {
  bwMap_t m = Room(true);
  std::vector<uint8_t> bytes = BW_Build(m);
  int checksum = 0;
  CM_LoadMapFromBuffer("maps/seed.bsp", bytes.data(), (int)bytes.size(), 0, &checksum);
  std::ofstream(dir + "/seed0", std::ios::binary) << CM_EntityString();
  std::ofstream(dir + "/seed1", std::ios::binary) << "{ \"classname\" \"worldspawn\" }\n{ \"a\" \"b\" \"a\" \"c\" }";
}

std::vector<uint8_t> areaFile;

void ReadKeys() {
  const char *const keys[] = {"classname", "origin", "model", "target", "targetname", "height", "angle", ""};
  for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
    for (const char *key : keys) {
      char value[64];
      float v[3], f;
      int i;
      AAS_ValueForBSPEntityKey(ent, key, value, sizeof(value));
      AAS_ValueForBSPEntityKey(ent, key, value, 1);
      AAS_VectorForBSPEntityKey(ent, key, v);
      AAS_FloatForBSPEntityKey(ent, key, &f);
      AAS_IntForBSPEntityKey(ent, key, &i);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  bltest::Boot();
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  areaFile = AW_Build(AW_FromBSP(Room(false)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 16)) return 0;
  comtest::NextInput();
  aastest::FakeImport fake;
  LibVarSet("maxentities", "32");
  LibVarSet("forcereachability", "1");
  AAS_Setup();
  aastest::PutCollisionWorld(Room(false));
  aastest::PutFile("maps/t.aas", areaFile);
  aastest::Fake().entityText.assign(reinterpret_cast<const char *>(data), size);
  try {
    if (AAS_LoadMap("t") == 0) {
      ReadKeys();
      AAS_Reachability_JumpPad();
      AAS_Reachability_Teleport();
      AAS_Reachability_Elevator();
      AAS_Reachability_FuncBobbing();
      BotSetBrushModelTypes();
    }
  } catch (const comError_t &) {
    // a drop error is a valid outcome for hostile text
  }
  LibVarDeAllocAll();
  return 0;
}
