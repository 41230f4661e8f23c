// Font records filled by the renderer's font registration in the module's
// memory; the font files "fonts/<name>_<size>.dat" have the same layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interfaces/basic_types.h"

enum { GLYPHS_PER_FONT = 256, GLYPH_METRICS = 7, MAX_FONT_SHADER_NAME = 32 };

struct glyphInfo_t {
  int32_t metrics[GLYPH_METRICS];  // copied unchanged from the file
  float texCoords[4];
  qhandle_t glyph;
  char shaderName[MAX_FONT_SHADER_NAME];
};
static_assert(sizeof(glyphInfo_t) == 80, "glyphInfo_t layout");
static_assert(offsetof(glyphInfo_t, glyph) == 44, "glyphInfo_t layout");

struct fontInfo_t {
  glyphInfo_t glyphs[GLYPHS_PER_FONT];
  float glyphScale;
  char name[MAX_QPATH];
};
static_assert(sizeof(fontInfo_t) == 20548, "fontInfo_t layout");
static_assert(offsetof(fontInfo_t, glyphScale) == 20480, "fontInfo_t layout");
