// Point, line and box queries through the area tree. Every walk uses a fixed
// stack; the descent of a point is bounded by the node count, so a file whose
// children loop cannot hang a query.
#include "botlib/aas_sample.h"

#include "botlib/aas_bsp.h"
#include "botlib/aas_link.h"
#include "botlib/aas_vis.h"
#include "botlib/bl_local.h"

#include <cmath>
#include <cstring>

// The leaf a point falls into: -area, or 0 for solid.
static int AAS_PointLeaf(const float *point) {
  // Node 1 is the root and child number 0 stands for solid, so a tree needs at least two nodes
  // before there is anything to descend.
  if (aasworld->numnodes < 2) return 0;
  int num = 1;
  for (int steps = 0; num > 0 && steps < aasworld->numnodes; steps++) {
    const AASNode &node = aasworld->nodes[num];
    // A distance above 0 takes child 0, while a point exactly on the plane goes to child 1.
    num = node.children[AAS_PlaneDistance(aasworld->planes[node.planenum], point) > 0 ? 0 : 1];
  }
  // A number still above 0 means the step limit ended the descent, and that is reported as solid
  // like a real 0.
  return num < 0 ? num : 0;
}

int AAS_PointAreaNum(const float *point) {
  if (!aasworld->loaded) {
    bl_import.Print(PRT_ERROR, "AAS_PointAreaNum: aas not loaded\n");
    return 0;
  }
  // Leaves hold negated area numbers, so leaf -12 becomes area 12 and solid stays 0.
  return -AAS_PointLeaf(point);
}

int AAS_PresenceTypesAtPoint(const float *point) {
  if (!aasworld->loaded) return 0;
  const int area = -AAS_PointLeaf(point);
  return area ? aasworld->areasettings[area].presencetype : PRESENCE_NONE;
}

// Returns 1 when the point lies on the inner side of each edge of the face. The offset along the
// face normal does not change the result, so this tests the column over the face and not whether
// the point touches its plane.
int AAS_PointWithinFace(int facenum, const float *point, float epsilon) {
  if (!aasworld->loaded) return 0;
  // A negative number names the same face, so only its size is used as an index.
  if (facenum < 0) facenum = -facenum;
  if (facenum >= aasworld->numfaces) return 0;
  const AASFace &face = aasworld->faces[facenum];
  // A face without edges has nothing to bound it and accepts any point.
  if (face.numedges <= 0) return 1;
  const float *n = aasworld->planes[face.planenum].normal;
  for (int i = 0; i < face.numedges; i++) {
    // The sign of an edge index gives the direction of travel: a negative one is walked from v[1]
    // to v[0], so the edges follow one another around the face and the inside stays on one side.
    const int e = aasworld->edgeindex[face.firstedge + i];
    const AASEdge &edge = aasworld->edges[e < 0 ? -e : e];
    const float *a = aasworld->vertexes[edge.v[e < 0 ? 1 : 0]].point;
    const float *b = aasworld->vertexes[edge.v[e < 0 ? 0 : 1]].point;
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    // The cross product of edge and normal points into the face. It is not normalized, so dot
    // grows with edge length: with a unit normal and a 64 unit edge, a point 0.01 outside gives
    // -0.64, and epsilon is compared against that product.
    const float sep[3] = {d[1] * n[2] - d[2] * n[1], d[2] * n[0] - d[0] * n[2],
                          d[0] * n[1] - d[1] * n[0]};
    const float dot = (point[0] - a[0]) * sep[0] + (point[1] - a[1]) * sep[1] +
                      (point[2] - a[2]) * sep[2];
    if (dot < -epsilon) return 0;
  }
  return 1;
}

void AAS_AreaCenter(int areanum, float *center) {
  // Area 0 passes here, unlike in the cluster and presence queries, which refuse it. On a bad
  // number center is left unwritten.
  if (areanum < 0 || areanum >= aasworld->numareas) {
    bl_import.Print(PRT_ERROR, "AAS_AreaCenter: invalid areanum\n");
    return;
  }
  memcpy(center, aasworld->areas[areanum].center, 3 * sizeof(float));
}

