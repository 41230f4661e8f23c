// Brush-model entities: a door that stays shut and a platform that rides up
// and down without end, both humming.
#include "xv_local.h"

#include <cstdlib>
#include <cstring>

static const char *const MOVER_HUM = "sound/movers/hum.wav";

// The config-string index of a sound the client game plays (1..), given the
// first time it is asked for; 0 when the table is full.
static int Xv_SoundIndex(const char *name) {
  for (int i = 1; i < GAME_SOUNDS; i++) {
    char current[64];
    XvSys_Call(G_GET_CONFIGSTRING, CFG_SOUNDS + i, reinterpret_cast<intptr_t>(current),
               sizeof(current));
    if (!strcmp(current, name)) return i;
    if (current[0]) continue;
    XvSys_SetConfigstring(CFG_SOUNDS + i, name);
    return i;
  }
  return 0;
}

// The door never opens, so the area portal it stands in stays closed.
void Xv_SpawnDoor(xvEntity_t *ent) {
  ent->s.eType = ENTKIND_GENERAL;
  ent->s.loopSound = Xv_SoundIndex(MOVER_HUM);
}

void Xv_SpawnPlat(xvEntity_t *ent, const char *height, const char *speed) {
  ent->s.eType = ENTKIND_MOVER;
  ent->s.loopSound = Xv_SoundIndex(MOVER_HUM);
  for (int i = 0; i < 3; i++) ent->pos1[i] = ent->pos2[i] = ent->r.currentOrigin[i];
  ent->pos2[2] += strtof(height, nullptr);
  ent->moveMsec = atoi(speed);
  if (ent->moveMsec < 100) ent->moveMsec = 100;
  Xv_RunMover(ent);
}

// Position at the level time: up from pos1 to pos2 in moveMsec, then down.
void Xv_RunMover(xvEntity_t *ent) {
  int elapsed = xv_level.time - xv_level.startTime;
  if (elapsed < 0) elapsed = 0;
  int phase = elapsed % (2 * ent->moveMsec);
  float f = phase < ent->moveMsec ? (float)phase / (float)ent->moveMsec
                                  : 2.0f - (float)phase / (float)ent->moveMsec;
  vector3_t origin;
  for (int i = 0; i < 3; i++) origin[i] = ent->pos1[i] + f * (ent->pos2[i] - ent->pos1[i]);
  Xv_SetOrigin(ent, origin);
  XvSys_LinkEntity(ent);
}
