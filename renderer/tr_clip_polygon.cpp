// Clipping a convex polygon by one plane, shared by marks and decals.
#include <cstring>

#include "core/mathlib.h"
#include "renderer/tr_marks.h"

// Keeps the part of a convex polygon in front of a plane: vertices are sorted by signed distance,
// then each edge yields its kept start point and, where it passes between front and back, a
// crossing point.
void R_ClipPolygonFront(int numIn, const vector3_t *in, int *numOut, vector3_t *out,
                        const vector3_t normal, float dist, float epsilon) {
  enum { SIDE_FRONT, SIDE_BACK, SIDE_ON };
  *numOut = 0;
  if (numIn <= 0 || numIn > MAX_VERTS_ON_POLY) return;
  float dists[MAX_VERTS_ON_POLY + 1];
  int sides[MAX_VERTS_ON_POLY + 1];
  int counts[3] = {0, 0, 0};
  for (int i = 0; i < numIn; i++) {
    const float d = Vec3_Dot(in[i], normal) - dist;
    dists[i] = d;
    sides[i] = d > epsilon ? SIDE_FRONT : (d < -epsilon ? SIDE_BACK : SIDE_ON);
    counts[sides[i]]++;
  }
  // Repeating vertex 0 at the end lets the closing edge be tested as i + 1 without wrapping.
  sides[numIn] = sides[0];
  dists[numIn] = dists[0];
  // A polygon lying wholly in the plane also ends here, with zero vertices.
  if (!counts[SIDE_FRONT]) return;
  if (!counts[SIDE_BACK]) {
    memcpy(out, in, sizeof(vector3_t) * numIn);
    *numOut = numIn;
    return;
  }
  for (int i = 0; i < numIn; i++) {
    const float *p = in[i];
    if (sides[i] != SIDE_BACK) Vec3_Copy(p, out[(*numOut)++]);
    if (sides[i] == SIDE_ON || sides[i + 1] == SIDE_ON || sides[i + 1] == sides[i]) continue;
    const float *q = in[(i + 1) % numIn];
    // Distances 6 and -2 give t = 6 / 8 = 0.75, three quarters of the way to q.
    const float t = dists[i] == dists[i + 1] ? 0 : dists[i] / (dists[i] - dists[i + 1]);
    float *c = out[(*numOut)++];
    for (int j = 0; j < 3; j++) c[j] = p[j] + t * (q[j] - p[j]);
  }
}
