// Mover model types and the area a bot counts as being in for routing.
#include "botlib/bl_move.h"

#include "botlib/aas_bsp.h"
#include "botlib/aas_entity.h"
#include "botlib/aas_link.h"
#include "botlib/aas_move.h"
#include "botlib/aas_reach.h"
#include "botlib/aas_sample.h"
#include "botlib/bl_local.h"
#include "core/mathlib.h"

#include <cstdlib>
#include <cstring>

namespace {

// Indexed by brush model number; 0 means no mover. BotSetBrushModelTypes rebuilds it and
// BotModelMoverType reads it, and both keep the index inside 0..255.
uint8_t modeltypes[256];

enum { ENTNUM_WORLD_ = 1022, ENTNUM_NONE_ = 1023 };

// A point trace that passes no entity to ignore (-1). Starting inside solid counts as not visible,
// even if the fraction reaches 1.
int Visible(const float *from, const float *to) {
  static const float zero[3] = {0, 0, 0};
  const BotTrace tr = AAS_Trace(from, zero, zero, to, -1, AAS_MOVE_MASK);
  return tr.fraction >= 1 && !tr.startsolid && !tr.allsolid;
}

void WaypointOrCenter(int area, float *p) {
  if (!AAS_AreaWaypoint(area, p)) AAS_AreaCenter(area, p);
}

// The nearest visible area with reachabilities among those the box touches.
int NearestInBox(const float *origin, const float *mins, const float *maxs) {
  float absmins[3], absmaxs[3];
  Vec3_Add(origin, mins, absmins);
  Vec3_Add(origin, maxs, absmaxs);
  int areas[100];
  const int n = AAS_BBoxAreas(absmins, absmaxs, areas, 100);
  float best = 999999;
  int bestarea = 0;
  for (int i = 0; i < n; i++) {
    if (!AAS_AreaReachability(areas[i])) continue;
    float p[3];
    WaypointOrCenter(areas[i], p);
    if (!Visible(origin, p)) continue;
    // Height difference weighs 32 times as much as distance, so low points win. A level point 100
    // units away costs 100, one 10 units straight up costs 10 + 320 = 330, and one 10 units
    // straight down costs 10 - 320 = -310.
    const float d = Vec3_Distance(origin, p) + 32 * (p[2] - origin[2]);
    if (d < best) {
      best = d;
      bestarea = areas[i];
    }
  }
  return bestarea;
}

}  // namespace

int BotModelMoverType(int modelnum) { return modelnum >= 0 && modelnum < 256 ? modeltypes[modelnum] : 0; }

void BotSetBrushModelTypes(void) {
  // Clearing first drops the types of the previous map, whose model numbers may now belong to
  // other entities.
  memset(modeltypes, 0, sizeof(modeltypes));
  for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
    char classname[64], model[64];
    if (!AAS_ValueForBSPEntityKey(ent, "classname", classname, sizeof(classname))) continue;
    if (!AAS_ValueForBSPEntityKey(ent, "model", model, sizeof(model))) continue;
    // The number follows one leading character, so "*3" gives 3. An empty model string gives 0.
    const long modelnum = model[0] ? strtol(model + 1, nullptr, 10) : 0;
    if (modelnum < 0 || modelnum > 255) {
      bl_import.Print(PRT_MESSAGE, "entity %s model number out of range\n", classname);
      continue;
    }
    if (!strcmp(classname, "func_bobbing"))
      modeltypes[modelnum] = 2;
    else if (!strcmp(classname, "func_plat"))
      modeltypes[modelnum] = 1;
  }
}

// Tries go from exact to loose: the point's own area, a vertical line through it, a small box,
// then the normal presence box. The first success wins; 0 means none, or no world loaded.
int NearbyReachableArea(const float *origin) {
  if (!aasworld->loaded) return 0;
  const int own = AAS_PointAreaNum(origin);
  if (own && AAS_AreaReachability(own)) return own;
  // The line runs from 30 units below the point to 40 above, and the first visible area with
  // reachabilities along it is taken without comparing distances.
  const float start[3] = {origin[0], origin[1], origin[2] - 30};
  const float end[3] = {origin[0], origin[1], origin[2] + 40};
  int areas[100];
  float points[100][3];
  const int n = AAS_TraceAreas(start, end, areas, points, 100);
  for (int i = 0; i < n; i++) {
    if (!AAS_AreaReachability(areas[i])) continue;
    float p[3];
    WaypointOrCenter(areas[i], p);
    if (Visible(origin, p)) return areas[i];
  }
  const float small[2][3] = {{-4, -4, -4}, {4, 4, 4}};
  if (int a = NearestInBox(origin, small[0], small[1])) return a;
  float mins[3], maxs[3];
  AAS_PresenceTypeBoundingBox(PRESENCE_NORMAL, mins, maxs);
  return NearestInBox(origin, mins, maxs);
}

int BotReachabilityArea(const float *origin, int client) {
  float mins[3], maxs[3];
  AAS_PresenceTypeBoundingBox(PRESENCE_CROUCH, mins, maxs);
  const float down[3] = {origin[0], origin[1], origin[2] - 3};
  const BotTrace tr = AAS_Trace(origin, mins, maxs, down, client, AAS_MOVE_MASK);
  // Something other than the world lies within 3 units below, so the bot stands on an entity.
  if (!tr.startsolid && tr.fraction < 1 && tr.ent != ENTNUM_NONE_ && tr.ent != ENTNUM_WORLD_) {
    const int modelnum = AAS_EntityModelindex(tr.ent);
    if (BotModelMoverType(modelnum)) {
      const int reach = AAS_NextReachabilityOfModel(0, modelnum);
      // On a plat or bobbing model the bot counts as being in the area that the model's first
      // reachability leads to, not one found from its current position.
      if (reach) return aasworld->reachability[reach].areanum;
    }
    if (AAS_Swimming(origin)) return NearbyReachableArea(origin);
    if (const int a = NearbyReachableArea(origin)) return a;
    // On another entity with no area nearby, the search is repeated from where the crouch box
    // would land, up to 800 units down. A swimming bot has already returned and is never dropped
    // this way.
    const float far[3] = {origin[0], origin[1], origin[2] - 800};
    const BotTrace t2 = AAS_Trace(origin, mins, maxs, far, -1, AAS_MOVE_MASK);
    float p[3];
    Vec3_Copy(t2.startsolid ? origin : t2.endpos, p);
    return NearbyReachableArea(p);
  }
  return NearbyReachableArea(origin);
}
