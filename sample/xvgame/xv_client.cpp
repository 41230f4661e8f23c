// Client slots: connection, entering the game, user info, commands, moves.
#include "xv_local.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Carries a client slot from connection to departure. Connecting clears the slot, reads its user
// info and checks the password; beginning fills in the player state and entity, picks a spawn
// point and links the player into the world; from then on a user command moves the player and then
// tries the items it touches. One slot number indexes both xv_level.clients and xv_level.entities,
// and the connected field decides which calls take effect.
static const vector3_t playerMins = {-15, -15, -24};
static const vector3_t playerMaxs = {15, 15, 32};

static xvClient_t *Xv_Client(int clientNum) { return &xv_level.clients[clientNum]; }

// Answers null to admit the client, or the text of the refusal.
const char *Xv_ClientConnect(int clientNum, int firstTime, int isBot) {
  (void)firstTime;
  // vmMain passes this number on unchecked, unlike in the other client commands, so the range test
  // has to stand before the slot is touched.
  if (clientNum < 0 || clientNum >= MAX_CLIENTS) return "Invalid client number";
  xvClient_t *client = Xv_Client(clientNum);
  memset(client, 0, sizeof(*client));
  client->connected = PLAYER_CONNECTING;
  client->isBot = isBot;
  // Fills client->userinfo, which the password test below reads. The slot is only
  // PLAYER_CONNECTING, so no config string is set yet.
  Xv_ClientUserinfoChanged(clientNum);

  char password[256];
  Xv_InfoValue(client->userinfo, "password", password, sizeof(password));
  if (!isBot && g_password.string[0] && strcmp(password, g_password.string)) {
    client->connected = PLAYER_DISCONNECTED;
    return "Invalid password";
  }
  if (isBot) Xv_BotConnect(clientNum);
  return nullptr;
}

void Xv_ClientBegin(int clientNum) {
  xvClient_t *client = Xv_Client(clientNum);
  if (client->connected == PLAYER_DISCONNECTED) return;
  client->connected = PLAYER_CONNECTED;

  xvEntity_t *ent = &xv_level.entities[clientNum];
  Xv_InitEntity(ent, clientNum);
  ent->inuse = 1;
  ent->s.eType = ENTKIND_PLAYER;
  ent->s.clientNum = clientNum;
  ent->r.contents = CONTENTS_BODY;
  for (int i = 0; i < 3; i++) {
    ent->r.mins[i] = playerMins[i];
    ent->r.maxs[i] = playerMaxs[i];
  }

  memset(&client->ps, 0, sizeof(client->ps));
  client->ps.clientNum = clientNum;
  // In the air at first, so the first move applies gravity and cannot jump until GroundTrace finds
  // a floor.
  client->ps.groundEntityNum = ENTITYNUM_NONE;
  client->ps.viewheight = 26;
  client->ps.stats[STAT_HEALTH] = 100;
  float yaw = 0;
  if (xv_level.numSpawnPoints) {
    // Points are handed out in turn: with three of them, counter values 0, 1, 2, 3 give points 0,
    // 1, 2, 0. With none, the player starts at the zero origin.
    const spawnPoint_t *sp = &xv_level.spawnPoints[xv_level.nextSpawnPoint++ % xv_level.numSpawnPoints];
    for (int i = 0; i < 3; i++) client->ps.origin[i] = sp->origin[i];
    client->ps.origin[2] += 1;  // clear of the floor; gravity settles it
    yaw = sp->yaw;
  }
  // the view starts at the spawn's yaw whatever the client's angles are
  usercmd_t cmd;
  memset(&cmd, 0, sizeof(cmd));
  XvSys_GetUsercmd(clientNum, &cmd);
  // The first move is timed from here; left at 0, it would count the time before the player
  // entered.
  client->ps.commandTime = cmd.serverTime;
  client->ps.viewangles[1] = yaw;
  // Xv_PlayerMove adds this delta to the command's angle. Yaw 90 is 16384; with a command angle of
  // 20000 the delta is -3616, and the sum is 16384 again.
  client->ps.delta_angles[1] = ((int)(yaw * 65536.0f / 360.0f) & 65535) - cmd.angles[1];
  for (int i = 0; i < 3; i++) {
    // Movement traces use this box, while items and doors read the entity's, so the two must stay
    // equal.
    client->ps.mins[i] = playerMins[i];
    client->ps.maxs[i] = playerMaxs[i];
  }
  Xv_SetOrigin(ent, client->ps.origin);
  XvSys_LinkEntity(ent);
  // The slot is PLAYER_CONNECTED by now, so this call also publishes the name.
  Xv_ClientUserinfoChanged(clientNum);
  Xv_Print("xvgame: client %i enters\n", clientNum);
}