int AAS_AreaCluster(int areanum) {
  if (areanum <= 0 || areanum >= aasworld->numareas) {
    bl_import.Print(PRT_ERROR, "AAS_AreaCluster: invalid area number\n");
    return 0;
  }
  return aasworld->areasettings[areanum].cluster;
}

int AAS_AreaPresenceType(int areanum) {
  if (!aasworld->loaded) return 0;
  if (areanum <= 0 || areanum >= aasworld->numareas) {
    bl_import.Print(PRT_ERROR, "AAS_AreaPresenceType: invalid area number\n");
    return 0;
  }
  return aasworld->areasettings[areanum].presencetype;
}

// Returns 1 and fills center only when the area has a waypoint. On 0 the caller's center is
// untouched and must not be read as a result.
int AAS_AreaWaypoint(int areanum, float *center) {
  if (areanum < 0 || areanum >= aasworld->numareas) {
    bl_import.Print(PRT_ERROR, "AAS_AreaWaypoint: invalid areanum\n");
    return 0;
  }
  if (!aasvis.waypoints) return 0;
  const float *w = aasvis.waypoints[areanum];
  // An all-zero entry marks an area without a waypoint.
  if (w[0] == 0 && w[1] == 0 && w[2] == 0) return 0;
  memcpy(center, w, 3 * sizeof(float));
  return 1;
}

// Both boxes share the same mins and differ only in the top: 72 units high for normal (-24 to 48)
// and 48 for crouch (-24 to 24).
void AAS_PresenceTypeBoundingBox(int presencetype, float *mins, float *maxs) {
  static const float normalMins[3] = {-18, -18, -24}, normalMaxs[3] = {18, 18, 48};
  static const float crouchMins[3] = {-18, -18, -24}, crouchMaxs[3] = {18, 18, 24};
  if (presencetype == PRESENCE_NORMAL) {
    memcpy(mins, normalMins, sizeof(normalMins));
    memcpy(maxs, normalMaxs, sizeof(normalMaxs));
    return;
  }
  // If the fatal print returns, the crouch box is still written, so mins and maxs are filled on
  // each path.
  if (presencetype != PRESENCE_CROUCH)
    bl_import.Print(PRT_FATAL, "AAS_PresenceTypeBoundingBox: unknown presence type\n");
  memcpy(mins, crouchMins, sizeof(crouchMins));
  memcpy(maxs, crouchMaxs, sizeof(crouchMaxs));
}

namespace {

// One piece of a trace still to be walked. nodenum is a tree node when above 0, a negated area
// when below 0 and solid when 0; planenum is the plane that the piece starts on.
struct TraceStackEntry {
  float start[3], end[3];
  int planenum;
  int nodenum;
};

void Lerp(const float *a, const float *b, float f, float *out) {
  for (int i = 0; i < 3; i++) out[i] = a[i] + (b[i] - a[i]) * f;
}

// Splits a segment at mid on the node's plane: the far half (which remembers
// the plane it starts on) goes below the near half, so the near side is
// walked first.
template <class Node>
void PushSplit(TraceStackEntry *stack, int &top, const TraceStackEntry &e, const float mid[3], const Node &node,
               int side) {
  // Both halves begin as copies, so far keeps the old end, and nearer keeps the old start and its
  // plane. Two slots are pushed without a check here; the callers must make sure of the room
  // first.
  TraceStackEntry far = e, nearer = e;
  memcpy(far.start, mid, sizeof(far.start));
  far.nodenum = node.children[!side];
  far.planenum = node.planenum;
  stack[top++] = far;
  memcpy(nearer.end, mid, sizeof(nearer.end));
  nearer.nodenum = node.children[side];
  stack[top++] = nearer;
}
float Distance(const float *a, const float *b) {
  const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}
// Fraction of the whole trace at point p; 0 for a trace of no length.
float FractionAt(const float *start, const float *end, const float *p) {
  const float total = Distance(start, end);
  return total > 0 ? Distance(start, p) / total : 0;
}

}  // namespace

