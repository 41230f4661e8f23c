// Bot clients: client slots without a network peer, driven by the server
// game through the bot calls.
#include "server/server.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"
#include "core/vm.h"

// Slots a bot may use: below sv_maxclients and inside the client array.
static int SV_BotSlotLimit(void) {
  // Until sv_maxclients exists the limit is 0, so SV_BotClaimClient finds no slot.
  int limit = sv_maxclients ? sv_maxclients->integer : 0;
  return limit < SV_ClientSlotCount() ? limit : SV_ClientSlotCount();
}

// Range check shared by the bot calls below; function names the caller in the error text.
static client_t *SV_BotClient(int clientNum, const char *function) {
  if (clientNum < 0 || clientNum >= SV_ClientSlotCount()) {
    Com_RaiseError(ERRK_DROP, "%s: bad clientNum: %i", function, clientNum);
  }
  return &svs.clients[clientNum];
}

// A clientNum of 0 or less asks for the lowest free slot, searched from 1 so that slot 0 is not
// given out; a positive number asks for exactly that slot. With slots 1 and 2 taken, 0 yields 3,
// while asking for 2 yields -1.
int SV_BotClaimClient(int clientNum) {
  const int limit = SV_BotSlotLimit();
  if (clientNum <= 0) {
    for (clientNum = 1; clientNum < limit; clientNum++) {
      if (svs.clients[clientNum].state == CS_FREE) break;
    }
    if (clientNum >= limit) return -1;
  } else if (clientNum >= limit || svs.clients[clientNum].state != CS_FREE) {
    return -1;
  }
  client_t *cl = &svs.clients[clientNum];
  cl->gentity = SV_GentityNum(clientNum);
  cl->gentity->s.number = clientNum;
  cl->state = CS_ACTIVE;
  cl->lastPacketTime = svs.time;
  // This address type is what marks the slot as a bot; SV_MapRestart_f tests it.
  cl->netchan.remoteAddress.type = NA_BOT;
  cl->rate = 16384;
  return clientNum;
}

void SV_BotFreeClient(int clientNum) {
  if (clientNum < 0 || clientNum >= SV_BotSlotLimit()) {
    Com_RaiseError(ERRK_DROP, "SV_BotFreeClient: bad clientNum: %i", clientNum);
  }
  client_t *cl = &svs.clients[clientNum];
  cl->state = CS_FREE;
  cl->name[0] = 0;
  if (cl->gentity) cl->gentity->r.serverFlags &= ~SVF_BOT;
}

int SV_BotSnapshotEntity(int clientNum, int index) {
  client_t *cl = SV_BotClient(clientNum, "SV_BotSnapshotEntity");
  const clientSnapshot_t *frame = &cl->frames[cl->netchan.outgoingSequence & PACKET_MASK];
  if (index < 0 || index >= frame->num_entities || svs.numSnapshotEntities <= 0) return -1;
  // The entities lie in a ring shared by the snapshots, so a list may wrap: with 1024 entries,
  // first_entity 1022 and index 5 read entry 3.
  return svs.snapshotEntities[(frame->first_entity + index) % svs.numSnapshotEntities].number;
}

// Hands over one pending command per call, oldest first, acknowledging it as it goes. An empty
// command is also consumed but returns 0, the same as having none pending.
int SV_BotGetServerCommand(int clientNum, char *buffer, int size) {
  client_t *cl = SV_BotClient(clientNum, "SV_BotGetServerCommand");
  cl->lastPacketTime = svs.time;
  if (cl->reliableAcknowledge == cl->reliableSequence) return 0;
  cl->reliableAcknowledge++;
  const char *text = cl->reliableCommands[cl->reliableAcknowledge & (MAX_RELIABLE_COMMANDS - 1)];
  if (!text[0]) return 0;
  if (buffer && size > 0) Xs_strncpyz(buffer, text, size);
  return 1;
}

void SV_BotUserCommand(int clientNum, const usercmd_t *cmd) {
  client_t *cl = SV_BotClient(clientNum, "SV_BotUserCommand");
  // The command is kept even when the game is not called; SV_MapRestart_f reuses it when the
  // client becomes active again.
  cl->lastUsercmd = *cmd;
  if (cl->state == CS_ACTIVE && gvm) VM_Call(gvm, GAME_CLIENT_MOVE, clientNum);
}
