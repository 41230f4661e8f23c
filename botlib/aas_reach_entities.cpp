// Reachabilities that map entities make: weapon-jump markers, teleporters,
// elevator platforms, bobbing platforms and jump pads.
#include "botlib/aas_debug.h"
#include "botlib/aas_reach.h"

#include "botlib/aas_bsp.h"
#include "botlib/aas_link.h"
#include "botlib/aas_move.h"
#include "botlib/aas_sample.h"
#include "botlib/bl_local.h"
#include "botlib/bl_log.h"
#include "botlib/bl_memory.h"
#include "core/mathlib.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Turns map entities into temporary reachability links. The entity routines walk the BSP entity
// list until AAS_NextBSPEntity gives 0, pick entities by classname, derive start and end points
// from brush model bounds and target entities, and hand links to AAS_AddReachability for the
// source area. Weapon-jump markers differ: they fill aasreach.weaponjumps and set an area flag.
// The link routines draw on one shared pool, so any of them must cope with getting no link. Area
// links made for a trigger's box are a separate resource and are given back before the next
// entity.
enum { KEY_TEXT = 128 };

// An entity with no classname matches nothing; the comparison is exact and case-sensitive.
bool ClassIs(int ent, const char *name) {
  char value[KEY_TEXT];
  return AAS_ValueForBSPEntityKey(ent, "classname", value, sizeof(value)) && !strcmp(value, name);
}

// The first entity whose "targetname" is the text; 0 when none.
int FindTarget(const char *target) {
  char value[KEY_TEXT];
  // When several entities share the name, the first in list order wins and the rest are ignored.
  for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent))
    if (AAS_ValueForBSPEntityKey(ent, "targetname", value, sizeof(value)) && !strcmp(value, target))
      return ent;
  return 0;
}

// The brush model number of "*n"; 0 for an empty text.
int ModelNumber(const char *model) { return model[0] == '*' ? atoi(model + 1) : atoi(model); }

// Bounds are taken with zero angles, so the model is measured unrotated. A caller that doesn't
// need the origin passes null.
void ModelBounds(int model, float *mins, float *maxs, float *origin) {
  const float angles[3] = {0, 0, 0};
  float unused[3];
  AAS_BSPModelMinsMaxsOrigin(model, angles, mins, maxs, origin ? origin : unused);
}

// The brush model of a mover entity; 0 (with its message) when it has none.
int MoverModel(int ent, const char *classname) {
  char model[KEY_TEXT];
  if (!AAS_ValueForBSPEntityKey(ent, "model", model, sizeof(model))) {
    bl_import.Print(PRT_ERROR, "%s without model\n", classname);
    return 0;
  }
  // Number 0 is refused along with negatives, so callers can read 0 as the sign to skip the
  // entity.
  const int modelnum = ModelNumber(model);
  if (modelnum <= 0) bl_import.Print(PRT_ERROR, "%s with invalid model number\n", classname);
  return modelnum > 0 ? modelnum : 0;
}

// The area is tested first, so area 0 never reaches the two lookups.
int GroundedOrLiquid(int area) { return area && (AAS_AreaGrounded(area) || AAS_AreaSwim(area)); }

// Drops a marker onto the floor below and finds its area; 0 when in the void.
int MarkerArea(int ent, const char *classname, const char *target, float *point) {
  float origin[3];
  if (!AAS_VectorForBSPEntityKey(ent, "origin", origin)) {
    bl_import.Print(PRT_MESSAGE, "%s has no origin (%s)\n", classname, target);
    return 0;
  }
  static const float mins[3] = {-18, -18, -24}, maxs[3] = {18, 18, 40};
  int spawnflags = 0;
  AAS_IntForBSPEntityKey(ent, "spawnflags", &spawnflags);
  // Spawnflag 1 leaves the marker where the map put it. Otherwise a copy is settled, so a marker
  // that can't be dropped keeps its original origin and still goes through the area search below.
  if (!(spawnflags & 1)) {
    float dropped[3];
    Vec3_Copy(origin, dropped);
    if (AAS_SettleOnFloor(dropped, mins, maxs))
      Vec3_Copy(dropped, origin);
    else
      bl_import.Print(PRT_MESSAGE, "%s in solid at (%1.1f %1.1f %1.1f)\n", classname, origin[0], origin[1], origin[2]);
  }
  // point receives the position that goes with the returned area. It can differ from the marker's
  // origin, so callers store it instead.
  const int area = AAS_BestReachableArea(origin, mins, maxs, point);
  if (!area)
    bl_import.Print(PRT_MESSAGE, "%s in void area at (%1.1f %1.1f %1.1f)\n", classname, origin[0], origin[1], origin[2]);
  return area;
}

}  // namespace

