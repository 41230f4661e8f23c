// The server-game module: creation, restart and shutdown, its entry calls,
// the accessors of its entity and player-state arrays, and the services its
// system calls reach in other parts of the engine.
#include "server/server.h"

#include "core/common.h"
#include "core/vm.h"
#include "interfaces/snd_api.h"

// Client game (an empty stand-in in dedserver).
int CL_CGameGetTag(int entity, const char *tagName, float *orientation);

// ------------------------------------------------------------- accessors

sharedEntity_t *SV_GentityNum(int num) {
  // The range check uses MAX_GENTITIES, and a null array means the game hasn't called
  // SV_LocateGameData yet.
  if (num < 0 || num >= MAX_GENTITIES || !sv.gentities) {
    Com_RaiseError(ERRK_DROP, "SV_GentityNum: bad num %i", num);
  }
  // The game's own entity struct may be larger than sharedEntity_t, so the step is the size it
  // reported, not sizeof: with a size of 800, entity 3 starts 2400 bytes in.
  return (sharedEntity_t *)((byte *)sv.gentities + (intptr_t)sv.gentitySize * num);
}

playerState_t *SV_GameClientNum(int num) {
  if (num < 0 || num >= MAX_CLIENTS || !sv.gameClients) {
    Com_RaiseError(ERRK_DROP, "SV_GameClientNum: bad num %i", num);
  }
  return (playerState_t *)((byte *)sv.gameClients + (intptr_t)sv.gameClientSize * num);
}

// Maps by s.number, not by address, so the entity must already carry its number.
svEntity_t *SV_SvEntityForGentity(const sharedEntity_t *gEnt) {
  if (!gEnt || gEnt->s.number < 0 || gEnt->s.number >= MAX_GENTITIES) {
    Com_RaiseError(ERRK_DROP, "SV_SvEntityForGentity: bad gEnt");
  }
  return &sv.svEntities[gEnt->s.number];
}

// svEnt must point into sv.svEntities, since its distance from the start of that array is the
// entity number.
sharedEntity_t *SV_GEntityForSvEntity(const svEntity_t *svEnt) {
  return SV_GentityNum((int)(svEnt - sv.svEntities));
}

// Entity and player-state arrays as the game reports them.
void SV_LocateGameData(sharedEntity_t *gEnts, int numGEntities, int sizeofGEntity,
                       playerState_t *clients, int sizeofGameClient) {
  if (numGEntities < 0 || numGEntities > MAX_GENTITIES) {
    Com_RaiseError(ERRK_DROP, "SV_LocateGameData: bad entity count %i", numGEntities);
  }
  // A size below the shared struct would make neighbouring elements overlap when the accessors
  // cast to it. Everything is checked before the first store, so a refused call leaves the
  // previous layout in place.
  if (sizeofGEntity < (int)sizeof(sharedEntity_t)) {
    Com_RaiseError(ERRK_DROP, "SV_LocateGameData: bad entity size %i", sizeofGEntity);
  }
  if (sizeofGameClient < (int)sizeof(playerState_t)) {
    Com_RaiseError(ERRK_DROP, "SV_LocateGameData: bad player-state size %i", sizeofGameClient);
  }
  sv.gentities = gEnts;
  sv.gentitySize = sizeofGEntity;
  sv.num_entities = numGEntities;
  sv.gameClients = clients;
  sv.gameClientSize = sizeofGameClient;
}

// ------------------------------------------------------------ lifecycle

void SV_InitGameModule(int restart) {
  // Rewinds to the start of the map's entity text, as each init parses it afresh.
  sv.entityParsePoint = CM_EntityString();
  int slots = SV_ClientSlotCount();
  // These pointers lead into the previous game's entity array, which the init call is about to
  // replace.
  for (int i = 0; i < slots; i++) svs.clients[i].gentity = nullptr;
  VM_Call(gvm, GAME_INIT, svs.time, Com_ClockMs(), restart);
}

void SV_CreateGameModule(void) {
  sv.numTagFiles = 0;
  sv.numTags = 0;
  gvm = VM_Create("xvgame", SV_GameSystemCalls);
  if (!gvm) Com_RaiseError(ERRK_FATAL, "VM_Create on game failed");
  SV_InitGameModule(0);
}

// Unlike SV_CreateGameModule, keeps the loaded tags. The 1 passed to both shutdown and init tells
// the game that this is a restart, and gvm must take the returned handle before init runs.
void SV_RestartGameModule(void) {
  if (!gvm) return;
  VM_Call(gvm, GAME_SHUTDOWN, 1);
  gvm = VM_Restart(gvm);
  if (!gvm) Com_RaiseError(ERRK_FATAL, "VM_Restart on game failed");
  SV_InitGameModule(1);
}

void SV_ShutdownGameModule(void) {
  if (!gvm) return;
  vm_t *vm = gvm;
  // freed even when the game's shutdown raises an error, so the error path
  // does not shut it down again
  try {
    VM_Call(vm, GAME_SHUTDOWN, 0);
  } catch (...) {
    VM_Free(vm);
    gvm = nullptr;
    throw;
  }
  VM_Free(vm);
  gvm = nullptr;
}

// Returns 0 while a map is still loading, so the game sees console commands only once
// SV_SpawnServer has set SS_GAME.
int SV_GameConsoleCommand(void) {
  if (sv.state != SS_GAME || !gvm) return 0;
  return VM_Call(gvm, GAME_CONSOLE_COMMAND);
}

void SV_GameBinaryMessageReceived(int clientNum, const char *data, int length, int commandTime) {
  if (!gvm) return;
  // The pointer is widened to intptr_t so that it survives the integer argument list on 64-bit
  // builds.
  VM_Call(gvm, GAME_BINARY_MESSAGE_RECEIVED, clientNum, (intptr_t)data, length, commandTime);
}

// -------------------------------------------------------------- services

static void SV_ServiceServerCommand(client_t *cl, const char *text) {
  // The text goes in as an argument, so a percent sign in it isn't taken as a format.
  SV_SendServerCommand(cl, "%s", text);
}

// Filled by position: the order must match the members of svGameServices_t.
static const svGameServices_t sv_defaultGameServices = {
    SV_DropClient,
    SV_TempBanAdd,
    SV_ServiceServerCommand,
    SV_BotClaimClient,
    SV_BotFreeClient,
    SV_BotLibSetup,
    SV_BotLibShutdown,
    SV_BotSnapshotEntity,
    SV_BotGetServerCommand,
    SV_BotUserCommand,
    SV_BotDebugPolygonCreate,
    SV_BotDebugPolygonDelete,
    SV_LoadTag,
    SV_GetTag,
    CL_CGameGetTag,
    S_RegisterSound,
    S_GetSoundLength,
};

// A writable copy, so entries can be replaced while the defaults stay intact for
// SV_ResetGameServices.
svGameServices_t sv_gameServices = sv_defaultGameServices;

void SV_ResetGameServices(void) { sv_gameServices = sv_defaultGameServices; }
