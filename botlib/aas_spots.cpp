// Spot searches: floods over reachabilities from a start area with their own
// rules, using the waypoints and visibility rows.
#include "botlib/aas_route.h"
#include "botlib/aas_vis.h"

#include "botlib/aas_entity.h"
#include "botlib/aas_reach.h"
#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"
#include "botlib/bl_move.h"
#include "core/mathlib.h"

#include <cmath>
#include <cstring>

namespace {

// Allocates the work tables the first time a search needs them and keeps them for later calls. The
// count is at least 1, so an empty world does not ask for 0 bytes.
void EnsureSearchTables(void) {
  const int n = aasworld->numareas > 0 ? aasworld->numareas : 1;
  if (!aasvis.marks) aasvis.marks = (uint16_t *)GetClearedBotMemory(n * 2);
  if (!aasvis.verdicts) aasvis.verdicts = (uint8_t *)GetClearedBotMemory(n);
  if (!aasvis.dangerdistance) aasvis.dangerdistance = (uint16_t *)GetClearedBotMemory(n * 2);
  if (!aasvis.list) aasvis.list = (int *)GetClearedBotMemory(n * (int)sizeof(int));
}

// Must run before each search that reads marks, since the table is shared and still holds the
// values of the search before.
void ClearMarks(void) {
  EnsureSearchTables();
  memset(aasvis.marks, 0, (size_t)aasworld->numareas * 2);
}

// The first-in first-out work list of a flood over the area update records.
struct Flood : AASUpdateList {
  // The inlist flags live in the shared update records and outlast a search that stopped early.
  // Left set, they would make Append treat an area as already listed.
  void Clear() {
    for (int i = 0; i < aasworld->numareas; i++) aasroute.areaupdate[i].inlist = 0;
  }
  // a record already listed only takes the new point and time
  void Push(int area, const float *point, int time) {
    AASRoutingUpdate *u = &aasroute.areaupdate[area];
    u->areanum = area;
    Vec3_Copy(point, u->start);
    u->tmptraveltime = time;
    Append(u);
  }
  AASRoutingUpdate *Take() { return TakeFront(); }
  // Starts the search at one area with time 0. Since the records are shared, only one Flood may be
  // in use at a time.
  explicit Flood(int area, const float *origin) {
    Clear();
    Push(area, origin, 0);
  }
};

// Tells whether a flood may follow this reachability. The range check comes first because the area
// number is then used as an index, here and by the callers.
bool Usable(const AASReachability &r, int travelflags) {
  if (r.areanum <= 0 || r.areanum >= aasworld->numareas) return false;
  return (travelflags & AAS_TravelFlagOfType(r.traveltype)) &&
         AAS_AreaKindAllowed(r.areanum, travelflags);
}

// Adds three parts: the time already spent, the way through the current area from the entry point
// to the start of the reachability, and the reachability itself. With 120, 35 and 80 the step ends
// at 235.
int StepTime(const AASRoutingUpdate *cur, const AASReachability &r) {
  return AAS_TravelTimeInArea(cur->areanum, cur->start, r.start) + r.traveltime + cur->tmptraveltime;
}

// A travel-time mark: never 0 (unmarked), saturated to 16 bits.
uint16_t Mark(int t) { return (uint16_t)(t < 1 ? 1 : t > 0xffff ? 0xffff : t); }

bool Blocked(int area) { return aasworld->areasettings[area].areaflags & (AREA_LADDER | AREA_DISABLED); }

// Calls f for each reachability leading out of the area until f returns false. That ends only this
// area's loop, so a search that wants to stop altogether also sets a flag that its outer loop
// tests.
template <typename F>
void ForEachReach(int area, F f) {
  const AASAreaSettings &s = aasworld->areasettings[area];
  for (int i = 0; i < s.numreachableareas; i++) {
    const int n = s.firstreachablearea + i;
    if (n <= 0 || n >= aasworld->reachabilitysize) break;
    if (!f(aasworld->reachability[n])) return;
  }
}

// Area 0 is refused as a start, since it stands for no area.
bool Ready(int areanum) { return aasroute.ready && areanum > 0 && areanum < aasworld->numareas; }

}  // namespace

