// Entry commands of the stand-in server game.
#include "xv_local.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Receives the engine's calls through vmMain, which picks a handler by command number. GAME_INIT
// clears and rebuilds xv_level, the state the whole game shares; GAME_RUN_FRAME then advances its
// clock and runs movers, items and doors, while players move separately, on GAME_CLIENT_MOVE. The
// console commands here add a bot or ban a client.
xvLevel_t xv_level;

vmCvar_t g_password;
vmCvar_t g_gravity;
vmCvar_t g_speed;

void Xv_Print(const char *fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  XvSys_Print(text);
}

// XvSys_Error does not return, so neither does this.
void Xv_Error(const char *fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  XvSys_Error(text);
}

static void Xv_RegisterCvars(void) {
  XvSys_Cvar_Register(&g_password, "g_password", "", 0);
  XvSys_Cvar_Register(&g_gravity, "g_gravity", "800", 0);
  XvSys_Cvar_Register(&g_speed, "g_speed", "320", 0);
}

static void Xv_InitGame(int levelTime, int randomSeed, int restart) {
  (void)randomSeed;
  Xv_Print("xvgame: level starts\n");
  // Happens on a restart as well, so client slots, entities and spawn points of the previous level
  // are all gone. The fields set below must come after it.
  memset(&xv_level, 0, sizeof(xv_level));
  xv_level.time = levelTime;
  xv_level.startTime = levelTime;
  xv_level.restarted = restart;

  Xv_RegisterCvars();

  // players own the first slots; the world has its fixed number
  for (int i = 0; i < MAX_GENTITIES; i++) Xv_InitEntity(&xv_level.entities[i], i);
  // The frame and item loops start at MAX_CLIENTS, so they cover nothing until an entity is
  // spawned.
  xv_level.numEntities = MAX_CLIENTS;
  // The movement code reaches the player state through this pointer.
  for (int i = 0; i < MAX_CLIENTS; i++) xv_level.entities[i].client = &xv_level.clients[i];
  // The engine is told where the arrays lie before spawning, because spawning an item already
  // traces and links it.
  Xv_LocateGameData();

  Xv_SpawnEntitiesFromString();
  Xv_Print("%i entities, %i spawn points\n", xv_level.numEntities - MAX_CLIENTS, xv_level.numSpawnPoints);
  Xv_BotInit(restart);
}

static void Xv_ShutdownGame(int restart) {
  Xv_Print("xvgame: level ends (%s)\n", restart ? "restart" : "end");
  Xv_BotShutdown(restart);
}

static void Xv_RunFrame(int levelTime) {
  // Set before anything runs, since items and doors compare their own times with it.
  xv_level.time = levelTime;
  xv_level.framenum++;
  // Refreshed once a frame, so a changed gravity, speed or password applies to the moves and
  // connections that follow.
  XvSys_Cvar_Update(&g_gravity);
  XvSys_Cvar_Update(&g_speed);
  XvSys_Cvar_Update(&g_password);
  for (int i = MAX_CLIENTS; i < xv_level.numEntities; i++) {
    xvEntity_t *ent = &xv_level.entities[i];
    if (!ent->inuse) continue;
    if (ent->s.eType == ENTKIND_MOVER) Xv_RunMover(ent);
    if (ent->s.eType == ENTKIND_ITEM) Xv_RunItem(ent);
    if (!strcmp(ent->classname, "func_door")) Xv_RunDoor(ent);
  }
}

// True for a client slot number the engine may name.
static bool Xv_ValidClient(intptr_t clientNum) { return clientNum >= 0 && clientNum < MAX_CLIENTS; }

// The game's own console commands; 1 when the command was one of them.
//   kickban <client> <seconds>: drops a player and bans its address.
//   addbot [character] [skill]: adds a bot ("sparks" or "bots/sparks_c.c").
static intptr_t ConsoleCommand(void) {
  char cmd[64] = "", arg[64] = "";
  XvSys_Argv(0, cmd, sizeof(cmd));
  if (!strcmp(cmd, "addbot")) {
    char character[64] = "bots/default_c.c";
    if (XvSys_Argc() > 1) XvSys_Argv(1, character, sizeof(character));
    XvSys_Argv(2, arg, sizeof(arg));
    // An empty skill argument means skill 1; text that is not a number becomes 0 through atoi.
    Xv_AddBot(character, arg[0] ? atoi(arg) : 1);
    return 1;
  }
  if (strcmp(cmd, "kickban") != 0) return 0;
  if (XvSys_Argc() != 3) {
    Xv_Print("usage: kickban <client> <seconds>\n");
    return 1;
  }
  XvSys_Argv(1, arg, sizeof(arg));
  int clientNum = atoi(arg);
  XvSys_Argv(2, arg, sizeof(arg));
  int seconds = atoi(arg);
  // The range test comes first because it guards the array index after it.
  if (!Xv_ValidClient(clientNum) || xv_level.clients[clientNum].connected == PLAYER_DISCONNECTED) {
    Xv_Print("kickban: no client %i\n", clientNum);
    return 1;
  }
  // A negative time is passed on as 0.
  XvSys_DropClient(clientNum, "was banned", seconds > 0 ? seconds : 0);
  return 1;
}

MODULE_EXPORT intptr_t vmMain(intptr_t command, intptr_t a0, intptr_t a1, intptr_t a2,
                              intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                              intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                              intptr_t) {
  switch (command) {
    case GAME_INIT:
      Xv_InitGame((int)a0, (int)a1, (int)a2);
      return 0;
    case GAME_SHUTDOWN:
      Xv_ShutdownGame((int)a0);
      return 0;
    case GAME_CLIENT_CONNECT:
      // The answer travels as a pointer in an integer word: 0 admits the client, anything else is
      // the refusal text. The texts are string literals, so they outlive the call.
      return reinterpret_cast<intptr_t>(Xv_ClientConnect((int)a0, (int)a1, (int)a2));
    case GAME_CLIENT_BEGIN:
      // The test sees the full word before it is narrowed to int, so a large value cannot wrap
      // round to a valid slot.
      if (Xv_ValidClient(a0)) Xv_ClientBegin((int)a0);
      return 0;
    case GAME_CLIENT_USERINFO_CHANGED:
      if (Xv_ValidClient(a0)) Xv_ClientUserinfoChanged((int)a0);
      return 0;
    case GAME_CLIENT_DISCONNECT:
      if (Xv_ValidClient(a0)) Xv_ClientDisconnect((int)a0);
      return 0;
    case GAME_CLIENT_COMMAND:
      if (Xv_ValidClient(a0)) Xv_ClientCommand((int)a0);
      return 0;
    case GAME_CLIENT_MOVE:
      if (Xv_ValidClient(a0)) Xv_ClientThink((int)a0);
      return 0;
    case GAME_RUN_FRAME:
      Xv_RunFrame((int)a0);
      return 0;
    case GAME_CONSOLE_COMMAND:
      return ConsoleCommand();
    case GAME_SNAPSHOT_CALLBACK:
      return 1;  // every entity goes into every snapshot
    case GAME_BOT_FRAME:
      Xv_BotFrame((int)a0);
      return 0;
    case GAME_BOT_POS_QUERY:
    case GAME_BOT_ENTITY_POS_QUERY:
      return 0;
    case GAME_BINARY_MESSAGE_RECEIVED:
      return 0;
    default:
      // Sets an unknown command apart from a handled one that answers 0.
      return -1;
  }
}
