// Client slots, the map spawn and the server shutdown.
#include "server/server.h"
#include "server/sv_net_local.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/strings.h"
#include "core/vm.h"
#include "platform/sys.h"
#include "platform/sys_dll.h"

#include <cstdlib>
#include <cstring>

// Client side of a listen server (empty in dedserver).
void CL_MapLoading(void);
void CL_ShutdownAll(void);

// Slots in svs.clients; sv_maxclients may be forced past it before a resize.
static int sv_clientSlots;

// Gives 0 before allocation and after shutdown, so loops over the slots simply don't run.
int SV_ClientSlotCount(void) { return svs.clients ? sv_clientSlots : 0; }

static int SV_SnapshotEntitiesPerClient(void) {
  return (com_dedicated && com_dedicated->integer) ? SV_SNAPSHOT_ENTITIES_DEDICATED
                                                   : SV_SNAPSHOT_ENTITIES_LISTEN;
}

// Single-player and coop games ask for 64 slots first; the result is then held between minimum and
// SV_CLIENT_SLOTS_MAX, so a setting of 3 with a minimum of 5 becomes 5. Clearing modified matters
// because SV_SpawnServer resizes a running server only when that flag is set.
void SV_ClampMaxClients(int minimum) {
  sv_maxclients = Cvar_Get("sv_maxclients", "20", 0);
  if (SV_GameIsSinglePlayer() || SV_GameIsCoop()) {
    Cvar_ForceSet("sv_maxclients", "64");
  }
  sv_maxclients->modified = 0;
  if (sv_maxclients->integer < minimum) {
    Cvar_ForceSet("sv_maxclients", va("%i", minimum));
  } else if (sv_maxclients->integer > SV_CLIENT_SLOTS_MAX) {
    Cvar_ForceSet("sv_maxclients", va("%i", SV_CLIENT_SLOTS_MAX));
  }
}

static client_t *SV_AllocClients(int count) {
  client_t *clients = (client_t *)calloc((size_t)count, sizeof(client_t));
  if (!clients) Com_RaiseError(ERRK_FATAL, "SV_Startup: unable to allocate svs.clients");
  return clients;
}

// Connected clients keep their index, which is their client number, so the array can't shrink
// below the highest one in use: with slots 0 and 4 connected, keep is 5 even though only two are
// taken.
void SV_ResizeClients(void) {
  int oldCount = sv_clientSlots;
  int keep = 1;
  for (int i = 0; i < oldCount; i++) {
    if (svs.clients[i].state >= CS_CONNECTED) keep = i + 1;
  }

  SV_ClampMaxClients(keep);
  int newCount = sv_maxclients->integer;
  if (newCount == oldCount) return;

  client_t *clients = SV_AllocClients(newCount);
  for (int i = 0; i < oldCount; i++) {
    client_t *old = &svs.clients[i];
    if (i < keep && old->state >= CS_CONNECTED) {
      // The copy takes over whatever the old slot owned, so a moved slot must not be released as
      // well; only the slots left behind are.
      memcpy(&clients[i], old, sizeof(client_t));
      // the queue's tail may point at the old slot's head
      if (clients[i].netchan_end_queue == &old->netchan_start_queue) {
        clients[i].netchan_end_queue = &clients[i].netchan_start_queue;
      }
    } else {
      SV_ReleaseClientResources(old);
    }
  }
  free(svs.clients);
  svs.clients = clients;
  sv_clientSlots = newCount;
  // Only the count changes here. SV_SpawnServer allocates the matching array afterwards, so the
  // resize has to come first.
  svs.numSnapshotEntities = newCount * SV_SnapshotEntitiesPerClient();
}

// The common layer's expected hunk use from "hunkusage.dat" (-1 unknown).
void SV_ReadExpectedHunkUsage(const char *mapName) {
  // Stays at -1 if the file, the map or its number isn't found.
  com_expectedhunkusage = -1;
  char *buffer = nullptr;
  int len = FS_ReadFile("hunkusage.dat", (void **)&buffer);
  if (len < 0 || !buffer) return;

  char mapPath[MAX_QPATH];
  Com_sprintf(mapPath, sizeof(mapPath), "maps/%s.bsp", mapName);
  const char *cursor = buffer;
  while (cursor) {
    char *token = Com_GetToken(&cursor, 1);
    if (!token[0]) break;
    // The file is read as map path and number in turn. A line "maps/a.bsp 5000" gives 5000 for map
    // "a"; tokens that don't match, numbers included, are just stepped over. Case is ignored and
    // the first match wins.
    if (!Xs_stricmp(token, mapPath)) {
      token = Com_GetToken(&cursor, 1);
      if (token[0]) com_expectedhunkusage = atoi(token);
      break;
    }
  }
  FS_FreeFile(buffer);
}

