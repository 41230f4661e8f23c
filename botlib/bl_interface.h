// The library-level operations behind export slots 135 to 148.
#pragma once

#include "interfaces/botlib_api.h"

struct BotEntityState;

int BotLibSetup(int singlePlayer);
int BotLibShutdown(void);
int BotLibVarSet(const char *name, const char *value);
// Copies at most size - 1 characters and always terminates; a size below 1
// writes nothing.
int BotLibVarGet(const char *name, char *value, int size);
int BotStartFrame(float time);
// A null name restarts the loaded map.
int BotLoadMap(const char *mapName);
int BotUpdateEntity(int entityNum, const BotEntityState *state);

// Fills slots 0-60 and 135-149 (bl_export.cpp).
void BotLibFillExport(botlib_export_t *table);
