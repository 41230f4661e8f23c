// The map: its collision model for the traces, its world for the renderer,
// and its inline models, drawn at the entities that carry them (doors,
// platforms).
#include "cg_local.h"

#include <cstdio>
#include <cstring>

// Finds the map's name in the server info string, loads the map for traces and for drawing, and
// keeps the handles of its inline models in a table of fixed size. Entities refer to that table by
// modelindex, which Cg_InlineModel checks for both the drawing and the centre that looping sounds
// play from. Cg_LoadMap fills the table, so it has to run before either finds a model.
enum { MAX_INLINE_MODELS = 256 };

static qhandle_t inlineModels[MAX_INLINE_MODELS];
static int numInlineModels;

// The value of key in an info string ("\\key\\value..."), or "".
static void Cg_InfoValue(const char *info, const char *key, char *out, int size) {
  out[0] = 0;
  while (*info == '\\') {
    const char *k = ++info;
    while (*info && *info != '\\') info++;
    const int keyLength = (int)(info - k);
    // A key with no value after it ends the scan and leaves out empty.
    if (!*info) return;
    const char *v = ++info;
    while (*info && *info != '\\') info++;
    // Comparing the lengths first keeps a key such as "map" from matching "mapname".
    if (keyLength == (int)strlen(key) && !strncmp(k, key, keyLength)) {
      int n = (int)(info - v);
      if (n > size - 1) n = size - 1;
      memcpy(out, v, n);
      out[n] = 0;
      return;
    }
  }
}

int Cg_LoadMap(void) {
  char mapname[64], path[80];
  Cg_InfoValue(Cg_ConfigString(CFG_SERVERINFO), "mapname", mapname, sizeof(mapname));
  snprintf(path, sizeof(path), "maps/%s.bsp", mapname);
  if (!CgSys_FileExists(path)) return 0;  // nothing to trace against or draw: entities alone
  CgSys_LoadMap(path);
  CgSys_LoadWorldMap(path);
  numInlineModels = CgSys_NumInlineModels();
  if (numInlineModels > MAX_INLINE_MODELS) numInlineModels = MAX_INLINE_MODELS;
  // Slot 0 stays unfilled because Cg_InlineModel takes index 0 to mean no model.
  for (int i = 1; i < numInlineModels; i++) {
    char name[16];
    snprintf(name, sizeof(name), "*%d", i);
    inlineModels[i] = CgSys_RegisterModel(name);
  }
  return 1;
}

static qhandle_t Cg_InlineModel(const entityState_t *es) {
  // Players are ruled out whatever their modelindex holds, since Cg_AddPlayers draws them from
  // models of its own.
  if (es->eType == ENTKIND_PLAYER || es->modelindex <= 0 || es->modelindex >= numInlineModels) return 0;
  return inlineModels[es->modelindex];
}

void Cg_EntityCentre(const entityState_t *es, float out[3]) {
  for (int k = 0; k < 3; k++) out[k] = es->pos.trBase[k];
  const qhandle_t model = Cg_InlineModel(es);
  if (!model) return;
  float mins[3], maxs[3];
  CgSys_ModelBounds(model, mins, maxs);
  // With an origin of 8 and bounds from 100 to 140 on one axis, the centre is 8 + 0.5 * 240 = 128.
  for (int k = 0; k < 3; k++) out[k] += 0.5f * (mins[k] + maxs[k]);
}

void Cg_AddBrushEntities(const snapshot_t *snap) {
  for (int i = 0; i < snap->numEntities; i++) {
    const entityState_t *es = &snap->entities[i];
    const qhandle_t model = Cg_InlineModel(es);
    if (!model) continue;
    refEntity_t ent;
    memset(&ent, 0, sizeof(ent));
    ent.reType = RT_MODEL;
    ent.hModel = model;
    for (int k = 0; k < 3; k++) ent.origin[k] = ent.previousOrigin[k] = es->pos.trBase[k];
    Cg_AnglesToAxis(es->apos.trBase, ent.axis);
    ent.gameEntity = es->number;
    CgSys_AddRefEntity(&ent);
  }
}
