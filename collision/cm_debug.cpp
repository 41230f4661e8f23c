// Debug drawing of the patch facets the last trace hit.
#include "collision/cm_local.h"
#include "core/common.h"
#include "core/mathlib.h"
#include "server/server_public.h"

#include <cstring>

// Plane k of a facet (k == numBorders: the surface plane, never inward).
static void CM_DebugFacetPlane(const cmPatchCollide_t *pc, const cmFacet_t *facet, int k, float plane[4],
                               int *inward) {
  // Index numBorders stands for the surface plane, which is why the callers loop to numBorders +
  // 1: a facet with 4 borders gives planes 0 to 4.
  int planenum = k < facet->numBorders ? facet->borderPlanes[k] : facet->surfacePlane;
  *inward = k < facet->numBorders ? facet->borderInward[k] : 0;
  memcpy(plane, pc->planes[planenum].plane, 4 * sizeof(float));
}

// normal . v with v = (+-15, +-15, +-28) taking the normal's signs.
static float CM_DebugBoxReach(const float *normal) {
  static const float half[3] = {15, 15, 28};
  float d = 0;
  // Each axis adds a value that is zero or more, so the reach doesn't depend on which way the
  // plane faces. Normal (0.6, 0, 0.8) gives 9 + 22.4 = 31.4, and so does its negative.
  for (int n = 0; n < 3; n++) d += normal[n] * (normal[n] > 0 ? half[n] : -half[n]);
  return d;
}

void CM_DrawDebugSurface(void (*drawPoly)(int color, int numPoints, float *points)) {
  static cvar_t *cv;
  static cvar_t *cv2;
  if (!cv) cv = Cvar_Get("r_debugSurface", "0", 0);
  if (cv->integer != 1) {
    SV_BotDrawDebugPolygons(drawPoly);  // the bot library's polygons instead
    return;
  }
  if (!debugPatchCollide) return;
  if (!cv2) cv2 = Cvar_Get("cm_debugSize", "2", 0);

  const cmPatchCollide_t *pc = debugPatchCollide;
  for (int i = 0; i < pc->numFacets; i++) {
    const cmFacet_t *facet = &pc->facets[i];
    for (int k = 0; k < facet->numBorders + 1; k++) {
      float plane[4];
      int inward;
      CM_DebugFacetPlane(pc, facet, k, plane, &inward);
      if (inward) {
        Vec3_Negate(plane);
        plane[3] = -plane[3];
      }
      // The plane moves out to where the centre of a box touching the facet would be. With size 2,
      // a +x plane at 10 goes to 10 + 2 + 15 = 27.
      plane[3] += cv2->value + CM_DebugBoxReach(plane);

      cmWinding_t *w = BaseWindingForPlane(plane, plane[3]);
      for (int j = 0; j < facet->numBorders + 1 && w; j++) {
        if (j == k) continue;
        float plane2[4];
        int inward2;
        CM_DebugFacetPlane(pc, facet, j, plane2, &inward2);
        // Clip planes face opposite to the drawn ones, so the flip test is reversed here. The +x
        // plane at 10 becomes -x at -10, and subtracting 17 gives -27, the same expanded plane
        // seen from its other side.
        if (!inward2) {
          Vec3_Negate(plane2);
          plane2[3] = -plane2[3];
        }
        plane2[3] -= cv2->value + CM_DebugBoxReach(plane2);
        ClipWinding(&w, plane2, plane2[3], 0.1f);
      }
      if (w) {
        // Colour 4 marks the facet in debugFacet, 1 the others. The winding is freed right after
        // the call, so drawPoly must use the points before it returns.
        drawPoly(facet == debugFacet ? 4 : 1, w->numpoints, w->p[0]);
        FreeWinding(w);
      } else {
        Com_Print("winding chopped away by border planes\n");
      }
    }
  }

  if (debugBlock) {
    // The four block points are drawn as triangles 0-1-2 and 2-3-0, which share the diagonal from
    // 0 to 2.
    vector3_t v[3];
    Vec3_Copy(debugBlockPoints[0], v[0]);
    Vec3_Copy(debugBlockPoints[1], v[1]);
    Vec3_Copy(debugBlockPoints[2], v[2]);
    drawPoly(2, 3, v[0]);
    Vec3_Copy(debugBlockPoints[2], v[0]);
    Vec3_Copy(debugBlockPoints[3], v[1]);
    Vec3_Copy(debugBlockPoints[0], v[2]);
    drawPoly(2, 3, v[0]);
  }
}
