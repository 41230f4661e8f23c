/*
 * Runs the game server inside the test process. Boot puts the game module and the sample map into
 * the shared install and then starts the engine, so it has to come before the helpers that need a
 * running engine. Spawn and Shutdown drive the server from there, while AddClient skips the
 * connection handshake and writes a slot of svs.clients directly. Prints is the common wrapper
 * that keeps engine output out of the test log; Spawn, Shutdown and DropMessage go through it.
 */
#include "sv_fixture.h"

#include "com_engine.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/netchan.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace svtest {

static bwVec3_t V(double x, double y, double z) { return {x, y, z}; }

bwMap_t SampleMapDescription(void) {
  bwMap_t m;
  const int solid = BW_AddTwoRooms(m).solid;
  // The door fills the doorway in y and z but is thinner than the passage: x 528..560 leaves 16
  // units on either side of the gap between the rooms (512..576).
  BW_AddBox(m, V(528, 192, 0), V(560, 320, 128), solid, SampleMap::doorModel);
  BW_AddBox(m, V(64, 320, 0), V(192, 448, 16), solid, SampleMap::platformModel);

  m.worldspawn.keys = {{"message", "server test rooms"}};
  BW_AddEntity(m, {{"classname", "info_player_deathmatch"}, {"origin", "256 128 24"}, {"angle", "90"}});
  BW_AddEntity(m, {{"classname", "info_player_deathmatch"}, {"origin", "384 128 24"}});
  // "*1" and "*2" are the inline model numbers written out as text, so they have to change
  // together with SampleMap::doorModel and SampleMap::platformModel.
  BW_AddEntity(m, {{"classname", "func_door"}, {"model", "*1"}});
  BW_AddEntity(m, {{"classname", "func_plat"}, {"model", "*2"}, {"height", "64"}, {"speed", "2000"}});
  BW_AddEntity(m, {{"classname", "misc_marker"}, {"origin", "832 256 64"}});
  return m;
}

void WriteMap(const std::string &name, const bwMap_t &map) {
  std::vector<uint8_t> bytes = BW_Build(map);
  comtest::Install().WriteBase("maps/" + name + ".bsp", std::string(bytes.begin(), bytes.end()));
}

void Boot(const std::string &extra) {
  static bool done;
  // A later call returns here and its extra is ignored; only the first caller in a process can
  // influence the command line.
  if (done) return;
  done = true;
  TempInstall &inst = comtest::Install();
  namespace fs = std::filesystem;
  fs::copy_file(std::string(VUMA_MODULE_DIR) + "/qzmain/xvgame_mp_x64.dll",
                inst.Base() + "/qzmain/xvgame_mp_x64.dll", fs::copy_options::overwrite_existing);
  WriteMap("svtest", SampleMapDescription());
  comtest::StartEngine("+set sv_pure 0 +set sv_maxclients 8 +set developer 0 " + extra);
  // The server tests drive the server alone: the local client stays out of
  // map spawns (it would connect over loopback) and of disconnects.
  Cvar_ForceSet("cl_running", "0");
}

std::string Prints(const std::function<void()> &fn) { return comtest::CapturePrints(fn); }

std::string DropMessage(const std::function<void()> &fn) {
  comtest::Advance(1000);
  try {
    Prints(fn);
  } catch (const comError_t &e) {
    // Other error kinds become text too, so a test comparing messages fails with the kind shown
    // rather than with an escaped exception.
    if (e.kind != ERRK_DROP) return "<error kind " + std::to_string(e.kind) + ">";
    return Com_LastErrorMessage();
  }
  return "<no error>";
}

void Spawn(const char *map, int killBots) {
  comtest::Advance(1000);
  try {
    Prints([&] { SV_SpawnServer(map, killBots); });
  } catch (const comError_t &) {
    ADD_FAILURE() << "spawn of " << map << " failed: " << Com_LastErrorMessage();
  }
}

void Shutdown(void) {
  Prints([] { SV_Shutdown("test over"); });
}

client_t *AddClient(int num, clientState_t state, netadrtype_t type, const char *userinfo) {
  client_t *cl = &svs.clients[num];
  // Clears what an earlier client left in the slot. It has to come before Netchan_Setup, which
  // fills the channel inside this same struct.
  memset(cl, 0, sizeof(*cl));
  netadr_t adr = {};
  adr.type = type;
  if (type == NA_IP) {
    adr.ip[0] = 127;  // anything sent stays on this machine
    adr.ip[3] = (byte)(num + 1);
    adr.port = 0x1234;
  }
  Netchan_Setup(NS_SERVER, &cl->netchan, adr, 1000 + num);
  cl->state = state;
  cl->gamestateMessageNum = -1;
  cl->deltaMessage = -1;
  SV_SetUserinfo(num, userinfo);
  return cl;
}

std::vector<std::string> PendingCommands(const client_t *cl) {
  std::vector<std::string> out;
  // Sequence numbers keep growing and the mask folds them into the ring. With 5 acknowledged and 7
  // queued last, commands 6 and 7 are returned; equal counters give an empty list.
  for (int i = cl->reliableAcknowledge + 1; i <= cl->reliableSequence; i++) {
    out.push_back(cl->reliableCommands[i & (MAX_RELIABLE_COMMANDS - 1)]);
  }
  return out;
}

void AcknowledgeCommands(client_t *cl) { cl->reliableAcknowledge = cl->reliableSequence; }

}  // namespace svtest
