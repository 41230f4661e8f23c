// Stand-ins for the parts of the bot library that are not built yet: the
// area world's movement settings and physics, reachability, clustering,
// optimiser and routing, the elementary actions and the movement AI. Setup
// steps succeed, most queries answer 0; the reachability stand-in reports
// no work left.
#include "botlib/aas_pending.h"
#include "botlib/aas_sample.h"
#include "botlib/aas_world.h"
#include "botlib/ai_pending.h"
#include "botlib/bl_local.h"
#include "botlib/bl_modules.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// placeholder until the elementary actions and the movement AI are built
int EA_Setup(void) { return BLERR_NOERROR; }
int BotSetupMoveAI(void) { return BLERR_NOERROR; }
void BotShutdownMoveAI(void) {}
void EA_Shutdown(void) {}
void BotSetBrushModelTypes(void) {}

// placeholder until the elementary actions are built: the client commands
// they send
static void EA_ChatCommand(int client, const char *command, const char *str) {
  char text[1024];
  snprintf(text, sizeof(text), "%s %s", command, str);
  bl_import.BotClientCommand(client, text);
}
void EA_Say(int client, const char *str) { EA_ChatCommand(client, "say", str); }
void EA_SayTeam(int client, const char *str) { EA_ChatCommand(client, "say_team", str); }

// placeholder until reachability, routing and movement are built: the area
// at the point, every area counted as having reachabilities, the straight
// distance at 320 units per second as the travel time, the origin left
// where it is
int AAS_BestReachableArea(const float *origin, const float *, const float *, float *goalorigin) {
  memcpy(goalorigin, origin, 3 * sizeof(float));
  return AAS_PointAreaNum(origin);
}
int AAS_AreaReachability(int areanum) {
  return aasworld->loaded && areanum > 0 && areanum < aasworld->numareas;
}
int AAS_AreaTravelTime(int areanum, const float *origin, int goalareanum, int) {
  if (!AAS_AreaReachability(areanum) || !AAS_AreaReachability(goalareanum)) return 0;
  float goal[3];
  AAS_AreaCenter(goalareanum, goal);
  float d = 0;
  for (int i = 0; i < 3; i++) d += (goal[i] - origin[i]) * (goal[i] - origin[i]);
  return 1 + (int)(sqrtf(d) * 100 / 320);
}
int AAS_SettleOnFloor(float *, const float *, const float *) { return 1; }
int BotReachabilityArea(const float *origin, int) { return AAS_PointAreaNum(origin); }

// placeholder until movement physics, reachability, clustering, the
// optimiser, routing and alternative routes are built
void AAS_InitSettings(void) {}
void AAS_InitReachability(void) {}
int AAS_ContinueInitReachability(void) { return 0; }
void AAS_InitClustering(void) {}
void AAS_Optimize(void) {}
void AAS_InitRouting(void) {}
void AAS_FreeRoutingCaches(void) {}
void AAS_InitTimedAreaFlags(void) {}
void AAS_ExpireTimedAreaFlags(void) {}
void AAS_ResetRoutingUpdates(void) {}
void AAS_EnableRoutingArea(int, int) {}
void AAS_InitAlternativeRouting(void) {}
void AAS_ShutdownAlternativeRouting(void) {}

// placeholder until the module of the slot is built: answers 0
static intptr_t BotLib_SlotNotBuilt(const intptr_t *) { return 0; }

static void BotLibFillStandIns(botlib_export_t *table, int first, int last) {
  for (int i = first; i <= last; i++) table->slot[i] = BotLib_SlotNotBuilt;
}

void BotLibFillEAExport(botlib_export_t *table) { BotLibFillStandIns(table, 31, 60); }
void BotLibFillMoveExport(botlib_export_t *table) { BotLibFillStandIns(table, 116, 127); }
intptr_t BotLibDebugTestSlot(const intptr_t *args) { return BotLib_SlotNotBuilt(args); }
