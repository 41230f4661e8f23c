// The reachability tests between two areas: swim, equal floor, step /
// barrier / water jump / walk off ledge, ladder and jump, and the walk off
// ledge over free edges of one area.
#include "botlib/aas_reach.h"

#include "botlib/aas_bsp.h"
#include "botlib/aas_move.h"
#include "botlib/aas_sample.h"
#include "core/mathlib.h"

#include <cmath>
#include <cstring>

namespace {

// Face indices are signed. The sign only picks which of the face's two plane facings applies to
// the area, so it is dropped before the face array is indexed.
const AASFace &FaceOf(int fi) { return aasworld->faces[fi < 0 ? -fi : fi]; }
int Abs(int v) { return v < 0 ? -v : v; }
const AASArea &Area(int a) { return aasworld->areas[a]; }
const AASAreaSettings &Settings(int a) { return aasworld->areasettings[a]; }
// The index comes back with its sign intact. Callers that need a facing test the sign, and callers
// that compare faces between two areas strip it with Abs first.
int FaceIndex(int area, int i) { return aasworld->faceindex[Area(area).firstface + i]; }
int EdgeIndex(const AASFace &f, int i) { return aasworld->edgeindex[f.firstedge + i]; }
// Accepts a signed edge number but looks the vertex up in stored order, so k = 0 is the same point
// for e and -e. Code that needs the winding direction must choose k from the sign itself.
const float *Vertex(int edge, int k) { return aasworld->vertexes[aasworld->edges[Abs(edge)].v[k]].point; }
int Standing(int a) { return Settings(a).presencetype & PRESENCE_NORMAL; }

// Each axis listed: A.mins <= B.maxs + m and B.mins - m <= A.maxs.
bool BoxesOverlap(int a, int b, float margin, int axes) {
  // With axes = 2 only x and y are compared and the caller has to judge height itself. For
  // example, with margin 10 a box starting at x = 105 still passes against one ending at x = 100,
  // because 105 is not above 110.
  for (int k = 0; k < axes; k++)
    if (Area(a).mins[k] > Area(b).maxs[k] + margin || Area(b).mins[k] - margin > Area(a).maxs[k])
      return false;
  return true;
}

// Takes the result of AAS_NewReachabilityLink directly, so a null link turns into a 0 result here
// and callers can nest the two calls without a check of their own.
int Add(int from, ReachabilityLink *l, int kind) {
  if (!l) return 0;
  AAS_AddReachability(from, l, kind);
  return 1;
}

float AreaVolume(int areanum) {
  const AASArea &a = Area(areanum);
  // Without a face or a first edge there is no corner to measure from, so the result is 0.
  // AAS_Reachability_Swim then treats the area as smaller than 800 and adds its surcharge.
  if (a.numfaces <= 0) return 0;
  const AASFace &first = FaceOf(FaceIndex(areanum, 0));
  if (first.numedges <= 0) return 0;
  const int e0 = EdgeIndex(first, 0);
  const float *p = Vertex(e0, 0);
  float volume = 0;
  for (int i = 0; i < a.numfaces; i++) {
    const int fi = FaceIndex(areanum, i);
    const AASPlane &plane = aasworld->planes[FaceOf(fi).planenum];
    volume += -AAS_PlaneDistance(plane, p) * AAS_FaceArea(fi);
  }
  return volume / 3;
}

// The penalty is waived when the landing area has one of the mask bits set. The callers here pass
// the jump pad bit.
int FallPenaltyUnless(int area, int mask, float height) {
  if (Settings(area).contents & mask) return 0;
  return AAS_FallPenalty(height);
}

}  // namespace

// Links two swim areas through a face they both own. The first shared face whose centre lies in
// liquid decides the link, and later ones are not compared. Only the target must allow standing
// presence.
int AAS_Reachability_Swim(int area1, int area2) {
  if (!AAS_AreaSwim(area1) || !AAS_AreaSwim(area2) || !Standing(area2)) return 0;
  if (!BoxesOverlap(area1, area2, 10, 3)) return 0;
  for (int i = 0; i < Area(area1).numfaces; i++) {
    const int fi = FaceIndex(area1, i);
    for (int j = 0; j < Area(area2).numfaces; j++) {
      // Two neighbouring areas can hold the same face with opposite signs, so the numbers are
      // compared without them.
      if (Abs(FaceIndex(area2, j)) != Abs(fi)) continue;
      float c[3];
      AAS_FaceCenter(fi, c);
      // A shared face with a dry centre is passed over rather than ending the search, since
      // another shared face may still be under the surface.
      if (!(AAS_PointContents(c) & (CONTENTS_LAVA_BIT | CONTENTS_SLIME_BIT | CONTENTS_WATER_BIT))) continue;
      const AASFace &f = FaceOf(fi);
      // Planes are stored in opposite pairs that differ in the lowest bit of their number. The
      // sign of fi selects the facing, and with it the side of the face on which the end point is
      // placed, 2 units from the centre.
      const AASPlane &plane = aasworld->planes[fi < 0 ? f.planenum ^ 1 : f.planenum];
      float end[3];
      Vec3_MA(c, 2, plane.normal, end);
      // The base cost is 1. A target measuring under 800 costs 201, so 799 gives 201 and 800 gives
      // 1.
      const int time = 1 + (AreaVolume(area2) < 800 ? 200 : 0);
      return Add(area1, AAS_NewReachabilityLink(area2, Abs(fi), 0, c, end, TRAVEL_SWIM, time), REACH_SWIM);
    }
  }
  return 0;
}

