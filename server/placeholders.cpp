// Stand-ins for functions of server parts that are not built yet.
#include "core/common.h"
#include "server/server.h"

// placeholder until the bot-library glue is built
void SV_BotRegisterCvars(void) {}
void SV_BotFrame(int) {}
int SV_BotLibSetup(void) {
  Com_Print("^1Error: SV_BotLibSetup: bot library not present\n");
  return -1;
}
int SV_BotLibShutdown(void) { return -1; }
int SV_BotClaimClient(int) { return -1; }
void SV_BotFreeClient(int) {}
int SV_BotSnapshotEntity(int, int) { return -1; }
int SV_BotGetServerCommand(int, char *, int) { return 0; }
void SV_BotUserCommand(int, const usercmd_t *) {}
int SV_BotDebugPolygonCreate(int, int, const float *) { return 0; }
void SV_BotDebugPolygonDelete(int) {}
void SV_BotDrawDebugPolygons(void (*)(int color, int numPoints, float *points)) {}
