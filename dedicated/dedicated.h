// What only dedserver has: its console event pump, and the replacements of
// absent client functions that no engine header declares.
#pragma once

#include "interfaces/basic_types.h"
#include "interfaces/snd_api.h"  // the sound entry points it replaces

// dedserver's event pump: every pending SDL event goes to the console
// window, then the window runs one update. No quit, focus or input events.
void Sys_PumpConsoleEvents(void);

// Bot-library import slot 26: there is no renderer to draw debug polygons.
void BotImport_DrawPolygon(int color, int numPoints, float *points);