void Xv_ClientUserinfoChanged(int clientNum) {
  xvClient_t *client = Xv_Client(clientNum);
  XvSys_GetUserinfo(clientNum, client->userinfo, sizeof(client->userinfo));
  client->userinfo[sizeof(client->userinfo) - 1] = 0;
  Xv_InfoValue(client->userinfo, "name", client->name, sizeof(client->name));
  if (!client->name[0]) snprintf(client->name, sizeof(client->name), "player%i", clientNum);
  if (client->connected == PLAYER_CONNECTED) {
    char info[64 + PLAYER_NAME_CHARS];
    snprintf(info, sizeof(info), "n\\%s", client->name);
    XvSys_SetConfigstring(CFG_PLAYERS + clientNum, info);
  }
}

void Xv_ClientDisconnect(int clientNum) {
  xvClient_t *client = Xv_Client(clientNum);
  if (client->connected == PLAYER_DISCONNECTED) return;
  Xv_Print("xvgame: client %i leaves\n", clientNum);
  Xv_BotDisconnect(clientNum);
  xvEntity_t *ent = &xv_level.entities[clientNum];
  if (ent->inuse) Xv_FreeEntity(ent);
  XvSys_SetConfigstring(CFG_PLAYERS + clientNum, "");
  // Zeroing also sets connected to PLAYER_DISCONNECTED, so a second call returns at the top.
  memset(client, 0, sizeof(*client));
}

// Arguments from first on, joined by blanks; quotes become apostrophes so
// the text can go inside a quoted command.
static void Xv_ConcatArgs(int first, char *out, int size) {
  int len = 0;
  int argc = XvSys_Argc();
  for (int i = first; i < argc; i++) {
    char arg[1024];
    XvSys_Argv(i, arg, sizeof(arg));
    if (i > first && len < size - 1) out[len++] = ' ';
    // len stops at size - 1, which leaves room for the terminator; longer text is cut.
    for (const char *c = arg; *c && len < size - 1; c++) out[len++] = *c == '"' ? '\'' : *c;
  }
  out[len] = 0;
}

static void Xv_Say(int clientNum, bool team) {
  char text[150];
  Xv_ConcatArgs(1, text, sizeof(text));
  if (!text[0]) return;
  char line[256];
  // The longest line fits: 35 characters of name, 149 of text and 13 around them make 197, so the
  // closing quote is not cut off.
  snprintf(line, sizeof(line), "%s \"%s^7: %s\n\"", team ? "tchat" : "chat",
           Xv_Client(clientNum)->name, text);
  XvSys_SendServerCommand(-1, line);
  // the server's own line, told apart from the players' chat in a listen server's console
  Xv_Print("%s: %s: %s\n", team ? "sayteam" : "say", Xv_Client(clientNum)->name, text);
}

void Xv_ClientCommand(int clientNum) {
  if (Xv_Client(clientNum)->connected != PLAYER_CONNECTED) return;
  char cmd[64];
  XvSys_Argv(0, cmd, sizeof(cmd));
  if (!strcmp(cmd, "say")) {
    Xv_Say(clientNum, false);
  } else if (!strcmp(cmd, "say_team")) {
    Xv_Say(clientNum, true);
  } else {
    char reply[128];
    snprintf(reply, sizeof(reply), "print \"unknown command %s\n\"", cmd);
    XvSys_SendServerCommand(clientNum, reply);
  }
}

void Xv_ClientThink(int clientNum) {
  xvClient_t *client = Xv_Client(clientNum);
  if (client->connected == PLAYER_DISCONNECTED) return;
  usercmd_t cmd;
  memset(&cmd, 0, sizeof(cmd));
  XvSys_GetUsercmd(clientNum, &cmd);
  // Recorded for a client that is still connecting too, though it does not move yet.
  client->lastCommandTime = cmd.serverTime;
  if (client->connected != PLAYER_CONNECTED) return;
  Xv_PlayerMove(&xv_level.entities[clientNum], &cmd);
  Xv_TouchItems(&xv_level.entities[clientNum]);
}
