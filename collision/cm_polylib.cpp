// Windings: convex polygons in zone memory, used to validate patch facets
// and their bevels and to draw them for debugging.
#include "collision/cm_local.h"
#include "core/common.h"
#include "core/mathlib.h"
#include "core/memory.h"

#include <cmath>
#include <cstring>

// Windings here start as a huge quad on a plane and are cut down by other planes.
// BaseWindingForPlane makes the quad, and each ClipWinding call replaces it with the part in front
// of one plane, until the result is null or the wanted facet. WindingBounds then measures what is
// left. A winding is one block, a 4-byte point count followed by 12 bytes per point, and it
// belongs to the caller until FreeWinding or a clip releases it.
static int CM_WindingBytes(int points) { return 4 + 12 * points; }

// The block is zeroed, so numpoints starts at 0 whatever the capacity; whoever fills the points
// must set it.
cmWinding_t *AllocWinding(int points) {
  return static_cast<cmWinding_t *>(Z_AllocZeroed(CM_WindingBytes(points)));
}

void FreeWinding(cmWinding_t *w) {
  if (w->numpoints == FREED_WINDING_MARK) Com_RaiseError(ERRK_FATAL, "FreeWinding: freed a freed winding");
  // Marked before release, so that a second free which still finds the mark is reported.
  w->numpoints = FREED_WINDING_MARK;
  Z_Free(w);
}

// The copy has room for exactly numpoints points, so nothing can be appended to it.
cmWinding_t *CopyWinding(const cmWinding_t *w) {
  cmWinding_t *c = AllocWinding(w->numpoints);
  memcpy(c, w, (size_t)CM_WindingBytes(w->numpoints));
  return c;
}

void WindingBounds(const cmWinding_t *w, vector3_t mins, vector3_t maxs) {
  // Starts inside out; a winding with no points keeps mins above maxs.
  mins[0] = mins[1] = mins[2] = MAX_MAP_BOUNDS;
  maxs[0] = maxs[1] = maxs[2] = -MAX_MAP_BOUNDS;
  for (int i = 0; i < w->numpoints; i++)
    for (int j = 0; j < 3; j++) {
      float v = w->p[i][j];
      if (v < mins[j]) mins[j] = v;
      if (v > maxs[j]) maxs[j] = v;
    }
}

cmWinding_t *BaseWindingForPlane(const vector3_t normal, float dist) {
  float max = -MAX_MAP_BOUNDS;
  int x = -1;
  for (int i = 0; i < 3; i++) {
    float v = fabsf(normal[i]);
    if (v > max) {
      x = i;
      max = v;
    }
  }
  // Reached when no component compares greater, as with a normal of NaNs.
  if (x == -1) Com_RaiseError(ERRK_DROP, "BaseWindingForPlane: no axis found");

  vector3_t vup = {0, 0, 0};
  // Up must not be parallel to the normal, or the projection below would leave a zero vector.
  if (x == 2) vup[0] = 1;
  else vup[2] = 1;
  float v = Vec3_Dot(vup, normal);
  Vec3_MA(vup, -v, normal, vup);
  Vec3_Normalize(vup);

  vector3_t org, vright;
  Vec3_Scale(normal, dist, org);
  Vec3_Cross(vup, normal, vright);
  Vec3_Scale(vup, MAX_MAP_BOUNDS, vup);
  Vec3_Scale(vright, MAX_MAP_BOUNDS, vright);

  // Corners run clockwise seen from the front: for normal (0,0,1) they go (+,+), (+,-), (-,-),
  // (-,+) in x and y.
  cmWinding_t *w = AllocWinding(4);
  Vec3_Subtract(org, vright, w->p[0]);
  Vec3_Add(w->p[0], vup, w->p[0]);
  Vec3_Add(org, vright, w->p[1]);
  Vec3_Add(w->p[1], vup, w->p[1]);
  Vec3_Add(org, vright, w->p[2]);
  Vec3_Subtract(w->p[2], vup, w->p[2]);
  Vec3_Subtract(org, vright, w->p[3]);
  Vec3_Subtract(w->p[3], vup, w->p[3]);
  w->numpoints = 4;
  return w;
}

// Keeps the part of *inout in front of the plane; null when nothing is.
void ClipWinding(cmWinding_t **inout, const vector3_t normal, float dist, float epsilon) {
  cmWinding_t *in = *inout;
  float dists[MAX_POINTS_ON_WINDING + 4];
  int sides[MAX_POINTS_ON_WINDING + 4];
  int counts[3] = {0, 0, 0};

  const int n = in->numpoints;
  for (int i = 0; i < n; i++) {
    float dot = Vec3_Dot(in->p[i], normal) - dist;
    dists[i] = dot;
    if (dot > epsilon) sides[i] = SIDE_FRONT;
    else if (dot < -epsilon) sides[i] = SIDE_BACK;
    else sides[i] = SIDE_ON;
    counts[sides[i]]++;
  }
  // Repeats the first point's entry so the last edge can read i + 1 without wrapping.
  sides[n] = sides[0];
  dists[n] = dists[0];

  // A winding lying wholly on the plane has no front points either, so it is freed too.
  if (!counts[SIDE_FRONT]) {
    FreeWinding(in);
    *inout = nullptr;
    return;
  }
  if (!counts[SIDE_BACK]) return;

  const int maxpts = n + 4;
  cmWinding_t *f = AllocWinding(maxpts);
  auto add = [&](const vector3_t p) {
    if (f->numpoints >= maxpts || f->numpoints >= MAX_POINTS_ON_WINDING) {
      // Read before FreeWinding overwrites numpoints with its mark.
      bool exceeded = f->numpoints >= maxpts;
      FreeWinding(f);
      FreeWinding(in);
      *inout = nullptr;
      if (exceeded) Com_RaiseError(ERRK_DROP, "ClipWinding: points exceeded estimate");
      Com_RaiseError(ERRK_DROP, "ClipWinding: MAX_POINTS_ON_WINDING");
    }
    Vec3_Copy(p, f->p[f->numpoints]);
    f->numpoints++;
  };

  for (int i = 0; i < n; i++) {
    const float *p1 = in->p[i];
    if (sides[i] == SIDE_ON) {
      add(p1);
      continue;
    }
    if (sides[i] == SIDE_FRONT) add(p1);
    // Only an edge going strictly from front to back, or back to front, needs a new point.
    if (sides[i + 1] == SIDE_ON || sides[i + 1] == sides[i]) continue;

    const float *p2 = in->p[(i + 1) % n];
    // Distances of 6 and -2 give 6 / 8 = 0.75 of the way from p1 to p2.
    float dot = dists[i] / (dists[i] - dists[i + 1]);
    vector3_t mid;
    for (int j = 0; j < 3; j++) {
      // On an axial plane the coordinate is set exactly, free of interpolation rounding.
      if (normal[j] == 1) mid[j] = dist;
      else if (normal[j] == -1) mid[j] = -dist;
      else mid[j] = p1[j] + dot * (p2[j] - p1[j]);
    }
    add(mid);
  }
  FreeWinding(in);
  *inout = f;
}
