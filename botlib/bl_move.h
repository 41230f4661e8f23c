// Movement AI: move states, moving toward a goal by reachability, the area a
// bot counts as being in, and the travel-type handlers.
#pragma once

#include "interfaces/botlib_api.h"

int BotSetupMoveAI(void);
void BotShutdownMoveAI(void);
void BotSetBrushModelTypes(void);
// 1 func_plat, 2 func_bobbing, 0 otherwise (also for numbers outside 0..255).
int BotModelMoverType(int modelnum);
// The point's own area when it has reachabilities, else a nearby visible one.
int NearbyReachableArea(const float *origin);
int BotReachabilityArea(const float *origin, int client);
void BotLibFillMoveExport(botlib_export_t *table);
