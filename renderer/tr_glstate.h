// The cache of the GL state the back end set last, and its setters: each
// compares with the cache first and calls GL only on a change.
#pragma once

#include <cstdint>

struct image_t;

enum {
  GLS_SRCBLEND_ZERO = 0x1,
  GLS_SRCBLEND_ONE = 0x2,
  GLS_SRCBLEND_DST_COLOR = 0x3,
  GLS_SRCBLEND_ONE_MINUS_DST_COLOR = 0x4,
  GLS_SRCBLEND_SRC_ALPHA = 0x5,
  GLS_SRCBLEND_ONE_MINUS_SRC_ALPHA = 0x6,
  GLS_SRCBLEND_DST_ALPHA = 0x7,
  GLS_SRCBLEND_ONE_MINUS_DST_ALPHA = 0x8,
  GLS_SRCBLEND_ALPHA_SATURATE = 0x9,
  GLS_SRCBLEND_BITS = 0xF,

  GLS_DSTBLEND_ZERO = 0x10,
  GLS_DSTBLEND_ONE = 0x20,
  GLS_DSTBLEND_SRC_COLOR = 0x30,
  GLS_DSTBLEND_ONE_MINUS_SRC_COLOR = 0x40,
  GLS_DSTBLEND_SRC_ALPHA = 0x50,
  GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA = 0x60,
  GLS_DSTBLEND_DST_ALPHA = 0x70,
  GLS_DSTBLEND_ONE_MINUS_DST_ALPHA = 0x80,
  GLS_DSTBLEND_BITS = 0xF0,

  GLSTATE_DEPTH_WRITE = 0x100,
  GLSTATE_LINES = 0x1000,
  GLSTATE_NO_DEPTH_TEST = 0x10000,
  GLSTATE_DEPTH_EQUAL = 0x20000,
  GLSTATE_ALPHA_GT_0 = 0x10000000,
  GLSTATE_ALPHA_LT_HALF = 0x20000000,
  GLSTATE_ALPHA_GE_HALF = 0x40000000,
  GLSTATE_ALPHA_BITS = 0x70000000,
};

enum cullType_t { CT_FRONT_SIDED = 0, CT_BACK_SIDED = 1, CT_TWO_SIDED = 2 };

struct glCache_t {
  uint32_t boundTexture[2];
  int currentUnit;
  int finishCalled;
  int texEnv[2];
  int faceCulling;  // -1 forces the next GL_SetCulling to act
  uint32_t stateBits;
};

extern glCache_t glCache;

// Forgets what GL holds: the next setters act (after a new context).
void GL_ResetStateCache(void);
void GL_Bind(image_t *image);
void GL_SelectTexture(int unit);
void GL_SetCulling(int cullType);
void GL_TexEnv(int mode);
void GL_State(uint32_t stateBits);