// Pairs each bot_jump_source with the entity its target names and records the pair under the
// source area. The destination is found by targetname alone; its class is read just for messages.
// A pair is dropped unless both ends resolve to an area.
void AAS_Reachability_WeaponJumpSources(void) {
  FreeBotMemory(aasreach.weaponjumps);
  // The table is indexed by area number and starts cleared, so an areanum of 0 means that no
  // weapon jump starts there.
  aasreach.weaponjumps = (WeaponJumpEntry *)GetClearedBotMemory((aasworld->numareas + 1) * (int)sizeof(WeaponJumpEntry));
  int count = 0;
  for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
    char classname[KEY_TEXT], target[KEY_TEXT];
    if (!ClassIs(ent, "bot_jump_source")) continue;
    AAS_ValueForBSPEntityKey(ent, "classname", classname, sizeof(classname));
    if (!AAS_ValueForBSPEntityKey(ent, "target", target, sizeof(target))) continue;
    const int dest = FindTarget(target);
    if (!dest) {
      bl_import.Print(PRT_MESSAGE, "WARNING: %s doesn't have a matching bot_jump_dest (target = %s)\n", classname, target);
      continue;
    }
    float start[3], end[3];
    const int from = MarkerArea(ent, classname, target, start);
    if (!from) continue;
    char destclass[KEY_TEXT];
    AAS_ValueForBSPEntityKey(dest, "classname", destclass, sizeof(destclass));
    const int to = MarkerArea(dest, destclass, target, end);
    if (!to) continue;
    aasworld->areasettings[from].areaflags |= AREA_WEAPONJUMP;
    // Two markers in one area share this entry: the later overwrites the earlier, while count
    // rises for both.
    WeaponJumpEntry &w = aasreach.weaponjumps[from];
    w.areanum = to;
    Vec3_Copy(start, w.start);
    Vec3_Copy(end, w.end);
    if (!AAS_AreaGrounded(from)) bl_import.Print(PRT_MESSAGE, "area not grounded\n");
    count++;
  }
  bl_import.Print(PRT_MESSAGE, "%d weapon jump areas\n", count);
}

