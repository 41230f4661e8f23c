// Shaders across registrations (backup, revival, purge, the "shader.cache"
// preload list), remapping and the "shaderlist" command.
#include <cstdlib>
#include <cstring>

#include "core/cvar.h"
#include "core/strings.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_tess.h"

namespace {

// Carries shaders over from one registration to the next, redirects one shader name to another,
// and prints the shader table. A backup copies the table pointers, not the shaders, and then
// purges the copies that are tied to a level; a later purge with all set drops whatever remains.
// Backup happens only while both cache settings are on, and the same test decides whether a purge
// frees the records or merely unlinks them. Remapping works on the live hash table and leaves a
// pointer in the old shader.
bool CachedShaders() { return r_cache->integer && r_cacheShaders->integer; }

// Stages and animation frames are both packed from the front, so the first null ends each search.
bool UsesInternalImage(const shader_t *sh) {
  for (int i = 0; i < MAX_SHADER_STAGES && sh->stages[i]; i++) {
    for (const textureBundle_t &b : sh->stages[i]->bundle) {
      for (int f = 0; f < MAX_IMAGE_ANIMATIONS && b.image[f]; f++) {
        if (b.image[f]->name[0] == '*') return true;
      }
    }
  }
  return false;
}

// Frees from the inside out, since the modifier blocks are reached through the stages and the
// stages through the shader. Images are left alone.
void FreeShader(shader_t *sh) {
  for (int i = 0; i < MAX_SHADER_STAGES && sh->stages[i]; i++) {
    for (textureBundle_t &b : sh->stages[i]->bundle) {
      if (b.texMods) ri.Free(b.texMods);
    }
    ri.Free(sh->stages[i]);
  }
  ri.Free(sh);
}

// Registers name for a remap: the shader, or null when it is missing.
shader_t *RemapTarget(const char *name) {
  shader_t *sh = R_FindShaderByName(name);
  if (sh && !sh->defaultShader) return sh;
  // Handle 0 stands for a name that is too long or has no usable shader; the final test turns a
  // defaulted result into null.
  qhandle_t handle = 0;
  if (strlen(name) >= MAX_QPATH) {
    ri.Printf(PRINT_ALL, "Shader name exceeds MAX_QPATH\n");
  } else {
    sh = R_FindShader(name, 0, 1);
    handle = sh->defaultShader ? 0 : sh->index;
  }
  sh = R_GetShaderByHandle(handle);
  return sh && !sh->defaultShader ? sh : nullptr;
}

}  // namespace

void R_BackupShaders(void) {
  if (!CachedShaders()) return;
  // Queued commands may name shaders the purge below frees: run them first.
  R_FlushCommandList();
  // The live hash table shares these records and their next links, so once the purge has freed
  // some of them it must be reset before anyone walks it.
  memcpy(shaderReg.backupShaders, shaderReg.shaders, sizeof(shaderReg.shaders));
  memcpy(shaderReg.backupHashTable, shaderReg.hashTable, sizeof(shaderReg.hashTable));
  shaderReg.numBackupShaders = shaderReg.numShaders;
  R_PurgeBackupShaders(0);
}

void R_PurgeBackupShaders(int all) {
  if (all && !shaderReg.numBackupShaders) return;
  for (shader_t *&head : shaderReg.backupHashTable) {
    // link addresses the pointer that leads to the current shader, so removing the head of a chain
    // and removing from its middle are the same step.
    shader_t **link = &head;
    while (*link) {
      shader_t *sh = *link;
      // With all unset, a shader is kept if its lightmap index is negative, it is not a sky and it
      // uses no '*' image: index -1 can stay, index 0 goes.
      if (!(all || sh->lightmapIndex >= 0 || sh->isSky || UsesInternalImage(sh))) {
        link = &sh->next;
        continue;
      }
      *link = sh->next;
      shaderReg.numBackupShaders--;
      // The slot is cleared only if it still names this shader. This must come before the free,
      // which ends the life of sh->index.
      if (sh->index >= 0 && sh->index < MAX_SHADERS && shaderReg.backupShaders[sh->index] == sh) {
        shaderReg.backupShaders[sh->index] = nullptr;
      }
      if (CachedShaders()) FreeShader(sh);
    }
  }
}

