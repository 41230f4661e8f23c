// 2D drawing shared by the stand-in client game and menus: a 640x480 virtual
// screen scaled to the window, and text from the console's character sheet
// (16 x 16 glyph cells, colour escapes honoured). Each module hands in its own
// stretch-pic and colour calls, so the header needs no engine code.
#pragma once

#include "interfaces/basic_types.h"

#include <cstring>

constexpr float S2D_SCREEN_WIDTH = 640.0f;
constexpr float S2D_SCREEN_HEIGHT = 480.0f;

struct sample2d_t {
  float xscale, yscale;  // window pixels per virtual pixel
  qhandle_t white;       // a plain white shader for boxes
  qhandle_t charset;     // "gfx/2d/consolechars"
  void (*stretchPic)(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                     qhandle_t shader);
  void (*setColor)(const float *rgba);  // null: white
};

inline void S2D_SetWindow(sample2d_t *s, int vidWidth, int vidHeight) {
  s->xscale = vidWidth > 0 ? vidWidth / S2D_SCREEN_WIDTH : 1.0f;
  s->yscale = vidHeight > 0 ? vidHeight / S2D_SCREEN_HEIGHT : 1.0f;
}

// Virtual coordinates to window pixels.
inline void S2D_Adjust(const sample2d_t *s, float *x, float *y, float *w, float *h) {
  *x *= s->xscale;
  *y *= s->yscale;
  *w *= s->xscale;
  *h *= s->yscale;
}

// Window pixels to virtual coordinates (the mouse cursor).
inline void S2D_ToVirtual(const sample2d_t *s, float *x, float *y) {
  *x /= s->xscale;
  *y /= s->yscale;
}

inline void S2D_FillRect(const sample2d_t *s, float x, float y, float w, float h, const float *rgba) {
  S2D_Adjust(s, &x, &y, &w, &h);
  s->setColor(rgba);
  s->stretchPic(x, y, w, h, 0, 0, 1, 1, s->white);
  s->setColor(nullptr);
}

// The colour a '^' escape selects from the first eight of the colour table;
// '*' (and any other character) is white.
inline void S2D_EscapeColor(char c, const float *base, float *out) {
  static const float table[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                    {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
  const float *rgb = (c >= '0' && c <= '7') ? table[c - '0'] : table[7];
  for (int i = 0; i < 3; i++) out[i] = rgb[i];
  out[3] = base ? base[3] : 1.0f;
}

// Draws text at (x, y) in virtual coordinates with glyphs `charWidth` wide
// and `charHeight` high; `rgba` (null: white) is the colour until an escape
// changes it.
inline void S2D_DrawStringSized(const sample2d_t *s, float x, float y, float charWidth, float charHeight,
                                const char *text, const float *rgba) {
  static const float white[4] = {1, 1, 1, 1};
  float color[4];
  std::memcpy(color, rgba ? rgba : white, sizeof(color));
  s->setColor(color);
  const float cell = 0.0625f;
  for (const char *p = text; *p; p++) {
    if (p[0] == '^' && p[1] && p[1] != '^') {
      S2D_EscapeColor(p[1], rgba ? rgba : white, color);
      s->setColor(color);
      p++;
      continue;
    }
    if (p[0] == '^' && p[1] == '^') p++;
    const int ch = (unsigned char)*p;
    if (ch != ' ') {
      float ax = x, ay = y, aw = charWidth, ah = charHeight;
      S2D_Adjust(s, &ax, &ay, &aw, &ah);
      const float col = (ch & 15) * cell, row = (ch >> 4) * cell;
      s->stretchPic(ax, ay, aw, ah, col, row, col + cell, row + cell, s->charset);
    }
    x += charWidth;
  }
  s->setColor(nullptr);
}

// Draws text at (x, y) in virtual coordinates with square glyphs of `size`;
// `rgba` (null: white) is the colour until an escape changes it.
inline void S2D_DrawString(const sample2d_t *s, float x, float y, float size, const char *text,
                           const float *rgba) {
  S2D_DrawStringSized(s, x, y, size, size, text, rgba);
}

// Width of the text in virtual pixels, escapes left out.
inline float S2D_StringWidth(const char *text, float size) {
  int n = 0;
  for (const char *p = text; *p; p++) {
    if (p[0] == '^' && p[1] && p[1] != '^') { p++; continue; }
    if (p[0] == '^' && p[1] == '^') p++;
    n++;
  }
  return n * size;
}
