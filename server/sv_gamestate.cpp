// The game-state message that primes a client.
#include "server/server.h"

#include "core/common.h"

#include <cstring>

// Builds and sends the full starting state a client needs before snapshots make sense to it:
// pending server commands, config strings, entity baselines, then its client number and the
// checksum feed. SV_SendRequestedGameState filters repeated requests and passes the rest to
// SV_SendClientGameState, which marks the client primed, has the message written and sends it, or
// drops the client on overflow.
void SV_WriteGameState(client_t *client, msg_t *msg) {
  MSG_WriteLong(msg, client->lastClientCommand);
  SV_WriteServerCommands(client, msg);

  MSG_WriteByte(msg, svc_gamestate);
  MSG_WriteLong(msg, client->reliableSequence);

  for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
    if (!sv.configstrings[i] || !sv.configstrings[i][0]) continue;
    MSG_WriteByte(msg, svc_configstring);
    MSG_WriteShort(msg, i);
    MSG_WriteBigString(msg, sv.configstrings[i]);
  }

  entityState_t nullstate;
  memset(&nullstate, 0, sizeof(nullstate));
  for (int i = 0; i < MAX_GENTITIES; i++) {
    const entityState_t *base = &sv.svEntities[i].baseline;
    // Number 0 marks an unused baseline; SV_SpawnServer fills them from entity 1 upwards.
    if (!base->number) continue;
    MSG_WriteByte(msg, svc_baseline);
    MSG_WriteDeltaEntity(msg, &nullstate, base, 1);
  }

  MSG_WriteByte(msg, svc_EOF);
  MSG_WriteLong(msg, SV_ClientNum(client));
  MSG_WriteLong(msg, sv.checksumFeed);
}

void SV_SendClientGameState(client_t *client) {
  Com_DevPrint("SV_SendClientGameState() for %s\n", client->name);
  Com_DevPrint("Going from CS_CONNECTED to CS_PRIMED for %s\n", client->name);
  client->state = CS_PRIMED;
  client->pureAuthentic = 0;
  client->gotCP = 0;
  // Taken before sending, so it is the sequence number this message will go out with.
  client->gamestateMessageNum = client->netchan.outgoingSequence;
  client->gamestateTime = svs.time;

  static byte msgBuffer[MAX_MSGLEN];
  msg_t msg;
  MSG_Init(&msg, msgBuffer, sizeof(msgBuffer));
  SV_WriteGameState(client, &msg);

  // A truncated game state would leave the client with a partial map.
  if (msg.overflowed) {
    Com_Print("WARNING: gamestate overflowed for %s\n", client->name);
    SV_DropClient(client, "Gamestate overflowed");
    return;
  }

  Com_DevPrint("Sending %i bytes in gamestate to client: %i\n", msg.cursize, SV_ClientNum(client));
  SV_SendMessageToClient(&msg, client);
}

void SV_SendRequestedGameState(client_t *client) {
  // Several requests within one server time yield a single game state; a negative message number
  // lets a request through regardless.
  if (client->gamestateMessageNum >= 0 && client->gamestateTime == svs.time) return;
  SV_SendClientGameState(client);
}
