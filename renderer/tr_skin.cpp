// Skins: registration and parsing of skin files, the part-model lookup, the
// brush-surface shader query and "skinlist".
#include <cstring>

#include "core/strings.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_console.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_init.h"
#include "renderer/tr_model.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_skin.h"
#include "renderer/tr_world.h"

// Keeps a table of skins in which the handle is the index and slot 0 is the default skin.
// R_StartSkins must fill slot 0 before handles are looked up. RE_RegisterSkin reads a file through
// R_SkinTokenParse and sorts its entries by name prefix into part models and surface shaders,
// which RE_GetSkinModel and R_SkinForHandle later serve. RE_GetShaderFromModel stands apart and
// asks a brush model, not the table.
skinRegistry_t skinReg;

namespace {

// The signed cast makes bytes from 0x80 up negative, so they count as blanks too.
bool Blank(char c) { return c != 0 && (signed char)c <= ' '; }

// Skips blanks and comments; false at the end of the text.
bool SkipBlanksAndComments(const char **text) {
  const char *p = *text;
  for (;;) {
    while (Blank(*p)) p++;
    // Stops on the newline, which the next round skips as a blank.
    if (p[0] == '/' && p[1] == '/') {
      while (*p && *p != '\n') p++;
      continue;
    }
    if (p[0] == '/' && p[1] == '*') {
      p += 2;
      while (*p && !(p[0] == '*' && p[1] == '/')) p++;
      // An unclosed comment ends at the terminator, and the test keeps p from stepping past it.
      if (*p) p += 2;
      continue;
    }
    break;
  }
  *text = p;
  return *p != 0;
}

// The zero fill gives new skins empty counts and null pointers, which the registration code relies
// on.
void *SkinAlloc(int size) {
  void *block = ri.HunkAlloc(size, 1);
  memset(block, 0, size);
  return block;
}

bool HasPrefix(const char *token, const char *prefix) {
  return !Xs_strnicmp(token, prefix, (int)strlen(prefix));
}

}  // namespace

// Returns an empty string for a null or exhausted text, and also for "" or a comma at the cursor.
// The comma itself is not consumed: from "body,x" the token is "body" and the cursor rests on the
// comma, which the caller must step over. Copy the token before the next call overwrites it.
const char *R_SkinTokenParse(const char **text) {
  static char token[1024];
  token[0] = 0;
  if (!*text) return token;
  if (!SkipBlanksAndComments(text)) return token;
  const char *p = *text;
  int len = 0;
  if (*p == '"') {
    p++;
    while (*p && *p != '"') {
      // A quoted token that is too long is cut to 1023 characters while the cursor still moves to
      // the closing quote.
      if (len < (int)sizeof(token) - 1) token[len++] = *p;
      p++;
    }
    if (*p == '"') p++;
    token[len] = 0;
    *text = p;
    return token;
  }
  while (*p && !((signed char)*p <= ' ') && *p != ',') {
    if (len < (int)sizeof(token)) token[len] = *p;
    len++;
    p++;
  }
  // An unquoted token of 1024 characters or more comes back empty instead of cut.
  token[len < (int)sizeof(token) ? len : 0] = 0;
  *text = p;
  return token;
}

// A bad handle gives the default skin, so callers need no null test once R_StartSkins has run.
skin_t *R_SkinForHandle(qhandle_t handle) {
  if (handle < 1 || handle >= skinReg.numSkins) return skinReg.skins[0];
  return skinReg.skins[handle];
}

// Resets the count to one, so earlier handles fall back to the default skin. The default shader
// must exist by now, because its pointer is copied here.
void R_StartSkins(void) {
  skinReg.numSkins = 1;
  skin_t *skin = static_cast<skin_t *>(SkinAlloc(sizeof(skin_t)));
  skinReg.skins[0] = skin;
  Xs_strncpyz(skin->name, "<default skin>", sizeof(skin->name));
  skin->numSurfaces = 1;
  skin->surfaces[0] = static_cast<skinSurface_t *>(SkinAlloc(sizeof(skinSurface_t)));
  skin->surfaces[0]->shader = shaderReg.defaultShader;
}

