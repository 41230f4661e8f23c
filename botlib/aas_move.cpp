// Movement physics and client movement prediction. Velocities inside the
// prediction are held per frame (velocity x frame time).
#include "botlib/aas_move.h"

#include "botlib/aas_bsp.h"
#include "botlib/aas_debug.h"
#include "botlib/aas_sample.h"
#include "botlib/aas_world.h"
#include "core/mathlib.h"

#include <cmath>
#include <cstring>

// Answers movement questions by tracing player boxes through the world and looking up the areas
// reached. AAS_InitSettings must fill aassettings first, since the other functions take speeds,
// gravity and slope limits from it. AAS_PredictClientMovement is the core: each frame it applies
// gravity, friction and the command, slides the box along what it hits, then tests liquids, ground
// and area contents for a requested stop. AAS_JumpRunUpStart runs it briefly to find a run-up
// point; the remaining functions are single checks or formulas.
AASSettings aassettings;

void AAS_InitSettings(void) {
  // The values are matched to fields by position, so they must follow the field order of
  // AASSettings.
  aassettings = AASSettings{6, 100, 800, 1, 400, 320, 300, 100, 150, 10, 1, 4, 18, 0.7f, 17, 49, 270};
}

int AAS_Swimming(const float *origin) {
  // Samples 2 units below the origin, so a player whose origin is just above the surface still
  // counts as swimming.
  const float p[3] = {origin[0], origin[1], origin[2] - 2};
  return (AAS_PointContents(p) & (CONTENTS_LAVA_BIT | CONTENTS_SLIME_BIT | CONTENTS_WATER_BIT)) ? 1 : 0;
}

namespace {

// Uses the normal presence box throughout; a crouching command slows the player but does not
// shrink the box.
BotTrace PlayerTrace(const float *start, const float *end, int passent) {
  float mins[3], maxs[3];
  AAS_PresenceTypeBoundingBox(PRESENCE_NORMAL, mins, maxs);
  return AAS_Trace(start, mins, maxs, end, passent, AAS_MOVE_MASK);
}

// Area 0 means the point is in no area and gives no contents.
int AreaContentsAt(const float *p) {
  const int area = AAS_PointAreaNum(p);
  return area ? aasworld->areasettings[area].contents : 0;
}

int AreaPresenceAt(const float *p) {
  const int area = AAS_PointAreaNum(p);
  return area ? aasworld->areasettings[area].presencetype : 0;
}

// Removes the part of v along the plane normal, one axis after the other.
void ClipToPlane(float *v, const float *n) {
  // The dot product is taken afresh for each axis, so the result depends on the axes already done.
  // For v (10, 0, 0) and n (0.6, 0, 0.8), x becomes 6.4 first and z then -3.07; computing the
  // product once would give -4.8.
  for (int k = 0; k < 3; k++) v[k] -= n[k] * Vec3_Dot(v, n);
}

// State carried from frame to frame. With a frame time of 0.1, 320 units a second are held in fv
// as 32.
struct Prediction {
  AASClientMove *move;
  float frametime;
  float org[3];
  float fv[3];  // frame velocity
  BotTrace trace;

  // Fills the caller's record and turns the velocity back into units per second. It returns 1 so
  // that a stop can be written as a single return. An event in frame 3 at 0.1 seconds a frame
  // gives time 0.3.
  int Stop(int event, const float *endpos, int frame, int presence) {
    Vec3_Copy(endpos, move->endpos);
    Vec3_Scale(fv, 1 / frametime, move->velocity);
    move->trace = trace;
    move->presencetype = presence;
    move->stopevent = event;
    move->frames = frame;
    move->time = frame * frametime;
    return 1;
  }
  int StopHere(int event, int frame) { return Stop(event, org, frame, AreaPresenceAt(org)); }
};

}  // namespace

