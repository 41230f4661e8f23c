// The model registry: registration by name with level-of-detail variants,
// ".shadow" files, "model.cache" preloading, bounds, tag orientations and
// "modellist".
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "core/strings.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_console.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_import.h"
#include "renderer/tr_init.h"
#include "renderer/tr_model_local.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_world.h"

modelRegistry_t modelReg;

int R_SavedModelCount(void);

model_t *R_AllocModel(void) {
  if (modelReg.numModels == MAX_MOD_KNOWN) return nullptr;
  model_t *mod = static_cast<model_t *>(ri.HunkAlloc(sizeof(model_t), 0));
  memset(mod, 0, sizeof(*mod));
  mod->index = modelReg.numModels;
  modelReg.models[modelReg.numModels++] = mod;
  return mod;
}

model_t *R_ModelForHandle(qhandle_t handle) {
  if (handle < 1 || handle >= modelReg.numModels) return modelReg.models[0];
  return modelReg.models[handle];
}

int R_ModelType(qhandle_t handle) { return R_ModelForHandle(handle)->type; }

brushModel_t *R_BrushModelOfHandle(qhandle_t handle) {
  model_t *mod = R_ModelForHandle(handle);
  return mod->type == MT_BRUSH ? static_cast<brushModel_t *>(mod->data[0]) : nullptr;
}

void R_LoadModelShadow(model_t *mod) {
  mod->shadowShader = 0;
  char name[MAX_QPATH];
  Xs_strncpyz(name, mod->name, sizeof(name));
  if (char *dot = strchr(name, '.')) *dot = 0;
  Xs_strcat(name, sizeof(name), ".shadow");
  char *text = nullptr;
  if (ri.ReadFile(name, reinterpret_cast<void **>(&text)) < 0 || !text) return;
  if (const char *blank = strchr(text, ' ')) {
    const int length = (int)(blank - text);
    if (length < MAX_QPATH) {
      char shaderName[MAX_QPATH];
      memcpy(shaderName, text, length);
      shaderName[length] = 0;
      mod->shadowShader = R_SurfaceShaderHandle(shaderName);
    } else {
      ri.Printf(PRINT_ALL, "R_LoadModelShadow: Shader name exceeds MAX_QPATH\n");
    }
    float *p = mod->shadowParms;
    sscanf(blank + 1, "%f %f %f %f %f %f", &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]);
  }
  ri.FreeFile(text);
}

namespace {

bool HasSkeletalExtension(const char *name) {
  return strstr(name, ".mds") || strstr(name, ".mdm") || strstr(name, ".mdx");
}

// 1 when a skeletal file was found and loaded.
int LoadSkeletal(model_t *mod, const char *name) {
  void *buffer = nullptr;
  const int length = ri.ReadFile(name, &buffer);
  int loaded = 0;
  if (length >= 8 && buffer) {
    int32_t version;
    memcpy(&version, static_cast<byte *>(buffer) + 4, 4);
    if (!memcmp(buffer, "MDSG", 4)) {
      loaded = R_LoadMDS(mod, buffer, length, name);
    } else if (!memcmp(buffer, "MDMG", 4)) {
      if (version != MDM_VERSION) {
        ri.Printf(PRINT_WARNING, "R_LoadMDM: %s has wrong version (%i should be %i)\n", name, version,
                  MDM_VERSION);
      } else {
        loaded = R_LoadMDM(mod, buffer, length, name);
      }
    } else if (!memcmp(buffer, "MDXG", 4)) {
      if (version != MDX_VERSION) {
        ri.Printf(PRINT_WARNING, "R_LoadMDX: %s has wrong version (%i should be %i)\n", name, version,
                  MDX_VERSION);
      } else {
        loaded = R_LoadMDX(mod, buffer, length, name);
      }
    }
  }
  if (buffer) ri.FreeFile(buffer);
  if (!loaded) {
    // the MD3 search starts from a clean record
    mod->type = MT_BAD;
    mod->data[0] = nullptr;
  }
  return loaded;
}

// Reads the lod's MDC or MD3 file: the candidate name with its last
// character 'c' first, then '3'. Length -1 when neither exists.
int ReadLodFile(const char *name, int lod, void **buffer, char *found) {
  char candidate[MAX_QPATH];
  if (lod == 0) {
    Xs_strncpyz(candidate, name, sizeof(candidate));
  } else {
    char base[MAX_QPATH];
    Xs_strncpyz(base, name, sizeof(base));
    if (char *dot = strrchr(base, '.')) *dot = 0;
    Com_sprintf(candidate, sizeof(candidate), "%s_%d.md3", base, lod);
  }
  const int last = (int)strlen(candidate) - 1;
  if (last < 0) return -1;
  for (char c : {'c', '3'}) {
    candidate[last] = c;
    const int length = ri.ReadFile(candidate, buffer);
    if (length >= 0 && *buffer) {
      Xs_strncpyz(found, candidate, MAX_QPATH);
      return length;
    }
  }
  return -1;
}

qhandle_t Failed(model_t *mod) {
  mod->type = MT_BAD;
  return 0;
}

}  // namespace

