// Geometry the reachability tests share: face areas and centres, the fall
// penalty, the closest points of two edges, and the usable area of a point.
#include "botlib/aas_reach.h"

#include "botlib/aas_bsp.h"
#include "botlib/aas_link.h"
#include "botlib/aas_move.h"
#include "botlib/aas_sample.h"
#include "botlib/bl_local.h"
#include "core/mathlib.h"

#include <cmath>
#include <cstring>

// Supplies the measurements that the reachability tests build on, read from the loaded world and
// the physics settings without changing either. Signed face and edge indices are accepted where
// the sign only tells direction. AAS_ClosestEdgePoints is meant to be called repeatedly, with its
// result passed back in as bestdist and the same four output points, so a search over many edges
// accumulates one answer. Gravity of 0 or less makes the fall and jump formulas return 0 instead
// of dividing by it.
uint16_t AAS_TravelTime(int64_t t) { return t < 0 ? 0 : t > 0xffff ? 0xffff : (uint16_t)t; }

// The vertices of a signed edge index in its walking direction.
static void AAS_EdgePoints(int signedEdge, const float **a, const float **b) {
  const AASEdge &e = aasworld->edges[signedEdge < 0 ? -signedEdge : signedEdge];
  *a = aasworld->vertexes[e.v[signedEdge < 0 ? 1 : 0]].point;
  *b = aasworld->vertexes[e.v[signedEdge < 0 ? 0 : 1]].point;
}

// Sums a fan of triangles from the first vertex. A 64 by 64 square gives two triangles of 2048
// each, 4096 in all. The last edge is left out because it ends at that vertex and spans no area.
float AAS_FaceArea(int facenum) {
  const AASFace &f = aasworld->faces[facenum < 0 ? -facenum : facenum];
  if (f.numedges < 3) return 0;
  const float *v0, *unused;
  AAS_EdgePoints(aasworld->edgeindex[f.firstedge], &v0, &unused);
  float total = 0;
  for (int i = 1; i < f.numedges - 1; i++) {
    const float *a, *b;
    AAS_EdgePoints(aasworld->edgeindex[f.firstedge + i], &a, &b);
    float d1[3], d2[3], c[3];
    Vec3_Subtract(a, v0, d1);
    Vec3_Subtract(b, v0, d2);
    Vec3_Cross(d1, d2, c);
    total += 0.5f * Vec3_Length(c);
  }
  return total;
}

// Both ends of each edge are added, so in a closed outline each vertex counts twice. Hence the
// factor 0.5 / numedges: a square sums 8 points and scales by 0.125.
void AAS_FaceCenter(int facenum, float *center) {
  const AASFace &f = aasworld->faces[facenum < 0 ? -facenum : facenum];
  Vec3_Clear(center);
  if (f.numedges <= 0) return;  // no edges: no centre to average
  for (int i = 0; i < f.numedges; i++) {
    const int e = aasworld->edgeindex[f.firstedge + i];
    const AASEdge &edge = aasworld->edges[e < 0 ? -e : e];
    Vec3_Add(center, aasworld->vertexes[edge.v[0]].point, center);
    Vec3_Add(center, aasworld->vertexes[edge.v[1]].point, center);
  }
  Vec3_Scale(center, 0.5f / f.numedges, center);
}

// The squared impact speed, 2 * g * height, scaled by 0.0001. With gravity 800, a height of 200
// gives 32. The sign of height is ignored.
float AAS_FallDelta(float height) {
  const float g = aassettings.phys_gravity;
  if (g <= 0) return 0;
  const float v = std::sqrt(std::fabs(height) * 2 / g) * g;
  return v * v * 0.0001f;
}

// The two parts add up: a delta of 32 costs 400, one of 48 costs 400 + 900. Exactly 25 is still
// free.
int AAS_FallPenalty(float height) {
  const float delta = AAS_FallDelta(height);
  return (delta > 25 ? 400 : 0) + (delta > 40 ? 900 : 0);
}

// Height gained until gravity has used up the jump velocity: 270 against gravity 800 gives about
// 45.6.
float AAS_MaxJumpHeight(void) {
  const float g = aassettings.phys_gravity;
  if (g <= 0) return 0;
  const float t = aassettings.phys_jumpvel / g;
  return 0.5f * g * t * t;
}

// Twice the top speed times the air time, which is the rise to the peak plus a fall of 450 units.
float AAS_MaxJumpDistance(void) {
  const float g = aassettings.phys_gravity;
  if (g <= 0) return 0;
  return 2 * aassettings.phys_maxvelocity * (aassettings.phys_jumpvel / g + std::sqrt(450 / (g / 2)));
}

namespace {

// Projects p horizontally onto the line a-b, its height on the plane;
// returns 1 when the projection lies within the segment.
int ProjectOnEdge(const float *p, const float *a, const float *b, const AASPlane *plane, float *out) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  const float len2 = dx * dx + dy * dy;
  // An edge with no horizontal extent has no direction to project onto; out is left unset.
  if (len2 <= 0) return 0;
  const float t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2;
  out[0] = a[0] + t * dx;
  out[1] = a[1] + t * dy;
  const float nz = plane->normal[2];
  // A vertical plane has no single height at a point, so the edge's own slope supplies it.
  out[2] = nz != 0 ? (plane->dist - plane->normal[0] * out[0] - plane->normal[1] * out[1]) / nz
                   : a[2] + t * (b[2] - a[2]);
  float da[3], db[3];
  Vec3_Subtract(out, a, da);
  Vec3_Subtract(out, b, db);
  // The vectors to the two ends point in opposite directions only between them. On a level edge of
  // length 10, a projection at 4 gives 4 * -6 = -24, one at 12 gives 12 * 2 = 24.
  return Vec3_Dot(da, db) <= 0;
}