// Returns 1 with the record filled, whether an event stopped the run or the frames ran out. It
// returns 0, leaving the record zeroed, when the start can't be freed from solid or a frame's
// slide does not settle.
int AAS_PredictClientMovement(AASClientMove *move, int entnum, const float *origin, int hitent,
                              int onground, const float *velocity, const float *cmdmove,
                              int cmdframes, int maxframes, float frametime, int stopevent,
                              int stopareanum, int visualize) {
  const AASSettings &s = aassettings;
  if (visualize) AAS_ClearShownDebugLines();
  // Area 0 is no area, so the two area stops are dropped. A negative number stays meaningful:
  // landing in any area then counts.
  if (!stopareanum) stopevent &= ~(PREDICT_STOP_ENTERAREA | PREDICT_STOP_GROUNDINAREA);
  // Also keeps the divisions by frametime below from dividing by zero.
  if (frametime <= 0) frametime = 0.1f;
  memset(move, 0, sizeof(*move));

  Prediction p;
  memset(&p, 0, sizeof(p));
  p.move = move;
  p.frametime = frametime;
  Vec3_Copy(origin, p.org);
  // Starts slightly off the floor, then lifts by 8 while the box is stuck. That tries heights of
  // 0.25, 8.25 and 16.25 before giving up.
  p.org[2] += 0.25f;
  for (;;) {
    BotTrace t = PlayerTrace(p.org, p.org, entnum);
    if (!t.startsolid) break;
    if (p.org[2] - origin[2] > 16) {
      move->stopevent = 0;
      return 0;
    }
    p.org[2] += 8;
  }
  Vec3_Scale(velocity, frametime, p.fv);
  // jumpframe is -1 until a jump happens. planeHits counts over the whole prediction, not per
  // frame.
  int jumpframe = -1, planeHits = 0;

  for (int n = 0; n < maxframes; n++) {
    float frameStart[3];
    Vec3_Copy(p.org, frameStart);
    const int swimming = AAS_Swimming(p.org);
    const float gravity = swimming ? s.phys_gravity_swim : s.phys_gravity;
    // With a gravity of 800 and a frame time of 0.1 this takes 8 off the frame velocity, or 80
    // units a second.
    p.fv[2] -= gravity * 0.1f * frametime;

    if (onground || swimming) {
      const float friction = swimming ? s.phys_friction_swim : s.phys_friction;
      const float vx = p.fv[0] / frametime, vy = p.fv[1] / frametime;
      const float speed = std::sqrt(vx * vx + vy * vy);
      if (speed != 0) {
        // Below stopspeed the loss is based on stopspeed, so slow movement ends instead of fading
        // forever. With friction 6, stopspeed 100 and 0.1 seconds, a speed of 200 drops to 80,
        // while 50 would fall to -10 and is set to 0. Vertical speed is left alone.
        float ns = speed - std::max(s.phys_stopspeed, speed) * frametime * friction;
        if (ns < 0) ns = 0;
        p.fv[0] *= ns / speed;
        p.fv[1] *= ns / speed;
      }
    }

    // With negative cmdframes, cmdmove is a point to head for rather than a command. The player is
    // steered at it with full walking speed each frame, and gravity keeps control of the height
    // unless swimming.
    if (cmdframes < 0) {
      float dir[3];
      Vec3_Subtract(cmdmove, p.org, dir);
      Vec3_Normalize(dir);
      float vel[3];
      Vec3_Scale(dir, s.phys_maxwalkvelocity, vel);
      if (!swimming) vel[2] = p.fv[2] / frametime;
      Vec3_Scale(vel, frametime, p.fv);
    } else if (n < cmdframes) {
      float cmd[3];
      Vec3_Copy(cmdmove, cmd);
      // Starts from the values for a player in the air; ground and water replace them below. Once
      // cmdframes have passed, this block is skipped and the player coasts.
      float maxvel = s.phys_maxwalkvelocity, accel = s.phys_airaccelerate;
      if (onground) {
        if (cmd[2] < -300) maxvel = s.phys_maxcrouchvelocity;
        // An upward command on the ground is a jump. It keeps the air acceleration for this frame,
        // and the frame number later holds off stepping up.
        if (!swimming && cmd[2] > 1) {
          jumpframe = n;
          // Replaces the vertical speed instead of adding to it. A jump velocity of 270, gravity
          // of 800 and frame time of 0.1 give 27 - 8 + 5 = 24 units for the frame.
          p.fv[2] = s.phys_jumpvel * frametime - gravity * 0.1f * frametime + 5;
          cmd[2] = 0;
        } else {
          accel = s.phys_walkaccelerate;
        }
      }
      if (swimming) {
        maxvel = s.phys_maxswimvelocity;
        accel = s.phys_swimaccelerate;
      } else {
        // Out of the water a command acts horizontally; left in, its vertical part would count
        // towards the wished speed.
        cmd[2] = 0;
      }
      float dir[3];
      const float wish = std::min(maxvel, Vec3_NormalizeTo(cmd, dir));
      float vel[3];
      Vec3_Scale(p.fv, 1 / frametime, vel);
      // Speed is added along the wished direction only up to the wished speed: at 300 of 320, no
      // more than 20. A player already faster in that direction is not slowed here.
      const float add = wish - Vec3_Dot(vel, dir);
      if (add > 0) Vec3_MA(vel, std::min(add, accel * frametime * wish), dir, vel);
      Vec3_Scale(vel, frametime, p.fv);
    }

    float step[3];
    Vec3_Copy(p.fv, step);
    int steps = 0;
    // Each pass traces what is left to move and bends it at the surface hit. Leaving by break
    // keeps steps below 21, which the check after the loop relies on.
    for (; steps < 21; steps++) {
      float before[3], aim[3];
      Vec3_Copy(p.org, before);
      Vec3_Add(p.org, step, aim);
      p.trace = PlayerTrace(p.org, aim, entnum);
      const BotTrace &t = p.trace;
      if (visualize) AAS_ShowDebugLine(p.org, t.endpos, 1);
      // Tested before the position advances, so the reported end is where this trace began.
      if ((stopevent & PREDICT_STOP_HITENTITY) && t.fraction < 1 && t.ent == hitent)
        return p.StopHere(PREDICT_STOP_HITENTITY, n);
      if (stopevent & PREDICT_STOP_ENTERAREA) {
        int areas[20];
        float points[20][3];
        // Looks at up to 20 areas along the trace and reports the point recorded for the wanted
        // area, not the end of the trace.
        const int num = AAS_TraceAreas(p.org, t.endpos, areas, points, 20);
        for (int i = 0; i < num; i++)
          if (areas[i] == stopareanum)
            return p.Stop(PREDICT_STOP_ENTERAREA, points[i], n,
                          aasworld->areasettings[stopareanum].presencetype);
      }
      if ((stopevent & PREDICT_STOP_WALL) && t.fraction < 1) {
        float dir[3];
        Vec3_NormalizeTo(p.fv, dir);
        // Stops just for near head-on hits: a dot product below -0.8 is within about 37 degrees of
        // straight into the wall. Glancing contacts go on to slide.
        if (Vec3_Dot(dir, t.plane.normal) < -0.8f) return p.StopHere(PREDICT_STOP_WALL, n);
      }
      Vec3_Copy(t.endpos, p.org);
      if (t.fraction >= 1) break;

      const float *normal = t.plane.normal;
      if ((stopevent & PREDICT_STOP_GROUNDINAREA) && normal[2] > s.phys_maxsteepness) {
        // Looks half a unit above the contact, so the lookup does not fall on the floor plane
        // itself.
        const float up[3] = {p.org[0], p.org[1], p.org[2] + 0.5f};
        const int area = AAS_PointAreaNum(up);
        if ((stopareanum < 0 && area) || area == stopareanum)
          return p.Stop(PREDICT_STOP_GROUNDINAREA, up, n, area ? aasworld->areasettings[area].presencetype : 0);
      }
      // Steps up only at exactly vertical faces, and not in the frame of a jump or the two after
      // it, where stepping would zero the upward speed.
      if (normal[2] == 0 && (jumpframe < 0 || n - jumpframe > 2)) {
        float low[3], high[3];
        Vec3_MA(p.org, -0.25f, normal, low);
        Vec3_Copy(low, high);
        high[2] += s.phys_maxstep;
        // Traces down from one step height above, a quarter unit into the wall. Starting in solid
        // means the obstacle is too high or there is no headroom.
        const BotTrace st = PlayerTrace(high, low, entnum);
        if (!st.startsolid && st.plane.normal[2] > s.phys_maxsteepness) {
          // The rest of the move continues from the top of the step, flattened so it neither
          // climbs nor sinks.
          Vec3_Subtract(aim, st.endpos, step);
          step[2] = 0;
          p.fv[2] = 0;
          if (visualize && st.endpos[2] - p.org[2] > 0.125f) {
            const float risen[3] = {p.org[0], p.org[1], st.endpos[2]};
            AAS_ShowDebugLine(p.org, risen, 3);
          }
          p.org[2] = st.endpos[2];
          continue;
        }
      }
      float n3[3];
      Vec3_Copy(normal, n3);
      ClipToPlane(step, n3);
      // From the second contact on, the move is also pushed one unit off the surface.
      if (planeHits++) Vec3_Add(step, n3, step);
      const float z0 = p.fv[2];
      ClipToPlane(p.fv, n3);
      const float z1 = p.fv[2];
      // Slope decides: a hit on a steep face or a wall clears onground even if the player stood on
      // the ground before.
      onground = n3[2] > s.phys_maxsteepness;
      if (stopevent & PREDICT_STOP_HARDLANDING) {
        float delta = 0;
        // On a steep surface the falling speed before the hit counts; on ground, the change the
        // hit made.
        if (z0 < 0 && z1 > z0 && !onground) delta = z0;
        else if (onground) delta = z1 - z0;
        if (delta != 0) {
          const float d = delta * 10;
          // d is in units a second for 0.1-second frames, and the threshold works out at about
          // 632. A landing that takes away 70 a frame gives 49 and stops; 60 gives 36 and does
          // not.
          if (!swimming && d * d * 0.0001f > 40) {
            p.StopHere(PREDICT_STOP_HARDLANDING, n);
            Vec3_Copy(p.fv, move->velocity);
            return 1;
          }
        }
      }
    }
    // All 21 passes hit something, so the box is wedged and no result is reported.
    if (steps >= 21) return 0;

    // Skipped while rising by more than 10 units a frame, so a jump out of a liquid is not stopped
    // at once.
    if (p.fv[2] <= 10) {
      const float below[3] = {p.org[0], p.org[1], p.org[2] - 22};
      const int contents = AAS_PointContents(below);
      const int areacontents = AreaContentsAt(p.org);
      int event = 0;
      // A liquid counts if either the point 22 below the origin or the area holding the origin has
      // it.
      if ((contents & CONTENTS_WATER_BIT) || (areacontents & AREACONTENTS_WATER)) event |= PREDICT_STOP_WATER;
      if ((contents & CONTENTS_SLIME_BIT) || (areacontents & AREACONTENTS_SLAG)) event |= PREDICT_STOP_SLAG;
      if ((contents & CONTENTS_LAVA_BIT) || (areacontents & AREACONTENTS_LAVA)) event |= PREDICT_STOP_LAVA;
      // Several liquids can be found together; stopevent receives just those the caller asked for.
      if (event & stopevent) {
        const BotTrace kept = p.trace;
        // The stop comes from contents, not from a collision, so the reported trace is empty.
        memset(&p.trace, 0, sizeof(p.trace));
        p.StopHere(event & stopevent, n);
        p.trace = kept;
        // Holds the contents of the point below, which can lack the liquid when the area's flags
        // alone caused the stop.
        move->endcontents = (float)contents;
        return 1;
      }
    }

    const float down[3] = {p.org[0], p.org[1], p.org[2] - 10};
    const BotTrace g = PlayerTrace(p.org, down, entnum);
    // Ground is a floor within 10 units that is flat enough, or a box already in solid.
    const int grounded = g.startsolid || (g.fraction < 1 && p.org[2] - g.endpos[2] <= 10 &&
                                          g.plane.normal[2] >= s.phys_maxsteepness);
    if (grounded) {
      if (stopevent & PREDICT_STOP_GROUND) return p.StopHere(PREDICT_STOP_GROUND, n);
      onground = 1;
    } else {
      // Tests for no ground after this frame, not for a change, so a prediction that starts in the
      // air stops here in its first frame.
      if (stopevent & PREDICT_STOP_LEFTGROUND) return p.StopHere(PREDICT_STOP_LEFTGROUND, n);
      onground = 0;
      if (stopevent & PREDICT_STOP_DROP) {
        const float deep[3] = {p.org[0], p.org[1], p.org[2] - (s.phys_maxbarrier + 48)};
        const BotTrace d = PlayerTrace(p.org, deep, -1);
        // A drop must exceed the step height by more than one unit, and a fall into water or slime
        // does not count.
        if (!d.startsolid && p.org[2] - d.endpos[2] > s.phys_maxstep + 1 &&
            !(AAS_PointContents(deep) & (CONTENTS_SLIME_BIT | CONTENTS_WATER_BIT)))
          return p.Stop(PREDICT_STOP_DROP, frameStart, n, AreaPresenceAt(p.org));
      }
    }
    const int areacontents = AreaContentsAt(p.org);
    if ((stopevent & PREDICT_STOP_JUMPPAD) && (areacontents & AREACONTENTS_JUMPPAD))
      return p.StopHere(PREDICT_STOP_JUMPPAD, n);
    if ((stopevent & PREDICT_STOP_TELEPORTER) && (areacontents & AREACONTENTS_TELEPORTER))
      return p.StopHere(PREDICT_STOP_TELEPORTER, n);
  }
  // No stop event in the frames allowed: event 0, with frames set to maxframes.
  p.StopHere(0, maxframes);
  return 1;
}