// Returns 0 for failure, which is also the handle of the default skin.
qhandle_t RE_RegisterSkin(const char *name) {
  if (!name || !name[0]) {
    ri.Printf(PRINT_ALL, "Empty name passed to RE_RegisterSkin\n");
    return 0;
  }
  if (strlen(name) >= MAX_QPATH) {
    ri.Printf(PRINT_ALL, "Skin name exceeds MAX_QPATH\n");
    return 0;
  }
  for (int h = 1; h < skinReg.numSkins; h++) {
    // Names match without regard to case. A skin already found to have no surfaces gives 0 again
    // without reading its file.
    if (!Xs_stricmp(skinReg.skins[h]->name, name)) return skinReg.skins[h]->numSurfaces ? h : 0;
  }
  if (skinReg.numSkins == MAX_SKINS) {
    ri.Printf(PRINT_WARNING, "WARNING: RE_RegisterSkin( '%s' ) MAX_SKINS hit\n", name);
    return 0;
  }
  R_FlushCommandList();
  char *text = nullptr;
  // A missing file takes no slot, so a later call with the same name tries the disk again.
  if (ri.ReadFile(name, reinterpret_cast<void **>(&text)) < 0 || !text) return 0;

  const int handle = skinReg.numSkins++;
  skin_t *skin = static_cast<skin_t *>(SkinAlloc(sizeof(skin_t)));
  skinReg.skins[handle] = skin;
  Xs_strncpyz(skin->name, name, sizeof(skin->name));

  const char *cursor = text;
  for (;;) {
    char written[MAX_QPATH], surfName[MAX_QPATH];
    Xs_strncpyz(written, R_SkinTokenParse(&cursor), sizeof(written));
    // Any empty name ends the parse, not just the end of the text.
    if (!written[0]) break;
    Xs_strncpyz(surfName, written, sizeof(surfName));
    Xs_strlwr(surfName);
    if (*cursor == ',') cursor++;
    // Tag entries are read as a name and a comma with no value, so no second token is taken.
    if (HasPrefix(surfName, "tag_")) continue;
    if (HasPrefix(surfName, "md3_")) {
      // The result points into the tokenizer's static buffer and must be copied before the next
      // round parses again.
      const char *modelName = R_SkinTokenParse(&cursor);
      // entries beyond the record's room are read and dropped
      if (skin->numModels == MAX_SKIN_MODELS) continue;
      skinModel_t *m = static_cast<skinModel_t *>(SkinAlloc(sizeof(skinModel_t)));
      Xs_strncpyz(m->type, written, sizeof(m->type));
      m->hash = (int32_t)Com_StringHash(m->type, sizeof(m->type));
      Xs_strncpyz(m->model, modelName, sizeof(m->model));
      skin->models[skin->numModels++] = m;
      continue;
    }
    const char *shaderName = R_SkinTokenParse(&cursor);
    // The shader name has already been read, so a dropped entry leaves the cursor at the next one.
    if (skin->numSurfaces == MAX_SKIN_SURFACES) continue;
    skinSurface_t *surf = static_cast<skinSurface_t *>(SkinAlloc(sizeof(skinSurface_t)));
    Xs_strncpyz(surf->name, surfName, sizeof(surf->name));
    surf->hash = (int32_t)Com_StringHash(surf->name, sizeof(surf->name));
    surf->shader = R_FindShader(shaderName, LIGHTMAP_NONE, 1);
    skin->surfaces[skin->numSurfaces++] = surf;
  }
  ri.FreeFile(text);
  // A file with part models alone gives 0, though its slot stays taken.
  return skin->numSurfaces ? handle : 0;
}

// Returns 1 and fills name, which needs room for MAX_QPATH characters; on 0 name is left as it
// was. The first matching entry wins.
int RE_GetSkinModel(qhandle_t skinHandle, const char *type, char *name) {
  if (skinHandle < 1 || skinHandle >= skinReg.numSkins || !type) return 0;
  const skin_t *skin = skinReg.skins[skinHandle];
  const int32_t hash = (int32_t)Com_StringHash(type, (int)strlen(type));
  for (int i = 0; i < skin->numModels; i++) {
    const skinModel_t *m = skin->models[i];
    // The hash rejects most entries cheaply, and the name comparison settles collisions.
    if (m->hash != hash || Xs_stricmp(m->type, type)) continue;
    Xs_strncpyz(name, m->model, MAX_QPATH);
    return 1;
  }
  return 0;
}

qhandle_t RE_GetShaderFromModel(qhandle_t modelHandle, int surfaceIndex) {
  const model_t *mod = R_ModelForHandle(modelHandle);
  if (mod->type != MT_BRUSH || !mod->data[0]) return 0;
  const brushModel_t *bm = static_cast<const brushModel_t *>(mod->data[0]);
  if (!bm->firstSurface || bm->numSurfaces <= 0) return 0;
  // An index out of range picks the first surface instead of failing.
  if (surfaceIndex < 0 || surfaceIndex >= bm->numSurfaces) surfaceIndex = 0;
  const shader_t *sh = bm->firstSurface[surfaceIndex].shader;
  if (!sh) return 0;
  // A negative lightmap index means the shader can be handed out as it is; others are looked up
  // again without a lightmap.
  if (sh->lightmapIndex < 0) return sh->index;
  const image_t *image = R_FindImage(sh->name);
  shader_t *vertexLit = R_FindShader(sh->name, LIGHTMAP_NONE, image ? image->mipmap : 1);
  // This changes the registered shader itself, so other users of the same shader see the new
  // colour source as well.
  if (vertexLit->stages[0]) vertexLit->stages[0]->rgbGen = CGEN_LIGHTING_DIFFUSE;
  return vertexLit->index;
}

void R_SkinList_f(void) {
  ri.Printf(PRINT_ALL, "------------------\n");
  for (int h = 0; h < skinReg.numSkins; h++) {
    const skin_t *skin = skinReg.skins[h];
    ri.Printf(PRINT_ALL, "%3i:%s\n", h, skin->name);
    for (int i = 0; i < skin->numSurfaces; i++) {
      ri.Printf(PRINT_ALL, "       %s = %s\n", skin->surfaces[i]->name,
                skin->surfaces[i]->shader ? skin->surfaces[i]->shader->name : "");
    }
  }
  ri.Printf(PRINT_ALL, "------------------\n");
}