// Links the teleporter areas a trigger touches to the area of its destination. A trigger_teleport
// names the destination directly; a trigger_multiple goes through a target_teleporter, whose own
// target then replaces the trigger's. An entity that fails a step is skipped and the walk goes on.
void AAS_Reachability_Teleport(void) {
  for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
    char model[KEY_TEXT], target[KEY_TEXT];
    const int multiple = ClassIs(ent, "trigger_multiple");
    if (!multiple && !ClassIs(ent, "trigger_teleport")) continue;
    AAS_ValueForBSPEntityKey(ent, "model", model, sizeof(model));
    bl_import.Print(PRT_MESSAGE, multiple ? "trigger_multiple model = \"%s\"\n" : "trigger_teleport model = \"%s\"\n", model);
    float mins[3], maxs[3], origin[3];
    ModelBounds(ModelNumber(model), mins, maxs, origin);
    if (!AAS_ValueForBSPEntityKey(ent, "target", target, sizeof(target))) {
      bl_import.Print(PRT_ERROR, multiple ? "trigger_multiple at %1.0f %1.0f %1.0f without target\n"
                                          : "trigger_teleport at %1.0f %1.0f %1.0f without target\n",
                      origin[0], origin[1], origin[2]);
      continue;
    }
    if (multiple) {
      int teleporter = 0;
      char name[KEY_TEXT];
      for (int e = AAS_NextBSPEntity(0); e && !teleporter; e = AAS_NextBSPEntity(e))
        if (ClassIs(e, "target_teleporter") && AAS_ValueForBSPEntityKey(e, "targetname", name, sizeof(name)) &&
            !strcmp(name, target))
          teleporter = e;
      // A trigger_multiple that leads to no target_teleporter isn't a teleporter, so it is passed
      // over without a message.
      if (!teleporter) continue;
      if (!AAS_ValueForBSPEntityKey(teleporter, "target", target, sizeof(target))) {
        bl_import.Print(PRT_ERROR, "target_teleporter without target\n");
        continue;
      }
    }
    const int dest = FindTarget(target);
    if (!dest) {
      bl_import.Print(PRT_ERROR, "teleporter without misc_teleporter_dest (%s)\n", target);
      continue;
    }
    float destorigin[3];
    if (!AAS_VectorForBSPEntityKey(dest, "origin", destorigin)) {
      bl_import.Print(PRT_ERROR, "teleporter destination (%s) without origin\n", target);
      continue;
    }
    int destarea = AAS_PointAreaNum(destorigin);
    // A destination already in a teleporter or jump pad area is used as it stands. Any other is
    // dropped with a crouch-sized box from 24 above to 76 below, and its area is looked up again
    // because the landing point can lie in a different one.
    if (!(aasworld->areasettings[destarea].contents & (AREACONTENTS_TELEPORTER | AREACONTENTS_JUMPPAD))) {
      const float from[3] = {destorigin[0], destorigin[1], destorigin[2] + 24};
      const float to[3] = {from[0], from[1], from[2] - 100};
      const AASTrace t = AAS_TraceBoundingBox(from, to, PRESENCE_CROUCH, -1);
      if (t.startsolid) {
        bl_import.Print(PRT_ERROR, "teleporter destination (%s) in solid\n", target);
        continue;
      }
      Vec3_Copy(t.endpos, destorigin);
      destarea = AAS_PointAreaNum(destorigin);
    }
    float absmins[3], absmaxs[3], mid[3];
    Vec3_Add(mins, origin, absmins);
    Vec3_Add(maxs, origin, absmaxs);
    Vec3_Add(absmins, absmaxs, mid);
    Vec3_Scale(mid, 0.5f, mid);
    AASLink *links = AAS_LinkEntityPresenceBox(absmins, absmaxs, -1, PRESENCE_CROUCH);
    if (!links) bl_import.Print(PRT_MESSAGE, "trigger_multiple not in any area\n");
    for (AASLink *l = links; l; l = l->next_area) {
      // The box can also touch ordinary areas beside the trigger; those must not become sources.
      if (!(aasworld->areasettings[l->areanum].contents & AREACONTENTS_TELEPORTER)) continue;
      // The start is the trigger's centre whichever area the link belongs to, and the travel time
      // is a fixed 50.
      ReachabilityLink *r = AAS_NewReachabilityLink(destarea, 0, 0, mid, destorigin, TRAVEL_TELEPORT, 50);
      if (r) AAS_AddReachability(l->areanum, r, REACH_TELEPORT);
    }
    AAS_UnlinkFromAreas(links);
  }
}

namespace {

// Edge middles, then corners, of a box grown around its own bounds, at z.
void RingPoints(const float *mins, const float *maxs, const float *origin, float z, float out[8][3]) {
  // Bounds are relative to the model; origin shifts x and y, while z is used as given. With x
  // bounds of -64 and 64 and an origin x of 100, the points have x 36, 100 or 164.
  const float mx = (mins[0] + maxs[0]) * 0.5f, my = (mins[1] + maxs[1]) * 0.5f;
  const float xy[8][2] = {{mins[0], my},      {mx, maxs[1]},      {maxs[0], my},      {mx, mins[1]},
                          {mins[0], maxs[1]}, {maxs[0], maxs[1]}, {maxs[0], mins[1]}, {mins[0], mins[1]}};
  for (int i = 0; i < 8; i++) Vec3_Set(out[i], xy[i][0] + origin[0], xy[i][1] + origin[1], z);
}

// Raises p up to 15 times by 4 until it lies in a grounded or liquid area.
int RaiseToUsableArea(float *p) {
  // Heights from 0 to 60 above the start are tried. On success p keeps the height that worked, so
  // the caller's point and the returned area agree.
  for (int k = 0; k < 16; k++, p[2] += 4) {
    const int area = AAS_PointAreaNum(p);
    if (GroundedOrLiquid(area)) return area;
  }
  return 0;
}

}  // namespace

