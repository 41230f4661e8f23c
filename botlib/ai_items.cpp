// The item configuration ("items.c"), the level items built from the map's
// entities and from dropped items, map locations and camp spots, and the
// goal lookups by item name, location name and camp spot.
#include "botlib/ai_goal.h"

#include "botlib/aas_bsp.h"
#include "botlib/aas_entity.h"
#include "botlib/aas_move.h"
#include "botlib/aas_reach.h"
#include "botlib/aas_sample.h"
#include "botlib/ai_config.h"
#include "botlib/ai_weight.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_log.h"
#include "botlib/bl_memory.h"
#include "botlib/bl_struct.h"
#include "core/strings.h"

#include <cmath>
#include <cstring>

// Turns the item definitions and the map's entities into level items, and answers goal lookups
// from them. The configuration is loaded once at setup; for a new map BotInitLevelItems rebuilds
// the map locations, the camp spots and the item list from the BSP entities. BotUpdateEntityItems
// then links live entities to those items, adds items for dropped ones and expires them again.
// Level items refer to their definition by position, so the configuration must stay loaded and
// unchanged while the list is in use.
ItemConfig *itemconfig;
LevelItem *levelitems;

namespace {

// Maps the keys inside an iteminfo block to struct members; the row with a null name ends the
// table. The classname and number members have no row because LoadItemConfig sets them itself. A
// new key needs a row here as well as a member.
const StructField iteminfo_fields[] = {
    {"name", offsetof(ItemInfo, name), FIELD_STRING, 0, 0, 0, nullptr},
    {"model", offsetof(ItemInfo, model), FIELD_STRING, 0, 0, 0, nullptr},
    {"modelindex", offsetof(ItemInfo, modelindex), FIELD_INT, 0, 0, 0, nullptr},
    {"type", offsetof(ItemInfo, type), FIELD_INT, 0, 0, 0, nullptr},
    {"index", offsetof(ItemInfo, index), FIELD_INT, 0, 0, 0, nullptr},
    {"respawntime", offsetof(ItemInfo, respawntime), FIELD_FLOAT, 0, 0, 0, nullptr},
    {"mins", offsetof(ItemInfo, mins), FIELD_FLOAT | FIELD_ARRAY, 3, 0, 0, nullptr},
    {"maxs", offsetof(ItemInfo, maxs), FIELD_FLOAT | FIELD_ARRAY, 3, 0, 0, nullptr},
    {nullptr, 0, 0, 0, 0, 0, nullptr},
};
const StructLayout iteminfo_struct = {sizeof(ItemInfo), iteminfo_fields};

struct MapLocation {
  float origin[3];
  int areanum;
  char name[128];
  MapLocation *next;
};

struct CampSpot {
  float origin[3];
  int areanum;
  char name[128];
  float range, weight, wait, random;
  CampSpot *next;
};

int g_singleplayer;
LevelItem *levelitemheap;
// Unused items of levelitemheap, chained through next. They are not separate allocations, so they
// must go back through FreeLevelItem and not through FreeBotMemory.
LevelItem *freelevelitems;
int numlevelitems;  // items made from map entities
MapLocation *maplocations;
CampSpot *campspots;

void FreeItemConfig(ItemConfig *ic) {
  if (!ic) return;
  FreeBotMemory(ic->iteminfo);
  FreeBotMemory(ic);
}

// Takes the head of the free list. Clearing the item matters because a reused one still holds the
// timeout, entity and links of its last use. Callers must handle null when the pool is used up.
LevelItem *AllocLevelItem(void) {
  LevelItem *li = freelevelitems;
  if (!li) {
    bl_import.Print(PRT_FATAL, "out of level items\n");
    return nullptr;
  }
  freelevelitems = li->next;
  memset(li, 0, sizeof(*li));
  return li;
}

void FreeLevelItem(LevelItem *li) {
  li->next = freelevelitems;
  freelevelitems = li;
}

// Inserts at the head, so the newest item is found first by the lookups that walk the list.
void AddLevelItemToList(LevelItem *li) {
  if (levelitems) levelitems->prev = li;
  li->prev = nullptr;
  li->next = levelitems;
  levelitems = li;
}

// An item without prev is the head, so levelitems itself has to move on. The links of the removed
// item are left as they were.
void RemoveLevelItemFromList(LevelItem *li) {
  if (li->prev) li->prev->next = li->next;
  else levelitems = li->next;
  if (li->next) li->next->prev = li->prev;
}

void FreeInfoEntities(void) {
  while (maplocations) {
    MapLocation *n = maplocations->next;
    FreeBotMemory(maplocations);
    maplocations = n;
  }
  while (campspots) {
    CampSpot *n = campspots->next;
    FreeBotMemory(campspots);
    campspots = n;
  }
}

// Frees the previous map's places first, so it can be run again for each map. Both lists are built
// by inserting at the head, which makes their order the reverse of the entity order.
void InitInfoEntities(void) {
  FreeInfoEntities();
  int numlocations = 0, numcampspots = 0;
  char classname[128];
  for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
    if (!AAS_ValueForBSPEntityKey(ent, "classname", classname, sizeof(classname))) continue;
    if (!strcmp(classname, "target_location")) {
      MapLocation *ml = (MapLocation *)GetClearedBotMemory(sizeof(MapLocation));
      AAS_VectorForBSPEntityKey(ent, "origin", ml->origin);
      AAS_ValueForBSPEntityKey(ent, "message", ml->name, sizeof(ml->name));
      ml->areanum = AAS_PointAreaNum(ml->origin);
      ml->next = maplocations;
      maplocations = ml;
      numlocations++;
    } else if (!strcmp(classname, "info_camp")) {
      CampSpot *cs = (CampSpot *)GetClearedBotMemory(sizeof(CampSpot));
      AAS_VectorForBSPEntityKey(ent, "origin", cs->origin);
      AAS_ValueForBSPEntityKey(ent, "message", cs->name, sizeof(cs->name));
      AAS_FloatForBSPEntityKey(ent, "range", &cs->range);
      AAS_FloatForBSPEntityKey(ent, "weight", &cs->weight);
      AAS_FloatForBSPEntityKey(ent, "wait", &cs->wait);
      AAS_FloatForBSPEntityKey(ent, "random", &cs->random);
      cs->areanum = AAS_PointAreaNum(cs->origin);
      // Area 0 means that no area contains the point, so no route could lead there. The spot is
      // freed before it is linked and leaves no gap in the numbering of camp spots. Map locations
      // get no such test and are kept with area 0.
      if (!cs->areanum) {
        bl_import.Print(PRT_MESSAGE, "camp spot at %1.1f %1.1f %1.1f in solid\n", cs->origin[0],
                        cs->origin[1], cs->origin[2]);
        FreeBotMemory(cs);
        continue;
      }
      cs->next = campspots;
      campspots = cs;
      numcampspots++;
    }
  }
  if (bl_globals.developer) {
    bl_import.Print(PRT_MESSAGE, "%d map locations\n", numlocations);
    bl_import.Print(PRT_MESSAGE, "%d camp spots\n", numcampspots);
  }
}

