// GL fog slots as the stage iterators use them (stand-ins in
// placeholders.cpp until the fog slots are built).
#pragma once

enum { FOG_SKY = 1, FOG_PORTALVIEW = 2, FOG_CURRENT = 7 };

void R_FogEnable(void);
void R_FogDisable(void);
void R_ApplyFog(int slot);
int R_FogSlotInUse(int slot);
// The current fog slot number (0: none).
int R_FogSlot(void);
// A sky portal was seen in the world.
int R_SkyPortalExists(void);
