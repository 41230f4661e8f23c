// What the rest of the engine calls of the server.
#pragma once

#include "interfaces/basic_types.h"
#include "interfaces/botlib_api.h"

struct msg_t;
struct netadr_t;

// Once at engine start-up: cvars, operator commands, the bot library binding.
void SV_Init(void);
// Stops a running server; finalMessage goes to every connected client.
void SV_Shutdown(const char *finalMessage);
void SV_Frame(int msec);
void SV_PacketEvent(netadr_t from, msg_t *msg);
// Loads "maps/<mapName>.bsp" and starts the game on it; killBots drops bot
// clients instead of keeping them.
void SV_SpawnServer(const char *mapName, int killBots);
// Sets com_expectedhunkusage from the map's line of "hunkusage.dat" (-1 unknown).
void SV_ReadExpectedHunkUsage(const char *mapName);
// True when g_gametype is one of the single-player game types of gameinfo.dat;
// such games send their messages unscrambled.
int SV_GameIsSinglePlayer(void);

void SV_ShutdownGameModule(void);
// The server game's system calls: args[0] is the call number, args[1..15]
// its arguments.
intptr_t SV_GameSystemCalls(intptr_t *args);
// The server game's answer to a console command no one else knew (1 handled).
int SV_GameConsoleCommand(void);

// Draws the bot library's debug polygons through the callback.
void SV_BotDrawDebugPolygons(void (*drawPoly)(int color, int numPoints, float *points));

// ------------------------------------------------------------ bot library

// Fills the bot library's import table and binds its export table.
void SV_BotInitBotLib(void);
// Server-game calls 200 and 201: the library's setup and shutdown.
int SV_BotLibSetup(void);
int SV_BotLibShutdown(void);

// The bound export table: null before SV_Init binds one, or when the library
// refused the API version.
extern botlib_export_t *botlib_export;
// 1 when the bound table provides the slot.
int SV_BotLibProvides(int slot);
// Calls a slot with up to 15 argument words; without a bound library (or a
// slot it does not provide) a drop error naming the caller's call number.
intptr_t SV_BotLibCall(int slot, int callNumber, const intptr_t *args);
