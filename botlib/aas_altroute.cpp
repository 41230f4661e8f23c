// Alternative route goals: groups of portal areas between a start and a goal
// that lie on another route and do not cost much more time.
#include "botlib/aas_route.h"
#include "botlib/aas_vis.h"

#include "botlib/aas_reach.h"
#include "botlib/aas_sample.h"
#include "botlib/bl_log.h"
#include "botlib/bl_memory.h"
#include "core/mathlib.h"

#include <cstring>

namespace {

// Finds places a bot could pass through to reach a goal by another way.
// AAS_AlternativeRouteGoals() marks the areas that both ends can be linked with in acceptable
// time, FloodCluster() gathers touching marked areas into groups, and each group gives at most one
// goal. The work arrays are shared file state with one entry per area, so
// AAS_InitAlternativeRouting() must run again when another world with a different area count is
// loaded, and two searches cannot overlap.
struct MidrangeArea {
  // 1 while a candidate waits for a group. FloodCluster() clears it, but the two times stay
  // readable for the area chosen later.
  int32_t valid;
  uint16_t starttime;
  uint16_t goaltime;
};
static_assert(sizeof(MidrangeArea) == 8, "MidrangeArea layout");

MidrangeArea *midrangeareas;
// Area numbers of the current group; the first numclusterareas entries count.
int *clusterareas;
int numclusterareas;

// Collects the touching candidate areas of a group with an explicit stack.
void FloodCluster(int start) {
  int top = 0;
  int *stack = (int *)GetBotMemory(aasworld->numareas * (int)sizeof(int));
  // The mark is cleared when an area is pushed, not when it is popped. So an area enters the stack
  // at most once, and numareas entries are enough.
  midrangeareas[start].valid = 0;
  stack[top++] = start;
  while (top) {
    const int areanum = stack[--top];
    clusterareas[numclusterareas++] = areanum;
    const AASArea &area = aasworld->areas[areanum];
    for (int i = 0; i < area.numfaces; i++) {
      const int fi = area.firstface + i;
      if (fi < 0 || fi >= aasworld->faceindexsize) break;
      int facenum = aasworld->faceindex[fi];
      // The sign only tells the side of the face, so the plain number is used for the lookup.
      if (facenum < 0) facenum = -facenum;
      if (facenum >= aasworld->numfaces) continue;
      const AASFace &face = aasworld->faces[facenum];
      const int other = face.frontarea == areanum ? face.backarea : face.frontarea;
      if (other <= 0 || other >= aasworld->numareas || !midrangeareas[other].valid) continue;
      midrangeareas[other].valid = 0;
      stack[top++] = other;
    }
  }
  FreeBotMemory(stack);
}

// First area entered on the route from `area` to `goal`, or -1 without a route; reach is read only
// after success.
int FirstStepArea(int area, const float *origin, int goal, int travelflags) {
  int t, reach;
  if (!AAS_AreaTravelTimeToGoalArea(area, origin, goal, travelflags, &t, &reach)) return -1;
  return aasworld->reachability[reach].areanum;
}

}  // namespace

void AAS_InitAlternativeRouting(void) {
  AAS_ShutdownAlternativeRouting();
  // At least one entry is requested, even for a world without areas.
  const int n = aasworld->numareas > 0 ? aasworld->numareas : 1;
  midrangeareas = (MidrangeArea *)GetBotMemory(n * (int)sizeof(MidrangeArea));
  clusterareas = (int *)GetBotMemory(n * (int)sizeof(int));
}

// The null pointers make AAS_AlternativeRouteGoals() return 0 until the next init.
void AAS_ShutdownAlternativeRouting(void) {
  FreeBotMemory(midrangeareas);
  FreeBotMemory(clusterareas);
  midrangeareas = nullptr;
  clusterareas = nullptr;
  numclusterareas = 0;
}

int AAS_AlternativeRouteGoals(const float *start, const float *goal, int travelflags,
                              AlternativeRouteGoal *altroutegoals, int maxaltroutegoals) {
  if (!midrangeareas || !aasroute.ready) return 0;
  const int startarea = AAS_PointAreaNum(start);
  if (!startarea) return 0;
  int goalarea = AAS_PointAreaNum(goal);
  if (!goalarea) {
    // A goal point that lies in no area gets a second try 30 units higher; the start point does
    // not.
    const float raised[3] = {goal[0], goal[1], goal[2] + 30};
    goalarea = AAS_PointAreaNum(raised);
  }
  if (!goalarea) return 0;
  const int T = AAS_AreaTravelTime(startarea, start, goalarea, travelflags);
  memset(midrangeareas, 0, (size_t)aasworld->numareas * sizeof(MidrangeArea));
  // The limit holds for each leg separately, not for their sum: with T = 400 both the way to the
  // area and the way on to the goal may take up to 1700.
  const double bound = 3.0 * T + 500;
  int candidates = 0;
  for (int i = 1; i < aasworld->numareas; i++) {
    if (!(aasworld->areasettings[i].contents & (AREACONTENTS_CLUSTERPORTAL | 0x20))) continue;
    if (!AAS_AreaReachability(i)) continue;
    const int s = AAS_AreaTravelTime(startarea, start, i, travelflags);
    if (!s || s > bound) continue;
    const int g = AAS_AreaTravelTime(i, nullptr, goalarea, travelflags);
    if (!g || g > bound) continue;
    midrangeareas[i].valid = 1;
    midrangeareas[i].starttime = (uint16_t)s;
    midrangeareas[i].goaltime = (uint16_t)g;
    Log_Write("%d midrange area %d", candidates, i);
    candidates++;
  }
  int count = 0;
  for (int i = 1; i < aasworld->numareas && count < maxaltroutegoals; i++) {
    if (!midrangeareas[i].valid) continue;
    numclusterareas = 0;
    FloodCluster(i);
    float mid[3] = {0, 0, 0};
    for (int j = 0; j < numclusterareas; j++) Vec3_Add(mid, aasworld->areas[clusterareas[j]].center, mid);
    // The group holds at least the area it was flooded from, so the divisor is never zero.
    Vec3_Scale(mid, 1.0f / numclusterareas, mid);
    // The mean of the centres may fall outside the group, so the member nearest to it stands for
    // the whole.
    int best = clusterareas[0];
    float bestdist = 1e30f;
    for (int j = 0; j < numclusterareas; j++) {
      const float dist = Vec3_Distance(mid, aasworld->areas[clusterareas[j]].center);
      if (dist < bestdist) {
        bestdist = dist;
        best = clusterareas[j];
      }
    }
    float waypoint[3] = {0, 0, 0};
    if (aasvis.waypoints) Vec3_Copy(aasvis.waypoints[best], waypoint);
    const int toGoal = FirstStepArea(best, waypoint, goalarea, travelflags);
    const int toStart = FirstStepArea(best, waypoint, startarea, travelflags);
    // If the way to the goal and the way back to the start leave through the same neighbour, the
    // place is only a detour into a side branch, and the group is dropped.
    if (toGoal < 0 || toStart < 0 || toGoal == toStart) continue;
    AlternativeRouteGoal &out = altroutegoals[count++];
    Vec3_Copy(waypoint, out.origin);
    out.areanum = best;
    out.starttraveltime = midrangeareas[best].starttime;
    out.goaltraveltime = midrangeareas[best].goaltime;
    // Extra time against the direct route: legs of 300 and 350 with T = 400 give 250.
    out.extratraveltime = (uint16_t)(out.starttraveltime + out.goaltraveltime - T);
  }
  return count;
}