// Snapshots are sent directly because the send loop won't run again before the old game is gone.
// The second pass gives a client another chance if the first packet is lost. The loopback client
// gets the snapshot without the command.
static void SV_TellClientsOfSpawn(void) {
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < sv_clientSlots; i++) {
      client_t *cl = &svs.clients[i];
      if (cl->state < CS_CONNECTED) continue;
      if (cl->netchan.remoteAddress.type != NA_LOOPBACK) {
        SV_SendServerCommand(cl, "spawnserver");
      }
      cl->nextSnapshotTime = -1;
      SV_SendClientSnapshot(cl);
    }
  }
}

// Runs the game before advancing the clock, the reverse of SV_Frame. The six settling calls and
// the one after readmission move svs.time by 700 ms in all.
static void SV_GameFrameAndBots(void) {
  VM_Call(gvm, GAME_RUN_FRAME, svs.time);
  SV_BotFrame(svs.time);
  svs.time += 100;
}

// A client the spawn keeps goes back through the game's connect.
static void SV_ReadmitClients(int killBots) {
  for (int i = 0; i < sv_clientSlots; i++) {
    client_t *cl = &svs.clients[i];
    if (cl->state < CS_CONNECTED) continue;

    int isBot = cl->netchan.remoteAddress.type == NA_BOT;
    if (isBot && (killBots || SV_GameIsSinglePlayer() || SV_GameIsCoop())) {
      SV_DropClient(cl, "");
      continue;
    }

    if (SV_GameRefusesReconnect(cl, isBot)) continue;

    if (isBot) {
      // A bot has no map to load, so it enters the game at once, with its entity pointer restored
      // after SV_InitGameModule cleared it. A human falls back to CS_CONNECTED and must receive a
      // new game state first.
      cl->state = CS_ACTIVE;
      sharedEntity_t *ent = SV_GentityNum(i);
      ent->s.number = i;
      cl->gentity = ent;
      // No earlier snapshot is valid on the new map, so there is nothing to delta from.
      cl->deltaMessage = -1;
      cl->nextSnapshotTime = svs.time;
      VM_Call(gvm, GAME_CLIENT_BEGIN, i);
    } else {
      cl->state = CS_CONNECTED;
    }
  }
}

static void SV_SetPureLists(void) {
  if (sv_pure->integer) {
    const char *sums = FS_LoadedPakChecksums();
    int empty = !sums[0];
    Cvar_ForceSet("sv_paks", sums);
    if (empty) Com_Print("WARNING: sv_pure set but no PK3 files loaded\n");
    Cvar_ForceSet("sv_pakNames", FS_LoadedPakNames());
  } else {
    Cvar_ForceSet("sv_paks", "");
    Cvar_ForceSet("sv_pakNames", "");
  }

  // referencing the client game's archive makes clients load it
  fileHandle_t f = 0;
  FS_FOpenFileRead_Filtered(Sys_GetDllName("cgame"), &f, 0, FS_EXCLUDE_DIR);
  if (f) {
    FS_FCloseFile(f);
  } else if (sv_pure->integer) {
    Com_RaiseError(ERRK_DROP, "Failed to locate cgame DLL for pure server mode");
  }

  // Read after the open above, so that the client game's archive is among the referenced ones.
  Cvar_ForceSet("sv_referencedPaks", FS_ReferencedPakChecksums());
  Cvar_ForceSet("sv_referencedPakNames", FS_ReferencedPakNames());
}

