// Client slots: connection, entering the game, user info, commands, moves.
#include "g_local.h"

#include <cmath>
#include <cstdio>
#include <cstring>

static const vector3_t playerMins = {-15, -15, -24};
static const vector3_t playerMaxs = {15, 15, 32};

static gclient_t *G_Client(int clientNum) { return &level.clients[clientNum]; }

// Answers null to admit the client, or the text of the refusal.
const char *ClientConnect(int clientNum, int firstTime, int isBot) {
  (void)firstTime;
  if (clientNum < 0 || clientNum >= MAX_CLIENTS) return "Invalid client number";
  gclient_t *client = G_Client(clientNum);
  memset(client, 0, sizeof(*client));
  client->connected = CON_CONNECTING;
  client->isBot = isBot;
  // Has to come before the password check, which reads the userinfo this call fetches. The slot is
  // still CON_CONNECTING, so no player configstring is set yet.
  ClientUserinfoChanged(clientNum);

  char password[256];
  G_InfoValue(client->userinfo, "password", password, sizeof(password));
  // Bots skip the check, and an empty g_password admits everyone.
  if (!isBot && g_password.string[0] && strcmp(password, g_password.string)) {
    client->connected = CON_DISCONNECTED;
    return "Invalid password";
  }
  return nullptr;
}

void ClientBegin(int clientNum) {
  gclient_t *client = G_Client(clientNum);
  if (client->connected == CON_DISCONNECTED) return;
  // Set before the ClientUserinfoChanged call below, which publishes the name only for a connected
  // client.
  client->connected = CON_CONNECTED;

  gentity_t *ent = &level.entities[clientNum];
  G_InitEntity(ent, clientNum);
  ent->inuse = 1;
  ent->s.eType = ET_PLAYER;
  ent->s.clientNum = clientNum;
  ent->r.contents = CONTENTS_BODY;
  for (int i = 0; i < 3; i++) {
    ent->r.mins[i] = playerMins[i];
    ent->r.maxs[i] = playerMaxs[i];
  }

  memset(&client->ps, 0, sizeof(client->ps));
  client->ps.clientNum = clientNum;
  client->ps.groundEntityNum = ENTITYNUM_NONE;
  client->ps.viewheight = 26;
  float yaw = 0;
  if (level.numSpawnPoints) {
    // Spawn points are handed out in turn: with three of them, successive clients get 0, 1, 2 and
    // then 0 again. Without any, the player keeps the zeroed origin and a yaw of 0.
    const spawnPoint_t *sp = &level.spawnPoints[level.nextSpawnPoint++ % level.numSpawnPoints];
    for (int i = 0; i < 3; i++) client->ps.origin[i] = sp->origin[i];
    client->ps.origin[2] += 1;  // clear of the floor; gravity settles it
    yaw = sp->yaw;
  }
  // the view starts at the spawn's yaw whatever the client's angles are
  usercmd_t cmd;
  memset(&cmd, 0, sizeof(cmd));
  trap_GetUsercmd(clientNum, &cmd);
  client->ps.commandTime = cmd.serverTime;
  client->ps.viewangles[1] = yaw;
  // Holds the difference between the wanted yaw and the client's own angle, in units of 65536 to
  // the full turn. A yaw of 90 is 16384; if the client sends 4096, the delta is 12288 and the two
  // add up to 16384 again.
  client->ps.delta_angles[1] = ((int)(yaw * 65536.0f / 360.0f) & 65535) - cmd.angles[1];
  for (int i = 0; i < 3; i++) {
    client->ps.mins[i] = playerMins[i];
    client->ps.maxs[i] = playerMaxs[i];
  }
  // The entity takes its position from the player state, and is linked only after its bounds and
  // origin are set.
  G_SetOrigin(ent, client->ps.origin);
  trap_LinkEntity(ent);
  ClientUserinfoChanged(clientNum);
  G_Printf("ClientBegin: %i\n", clientNum);
}

void ClientUserinfoChanged(int clientNum) {
  gclient_t *client = G_Client(clientNum);
  trap_GetUserinfo(clientNum, client->userinfo, sizeof(client->userinfo));
  client->userinfo[sizeof(client->userinfo) - 1] = 0;
  G_InfoValue(client->userinfo, "name", client->name, sizeof(client->name));
  // A missing or empty name falls back to the slot number, such as "player3".
  if (!client->name[0]) snprintf(client->name, sizeof(client->name), "player%i", clientNum);
  if (client->connected == CON_CONNECTED) {
    char info[64 + PLAYER_NAME_CHARS];
    snprintf(info, sizeof(info), "n\\%s", client->name);
    trap_SetConfigstring(CS_PLAYERS + clientNum, info);
  }
}

void ClientDisconnect(int clientNum) {
  gclient_t *client = G_Client(clientNum);
  // A second call for the same slot ends here, so the entity is not freed twice.
  if (client->connected == CON_DISCONNECTED) return;
  G_Printf("ClientDisconnect: %i\n", clientNum);
  gentity_t *ent = &level.entities[clientNum];
  // A client that left before ClientBegin may have no entity in use.
  if (ent->inuse) G_FreeEntity(ent);
  trap_SetConfigstring(CS_PLAYERS + clientNum, "");
  memset(client, 0, sizeof(*client));
}

// Arguments from first on, joined by blanks; quotes become apostrophes so
// the text can go inside a quoted command.
static void G_ConcatArgs(int first, char *out, int size) {
  int len = 0;
  int argc = trap_Argc();
  for (int i = first; i < argc; i++) {
    char arg[1024];
    trap_Argv(i, arg, sizeof(arg));
    // Both writes stop at size - 1, which keeps room for the terminator; longer text is cut. The
    // arguments "hi" and "there" give "hi there".
    if (i > first && len < size - 1) out[len++] = ' ';
    for (const char *c = arg; *c && len < size - 1; c++) out[len++] = *c == '"' ? '\'' : *c;
  }
  out[len] = 0;
}

static void G_Say(int clientNum, bool team) {
  char text[150];
  G_ConcatArgs(1, text, sizeof(text));
  if (!text[0]) return;
  char line[256];
  // The ^7 ends any colour begun in the name, so the message starts in white. The team flag
  // changes only the command word; the line goes to -1 in both cases.
  snprintf(line, sizeof(line), "%s \"%s^7: %s\n\"", team ? "tchat" : "chat",
           G_Client(clientNum)->name, text);
  trap_SendServerCommand(-1, line);
  G_Printf("%s: %s\n", G_Client(clientNum)->name, text);
}

void ClientCommand(int clientNum) {
  if (G_Client(clientNum)->connected != CON_CONNECTED) return;
  char cmd[64];
  trap_Argv(0, cmd, sizeof(cmd));
  if (!strcmp(cmd, "say")) {
    G_Say(clientNum, false);
  } else if (!strcmp(cmd, "say_team")) {
    G_Say(clientNum, true);
  } else {
    char reply[128];
    snprintf(reply, sizeof(reply), "print \"unknown command %s\n\"", cmd);
    trap_SendServerCommand(clientNum, reply);
  }
}

void ClientThink(int clientNum) {
  gclient_t *client = G_Client(clientNum);
  if (client->connected == CON_DISCONNECTED) return;
  usercmd_t cmd;
  memset(&cmd, 0, sizeof(cmd));
  trap_GetUsercmd(clientNum, &cmd);
  // Recorded while the client is still connecting too, though the move itself waits for
  // ClientBegin.
  client->lastCommandTime = cmd.serverTime;
  if (client->connected != CON_CONNECTED) return;
  G_PlayerMove(&level.entities[clientNum], &cmd);
}
