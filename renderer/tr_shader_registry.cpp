// The shader registry: finding, building and storing shaders by name and
// lightmap index; handles, the sorted list and the name hash.
#include <cstring>

#include "core/cvar.h"
#include "core/strings.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_shader_text.h"
#include "renderer/tr_state.h"

// Finds shaders by name and lightmap index, and builds them when they are not there yet.
// R_FindShader searches the live hash table, then the backup table, and last fills shaderBuild
// from a script or a plain image and passes it to FinishShader. GeneratePermanentShader copies
// that build state into lasting memory and enters it in the lists. A handle is the fixed position
// in shaders, while sortedIndex changes as shaders are added, so surfaces already queued must be
// renumbered. R_InitShaders has to run first, because failed lookups return the default shader.
shaderRegistry_t shaderReg;

namespace {

enum { GL_REPEAT_MODE = 0x2901, MAX_LIGHTMAPS = 256 };

// Entries below numLightmaps may be null: the number is the highest index set plus one, not how
// many are loaded.
image_t *lightmaps[MAX_LIGHTMAPS];
int numLightmaps;

bool CachedShaders() { return r_cache->integer && r_cacheShaders->integer; }

// Returns zeroed memory, from ri.Malloc if both cache settings are on and from the hunk otherwise.
void *ShaderAlloc(int size) {
  void *block = CachedShaders() ? ri.Malloc(size) : ri.HunkAlloc(size, 1);
  memset(block, 0, size);
  return block;
}

// Extension stripped, '\' turned into '/', at most MAX_QPATH - 1 characters.
void CanonicalName(const char *name, char *out) {
  Com_StripExtensionBounded(name, out, MAX_QPATH);
  for (char *p = out; *p; p++) {
    if (*p == '\\') *p = '/';
  }
}

// Expects a canonical name. The lightmap index is part of the key, so one name can have several
// shaders in the same chain.
shader_t *FindInChain(shader_t *const *table, const char *name, int lightmapIndex) {
  for (shader_t *sh = table[R_ShaderNameHash(name)]; sh; sh = sh->next) {
    if (sh->lightmapIndex == lightmapIndex && !Xs_stricmp(sh->name, name)) return sh;
  }
  return nullptr;
}

// Stage and image lists end at their first null. One image that cannot be revived fails the
// shader, though images handled before it stay revived.
bool StageImagesRevive(const shader_t *sh) {
  for (int i = 0; i < MAX_SHADER_STAGES && sh->stages[i]; i++) {
    for (const textureBundle_t &b : sh->stages[i]->bundle) {
      for (int f = 0; f < MAX_IMAGE_ANIMATIONS && b.image[f]; f++) {
        if (!R_ReviveSavedImage(b.image[f])) return false;
      }
    }
  }
  return true;
}

// Moves a shader from the backup tables to the live ones without parsing its script again. Shaders
// with a real lightmap (index 0 or above) are not taken from the backup. A null result sends
// R_FindShader on to a normal build.
shader_t *ReviveBackupShader(const char *name, int lightmapIndex) {
  if (lightmapIndex >= 0 || !r_cacheShaders->integer || shaderReg.numBackupShaders <= 0) {
    return nullptr;
  }
  const int hash = R_ShaderNameHash(name);
  // link addresses the pointer that leads to sh, so unlinking works the same for the chain's head
  // and its middle.
  shader_t **link = &shaderReg.backupHashTable[hash];
  for (shader_t *sh = *link; sh; link = &sh->next, sh = sh->next) {
    if (sh->lightmapIndex != lightmapIndex || Xs_stricmp(sh->name, name)) continue;
    if (shaderReg.numShaders == MAX_SHADERS) {
      ri.Printf(PRINT_WARNING, "WARNING: R_FindCachedShader - MAX_SHADERS hit\n");
      return nullptr;
    }
    // Tested before anything is unlinked, so a refusal leaves the backup chain whole.
    if (sh->isSky || !StageImagesRevive(sh)) return nullptr;
    *link = sh->next;
    shaderReg.numBackupShaders--;
    // The old slot must be cleared while sh->index still holds the backup position; it is
    // overwritten below.
    if (sh->index >= 0 && sh->index < MAX_SHADERS && shaderReg.backupShaders[sh->index] == sh) {
      shaderReg.backupShaders[sh->index] = nullptr;
    }
    sh->next = shaderReg.hashTable[hash];
    shaderReg.hashTable[hash] = sh;
    sh->index = sh->sortedIndex = shaderReg.numShaders;
    shaderReg.shaders[shaderReg.numShaders] = sh;
    shaderReg.sortedShaders[shaderReg.numShaders] = sh;
    shaderReg.numShaders++;
    sh->remappedShader = nullptr;
    // Needs the shader at the end of both lists, where it was just placed.
    R_SortNewShader();
    return sh;
  }
  return nullptr;
}

// A non-negative lightmap index whose lightmap cannot be had becomes -3.
int CheckLightmap(int lightmapIndex) {
  if (lightmapIndex < 0) return lightmapIndex;
  if (lightmapIndex < numLightmaps && lightmaps[lightmapIndex]) return lightmapIndex;
  const char *mapName = R_WorldMapName();
  // Without a world, or past the table's end, the shader falls back to vertex lighting.
  if (!mapName || lightmapIndex >= MAX_LIGHTMAPS) return LIGHTMAP_BY_VERTEX;
  R_FlushCommandList();
  char path[MAX_QPATH];
  // Index 7 asks for lm_0007.tga under the map's name.
  Com_sprintf(path, sizeof(path), "%s/lm_%04d.tga", mapName, lightmapIndex);
  image_t *image = R_FindOrLoadImage(path, 0, 0, GL_ClampWrapMode(), 1);
  // The failure is not recorded, so a later request tries to load the file again.
  if (!image) return LIGHTMAP_BY_VERTEX;
  lightmaps[lightmapIndex] = image;
  if (numLightmaps < lightmapIndex + 1) numLightmaps = lightmapIndex + 1;
  return lightmapIndex;
}

// Builds one or two stages for a shader that has only an image, with the layout chosen by lightmap
// index. For a real lightmap, the index must have passed CheckLightmap, since the table entry is
// used without a test.
void DefaultStages(image_t *image) {
  shader_t &sh = shaderBuild.shader;
  shaderStage_t *st = shaderBuild.stages;
  // A cull type set by the script wins over the implicit one.
  if (shaderBuild.implicitCullType && !sh.cullType) sh.cullType = shaderBuild.implicitCullType;
  const int implicit = static_cast<int>(shaderBuild.implicitStateBits);
  st[0].active = 1;
  st[0].bundle[0].image[0] = image;
  if (sh.lightmapIndex == LIGHTMAP_2D) {
    st[0].rgbGen = CGEN_VERTEX;
    st[0].alphaGen = AGEN_SKIP;
    st[0].stateBits = GLSTATE_NO_DEPTH_TEST | GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA;
  } else if (sh.lightmapIndex == LIGHTMAP_BY_VERTEX || sh.lightmapIndex == LIGHTMAP_WHITEIMAGE) {
    st[0].rgbGen = CGEN_EXACT_VERTEX;
    st[0].alphaGen = AGEN_SKIP;
    st[0].stateBits = implicit;
  } else if (sh.lightmapIndex == LIGHTMAP_NONE) {
    st[0].rgbGen = CGEN_LIGHTING_DIFFUSE;
    st[0].stateBits = implicit;
  } else if (implicit & (GLSTATE_ALPHA_BITS | 0xFF)) {
    st[0].rgbGen = CGEN_IDENTITY;
    st[0].stateBits = implicit;
    st[1].active = 1;
    st[1].bundle[0].image[0] = lightmaps[sh.lightmapIndex];
    st[1].bundle[0].isLightmap = 1;
    st[1].rgbGen = CGEN_IDENTITY;
    // The lightmap multiplies what is on screen, and the equal depth test confines it to pixels
    // the image pass wrote.
    st[1].stateBits = GLSTATE_DEPTH_EQUAL | GLSTATE_DEPTH_WRITE | GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_ZERO;
  } else {
    // An opaque image can go second: the lightmap is laid down and the image multiplied in, so
    // light 0.5 and texture 0.8 give 0.4. This replaces the image set in stage 0 above.
    st[0].bundle[0].image[0] = lightmaps[sh.lightmapIndex];
    st[0].bundle[0].isLightmap = 1;
    st[0].rgbGen = CGEN_IDENTITY;
    st[0].stateBits = GLSTATE_DEPTH_WRITE;
    st[1].active = 1;
    st[1].bundle[0].image[0] = image;
    st[1].rgbGen = CGEN_IDENTITY;
    st[1].stateBits = GLSTATE_DEPTH_WRITE | GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_ZERO;
  }
}

shader_t *BuildFromImage(const char *requested, const char *imageName, int mipRawImage) {
  shader_t &sh = shaderBuild.shader;
  char path[MAX_QPATH];
  Xs_strncpyz(path, imageName, sizeof(path));
  const char *slash = strrchr(path, '/');
  // Only the part after the last slash is searched for a dot, so "a.b/wall" still becomes
  // "a.b/wall.tga", while "wall.jpg" stays as it is.
  if (!strchr(slash ? slash : path, '.')) Com_AddDefaultExtension(path, sizeof(path), ".tga");
  int wrap = GL_REPEAT_MODE;
  if (!mipRawImage) {
    sh.noMipMaps = 1;
    sh.noPicMip = 1;
    wrap = GL_ClampWrapMode();
  }
  // The flags may also have been set by nomipmaps or nopicmip in an implicit script, so they are
  // read here and not derived from mipRawImage alone.
  image_t *image = R_FindOrLoadImage(path, !sh.noMipMaps, !sh.noPicMip, wrap, 0);
  if (!image) {
    ri.Printf(PRINT_WARNING, "WARNING: Couldn't find image for shader %s\n", requested);
    // The shader is still finished, but the mark makes R_RegisterShaderName return 0.
    sh.defaultShader = 1;
    return FinishShader();
  }
  DefaultStages(image);
  return FinishShader();
}

// Changes just the name and sort; the rest of shaderBuild is used as the previous build left it.
shader_t *BuildInternal(const char *name, float sort) {
  Xs_strncpyz(shaderBuild.shader.name, name, sizeof(shaderBuild.shader.name));
  shaderBuild.shader.sort = sort;
  return FinishShader();
}

}  // namespace

