// Debug drawing and the library debug test.
#include "botlib/aas_debug.h"

#include "botlib/aas_move.h"
#include "botlib/aas_reach.h"
#include "botlib/aas_route.h"
#include "botlib/aas_sample.h"
#include "botlib/aas_vis.h"
#include "botlib/aas_world.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_modules.h"
#include "botlib/bl_move.h"
#include "core/mathlib.h"

#include <cmath>
#include <cstring>

namespace {

// Draws areas, faces and reachabilities through the engine's line and polygon calls, and runs an
// interactive test on top of them. BotLibDebugTest works in one of three modes chosen by library
// variables: the nearest hiding area, a straight move to a goal, or the route to a goal. The goal
// and the last reported values stay in dbg between calls, so several messages are printed only on
// a change. Temporary lines come from a fixed pool, which the hide and route modes empty before
// they draw.
enum { MAX_DEBUGLINES = 1024, MAX_DEBUGPOLYGON_POINTS = 128, DEBUG_TRAVELFLAGS = 0x13c0fbe };

// The two arrays run in parallel: the engine's line handle, with 0 for none, and whether the slot
// is in use.
int debuglines[MAX_DEBUGLINES];
int debuglinevisible[MAX_DEBUGLINES];

// State that the test keeps from one call to the next.
struct DebugTest {
  int goalarea;
  float goalorigin[3];
  int lastarea = -1;
  // Results are 0 or 1, so -1 makes the first one differ and be printed.
  int lastmoveresult = -1;
  int lastreachnum;
  int lines[2];
  int cyclearea, cycleindex;
  int cyclereach;  // the reachability shown until the next step, 0 for none
  float cycletime;
} dbg;

// Three lines along the axes, each twice size long and centred on the point. They are permanent
// lines and take no slot of the pool.
void Cross(const float *at, float size, int color) {
  for (int k = 0; k < 3; k++) {
    float a[3], b[3];
    Vec3_Copy(at, a);
    Vec3_Copy(at, b);
    a[k] -= size;
    b[k] += size;
    AAS_ShowPermanentLine(a, b, color);
  }
}

// Prints the word for each set bit. The arrays values and words must both hold count entries; none
// is printed when bits is 0 and may be null. Set bits without an entry are passed over.
void PrintWords(const char *title, int bits, const int *values, const char *const *words, int count,
                const char *none) {
  bl_import.Print(PRT_MESSAGE, "%s", title);
  if (!bits && none) bl_import.Print(PRT_MESSAGE, "%s", none);
  for (int i = 0; i < count; i++)
    if (bits & values[i]) bl_import.Print(PRT_MESSAGE, "%s", words[i]);
  bl_import.Print(PRT_MESSAGE, "\n");
}

// The caller must have checked that area is in range. The presence type printed is the one at the
// point, not the area's own setting.
void PrintAreaInfo(int area, const float *origin) {
  const AASAreaSettings &s = aasworld->areasettings[area];
  bl_import.Print(PRT_MESSAGE, "new area %d, cluster %d, presence type %d\n", area, s.cluster,
                  AAS_PresenceTypesAtPoint(origin));
  if (s.areaflags & AREA_LIQUID) bl_import.Print(PRT_MESSAGE, "liquid area\n");
  static const int cv[] = {AREACONTENTS_WATER, AREACONTENTS_LAVA, AREACONTENTS_SLAG, AREACONTENTS_CLUSTERPORTAL,
                           AREACONTENTS_JUMPPAD, AREACONTENTS_DONOTENTER, AREACONTENTS_DONOTENTER_LARGE,
                           AREACONTENTS_MOVER};
  static const char *const cw[] = {"water ", "lava ", "slag ", "cluster portal ", "jump pad ", "do not enter ",
                                   "do not enter large ", "mover "};
  PrintWords("area contents: ", s.contents, cv, cw, 8, "empty ");
  static const int fv[] = {AREA_GROUNDED, AREA_LADDER, AREA_LIQUID, AREA_DISABLED, AREA_AVOID};
  static const char *const fw[] = {"grounded ", "ladder ", "liquid ", "DISABLED ", "AVOID "};
  PrintWords("area flags: ", s.areaflags, fv, fw, 5, nullptr);
}

int TravelTimeToGoal(int area, const float *origin, int flags) {
  return AAS_AreaTravelTime(area, origin, dbg.goalarea, flags);
}

}  // namespace

// Deletes the engine lines as well as freeing the slots, so the next line shown creates a new
// handle.
void AAS_ClearShownDebugLines(void) {
  for (int i = 0; i < MAX_DEBUGLINES; i++) {
    if (debuglines[i]) bl_import.DebugLineDelete(debuglines[i]);
    debuglines[i] = 0;
    debuglinevisible[i] = 0;
  }
}