// Does the same floor test as the prediction, but for a chosen presence type. Being stuck in solid
// counts as standing.
int AAS_StandsOnGround(const float *origin, int presencetype, int passent) {
  float mins[3], maxs[3];
  AAS_PresenceTypeBoundingBox(presencetype, mins, maxs);
  const float down[3] = {origin[0], origin[1], origin[2] - 10};
  const BotTrace t = AAS_Trace(origin, mins, maxs, down, passent, AAS_MOVE_MASK);
  if (t.startsolid) return 1;
  if (t.fraction >= 1 || origin[2] - t.endpos[2] > 10) return 0;
  return t.plane.normal[2] >= aassettings.phys_maxsteepness;
}

int AAS_TouchingLadder(const float *origin, int areanum) {
  // The origin may lie on an area boundary and resolve to no area, so it is tried again up to one
  // unit away on each axis. If all five points fail, the caller's area is used.
  static const float offsets[][2] = {{0, 0}, {1, 0}, {1, 1}, {-1, 1}, {-1, -1}};
  int area = 0;
  for (const auto &o : offsets) {
    const float p[3] = {origin[0] + o[0], origin[1] + o[1], origin[2]};
    if ((area = AAS_PointAreaNum(p))) break;
  }
  if (!area) area = areanum;
  if (area <= 0 || area >= aasworld->numareas) return 0;
  const AASAreaSettings &set = aasworld->areasettings[area];
  if (!(set.areaflags & AREA_LADDER) || !(set.presencetype & PRESENCE_NORMAL)) return 0;
  const AASArea &a = aasworld->areas[area];
  for (int i = 0; i < a.numfaces; i++) {
    const int fi = aasworld->faceindex[a.firstface + i];
    const AASFace &f = aasworld->faces[fi < 0 ? -fi : fi];
    if (!(f.faceflags & FACE_LADDER)) continue;
    // A negative index uses the face from its other side, so the plane flips as well: 6 becomes 7
    // and 7 becomes 6.
    const AASPlane &plane = aasworld->planes[fi < 0 ? f.planenum ^ 1 : f.planenum];
    // The cast drops the fraction, so 6.9 counts as 6 and passes while 7.0 does not, on either
    // side of the plane.
    const int dist = (int)AAS_PlaneDistance(plane, origin);
    if (dist < 7 && dist > -7 && AAS_PointWithinFace(fi < 0 ? -fi : fi, origin, 2)) return 1;
  }
  return 0;
}

