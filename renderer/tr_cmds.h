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
  sceneView_t scene;
  viewParams_t viewParams;
  drawSurface_t *surfaces;
  int32_t numSurfaces;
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

// The per-frame block, allocated once at start-up on the hunk: the scene
// lists the client adds to and the views' draw surfaces. Each list keeps a
// count and the index where the current scene's window begins.
struct frameData_t {
  drawSurface_t *surfaces;  // MAX_DRAWSURFS, shared by every view
  int32_t surfaceCount, surfaceStart;
  sceneLight_t lights[MAX_DLIGHTS];
  int32_t lightCount, lightStart;
  sceneCorona_t coronas[MAX_CORONAS];
  int32_t coronaCount, coronaStart;
  sceneEntity_t *entities;  // MAX_SCENE_ENTITIES
  int32_t entityCount, entityStart;
  srfPoly_t *polys;  // tr.maxPolys
  int32_t polyCount, polyStart;
  polyVert_t *polyVerts;  // pool shared by scene and 2D polygons
  int32_t numPolyVerts;
  srfPolyBuffer_t *polyBuffers;  // MAX_POLYBUFFERS
  int32_t polyBufferCount, polyBufferStart;
  decalProj_t *projectors;  // MAX_DECAL_PROJECTORS, filled by the decal code
  int32_t projectorCount, projectorStart;
  decal_t *decals;  // MAX_FRAME_DECALS, filled by the decal code
  int32_t decalCount, decalStart;
  commandList_t commands;
};

// Records start on 8-byte boundaries (they hold pointers): each takes its
// size rounded up to 8.
constexpr int R_CommandSize(int bytes) { return (bytes + 7) & ~7; }

void *R_GetCommandBuffer(int bytes);
void R_AddDrawSurfCmd(drawSurface_t *surfaces, int numSurfaces);
void R_RunCommandList(bool runCounters);
void R_FlushCommandList(void);
void R_PrintFrameCounters(void);