// Lists the areas that the line crosses, in order from start to end, with the entry point of each
// in points when that is given. Pieces are popped near side first, which is what gives the order.
// There is no check for repeats: an area met in two pieces is listed twice.
int AAS_TraceAreas(const float *start, const float *end, int *areas, float (*points)[3],
                   int maxareas) {
  // Slot 0 is cleared ahead of the early return, so a caller that reads it without looking at the
  // count finds no area.
  if (maxareas > 0) areas[0] = 0;
  if (!aasworld->loaded || aasworld->numnodes < 2 || maxareas <= 0) return 0;
  TraceStackEntry stack[AAS_WALK_STACK];
  int top = 0, count = 0;
  TraceStackEntry first;
  memcpy(first.start, start, sizeof(first.start));
  memcpy(first.end, end, sizeof(first.end));
  first.planenum = 0;
  first.nodenum = 1;
  stack[top++] = first;
  int budget = aasworld->numnodes * 4 + 256;  // bounds a looping tree
  while (top > 0 && budget-- > 0) {
    TraceStackEntry e = stack[--top];
    if (e.nodenum < 0) {
      areas[count] = -e.nodenum;
      if (points) memcpy(points[count], e.start, sizeof(e.start));
      if (++count >= maxareas) return count;
      continue;
    }
    // A solid piece is dropped and the walk goes on, so areas behind a wall are listed too.
    // AAS_TraceBoundingBox stops at that point instead.
    if (!e.nodenum) continue;
    const AASNode &node = aasworld->nodes[e.nodenum];
    const AASPlane &plane = aasworld->planes[node.planenum];
    const float front = AAS_PlaneDistance(plane, e.start), back = AAS_PlaneDistance(plane, e.end);
    if (front > 0 && back > 0) {
      e.nodenum = node.children[0];
      stack[top++] = e;
      continue;
    }
    if (front <= 0 && back <= 0) {
      e.nodenum = node.children[1];
      stack[top++] = e;
      continue;
    }
    // The ends lie on different sides here, so front - back is not 0. With front 30 and back -10
    // the crossing is at 30 / 40 = 0.75 of the piece.
    float frac = front / (front - back);
    frac = frac < 0 ? 0 : frac > 1 ? 1 : frac;
    float mid[3];
    Lerp(e.start, e.end, frac, mid);
    const int side = front < 0 ? 1 : 0;
    // The split pushes two entries, so both must fit. Otherwise the areas found so far are
    // returned.
    if (top + 2 > AAS_WALK_STACK) {
      bl_import.Print(PRT_ERROR, "AAS_TraceAreas: stack overflow\n");
      return count;
    }
    PushSplit(stack, top, e, mid, node, side);
  }
  return count;
}