// Moves origin down to the first floor within 100 units. With no floor in reach it ends 100 lower
// and still returns 1; 0 means that it started in solid and was left unchanged.
int AAS_SettleOnFloor(float *origin, const float *mins, const float *maxs) {
  const float down[3] = {origin[0], origin[1], origin[2] - 100};
  const BotTrace t = AAS_Trace(origin, mins, maxs, down, 0, AAS_MOVE_MASK);
  if (t.startsolid) return 0;
  Vec3_Copy(t.endpos, origin);
  return 1;
}

int AAS_HorizontalVelocityForJump(float zvel, const float *start, const float *end,
                                  float *velocity) {
  const float g = aassettings.phys_gravity;
  // t is the time to the top of the jump and h the fall from there to the end. With zvel 270,
  // gravity 800 and level ends, t is 0.3375 and h about 45.6, so the flight lasts 0.675 seconds
  // and a gap of 200 needs about 296 units a second.
  const float t = g > 0 ? zvel / g : 0;
  const float h = 0.5f * g * t * t + start[2] - end[2];
  // A negative h means the end is above the top of the jump. That case, like a speed over the
  // limit, returns 0 with the maximum velocity stored.
  if (h >= 0 && g > 0) {
    const float dx = end[0] - start[0], dy = end[1] - start[1];
    const float total = std::sqrt(h / (0.5f * g)) + t;
    if (total > 0) {
      *velocity = std::sqrt(dx * dx + dy * dy) / total;
      if (*velocity <= aassettings.phys_maxvelocity) return 1;
    }
  }
  *velocity = aassettings.phys_maxvelocity;
  return 0;
}

