// Stand-ins for functions of subsystems that are not built yet.
#include "core/net.h"

// placeholder until the server-game host is built
void SV_ShutdownGameModule(void) {}

// placeholder until the server-game host is built
int SV_GameConsoleCommand(void) { return 0; }

// placeholder until the server is built (start-up, shutdown, frame, packets)
void SV_Init(void) {}
void SV_Shutdown(const char *) {}
void SV_Frame(int) {}
void SV_PacketEvent(netadr_t, msg_t *) {}

// placeholder until the bot-library glue is built
void SV_BotDrawDebugPolygons(void (*)(int color, int numPoints, float *points)) {}
