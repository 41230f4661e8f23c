// The screen: one frame of the client, and the 2D drawing the console and
// the edit fields use. Positions are in the virtual 640 x 480 screen unless
// they say real pixels (the small 8 x 16 characters).
#pragma once

#include "interfaces/basic_types.h"

enum {
  SCREEN_WIDTH = 640,
  SCREEN_HEIGHT = 480,
  SMALLCHAR_WIDTH = 8,
  SMALLCHAR_HEIGHT = 16,
  BIGCHAR_WIDTH = 16,
  BIGCHAR_HEIGHT = 16,
  SCR_COLORS = 32,
  DEBUGGRAPH_ENTRIES = 1024,
};

// The text colours: '^' followed by c selects entry (c - 16) & 31.
extern const float scr_colorTable[SCR_COLORS][4];

// '^' followed by any character but NUL and '^'.
inline bool SCR_IsColorEscape(const char *p) { return p[0] == '^' && p[1] && p[1] != '^'; }
// The colour index a colour escape's character selects (not '*').
inline int SCR_ColorIndex(char c) { return (c - 16) & (SCR_COLORS - 1); }

void SCR_AdjustFrom640(float *x, float *y, float *w, float *h);
void SCR_DrawPic(float x, float y, float width, float height, qhandle_t shader);
void SCR_FillRect(float x, float y, float width, float height, const float *color);
void SCR_DrawChar(int x, int y, float size, int ch);
void SCR_DrawSmallChar(int x, int y, int ch);  // real pixels
void SCR_DrawStringExt(int x, int y, float size, const char *text, const float *color, int forceColor);
void SCR_DrawStringAlpha(int x, int y, const char *text, float alpha);
void SCR_DrawSmallString(int x, int y, const char *text, const float *color, int forceColor);  // real pixels
void SCR_DrawScreenField(int stereoFrame);