void AAS_JumpRunUpStart(const AASReachability *reach, float *runstart) {
  // Points from the landing back to the take-off, so the prediction walks away from the gap to
  // find where a run-up can begin.
  float dir[3] = {reach->start[0] - reach->end[0], reach->start[1] - reach->end[1], 0};
  Vec3_Normalize(dir);
  float start[3];
  Vec3_Copy(reach->start, start);
  start[2] += 1;
  float cmd[3];
  Vec3_Scale(dir, 400, cmd);
  const float zero[3] = {0, 0, 0};
  AASClientMove move;
  // One frame of command and one of coasting, from rest and on the ground. A drop stop reports the
  // last position before the edge, which still serves as a run-up point.
  AAS_PredictClientMovement(&move, -1, start, 2, 1, zero, cmd, 1, 2, 0.1f,
                            PREDICT_STOP_WATER | PREDICT_STOP_SLAG | PREDICT_STOP_LAVA |
                                PREDICT_STOP_HARDLANDING | PREDICT_STOP_DROP,
                            0, 0);
  Vec3_Copy(move.endpos, runstart);
  // Lava or a hard landing behind the take-off makes the run-up unusable, so the jump starts from
  // the take-off itself.
  if (move.stopevent & (PREDICT_STOP_LAVA | PREDICT_STOP_HARDLANDING)) Vec3_Copy(start, runstart);
}