// Collects the waypoints of areas that are visible from the start area and within maxdist of
// origin in a straight line. target must have room for maxtargets points. The start area is not
// marked beforehand, so it can be listed itself when a reachability leads back to it.
int AAS_ListVisibleAreasInRange(const float *origin, int areanum, float maxdist, int travelflags,
                                float (*target)[3], int maxtargets) {
  if (!Ready(areanum) || maxtargets < 1 || !aasvis.waypoints) return 0;
  ClearMarks();
  int count = 0;
  Flood flood(areanum, origin);
  bool done = false;
  while (flood.first && !done) {
    AASRoutingUpdate *cur = flood.Take();
    ForEachReach(cur->areanum, [&](const AASReachability &r) {
      if (!Usable(r, travelflags)) return true;
      const int t = r.areanum;
      if (aasvis.marks[t]) return true;
      // Marked before the range and visibility tests, so an area is judged once however many
      // reachabilities lead to it.
      aasvis.marks[t] = 1;
      // An area out of range is not pushed either, so the flood does not pass through it to
      // others.
      if (Vec3_Distance(origin, aasvis.waypoints[t]) > maxdist) return true;
      // A blocked area is only kept off the list; the flood still goes on through it. The other
      // searches here stop at blocked areas.
      if (!Blocked(t) && AAS_AreaVisible(areanum, t)) {
        Vec3_Copy(aasvis.waypoints[t], target[count++]);
        if (count >= maxtargets) {
          done = true;
          return false;
        }
      }
      flood.Push(t, r.end, StepTime(cur, r));
      return true;
    });
  }
  return count;
}

// Looks for an area whose waypoint is more than mindist from point, judged by travel time from
// origin. Returns 0 when none is found.
int AAS_NearestAreaAwayFromPoint(const float *origin, int areanum, const float *point, float,
                                 float mindist, int travelflags) {
  if (!aasvis.rows || !Ready(areanum)) return 0;
  ClearMarks();
  int best = 999999, bestarea = 0;
  // Marking the start keeps the search from returning the area it began in.
  aasvis.marks[areanum] = 1;
  Flood flood(areanum, origin);
  int found = 0;
  while (flood.first && !found) {
    AASRoutingUpdate *cur = flood.Take();
    ForEachReach(cur->areanum, [&](const AASReachability &r) {
      if (!Usable(r, travelflags)) return true;
      const int t = r.areanum;
      if (Blocked(t) || aasvis.marks[t]) return true;
      aasvis.marks[t] = 1;
      const int s = StepTime(cur, r);
      // Paths over 5000 are dropped, and so are those slower than the best area so far, since
      // going on from them can only take longer.
      if (s > 5000 || s > best) return true;
      if (aasvis.rows[t] && Vec3_Distance(point, aasvis.waypoints[t]) > mindist) {
        // Any match under 1000 is good enough and ends the search. A match at 1800 is only
        // remembered, and the flood goes on for a quicker one.
        if (s < 1000) {
          found = t;
          return false;
        }
        if (s < best) {
          best = s;
          bestarea = t;
        }
      }
      flood.Push(t, r.end, s);
      return true;
    });
  }
  return found ? found : bestarea;
}

