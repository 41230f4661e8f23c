// The stand-in server game's shared state and its calls into the engine.
#pragma once

#include "sample/module_abi.h"

#define GAME_NAME "xvgame"

enum {
  USERINFO_CHARS = 1024,
};

enum clientConnection_t { CON_DISCONNECTED = 0, CON_CONNECTING = 1, CON_CONNECTED = 2 };

struct gclient_t {
  clientConnection_t connected;
  int isBot;
  int lastCommandTime;  // serverTime of the last user command
  char userinfo[USERINFO_CHARS];
};

struct level_locals_t {
  int time;       // level time of the last frame
  int startTime;  // level time at GAME_INIT
  int framenum;
  int restarted;
  gclient_t clients[MAX_CLIENTS];
};

extern level_locals_t level;

// g_main.cpp
void G_Printf(const char *fmt, ...) Q_PRINTF(1, 2);

// g_client.cpp
const char *ClientConnect(int clientNum, int firstTime, int isBot);
void ClientBegin(int clientNum);
void ClientUserinfoChanged(int clientNum);
void ClientDisconnect(int clientNum);
void ClientCommand(int clientNum);
void ClientThink(int clientNum);

// g_syscalls.cpp: one wrapper per system call the game makes.
void trap_Print(const char *text);
void trap_SendServerCommand(int clientNum, const char *text);
void trap_GetUserinfo(int clientNum, char *buffer, int bufferSize);
void trap_GetUsercmd(int clientNum, usercmd_t *cmd);
