// The entity table: what the server game reports of each entity, linked into
// the areas its box touches.
#pragma once

#include "botlib/aas_world.h"

// The update record the server game passes; 112 bytes.
struct BotEntityState {
  int32_t type;
  int32_t flags;
  float origin[3];
  float angles[3];
  float old_origin[3];
  float mins[3];
  float maxs[3];
  int32_t groundent;
  int32_t solid;
  int32_t modelindex;
  int32_t modelindex2;
  int32_t frame;
  int32_t notRead;
  int32_t eventParm;
  int32_t powerups;
  int32_t weapon;
  int32_t legsAnim;
  int32_t torsoAnim;
};
static_assert(sizeof(BotEntityState) == 112, "BotEntityState layout");

int AAS_UpdateEntity(int entnum, const BotEntityState *state);
void AAS_EntityInfo(int entnum, AASEntityInfo *info);
int AAS_EntityModelNum(int entnum);
int AAS_EntityModelindex(int entnum);
void AAS_EntityOrigin(int entnum, float *origin);
int AAS_EntityType(int entnum);
void AAS_InvalidateEntities(void);
int AAS_NextEntity(int entnum);
int AAS_AreaHasSolidEntity(int ent1, int ent2, int areanum);
int AAS_MoverOriginForModel(int modelindex, float *origin);
void AAS_ResetEntityLinks(void);
void AAS_SetBoxBlocking(const float *absmins, const float *absmaxs, int value);
