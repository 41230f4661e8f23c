// Entry points of the area world that the lifecycle drives.
#pragma once

#include "botlib/aas_route.h"
#include "botlib/aas_vis.h"

void AAS_InitSettings(void);
void AAS_InitReachability(void);
// 1 while there is more reachability work for later frames.
int AAS_ContinueInitReachability(void);
void AAS_ShutdownReachability(void);
void AAS_InitClustering(void);
void AAS_Optimize(void);