// Links two grounded areas whose ground faces have an edge in common. It visits all pairs of
// ground faces and keeps one edge, so at most one link is made for a pair of areas.
int AAS_Reachability_EqualFloorHeight(int area1, int area2) {
  if (!AAS_AreaGrounded(area1) || !AAS_AreaGrounded(area2)) return 0;
  // The box test ignores height, so this adds a one-sided check: area2 may not begin above the top
  // of area1. A lower area2 passes, and the shared edge decides the rest.
  if (!BoxesOverlap(area1, area2, 10, 2) || Area(area2).mins[2] > Area(area1).maxs[2]) return 0;
  float beststart[3] = {}, bestend[3] = {};
  float bestz = 99999, bestlength = 0;
  int bestedge = 0, found = 0;
  for (int i = 0; i < Area(area1).numfaces; i++) {
    const int fi = FaceIndex(area1, i);
    const AASFace &f1 = FaceOf(fi);
    if (!(f1.faceflags & FACE_GROUND)) continue;
    for (int j = 0; j < Area(area2).numfaces; j++) {
      const AASFace &f2 = FaceOf(FaceIndex(area2, j));
      if (!(f2.faceflags & FACE_GROUND)) continue;
      for (int k = 0; k < f1.numedges; k++) {
        const int e1 = EdgeIndex(f1, k);
        for (int l = 0; l < f2.numedges; l++) {
          if (Abs(EdgeIndex(f2, l)) != Abs(e1)) continue;
          const float *v0 = Vertex(e1, 0), *v1 = Vertex(e1, 1);
          const float length = Vec3_Distance(v0, v1);
          float mid[3], dir[3], normal[3];
          Vec3_Add(v0, v1, mid);
          Vec3_Scale(mid, 0.5f, mid);
          // A negative edge is walked from vertex 1 to vertex 0. Following the sign keeps the
          // cross product below on the same side of f1's winding. Taking the stored order would
          // flip the normal for negative edges.
          const int s = e1 < 0 ? 1 : 0;
          Vec3_Subtract(Vertex(e1, s), Vertex(e1, 1 - s), dir);
          Vec3_Cross(dir, aasworld->planes[f2.planenum].normal, normal);
          Vec3_Normalize(normal);
          float start[3], end[3];
          // Both points are moved along the normal from the edge middle, start by 0.1 and end by 5
          // units. The end is then raised by 0.125 to keep it off the floor plane.
          Vec3_MA(mid, 0.1f, normal, start);
          Vec3_MA(mid, 5, normal, end);
          end[2] += 0.125f;
          // The lowest edge wins, and within 1 unit above the best a longer edge wins. With a best
          // of z = 10 and length 32, an edge at 10.5 with length 64 replaces it, while one at 11
          // does not, however long it is.
          if (start[2] < bestz || (start[2] < bestz + 1 && length > bestlength)) {
            bestz = start[2];
            bestlength = length;
            bestedge = e1;
            Vec3_Copy(start, beststart);
            Vec3_Copy(end, bestend);
            found = 1;
          }
        }
      }
    }
  }
  if (!found) return 0;
  // Going from an area that allows standing into one that does not costs 300 extra, which makes
  // 301 in total.
  const int time = 1 + (Standing(area1) && !Standing(area2) ? 300 : 0);
  return Add(area1, AAS_NewReachabilityLink(area2, 0, bestedge, beststart, bestend, TRAVEL_WALK, time), REACH_EQUALFLOOR);
}

namespace {

// Holds the best edge pair offered so far. The start, end and normal arrays have no value until an
// offer is accepted, so test found before reading them.
struct LedgeCandidate {
  bool found = false;
  float height = 99999, length = 0;
  float start[3], end[3], normal[3];
  int edgenum = 0;