// Spreads the distance from the nearest danger area along the reachabilities, up to maxdist. The
// caller must first fill dangerdistance with the unvisited value, as that is how an untouched area
// is recognized. Travel flags are not consulted.
void AAS_DangerDistanceFlood(const int *dangerareas, int numdangerareas, int maxdist, int unvisited) {
  EnsureSearchTables();
  aasvis.listcount = 0;
  for (int i = 0; i < numdangerareas; i++) {
    const int a = dangerareas[i];
    if (a <= 0 || a >= aasworld->numareas) continue;
    aasvis.dangerdistance[a] = 0;
    aasvis.list[aasvis.listcount++] = a;
    if (aasvis.listcount >= aasworld->numareas) break;
  }
  while (aasvis.listcount > 0) {
    // Taking the closest listed area each time means that its distance is final once it leaves the
    // list.
    int bi = 0;
    for (int i = 1; i < aasvis.listcount; i++)
      if (aasvis.dangerdistance[aasvis.list[i]] < aasvis.dangerdistance[aasvis.list[bi]]) bi = i;
    const int area = aasvis.list[bi];
    // The last entry fills the gap, which is fine because the list has no order.
    aasvis.list[bi] = aasvis.list[--aasvis.listcount];
    ForEachReach(area, [&](const AASReachability &r) {
      const int t = r.areanum;
      if (t <= 0 || t >= aasworld->numareas) return true;
      // The distance runs from waypoint to waypoint and is cut to a whole number: 100 so far plus
      // a step of 40.7 gives 140.
      const int d = (int)Vec3_Distance(aasvis.waypoints[area], aasvis.waypoints[t]) + aasvis.dangerdistance[area];
      if (d > maxdist || d >= aasvis.dangerdistance[t]) return true;
      // Must be read before the new distance is stored. An area that already has a distance is not
      // listed again; the list holds only area numbers, so the scan above picks up the shorter
      // value by itself.
      const bool fresh = aasvis.dangerdistance[t] == unvisited;
      aasvis.dangerdistance[t] = (uint16_t)d;
      if (fresh && aasvis.listcount < aasworld->numareas) aasvis.list[aasvis.listcount++] = t;
      return true;
    });
  }
}

// First measures how far each area is from danger, then floods from origin for one that is far
// enough. Without such an area it falls back on the one with the largest danger distance it
// passed, or 0.
int AAS_RetreatFromDangerAreas(const int *dangerareas, int numdangerareas, const float *origin, int areanum,
                               int, int, float mindist, float safedist, int travelflags) {
  if (!aasvis.rows || !Ready(areanum)) return 0;
  EnsureSearchTables();
  // Sets the unvisited value that is handed to the danger flood on the next line.
  for (int i = 0; i < aasworld->numareas; i++) aasvis.dangerdistance[i] = 0xffff;
  AAS_DangerDistanceFlood(dangerareas, numdangerareas, (int)safedist, 0xffff);
  ClearMarks();
  aasvis.marks[areanum] = 1;
  int largest = 0, remembered = 0, found = 0;
  Flood flood(areanum, origin);
  while (flood.first && !found) {
    AASRoutingUpdate *cur = flood.Take();
    ForEachReach(cur->areanum, [&](const AASReachability &r) {
      if (!Usable(r, travelflags)) return true;
      const int t = r.areanum;
      if (Blocked(t) || aasvis.marks[t]) return true;
      aasvis.marks[t] = 1;
      const int s = StepTime(cur, r);
      if (s > 5000) return true;
      const int v = aasvis.dangerdistance[t];
      // The danger flood stops at safedist, so an area it never reached still holds 0xffff and
      // counts as out of danger. mindist is measured from origin, so the answer is not right
      // beside the start.
      if (aasvis.rows[t] && Vec3_Distance(origin, aasvis.waypoints[t]) > mindist &&
          (v > safedist || v == 0xffff)) {
        found = t;
        return false;
      }
      flood.Push(t, r.end, s);
      // An unreached area that fails only the mindist test has the value 65535 here and so becomes
      // the fallback.
      if (v > largest) {
        largest = v;
        remembered = t;
      }
      return true;
    });
  }
  return found ? found : remembered;
}

