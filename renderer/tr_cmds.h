// The render command list: the front end appends command records during a
// frame, the back end walks them at its end (or at a flush).
#pragma once

#include <cstdint>

#include "interfaces/ref_scene.h"
#include "renderer/tr_view.h"

struct shader_t;
struct image_t;

enum { MAX_RENDER_COMMANDS = 0x40000 };

enum renderCmd_t {
  RCMD_END = 0,
  RCMD_COLOR = 1,
  RCMD_PIC = 2,
  RCMD_POLYS_2D = 3,
  RCMD_PIC_ROTATED = 4,
  RCMD_PIC_GRADIENT = 5,
  RCMD_VIEW_SURFACES = 6,
  RCMD_DRAW_BUFFER = 7,
  RCMD_SWAP = 8,
  RCMD_TO_TEXTURE = 9,
  RCMD_FINISH = 10,
};

struct rcmdColor_t {
  int32_t code;
  float color[4];
};

struct rcmdPic_t {
  int32_t code;
  shader_t *shader;
  float x, y, w, h;
  float s1, t1, s2, t2;
  byte gradientColor[4];
  int32_t gradientType;
  float angle;  // turns
};

struct rcmdPolys2D_t {
  int32_t code;
  polyVert_t *verts;
  int32_t numVerts;
  shader_t *shader;
};

struct rcmdViewSurfaces_t {
  int32_t code;
  viewDef_t refdef;
  viewParams_t viewParms;
  drawSurface_t *drawSurfs;
  int32_t numDrawSurfs;
};

struct rcmdDrawBuffer_t {
  int32_t code;
  int32_t buffer;
};

struct rcmdToTexture_t {
  int32_t code;
  image_t *image;
  int32_t x, y, w, h;
};

struct commandList_t {
  alignas(8) byte cmds[MAX_RENDER_COMMANDS];
  int32_t used;
};

// The per-frame block, allocated once at start-up on the hunk. Scene
// building adds its surfaces, lights, entities and polygons to it.
struct frameData_t {
  polyVert_t *polyVerts;  // pool shared by scene and 2D polygons
  int32_t numPolyVerts;
  commandList_t commands;
};

// Records start on 8-byte boundaries (they hold pointers): each takes its
// size rounded up to 8.
constexpr int R_CommandSize(int bytes) { return (bytes + 7) & ~7; }

void *R_GetCommandBuffer(int bytes);
void R_QueueViewSurfaces(drawSurface_t *drawSurfs, int numDrawSurfs);
void R_RunCommandList(bool runCounters);
void R_FlushCommandList(void);
void R_PrintFrameCounters(void);
// The command list and the frame's scene counts back to 0.
void R_ClearFrameCounters(void);