  void Offer(float h, float len, const float *s, const float *e, const float *n, int edge) {
    // Heights are signed, so lower includes deeper drops: an offer of -40 replaces one of 8, and 8
    // cannot come back afterwards. The large initial height lets the first real offer in.
    if (!(h < height || (h < height + 1 && len > length))) return;
    found = true;
    height = h;
    length = len;
    Vec3_Copy(s, start);
    Vec3_Copy(e, end);
    Vec3_Copy(n, normal);
    edgenum = edge;
  }
};

// The point of edge v0..v1 (projections p0 <= p1) at projection t.
void PointAt(const float *v0, const float *v1, float p0, float p1, float t, float *out) {
  // Projections within 0.1 of an end snap to that vertex, and an edge spanning less than 0.5 snaps
  // to its nearer end. The division further down therefore never sees a span below 0.5.
  if (std::fabs(t - p0) < 0.1f || (p1 - p0 < 0.5f && t - p0 <= p1 - t)) {
    Vec3_Copy(v0, out);
    return;
  }
  if (std::fabs(t - p1) < 0.1f || p1 - p0 < 0.5f) {
    Vec3_Copy(v1, out);
    return;
  }
  // Plain interpolation between the ends. With p0 = 10, p1 = 30 and t = 15, f is 0.25, so the
  // point lies a quarter of the way from v0 to v1.
  const float f = (t - p0) / (p1 - p0);
  for (int k = 0; k < 3; k++) out[k] = v0[k] + (v1[k] - v0[k]) * f;
}

// Offers every ground edge of area2 in the vertical plane of area1's edge.
void OfferEdgesAlong(int area2, const float *a0, const float *a1, const float *n, float k,
                     int edge1, LedgeCandidate &best) {
  const float up[3] = {0, 0, 1};
  float along[3];
  // The cross product of up and the horizontal normal is a horizontal direction along the edge.
  // Projecting both edges onto it reduces their overlap to comparing two intervals.
  Vec3_Cross(up, n, along);
  for (int j = 0; j < Area(area2).numfaces; j++) {
    const AASFace &f2 = FaceOf(FaceIndex(area2, j));
    if (!(f2.faceflags & FACE_GROUND)) continue;
    for (int l = 0; l < f2.numedges; l++) {
      const int e2 = EdgeIndex(f2, l);
      const float *b0 = Vertex(e2, 0), *b1 = Vertex(e2, 1);
      // Both ends of the edge must lie within 0.1 of the plane n·x = k. An edge that merely
      // crosses the plane has an end off it and is skipped.
      if (std::fabs(Vec3_Dot(n, b0) - k) > 0.1f || std::fabs(Vec3_Dot(n, b1) - k) > 0.1f) continue;
      const float *A0 = a0, *A1 = a1, *B0 = b0, *B1 = b1;
      float pa0 = Vec3_Dot(A0, along), pa1 = Vec3_Dot(A1, along);
      float pb0 = Vec3_Dot(B0, along), pb1 = Vec3_Dot(B1, along);
      // Points and projections are swapped together so that both edges run in increasing order.
      // The overlap below and PointAt both rely on p0 <= p1.
      if (pa0 > pa1) std::swap(A0, A1), std::swap(pa0, pa1);
      if (pb0 > pb1) std::swap(B0, B1), std::swap(pb0, pb1);
      // The shared stretch is the intersection of the two intervals. Edges covering 0..64 and
      // 32..100 overlap on 32..64. If they only touch in one point, hi equals lo and the pair is
      // dropped.
      const float lo = std::max(pa0, pb0), hi = std::min(pa1, pb1);
      if (hi <= lo) continue;
      float sa1[3], sa2[3], sb1[3], sb2[3];
      PointAt(A0, A1, pa0, pa1, lo, sa1);
      PointAt(A0, A1, pa0, pa1, hi, sa2);
      PointAt(B0, B1, pb0, pb1, lo, sb1);
      PointAt(B0, B1, pb0, pb1, hi, sb2);
      // The rise from area1's edge to area2's edge at both ends of the overlap. A positive value
      // means that area2 is higher.
      const float dz1 = sb1[2] - sa1[2], dz2 = sb2[2] - sa2[2];
      float start[3], end[3], height;
      // If the two rises differ by less than 1, the edges run nearly parallel and the middle of
      // the overlap is used. Otherwise the end with the smaller rise is taken: rises of 4 and 12
      // give the first end and height 4.
      if (std::fabs(dz1 - dz2) < 1) {
        for (int c = 0; c < 3; c++) start[c] = (sa1[c] + sa2[c]) * 0.5f, end[c] = (sb1[c] + sb2[c]) * 0.5f;
        height = dz1;
      } else if (dz1 < dz2) {
        Vec3_Copy(sa1, start), Vec3_Copy(sb1, end), height = dz1;
      } else {
        Vec3_Copy(sa2, start), Vec3_Copy(sb2, end), height = dz2;
      }
      best.Offer(height, Vec3_Distance(sb1, sb2), start, end, n, Abs(edge1));
    }
  }
}

}  // namespace