// Links areas around a platform's low position to grounded areas around its high one. For each of
// nine boarding positions it probes rings around the top, widening them until a pass stores
// something. That pass still finishes its ring, so it can store several links.
void AAS_Reachability_Elevator(void) {
  Log_Write("AAS_Reachability_Elevator\r\n");
  for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
    if (!ClassIs(ent, "func_plat")) continue;
    Log_Write("found func plat\r\n");
    const int modelnum = MoverModel(ent, "func_plat");
    if (!modelnum) continue;
    float mins[3], maxs[3], origin[3];
    ModelBounds(modelnum, mins, maxs, nullptr);
    AAS_VectorForBSPEntityKey(ent, "origin", origin);
    float lip, height, speed;
    AAS_FloatForBSPEntityKey(ent, "lip", &lip);
    // Zero selects the default for lip, height and speed alike. The default height is the model's
    // own less the lip: a model 136 high with a lip of 8 travels 128.
    if (!lip) lip = 8;
    AAS_FloatForBSPEntityKey(ent, "height", &height);
    if (!height) height = maxs[2] - mins[2] - lip;
    AAS_FloatForBSPEntityKey(ent, "speed", &speed);
    if (!speed) speed = 200;
    bl_import.Print(PRT_MESSAGE, "pos2[2] = %1.1f pos1[2] = %1.1f\n", origin[2] - height, origin[2]);
    // The model's bounds describe the raised platform, so the low surface lies height below maxs.
    // With maxs[2] 136 and height 128, bottom is 10 and top is 138, both 2 above the surface.
    const float bottom = maxs[2] - height + 2, top = maxs[2] + 2;
    bl_import.Print(PRT_MESSAGE, "platbottom[2] = %1.1f plattop[2] = %1.1f\n", bottom, top);
    const float mid[3] = {origin[0] + (mins[0] + maxs[0]) * 0.5f, origin[1] + (mins[1] + maxs[1]) * 0.5f, 0};
    // The box may grow only now, because the default height, bottom and top are computed from the
    // true bounds.
    for (int k = 0; k < 3; k++) mins[k] -= 1, maxs[k] += 1;
    // Distance over speed in hundredths of a second: 128 units at 200 per second give 64. A result
    // of 0 is replaced by 50 when the link is made.
    const int64_t time = (int64_t)(height * 100 / speed);

    // Positions 0 to 7 stand around the lowered platform. Position 8 is its middle: the area is
    // looked up above the raised platform, while the boarding point stays at the bottom.
    for (int pos = 0; pos < 9; pos++) {
      float boardPoint[3];
      int boardArea;
      if (pos < 8) {
        float ring[8][3];
        RingPoints(mins, maxs, origin, bottom + 16, ring);
        Vec3_Copy(ring[pos], boardPoint);
        if (!(boardArea = RaiseToUsableArea(boardPoint))) continue;
      } else {
        const float above[3] = {mid[0], mid[1], top + 24};
        if (!(boardArea = AAS_PointAreaNum(above))) continue;
        Vec3_Set(boardPoint, mid[0], mid[1], bottom + 24);
      }
      float gmins[3], gmaxs[3];
      Vec3_Copy(mins, gmins);
      Vec3_Copy(maxs, gmaxs);
      int last = 0;
      // The ring box keeps growing, to 4, 8 and then 12 units beyond the first one, so closer
      // landings are preferred.
      for (int pass = 0; pass < 3 && !last; pass++) {
        for (int k = 0; k < 3; k++) gmins[k] -= 4, gmaxs[k] += 4;
        float ring[8][3];
        RingPoints(gmins, gmaxs, origin, top + 16, ring);
        for (int r = 0; r < 8; r++) {
          float p[3];
          Vec3_Copy(ring[r], p);
          int topArea = 0;
          // RaiseToUsableArea wouldn't do here: a usable height that a crouch-sized box can't
          // reach in a straight line from above the platform is passed over, and the search
          // continues upwards.
          for (int k = 0; k < 16; k++, p[2] += 4) {
            const int area = AAS_PointAreaNum(p);
            if (!GroundedOrLiquid(area)) continue;
            const float from[3] = {mid[0], mid[1], top + 32}, to[3] = {p[0], p[1], p[2] + 1};
            if (AAS_TraceBoundingBox(from, to, PRESENCE_CROUCH, -1).fraction >= 1) {
              topArea = area;
              break;
            }
          }
          // The climb accepts liquid, but the landing itself must be grounded. A pair of areas
          // that is already linked is not stored again.
          if (!topArea || topArea == boardArea || !AAS_AreaGrounded(topArea) ||
              AAS_ReachabilityExists(boardArea, topArea))
            continue;
          // The start is pushed away from the middle and must end outside the widened box, clear
          // of the platform. With a half width of 64, a side point is 65 out; 16 above bottom, the
          // push adds about 23, giving 88 against the first pass's limit of 69.
          float dir[3] = {boardPoint[0] - mid[0], boardPoint[1] - mid[1], boardPoint[2] - bottom};
          Vec3_Normalize(dir);
          const float start[3] = {boardPoint[0] + 24 * dir[0], boardPoint[1] + 24 * dir[1], boardPoint[2]};
          bool outside = false;
          for (int k = 0; k < 3; k++) outside |= start[k] < gmins[k] + origin[k] || start[k] > gmaxs[k] + origin[k];
          if (!outside) continue;
          // facenum carries the model number and edgenum the travel height, in place of a real
          // face and edge.
          ReachabilityLink *l = AAS_NewReachabilityLink(topArea, modelnum, (int)height, start, p,
                                         TRAVEL_ELEVATOR, time ? time : 50);
          if (!l) continue;
          AAS_AddReachability(boardArea, l, REACH_ELEVATOR);
          Log_Write("elevator reach from %d to %d\r\n", boardArea, topArea);
          last = 1;
        }
      }
    }
  }
}

