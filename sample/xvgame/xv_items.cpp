// The map's items: health, armor and a blaster, standing on the floor. A
// player whose box touches one takes it; it is gone for its respawn time.
// Model indexes match the bot files' item configuration, so the bot library
// links its level items to these entities.
#include "xv_local.h"

#include <cstring>

namespace {

struct xvItem_t {
  const char *classname;
  const char *name;
  int modelindex;
  int respawnSeconds;
};

const xvItem_t xv_items[] = {
    {"item_health", "Health", 1, 20},
    {"item_armor", "Armor", 2, 25},
    {"weapon_blaster", "Blaster", 3, 10},
};
const int xv_numItems = (int)(sizeof(xv_items) / sizeof(xv_items[0]));

// As wide as the bot library's goal touch reaches beyond a player's box, so
// that a bot touching its item goal takes the item.
const vector3_t itemMins = {-18, -18, -15};
const vector3_t itemMaxs = {18, 18, 15};

bool BoxesTouch(const float *amins, const float *amaxs, const float *bmins, const float *bmaxs) {
  for (int i = 0; i < 3; i++) {
    if (amins[i] > bmaxs[i] || amaxs[i] < bmins[i]) return false;
  }
  return true;
}

}  // namespace

const char *Xv_ItemName(int item) { return item >= 0 && item < xv_numItems ? xv_items[item].name : ""; }

void Xv_SpawnItem(xvEntity_t *ent) {
  int item = 0;
  while (item < xv_numItems && strcmp(xv_items[item].classname, ent->classname)) item++;
  if (item == xv_numItems) {
    Xv_Print("xvgame: no spawn function for %s\n", ent->classname);
    Xv_FreeEntity(ent);
    return;
  }
  ent->item = item;
  ent->s.eType = ENTKIND_ITEM;
  ent->s.modelindex = xv_items[item].modelindex;
  ent->s.groundEntityNum = ENTITYNUM_WORLD;
  for (int i = 0; i < 3; i++) {
    ent->r.mins[i] = itemMins[i];
    ent->r.maxs[i] = itemMaxs[i];
  }
  // down onto the floor
  vector3_t start, end;
  for (int i = 0; i < 3; i++) start[i] = end[i] = ent->r.currentOrigin[i];
  end[2] -= 4096;
  trace_t tr;
  XvSys_Trace(&tr, start, itemMins, itemMaxs, end, ENTITYNUM_NONE, CONTENTS_SOLID);
  if (!tr.startsolid) Xv_SetOrigin(ent, tr.endpos);
  XvSys_LinkEntity(ent);
}

// A taken item comes back once its time is up.
void Xv_RunItem(xvEntity_t *ent) {
  if (!ent->r.linked && xv_level.time >= ent->respawnTime) XvSys_LinkEntity(ent);
}

void Xv_TouchItems(xvEntity_t *player) {
  vector3_t pmins, pmaxs;
  for (int i = 0; i < 3; i++) {
    pmins[i] = player->r.currentOrigin[i] + player->r.mins[i];
    pmaxs[i] = player->r.currentOrigin[i] + player->r.maxs[i];
  }
  for (int n = MAX_CLIENTS; n < xv_level.numEntities; n++) {
    xvEntity_t *ent = &xv_level.entities[n];
    if (!ent->inuse || ent->s.eType != ENTKIND_ITEM || !ent->r.linked) continue;
    vector3_t imins, imaxs;
    for (int i = 0; i < 3; i++) {
      imins[i] = ent->r.currentOrigin[i] + ent->r.mins[i];
      imaxs[i] = ent->r.currentOrigin[i] + ent->r.maxs[i];
    }
    if (!BoxesTouch(pmins, pmaxs, imins, imaxs)) continue;
    XvSys_UnlinkEntity(ent);
    ent->respawnTime = xv_level.time + xv_items[ent->item].respawnSeconds * 1000;
    const int clientNum = player->s.number;
    Xv_Print("xvgame: %s picks up the %s\n", xv_level.clients[clientNum].name, xv_items[ent->item].name);
    Xv_BotPickup(clientNum, ent->item);
  }
}