// Ignores case, slash direction and everything from the first dot, so names that compare equal
// share a chain. Weights grow with position: "ab" sums to 97*119 + 98*120 = 23303 and "ba" to
// 23302. The mask works as a modulo only while SHADER_HASH_SIZE is a power of two.
int R_ShaderNameHash(const char *name) {
  unsigned hash = 0;
  for (int i = 0; name[i] && name[i] != '.'; i++) {
    int c = name[i];
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c == '\\') c = '/';
    hash += static_cast<unsigned>(c) * static_cast<unsigned>(119 + i);
  }
  return static_cast<int>(hash & (SHADER_HASH_SIZE - 1));
}

// Forgets the pointers only; the images themselves are not released here.
void R_ClearLightmapImages(void) {
  memset(lightmaps, 0, sizeof(lightmaps));
  numLightmaps = 0;
}

void R_SetLightmapImage(int index, image_t *image) {
  if (index < 0 || index >= MAX_LIGHTMAPS) return;
  lightmaps[index] = image;
  if (numLightmaps < index + 1) numLightmaps = index + 1;
}

image_t *R_LightmapImage(int index) {
  // White is the neutral factor when a lightmap is multiplied in.
  return index >= 0 && index < numLightmaps && lightmaps[index] ? lightmaps[index] : tr.whiteImage;
}

