// Entity slots, the locate call and small helpers.
#include "xv_local.h"

#include <cstring>

// Manages the entity slots of xv_level and reads info strings. Xv_Spawn reuses the first free slot
// past the clients or extends the array, and Xv_FreeEntity gives a slot back; both reset it here,
// which keeps the client pointer and makes s.number the slot's index.
void Xv_InitEntity(xvEntity_t *ent, int number) {
  xvClient_t *client = ent->client;
  memset(ent, 0, sizeof(*ent));
  ent->client = client;
  ent->s.number = number;
  ent->r.ownerNum = ENTITYNUM_NONE;
}

void Xv_LocateGameData(void) {
  // The address is that of the first ps, so stepping by whole xvClient_t records lands on each
  // client's ps.
  XvSys_LocateGameData(xv_level.entities, xv_level.numEntities, (int)sizeof(xvEntity_t),
                       &xv_level.clients[0].ps, (int)sizeof(xvClient_t));
}

xvEntity_t *Xv_Spawn(void) {
  for (int i = MAX_CLIENTS; i < xv_level.numEntities; i++) {
    xvEntity_t *ent = &xv_level.entities[i];
    if (!ent->inuse) {
      Xv_InitEntity(ent, i);
      ent->inuse = 1;
      return ent;
    }
  }
  if (xv_level.numEntities >= ENTITYNUM_MAX_NORMAL) return nullptr;
  xvEntity_t *ent = &xv_level.entities[xv_level.numEntities++];
  Xv_InitEntity(ent, (int)(ent - xv_level.entities));
  ent->inuse = 1;
  Xv_LocateGameData();  // the engine learns the new count
  return ent;
}

void Xv_FreeEntity(xvEntity_t *ent) {
  // Has to precede the reset, which clears r.linked.
  if (ent->r.linked) XvSys_UnlinkEntity(ent);
  Xv_InitEntity(ent, (int)(ent - xv_level.entities));
}

void Xv_SetOrigin(xvEntity_t *ent, const vector3_t origin) {
  for (int i = 0; i < 3; i++) {
    ent->s.pos.trBase[i] = origin[i];
    ent->s.origin[i] = origin[i];
    ent->r.currentOrigin[i] = origin[i];
  }
  ent->s.pos.trType = 0;  // stationary
}

// The value of key in a "\key\value" string, copied into out.
const char *Xv_InfoValue(const char *info, const char *key, char *out, int size) {
  out[0] = 0;
  const char *s = info;
  char k[256];
  while (*s == '\\') {
    s++;
    int n = 0;
    while (*s && *s != '\\') {
      // Longer keys are cut to 255 characters, but the scan still runs to the next backslash.
      if (n < (int)sizeof(k) - 1) k[n++] = *s;
      s++;
    }
    k[n] = 0;
    // A last key without a value ends the search, leaving out empty.
    if (*s != '\\') break;
    s++;
    const char *v = s;
    while (*s && *s != '\\') s++;
    if (!strcmp(k, key)) {
      int len = (int)(s - v);
      if (len > size - 1) len = size - 1;
      memcpy(out, v, (size_t)len);
      out[len] = 0;
      return out;
    }
  }
  return out;
}
