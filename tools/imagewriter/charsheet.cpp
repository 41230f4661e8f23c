// The console's character sheet, cut from Dear ImGui's built-in font.
#include "tools/imagewriter/charsheet.h"

#include <imgui.h>

iwImage_t IW_CharSheet() {
  const int cell = 16;
  iwImage_t sheet = IW_Solid(16 * cell, 16 * cell, {0, 0, 0, 0});
  ImFontAtlas atlas;
  ImFont *font = atlas.AddFontDefault();
  unsigned char *alpha = nullptr;
  int atlasWidth = 0, atlasHeight = 0;
  atlas.GetTexDataAsAlpha8(&alpha, &atlasWidth, &atlasHeight);
  if (!font || !alpha) return sheet;
  const int top = (cell - (int)font->FontSize) / 2;
  for (int c = 33; c < 127; c++) {
    const ImFontGlyph *g = font->FindGlyph((ImWchar)c);
    if (!g || g->Codepoint != (unsigned)c) continue;
    const int u0 = (int)(g->U0 * atlasWidth + 0.5f), v0 = (int)(g->V0 * atlasHeight + 0.5f);
    const int w = (int)(g->X1 - g->X0 + 0.5f), h = (int)(g->Y1 - g->Y0 + 0.5f);
    // Font pixels start on even columns, so that a half-width draw samples
    // each pair whole.
    const int cellX = (c & 15) * cell + 2 * (int)g->X0, cellY = (c >> 4) * cell + top + (int)g->Y0;
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        const int sx = cellX + 2 * x, sy = cellY + y;
        // Pixels the cell cannot hold are dropped, never written into a neighbour.
        if (sx < (c & 15) * cell || sx + 1 >= ((c & 15) + 1) * cell) continue;
        if (sy < (c >> 4) * cell || sy >= ((c >> 4) + 1) * cell) continue;
        const unsigned char a = alpha[(size_t)(v0 + y) * atlasWidth + u0 + x];
        if (a == 0) continue;
        IW_Set(sheet, sx, sy, {255, 255, 255, a});
        IW_Set(sheet, sx + 1, sy, {255, 255, 255, a});
      }
    }
  }
  return sheet;
}