float AAS_WeaponJumpUpSpeed(const float *origin, float radiusdamage) {
  // A pitch of 90 makes forward point straight down, so the trace below finds where a shot at the
  // player's feet lands, up to 500 units away.
  const float angles[3] = {90, 0, 0};
  float forward[3], right[3], up[3];
  Angles_ToVectors(angles, forward, right, up);
  float start[3];
  Vec3_Copy(origin, start);
  start[2] += 8;
  Vec3_MA(start, 8, forward, start);
  Vec3_MA(start, 8, right, start);
  start[2] -= 8;
  float end[3];
  Vec3_MA(start, 500, forward, end);
  const float zero[3] = {0, 0, 0};
  const BotTrace t = AAS_Trace(start, zero, zero, end, 1, 1);
  const float eye[3] = {origin[0], origin[1], origin[2] + 4};
  float v[3];
  Vec3_Subtract(t.endpos, eye, v);
  // Damage falls by half a point per unit of distance and is then halved. For 120 damage at
  // distance 40 that is 100, then 50.
  float points = radiusdamage - 0.5f * Vec3_Length(v);
  if (points < 0) points = 0;
  points *= 0.5f;
  float dir[3];
  Vec3_Subtract(origin, t.endpos, dir);
  Vec3_Normalize(dir);
  // The push acts from the impact towards the origin, and just its upward share counts. With 50
  // points, a straight upward direction and a jump velocity of 270, the result is 400 + 270 = 670.
  return 1600 * points / 200 * dir[2] + aassettings.phys_jumpvel;
}

float AAS_RocketJumpUpSpeed(const float *origin) { return AAS_WeaponJumpUpSpeed(origin, 120); }
