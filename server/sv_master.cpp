// Telling master servers about this server: heartbeats every few minutes
// and on events, the final flatline, and the game-complete status.
#include "server/sv_net_local.h"

#include "core/common.h"
#include "core/cvar.h"

#include <cstring>

enum {
  MAX_MASTER_SERVERS = 5,
  PORT_MASTER = 27950,
  HEARTBEAT_MSEC = 300 * 1000,
};

namespace {

// Each sender keeps its own addresses and notices a changed master name on
// its own, through the cvar's change count.
struct svMasterSlots_t {
  netadr_t adr[MAX_MASTER_SERVERS];
  int resolvedCount[MAX_MASTER_SERVERS];  // modificationCount of the name resolved, 0 none
};

svMasterSlots_t heartbeatSlots;
svMasterSlots_t statusSlots;

bool SV_TalksToMasters(void) {
  return com_dedicated && com_dedicated->integer == 2 && !SV_GameIsSinglePlayer();
}

// True when the slot holds an address for the master's current name.
bool SV_ResolveMaster(svMasterSlots_t *slots, int i) {
  cvar_t *master = sv_master[i];
  if (slots->resolvedCount[i] == master->modificationCount) return true;
  master->modified = 0;
  Com_Print("Resolving %s\n", master->string);
  netadr_t *adr = &slots->adr[i];
  if (!NET_StringToAdr(master->string, adr)) {
    Com_Print("Couldn't resolve address: %s\n", master->string);
    Cvar_ForceSet(master->name, "");
    master->modified = 0;
    slots->resolvedCount[i] = master->modificationCount;
    return false;
  }
  byte port[2];  // network order
  if (!strchr(master->string, ':')) {
    port[0] = PORT_MASTER >> 8;
    port[1] = PORT_MASTER & 0xff;
    std::memcpy(&adr->port, port, 2);
  }
  std::memcpy(port, &adr->port, 2);
  Com_Print("%s resolved to %i.%i.%i.%i:%i\n", master->string, adr->ip[0], adr->ip[1], adr->ip[2],
            adr->ip[3], (port[0] << 8) | port[1]);
  slots->resolvedCount[i] = master->modificationCount;
  return true;
}

}  // namespace

void SV_MasterHeartbeat(const char *tag) {
  if (!SV_TalksToMasters()) return;
  if (svs.time < svs.nextHeartbeatTime) return;
  svs.nextHeartbeatTime = svs.time + HEARTBEAT_MSEC;

  for (int i = 0; i < MAX_MASTER_SERVERS; i++) {
    if (!sv_master[i] || !sv_master[i]->string[0]) continue;
    if (!SV_ResolveMaster(&heartbeatSlots, i)) continue;
    Com_Print("Sending heartbeat to %s\n", sv_master[i]->string);
    NET_OutOfBandPrint(NS_SERVER, heartbeatSlots.adr[i], "heartbeat %s\n", tag);
  }
}

void SV_MasterFlatline(void) {
  svs.nextHeartbeatTime = -9999;
  SV_MasterHeartbeat("QZFlatline-1");
}

void SV_MasterGameCompleteStatus(void) {
  if (!SV_TalksToMasters()) return;
  for (int i = 0; i < MAX_MASTER_SERVERS; i++) {
    if (!sv_master[i] || !sv_master[i]->string[0]) continue;
    if (!SV_ResolveMaster(&statusSlots, i)) continue;
    Com_Print("Sending gameCompleteStatus to %s\n", sv_master[i]->string);
    SVC_GameCompleteStatus(statusSlots.adr[i]);
  }
}