// Clearing first leaves entitynum, number, flags and iteminfo at 0, as the place has no item
// behind it. The loop gives it a box 16 units wide on each axis, centred on the origin.
void FillPlaceGoal(const float *origin, int areanum, BotGoal *goal) {
  memset(goal, 0, sizeof(*goal));
  memcpy(goal->origin, origin, sizeof(goal->origin));
  goal->areanum = areanum;
  for (int i = 0; i < 3; i++) {
    goal->mins[i] = -8;
    goal->maxs[i] = 8;
  }
}

}  // namespace

int BotGoalAISinglePlayer(void) { return g_singleplayer; }

// Reads definitions until the source ends and returns a configuration that the caller owns. One
// bad definition rejects the whole file: the fail path frees the source and everything read so
// far.
ItemConfig *LoadItemConfig(const char *filename) {
  const int max = BotConfigLimit("max_iteminfo", "256", 128);
  char path[64];
  PCSource *source = BotOpenConfigSource(filename, path);
  if (!source) return nullptr;
  ItemConfig *ic = (ItemConfig *)GetClearedBotMemory(sizeof(ItemConfig));
  // Keeps room for at least one entry when the limit is 0 or less; the check in the loop still
  // uses the real limit, so the first definition is then refused.
  ic->iteminfo = (ItemInfo *)GetClearedBotMemory((max > 0 ? max : 1) * (int)sizeof(ItemInfo));
  ScriptToken token;
  while (PC_ReadToken(source, &token)) {
    if (strcmp(token.string, "iteminfo")) {
      SourceError(source, "unknown definition %s\n", token.string);
      goto fail;
    }
    if (ic->numiteminfo >= max) {
      SourceError(source, "more than %d item info defined\n", max);
      goto fail;
    }
    {
      // The definition is read straight into the next free slot. numiteminfo grows only after the
      // checks have passed, so a half-read entry is not counted.
      ItemInfo *ii = &ic->iteminfo[ic->numiteminfo];
      memset(ii, 0, sizeof(*ii));
      if (!PC_ExpectTokenType(source, TOKEN_STRING, 0, &token)) goto fail;
      StripDoubleQuotes(token.string);
      Xs_strncpyz(ii->classname, token.string, sizeof(ii->classname));
      if (!ReadStructure(source, &iteminfo_struct, (char *)ii)) goto fail;
      // The index selects a slot of a bot's inventory, so it is checked once here, at load time.
      if (ii->index < 0 || ii->index >= BOT_MAX_INVENTORY) {
        SourceError(source, "item info %s index %d out of range [0, %d]\n", ii->classname, ii->index,
                    BOT_MAX_INVENTORY - 1);
        goto fail;
      }
      // The position in the array doubles as the item's number, which is also what a level item
      // stores in its iteminfo.
      ii->number = ic->numiteminfo;
      ic->numiteminfo++;
    }
  }
  PC_FreeSource(source);
  // A file without definitions is accepted with a warning, and the map will then yield no level
  // items.
  if (!ic->numiteminfo) bl_import.Print(PRT_WARNING, "no item info loaded\n");
  bl_import.Print(PRT_MESSAGE, "loaded %s\n", path);
  return ic;
fail:
  PC_FreeSource(source);
  FreeItemConfig(ic);
  return nullptr;
}