// Floods out from the range entity's area for a waypoint within rangedist of it that has the enemy
// in view, and prefers the one that the source entity reaches soonest. outgoal is written only
// when an area is returned.
int AAS_FindAttackSpot(int srcnum, int rangenum, int enemynum, float rangedist, int travelflags,
                       float *outgoal) {
  if (!aasroute.ready || !aasvis.waypoints) return 0;
  // Only one search runs per time value; a second call at the same time gets 0, whichever entities
  // it names.
  if (AAS_Time() == aasvis.lastattacktime) return 0;
  aasvis.lastattacktime = AAS_Time();
  ClearMarks();
  memset(aasvis.verdicts, 0, (size_t)aasworld->numareas);
  float srcorigin[3], rangeorigin[3], enemyorigin[3];
  AAS_EntityOrigin(srcnum, srcorigin);
  AAS_EntityOrigin(rangenum, rangeorigin);
  AAS_EntityOrigin(enemynum, enemyorigin);
  const int srcarea = NearbyReachableArea(srcorigin);
  const int rangearea = NearbyReachableArea(rangeorigin);
  const int enemyarea = NearbyReachableArea(enemyorigin);
  if (!rangearea) return 0;
  int considered = 0, best = 0, result = 0;
  bool stop = false;
  Flood flood(rangearea, rangeorigin);
  while (flood.first && !stop) {
    AASRoutingUpdate *cur = flood.Take();
    ForEachReach(cur->areanum, [&](const AASReachability &r) {
      if (!Usable(r, travelflags)) return true;
      const int t = r.areanum;
      if (Blocked(t) || t == enemyarea || aasvis.marks[t]) return true;
      // Limits the work of one call. A plain area costs 1 and one that needs the game query costs
      // 11, so 19 queried areas reach 209 and the next area stops the search.
      if (considered > 200) {
        stop = true;
        return false;
      }
      considered++;
      if (Vec3_Distance(rangeorigin, aasvis.waypoints[t]) > rangedist) return true;
      int g = 0, reach = 0;
      if (!AAS_AreaTravelTimeToGoalArea(srcarea, srcorigin, t, travelflags, &g, &reach)) g = 0;
      if (best && g >= best) return true;
      // The visibility table is asked first, so that the costly game query runs only for areas
      // that can see the enemy's area.
      if (aasvis.rows && aasvis.rows[t] && AAS_AreaVisible(enemyarea, t)) {
        if (aasvis.verdicts[t] == 2) {
          best = g;
          result = t;
        } else if (aasvis.verdicts[t] == 0) {
          considered += 10;
          if (bl_import.GameEntityPosQuery(srcnum, enemynum, aasvis.waypoints[t], 0, 0)) {
            aasvis.verdicts[t] = 2;
            best = g;
            result = t;
          } else {
            aasvis.verdicts[t] = 1;
          }
        }
      }
      aasvis.marks[t] = Mark(StepTime(cur, r));
      flood.Push(t, r.end, StepTime(cur, r));
      return true;
    });
  }
  if (result) Vec3_Copy(aasvis.waypoints[result], outgoal);
  return result;
}

