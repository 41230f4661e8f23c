// Entry commands of the stand-in server game.
#include "g_local.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Serves the engine's calls through vmMain, which picks a handler by command number and returns
// its result as a word. Init clears the shared level, registers the cvars, builds the entity
// table, tells the engine where it lies and then spawns the map's entities. After that, frames
// advance level.time and run the movers, while client events go to the client functions by slot
// number. Handlers share their state through level, so init has to run before frames and client
// events.
level_locals_t level;

vmCvar_t g_password;
vmCvar_t g_gravity;
vmCvar_t g_speed;

// Text beyond 1023 characters is cut; vsnprintf still ends it with a zero.
void G_Printf(const char *fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  trap_Print(text);
}

// Does not return, because trap_Error does not. Callers such as G_AddSpawnText rely on this and go
// straight on to the copy their check guards.
void G_Error(const char *fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  trap_Error(text);
}

static void G_RegisterCvars(void) {
  trap_Cvar_Register(&g_password, "g_password", "", 0);
  trap_Cvar_Register(&g_gravity, "g_gravity", "800", 0);
  trap_Cvar_Register(&g_speed, "g_speed", "320", 0);
}

static void G_InitGame(int levelTime, int randomSeed, int restart) {
  (void)randomSeed;
  G_Printf("------- Game Initialization -------\n");
  G_Printf("gamename: %s\n", GAME_NAME);
  // Has to come before any field is set; it also nulls the client pointers until they are assigned
  // below.
  memset(&level, 0, sizeof(level));
  level.time = levelTime;
  level.startTime = levelTime;
  level.restarted = restart;

  G_RegisterCvars();

  // players own the first slots; the world has its fixed number
  for (int i = 0; i < MAX_GENTITIES; i++) G_InitEntity(&level.entities[i], i);
  // Map entities follow the player slots, so the first G_Spawn takes slot MAX_CLIENTS.
  level.numEntities = MAX_CLIENTS;
  for (int i = 0; i < MAX_CLIENTS; i++) level.entities[i].client = &level.clients[i];
  // The engine needs the table before spawning, which already sets brush models and links
  // entities.
  G_LocateGameData();

  G_SpawnEntitiesFromString();
  G_Printf("%i entities, %i spawn points\n", level.numEntities - MAX_CLIENTS, level.numSpawnPoints);
}

static void G_ShutdownGame(int restart) {
  G_Printf("==== ShutdownGame (%s) ====\n", restart ? "restart" : "end");
}

static void G_RunFrame(int levelTime) {
  // Set before the loop, since G_RunMover works out each position from level.time.
  level.time = levelTime;
  level.framenum++;
  trap_Cvar_Update(&g_gravity);
  trap_Cvar_Update(&g_speed);
  trap_Cvar_Update(&g_password);
  for (int i = MAX_CLIENTS; i < level.numEntities; i++) {
    gentity_t *ent = &level.entities[i];
    if (ent->inuse && ent->s.eType == ET_MOVER) G_RunMover(ent);
  }
}

// True for a client slot number the engine may name.
static bool G_ValidClient(intptr_t clientNum) { return clientNum >= 0 && clientNum < MAX_CLIENTS; }

// The game's own console commands; 1 when the command was one of them.
//   kickban <client> <seconds>: drops a player and bans its address.
static intptr_t ConsoleCommand(void) {
  char cmd[64] = "", arg[64] = "";
  trap_Argv(0, cmd, sizeof(cmd));
  if (strcmp(cmd, "kickban") != 0) return 0;
  // The count includes the command name, so two arguments make three.
  if (trap_Argc() != 3) {
    G_Printf("usage: kickban <client> <seconds>\n");
    return 1;
  }
  trap_Argv(1, arg, sizeof(arg));
  int clientNum = atoi(arg);
  trap_Argv(2, arg, sizeof(arg));
  int seconds = atoi(arg);
  // The range test comes first, so a bad number never indexes level.clients.
  if (!G_ValidClient(clientNum) || level.clients[clientNum].connected == CON_DISCONNECTED) {
    G_Printf("kickban: no client %i\n", clientNum);
    return 1;
  }
  trap_DropClient(clientNum, "was banned", seconds > 0 ? seconds : 0);
  return 1;
}

MODULE_EXPORT intptr_t vmMain(intptr_t command, intptr_t a0, intptr_t a1, intptr_t a2,
                              intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                              intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                              intptr_t) {
  switch (command) {
    case GAME_INIT:
      G_InitGame((int)a0, (int)a1, (int)a2);
      return 0;
    case GAME_SHUTDOWN:
      G_ShutdownGame((int)a0);
      return 0;
    case GAME_CLIENT_CONNECT:
      return reinterpret_cast<intptr_t>(ClientConnect((int)a0, (int)a1, (int)a2));
    case GAME_CLIENT_BEGIN:
      // Tested at full word width before the cast, so a large value cannot wrap into a valid slot.
      if (G_ValidClient(a0)) ClientBegin((int)a0);
      return 0;
    case GAME_CLIENT_USERINFO_CHANGED:
      if (G_ValidClient(a0)) ClientUserinfoChanged((int)a0);
      return 0;
    case GAME_CLIENT_DISCONNECT:
      if (G_ValidClient(a0)) ClientDisconnect((int)a0);
      return 0;
    case GAME_CLIENT_COMMAND:
      if (G_ValidClient(a0)) ClientCommand((int)a0);
      return 0;
    case GAME_CLIENT_MOVE:
      if (G_ValidClient(a0)) ClientThink((int)a0);
      return 0;
    case GAME_RUN_FRAME:
      G_RunFrame((int)a0);
      return 0;
    case GAME_CONSOLE_COMMAND:
      return ConsoleCommand();
    case GAME_SNAPSHOT_CALLBACK:
      return 1;  // every entity goes into every snapshot
    case GAME_BOT_FRAME:
    case GAME_BOT_POS_QUERY:
    case GAME_BOT_ENTITY_POS_QUERY:
      return 0;  // no bots
    case GAME_BINARY_MESSAGE_RECEIVED:
      return 0;
    default:
      return -1;
  }
}
