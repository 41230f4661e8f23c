// Debug drawing through the engine's debug lines and polygons, and the
// library debug test of export slot 149.
#pragma once

#include "botlib/aas_file.h"

#include <cstdint>

void AAS_ClearShownDebugLines(void);
void AAS_ShowDebugLine(const float *start, const float *end, int color);
void AAS_ShowPermanentLine(const float *start, const float *end, int color);
void AAS_DrawFacePolygon(int facenum, int color, int flip);
void AAS_DrawAreaFaces(int areanum, int color, int groundfacesonly);
void AAS_DrawReachability(const AASReachability *reach);
void AAS_CycleAreaReachabilities(int areanum);
int BotLibDebugTest(int flags, void *unused, const float *origin, const float *unused2);
