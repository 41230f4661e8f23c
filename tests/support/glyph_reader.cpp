#include "support/glyph_reader.h"

#include <algorithm>
#include <vector>

#include "support/temp_install.h"

namespace scene {

bool LoadCharSheet(Picture *sheet) {
  const std::string path = std::string(VUMA_BUILD_DIR) + "/sample/content/stage/gfx/2d/consolechars.tga";
  return ReadTga(ReadTextFile(path), sheet) && sheet->width == 256 && sheet->height == 256;
}

namespace {

// Glyph c's ink sampled at the cell's size: the sheet pixel under each
// picture pixel's centre.
std::vector<bool> GlyphInk(const Picture &sheet, int c, int cellWidth, int cellHeight) {
  std::vector<bool> ink((size_t)cellWidth * cellHeight);
  for (int j = 0; j < cellHeight; j++) {
    for (int i = 0; i < cellWidth; i++) {
      const int sx = (c & 15) * 16 + (int)((i + 0.5) * 16 / cellWidth);
      const int sy = (c >> 4) * 16 + (int)((j + 0.5) * 16 / cellHeight);
      ink[(size_t)j * cellWidth + i] = sheet.At(sx, sy)[0] > 0;
    }
  }
  return ink;
}

// How much each pixel of the cell stands out above the cell's median (its
// background), from 0 to 1 of the brightest pixel's lead. Glyph edges blend
// towards black, so only the brighter side counts; a cell without a clear
// lead is blank (all 0).
std::vector<float> CellInk(const Picture &p, int x, int y, int cellWidth, int cellHeight, int minInk) {
  std::vector<int> luma;
  bool inked = minInk <= 0;
  for (int j = 0; j < cellHeight; j++) {
    for (int i = 0; i < cellWidth; i++) {
      const uint8_t *px = p.At(std::clamp(x + i, 0, p.width - 1), std::clamp(y + j, 0, p.height - 1));
      luma.push_back(px[0] + px[1] + px[2]);
      inked = inked || (px[0] > minInk && px[1] > minInk && px[2] > minInk);
    }
  }
  if (!inked) return std::vector<float>(luma.size(), 0.0f);
  std::vector<int> sorted = luma;
  std::sort(sorted.begin(), sorted.end());
  const int background = sorted[sorted.size() / 2], lead = sorted.back() - background;
  std::vector<float> ink(luma.size(), 0.0f);
  if (lead < 30) return ink;
  for (size_t k = 0; k < luma.size(); k++) ink[k] = std::max(0, luma[k] - background) / (float)lead;
  return ink;
}

}  // namespace

std::string ReadGlyphs(const Picture &p, const Picture &sheet, int x, int y, int cellWidth,
                       int cellHeight, int count, int minInk) {
  // A glyph pixel over faint ink costs this much, so a glyph with strokes
  // the cell lacks loses to one without them; strokes drawn faintly still
  // count for the glyph that has them.
  const float faint = 0.15f;
  std::vector<std::vector<bool>> glyphs;
  for (int c = 32; c < 127; c++) glyphs.push_back(GlyphInk(sheet, c, cellWidth, cellHeight));
  std::string text;
  for (int n = 0; n < count; n++) {
    const std::vector<float> cell = CellInk(p, x + n * cellWidth, y, cellWidth, cellHeight, minInk);
    int best = 0;
    float bestScore = 0;
    for (size_t g = 0; g < glyphs.size(); g++) {
      float score = 0;
      for (size_t k = 0; k < cell.size(); k++) score += glyphs[g][k] ? cell[k] - faint : -cell[k];
      if (g == 0 || score > bestScore) {
        bestScore = score;
        best = (int)g;
      }
    }
    text += (char)(32 + best);
  }
  return text;
}

std::string ReadText(const Picture &p, int x, int y, int cellWidth, int cellHeight, int count) {
  static Picture sheet;
  static const bool loaded = LoadCharSheet(&sheet);
  return loaded ? ReadGlyphs(p, sheet, x, y, cellWidth, cellHeight, count, 80) : "";
}

}  // namespace scene