// Takes the first free slot. When all 1024 are in use the line is dropped without a message.
void AAS_ShowDebugLine(const float *start, const float *end, int color) {
  for (int i = 0; i < MAX_DEBUGLINES; i++) {
    if (debuglinevisible[i]) continue;
    if (!debuglines[i]) debuglines[i] = bl_import.DebugLineCreate();
    bl_import.DebugLineShow(debuglines[i], start, end, color);
    debuglinevisible[i] = 1;
    return;
  }
}

// The handle is not kept, so AAS_ClearShownDebugLines does not remove this line.
void AAS_ShowPermanentLine(const float *start, const float *end, int color) {
  const int line = bl_import.DebugLineCreate();
  bl_import.DebugLineShow(line, start, end, color);
}

// Collects one vertex per edge and draws the outline. Entries with an index out of range are
// skipped, so damaged data costs points rather than a bad read.
void AAS_DrawFacePolygon(int facenum, int color, int flip) {
  if (facenum < 0 || facenum >= aasworld->numfaces) return;
  const AASFace &face = aasworld->faces[facenum];
  float points[MAX_DEBUGPOLYGON_POINTS][3];
  int n = 0;
  for (int i = 0; i < face.numedges && n < MAX_DEBUGPOLYGON_POINTS; i++) {
    // With flip the edges are taken from last to first, which reverses the winding: four edges go
    // 3, 2, 1, 0.
    const int k = flip ? face.numedges - 1 - i : i;
    const int ei = face.firstedge + k;
    if (ei < 0 || ei >= aasworld->edgeindexsize) continue;
    const int edgenum = aasworld->edgeindex[ei];
    const int e = edgenum < 0 ? -edgenum : edgenum;
    if (e >= aasworld->numedges) continue;
    // A negative number means the edge is walked backwards, so its start is the second vertex: -7
    // takes v[1] of edge 7, while 7 takes v[0].
    const int v = aasworld->edges[e].v[edgenum < 0];
    if (v < 0 || v >= aasworld->numvertexes) continue;
    Vec3_Copy(aasworld->vertexes[v].point, points[n++]);
  }
  bl_import.DrawPolygon(color, n, &points[0][0]);
}

void AAS_DrawAreaFaces(int areanum, int color, int groundfacesonly) {
  if (areanum < 0 || areanum >= aasworld->numareas) {
    bl_import.Print(PRT_ERROR, "area %d out of range [0, %d]\n", areanum, aasworld->numareas);
    return;
  }
  const AASArea &area = aasworld->areas[areanum];
  for (int i = 0; i < area.numfaces; i++) {
    const int fi = area.firstface + i;
    if (fi < 0 || fi >= aasworld->faceindexsize) break;
    const int facenum = std::abs(aasworld->faceindex[fi]);
    if (facenum >= aasworld->numfaces) {
      bl_import.Print(PRT_ERROR, "facenum %d out of range\n", facenum);
      continue;
    }
    const AASFace &face = aasworld->faces[facenum];
    // Ladder faces are kept along with the ground.
    if (groundfacesonly && !(face.faceflags & (FACE_GROUND | FACE_LADDER))) continue;
    // A face is stored once for both its areas, so it is flipped when this area is not its front
    // one.
    AAS_DrawFacePolygon(facenum, color, face.frontarea != areanum);
  }
}

