// Doors: a door slides up into the wall above it while a player is near and
// shuts again a while after the last one left. Its area portal is open
// whenever the door is not shut, so the rooms it joins see each other.
#include "xv_local.h"

namespace {

const float DOOR_NEAR = 96;     // reach of the trigger around the shut door
const float DOOR_SPEED = 400;   // units per second
const int DOOR_WAIT_MSEC = 2000;  // open time after the last player left

intptr_t W(const void *p) { return reinterpret_cast<intptr_t>(p); }

bool PlayerNear(const xvEntity_t *door) {
  for (int c = 0; c < MAX_CLIENTS; c++) {
    const xvEntity_t *p = &xv_level.entities[c];
    if (!p->inuse || xv_level.clients[c].connected != PLAYER_CONNECTED) continue;
    bool near = true;
    for (int i = 0; i < 3 && near; i++) {
      const float grow = i < 2 ? DOOR_NEAR : 0;
      const float lo = door->pos1[i] + door->r.mins[i] - grow, hi = door->pos1[i] + door->r.maxs[i] + grow;
      near = p->r.currentOrigin[i] + p->r.maxs[i] >= lo && p->r.currentOrigin[i] + p->r.mins[i] <= hi;
    }
    if (near) return true;
  }
  return false;
}

}  // namespace

void Xv_RunDoor(xvEntity_t *ent) {
  if (!ent->moveMsec) {  // first run: shut where it stands, open one door height up
    for (int i = 0; i < 3; i++) ent->pos1[i] = ent->pos2[i] = ent->r.currentOrigin[i];
    const float height = ent->r.maxs[2] - ent->r.mins[2];
    ent->pos2[2] += height;
    ent->moveMsec = (int)(height / DOOR_SPEED * 1000.0f) + 1;
    ent->stepTime = xv_level.time;
  }
  const int msec = xv_level.time - ent->stepTime;
  ent->stepTime = xv_level.time;
  if (PlayerNear(ent)) ent->nearTime = xv_level.time;
  const bool opening = xv_level.time - ent->nearTime < DOOR_WAIT_MSEC && ent->nearTime;
  const float was = ent->openFraction;
  float f = was + (opening ? 1.0f : -1.0f) * (float)(msec > 0 ? msec : 0) / (float)ent->moveMsec;
  f = f < 0 ? 0 : f > 1 ? 1 : f;
  if (f == was) return;
  ent->openFraction = f;
  if (was == 0) XvSys_Call(G_AREA_PORTAL_STATE, W(ent), 1);
  if (f == 0) XvSys_Call(G_AREA_PORTAL_STATE, W(ent), 0);
  vector3_t origin;
  for (int i = 0; i < 3; i++) origin[i] = ent->pos1[i] + f * (ent->pos2[i] - ent->pos1[i]);
  Xv_SetOrigin(ent, origin);
  XvSys_LinkEntity(ent);
}
