// Model shadows (tr_shadows.cpp): the projection deform, stencil volumes of
// the batch and the darkening pass after a view's surfaces.
#pragma once

void RB_ProjectShadowVertices(void);
void RB_BuildShadowVolume(void);
void RB_DrawShadowEdges(void);
// The darkening pass the back end runs after a view's surfaces.
void RB_StencilShadowFinish(void);