qhandle_t RE_RegisterModel(const char *name) {
  if (!name || !name[0]) return 0;
  if (strlen(name) >= MAX_QPATH) {
    ri.Printf(PRINT_ALL, "Model name exceeds MAX_QPATH\n");
    return 0;
  }
  if (cl_cacheGathering->integer) ri.ExecuteText(REF_EXEC_NOW, va("cache_usedfile model %s\n", name));
  for (int h = 1; h < modelReg.numModels; h++) {
    model_t *mod = modelReg.models[h];
    if (!Xs_stricmp(mod->name, name)) return mod->type == MT_BAD ? 0 : h;
  }
  model_t *mod = R_AllocModel();
  if (!mod) {
    ri.Printf(PRINT_WARNING, "RE_RegisterModel: R_AllocModel() failed for '%s'\n", name);
    return 0;
  }
  Xs_strncpyz(mod->name, name, sizeof(mod->name));
  R_FlushCommandList();

  const int restored = R_RestoreCachedModel(name, mod);
  R_LoadModelShadow(mod);
  if (restored) return mod->index;

  mod->numLods = 0;
  if (HasSkeletalExtension(name) && LoadSkeletal(mod, name)) return mod->index;

  int lod;
  for (lod = MD3_MAX_LODS - 1; lod >= 0; lod--) {
    void *buffer = nullptr;
    char found[MAX_QPATH];
    const int length = ReadLodFile(name, lod, &buffer, found);
    if (length < 0) continue;
    int loaded;
    if (length >= 4 && !memcmp(buffer, "ZKP3", 4)) {
      loaded = R_LoadMD3(mod, lod, buffer, length, name);
    } else if (length >= 4 && !memcmp(buffer, "ZKPC", 4)) {
      loaded = R_LoadMDC(mod, lod, buffer, length, name);
    } else {
      ri.Printf(PRINT_WARNING, "RE_RegisterModel: unknown fileid for %s\n", found);
      ri.FreeFile(buffer);
      return Failed(mod);
    }
    ri.FreeFile(buffer);
    if (loaded) {
      mod->numLods++;
      continue;
    }
    // A level that failed to load is never drawn, nor copied into others.
    mod->data[lod] = nullptr;
    if (lod == 0 || mod->numLods == 0) return Failed(mod);
    break;
  }
  if (mod->numLods == 0) return Failed(mod);
  if (lod > 0) {
    // the search ended at a failed lod: it and the lods below draw the last one loaded
    for (int k = lod; k >= 0; k--) mod->data[k] = mod->data[k + 1];
    mod->numLods += lod;
  }
  // Missing files leave holes: every lod drawn takes the nearest loaded
  // less detailed one, or else the nearest more detailed one.
  for (int k = 0; k < mod->numLods && k < MD3_MAX_LODS; k++) {
    if (mod->data[k]) continue;
    for (int up = k + 1; up < MD3_MAX_LODS && !mod->data[k]; up++) mod->data[k] = mod->data[up];
    for (int down = k - 1; down >= 0 && !mod->data[k]; down--) mod->data[k] = mod->data[down];
  }
  return mod->index;
}

void R_PreloadCachedModels(void) {
  modelReg.numModels = 0;
  model_t *bad = R_AllocModel();
  bad->type = MT_BAD;
  if (!r_cacheModels->integer || R_SavedModelCount() > 0) return;
  char *text = nullptr;
  if (ri.ReadFile("model.cache", reinterpret_cast<void **>(&text)) < 0 || !text) return;
  const char *cursor = text;
  for (;;) {
    const char *token = Com_GetToken(&cursor, 1);
    if (!token[0]) break;
    char name[MAX_QPATH];
    Xs_strncpyz(name, token, sizeof(name));
    RE_RegisterModel(name);
  }
  ri.FreeFile(text);
}

void R_ModelBounds(qhandle_t handle, vector3_t mins, vector3_t maxs) {
  const model_t *mod = R_ModelForHandle(handle);
  if (mod->type == MT_BRUSH && mod->data[0]) {
    const brushModel_t *bm = static_cast<const brushModel_t *>(mod->data[0]);
    Vec3_Copy(bm->bounds[0], mins);
    Vec3_Copy(bm->bounds[1], maxs);
    return;
  }
  if ((mod->type == MT_MD3 || mod->type == MT_MDC) && mod->data[0]) {
    const md3Frame_t *frame = R_LodView(mod->data[0]).frames;
    Vec3_Copy(frame->bounds[0], mins);
    Vec3_Copy(frame->bounds[1], maxs);
    return;
  }
  Vec3_Clear(mins);
  Vec3_Clear(maxs);
}

