// Client slots: connection, entering the game, user info, commands, moves.
#include "g_local.h"

#include <cstring>

static gclient_t *G_Client(int clientNum) { return &level.clients[clientNum]; }

// Answers null to admit the client, or the text of the refusal.
const char *ClientConnect(int clientNum, int firstTime, int isBot) {
  (void)firstTime;
  if (clientNum < 0 || clientNum >= MAX_CLIENTS) return "Invalid client number";
  gclient_t *client = G_Client(clientNum);
  memset(client, 0, sizeof(*client));
  client->connected = CON_CONNECTING;
  client->isBot = isBot;
  ClientUserinfoChanged(clientNum);
  return nullptr;
}

void ClientBegin(int clientNum) {
  gclient_t *client = G_Client(clientNum);
  if (client->connected == CON_DISCONNECTED) return;
  client->connected = CON_CONNECTED;
  G_Printf("ClientBegin: %i\n", clientNum);
}

void ClientUserinfoChanged(int clientNum) {
  gclient_t *client = G_Client(clientNum);
  trap_GetUserinfo(clientNum, client->userinfo, sizeof(client->userinfo));
  client->userinfo[sizeof(client->userinfo) - 1] = 0;
}

void ClientDisconnect(int clientNum) {
  gclient_t *client = G_Client(clientNum);
  if (client->connected == CON_DISCONNECTED) return;
  G_Printf("ClientDisconnect: %i\n", clientNum);
  memset(client, 0, sizeof(*client));
}

void ClientCommand(int clientNum) {
  if (G_Client(clientNum)->connected != CON_CONNECTED) return;
  // The stand-in knows no client commands yet.
  trap_SendServerCommand(clientNum, "print \"unknown command\n\"");
}

void ClientThink(int clientNum) {
  gclient_t *client = G_Client(clientNum);
  if (client->connected == CON_DISCONNECTED) return;
  usercmd_t cmd;
  memset(&cmd, 0, sizeof(cmd));
  trap_GetUsercmd(clientNum, &cmd);
  client->lastCommandTime = cmd.serverTime;
}