// Gathers the best edge pair from ground faces and from water surfaces first, then tries the link
// types in a fixed order: step, water jump, barrier jump, short walk down, walk off ledge. The
// first type that fits makes the only link, so changing the order changes the results.
int AAS_Reachability_Step_Barrier_WaterJump_WalkOffLedge(int area1, int area2) {
  const int flags1 = Settings(area1).areaflags, flags2 = Settings(area2).areaflags;
  if (!(flags1 & (AREA_GROUNDED | AREA_LIQUID)) || !(flags2 & (AREA_GROUNDED | AREA_LIQUID))) return 0;
  if (!BoxesOverlap(area1, area2, 10, 2)) return 0;
  const AASSettings &s = aassettings;
  LedgeCandidate ground, water;
  const float up[3] = {0, 0, 1};
  for (int i = 0; i < Area(area1).numfaces; i++) {
    const int fi = FaceIndex(area1, i);
    const AASFace &f = FaceOf(fi);
    bool waterFace = false;
    if (!(f.faceflags & FACE_GROUND)) {
      if (!(flags1 & AREA_LIQUID)) continue;
      const AASPlane &seen = aasworld->planes[fi >= 0 ? f.planenum ^ 1 : f.planenum];
      // In a liquid area a face that is not ground counts only when the chosen facing points up by
      // at least 0.7. Side walls and undersides are left out.
      if (seen.normal[2] < 0.7f) continue;
      waterFace = true;
    }
    for (int k = 0; k < f.numedges; k++) {
      const int e = EdgeIndex(f, k);
      int side = e < 0 ? 1 : 0;
      // A water face with a non-negative index was judged by its reversed plane just above, so its
      // edge direction is reversed as well. This keeps n consistent with that facing.
      if (waterFace) side ^= (fi < 0 ? 1 : 0) ^ 1;
      const float *v0 = Vertex(e, side), *v1 = Vertex(e, 1 - side);
      float dir[3], n[3];
      Vec3_Subtract(v0, v1, dir);
      Vec3_Cross(dir, up, n);
      // A vertical edge is parallel to up, so the cross product is zero and there is no horizontal
      // direction to step across it.
      if (Vec3_Normalize(n) == 0) continue;
      OfferEdgesAlong(area2, v0, v1, n, Vec3_Dot(n, v1), e, waterFace ? water : ground);
    }
  }
  const int stand1 = Standing(area1), stand2 = Standing(area2);
  // A rise from 0 up to, but not including, phys_maxstep can simply be walked. Being tested first,
  // it takes precedence over a water jump between the same two areas.
  if (ground.found && ground.height >= 0 && ground.height < s.phys_maxstep) {
    float start[3], end[3];
    Vec3_MA(ground.start, 0.1f, ground.normal, start);
    Vec3_MA(ground.end, 5, ground.normal, end);
    return Add(area1, AAS_NewReachabilityLink(area2, 0, ground.edgenum, start, end, TRAVEL_WALK, stand1 && !stand2 ? 300 : 0),
               REACH_STEP);
  }
  if (water.found && stand1 && stand2 && water.height < s.phys_maxwaterjump + 24) {
    float below[3];
    // The probe goes 2 units back from the ledge and down by the full water jump height. It must
    // land in a swim area, otherwise there is no water to jump out of.
    Vec3_MA(water.end, -2, water.normal, below);
    below[2] -= s.phys_maxwaterjump;
    const int area = AAS_PointAreaNum(below);
    if (area && AAS_AreaSwim(area)) {
      float end[3];
      Vec3_MA(water.end, 15, water.normal, end);
      return Add(area1, AAS_NewReachabilityLink(area2, 0, water.edgenum, water.start, end, TRAVEL_WATERJUMP, 700),
                 REACH_WATERJUMP);
    }
  }
  if (!ground.found) return 0;
  const float h = ground.height;
  // If a water edge was also found, the ground rise may exceed it by less than 16. With h = 30, a
  // water rise of 20 passes and one of 10 does not. A rise that fails here matches no later case
  // and the function returns 0.
  if (h > 0 && h < s.phys_maxbarrier && stand1 && stand2 && (!water.found || h - water.height < 16)) {
    float start[3], end[3];
    Vec3_MA(ground.start, 0.1f, ground.normal, start);
    Vec3_MA(ground.end, 5, ground.normal, end);
    return Add(area1, AAS_NewReachabilityLink(area2, 0, ground.edgenum, start, end, TRAVEL_BARRIERJUMP, 900), REACH_BARRIER);
  }
  if (h < 0 && h > -s.phys_maxstep) {
    float start[3], end[3];
    Vec3_MA(ground.start, 0.1f, ground.normal, start);
    Vec3_MA(ground.end, 15, ground.normal, end);
    return Add(area1, AAS_NewReachabilityLink(area2, 0, ground.edgenum, start, end, TRAVEL_WALK, 1), REACH_WALK);
  }
  // A drop of exactly phys_maxstep lands here, because the test above is strict. The standing box
  // is swept from area1's height, 2 units past the edge, to 4 above the landing point, and
  // anything in its way cancels the link.
  if (h <= -s.phys_maxstep) {
    const float *n = ground.normal;
    const float top[3] = {ground.end[0] + 2 * n[0], ground.end[1] + 2 * n[1], ground.start[2]};
    const float bottom[3] = {top[0], top[1], ground.end[2] + 2 * n[2] + 4};
    const AASTrace t = AAS_TraceBoundingBox(top, bottom, PRESENCE_NORMAL, -1);
    if (t.startsolid || t.fraction < 1) return 0;
    const float above[3] = {t.endpos[0], t.endpos[1], t.endpos[2] + 1};
    // The drop being clear is not enough: the spot 1 unit above where the box ended must belong to
    // area2, or the fall would lead to some other area.
    if (AAS_PointAreaNum(above) != area2) return 0;
    float end[3];
    Vec3_MA(ground.end, 2, n, end);
    const float fall = std::fabs(h);
    // Fall time grows by 50 / gravity per unit. With gravity 800 a fall of 160 gives 300 + 10 =
    // 310. The damage penalty comes on top unless the landing is a swim area or a jump pad.
    const int64_t time = (int64_t)(300 + fall * 50 / s.phys_gravity) +
                         FallPenaltyUnless(area2, AREACONTENTS_JUMPPAD, fall) * !AAS_AreaSwim(area2);
    return Add(area1, AAS_NewReachabilityLink(area2, 0, ground.edgenum, ground.start, end, TRAVEL_WALKOFFLEDGE, time),
               REACH_WALKOFFLEDGE);
  }
  return 0;
}