// Finds, per area, the stretch where a ground edge comes closest to the polygon's outline, and
// joins the middles of the two stretches, so an area yields at most one link. areanum names the
// ground area in both directions. Travel type and time stay 0.
ReachabilityLink *AAS_FindFaceReachabilities(const float (*corners)[3], int count,
                                             const AASPlane *plane, int boarding) {
  ReachabilityLink *list = nullptr;
  const float D = AAS_MaxJumpDistance();
  for (int a = 1; a < aasworld->numareas; a++) {
    const AASArea &area = aasworld->areas[a];
    float bestdist = 999999, s1[3] = {}, e1[3] = {}, s2[3] = {}, e2[3] = {};
    int bestface = 0;
    for (int i = 0; i < area.numfaces; i++) {
      const int fi = aasworld->faceindex[area.firstface + i];
      const AASFace &f = aasworld->faces[fi < 0 ? -fi : fi];
      if (!(f.faceflags & FACE_GROUND)) continue;
      for (int k = 0; k < f.numedges; k++) {
        const int e = aasworld->edgeindex[f.firstedge + k];
        const AASEdge &edge = aasworld->edges[e < 0 ? -e : e];
        for (int n = 0; n < count; n++) {
          // Feeding bestdist back lets the four points hold the best result over all edges so far.
          // The modulo closes the polygon: with four corners the last edge runs from 3 to 0.
          const float d = AAS_ClosestEdgePoints(aasworld->vertexes[edge.v[0]].point, aasworld->vertexes[edge.v[1]].point,
                                                corners[n], corners[(n + 1) % count], &aasworld->planes[f.planenum],
                                                plane, s1, e1, s2, e2, bestdist);
          // A tie only widens the stretches and leaves the chosen face alone.
          if (d < bestdist) bestface = fi < 0 ? -fi : fi;
          bestdist = d;
        }
      }
    }
    if (!bestface || bestdist > 192) continue;
    float start[3], end[3];
    for (int k = 0; k < 3; k++) start[k] = (s1[k] + e1[k]) * 0.5f, end[k] = (s2[k] + e2[k]) * 0.5f;
    if (!boarding) std::swap(start, end);
    const float dx = end[0] - start[0], dy = end[1] - start[1];
    const float horizontal = std::sqrt(dx * dx + dy * dy);
    float speed;
    // The end may lie at most 32 above the start and at most 128 below it.
    if (horizontal > D || end[2] - 32 > start[2] || start[2] - 128 > end[2]) continue;
    // Gaps up to 32 are accepted outright; wider ones need a speed that covers them with no upward
    // velocity.
    if (horizontal > 32 && !AAS_HorizontalVelocityForJump(0, start, end, &speed)) continue;
    start[2] += 1;
    end[2] += 1;
    // The polygon's point is projected onto the ground face's plane. If it misses the face, an end
    // more than 16 above the start is refused: a rise of 20 is dropped, one of 10 is kept.
    const float *xy = boarding ? end : start;
    const AASPlane &fp = aasworld->planes[aasworld->faces[bestface].planenum];
    float test[3] = {xy[0], xy[1], xy[2]};
    if (fp.normal[2] != 0) test[2] = (fp.dist - fp.normal[0] * xy[0] - fp.normal[1] * xy[1]) / fp.normal[2];
    if (!AAS_PointWithinFace(bestface, test, 0.1f) && end[2] - 16 > start[2]) continue;
    ReachabilityLink *l = AAS_NewReachabilityLink(a, 0, 0, start, end, 0, 0);
    // With the pool empty, the links found so far are still returned and still belong to the
    // caller.
    if (!l) break;
    l->next = list;
    list = l;
    AAS_ShowPermanentLine(start, end, boarding ? 1 : 2);
  }
  return list;
}