// The new point replaces the end of the segment that leaves it longer.
void Widen(float *s, float *e, const float *p) {
  if (Vec3_Distance(p, e) > Vec3_Distance(s, p)) Vec3_Copy(p, s);
  else Vec3_Copy(p, e);
}

}  // namespace

// The outputs are also inputs: they keep the earlier best when nothing here comes near it. cand
// has room for four pairs, enough for either the projections or the endpoint pairs.
float AAS_ClosestEdgePoints(const float *v1, const float *v2, const float *v3, const float *v4,
                            const AASPlane *plane1, const AASPlane *plane2, float *beststart1,
                            float *bestend1, float *beststart2, float *bestend2, float bestdist) {
  float cand[8][3];  // pairs: point on edge 1, point on edge 2
  int n = 0;
  const float *ends1[2] = {v1, v2}, *ends2[2] = {v3, v4};
  for (const float *p : ends1) {
    // A failed projection may leave values in its slot, but n stays put, so they are overwritten
    // or never read.
    if (ProjectOnEdge(p, v3, v4, plane2, cand[n * 2 + 1])) {
      Vec3_Copy(p, cand[n * 2]);
      n++;
    }
  }
  for (const float *q : ends2) {
    if (ProjectOnEdge(q, v1, v2, plane1, cand[n * 2])) {
      Vec3_Copy(q, cand[n * 2 + 1]);
      n++;
    }
  }
  const int endpoints = n == 0;
  if (endpoints) {
    for (const float *p : ends1)
      for (const float *q : ends2) {
        Vec3_Copy(p, cand[n * 2]);
        Vec3_Copy(q, cand[n * 2 + 1]);
        n++;
      }
  }
  for (int i = 0; i < n; i++) {
    const float *p = cand[i * 2], *q = cand[i * 2 + 1];
    const float d = Vec3_Distance(p, q);
    if (endpoints && d >= bestdist) continue;
    // Distances within half a unit count as ties. With bestdist 20, 19.2 starts a new stretch,
    // 20.3 widens the current one and 20.6 is ignored. Endpoint pairs must also be strictly closer
    // than bestdist.
    if (d < bestdist - 0.5f) {
      bestdist = d;
      Vec3_Copy(p, beststart1);
      Vec3_Copy(p, bestend1);
      Vec3_Copy(q, beststart2);
      Vec3_Copy(q, bestend2);
    } else if (d < bestdist + 0.5f) {
      Widen(beststart1, bestend1, p);
      Widen(beststart2, bestend2, q);
    }
  }
  return bestdist;
}

int AAS_BestReachableArea(const float *origin, const float *mins, const float *maxs,
                          float *goalorigin) {
  if (!aasworld->loaded) {
    bl_import.Print(PRT_ERROR, "AAS_BestReachableArea: aas not loaded\n");
    return 0;
  }
  float p[3];
  Vec3_Copy(origin, p);
  int area = AAS_PointAreaNum(p);
  // Tries sideways offsets up to 16 before moving 4 higher, again up to 16. The search stops at
  // once, so p still holds the point that was found.
  for (int i = 0; i < 5 && !area; i++)
    for (int j = 0; j < 5 && !area; j++)
      for (int x = -1; x <= 1 && !area; x++)
        for (int y = -1; y <= 1 && !area; y++) {
          Vec3_Set(p, origin[0] + x * j * 4, origin[1] + y * j * 4, origin[2] + i * 4);
          area = AAS_PointAreaNum(p);
        }
  if (area) {
    const float start[3] = {p[0], p[1], p[2] + 0.25f}, end[3] = {p[0], p[1], p[2] - 50};
    const AASTrace t = AAS_TraceBoundingBox(start, end, PRESENCE_CROUCH, -1);
    // A box stuck at its start can't be dropped, so the area found is returned even if it isn't
    // grounded.
    if (t.startsolid) {
      Vec3_Copy(start, goalorigin);
      return area;
    }
    Vec3_Copy(t.endpos, goalorigin);
    const int floor = AAS_PointAreaNum(t.endpos);
    if (floor && AAS_AreaGrounded(floor)) return floor;
  }
  // Without a grounded floor, the goal returns to the given origin and the whole box is searched:
  // first for a grounded or liquid area, then for any area at all.
  Vec3_Copy(origin, goalorigin);
  float absmins[3], absmaxs[3];
  Vec3_Add(origin, mins, absmins);
  Vec3_Add(origin, maxs, absmaxs);
  AASLink *links = AAS_LinkEntity(absmins, absmaxs, -1);
  int best = 0;
  for (AASLink *l = links; l; l = l->next_area)
    if (l->areanum && (AAS_AreaGrounded(l->areanum) || AAS_AreaSwim(l->areanum))) {
      best = l->areanum;
      break;
    }
  if (!best)
    for (AASLink *l = links; l; l = l->next_area)
      if (l->areanum) {
        best = l->areanum;
        break;
      }
  AAS_UnlinkFromAreas(links);
  return best;
}
