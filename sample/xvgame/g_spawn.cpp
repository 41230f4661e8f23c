// Entities from the map's entity text.
#include "g_local.h"

#include <cstdlib>
#include <cstring>

// Reads the map's entity text token by token and turns each block into a spawn point, an entity or
// nothing. G_ParseSpawnVars fills one of these records per block, and G_SpawnFromVars looks its
// keys up by name with a fallback for missing ones. The key and value pointers point into the
// record's own text, which the next block overwrites, so anything kept longer has to be copied.
// Malformed or oversized blocks end in G_Error.
struct spawnVars_t {
  int count;
  char *keys[MAX_SPAWN_VARS];
  char *values[MAX_SPAWN_VARS];
  char text[MAX_SPAWN_CHARS];
  int used;
};

// The length includes the closing zero: with 4090 bytes used, a five-letter word takes 6 and just
// fits in 4096.
static char *G_AddSpawnText(spawnVars_t *sv, const char *s) {
  int len = (int)strlen(s) + 1;
  if (sv->used + len > MAX_SPAWN_CHARS) G_Error("G_AddSpawnText: MAX_SPAWN_CHARS");
  char *dest = sv->text + sv->used;
  memcpy(dest, s, (size_t)len);
  sv->used += len;
  return dest;
}

// With duplicate keys the first one in the block wins.
static const char *G_SpawnValue(const spawnVars_t *sv, const char *key, const char *fallback) {
  for (int i = 0; i < sv->count; i++) {
    if (!strcmp(sv->keys[i], key)) return sv->values[i];
  }
  return fallback;
}

// Missing or unreadable numbers stay 0, so "10 20" gives 10, 20, 0.
static void G_ParseVector(const char *text, vector3_t out) {
  out[0] = out[1] = out[2] = 0;
  char *end;
  for (int i = 0; i < 3; i++) {
    out[i] = strtof(text, &end);
    if (end == text) return;
    text = end;
  }
}

// One "{ key value ... }" block; false at the end of the text.
static bool G_ParseSpawnVars(spawnVars_t *sv) {
  char key[MAX_SPAWN_CHARS], value[MAX_SPAWN_CHARS];
  sv->count = 0;
  sv->used = 0;
  // Running out of text is normal only here, between blocks; inside a block it is an error.
  if (!trap_GetEntityToken(key, sizeof(key))) return false;
  if (strcmp(key, "{")) G_Error("G_ParseSpawnVars: found %s when expecting {", key);
  for (;;) {
    if (!trap_GetEntityToken(key, sizeof(key))) G_Error("G_ParseSpawnVars: EOF without closing brace");
    if (!strcmp(key, "}")) return true;
    if (!trap_GetEntityToken(value, sizeof(value))) G_Error("G_ParseSpawnVars: EOF without closing brace");
    if (!strcmp(value, "}")) G_Error("G_ParseSpawnVars: closing brace without data");
    if (sv->count == MAX_SPAWN_VARS) G_Error("G_ParseSpawnVars: MAX_SPAWN_VARS");
    sv->keys[sv->count] = G_AddSpawnText(sv, key);
    sv->values[sv->count] = G_AddSpawnText(sv, value);
    sv->count++;
  }
}

static void G_SpawnFromVars(const spawnVars_t *sv) {
  const char *classname = G_SpawnValue(sv, "classname", "");
  vector3_t origin;
  G_ParseVector(G_SpawnValue(sv, "origin", "0 0 0"), origin);

  if (!strcmp(classname, "worldspawn")) return;
  if (!strcmp(classname, "info_player_deathmatch") || !strcmp(classname, "info_player_start")) {
    // Spawn points beyond the table's size are dropped without a message.
    if (level.numSpawnPoints == MAX_SPAWN_POINTS) return;
    spawnPoint_t *sp = &level.spawnPoints[level.numSpawnPoints++];
    sp->origin[0] = origin[0];
    sp->origin[1] = origin[1];
    sp->origin[2] = origin[2];
    sp->yaw = strtof(G_SpawnValue(sv, "angle", "0"), nullptr);
    return;
  }

  bool door = !strcmp(classname, "func_door");
  bool plat = !strcmp(classname, "func_plat");
  bool marker = !strcmp(classname, "misc_marker");
  if (!door && !plat && !marker) {
    G_Printf("%s doesn't have a spawn function\n", classname);
    return;
  }

  gentity_t *ent = G_Spawn();
  if (!ent) G_Error("G_Spawn: no free entities");
  // G_Spawn zeroed the entity, so the last byte stays 0 even when a long name is cut.
  strncpy(ent->classname, classname, sizeof(ent->classname) - 1);
  // Must precede SP_func_plat, which takes its lowest position from currentOrigin.
  G_SetOrigin(ent, origin);

  if (marker) {
    ent->s.eType = ET_GENERAL;
    trap_LinkEntity(ent);
    return;
  }
  const char *model = G_SpawnValue(sv, "model", "");
  if (model[0] != '*') {
    G_Printf("%s without a brush model\n", classname);
    // Gives the slot back for the next G_Spawn to reuse.
    G_FreeEntity(ent);
    return;
  }
  trap_SetBrushModel(ent, model);
  if (door) {
    SP_func_door(ent);
  } else {
    // Here "speed" is the milliseconds of one leg: the default rises 64 units in 2 seconds.
    SP_func_plat(ent, G_SpawnValue(sv, "height", "64"), G_SpawnValue(sv, "speed", "2000"));
  }
}

void G_SpawnEntitiesFromString(void) {
  static spawnVars_t sv;
  while (G_ParseSpawnVars(&sv)) G_SpawnFromVars(&sv);
}