static void AAS_FreeLinkList(ReachabilityLink *list) {
  while (list) {
    // next must be read first, because freeing zeroes the link.
    ReachabilityLink *next = list->next;
    AAS_FreeReachabilityLink(list);
    list = next;
  }
}

// Takes the two extremes of the platform's swing, collects the areas from which it can be boarded
// at one and those it can be left for at the other, and pairs them all. A platform is skipped
// whole unless both extremes lie inside areas.
void AAS_Reachability_FuncBobbing(void) {
  for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
    if (!ClassIs(ent, "func_bobbing")) continue;
    float height;
    AAS_FloatForBSPEntityKey(ent, "height", &height);
    if (!height) height = 32;
    const int modelnum = MoverModel(ent, "func_bobbing");
    if (!modelnum) continue;
    int spawnflags = 0;
    AAS_IntForBSPEntityKey(ent, "spawnflags", &spawnflags);
    float mins[3], maxs[3], mid[3];
    ModelBounds(modelnum, mins, maxs, nullptr);
    Vec3_Add(mins, maxs, mid);
    Vec3_Scale(mid, 0.5f, mid);
    // Flag 1 selects x and wins over flag 2, which selects y; with neither, the platform moves
    // along z. pos[0] is the extreme at plus height, pos[1] the one at minus.
    const int axis = (spawnflags & 1) ? 0 : (spawnflags & 2) ? 1 : 2;
    float pos[2][3];
    Vec3_Copy(mid, pos[0]);
    Vec3_Copy(mid, pos[1]);
    pos[0][axis] += height;
    pos[1][axis] -= height;
    Log_Write("funcbob model %d, start = {%1.1f, %1.1f, %1.1f} end = {%1.1f, %1.1f, %1.1f}\n", modelnum, pos[0][0],
              pos[0][1], pos[0][2], pos[1][0], pos[1][1], pos[1][2]);
    float square[2][4][3], middle[2][3];
    AASPlane plane[2];
    bool inAreas = true;
    for (int p = 0; p < 2; p++) {
      const float *v = pos[p];
      // The square is the platform's top outline lifted by 24. Its level plane has the same
      // height, so projections onto its edges land there too.
      const float h = v[2] + (maxs[2] - mid[2]) + 24;
      const float hx = maxs[0] - mid[0], lx = mins[0] - mid[0], hy = maxs[1] - mid[1], ly = mins[1] - mid[1];
      Vec3_Set(square[p][0], v[0] + hx, v[1] + hy, h);
      Vec3_Set(square[p][1], v[0] + hx, v[1] + ly, h);
      Vec3_Set(square[p][2], v[0] + lx, v[1] + ly, h);
      Vec3_Set(square[p][3], v[0] + lx, v[1] + hy, h);
      memset(&plane[p], 0, sizeof(plane[p]));
      plane[p].normal[2] = 1;
      plane[p].dist = h;
      Vec3_Set(middle[p], v[0], v[1], h);
      if (!AAS_PointAreaNum(middle[p])) inAreas = false;
    }
    if (!inAreas) continue;
    // The first direction boards at the minus end, so a vertical platform yields upward rides
    // alone. Horizontal ones run again with the ends exchanged.
    const int directions = axis == 2 ? 1 : 2;
    for (int d = 0; d < directions; d++) {
      const int board = d == 0 ? 1 : 0, leave = 1 - board;
      ReachabilityLink *boarding = AAS_FindFaceReachabilities(square[board], 4, &plane[board], 1);
      ReachabilityLink *leaving = AAS_FindFaceReachabilities(square[leave], 4, &plane[leave], 0);
      for (ReachabilityLink *b = boarding; b; b = b->next) {
        for (ReachabilityLink *l = leaving; l; l = l->next) {
          Log_Write("funcbob reach from area %d to %d\n", b->areanum, l->areanum);
          // The boarding point moves outward from the platform's middle, by up to 16. If that path
          // stays in one area its far end is used, otherwise the point recorded for the second
          // area.
          float dir[3] = {b->start[0] - middle[board][0], b->start[1] - middle[board][1], 0};
          Vec3_Normalize(dir);
          float from[3], to[3];
          Vec3_MA(b->start, 1, dir, from);
          Vec3_MA(b->start, 16, dir, to);
          from[2] += 1;
          to[2] += 1;
          int areas[10];
          float points[10][3];
          const int n = AAS_TraceAreas(from, to, areas, points, 10);
          if (n == 1) Vec3_Copy(to, b->start);
          else if (n > 1) Vec3_Copy(points[1], b->start);
          if (!AAS_PointAreaNum(b->start) || !AAS_PointAreaNum(l->end)) continue;
          // Two values share each field. Flags 1 and model 5 give 65541. The mask stops a negative
          // leave position from overwriting the upper half: boarding at 200 and leaving at -100
          // give (200 << 16) | 65436.
          const int facenum = (spawnflags << 16) | modelnum;
          const int edgenum = ((int)pos[board][axis] << 16) | ((int)pos[leave][axis] & 0xffff);
          ReachabilityLink *r = AAS_NewReachabilityLink(l->areanum, facenum, edgenum, b->start, l->end,
                                         TRAVEL_FUNCBOB, 300);
          if (r) AAS_AddReachability(b->areanum, r, REACH_FUNCBOB);
        }
      }
      // The stored reachabilities are links of their own, so both lists can go back to the pool
      // before the next direction draws on it.
      AAS_FreeLinkList(boarding);
      AAS_FreeLinkList(leaving);
    }
  }
}

