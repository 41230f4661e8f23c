// Entity slots, the locate call and small helpers.
#include "g_local.h"

#include <cstring>

// Manages the entity slots and keeps the engine's view of them current. G_Spawn reuses a free slot
// below level.numEntities before it grows the count, and G_FreeEntity resets a slot without
// shrinking it. Both clear through this function, which keeps the client pointer because a player
// slot's link is set only once, at init.
void G_InitEntity(gentity_t *ent, int number) {
  gclient_t *client = ent->client;
  memset(ent, 0, sizeof(*ent));
  ent->client = client;
  ent->s.number = number;
  ent->r.ownerNum = ENTITYNUM_NONE;
}

void G_LocateGameData(void) {
  trap_LocateGameData(level.entities, level.numEntities, (int)sizeof(gentity_t),
                      &level.clients[0].ps, (int)sizeof(gclient_t));
}

gentity_t *G_Spawn(void) {
  for (int i = MAX_CLIENTS; i < level.numEntities; i++) {
    gentity_t *ent = &level.entities[i];
    if (!ent->inuse) {
      G_InitEntity(ent, i);
      ent->inuse = 1;
      return ent;
    }
  }
  // Growth stops here, which keeps the entity numbers from ENTITYNUM_MAX_NORMAL up out of use.
  if (level.numEntities >= ENTITYNUM_MAX_NORMAL) return nullptr;
  gentity_t *ent = &level.entities[level.numEntities++];
  G_InitEntity(ent, (int)(ent - level.entities));
  ent->inuse = 1;
  G_LocateGameData();  // the engine learns the new count
  return ent;
}

void G_FreeEntity(gentity_t *ent) {
  // Unlinking comes first, since the reset below wipes the linked flag.
  if (ent->r.linked) trap_UnlinkEntity(ent);
  G_InitEntity(ent, (int)(ent - level.entities));
}

void G_SetOrigin(gentity_t *ent, const vector3_t origin) {
  for (int i = 0; i < 3; i++) {
    ent->s.pos.trBase[i] = origin[i];
    ent->s.origin[i] = origin[i];
    ent->r.currentOrigin[i] = origin[i];
  }
  ent->s.pos.trType = 0;  // stationary
}

// The value of key in a "\key\value" string, copied into out.
const char *G_InfoValue(const char *info, const char *key, char *out, int size) {
  out[0] = 0;
  const char *s = info;
  char k[256];
  while (*s == '\\') {
    s++;
    int n = 0;
    while (*s && *s != '\\') {
      if (n < (int)sizeof(k) - 1) k[n++] = *s;
      s++;
    }
    k[n] = 0;
    // A key without a value ends the search, leaving out empty.
    if (*s != '\\') break;
    s++;
    const char *v = s;
    while (*s && *s != '\\') s++;
    if (!strcmp(k, key)) {
      int len = (int)(s - v);
      // A long value is cut to fit: with size 4, "sparks" becomes "spa".
      if (len > size - 1) len = size - 1;
      memcpy(out, v, (size_t)len);
      out[len] = 0;
      return out;
    }
  }
  return out;
}
