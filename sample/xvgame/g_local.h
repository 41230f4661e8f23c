// The stand-in server game's shared state and its calls into the engine.
#pragma once

#include "interfaces/game_api.h"
#include "interfaces/game_entity.h"  // sharedEntity_t: the engine-visible part of an entity
#include "interfaces/trace.h"        // trace_t, CONTENTS_ bits

#define GAME_NAME "xvgame"

enum {
  USERINFO_CHARS = 1024,
  MAX_SPAWN_POINTS = 64,
  MAX_SPAWN_VARS = 64,
  MAX_SPAWN_CHARS = 4096,
  CLASSNAME_CHARS = 64,
  PLAYER_NAME_CHARS = 36,
};

// Entity types the client game is told about.
enum entityType_t { ET_GENERAL = 0, ET_PLAYER = 1, ET_MOVER = 4 };

// Config strings of the game: one per player, "n\<name>".
enum { CS_PLAYERS = 64 };

enum clientConnection_t { CON_DISCONNECTED = 0, CON_CONNECTING = 1, CON_CONNECTED = 2 };

struct gclient_t {
  playerState_t ps;  // first: the engine reads the player states at this stride
  clientConnection_t connected;
  int isBot;
  int lastCommandTime;  // serverTime of the last user command
  char userinfo[USERINFO_CHARS];
  char name[PLAYER_NAME_CHARS];
};

struct gentity_t {
  entityState_t s;       // as in sharedEntity_t
  sharedEntityInfo_t r;  // as in sharedEntity_t
  // the game's own fields
  int inuse;
  char classname[CLASSNAME_CHARS];
  gclient_t *client;  // players only
  // movers
  vector3_t pos1, pos2;  // lowest and highest position
  int moveMsec;          // time of one leg
};
static_assert(offsetof(gentity_t, s) == offsetof(sharedEntity_t, s), "gentity_t layout");
static_assert(offsetof(gentity_t, r) == offsetof(sharedEntity_t, r), "gentity_t layout");

struct spawnPoint_t {
  vector3_t origin;
  float yaw;
};

struct level_locals_t {
  int time;       // level time of the last frame
  int startTime;  // level time at GAME_INIT
  int framenum;
  int restarted;
  gclient_t clients[MAX_CLIENTS];
  gentity_t entities[MAX_GENTITIES];
  int numEntities;  // slots 0..MAX_CLIENTS-1 are the players'
  spawnPoint_t spawnPoints[MAX_SPAWN_POINTS];
  int numSpawnPoints;
  int nextSpawnPoint;
};

extern level_locals_t level;

// Game cvars.
extern vmCvar_t g_password;
extern vmCvar_t g_gravity;
extern vmCvar_t g_speed;

// g_main.cpp
void G_Printf(const char *fmt, ...) PRINTF_LIKE(1, 2);
void G_Error(const char *fmt, ...) PRINTF_LIKE(1, 2);

// g_utils.cpp
gentity_t *G_Spawn(void);  // a free entity, null when none is left
void G_InitEntity(gentity_t *ent, int number);
void G_FreeEntity(gentity_t *ent);
void G_LocateGameData(void);
void G_SetOrigin(gentity_t *ent, const vector3_t origin);
const char *G_InfoValue(const char *info, const char *key, char *out, int size);

// g_spawn.cpp
void G_SpawnEntitiesFromString(void);

// g_mover.cpp
void SP_func_plat(gentity_t *ent, const char *height, const char *speed);
void SP_func_door(gentity_t *ent);
void G_RunMover(gentity_t *ent);

// g_client.cpp
const char *ClientConnect(int clientNum, int firstTime, int isBot);
void ClientBegin(int clientNum);
void ClientUserinfoChanged(int clientNum);
void ClientDisconnect(int clientNum);
void ClientCommand(int clientNum);
void ClientThink(int clientNum);

// g_pmove.cpp: moves a player by one user command with collision traces.
void G_PlayerMove(gentity_t *ent, const usercmd_t *cmd);

// g_syscalls.cpp: one wrapper per system call the game makes.
void trap_Print(const char *text);
[[noreturn]] void trap_Error(const char *text);
void trap_Cvar_Register(vmCvar_t *cvar, const char *name, const char *value, int flags);
void trap_Cvar_Update(vmCvar_t *cvar);
int trap_Argc(void);
void trap_Argv(int n, char *buffer, int bufferSize);
void trap_LocateGameData(gentity_t *gEnts, int numGEntities, int sizeofGEntity,
                         playerState_t *clients, int sizeofGClient);
void trap_SendServerCommand(int clientNum, const char *text);
void trap_SetConfigstring(int num, const char *text);
void trap_DropClient(int clientNum, const char *reason, int banSeconds);
void trap_GetUserinfo(int clientNum, char *buffer, int bufferSize);
void trap_SetBrushModel(gentity_t *ent, const char *name);
void trap_Trace(trace_t *results, const vector3_t start, const vector3_t mins,
                const vector3_t maxs, const vector3_t end, int passEntityNum, int contentmask);
void trap_LinkEntity(gentity_t *ent);
void trap_UnlinkEntity(gentity_t *ent);
void trap_GetUsercmd(int clientNum, usercmd_t *cmd);
int trap_GetEntityToken(char *buffer, int bufferSize);
void trap_SnapVector(float *v);