// Walks the line piece by piece from the start and stops at the first solid leaf or entity hit.
// The presence type only sizes the box for the entity tests; against the tree the trace is a plain
// line. With no world loaded the result has fraction 0 and ent 1023.
AASTrace AAS_TraceBoundingBox(const float *start, const float *end, int presencetype,
                              int passent) {
  AASTrace trace;
  memset(&trace, 0, sizeof(trace));
  trace.ent = 1023;
  if (!aasworld->loaded) return trace;
  float dir[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  const float len = Distance(start, end);
  // A trace of no length keeps a zero dir, which avoids dividing by 0.
  if (len > 0)
    for (float &d : dir) d /= len;

  TraceStackEntry stack[AAS_WALK_STACK];
  int top = 0;
  TraceStackEntry first;
  memcpy(first.start, start, sizeof(first.start));
  memcpy(first.end, end, sizeof(first.end));
  first.planenum = 0;
  // Without a usable tree the first entry is solid at once, so the trace reports startsolid.
  first.nodenum = aasworld->numnodes < 2 ? 0 : 1;
  stack[top++] = first;
  int budget = aasworld->numnodes * 4 + 256;
  while (top > 0 && budget-- > 0) {
    TraceStackEntry e = stack[--top];
    if (e.nodenum < 0) {
      const int areanum = -e.nodenum;
      // Entities are tested only when passent is 0 or above; a negative passent traces the world
      // alone.
      if (passent >= 0 && aasworld->arealinkedentities) {
        BotTrace hit;
        memset(&hit, 0, sizeof(hit));
        hit.fraction = 1;
        int collided = 0;
        float mins[3], maxs[3];
        for (AASLink *l = aasworld->arealinkedentities[areanum]; l; l = l->next_ent) {
          if (l->entnum == passent) continue;
          AAS_PresenceTypeBoundingBox(presencetype, mins, maxs);
          if (AAS_EntityCollision(l->entnum, e.start, mins, maxs, e.end, 0x10001, &hit))
            collided = 1;
        }
        if (collided) {
          trace.startsolid = hit.startsolid;
          trace.ent = hit.ent;
          memcpy(trace.endpos, hit.endpos, sizeof(trace.endpos));
          trace.area = 0;
          trace.planenum = 0;
          // The collision ran on this piece only, so the fraction is measured again over the whole
          // line. When startsolid is set it stays at the 0 from the memset.
          if (!trace.startsolid) trace.fraction = FractionAt(start, end, trace.endpos);
          return trace;
        }
      }
      // Kept when a later piece hits solid, so the caller learns which area the trace was in
      // before the wall.
      trace.lastarea = areanum;
      continue;
    }
    if (!e.nodenum) {
      // The first piece carries an exact copy of start and the far half of a split gets mid
      // instead, so equal bytes mean that the trace began in solid.
      if (!memcmp(e.start, start, sizeof(e.start))) {
        trace.startsolid = 1;
        trace.fraction = 0;
        memcpy(trace.endpos, start, sizeof(trace.endpos));
      } else {
        trace.startsolid = 0;
        trace.fraction = FractionAt(start, end, e.start);
        // The end point is pulled back 0.125 units against the direction to stay off the surface.
        // The fraction is taken before this step.
        for (int i = 0; i < 3; i++) trace.endpos[i] = e.start[i] - dir[i] * 0.125f;
      }
      trace.ent = 1023;
      trace.area = 0;
      trace.planenum = e.planenum;
      const float *n = e.planenum < aasworld->numplanes ? aasworld->planes[e.planenum].normal : dir;
      // When the trace runs along the normal, the low bit is flipped to name the other plane of
      // the pair, so that the reported one faces the trace.
      if (e.planenum < aasworld->numplanes && dir[0] * n[0] + dir[1] * n[1] + dir[2] * n[2] > 0) trace.planenum ^= 1;
      return trace;
    }
    const AASNode &node = aasworld->nodes[e.nodenum];
    const AASPlane &plane = aasworld->planes[node.planenum];
    const float front = AAS_PlaneDistance(plane, e.start), back = AAS_PlaneDistance(plane, e.end);
    if (front >= 0 && back >= 0) {
      e.nodenum = node.children[0];
      stack[top++] = e;
      continue;
    }
    if (front < 0 && back < 0) {
      e.nodenum = node.children[1];
      stack[top++] = e;
      continue;
    }
    // The split lies 0.125 units short of the plane on the side the piece comes from. With front
    // 10 and back -30 it is 9.875 / 40, about 0.247 instead of 0.25.
    double frac = front >= 0 ? (front - 0.125) / ((double)front - back)
                             : (front + 0.125) / ((double)front - back);
    // A start closer than 0.125 to the plane gives a negative fraction. The small positive value
    // moves mid off the start, which the startsolid comparison above depends on.
    if (frac < 0) frac = 0.001;
    if (frac > 1) frac = 0.999;
    float mid[3];
    Lerp(e.start, e.end, (float)frac, mid);
    const int side = front < 0 ? 1 : 0;
    if (top + 2 > AAS_WALK_STACK) {
      bl_import.Print(PRT_ERROR, "AAS_TraceBoundingBox: stack overflow\n");
      return trace;
    }
    PushSplit(stack, top, e, mid, node, side);
  }
  trace.startsolid = 0;
  trace.fraction = 1;
  memcpy(trace.endpos, end, sizeof(trace.endpos));
  trace.ent = 1023;
  trace.area = 0;
  trace.planenum = 0;
  return trace;
}
