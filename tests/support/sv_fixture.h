// Helpers for the server tests: the engine started once per process on a
// temporary install that holds the stand-in server game and a map from the
// BSP writer, map spawns, fake client slots and error capture.
#pragma once

#include "server/server.h"
#include "tools/bspwriter/bspwriter.h"

#include <functional>
#include <string>
#include <vector>

namespace svtest {

// The sample map "svtest": the two rooms of BW_AddTwoRooms (room A x 0..512
// and room B x 576..1088, y 0..512, z 0..256, joined by a doorway y 192..320,
// z 0..128). Each room is one cluster and one area; the doorway holds an
// area portal and a door (inline model 1) that the game opens only while a
// player is near it. Room A has a platform (inline model 2) that the game
// moves up and down, two spawn points and a marker entity.
struct SampleMap {
  static constexpr float roomAFloor = 0;
  static constexpr int doorModel = 1;
  static constexpr int platformModel = 2;
};
bwMap_t SampleMapDescription(void);

// Starts the engine (sv_pure 0, dedicated 0) on the temporary install with the
// stand-in game copied into it and "maps/svtest.bsp" written. Once per process;
// extra is appended to the command line.
void Boot(const std::string &extra = "");

// Writes "maps/<name>.bsp" into the install.
void WriteMap(const std::string &name, const bwMap_t &map);

// SV_SpawnServer with a quiet console; a drop error fails the test.
void Spawn(const char *map = "svtest", int killBots = 0);
// SV_Shutdown when a server runs.
void Shutdown(void);

// Puts a client into slot num as if it had connected (channel set up for the
// address type, user info applied through SV_SetUserinfo). An NA_IP client
// gets the address 127.0.0.<num + 1>, port 0x1234 as stored.
client_t *AddClient(int num, clientState_t state, netadrtype_t type = NA_IP,
                    const char *userinfo = "\\name\\player");

// The reliable commands queued after the acknowledged one, oldest first.
std::vector<std::string> PendingCommands(const client_t *cl);
// Drops every queued command (acknowledges them).
void AcknowledgeCommands(client_t *cl);

// Runs fn; the drop error's text, or "<no error>". The fake clock moves on
// first so repeated errors never count as a burst.
std::string DropMessage(const std::function<void()> &fn);

// Everything Com_Print printed while fn ran.
std::string Prints(const std::function<void()> &fn);

}  // namespace svtest
