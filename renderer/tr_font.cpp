// Prebuilt fonts: "fonts/<name>_<size>.dat" read into the caller's record,
// glyph shaders registered, up to ten fonts remembered.
#include <cstring>

#include "core/strings.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_import.h"
#include "renderer/tr_init.h"

namespace {

// Loads a font record from disk once and serves later requests for the same name and size from
// memory. RE_RegisterFont builds the file name, searches the registry, and otherwise decodes the
// file into the caller's record, registers glyph shaders and stores a copy. R_ForgetFonts empties
// the registry by resetting its count.
enum { MAX_FONTS = 10 };

struct fontRegistry_t {
  fontInfo_t fonts[MAX_FONTS];
  int numFonts;
};
fontRegistry_t fontReg;

template <typename T>
T ReadLE(const byte *p) {
  // Copying through memcpy allows reads from unaligned file offsets; the bytes are not swapped.
  T v;
  memcpy(&v, p, sizeof(v));
  return v;
}

}  // namespace

void R_ForgetFonts(void) { fontReg.numFonts = 0; }

void RE_RegisterFont(const char *fontName, int pointSize, fontInfo_t *font) {
  R_FlushCommandList();
  if (fontReg.numFonts == MAX_FONTS) {
    ri.Printf(PRINT_ALL, "RE_RegisterFont: Too many fonts registered already.\n");
    return;
  }
  if (pointSize <= 0) pointSize = 12;
  char name[1024];
  // The full path is also the lookup key, so size 0 and size 12 share one "_12.dat" entry.
  Com_sprintf(name, sizeof(name), "fonts/%s_%i.dat", fontName, pointSize);
  for (int i = 0; i < fontReg.numFonts; i++) {
    if (!Xs_stricmp(name, fontReg.fonts[i].name)) {
      memcpy(font, &fontReg.fonts[i], sizeof(fontInfo_t));
      return;
    }
  }
  // With no buffer this just asks for the length. A file of another size is refused before the
  // caller's record is touched.
  if (ri.ReadFile(name, nullptr) != (int)sizeof(fontInfo_t)) {
    ri.Printf(PRINT_DEVELOPER, "RE_RegisterFont: FreeType code not available\n");
    return;
  }
  void *buffer = nullptr;
  // the file may have changed between the two reads
  if (ri.ReadFile(name, &buffer) != (int)sizeof(fontInfo_t) || !buffer) {
    if (buffer) ri.FreeFile(buffer);
    ri.Printf(PRINT_DEVELOPER, "RE_RegisterFont: FreeType code not available\n");
    return;
  }
  const byte *p = static_cast<const byte *>(buffer);
  for (int i = 0; i < GLYPHS_PER_FONT; i++, p += sizeof(glyphInfo_t)) {
    glyphInfo_t &g = font->glyphs[i];
    for (int k = 0; k < GLYPH_METRICS; k++) g.metrics[k] = ReadLE<int32_t>(p + 4 * k);
    for (int k = 0; k < 4; k++) g.texCoords[k] = ReadLE<float>(p + 28 + 4 * k);
    g.glyph = ReadLE<int32_t>(p + 44);
    memcpy(g.shaderName, p + 48, sizeof(g.shaderName));
    g.shaderName[sizeof(g.shaderName) - 1] = 0;
  }
  // The glyph loop has moved p past the last glyph, to the scale.
  font->glyphScale = ReadLE<float>(p);
  ri.FreeFile(buffer);
  Xs_strncpyz(font->name, name, sizeof(font->name));
  for (int i = 0; i < GLYPHS_PER_FONT - 1; i++) {
    // Handles read from the file are replaced before the record is cached, so later hits return
    // the registered ones.
    font->glyphs[i].glyph = RE_RegisterShaderNoMip(font->glyphs[i].shaderName);
  }
  memcpy(&fontReg.fonts[fontReg.numFonts++], font, sizeof(fontInfo_t));
}
