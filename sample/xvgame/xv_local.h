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
enum entityKind_t { ENTKIND_GENERAL = 0, ENTKIND_PLAYER = 1, ENTKIND_MOVER = 4 };

// Config strings of the game: one per player, "n\<name>"; the sounds that
// entities loop (an entity's loopSound n is CFG_SOUNDS + n).
enum { CFG_PLAYERS = 64, CFG_SOUNDS = 256, GAME_SOUNDS = 64 };

// Player-state stats the client game shows.
enum { STAT_HEALTH = 0 };

enum playerConnection_t { PLAYER_DISCONNECTED = 0, PLAYER_CONNECTING = 1, PLAYER_CONNECTED = 2 };

struct xvClient_t {
  playerState_t ps;  // first: the engine reads the player states at this stride
  playerConnection_t connected;
  int isBot;
  int lastCommandTime;  // serverTime of the last user command
  char userinfo[USERINFO_CHARS];
  char name[PLAYER_NAME_CHARS];
};

struct xvEntity_t {
  entityState_t s;       // as in sharedEntity_t
  sharedEntityInfo_t r;  // as in sharedEntity_t
  // the game's own fields
  int inuse;
  char classname[CLASSNAME_CHARS];
  xvClient_t *client;  // players only
  // movers
  vector3_t pos1, pos2;  // lowest and highest position
  int moveMsec;          // time of one leg
};
static_assert(offsetof(xvEntity_t, s) == offsetof(sharedEntity_t, s), "xvEntity_t layout");
static_assert(offsetof(xvEntity_t, r) == offsetof(sharedEntity_t, r), "xvEntity_t layout");

struct spawnPoint_t {
  vector3_t origin;
  float yaw;
};

struct xvLevel_t {
  int time;       // level time of the last frame
  int startTime;  // level time at GAME_INIT
  int framenum;
  int restarted;
  xvClient_t clients[MAX_CLIENTS];
  xvEntity_t entities[MAX_GENTITIES];
  int numEntities;  // slots 0..MAX_CLIENTS-1 are the players'
  spawnPoint_t spawnPoints[MAX_SPAWN_POINTS];
  int numSpawnPoints;
  int nextSpawnPoint;
};

extern xvLevel_t xv_level;

// Game cvars.
extern vmCvar_t g_password;
extern vmCvar_t g_gravity;
extern vmCvar_t g_speed;

// xv_main.cpp
void Xv_Print(const char *fmt, ...) PRINTF_LIKE(1, 2);
void Xv_Error(const char *fmt, ...) PRINTF_LIKE(1, 2);

// xv_utils.cpp
xvEntity_t *Xv_Spawn(void);  // a free entity, null when none is left
void Xv_InitEntity(xvEntity_t *ent, int number);
void Xv_FreeEntity(xvEntity_t *ent);
void Xv_LocateGameData(void);
void Xv_SetOrigin(xvEntity_t *ent, const vector3_t origin);
const char *Xv_InfoValue(const char *info, const char *key, char *out, int size);

// xv_spawn.cpp
void Xv_SpawnEntitiesFromString(void);

// xv_mover.cpp
void Xv_SpawnPlat(xvEntity_t *ent, const char *height, const char *speed);
void Xv_SpawnDoor(xvEntity_t *ent);
void Xv_RunMover(xvEntity_t *ent);

// xv_client.cpp
const char *Xv_ClientConnect(int clientNum, int firstTime, int isBot);
void Xv_ClientBegin(int clientNum);
void Xv_ClientUserinfoChanged(int clientNum);
void Xv_ClientDisconnect(int clientNum);
void Xv_ClientCommand(int clientNum);
void Xv_ClientThink(int clientNum);

// xv_move.cpp: moves a player by one user command with collision traces.
void Xv_PlayerMove(xvEntity_t *ent, const usercmd_t *cmd);

// xv_bots.cpp: bots through the bot library.
void Xv_BotInit(void);
void Xv_BotShutdown(void);
void Xv_AddBot(const char *characterFile, int skill);
void Xv_BotDisconnect(int clientNum);
void Xv_BotFrame(int time);

// xv_syscalls.cpp: one wrapper per system call the game makes.
// A call by number with up to twelve argument words.
intptr_t XvSys_Call(intptr_t number, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0,
                    intptr_t a4 = 0, intptr_t a5 = 0, intptr_t a6 = 0, intptr_t a7 = 0,
                    intptr_t a8 = 0, intptr_t a9 = 0, intptr_t a10 = 0, intptr_t a11 = 0,
                    intptr_t a12 = 0);
void XvSys_Print(const char *text);
[[noreturn]] void XvSys_Error(const char *text);
void XvSys_Cvar_Register(vmCvar_t *cvar, const char *name, const char *value, int flags);
void XvSys_Cvar_Update(vmCvar_t *cvar);
int XvSys_Argc(void);
void XvSys_Argv(int n, char *buffer, int bufferSize);
void XvSys_LocateGameData(xvEntity_t *entities, int numEntities, int entitySize,
                          playerState_t *clients, int clientSize);
void XvSys_SendServerCommand(int clientNum, const char *text);
void XvSys_SetConfigstring(int num, const char *text);
void XvSys_DropClient(int clientNum, const char *reason, int banSeconds);
void XvSys_GetUserinfo(int clientNum, char *buffer, int bufferSize);
void XvSys_SetBrushModel(xvEntity_t *ent, const char *name);
void XvSys_Trace(trace_t *results, const vector3_t start, const vector3_t mins,
                 const vector3_t maxs, const vector3_t end, int passEntityNum, int contentmask);
void XvSys_LinkEntity(xvEntity_t *ent);
void XvSys_UnlinkEntity(xvEntity_t *ent);
void XvSys_GetUsercmd(int clientNum, usercmd_t *cmd);
int XvSys_GetEntityToken(char *buffer, int bufferSize);
void XvSys_SnapVector(float *v);
