// Shadows as the tessellator calls them (stand-ins until shadows are built).
#pragma once

void RB_ProjectShadowVertices(void);
void RB_BuildShadowVolume(void);