void R_InitShaders(void) {
  R_ResetFogSlot();
  ri.Printf(PRINT_ALL, "Initializing Shaders\n");
  memset(shaderReg.hashTable, 0, sizeof(shaderReg.hashTable));
  shaderReg.numShaders = 0;
  memset(lightmaps, 0, sizeof(lightmaps));
  numLightmaps = 0;

  // Comes before any lookup, because R_FindShader and GeneratePermanentShader return this shader
  // when they have nothing else.
  R_ClearShaderBuild("<default>", LIGHTMAP_NONE);
  shaderBuild.stages[0].active = 1;
  shaderBuild.stages[0].bundle[0].image[0] = tr.defaultImage;
  shaderBuild.stages[0].stateBits = GLSTATE_DEPTH_WRITE;
  shaderReg.defaultShader = FinishShader();
  shaderReg.shadowShader = BuildInternal("<stencil shadow>", SS_STENCIL_SHADOW);

  // The scripts must be loaded before the named lookups below, which search their text.
  R_LoadShaderScripts();

  shaderReg.projectionShadowShader = R_FindShader("projectionShadow", LIGHTMAP_NONE, 1);
  shaderReg.flareShader = R_FindShader("flareShader", LIGHTMAP_NONE, 1);
  shaderReg.sunflareShader = R_FindShader("sunflare1", LIGHTMAP_NONE, 1);
  shaderReg.dlightShader = R_FindShader("dlightshader", LIGHTMAP_NONE, 1);
  if (r_cacheShaders->integer && !shaderReg.numBackupShaders) R_PreloadCachedShaders();
}