// Finds one edge shared by a ladder face of each area and links in both directions. Depending on
// face2 this is ladder to ladder or ladder to the ground at its top. Failing both, it looks for a
// floor below area1's ladder. The result is 1 once the first link is added, even if the way back
// is not.
int AAS_Reachability_Ladder(int area1, int area2) {
  if (!AAS_AreaLadder(area1) || !AAS_AreaLadder(area2)) return 0;
  float bestArea1 = -9999, bestArea2 = -9999;
  int face1 = 0, face2 = 0, shared = 0;
  for (int i = 0; i < Area(area1).numfaces; i++) {
    const int fi = FaceIndex(area1, i);
    const AASFace &f1 = FaceOf(fi);
    if (!(f1.faceflags & FACE_LADDER)) continue;
    for (int j = 0; j < Area(area2).numfaces; j++) {
      const int fj = FaceIndex(area2, j);
      const AASFace &f2 = FaceOf(fj);
      if (!(f2.faceflags & FACE_LADDER)) continue;
      int edge = 0;
      for (int k = 0; k < f1.numedges && !edge; k++)
        for (int l = 0; l < f2.numedges; l++)
          if (Abs(EdgeIndex(f1, k)) == Abs(EdgeIndex(f2, l))) {
            edge = EdgeIndex(f1, k);
            break;
          }
      if (!edge) continue;
      const float a1 = AAS_FaceArea(fi), a2 = AAS_FaceArea(fj);
      // A pair must beat the best in both face areas at once. With a best of 100 and 50, a pair of
      // 200 and 40 is not taken.
      if (a1 > bestArea1 && a2 > bestArea2) {
        bestArea1 = a1, bestArea2 = a2;
        face1 = fi, face2 = fj, shared = edge;
      }
    }
  }
  if (!shared) return 0;
  const int s = shared < 0 ? 1 : 0;
  float dir[3], mid[3];
  Vec3_Subtract(Vertex(shared, 1 - s), Vertex(shared, s), dir);
  Vec3_Add(Vertex(shared, 0), Vertex(shared, 1), mid);
  Vec3_Scale(mid, 0.5f, mid);
  const AASFace &f1 = FaceOf(face1), &f2 = FaceOf(face2);
  const float *n1 = aasworld->planes[face1 < 0 ? f1.planenum ^ 1 : f1.planenum].normal;
  const float *n2 = aasworld->planes[face2 < 0 ? f2.planenum ^ 1 : f2.planenum].normal;
  float n[3];
  // The cross product lies in face1's plane, at right angles to the shared edge, so low and high
  // are 32 units to either side of that edge along the ladder.
  Vec3_Cross(n1, dir, n);
  Vec3_Normalize(n);
  float low[3], high[3];
  Vec3_MA(mid, -32, n, low);
  Vec3_MA(mid, 32, n, high);
  const bool vertical1 = std::fabs(n1[2]) < 0.1f, vertical2 = std::fabs(n2[2]) < 0.1f;
  if (!vertical1) return 0;
  const int edgenum = Abs(shared);
  // The ladder faces must be upright and point roughly the same way. dir keeps its full length, so
  // the last test requires the ends of the shared edge to differ by less than 0.7 units in height.
  if (vertical2 && Vec3_Dot(n1, n2) > 0.7f && std::fabs(dir[2]) < 0.7f) {
    // The end points are moved 3 units against the face normals, to behind the ladder surface.
    float end1[3], end2[3];
    Vec3_MA(high, -3, n1, end1);
    Vec3_MA(low, -3, n2, end2);
    ReachabilityLink *up = AAS_NewReachabilityLink(area2, face1, edgenum, low, end1, TRAVEL_LADDER, 10);
    if (!Add(area1, up, REACH_LADDER)) return 0;
    Add(area2, AAS_NewReachabilityLink(area1, face2, edgenum, high, end2, TRAVEL_LADDER, 10), REACH_LADDER);
    return 1;
  }
  // face2 carries both the ladder and the ground flag. The way up ends 15 units behind the ladder
  // plane and 16 higher, and the way back costs 100 instead of 10.
  if (f2.faceflags & FACE_GROUND) {
    float end1[3], start2[3];
    Vec3_MA(high, -15, n1, end1);
    end1[2] += 16;
    Vec3_MA(high, -15, n1, start2);
    float end2[3] = {low[0], low[1], low[2] - 16};
    if (!Add(area1, AAS_NewReachabilityLink(area2, face1, edgenum, low, end1, TRAVEL_LADDER, 10), REACH_LADDER)) return 0;
    Add(area2, AAS_NewReachabilityLink(area1, face2, edgenum, start2, end2, TRAVEL_LADDER, 100), REACH_WALKOFFLEDGE);
    return 1;
  }
  // leaving the ladder at its bottom
  int lowest = 0;
  float lowestMid[3] = {0, 0, 0};
  for (int k = 0; k < f1.numedges; k++) {
    const int e = EdgeIndex(f1, k);
    float m[3];
    Vec3_Add(Vertex(e, 0), Vertex(e, 1), m);
    Vec3_Scale(m, 0.5f, m);
    // Edge number 0 stands for none found, so the first edge is accepted at any height and later
    // ones only if they are lower.
    if (!lowest || m[2] < lowestMid[2]) {
      lowest = e;
      Vec3_Copy(m, lowestMid);
    }
  }
  if (!lowest) return 0;
  float p[3];
  // Moves 5 units out from the ladder and sweeps the standing box from 5 above its lowest edge to
  // 100 below, to find the floor under it.
  Vec3_MA(lowestMid, 5, n1, p);
  const float from[3] = {p[0], p[1], p[2] + 5}, to[3] = {p[0], p[1], p[2] - 100};
  const AASTrace t = AAS_TraceBoundingBox(from, to, PRESENCE_NORMAL, -1);
  const float above[3] = {t.endpos[0], t.endpos[1], t.endpos[2] + 1};
  const int bottom = AAS_PointAreaNum(above);
  if (!bottom || bottom == area1) return 0;
  for (int i = 0; i < Area(bottom).numfaces; i++) {
    const int fi = FaceIndex(bottom, i);
    const AASFace &f = FaceOf(fi);
    // A bottom area with an upright ladder face of its own gets no link here. The plane sign does
    // not matter, because only the size of the vertical part is tested.
    if ((f.faceflags & FACE_LADDER) && std::fabs(aasworld->planes[f.planenum].normal[2]) < 0.1f) return 0;
  }
  if (AAS_ReachabilityExists(area1, bottom) || AAS_ReachabilityExists(bottom, area1)) return 0;
  // The way back up is a jump, so the floor must be less than a full jump below the starting point
  // of the sweep.
  if (!(from[2] - above[2] < AAS_MaxJumpHeight())) return 0;
  float end2[3];
  Vec3_MA(lowestMid, -5, n1, end2);
  end2[2] += 10;
  if (!Add(area1, AAS_NewReachabilityLink(bottom, face1, Abs(lowest), lowestMid, above, TRAVEL_LADDER, 10), REACH_LADDER))
    return 0;
  Add(bottom, AAS_NewReachabilityLink(area1, face1, Abs(lowest), above, end2, TRAVEL_JUMP, 10), REACH_JUMP);
  return 1;
}

