// The renderer hunk: one block kept for the program's life that holds the
// MD3 and MDC files saved across a renderer restart, and their restoring
// by name at the next registration.
#include <cstdlib>
#include <cstring>

#include "core/cvar.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_import.h"
#include "renderer/tr_init.h"
#include "renderer/tr_model_local.h"
#include "renderer/tr_shader.h"

namespace {

// Before a restart, R_SaveModelsForReuse copies registry entries into rHunk.saved and MD3 and MDC
// lods into the block. R_RestoreCachedModel later finds an entry by name, copies its lods to the
// engine hunk and looks its shaders up again. R_Hunk_Begin must have reserved the block before
// lods are saved. Space is handed out by advancing rHunk.used and is given back all at once, not
// piece by piece.
enum { RENDERER_HUNK_SIZE = 0x1800000 };

struct rendererHunk_t {
  byte *base;
  int used;
  int max;
  // As long as the registry's own array, so the save loop fits without a bound check.
  model_t saved[MAX_MOD_KNOWN];
  int numSaved;
};
rendererHunk_t rHunk;

bool CachingModels() { return r_cache->integer && r_cacheModels->integer; }

// Copies the lods below numLods from one memory to another; an entry equal to
// the one above shares its copy.
void CopyLods(model_t *mod, void *(*alloc)(int)) {
  void *copies[MD3_MAX_LODS] = {};
  // Runs from the last lod down and keeps the old pointers in mod->data until the end, as sharing
  // is found by comparing them. With {A, B, B, B}, B is copied for lod 3 and shared by 2 and 1,
  // then A is copied for lod 0.
  for (int lod = MD3_MAX_LODS - 1; lod >= 0; lod--) {
    if (lod >= mod->numLods || !mod->data[lod]) {
      mod->data[lod] = nullptr;
      continue;
    }
    if (lod < MD3_MAX_LODS - 1 && mod->data[lod] == mod->data[lod + 1] && copies[lod + 1]) {
      copies[lod] = copies[lod + 1];
    } else {
      // Offsets inside a file are relative, so a plain byte copy needs no pointers mended.
      const int size = R_LodView(mod->data[lod]).ofsEnd;
      copies[lod] = alloc(size);
      memcpy(copies[lod], mod->data[lod], size);
    }
  }
  for (int lod = 0; lod < MD3_MAX_LODS; lod++) mod->data[lod] = copies[lod];
}

void *EngineHunk(int size) { return ri.HunkAlloc(size, 0); }

// Shader handles of a restored file belong to the previous renderer.
void RefreshShaderHandles(void *data) {
  const lodView_t lod = R_LodView(data);
  byte *surface = const_cast<byte *>(lod.firstSurface);
  for (int i = 0; i < lod.numSurfaces; i++) {
    surfaceView_t s = R_SurfaceView(surface);
    for (int k = 0; k < s.numShaders; k++) s.shaders[k].shaderIndex = R_SurfaceShaderHandle(s.shaders[k].name);
    surface += s.ofsEnd;
  }
}

}  // namespace

int R_SavedModelCount(void) { return rHunk.numSaved; }

void R_Hunk_Begin(void) {
  rHunk.used = 0;
  rHunk.max = RENDERER_HUNK_SIZE;
  if (!rHunk.base) {
    rHunk.base = static_cast<byte *>(calloc(1, RENDERER_HUNK_SIZE));
    if (!rHunk.base) R_Error(ERRK_DROP, "R_Hunk_Begin: reserve failed");
  }
}

void *R_Hunk_Alloc(int size) {
  if (!CachingModels()) return ri.HunkAlloc(size, 0);
  // Rounds up to a multiple of 32: 33 becomes 64.
  size = (size + 31) & ~31;
  // Compares with the space left instead of adding to used, so no sum can overflow.
  if (!rHunk.base || size > rHunk.max - rHunk.used) R_Error(ERRK_DROP, "R_Hunk_Alloc overflow");
  void *block = rHunk.base + rHunk.used;
  rHunk.used += size;
  return block;
}

void R_Hunk_Reset(void) {
  if (!rHunk.numSaved) return;
  if (!rHunk.base) R_Error(ERRK_DROP, "R_Hunk_Reset called without a membase!");
  rHunk.numSaved = 0;
  rHunk.used = 0;
}

void R_Hunk_Free(void) {
  free(rHunk.base);
  rHunk.base = nullptr;
  rHunk.used = 0;
  rHunk.numSaved = 0;
}

void R_SaveModelsForReuse(void) {
  if (!CachingModels()) return;
  R_Hunk_Reset();
  rHunk.numSaved = 0;
  for (int i = 1; i < modelReg.numModels; i++) {
    const model_t *mod = modelReg.models[i];
    if (mod->type != MT_MD3 && mod->type != MT_MDC && mod->type != MT_MDM && mod->type != MT_MDX) continue;
    model_t &saved = rHunk.saved[rHunk.numSaved++];
    saved = *mod;
    if (mod->type == MT_MD3 || mod->type == MT_MDC) {
      CopyLods(&saved, R_Hunk_Alloc);
    } else {
      // MDM and MDX entries are kept without their data; a restore sends them back to the file.
      memset(saved.data, 0, sizeof(saved.data));
    }
  }
}

int R_RestoreCachedModel(const char *name, model_t *mod) {
  if (!r_cacheModels->integer || !rHunk.numSaved) return 0;
  for (int i = 0; i < rHunk.numSaved; i++) {
    model_t &saved = rHunk.saved[i];
    if (strncmp(saved.name, name, MAX_QPATH)) continue;
    const int index = mod->index;
    *mod = saved;
    // The saved index is from the old registry; the slot being filled keeps its own.
    mod->index = index;
    switch (saved.type) {
      case MT_MD3:
      case MT_MDC:
        if (!CachingModels()) ri.Printf(PRINT_ALL, "FIXME: unexpected R_CacheModelFree call (r_cache 0)\n");
        CopyLods(mod, EngineHunk);
        for (int lod = 0; lod < MD3_MAX_LODS; lod++) {
          // Shared lods are neighbours, so comparing with the one before refreshes each copy once.
          if (mod->data[lod] && (lod == 0 || mod->data[lod] != mod->data[lod - 1])) RefreshShaderHandles(mod->data[lod]);
        }
        break;
      case MT_MDS:
      case MT_MDM:
      case MT_MDX:
        // loaded again from its file
        memset(mod->data, 0, sizeof(mod->data));
        mod->dataSize = 0;
        return 0;
      default:
        break;
    }
    // Wiped so that one saved entry is restored once.
    saved.type = MT_BAD;
    saved.name[0] = 0;
    return 1;
  }
  return 0;
}