// Each whitespace-separated name of the file is registered as an entity
// shader (lightmap index -1, the kind kept across levels); longer names than
// a shader name can hold are passed over.
void R_PreloadCachedShaders(void) {
  R_ReadPreloadList("shader.cache", [](const char *token, const char **) {
    if (strlen(token) >= MAX_QPATH) return;
    char name[MAX_QPATH];  // the token's buffer is reused by the script parser
    Xs_strncpyz(name, token, sizeof(name));
    R_FindShader(name, LIGHTMAP_NONE, 1);
  });
}

void R_RemapShader(const char *oldName, const char *newName, const char *timeOffset) {
  shader_t *old = RemapTarget(oldName);
  if (!old) {
    ri.Printf(PRINT_WARNING, "WARNING: R_RemapShader: shader %s not found\n", oldName);
    return;
  }
  shader_t *target = RemapTarget(newName);
  if (!target) {
    ri.Printf(PRINT_WARNING, "WARNING: R_RemapShader: new shader %s not found\n", newName);
    return;
  }
  char stripped[MAX_QPATH];
  Com_StripExtensionBounded(oldName, stripped, sizeof(stripped));
  // One name can have several records, for instance with different lightmap indexes, and all of
  // them sit in this chain. Remapping a name to itself clears the redirect on the target record.
  for (shader_t *sh = shaderReg.hashTable[R_ShaderNameHash(stripped)]; sh; sh = sh->next) {
    if (!Xs_stricmp(sh->name, stripped)) sh->remappedShader = sh == target ? nullptr : target;
  }
  // The offset is stored on the target, so it also affects surfaces that use that shader directly.
  // Text that is not a number gives 0.
  if (timeOffset) target->timeOffset = static_cast<float>(atof(timeOffset));
}

void R_ShaderList_f(void) {
  ri.Printf(PRINT_ALL, "-----------------------\n");
  // Any argument at all switches the listing to sorted order.
  const bool sorted = ri.Argc() > 1;
  for (int i = 0; i < shaderReg.numShaders; i++) {
    const shader_t *sh = sorted ? shaderReg.sortedShaders[i] : shaderReg.shaders[i];
    ri.Printf(PRINT_ALL, "%i ", sh->numUnfoggedPasses);
    ri.Printf(PRINT_ALL, sh->lightmapIndex >= 0 ? "L " : "  ");
    if (sh->multitextureEnv == 0x104) {
      ri.Printf(PRINT_ALL, "MT(a) ");
    } else if (sh->multitextureEnv == 0x2100) {
      ri.Printf(PRINT_ALL, "MT(m) ");
    } else if (sh->multitextureEnv == 0x2101) {
      ri.Printf(PRINT_ALL, "MT(d) ");
    } else {
      ri.Printf(PRINT_ALL, "      ");
    }
    ri.Printf(PRINT_ALL, sh->explicitlyDefined ? "E " : "  ");
    // Shows the choice made by ChooseStageIterator, recognised by comparing function pointers.
    if (sh->optimalStageIteratorFunc == RB_StageIteratorGeneric) {
      ri.Printf(PRINT_ALL, "gen ");
    } else if (sh->optimalStageIteratorFunc == RB_StageIteratorSky) {
      ri.Printf(PRINT_ALL, "sky ");
    } else if (sh->optimalStageIteratorFunc == RB_StageIteratorLightmappedMultitexture) {
      ri.Printf(PRINT_ALL, "lmmt");
    } else if (sh->optimalStageIteratorFunc == RB_StageIteratorVertexLitTexture) {
      ri.Printf(PRINT_ALL, "vlt ");
    } else {
      ri.Printf(PRINT_ALL, "    ");
    }
    ri.Printf(PRINT_ALL, sh->defaultShader ? ": %s (DEFAULTED)\n" : ": %s\n", sh->name);
  }
  ri.Printf(PRINT_ALL, "%i total shaders\n", shaderReg.numShaders);
  ri.Printf(PRINT_ALL, "------------------\n");
}