// Draws the target area's ground and an arrow from start to end. For jumps, ledges, rocket jumps
// and jump pads it also has the movement predicted from the start point.
void AAS_DrawReachability(const AASReachability *reach) {
  AAS_DrawAreaFaces(reach->areanum, 5, 1);
  AAS_ShowDebugLine(reach->start, reach->end, 3);
  float d[3], c[3];
  Vec3_Subtract(reach->end, reach->start, d);
  Vec3_Normalize(d);
  const float up[3] = {0, 0, 1}, side[3] = {1, 0, 0};
  // The cross product with up shrinks to nothing for a vertical direction. Within about 8 degrees
  // of vertical the x axis is used instead.
  Vec3_Cross(d, fabsf(Vec3_Dot(d, up)) > 0.99f ? side : up, c);
  for (int s = -1; s <= 1; s += 2) {
    float p[3];
    // Each barb of the arrow head starts 6 units back from the tip and 6 units to one side.
    Vec3_MA(reach->end, -6, d, p);
    Vec3_MA(p, 6.0f * s, c, p);
    AAS_ShowDebugLine(p, reach->end, 4);
  }
  float h[3];
  Vec3_Subtract(reach->end, reach->start, h);
  // Only the horizontal direction is wanted here; the cases below set the vertical speed on their
  // own.
  h[2] = 0;
  Vec3_Normalize(h);
  AASClientMove move;
  float velocity[3] = {0, 0, 0}, cmd[3] = {0, 0, 0};
  switch (reach->traveltype) {
    case TRAVEL_JUMP:
    case TRAVEL_WALKOFFLEDGE: {
      float speed = 0;
      AAS_HorizontalVelocityForJump(aassettings.phys_jumpvel, reach->start, reach->end, &speed);
      Vec3_Scale(h, speed, velocity);
      cmd[2] = aassettings.phys_jumpvel;
      AAS_PredictClientMovement(&move, -1, reach->start, PRESENCE_NORMAL, 1, velocity, cmd, 3, 30, 0.1f, 0x3d, 0, 1);
      if (reach->traveltype == TRAVEL_JUMP) {
        // The run-up point is marked for jumps only, as walking off a ledge has none.
        float run[3];
        AAS_JumpRunUpStart(reach, run);
        Cross(run, 4, 4);
      }
      break;
    }
    case TRAVEL_ROCKETJUMP: {
      const float zvel = AAS_RocketJumpUpSpeed(reach->start);
      // Here the upward speed is the starting velocity and the horizontal speed goes into the
      // command, the reverse of the jump case.
      velocity[2] = zvel;
      float speed = 0;
      AAS_HorizontalVelocityForJump(zvel, reach->start, reach->end, &speed);
      Vec3_Scale(h, speed, cmd);
      AAS_PredictClientMovement(&move, -1, reach->start, PRESENCE_NORMAL, 1, velocity, cmd, 30, 30, 0.1f, 0x4bc,
                                reach->areanum, 1);
      break;
    }
    case TRAVEL_JUMPPAD:
      // For jump pads edgenum and facenum hold speeds, not indices. With 300 and 800 the start
      // velocity is 300 along h and 800 upwards.
      Vec3_Scale(h, (float)reach->edgenum, velocity);
      velocity[2] = (float)reach->facenum;
      AAS_PredictClientMovement(&move, -1, reach->start, PRESENCE_NORMAL, 1, velocity, cmd, 30, 30, 0.1f, 0x4bc,
                                reach->areanum, 1);
      break;
    default:
      break;
  }
}

// Steps through the area's reachabilities, a new one after more than 1.5 seconds, and wraps at the
// end. The current one is drawn again on every call, because the caller clears the lines each
// time.
void AAS_CycleAreaReachabilities(int areanum) {
  if (areanum <= 0 || areanum >= aasworld->numareas) return;
  if (areanum != dbg.cyclearea) {
    dbg.cyclearea = areanum;
    dbg.cycleindex = 0;
    // Without this the old area's reachability would still be drawn until the next step, since
    // cycletime is not reset.
    dbg.cyclereach = 0;
  }
  const AASAreaSettings &s = aasworld->areasettings[areanum];
  if (s.numreachableareas <= 0) return;
  if (dbg.cycleindex >= s.numreachableareas) dbg.cycleindex = 0;
  if (AAS_Time() - dbg.cycletime > 1.5f) {
    const int num = s.firstreachablearea + dbg.cycleindex;
    if (num <= 0 || num >= aasworld->reachabilitysize) return;
    dbg.cycletime = AAS_Time();
    dbg.cycleindex++;
    dbg.cyclereach = num;
    bl_import.Print(PRT_MESSAGE, "(traveltime: %i)\n", aasworld->reachability[num].traveltime);
  }
  // The number was stored by an earlier call, so its range is tested again before use.
  if (dbg.cyclereach > 0 && dbg.cyclereach < aasworld->reachabilitysize)
    AAS_DrawReachability(&aasworld->reachability[dbg.cyclereach]);
}

