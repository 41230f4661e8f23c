// Entry points of the area-world parts that are not built yet (routing,
// alternative routes) and of the built ones the lifecycle drives; the
// stand-ins are in placeholders.cpp.
#pragma once

void AAS_InitSettings(void);
void AAS_InitReachability(void);
// 1 while there is more reachability work for later frames.
int AAS_ContinueInitReachability(void);
void AAS_ShutdownReachability(void);
void AAS_InitClustering(void);
void AAS_Optimize(void);
void AAS_InitRouting(void);
void AAS_FreeRoutingCaches(void);
void AAS_InitTimedAreaFlags(void);
void AAS_ExpireTimedAreaFlags(void);
void AAS_ResetRoutingUpdates(void);
void AAS_EnableRoutingArea(int areanum, int enable);
void AAS_InitAlternativeRouting(void);
void AAS_ShutdownAlternativeRouting(void);