// The configuration pointer is overwritten without freeing an older one, so BotShutdownGoalAI has
// to run between two setups.
int BotSetupGoalAI(int singleplayer) {
  g_singleplayer = singleplayer;
  itemconfig = BotLoadFromBotFiles(LoadItemConfig, LibVarString("itemconfig", "items.c"));
  if (!itemconfig) {
    bl_import.Print(PRT_FATAL, "couldn't load item config\n");
    return BLERR_CANNOTLOADITEMCONFIG;
  }
  return BLERR_NOERROR;
}

void BotShutdownGoalAI(void) {
  FreeItemConfig(itemconfig);
  itemconfig = nullptr;
  // Level items are parts of this one block, so freeing it ends them all, and both list heads must
  // be cleared along with it.
  FreeBotMemory(levelitemheap);
  levelitemheap = freelevelitems = levelitems = nullptr;
  numlevelitems = 0;
  FreeInfoEntities();
  BotFreeAllGoalStates();
}

// Rebuilds everything that depends on the map. The pool is recreated even when no configuration or
// no AAS data is present, so the lists are in a defined, empty state before the early return.
// Pointers to earlier level items are invalid after this call.
void BotInitLevelItems(void) {
  InitInfoEntities();
  FreeBotMemory(levelitemheap);
  levelitemheap = freelevelitems = levelitems = nullptr;
  numlevelitems = 0;
  int max = (int)LibVarValue("max_levelitems", "256");
  if (max < 1) max = 1;
  levelitemheap = (LevelItem *)GetClearedBotMemory(max * (int)sizeof(LevelItem));
  // Pushing from the last element down leaves element 0 at the head, so items are handed out in
  // array order.
  for (int i = max - 1; i >= 0; i--) FreeLevelItem(&levelitemheap[i]);
  if (!itemconfig || !AAS_Loaded()) return;

  for (int i = 0; i < itemconfig->numiteminfo; i++) {
    if (!itemconfig->iteminfo[i].modelindex)
      Log_Write("item %s has modelindex 0", itemconfig->iteminfo[i].classname);
  }
  char classname[128];
  for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
    if (!AAS_ValueForBSPEntityKey(ent, "classname", classname, sizeof(classname))) continue;
    int spawnflags = 0;
    AAS_IntForBSPEntityKey(ent, "spawnflags", &spawnflags);
    if (spawnflags & 1) continue;
    int i;
    for (i = 0; i < itemconfig->numiteminfo; i++) {
      if (!strcmp(classname, itemconfig->iteminfo[i].classname)) break;
    }
    // Entities that are no items, such as lights or spawn points, also end up here; they are
    // logged and skipped.
    if (i >= itemconfig->numiteminfo) {
      Log_Write("entity %s unknown item\r\n", classname);
      continue;
    }
    const ItemInfo *ii = &itemconfig->iteminfo[i];
    float origin[3];
    if (!AAS_VectorForBSPEntityKey(ent, "origin", origin)) {
      bl_import.Print(PRT_ERROR, "item %s without origin\n", classname);
      continue;
    }
    LevelItem *li = AllocLevelItem();
    // With the pool used up the scan stops, and the items made so far remain in the list.
    if (!li) return;
    // Numbers start at 1, so a lookup with index 0 can accept the first item. The final count is
    // also the base for the numbers of dropped items.
    li->number = ++numlevelitems;
    li->iteminfo = i;
    AAS_IntForBSPEntityKey(ent, "notfree", &li->notfree);
    AAS_IntForBSPEntityKey(ent, "notteam", &li->notteam);
    AAS_IntForBSPEntityKey(ent, "notsingle", &li->notsingle);
    // The floor test works on a copy. If the box starts in solid, the copy is set back to the
    // map's origin, and the item is kept at that place.
    float dropped[3] = {origin[0], origin[1], origin[2]};
    if (!AAS_SettleOnFloor(dropped, ii->mins, ii->maxs)) {
      bl_import.Print(PRT_MESSAGE, "%s in solid at (%1.1f %1.1f %1.1f)\n", classname, origin[0],
                      origin[1], origin[2]);
      memcpy(dropped, origin, sizeof(dropped));
    }
    memcpy(li->origin, dropped, sizeof(li->origin));
    li->goalareanum = AAS_BestReachableArea(li->origin, ii->mins, ii->maxs, li->goalorigin);
    AddLevelItemToList(li);
  }
  bl_import.Print(PRT_MESSAGE, "found %d level items\n", numlevelitems);
}

