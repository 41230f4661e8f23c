// Input in dedserver: no devices to start or stop, and SDL events go to the
// console window only.
#include "dedicated/dedicated.h"
#include "platform/events.h"
#include "platform/input.h"

void IN_Init(void) {}
void IN_Shutdown(void) {}

// Sys_GetEvent runs dedserver's own pump where the client runs its input pump.
void Sys_PumpEvents(void) { Sys_PumpConsoleEvents(); }