// Bits of flags: 1 makes the origin the new goal, 2 cycles through reachabilities, 4 limits
// drawing to ground and ladder faces, 8 draws all areas and 0x10 leaves disabled ones out of that.
// The result is 0 in all cases.
int BotLibDebugTest(int flags, void *, const float *origin, const float *) {
  if (!aasworld->loaded) return 0;
  AAS_SetCurrentWorld(0);
  for (int &line : dbg.lines)
    if (!line) line = bl_import.DebugLineCreate();
  if (LibVarGetValue("bot_testhidepos")) {
    const int area = NearbyReachableArea(origin);
    // The enemy position is stored before the search below, so the hiding area already answers to
    // it.
    if (flags & 1) {
      dbg.goalarea = area;
      Vec3_Copy(origin, dbg.goalorigin);
      bl_import.Print(PRT_MESSAGE, "new enemy position %2.1f %2.1f %2.1f area %d\n", origin[0], origin[1],
                      origin[2], area);
    }
    AAS_ClearShownDebugLines();
    const int hide = AAS_NearestHideArea(0, origin, area, 0, dbg.goalorigin, dbg.goalarea, DEBUG_TRAVELFLAGS,
                                         99999, nullptr);
    AAS_DrawAreaFaces(area, 1, 1);
    AAS_DrawAreaFaces(dbg.goalarea, 2, 1);
    AAS_DrawAreaFaces(hide, 4, 1);
    return 0;
  }
  const int highlight = (int)LibVarGetValue("bot_highlightarea");
  // A positive bot_highlightarea replaces the area under the origin and may be any number, so the
  // area report below tests the range.
  const int area = highlight > 0 ? highlight : NearbyReachableArea(origin);
  if (LibVarGetValue("bot_debug") == 9) {
    if (flags & 1) {
      dbg.goalarea = area;
      Vec3_Copy(origin, dbg.goalorigin);
      bl_import.Print(PRT_MESSAGE, "new goal %2.1f %2.1f %2.1f area %d\n", origin[0], origin[1], origin[2], area);
    }
    float dir[3], velocity[3];
    // The attempt starts at 300 units per second straight towards the goal.
    Vec3_Subtract(dbg.goalorigin, origin, dir);
    Vec3_Normalize(dir);
    Vec3_Scale(dir, 300, velocity);
    AASClientMove move;
    const int done = AAS_PredictClientMovement(&move, 0, origin, -1, 0, velocity, dbg.goalorigin, -1, 40, 0.05f,
                                               0x1e60, dbg.goalarea, 1);
    // Any stop for a reason other than these three counts as a failure.
    const int success =
        done && (move.stopevent & (PREDICT_STOP_ENTERAREA | PREDICT_STOP_GROUNDINAREA | PREDICT_STOP_HITENTITY));
    const int result = success ? 1 : 0;
    if (result != dbg.lastmoveresult)
      bl_import.Print(PRT_MESSAGE, "DirectMove: %s\n", result ? "SUCCESS" : "FAILURE");
    dbg.lastmoveresult = result;
    return 0;
  }
  bl_import.Print(PRT_MESSAGE, "travel time to goal (%d) = %d  ", dbg.goalarea,
                  TravelTimeToGoal(area, origin, DEBUG_TRAVELFLAGS));
  // The long report appears once per area entered, not on every call.
  if (area != dbg.lastarea && area > 0 && area < aasworld->numareas) {
    bl_import.Print(PRT_MESSAGE, "origin = %f, %f, %f\n", origin[0], origin[1], origin[2]);
    dbg.lastarea = area;
    PrintAreaInfo(area, origin);
    // This mask has bit 0x1000 on top of DEBUG_TRAVELFLAGS, so the two travel times can differ.
    bl_import.Print(PRT_MESSAGE, "travel time to goal (%d) = %d\n", dbg.goalarea,
                    TravelTimeToGoal(area, origin, 0x13c1fbe));
  }
  // A new goal is stored after the travel times are printed. Those still refer to the old goal,
  // while the route drawn below uses the new one.
  if (flags & 1) {
    dbg.goalarea = area;
    Vec3_Copy(origin, dbg.goalorigin);
    bl_import.Print(PRT_MESSAGE, "new goal %2.1f %2.1f %2.1f area %d\n", origin[0], origin[1], origin[2], area);
  }
  AAS_ClearShownDebugLines();
  if (flags & 8) {
    for (int a = 0; a < aasworld->numareas; a++)
      if (!(flags & 0x10) || !(aasworld->areasettings[a].areaflags & AREA_DISABLED))
        AAS_DrawAreaFaces(a, 1, flags & 4);
  } else {
    AAS_DrawAreaFaces(area, 1, flags & 4);
  }
  if (flags & 2) {
    // Uses the last area in range rather than the current one, so the cycle goes on while the
    // origin is in no area.
    AAS_CycleAreaReachabilities(dbg.lastarea);
    return 0;
  }
  BotGoal goal{};
  goal.areanum = dbg.goalarea;
  Vec3_Copy(dbg.goalorigin, goal.origin);
  const int reachnum =
      NextReachabilityToGoal(nullptr, origin, area, 0, 0, &goal, DEBUG_TRAVELFLAGS, DEBUG_TRAVELFLAGS);
  AASReachability reach;
  AAS_ReachabilityByNumber(reachnum, &reach);
  if (reachnum != dbg.lastreachnum) {
    bl_import.Print(PRT_MESSAGE, "Travel Type: ");
    bl_import.Print(PRT_MESSAGE, "\n");
    dbg.lastreachnum = reachnum;
  }
  // Number 0 means no next step, and then nothing is drawn.
  if (reachnum) AAS_DrawReachability(&reach);
  return 0;
}

// Unpacks an argument array in which pointers travel as integers wide enough to hold them.
intptr_t BotLibDebugTestSlot(const intptr_t *a) {
  return BotLibDebugTest((int)a[0], reinterpret_cast<void *>(a[1]), reinterpret_cast<const float *>(a[2]),
                         reinterpret_cast<const float *>(a[3]));
}