// Floods from origin for the cheapest area out of the enemy's sight. The cost is travel time plus
// penalties for nearing the enemy and for solid entities. b is the cost of the best area so far
// and result is that area.
int AAS_NearestHideArea(int srcnum, const float *origin, int areanum, int enemynum, const float *enemyorigin,
                        int enemyareanum, int travelflags, float maxdist, const float *distpos) {
  if (!aasvis.rows || !aasroute.ready) return 0;
  // A negative srcnum carries the entity number as its complement, so -6 means entity 5, and it
  // also asks for a fresh expansion budget by clearing the last time.
  if (srcnum < 0) {
    aasvis.lasthidetime = 0;
    srcnum = ~srcnum;
  }
  if (AAS_Time() == aasvis.lasthidetime) {
    // Calls at the same time value share one budget of expansions, and once it is spent they
    // return 0 right away.
    if (aasvis.hideexpansions >= 3000) return 0;
  } else {
    aasvis.hideexpansions = 0;
  }
  aasvis.lasthidetime = AAS_Time();
  ClearMarks();
  memset(aasvis.verdicts, 0, (size_t)aasworld->numareas);
  float u[3];
  Vec3_Subtract(enemyorigin, origin, u);
  const float d = Vec3_Normalize(u);
  float enemypos[3], originpos[3];
  Vec3_Copy(enemyorigin, enemypos);
  Vec3_Copy(origin, originpos);
  // Remembers whether the enemy sees the starting point; 0 means that it does not.
  const int h0 = bl_import.GamePosQuery(enemypos, enemynum, originpos, srcnum, 0);
  if (areanum <= 0 || areanum >= aasworld->numareas) return 0;
  int b = 0, result = 0;
  Flood flood(areanum, origin);
  while (flood.first) {
    AASRoutingUpdate *cur = flood.Take();
    ForEachReach(cur->areanum, [&](const AASReachability &r) {
      if (!Usable(r, travelflags)) return true;
      const int t = r.areanum;
      if (Blocked(t) || t == enemyareanum) return true;
      if (distpos && Vec3_Distance(r.end, distpos) > maxdist) return true;
      int s = StepTime(cur, r);
      aasvis.hideexpansions++;
      // Marks hold the earliest arrival here, so an area may be entered again by a quicker path,
      // unlike in the other searches.
      if (aasvis.marks[t] && aasvis.marks[t] < s) return true;
      aasvis.marks[t] = Mark(s);
      // The current answer was reached again no later than before, so it is dropped and judged
      // anew with the new cost. Its verdict is kept, which saves a second game query.
      if (t == result) {
        result = 0;
        b = 0;
      }
      if (b && s >= b) return true;
      float q[3];
      // Finds the point of this step that comes closest to the enemy. If the projection falls
      // outside the step, with 0.1 of slack, the end of the step is used.
      Vec3_ProjectOnLine(enemyorigin, cur->start, r.end, q);
      bool inside = true;
      for (int k = 0; k < 3; k++) {
        const float lo = fminf(cur->start[k], r.end[k]) - 0.1f, hi = fmaxf(cur->start[k], r.end[k]) + 0.1f;
        if (q[k] < lo || q[k] > hi) inside = false;
      }
      if (!inside) Vec3_Copy(r.end, q);
      const float e = Vec3_Distance(enemyorigin, q);
      if (d > 32) {
        // Refuses a step that passes within 256 units of the enemy and nearer than the start was.
        if (e < d && e < 256) return true;
        float w[3];
        Vec3_Subtract(r.end, origin, w);
        // Refuses steps ending more than halfway towards the enemy. With d at 400, an end 210
        // units along that direction is out.
        if (Vec3_Dot(w, u) > 0.5f * d) return true;
        const float a = Vec3_Distance(enemyorigin, cur->start);
        if (a > e) {
          // Each unit of approach adds 10: going from 300 to 280 units away costs 200 more.
          const int s2 = (int)((a - e) * 10) + s;
          if (b && (uint16_t)s2 >= b) return true;
          s = s2;
        }
      }
      if (AAS_AreaHasSolidEntity(srcnum, -1, t)) s += 1000;
      // When the start is already hidden, the path may not lead through areas that the enemy's
      // area can see.
      if (enemyareanum && !h0 && AAS_AreaVisible(enemyareanum, t)) return true;
      if (b && s >= b) return true;
      if (aasvis.rows[t] && !AAS_AreaVisible(enemyareanum, t)) {
        if (aasvis.verdicts[t] == 2) {
          b = s;
          result = t;
        } else if (aasvis.verdicts[t] == 0) {
          // The table works on whole areas, so the game query confirms the waypoint itself. A
          // result of 0 means out of sight, and the verdict is stored for later visits.
          if (!bl_import.GamePosQuery(enemypos, enemynum, aasvis.waypoints[t], srcnum, 0)) {
            aasvis.verdicts[t] = 2;
            b = s;
            result = t;
          } else {
            aasvis.verdicts[t] = 1;
          }
        }
      }
      const int before = aasvis.hideexpansions++;
      // Over the budget nothing more is pushed. The areas already listed are still worked off, so
      // the loop ends by itself and the best result so far is returned.
      if (before > 3000) return true;
      flood.Push(t, r.end, s);
      return true;
    });
  }
  return result;
}