namespace {

bool InList(const int *list, int count, int area) {
  for (int i = 0; i < count; i++)
    if (list[i] == area) return true;
  return false;
}

}  // namespace

// Treats a pad in up to two ways: one with a sideways push is simulated to its landing, and one
// whose sideways speed is at most 100 on each axis is also tried against areas that can be steered
// to in the air. Links start in the jump pad areas the trigger touches.
void AAS_Reachability_JumpPad(void) {
  const float g = aassettings.phys_gravity;
  for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
    if (!ClassIs(ent, "trigger_push")) continue;
    char model[KEY_TEXT], target[KEY_TEXT];
    AAS_ValueForBSPEntityKey(ent, "model", model, sizeof(model));
    float mins[3], maxs[3], origin[3], absmins[3], absmaxs[3], mid[3];
    ModelBounds(ModelNumber(model), mins, maxs, origin);
    Vec3_Add(mins, origin, absmins);
    Vec3_Add(maxs, origin, absmaxs);
    bl_import.Print(PRT_MESSAGE, "absmins = %f %f %f\n", absmins[0], absmins[1], absmins[2]);
    bl_import.Print(PRT_MESSAGE, "absmaxs = %f %f %f\n", absmaxs[0], absmaxs[1], absmaxs[2]);
    Vec3_Add(absmins, absmaxs, mid);
    Vec3_Scale(mid, 0.5f, mid);
    float launch[3];
    // The launch point comes from dropping a crouch-sized box from 64 above the trigger's centre
    // down to it. If the box starts in solid, the centre itself is used.
    const float high[3] = {mid[0], mid[1], mid[2] + 64};
    const AASTrace drop = AAS_TraceBoundingBox(high, mid, PRESENCE_CROUCH, -1);
    if (drop.startsolid) {
      bl_import.Print(PRT_MESSAGE, "trigger_push start solid\n");
      Vec3_Copy(mid, launch);
    } else {
      Vec3_Copy(drop.endpos, launch);
    }
    launch[2] += 0.125f;

    AAS_ValueForBSPEntityKey(ent, "target", target, sizeof(target));
    const int dest = FindTarget(target);
    if (!dest) {
      bl_import.Print(PRT_MESSAGE, "trigger_push without target entity %s\n", target);
      continue;
    }
    float goal[3];
    AAS_VectorForBSPEntityKey(dest, "origin", goal);
    const float rise = goal[2] - mid[2];
    // a target at or below the pad gives no flight time
    const float t = rise > 0 && g > 0 ? std::sqrt(rise / (0.5f * g)) : 0;
    if (t == 0) {
      bl_import.Print(PRT_MESSAGE, "trigger_push without time\n");
      continue;
    }
    // The upward speed is the one that runs out at the target's height; the sideways speed is
    // raised by a tenth. With gravity 800, a rise of 100 gives t = 0.5 and 400 upwards, and a
    // target 300 away along x gives 660.
    float velocity[3] = {(goal[0] - mid[0]) / t * 1.1f, (goal[1] - mid[1]) / t * 1.1f, t * g};

    enum { MAX_PAD_AREAS = 64 };
    int padAreas[MAX_PAD_AREAS], numPad = 0;
    // The steering search needs these links again, so they live to the end of the loop body, and
    // the early exit below has to release them itself.
    AASLink *links = AAS_LinkEntityPresenceBox(absmins, absmaxs, -1, PRESENCE_CROUCH);
    for (AASLink *l = links; l; l = l->next_area)
      if ((aasworld->areasettings[l->areanum].contents & AREACONTENTS_JUMPPAD) && numPad < MAX_PAD_AREAS)
        padAreas[numPad++] = l->areanum;
    if (!numPad) {
      bl_import.Print(PRT_MESSAGE, "trigger_multiple not in any jump pad area\n");
      AAS_UnlinkFromAreas(links);
      continue;
    }
    bl_import.Print(PRT_MESSAGE, "found a trigger_push with velocity %f %f %f\n", velocity[0], velocity[1], velocity[2]);
    bool exhausted = false;
    const float zero[3] = {0, 0, 0};
    if (velocity[0] != 0 || velocity[1] != 0) {
      AASClientMove move;
      int landing = 0;
      // A prediction can end while still inside the pad. It is then resumed from that point and
      // velocity, up to 20 times. This changes launch and velocity, and both the stored link and
      // the steering search use the changed values.
      for (int tries = 0; tries < 20; tries++) {
        AAS_PredictClientMovement(&move, -1, launch, -1, 0, velocity, zero, 0, 30, 0.1f, 0x1bd, 0, 0);
        landing = AAS_PointAreaNum(move.endpos);
        if (!InList(padAreas, numPad, landing)) break;
        Vec3_Copy(move.endpos, launch);
        Vec3_Copy(move.velocity, velocity);
      }
      if (landing && !InList(padAreas, numPad, landing)) {
        const int hspeed = (int)std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1]);
        for (int i = 0; i < numPad && !exhausted; i++) {
          if (AAS_ReachabilityExists(padAreas[i], landing)) continue;
          // facenum holds the upward speed and edgenum the sideways speed, both cut to whole
          // numbers.
          ReachabilityLink *r = AAS_NewReachabilityLink(landing, (int)velocity[2], hspeed, launch,
                                         move.endpos, TRAVEL_JUMPPAD, 200);
          if (!r) exhausted = true;
          else AAS_AddReachability(padAreas[i], r, REACH_JUMPPAD);
        }
      }
    }
    if (!exhausted && std::fabs(velocity[0]) <= 100 && std::fabs(velocity[1]) <= 100) {
      for (int area = 1; area < aasworld->numareas && !exhausted; area++) {
        if (InList(padAreas, numPad, area)) continue;
        bool linked = false;
        // All areas the trigger touches are asked here, not just those in padAreas.
        for (AASLink *l = links; l && !linked; l = l->next_area) linked = AAS_ReachabilityExists(l->areanum, area);
        if (linked) continue;
        const AASArea &a = aasworld->areas[area];
        for (int i = 0; i < a.numfaces; i++) {
          const int fi = aasworld->faceindex[a.firstface + i];
          if (!(aasworld->faces[fi < 0 ? -fi : fi].faceflags & FACE_GROUND)) continue;
          float centre[3];
          AAS_FaceCenter(fi, centre);
          // A face must not lie below the launch point, and steering to its centre must take a
          // sideways speed under 150.
          if (centre[2] < launch[2]) continue;
          float speed;
          if (!AAS_HorizontalVelocityForJump(velocity[2], launch, centre, &speed) || speed >= 150) continue;
          float dir[3] = {centre[0] - launch[0], centre[1] - launch[1], 0};
          Vec3_Normalize(dir);
          float cmd[3];
          Vec3_Scale(dir, speed, cmd);
          AASClientMove move;
          AAS_PredictClientMovement(&move, -1, launch, -1, 0, velocity, cmd, 30, 30, 0.1f, 0x5bc, area, 0);
          // The prediction must end before its 30 frames run out, with no event from the first
          // mask and at least one from the second.
          if (move.frames >= 30 || (move.stopevent & 0x38) || !(move.stopevent & 0x580)) continue;
          for (int k = 0; k < numPad && !exhausted; k++) {
            if (AAS_ReachabilityExists(padAreas[k], area)) continue;
            ReachabilityLink *r = AAS_NewReachabilityLink(area, (int)velocity[2], (int)speed, launch,
                                           centre, TRAVEL_JUMPPAD, 250);
            if (!r) exhausted = true;
            else AAS_AddReachability(padAreas[k], r, REACH_JUMPPAD);
          }
          // One suitable face is enough, since the area's other faces would give the same pairs of
          // areas.
          break;
        }
      }
    }
    AAS_UnlinkFromAreas(links);
    // An empty pool ends the whole stage, but only after the area links are returned.
    if (exhausted) return;
  }
}