void SV_SpawnServer(const char *mapName, int killBots) {
  // the name may live in a cvar this function changes
  char server[MAX_QPATH];
  Xs_strncpyz(server, mapName ? mapName : "", sizeof(server));

  // Skipped during error handling, when sending could raise a further error.
  if (svs.clients && !Com_ErrorEntered()) SV_TellClientsOfSpawn();

  // The game must be shut down before the hunk and the map state it works with are cleared.
  SV_ShutdownGameModule();
  Com_Print("------ Server Initialization ------\n");
  Com_Print("Server: %s\n", server);

  CL_MapLoading();
  CL_ShutdownAll();
  Hunk_Clear();
  CM_ClearMap();
  SV_ClearMapState();
  Z_LogZones();
  for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
    sv.configstrings[i] = Z_CopyString("");
    sv.configstringModified[i] = 0;
  }

  if (com_sv_running->integer) {
    if (sv_maxclients->modified) SV_ResizeClients();
  } else {
    // Slots that are initialized while the server isn't running mean an earlier shutdown didn't
    // finish.
    if (svs.initialized) Com_RaiseError(ERRK_FATAL, "SV_Startup: svs.initialized");
    SV_ClampMaxClients(1);
    svs.clients = SV_AllocClients(sv_maxclients->integer);
    sv_clientSlots = sv_maxclients->integer;
    svs.numSnapshotEntities = sv_clientSlots * SV_SnapshotEntitiesPerClient();
    svs.initialized = 1;
    Cvar_ForceSet("sv_running", "1");
  }

  FS_ClearPakReferences(0);
  // Hunk_Clear discarded the previous array, so each spawn allocates a new one, sized by the slot
  // count settled above.
  svs.snapshotEntities =
      (entityState_t *)Hunk_Alloc((int)sizeof(entityState_t) * svs.numSnapshotEntities);
  // Flipping the bit on each spawn lets a snapshot of the new map be told from one of the old.
  svs.snapFlagServerBit ^= SNAPF_MAP_TOGGLE;
  svs.nextSnapshotEntities = 0;
  Cvar_ForceSet("nextmap", "map_restart 0");

  SV_ReadExpectedHunkUsage(server);

  Cvar_ForceSet("cl_paused", "0");
  int now = Sys_Milliseconds();
  srand((unsigned)now);
  int r1 = rand() & 0x7fff;
  int r2 = rand() & 0x7fff;
  // r1 fills bits 16 to 30 and r2 bits 0 to 14, then the clock is mixed in: r1 = 1 and r2 = 2 give
  // 65538 before that step. The feed must exist before FS_Restart, which takes it.
  sv.checksumFeed = (r1 << 16) ^ r2 ^ Sys_Milliseconds();
  FS_Restart(sv.checksumFeed);

  int checksum = 0;
  CM_LoadMap(va("maps/%s.bsp", server), 0, &checksum);
  Cvar_ForceSet("mapname", server);
  Cvar_ForceSet("sv_mapChecksum", va("%i", checksum));

  sv.serverId = com_frameTime;
  sv.restartedServerId = sv.serverId;
  sv.checksumFeedServerId = sv.serverId;
  Cvar_ForceSet("sv_serverid", va("%i", sv.serverId));

  SV_BuildSectorTree();
  sv.state = SS_LOADING;
  Cvar_ForceSet("sv_serverRestarting", "1");

  SV_BotLatchEnable();
  SV_CreateGameModule();

  // Lets entities spawn and settle first, so the baselines below record their resting state and
  // later deltas stay small.
  for (int i = 0; i < 6; i++) SV_GameFrameAndBots();

  // Starts at 1 because SV_WriteGameState reads number 0 as no baseline. Unlinked entities get
  // none.
  for (int i = 1; i < sv.num_entities; i++) {
    sharedEntity_t *ent = SV_GentityNum(i);
    if (!ent->r.linked) continue;
    ent->s.number = i;
    sv.svEntities[i].baseline = ent->s;
  }

  SV_ReadmitClients(killBots);

  SV_GameFrameAndBots();

  SV_SetPureLists();

  // The flags are cleared along with these full updates, or SV_UpdateInfoConfigstrings would set
  // the same strings again on the next frame.
  cvar_modifiedFlags &= ~CVF_SYSTEMINFO;
  SV_SetConfigstring(CFG_SYSTEMINFO, Cvar_InfoString_Big(CVF_SYSTEMINFO));
  SV_SetConfigstring(CFG_SERVERINFO, Cvar_InfoString(CVF_SERVERINFO | CVF_SERVERINFO_QUIET));
  cvar_modifiedFlags &= ~CVF_SERVERINFO;
  SV_SetConfigstring(CFG_MATCHINFO, Cvar_InfoString(CVF_MATCHINFO));
  cvar_modifiedFlags &= ~CVF_MATCHINFO;

  sv.state = SS_GAME;
  SV_RequestHeartbeat();
  Hunk_PlaceMark();
  // Comes after the switch to SS_GAME, to pass on strings that changed while the map was loading.
  SV_SendChangedConfigstrings();
  Cvar_ForceSet("sv_serverRestarting", "0");
  Com_Print("-----------------------------------\n");
}

// Does nothing when no server runs, so a repeated call is harmless. Remote clients get the message
// and the disconnect in two passes against packet loss; the local client is disconnected by the
// last call instead.
void SV_Shutdown(const char *finalMessage) {
  if (!com_sv_running || !com_sv_running->integer) return;

  Com_Print("----- Server Shutdown -----\n");

  if (svs.clients && !Com_ErrorEntered()) {
    for (int pass = 0; pass < 2; pass++) {
      for (int i = 0; i < sv_clientSlots; i++) {
        client_t *cl = &svs.clients[i];
        if (cl->state < CS_CONNECTED) continue;
        if (cl->netchan.remoteAddress.type != NA_LOOPBACK) {
          SV_SendServerCommand(cl, "print \"%s\"", finalMessage ? finalMessage : "");
          SV_SendServerCommand(cl, "disconnect");
        }
        cl->nextSnapshotTime = -1;
        SV_SendClientSnapshot(cl);
      }
    }
  }

  SV_MasterFlatline();
  SV_ShutdownGameModule();
  SV_ClearMapState();

  if (svs.clients) {
    // Each slot's resources go before the array, which holds the only pointers to them.
    for (int i = 0; i < sv_clientSlots; i++) SV_ReleaseClientResources(&svs.clients[i]);
    free(svs.clients);
  }
  sv_clientSlots = 0;
  // Also resets svs.initialized and svs.clients, which the next SV_SpawnServer relies on to start
  // from nothing.
  memset(&svs, 0, sizeof(svs));
  sv_serverLoad = -1;

  Cvar_ForceSet("sv_running", "0");
  Com_Print("---------------------------\n");
  CL_Disconnect(0);
}

// A due time far in the past makes the next heartbeat check find it overdue.
void SV_RequestHeartbeat(void) { svs.nextHeartbeatTime = -9999999; }
