// The back end: runs the render command list with GL calls.
#pragma once

#include <cstdint>

#include "interfaces/basic_types.h"
#include "renderer/tr_view.h"

enum { IMMEDIATE_MAX_VERTEXES = 8000, STREAM_BUFFER_BYTES = 288000 };

// Client-side vertices of the immediate draws (debug overlays, 2D images).
struct immediateArrays_t {
  float xyz[IMMEDIATE_MAX_VERTEXES][4];
  float st[IMMEDIATE_MAX_VERTEXES][2];
  byte color[IMMEDIATE_MAX_VERTEXES][4];
};

extern immediateArrays_t immediateArrays;
// Array buffers of the GLSL path: [1] is the streaming ring.
extern uint32_t streamBuffers[2];
extern int streamRingPosition;

void RB_RunCommands(const void *data);
void RB_Begin2D(void);
void RB_BeginView(void);
void RB_DrawViewSurfaces(drawSurface_t *surfaces, int numSurfaces);
void RB_DrawImageGrid(void);
// An entity's frame for the view; moves the scene time back by the
// entity's shader time.
void R_EntityOrientation(const sceneEntity_t *entity, const viewParams_t *view, localFrame_t *out);
// GLSL path only: draws the first count immediate vertices.
void RB_DrawImmediate(int mode, int count, bool texCoords, bool colors);
// Sets immediate vertex i: the point xyz (w 1) in colour.
void RB_SetImmediateVertex(int i, const float *xyz, const byte color[4]);
// Either path: the first count immediate vertices in their colours, as
// points (GL_POINTS) or lines of the given size.
void RB_DrawImmediateColored(int mode, int count, float size);
