// Brush-model entities: a door that stays shut and a platform that rides up
// and down without end.
#include "g_local.h"

#include <cstdlib>

// The door never opens, so the area portal it stands in stays closed.
void SP_func_door(gentity_t *ent) { ent->s.eType = ET_GENERAL; }

void SP_func_plat(gentity_t *ent, const char *height, const char *speed) {
  ent->s.eType = ET_MOVER;
  for (int i = 0; i < 3; i++) ent->pos1[i] = ent->pos2[i] = ent->r.currentOrigin[i];
  ent->pos2[2] += strtof(height, nullptr);
  ent->moveMsec = atoi(speed);
  if (ent->moveMsec < 100) ent->moveMsec = 100;
  G_RunMover(ent);
}

// Position at the level time: up from pos1 to pos2 in moveMsec, then down.
void G_RunMover(gentity_t *ent) {
  int elapsed = level.time - level.startTime;
  if (elapsed < 0) elapsed = 0;
  int phase = elapsed % (2 * ent->moveMsec);
  float f = phase < ent->moveMsec ? (float)phase / (float)ent->moveMsec
                                  : 2.0f - (float)phase / (float)ent->moveMsec;
  vector3_t origin;
  for (int i = 0; i < 3; i++) origin[i] = ent->pos1[i] + f * (ent->pos2[i] - ent->pos1[i]);
  G_SetOrigin(ent, origin);
  trap_LinkEntity(ent);
}