// Finds the closest ground edges of two standing areas, chooses between walking off and jumping,
// makes sure there is a real gap, and then simulates the move. A link is added only if the
// simulation comes down in area2.
int AAS_Reachability_Jump(int area1, int area2) {
  if (!AAS_AreaGrounded(area1) || !AAS_AreaGrounded(area2)) return 0;
  if (!Standing(area1) || !Standing(area2)) return 0;
  const AASSettings &s = aassettings;
  const float walk = s.phys_maxwalkvelocity > 0 ? s.phys_maxwalkvelocity : 1;
  // A prepared weapon jump from area1 to this very area2 bypasses the search and the simulation.
  // With a walk speed of 320 and a distance of 400, the time is 300 + 500 = 800 plus the fall
  // penalty.
  if ((Settings(area1).areaflags & AREA_WEAPONJUMP) && aasreach.weaponjumps &&
      aasreach.weaponjumps[area1].areanum == area2) {
    const WeaponJumpEntry &w = aasreach.weaponjumps[area1];
    const int64_t time = (int64_t)(Vec3_Distance(w.start, w.end) * 240 / walk + 500) +
                         AAS_FallPenalty(w.start[2] - w.end[2]);
    return Add(area1, AAS_NewReachabilityLink(area2, 0, 0, w.start, w.end, TRAVEL_JUMP, time), REACH_JUMP);
  }
  const float D = AAS_MaxJumpDistance(), H = AAS_MaxJumpHeight();
  if (!BoxesOverlap(area1, area2, D, 2) || Area(area2).mins[2] > Area(area1).maxs[2] + H) return 0;

  float bestdist = 999999;
  float s1[3] = {}, e1[3] = {}, s2[3] = {}, e2[3] = {};
  for (int i = 0; i < Area(area1).numfaces; i++) {
    const AASFace &f1 = FaceOf(FaceIndex(area1, i));
    if (!(f1.faceflags & FACE_GROUND)) continue;
    for (int j = 0; j < Area(area2).numfaces; j++) {
      const AASFace &f2 = FaceOf(FaceIndex(area2, j));
      if (!(f2.faceflags & FACE_GROUND)) continue;
      for (int k = 0; k < f1.numedges; k++) {
        const int ea = EdgeIndex(f1, k);
        for (int l = 0; l < f2.numedges; l++) {
          const int eb = EdgeIndex(f2, l);
          // The returned distance is passed into the next call, so one running best is carried
          // through all pairs of ground edges of the two areas.
          bestdist = AAS_ClosestEdgePoints(Vertex(ea, 0), Vertex(ea, 1), Vertex(eb, 0), Vertex(eb, 1),
                                           &aasworld->planes[f1.planenum], &aasworld->planes[f2.planenum],
                                           s1, e1, s2, e2, bestdist);
        }
      }
    }
  }
  if (!(bestdist > 4 && bestdist < D)) return 0;
  float start[3], end[3];
  // The edges may be closest along a whole stretch instead of in a single point, so the middle of
  // that stretch is used on either side.
  for (int k = 0; k < 3; k++) start[k] = (s1[k] + e1[k]) * 0.5f, end[k] = (s2[k] + e2[k]) * 0.5f;

  int traveltype;
  float speed;
  // Options are tried from least to most effort: leaving the edge without a jump, then running
  // over a gap of at most 48 with under 8 units of height difference, then a real jump.
  if (AAS_HorizontalVelocityForJump(0, start, end, &speed)) {
    traveltype = TRAVEL_WALKOFFLEDGE;
    speed *= 1.2f;
  } else if (bestdist <= 48 && std::fabs(start[2] - end[2]) < 8) {
    traveltype = TRAVEL_WALKOFFLEDGE;
    speed = 400;
  } else if (AAS_HorizontalVelocityForJump(s.phys_jumpvel, start, end, &speed)) {
    const float dx = end[0] - start[0], dy = end[1] - start[1];
    // A jump with less than 10 units of horizontal travel is almost straight up and is refused.
    if (std::sqrt(dx * dx + dy * dy) < 10) return 0;
    traveltype = TRAVEL_JUMP;
  } else {
    return 0;
  }

  float dir[3];
  Vec3_Subtract(end, start, dir);
  Vec3_Normalize(dir);
  float mins[3], maxs[3];
  AAS_PresenceTypeBoundingBox(PRESENCE_NORMAL, mins, maxs);
  const float *ends[2] = {start, end};
  for (int side = 0; side < 2; side++) {
    float from[3], to[3];
    Vec3_MA(ends[side], side ? -1.0f : 1.0f, dir, from);
    Vec3_Copy(from, to);
    to[2] -= 100;
    const BotTrace t = AAS_Trace(from, mins, maxs, to, -1, AAS_MOVE_MASK);
    if (t.startsolid) return 0;
    // Just inside the gap at either end, a flat floor without lava and no deeper than
    // phys_maxbarrier means the way can be walked, so a jump link would be pointless.
    if (t.fraction < 1 && t.plane.normal[2] >= 0.7f && !(AAS_PointContents(t.endpos) & CONTENTS_LAVA_BIT) &&
        from[2] - t.endpos[2] <= s.phys_maxbarrier)
      return 0;
  }

  float hdir[3] = {dir[0], dir[1], 0};
  Vec3_Normalize(hdir);
  float velocity[3], cmd[3] = {0, 0, 0};
  Vec3_Scale(hdir, speed, velocity);
  if (traveltype == TRAVEL_JUMP) cmd[2] = s.phys_jumpvel;
  AASClientMove move;
  AAS_PredictClientMovement(&move, -1, start, 0, 1, velocity, cmd, 3, 30, 0.1f,
                            PREDICT_STOP_GROUND | PREDICT_STOP_WATER | PREDICT_STOP_SLAG |
                                PREDICT_STOP_LAVA | PREDICT_STOP_HARDLANDING,
                            0, 0);
  // Using up all 30 frames means that no stop event ended the move, so there is no landing to
  // judge. A move that ends in lava is refused as well.
  if (move.frames >= 30 || (move.stopevent & PREDICT_STOP_LAVA)) return 0;
  // The predicted landing may overshoot, so up to five points are tried, from the landing back to
  // 32 units behind it in steps of 8. The first one inside area2 accepts the link.
  for (int offset = 0; offset <= 32; offset += 8) {
    float p[3];
    Vec3_MA(move.endpos, -(float)offset, hdir, p);
    p[2] += 0.125f;
    if (AAS_PointAreaNum(p) != area2) continue;
    const float dx = end[0] - start[0], dy = end[1] - start[1];
    const float horizontal = std::sqrt(dx * dx + dy * dy), rise = end[2] - start[2];
    int64_t time;
    if (traveltype == TRAVEL_WALKOFFLEDGE && rise > horizontal)
      time = (int64_t)(300 + rise * 50 / s.phys_gravity);
    else
      time = (int64_t)(Vec3_Distance(start, end) * 240 / walk + 500);
    time += FallPenaltyUnless(area2, AREACONTENTS_JUMPPAD, start[2] - end[2]);
    return Add(area1, AAS_NewReachabilityLink(area2, 0, 0, start, end, traveltype, time),
               traveltype == TRAVEL_JUMP ? REACH_JUMP : REACH_WALKOFFLEDGE);
  }
  return 0;
}

