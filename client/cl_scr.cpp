// 2D drawing through the renderer table: pictures, filled rectangles and the
// console character set in two sizes with colour escapes.
#include "client/cl_scr.h"

#include "client/client.h"

// Draws pictures, rectangles and text as stretched pictures through re. Big text and shapes are
// given in 640 x 480 units and scaled by SCR_AdjustFrom640, while small text goes out in real
// pixels. Strings run through SCR_WalkColoredText, which handles the escapes and leaves each
// character to the caller's draw function. The colour set with re.SetColor stays in force for
// later pictures, so the functions that set one for a shape or string reset it at the end.
const float scr_colorTable[SCR_COLORS][4] = {
    {0, 0, 0, 1},          {1, 0, 0, 1},          {0, 1, 0, 1},        {1, 1, 0, 1},
    {0, 0, 1, 1},          {0, 1, 1, 1},          {1, 0, 1, 1},        {1, 1, 1, 1},
    {1, 0.5f, 0, 1},       {0.5f, 0.5f, 0.5f, 1}, {0.75f, 0.75f, 0.75f, 1}, {0.75f, 0.75f, 0.75f, 1},
    {0, 0.5f, 0, 1},       {0.5f, 0.5f, 0, 1},    {0, 0, 0.5f, 1},     {0.5f, 0, 0, 1},
    {0.5f, 0.25f, 0, 1},   {1, 0.6f, 0.1f, 1},    {0, 0.5f, 0.5f, 1},  {0.5f, 0, 0.5f, 1},
    {0, 0.5f, 1, 1},       {0.5f, 0, 1, 1},       {0.2f, 0.6f, 0.8f, 1}, {0.8f, 1, 0.8f, 1},
    {0, 0.4f, 0.2f, 1},    {1, 0, 0.2f, 1},       {0.7f, 0.1f, 0.1f, 1}, {0.6f, 0.2f, 0, 1},
    {0.8f, 0.6f, 0.2f, 1}, {0.6f, 0.6f, 0.2f, 1}, {1, 1, 0.75f, 1},    {1, 1, 0.5f, 1},
};

void SCR_AdjustFrom640(float *x, float *y, float *w, float *h) {
  // The axes scale apart: at 1920 x 1080 the factors are 3 and 2.25, so a 16 x 16 character
  // becomes 48 x 36. Null pointers are skipped.
  const float xscale = cls.glconfig.vidWidth / (float)SCREEN_WIDTH;
  const float yscale = cls.glconfig.vidHeight / (float)SCREEN_HEIGHT;
  if (x) *x *= xscale;
  if (y) *y *= yscale;
  if (w) *w *= xscale;
  if (h) *h *= yscale;
}

void SCR_DrawPic(float x, float y, float width, float height, qhandle_t shader) {
  SCR_AdjustFrom640(&x, &y, &width, &height);
  re.StretchPic(x, y, width, height, 0, 0, 1, 1, shader);
}

void SCR_FillRect(float x, float y, float width, float height, const float *color) {
  re.SetColor(color);
  SCR_AdjustFrom640(&x, &y, &width, &height);
  // All texture coordinates are 0, so the whole rectangle shows one point of the white shader,
  // tinted by the colour.
  re.StretchPic(x, y, width, height, 0, 0, 0, 0, cls.whiteShader);
  re.SetColor(nullptr);
}

// The glyph's cell in the 16 x 16 grid of the character set.
static void SCR_StretchGlyph(float x, float y, float w, float h, int ch) {
  const float cell = 0.0625f;
  // A cell is 1/16 of the texture. 'A' is 65, so column 1 and row 4 give 0.0625 and 0.25.
  const float col = (ch & 15) * cell, row = (ch >> 4) * cell;
  re.StretchPic(x, y, w, h, col, row, col + cell, row + cell, cls.charSetShader);
}

void SCR_DrawChar(int x, int y, float size, int ch) {
  // A char above 127 can arrive negative; the mask brings it back to 0..255 and so into the grid.
  ch &= 255;
  // A character wholly above the screen is left out: at size 16 that starts with y = -17.
  if (ch == ' ' || y < -size) return;
  float ax = (float)x, ay = (float)y, aw = size, ah = size;
  SCR_AdjustFrom640(&ax, &ay, &aw, &ah);
  SCR_StretchGlyph(ax, ay, aw, ah, ch);
}

void SCR_DrawSmallChar(int x, int y, int ch) {
  ch &= 255;
  if (ch == ' ' || y < -SMALLCHAR_HEIGHT) return;
  SCR_StretchGlyph((float)x, (float)y, SMALLCHAR_WIDTH, SMALLCHAR_HEIGHT, ch);
}

// The colour a colour escape selects: the given colour for '*', else the
// table's entry with the given alpha.
static void SCR_EscapeColor(char c, const float *given, float *out) {
  // '*' has to be caught first, as (42 - 16) & 31 would pick entry 26. The alpha is the given one
  // in both cases, so faded text stays faded.
  const float *rgb = c == '*' ? given : scr_colorTable[SCR_ColorIndex(c)];
  for (int i = 0; i < 3; i++) out[i] = rgb[i];
  out[3] = given[3];
}

// Walks the text from x: colour escapes set the colour (unless forced),
// every other character is drawn, x advancing by the step.
template <typename drawFn_t>
static void SCR_WalkColoredText(int x, float step, const char *text, const float *color, int forceColor,
                                drawFn_t draw) {
  int xx = x;
  for (const char *s = text; *s;) {
    if (SCR_IsColorEscape(s)) {
      if (!forceColor) {
        float escaped[4];
        SCR_EscapeColor(s[1], color, escaped);
        re.SetColor(escaped);
      }
      // Skipped even when the colour is forced, so an escape takes no width. In "^^1" the first
      // '^' is drawn, and the second starts an escape.
      s += 2;
      continue;
    }
    draw(xx, *s++);
    // The fraction is cut off at each character: a step of 7.5 from 0 gives 7, 14 and 21.
    xx = (int)(xx + step);
  }
}

void SCR_DrawStringExt(int x, int y, float size, const char *text, const float *color, int forceColor) {
  const float shadow[4] = {0, 0, 0, color[3]};
  re.SetColor(shadow);
  // Drawn first so that the text covers it, and with the colour forced, or escapes would tint the
  // shadow.
  SCR_WalkColoredText(x, size, text, color, 1, [&](int xx, char c) { SCR_DrawChar(xx + 2, y + 2, size, c); });
  re.SetColor(color);
  SCR_WalkColoredText(x, size, text, color, forceColor, [&](int xx, char c) { SCR_DrawChar(xx, y, size, c); });
  re.SetColor(nullptr);
}

void SCR_DrawStringAlpha(int x, int y, const char *text, float alpha) {
  const float color[4] = {1, 1, 1, alpha};
  SCR_DrawStringExt(x, y, BIGCHAR_WIDTH, text, color, 0);
}

void SCR_DrawSmallString(int x, int y, const char *text, const float *color, int forceColor) {
  re.SetColor(color);
  SCR_WalkColoredText(x, SMALLCHAR_WIDTH, text, color, forceColor,
                      [&](int xx, char c) { SCR_DrawSmallChar(xx, y, c); });
  re.SetColor(nullptr);
}