namespace {

// The tag's orientation in one frame of an MD3 or MDC file; -1 when no tag
// at startIndex or later has the name.
int FindVertexTag(const void *data, int frame, const char *name, int startIndex, orientation_t *out) {
  if (!R_IsMDC(data)) {
    const md3Header_t *h = static_cast<const md3Header_t *>(data);
    if (h->numTags < startIndex) return -1;
    const md3Tag_t *tags = R_At<md3Tag_t>(h, h->ofsTags + (int64_t)frame * h->numTags * sizeof(md3Tag_t));
    for (int i = startIndex; i < h->numTags; i++) {
      if (strcmp(tags[i].name, name)) continue;
      Vec3_Copy(tags[i].origin, out->origin);
      for (int k = 0; k < 3; k++) Vec3_Copy(tags[i].axis[k], out->axis[k]);
      return i;
    }
    return -1;
  }
  const mdcHeader_t *h = static_cast<const mdcHeader_t *>(data);
  if (h->numTags < startIndex) return -1;
  const char *names = R_At<char>(h, h->ofsTagNames);
  const mdcTag_t *tags = R_At<mdcTag_t>(h, h->ofsTags + (int64_t)frame * h->numTags * sizeof(mdcTag_t));
  for (int i = startIndex; i < h->numTags; i++) {
    if (strcmp(names + i * MAX_QPATH, name)) continue;
    vector3_t angles;
    for (int k = 0; k < 3; k++) {
      out->origin[k] = tags[i].xyz[k] * (1.0f / 64);
      angles[k] = tags[i].angles[k] * (360.0f / 32700);
    }
    Angles_ToAxis(angles, out->axis);
    return i;
  }
  return -1;
}

int TagFailed(orientation_t *tag) {
  Vec3_Clear(tag->origin);
  Axis_SetIdentity(tag->axis);
  return -1;
}

}  // namespace

int R_LerpTag(orientation_t *tag, const refEntity_t *ent, const char *tagNameIn, int startIndex) {
  char tagName[MAX_QPATH];
  Xs_strncpyz(tagName, tagNameIn, sizeof(tagName));
  const model_t *mod = R_ModelForHandle(ent->hModel);
  if (!mod->data[0]) return TagFailed(tag);
  if (mod->type == MT_MDS) {
    const int found = R_GetMDSTag(tag, static_cast<const mdsHeader_t *>(mod->data[0]), startIndex, ent, tagName);
    return found < 0 ? -1 : found;
  }
  if (mod->type == MT_MDM) {
    const int found = R_GetMDMTag(tag, static_cast<const mdmHeader_t *>(mod->data[0]), startIndex, ent, tagName);
    return found < 0 ? -1 : found;
  }
  if (mod->type != MT_MD3 && mod->type != MT_MDC) return TagFailed(tag);
  if (startIndex < 0 || ent->frame < 0 || ent->oldframe < 0) return TagFailed(tag);
  const void *data = mod->data[0];
  const int last = R_LodView(data).numFrames - 1;
  const int frame = ent->frame > last ? last : ent->frame;
  const int oldFrame = ent->oldframe > last ? last : ent->oldframe;
  orientation_t start, end;
  if (FindVertexTag(data, oldFrame, tagName, startIndex, &start) < 0) return TagFailed(tag);
  const int found = FindVertexTag(data, frame, tagName, startIndex, &end);
  if (found < 0) return TagFailed(tag);
  const float back = ent->backLerp, front = 1.0f - back;
  for (int k = 0; k < 3; k++) {
    tag->origin[k] = start.origin[k] * back + end.origin[k] * front;
    for (int a = 0; a < 3; a++) tag->axis[a][k] = start.axis[a][k] * back + end.axis[a][k] * front;
  }
  for (int a = 0; a < 3; a++) Vec3_Normalize(tag->axis[a]);
  return found;
}

void R_ModelList_f(void) {
  int total = 0;
  for (int i = 1; i < modelReg.numModels; i++) {
    const model_t *mod = modelReg.models[i];
    int lods = 1;
    for (int k = 1; k < MD3_MAX_LODS; k++) {
      if (mod->data[k] && mod->data[k] != mod->data[k - 1]) lods++;
    }
    ri.Printf(PRINT_ALL, "%8i : (%i) %s\n", mod->dataSize, lods, mod->name);
    total += mod->dataSize;
  }
  ri.Printf(PRINT_ALL, "%8i : Total models\n", total);
}

const mdxHeader_t *R_MDXForHandle(qhandle_t handle) {
  const model_t *mod = R_ModelForHandle(handle);
  return mod->type == MT_MDX ? static_cast<const mdxHeader_t *>(mod->data[0]) : nullptr;
}
