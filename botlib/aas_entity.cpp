// Entity updates and the accessors of the entity records.
#include "botlib/aas_entity.h"

#include "botlib/aas_link.h"
#include "botlib/aas_pending.h"
#include "botlib/aas_sample.h"
#include "botlib/bl_local.h"

#include <cstring>

namespace {

// Keeps a record per entity and the links between entities and the areas their boxes touch.
// AAS_UpdateEntity stores new state and relinks the entity only when its place or shape has
// changed; the accessors read the records back, and AAS_AreaHasSolidEntity follows the links from
// the area's side. AAS_InvalidateEntities clears the valid marks, which the next update of each
// entity sets again. AAS_SetBoxBlocking stands apart and switches routing areas inside a box.
bool Same(const float *a, const float *b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
void Copy(float *to, const float *from) { memcpy(to, from, 3 * sizeof(float)); }
// Also false while no records are allocated, so a true result covers both the pointer and the
// index.
bool InRange(int entnum) { return entnum >= 0 && entnum < aasworld->maxentities && aasworld->entities; }

}  // namespace

int AAS_UpdateEntity(int entnum, const BotEntityState *state) {
  if (!defaultaasworld->loaded) {
    bl_import.Print(PRT_MESSAGE, "AAS_UpdateEntity: not loaded\n");
    return BLERR_NOAASFILE;
  }
  if (!InRange(entnum)) return BLERR_INVALIDENTITYNUMBER;
  AASEntity *ent = &aasworld->entities[entnum];
  AASEntityInfo &i = ent->i;
  const float now = aasworld->time;
  // Must come before ltime is overwritten: at time 12.5 with a last update at 12.4 this gives 0.1.
  i.update_time = now - i.ltime;
  i.type = state->type;
  i.flags = state->flags;
  i.ltime = now;
  // Saves the previous origin, which is replaced further down.
  Copy(i.lastvisorigin, i.origin);
  Copy(i.old_origin, state->old_origin);
  i.groundent = state->groundent;
  i.solid = state->solid;
  i.modelindex = state->modelindex;
  i.modelindex2 = state->modelindex2;
  i.frame = state->frame;
  i.eventParm = state->eventParm;
  i.powerups = state->powerups;
  i.weapon = state->weapon;
  i.legsAnim = state->legsAnim;
  i.torsoAnim = state->torsoAnim;
  i.number = entnum;
  i.valid = 1;

  // In frame 1 every updated entity is linked, even one that has not moved.
  int relink = aasworld->numframes == 1;
  if (state->solid == 3) {
    if (!Same(state->angles, i.angles)) {
      Copy(i.angles, state->angles);
      relink = 1;
    }
    // For solid 3 a changed box is stored but does not relink by itself; only angles or origin do.
    // For solid 2 the box itself is compared.
    Copy(i.mins, state->mins);
    Copy(i.maxs, state->maxs);
  } else if (state->solid == 2) {
    if (!Same(state->mins, i.mins) || !Same(state->maxs, i.maxs)) {
      Copy(i.mins, state->mins);
      Copy(i.maxs, state->maxs);
      relink = 1;
    }
  }
  if (!Same(state->origin, i.origin)) {
    Copy(i.origin, state->origin);
    relink = 1;
  } else if (!relink) {
    // The record is up to date by now; only the links are left as they were.
    return BLERR_NOERROR;
  }
  // This entity's record is kept current, but it is never linked to areas.
  if (entnum == 1022) return BLERR_NOERROR;

  // The old links must go first, as the list head is overwritten below. The box is relative to the
  // origin: origin 100 with mins -15 and maxs 15 spans 85 to 115.
  AAS_UnlinkFromAreas(ent->areas);
  float absmins[3], absmaxs[3];
  for (int k = 0; k < 3; k++) {
    absmins[k] = i.origin[k] + i.mins[k];
    absmaxs[k] = i.origin[k] + i.maxs[k];
  }
  ent->areas = AAS_LinkEntityPresenceBox(absmins, absmaxs, entnum, PRESENCE_NORMAL);
  return BLERR_NOERROR;
}

void AAS_EntityInfo(int entnum, AASEntityInfo *info) {
  static int warned;
  if (!defaultaasworld->initialized) {
    if (!warned) bl_import.Print(PRT_FATAL, "AAS_EntityInfo: (*defaultaasworld) not initialized\n");
    warned = 1;
    memset(info, 0, sizeof(*info));
    return;
  }
  if (!InRange(entnum)) {
    const int64_t n = entnum;
    // The 384 numbers from maxentities on give a cleared record without a message: with 1024
    // entities, 1024 to 1407 are silent and 1408 is reported.
    if (n < aasworld->maxentities || n > (int64_t)aasworld->maxentities + 383)
      bl_import.Print(PRT_FATAL, "AAS_EntityInfo: entnum %d out of range\n", entnum);
    memset(info, 0, sizeof(*info));
    return;
  }
  *info = aasworld->entities[entnum].i;
}

int AAS_EntityModelNum(int entnum) {
  if (!aasworld->initialized) return 0;
  if (!InRange(entnum)) {
    bl_import.Print(PRT_FATAL, "AAS_EntityModelNum: entnum %d out of range\n", entnum);
    return 0;
  }
  return aasworld->entities[entnum].i.modelindex;
}

int AAS_EntityModelindex(int entnum) {
  if (!InRange(entnum)) {
    bl_import.Print(PRT_FATAL, "AAS_EntityModelindex: entnum %d out of range\n", entnum);
    return 0;
  }
  return aasworld->entities[entnum].i.modelindex;
}

void AAS_EntityOrigin(int entnum, float *origin) {
  if (!InRange(entnum)) {
    bl_import.Print(PRT_FATAL, "AAS_EntityOrigin: entnum %d out of range\n", entnum);
    origin[0] = origin[1] = origin[2] = 0;
    return;
  }
  Copy(origin, aasworld->entities[entnum].i.origin);
}

int AAS_EntityType(int entnum) {
  if (!aasworld->initialized) return 0;
  if (!InRange(entnum)) {
    bl_import.Print(PRT_FATAL, "AAS_EntityType: entnum %d out of range\n", entnum);
    return 0;
  }
  return aasworld->entities[entnum].i.type;
}

void AAS_InvalidateEntities(void) {
  if (!aasworld->entities) return;
  for (int i = 0; i < aasworld->maxentities; i++) {
    aasworld->entities[i].i.valid = 0;
    aasworld->entities[i].i.number = i;
  }
}

// Finds the next valid entity after entnum; a negative number starts at entity 0. The result 0
// also means that there are no more.
int AAS_NextEntity(int entnum) {
  if (!aasworld->loaded || !aasworld->entities) return 0;
  for (int i = entnum < 0 ? 0 : entnum + 1; i < aasworld->maxentities; i++)
    if (aasworld->entities[i].i.valid) return i;
  return 0;
}

int AAS_AreaHasSolidEntity(int ent1, int ent2, int areanum) {
  if (!aasworld->arealinkedentities || areanum <= 0 || areanum >= aasworld->numareas) return 0;
  for (AASLink *l = aasworld->arealinkedentities[areanum]; l; l = l->next_ent) {
    if (l->entnum == ent1 || l->entnum == ent2 || !InRange(l->entnum)) continue;
    const AASEntityInfo &i = aasworld->entities[l->entnum].i;
    // Links can outlast an entity's valid mark, so both are tested.
    if (i.valid && i.solid) return 1;
  }
  return 0;
}

// The first match wins, and origin is left untouched when there is none.
int AAS_MoverOriginForModel(int modelindex, float *origin) {
  for (int i = 0; aasworld->entities && i < aasworld->maxentities; i++) {
    const AASEntityInfo &e = aasworld->entities[i].i;
    if (e.type == 4 && e.modelindex == modelindex) {
      Copy(origin, e.origin);
      return 1;
    }
  }
  return 0;
}

// Only forgets the list heads. The areas' own lists are not changed, so the links must be
// discarded elsewhere.
void AAS_ResetEntityLinks(void) {
  for (int i = 0; aasworld->entities && i < aasworld->maxentities; i++)
    aasworld->entities[i].areas = nullptr;
}

// The low bit of value blocks when 1 and enables when 0. A negative value restricts this to mover
// areas, or enables every area if the box is a single point.
void AAS_SetBoxBlocking(const float *absmins, const float *absmaxs, int value) {
  if (value < 0 && Same(absmins, absmaxs)) {
    if (aasworld->loaded)
      for (int a = 1; a < aasworld->numareas; a++) AAS_EnableRoutingArea(a, 1);
    return;
  }
  const int onlyMovers = value < 0;
  // Drops the sign bit and flips the lowest: 1 and 0x80000001 both give 0, and 0 gives 1.
  const int sw = (int)((unsigned)value & 0x7fffffffu) ^ 1;
  int areas[1024];
  const int n = AAS_BBoxAreas(absmins, absmaxs, areas, 1024);
  int changed = 0;
  for (int k = 0; k < n; k++) {
    if (onlyMovers && !(aasworld->areasettings[areas[k]].contents & AREACONTENTS_MOVER)) continue;
    AAS_EnableRoutingArea(areas[k], sw);
    changed++;
  }
  // With no mover area in the box, the switch applies to all areas found there.
  if (onlyMovers && !changed)
    for (int k = 0; k < n; k++) AAS_EnableRoutingArea(areas[k], sw);
}
