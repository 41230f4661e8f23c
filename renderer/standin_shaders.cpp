// Stand-in shader registry: a shader is one image drawn with the 2D blend.
// Shader 0 is the default shader; a name is found as an image of that name
// ("white" is the white image). The shader registry proper replaces it.
#include <cstring>

#include "core/strings.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"

namespace {

enum { MAX_STANDIN_SHADERS = 1024 };

shader_t r_shaders[MAX_STANDIN_SHADERS];
int r_numShaders;

qhandle_t R_RegisterStandInShader(const char *name) {
  if (strlen(name) >= MAX_QPATH) {
    ri.Printf(PRINT_ALL, "Shader name exceeds MAX_QPATH\n");
    return 0;
  }
  for (int i = 1; i < r_numShaders; i++) {
    if (!Xs_stricmp(r_shaders[i].name, name)) return i;
  }
  image_t *image = !Xs_stricmp(name, "white") ? tr.whiteImage : R_FindImage(name);
  if (!image || r_numShaders == MAX_STANDIN_SHADERS) return 0;
  shader_t *sh = &r_shaders[r_numShaders];
  memset(sh, 0, sizeof(*sh));
  Xs_strncpyz(sh->name, name, sizeof(sh->name));
  sh->index = sh->sortedIndex = r_numShaders;
  sh->image = image;
  return r_numShaders++;
}

}  // namespace

void R_InitShaders(void) {
  memset(r_shaders, 0, sizeof(r_shaders));
  Xs_strncpyz(r_shaders[0].name, "<default>", sizeof(r_shaders[0].name));
  r_shaders[0].defaultShader = 1;
  r_shaders[0].image = tr.defaultImage;
  r_numShaders = 1;
}

shader_t *R_GetShaderByHandle(qhandle_t handle) {
  if (handle < 0 || handle >= r_numShaders) {
    ri.Printf(PRINT_DEVELOPER, "R_GetShaderByHandle: out of range hShader '%d'\n", handle);
    return &r_shaders[0];
  }
  return &r_shaders[handle];
}

qhandle_t RE_RegisterShader(const char *name) { return R_RegisterStandInShader(name); }
qhandle_t RE_RegisterShaderNoMip(const char *name) { return R_RegisterStandInShader(name); }