// Looks for ground edges with open space beyond them, drops a crouching box there and links to
// whatever area it reaches. One area can gain several links, and the return value counts them.
int AAS_Reachability_WalkOffLedge(int areanum) {
  if (!AAS_AreaGrounded(areanum) || AAS_AreaSwim(areanum)) return 0;
  const AASSettings &s = aassettings;
  int made = 0;
  for (int i = 0; i < Area(areanum).numfaces; i++) {
    const int fi = FaceIndex(areanum, i);
    const AASFace &f = FaceOf(fi);
    if (!(f.faceflags & FACE_GROUND)) continue;
    for (int k = 0; k < f.numedges; k++) {
      const int e = EdgeIndex(f, k);
      for (int j = 0; j < Area(areanum).numfaces; j++) {
        const AASFace &g = FaceOf(FaceIndex(areanum, j));
        // A ground edge is followed to the non-ground faces that share it, since those lead out of
        // the area. Several faces may lead to the same target, which the existing-link test
        // further down catches.
        if (g.faceflags & FACE_GROUND) continue;
        int inFace = 0;
        for (int l = 0; l < g.numedges && !inFace; l++) inFace = Abs(EdgeIndex(g, l)) == Abs(e);
        if (!inFace) continue;
        const int other = g.frontarea == areanum ? g.backarea : g.frontarea;
        if (other > 0 && AAS_AreaGrounded(other)) {
          // the edge must end on a face of the other area that is not solid ground
          int open = 0;
          // FaceOf returns a reference into the face array, so the subtraction recovers the
          // unsigned face number. It is needed to keep g itself from counting as the opening.
          const int gnum = &g - aasworld->faces;
          for (int m = 0; m < Area(other).numfaces && !open; m++) {
            const int oi = Abs(FaceIndex(other, m));
            if (oi == gnum) continue;
            const AASFace &o = aasworld->faces[oi];
            int has = 0;
            for (int l = 0; l < o.numedges && !has; l++) has = Abs(EdgeIndex(o, l)) == Abs(e);
            if (has && (o.faceflags & (FACE_SOLID | FACE_GROUND)) != (FACE_SOLID | FACE_GROUND)) open = 1;
          }
          if (!open) continue;
        }
        const int side = e < 0 ? 1 : 0;
        float edge[3], normal[3], mid[3];
        Vec3_Subtract(Vertex(e, 1 - side), Vertex(e, side), edge);
        // Both the edge direction and the order of the factors are reversed compared with
        // AAS_Reachability_EqualFloorHeight, so the normal points to the same side as it does
        // there.
        Vec3_Cross(aasworld->planes[f.planenum].normal, edge, normal);
        if (Vec3_Normalize(normal) == 0) continue;
        Vec3_Add(Vertex(e, 0), Vertex(e, 1), mid);
        Vec3_Scale(mid, 0.5f, mid);
        float start[3];
        Vec3_MA(mid, 8, normal, start);
        const float down[3] = {start[0], start[1], start[2] - 1000};
        const AASTrace t = AAS_TraceBoundingBox(start, down, PRESENCE_CROUCH, -1);
        if (t.startsolid) continue;
        const int target = AAS_PointAreaNum(t.endpos);
        // Skips drops that reach no area or return to this one, and keeps a second edge or face
        // from adding another link to a target already linked.
        if (!target || target == areanum || AAS_ReachabilityExists(areanum, target)) continue;
        if (!AAS_AreaGrounded(target) && !AAS_AreaSwim(target)) continue;
        if (Settings(target).contents & AREACONTENTS_LAVA) continue;
        const float fall = std::fabs(start[2] - t.endpos[2]);
        int64_t time = (int64_t)(300 + fall * 50 / s.phys_gravity);
        if (!AAS_AreaSwim(target)) time += FallPenaltyUnless(target, AREACONTENTS_JUMPPAD, fall);
        // When a link cannot be made the whole search ends, and the links added up to then stay
        // counted.
        if (Add(areanum, AAS_NewReachabilityLink(target, 0, e, start, t.endpos, TRAVEL_WALKOFFLEDGE, time), REACH_WALKOFFLEDGE))
          made++;
        else
          return made;
      }
    }
  }
  return made;
}