shader_t *R_FindShader(const char *name, int lightmapIndex, int mipRawImage) {
  if (!name || !name[0]) return shaderReg.defaultShader;
  // Done before the search, since a lightmap that cannot be had changes the key to -3.
  lightmapIndex = CheckLightmap(lightmapIndex);
  char stripped[MAX_QPATH];
  CanonicalName(name, stripped);
  if (shader_t *sh = FindInChain(shaderReg.hashTable, stripped, lightmapIndex)) return sh;
  if (shader_t *sh = ReviveBackupShader(stripped, lightmapIndex)) return sh;

  // Parsing adds to shaderBuild, so remains of the last shader must go first.
  R_ClearShaderBuild(stripped, lightmapIndex);
  const char *text = R_FindShaderText(stripped);
  if (text) {
    if (r_printShaders->integer) ri.Printf(PRINT_ALL, "*SHADER* %s\n", name);
    if (!ParseShader(&text)) {
      shaderBuild.shader.defaultShader = 1;
      return FinishShader();
    }
    // An empty implicitMap means the script gave its own stages or needs none.
    if (!shaderBuild.implicitMap[0]) return FinishShader();
    const char *imageName = strcmp(shaderBuild.implicitMap, "-") ? shaderBuild.implicitMap : name;
    char image[MAX_QPATH];
    Xs_strncpyz(image, imageName, sizeof(image));
    return BuildFromImage(name, image, mipRawImage);
  }
  // With no script the name itself is the image, passed on unstripped so that a given extension is
  // kept.
  return BuildFromImage(name, name, mipRawImage);
}

shader_t *GeneratePermanentShader(void) {
  if (shaderReg.numShaders == MAX_SHADERS) {
    ri.Printf(PRINT_WARNING, "WARNING: GeneratePermanentShader - MAX_SHADERS hit\n");
    return shaderReg.defaultShader;
  }
  shader_t *sh = static_cast<shader_t *>(ShaderAlloc(sizeof(shader_t)));
  *sh = shaderBuild.shader;
  // The copied pointers are cleared so that unused slots stay null and mark the end of the stage
  // list.
  memset(sh->stages, 0, sizeof(sh->stages));
  // Shaders sorted up to see-through are fogged with an equal pass; later ones get a fog pass only
  // if they carry the fog content bit.
  if (sh->sort <= SS_SEE_THROUGH) {
    sh->fogPass = FP_EQUAL;
  } else if (sh->contentFlags & 0x40) {
    sh->fogPass = FP_LE;
  } else {
    sh->fogPass = FP_NONE;
  }
  shaderReg.shaders[shaderReg.numShaders] = sh;
  shaderReg.sortedShaders[shaderReg.numShaders] = sh;
  sh->index = sh->sortedIndex = shaderReg.numShaders;
  shaderReg.numShaders++;
  for (int i = 0; i < sh->numUnfoggedPasses && i < MAX_SHADER_STAGES; i++) {
    const shaderStage_t &src = shaderBuild.stages[i];
    if (!src.active) break;
    shaderStage_t *stage = static_cast<shaderStage_t *>(ShaderAlloc(sizeof(shaderStage_t)));
    *stage = src;
    for (textureBundle_t &b : stage->bundle) {
      if (b.numTexMods <= 0) {
        b.texMods = nullptr;
        continue;
      }
      const int size = b.numTexMods * static_cast<int>(sizeof(texModInfo_t));
      texModInfo_t *mods = static_cast<texModInfo_t *>(ShaderAlloc(size));
      // The stage copy still points at the modifiers of the build state, which the next shader
      // reuses, so each bundle gets its own block.
      memcpy(mods, b.texMods, size);
      b.texMods = mods;
    }
    sh->stages[i] = stage;
  }
  R_SortNewShader();
  const int hash = R_ShaderNameHash(sh->name);
  sh->next = shaderReg.hashTable[hash];
  shaderReg.hashTable[hash] = sh;
  return sh;
}

