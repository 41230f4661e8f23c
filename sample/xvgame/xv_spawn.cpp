// Entities from the map's entity text.
#include "xv_local.h"

#include <cstdlib>
#include <cstring>

// Turns the map's entity text into spawn points and live entities. Xv_SpawnEntitiesFromString
// alternates two steps until the text ends: a block's tokens are parsed into this table, then
// Xv_SpawnFromVars chooses what to do by classname. keys and values point into text, which used
// fills from the front. Every parse starts by resetting count and used, so looked-up strings last
// only until the next block.
struct spawnVars_t {
  int count;
  char *keys[MAX_SPAWN_VARS];
  char *values[MAX_SPAWN_VARS];
  char text[MAX_SPAWN_CHARS];
  int used;
};

static char *Xv_AddSpawnText(spawnVars_t *sv, const char *s) {
  int len = (int)strlen(s) + 1;
  // len counts the terminator, and nothing after this check bounds the copy.
  if (sv->used + len > MAX_SPAWN_CHARS) Xv_Error("Xv_AddSpawnText: MAX_SPAWN_CHARS");
  char *dest = sv->text + sv->used;
  memcpy(dest, s, (size_t)len);
  sv->used += len;
  return dest;
}

static const char *Xv_SpawnValue(const spawnVars_t *sv, const char *key, const char *fallback) {
  // The first match wins when a key is repeated; the result points into sv->text or is the
  // fallback itself.
  for (int i = 0; i < sv->count; i++) {
    if (!strcmp(sv->keys[i], key)) return sv->values[i];
  }
  return fallback;
}

static void Xv_ParseVector(const char *text, vector3_t out) {
  out[0] = out[1] = out[2] = 0;
  char *end;
  for (int i = 0; i < 3; i++) {
    out[i] = strtof(text, &end);
    // No number was read, so the remaining components stay 0: "16 32" gives 16, 32, 0.
    if (end == text) return;
    text = end;
  }
}

// One "{ key value ... }" block; false at the end of the text.
static bool Xv_ParseSpawnVars(spawnVars_t *sv) {
  char key[MAX_SPAWN_CHARS], value[MAX_SPAWN_CHARS];
  sv->count = 0;
  sv->used = 0;
  if (!XvSys_GetEntityToken(key, sizeof(key))) return false;
  if (strcmp(key, "{")) Xv_Error("Xv_ParseSpawnVars: found %s when expecting {", key);
  for (;;) {
    if (!XvSys_GetEntityToken(key, sizeof(key))) Xv_Error("Xv_ParseSpawnVars: EOF without closing brace");
    if (!strcmp(key, "}")) return true;
    if (!XvSys_GetEntityToken(value, sizeof(value))) Xv_Error("Xv_ParseSpawnVars: EOF without closing brace");
    if (!strcmp(value, "}")) Xv_Error("Xv_ParseSpawnVars: closing brace without data");
    if (sv->count == MAX_SPAWN_VARS) Xv_Error("Xv_ParseSpawnVars: MAX_SPAWN_VARS");
    sv->keys[sv->count] = Xv_AddSpawnText(sv, key);
    sv->values[sv->count] = Xv_AddSpawnText(sv, value);
    sv->count++;
  }
}

static void Xv_SpawnFromVars(const spawnVars_t *sv) {
  const char *classname = Xv_SpawnValue(sv, "classname", "");
  vector3_t origin;
  Xv_ParseVector(Xv_SpawnValue(sv, "origin", "0 0 0"), origin);

  if (!strcmp(classname, "worldspawn")) return;
  if (!strcmp(classname, "info_player_deathmatch") || !strcmp(classname, "info_player_start")) {
    if (xv_level.numSpawnPoints == MAX_SPAWN_POINTS) return;
    spawnPoint_t *sp = &xv_level.spawnPoints[xv_level.numSpawnPoints++];
    sp->origin[0] = origin[0];
    sp->origin[1] = origin[1];
    sp->origin[2] = origin[2];
    sp->yaw = strtof(Xv_SpawnValue(sv, "angle", "0"), nullptr);
    return;
  }

  bool item = !strncmp(classname, "item_", 5) || !strncmp(classname, "weapon_", 7);
  bool door = !strcmp(classname, "func_door");
  bool plat = !strcmp(classname, "func_plat");
  bool marker = !strcmp(classname, "misc_marker");
  // Tested before Xv_Spawn, so an unknown classname takes no entity slot.
  if (!item && !door && !plat && !marker) {
    Xv_Print("xvgame: no spawn function for %s\n", classname);
    return;
  }

  xvEntity_t *ent = Xv_Spawn();
  if (!ent) Xv_Error("Xv_Spawn: no free entities");
  // Xv_Spawn zero-filled the slot, so the last byte, left out of the copy, ends a cut name.
  strncpy(ent->classname, classname, sizeof(ent->classname) - 1);
  // Must come before Xv_SpawnPlat, which takes pos1 and pos2 from r.currentOrigin.
  Xv_SetOrigin(ent, origin);

  if (item) {
    Xv_SpawnItem(ent);
    return;
  }
  if (marker) {
    ent->s.eType = ENTKIND_GENERAL;
    XvSys_LinkEntity(ent);
    return;
  }
  const char *model = Xv_SpawnValue(sv, "model", "");
  // A missing model key gives the empty fallback and is turned away here too.
  if (model[0] != '*') {
    Xv_Print("%s without a brush model\n", classname);
    Xv_FreeEntity(ent);
    return;
  }
  XvSys_SetBrushModel(ent, model);
  if (door) {
    Xv_SpawnDoor(ent);
  } else {
    // speed is the milliseconds of one trip, not a rate: the defaults rise 64 units in 2000 ms.
    Xv_SpawnPlat(ent, Xv_SpawnValue(sv, "height", "64"), Xv_SpawnValue(sv, "speed", "2000"));
  }
}

void Xv_SpawnEntitiesFromString(void) {
  static spawnVars_t sv;
  while (Xv_ParseSpawnVars(&sv)) Xv_SpawnFromVars(&sv);
}