static float Distance(const float *a, const float *b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Works in two passes: expired items leave the list first, which returns their slots to the pool,
// then the live entities are matched. A dropped item that expires while its entity still lies
// there is made anew in the same call.
void BotUpdateEntityItems(void) {
  const float now = AAS_Time();
  for (LevelItem *li = levelitems, *next; li; li = next) {
    // The successor must be read before FreeLevelItem, which points next into the free list.
    next = li->next;
    // A zero timeout is tested first, so map items stay. An item dropped at time 100 gets 130 and
    // goes in the first call made later than 130.
    if (li->timeout && li->timeout < now) {
      RemoveLevelItemFromList(li);
      FreeLevelItem(li);
    }
  }
  if (!itemconfig) return;
  for (int ent = AAS_NextEntity(0); ent; ent = AAS_NextEntity(ent)) {
    AASEntityInfo info;
    AAS_EntityInfo(ent, &info);
    if (!info.valid || info.type != 2 || !info.modelindex || info.groundent != ENTNUM_WORLD) continue;
    // An exact comparison with the last seen origin: an entity that has moved since is left for a
    // later call, once it has come to rest.
    if (memcmp(info.origin, info.lastvisorigin, sizeof(info.origin))) continue;
    int handled = 0;
    for (LevelItem *li = levelitems; li && !handled; li = li->next) {
      const ItemInfo *ii = &itemconfig->iteminfo[li->iteminfo];
      if (ii->modelindex != info.modelindex) continue;
      // An item without an entity adopts one of the same model less than 30 units away. With a
      // difference of (0, 0, 20) the distance is 20 and they are linked; at exactly 30 they are
      // not. The area is computed again because the entity's origin replaces the one estimated
      // from the map.
      if (!li->entitynum && Distance(li->origin, info.origin) < 30) {
        li->entitynum = ent;
        memcpy(li->origin, info.origin, sizeof(li->origin));
        li->goalareanum = AAS_BestReachableArea(li->origin, ii->mins, ii->maxs, li->goalorigin);
        handled = 1;
      } else if (li->entitynum == ent) {
        memcpy(li->origin, info.origin, sizeof(li->origin));
        handled = 1;
      }
    }
    // No level item claimed the entity, so it is treated as dropped during play and gets an item
    // of its own.
    if (handled) continue;
    int i;
    for (i = 0; i < itemconfig->numiteminfo; i++) {
      if (itemconfig->iteminfo[i].modelindex == info.modelindex) break;
    }
    if (i >= itemconfig->numiteminfo) continue;
    LevelItem *li = AllocLevelItem();
    if (!li) continue;
    const ItemInfo *ii = &itemconfig->iteminfo[i];
    li->entitynum = ent;
    li->iteminfo = i;
    // Map items use 1 to numlevelitems, so adding the entity number keeps dropped items above that
    // range. With 40 map items, entity 70 becomes item 110.
    li->number = ent + numlevelitems;
    memcpy(li->origin, info.origin, sizeof(li->origin));
    li->goalareanum = AAS_BestReachableArea(li->origin, ii->mins, ii->maxs, li->goalorigin);
    const int area = li->goalareanum;
    // The range test protects the access to areasettings. An item in a jump pad area is given back
    // at once; it is not linked yet, so FreeLevelItem alone is enough.
    if (area > 0 && area < aasworld->numareas &&
        (aasworld->areasettings[area].contents & AREACONTENTS_JUMPPAD)) {
      FreeLevelItem(li);
      continue;
    }
    li->timeout = now + 30;
    AddLevelItemToList(li);
  }
}

// Takes the first list entry numbered above index whose display name matches, ignoring case. In
// single player, items with notsingle set are passed over. The result is the item's number, or -1
// when nothing fits, in which case goal is left untouched.
int BotGetLevelItemGoal(int index, const char *name, BotGoal *goal) {
  if (!itemconfig) return -1;
  for (const LevelItem *li = levelitems; li; li = li->next) {
    if (li->number <= index) continue;
    if (g_singleplayer && li->notsingle) continue;
    const ItemInfo *ii = &itemconfig->iteminfo[li->iteminfo];
    if (Xs_stricmp(name, ii->name)) continue;
    memcpy(goal->origin, li->goalorigin, sizeof(goal->origin));
    goal->areanum = li->goalareanum;
    memcpy(goal->mins, ii->mins, sizeof(goal->mins));
    memcpy(goal->maxs, ii->maxs, sizeof(goal->maxs));
    goal->entitynum = li->entitynum;
    goal->number = li->number;
    return li->number;
  }
  return -1;
}

// Names are compared without regard to case. If several locations share a name, the one that comes
// last among the map's entities wins, because the list is in reverse order.
int BotGetMapLocationGoal(const char *name, BotGoal *goal) {
  for (const MapLocation *ml = maplocations; ml; ml = ml->next) {
    if (Xs_stricmp(ml->name, name)) continue;
    FillPlaceGoal(ml->origin, ml->areanum, goal);
    return 1;
  }
  return 0;
}

// The number counts positions in the list, and the result is the number to pass next. With two
// camp spots, 0 returns 1, 1 returns 2, and 2 returns 0, which ends the walk. Negative numbers
// start from the beginning.
int BotGetNextCampSpotGoal(int num, BotGoal *goal) {
  if (num < 0) num = 0;
  const CampSpot *cs = campspots;
  for (int i = 0; cs && i < num; i++) cs = cs->next;
  if (!cs) return 0;
  FillPlaceGoal(cs->origin, cs->areanum, goal);
  return num + 1;
}

// Writes the display name from the item's definition, cut to size, or an empty string for an
// unknown number. Without a configuration the buffer is not written at all.
void BotGoalName(int number, char *name, int size) {
  if (!itemconfig || !name || size < 1) return;
  for (const LevelItem *li = levelitems; li; li = li->next) {
    if (li->number == number) {
      Xs_strncpyz(name, itemconfig->iteminfo[li->iteminfo].name, size);
      return;
    }
  }
  name[0] = 0;
}