// One step of an insertion sort for the shader just added at the end. Shaders with a greater sort
// move up one place. With sorts 3, 3, 9 and a new 3, the 9 moves to place 3 and the new one takes
// place 2, so equal sorts keep their order of arrival.
void R_SortNewShader(void) {
  shader_t *newShader = shaderReg.shaders[shaderReg.numShaders - 1];
  const float sort = newShader->sort;
  int i;
  for (i = shaderReg.numShaders - 2; i >= 0; i--) {
    if (shaderReg.sortedShaders[i]->sort <= sort) break;
    shaderReg.sortedShaders[i + 1] = shaderReg.sortedShaders[i];
    shaderReg.sortedShaders[i + 1]->sortedIndex++;
  }
  const int place = i + 1;
  // Queued keys hold sorted positions, so they must follow the same shift or they would draw with
  // a neighbouring shader.
  R_RenumberQueuedSurfaces(place);
  newShader->sortedIndex = place;
  shaderReg.sortedShaders[place] = newShader;
}

// Walks the frame's command list and adds 1 to each queued sorted index at or above place. The
// sizes used here must match those with which the commands were written, or the walk loses its
// position.
void R_RenumberQueuedSurfaces(int place) {
  if (!tr.frameData) return;
  const commandList_t &list = tr.frameData->commands;
  int offset = 0;
  while (offset + 4 <= list.used) {
    const byte *cursor = list.cmds + offset;
    int32_t code;
    memcpy(&code, cursor, sizeof(code));
    int size;
    switch (code) {
      case RCMD_COLOR: size = R_CommandSize(sizeof(rcmdColor_t)); break;
      case RCMD_PIC:
      case RCMD_PIC_ROTATED:
      case RCMD_PIC_GRADIENT: size = R_CommandSize(sizeof(rcmdPic_t)); break;
      case RCMD_POLYS_2D: size = R_CommandSize(sizeof(rcmdPolys2D_t)); break;
      case RCMD_VIEW_SURFACES: {
        size = R_CommandSize(sizeof(rcmdViewSurfaces_t));
        if (offset + size > list.used) return;
        const rcmdViewSurfaces_t *cmd = reinterpret_cast<const rcmdViewSurfaces_t *>(cursor);
        for (int k = 0; k < cmd->numSurfaces; k++) {
          uint32_t &key = cmd->surfaces[k].key;
          // Bits 18 to 30 of the key hold the 13-bit sorted index. With place 5, index 5 becomes 6
          // and index 4 stays; the other bits are kept.
          const int index = (key >> 18) & 0x1FFF;
          if (index >= place) key = (key & ~(0x1FFFu << 18)) | (static_cast<uint32_t>(index + 1) << 18);
        }
        break;
      }
      case RCMD_DRAW_BUFFER: size = R_CommandSize(sizeof(rcmdDrawBuffer_t)); break;
      case RCMD_SWAP: size = sizeof(int32_t); break;
      case RCMD_TO_TEXTURE: size = R_CommandSize(sizeof(rcmdToTexture_t)); break;
      case RCMD_FINISH: size = R_CommandSize(sizeof(int32_t)); break;
      // The length of an unknown command is not known, so the walk cannot go on.
      default: return;
    }
    offset += size;
  }
}

// Needs a non-null name. Returns 0 for a name that is too long and for a shader marked default, so
// callers see one failure value.
qhandle_t R_RegisterShaderName(const char *name, int lightmapIndex, int mipRawImage) {
  if (strlen(name) >= MAX_QPATH) {
    ri.Printf(PRINT_ALL, "Shader name exceeds MAX_QPATH\n");
    return 0;
  }
  shader_t *sh = R_FindShader(name, lightmapIndex, mipRawImage);
  return sh->defaultShader ? 0 : sh->index;
}

qhandle_t RE_RegisterShader(const char *name) { return R_RegisterShaderName(name, LIGHTMAP_2D, 1); }
qhandle_t RE_RegisterShaderNoMip(const char *name) {
  return R_RegisterShaderName(name, LIGHTMAP_2D, 0);
}

shader_t *R_GetShaderByHandle(qhandle_t handle) {
  if (handle < 0 || handle >= shaderReg.numShaders) {
    ri.Printf(PRINT_DEVELOPER, "R_GetShaderByHandle: out of range hShader '%d'\n", handle);
    return shaderReg.defaultShader;
  }
  return shaderReg.shaders[handle];
}

// Ignores the lightmap index and builds nothing: the first match in the chain is returned, which
// is the one added last under that name.
shader_t *R_FindShaderByName(const char *name) {
  if (!name || !name[0]) return shaderReg.defaultShader;
  char stripped[MAX_QPATH];
  CanonicalName(name, stripped);
  for (shader_t *sh = shaderReg.hashTable[R_ShaderNameHash(stripped)]; sh; sh = sh->next) {
    if (!Xs_stricmp(sh->name, stripped)) return sh;
  }
  return shaderReg.defaultShader;
}
