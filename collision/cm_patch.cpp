// Curved-patch collision: control grids subdivided into facets (a surface
// plane bounded by border and bevel planes), and traces against them.
#include "collision/cm_local.h"
#include "core/common.h"
#include "core/mathlib.h"
#include "core/memory.h"

#include <cmath>
#include <cstring>

// Tolerances are in world units, apart from NORMAL_EPSILON and AXIAL_NORMAL_MIN, which compare
// components of unit normals.
#define WRAP_POINT_EPSILON 0.1f
#define POINT_EPSILON 0.1f
#define SUBDIVIDE_DISTANCE 16.0f
#define PLANE_TRI_EPSILON 0.1f
#define NORMAL_EPSILON 0.0001f
#define DIST_EPSILON 0.02f
#define SIDE_EPSILON 0.1f
#define AXIAL_NORMAL_MIN 0.9999f      // a border normal with this much along an axis bounds that side
#define BEVEL_ON_PLANE_EPSILON 0.1f   // winding points this close to an edge bevel lie on it

// These point into patch data owned by whoever built it, so they go stale once that memory is
// released; CM_ClearDebugPatch drops them.
const cmPatchCollide_t *debugPatchCollide;
const cmFacet_t *debugFacet;
int debugBlock;
vector3_t debugBlockPoints[4];

// Looked up on the first recorded hit and kept, until CM_ClearDebugPatch sets it to null and so
// forces a new lookup.
static cvar_t *r_debugSurfaceUpdate;

// Scratch tables of one patch build.
static int numPlanes;
// Facets and gridPlanes refer to these entries by index. The table only grows during a build, so
// an index stays good while later edges and bevels append more planes, and it still holds in the
// final copy.
static cmPatchPlane_t planes[MAX_PATCH_PLANES];
static int numFacets;
static cmFacet_t facets[MAX_FACETS];
// Plane index of the two triangles of grid square [i][j], or -1 for a triangle with no area.
// Triangle 0 owns the top and right edges, triangle 1 the bottom and left ones.
static int gridPlanes[MAX_GRID_SIZE][MAX_GRID_SIZE][2];
cmGrid_t cm_patchGrid;
static cmGrid_t gridTemp;

enum { EN_TOP, EN_RIGHT, EN_BOTTOM, EN_LEFT };

void CM_ClearDebugPatch(void) {
  debugPatchCollide = nullptr;
  debugFacet = nullptr;
  r_debugSurfaceUpdate = nullptr;
}

// ------------------------------------------------------------------- grid

static int CM_ComparePoints(const float *a, const float *b, float epsilon) {
  // The tolerance applies per axis, so two points count as equal inside a small cube rather than a
  // sphere.
  for (int i = 0; i < 3; i++)
    if (fabsf(a[i] - b[i]) > epsilon) return 0;
  return 1;
}

static void CM_SetGridWrapWidth(cmGrid_t *g) {
  int j;
  for (j = 0; j < g->height; j++)
    if (!CM_ComparePoints(g->points[0][j], g->points[g->width - 1][j], WRAP_POINT_EPSILON)) break;
  // The loop reaches g->height only if the first and last columns coincide in every row, as on a
  // closed cylinder. One row that differs leaves the grid unwrapped.
  g->wrapWidth = j == g->height;
}

// Compares the quadratic curve's midpoint, (a + 2b + c) / 4, with the midpoint of the chord a-c.
// For a = (0,0,0), b = (64,64,0), c = (128,0,0) these are (64,32,0) and (64,0,0): 32 apart, so the
// curve is split.
static int CM_NeedsSubdivision(const float *a, const float *b, const float *c) {
  vector3_t cmid, lmid, delta;
  for (int i = 0; i < 3; i++) {
    cmid[i] = 0.5f * (0.5f * (a[i] + b[i]) + 0.5f * (b[i] + c[i]));
    lmid[i] = 0.5f * (a[i] + c[i]);
  }
  Vec3_Subtract(cmid, lmid, delta);
  return Vec3_Length(delta) >= SUBDIVIDE_DISTANCE;
}

// Shifts the later columns left by one in each row. Width drops after the loop because the rows
// share it as their bound.
static void CM_RemoveColumn(cmGrid_t *g, int column) {
  for (int j = 0; j < g->height; j++)
    for (int k = column; k < g->width - 1; k++) Vec3_Copy(g->points[k + 1][j], g->points[k][j]);
  g->width--;
}

// Columns i, i+1, i+2 are interpolating, approximating, interpolating. A
// curve that is not flat enough is split in two; a grid that has no room for
// two more columns keeps the straight approximation.
static void CM_SubdivideGridColumns(cmGrid_t *g) {
  for (int i = 0; i < g->width - 2;) {
    int j;
    for (j = 0; j < g->height; j++)
      if (CM_NeedsSubdivision(g->points[i][j], g->points[i + 1][j], g->points[i + 2][j])) break;

    // One row that is too curved splits the column for the whole grid, since rows must keep equal
    // width. When flat, the control column goes, and i + 1 is then the next interpolating column,
    // where the next curve starts.
    if (j == g->height || g->width + 2 > MAX_GRID_SIZE) {
      CM_RemoveColumn(g, i + 1);
      i++;
      continue;
    }

    for (j = 0; j < g->height; j++) {
      vector3_t prev, mid, next;
      Vec3_Copy(g->points[i][j], prev);
      Vec3_Copy(g->points[i + 1][j], mid);
      Vec3_Copy(g->points[i + 2][j], next);
      // Works from the right end so that no column is overwritten before it is moved. Old column i
      // + 2 lands on i + 4, leaving i + 1 to i + 3 for the new points.
      for (int k = g->width - 1; k > i + 1; k--) Vec3_Copy(g->points[k][j], g->points[k + 2][j]);
      for (int k = 0; k < 3; k++) {
        // De Casteljau split at the middle; mid must come last because it averages the new prev
        // and next. With (0,0), (64,64), (128,0) the new points are (32,32), (64,32), (96,32). The
        // midpoint error falls from 32 to 8 in both halves, so they then count as flat.
        prev[k] = 0.5f * (prev[k] + mid[k]);
        next[k] = 0.5f * (next[k] + mid[k]);
        mid[k] = 0.5f * (prev[k] + next[k]);
      }
      Vec3_Copy(prev, g->points[i + 1][j]);
      Vec3_Copy(mid, g->points[i + 2][j]);
      Vec3_Copy(next, g->points[i + 3][j]);
    }
    g->width += 2;
    // both halves are tested again
  }
}

static void CM_RemoveDegenerateColumns(cmGrid_t *g) {
  for (int i = 0; i < g->width - 1;) {
    int j;
    for (j = 0; j < g->height; j++)
      if (!CM_ComparePoints(g->points[i][j], g->points[i + 1][j], POINT_EPSILON)) break;
    if (j != g->height) {
      i++;
      continue;
    }
    // The index stays put after a removal, so a run of coinciding columns collapses into its first
    // one. Left in, such columns would give triangles without area.
    CM_RemoveColumn(g, i + 1);
  }
}

// Swaps rows and columns so that the column routines can also work on the other direction. It goes
// through gridTemp because width and height may differ, and the wrap flags change places along
// with the points.
static void CM_TransposeGrid(cmGrid_t *g) {
  gridTemp.width = g->height;
  gridTemp.height = g->width;
  gridTemp.wrapWidth = g->wrapHeight;
  gridTemp.wrapHeight = g->wrapWidth;
  for (int i = 0; i < g->width; i++)
    for (int j = 0; j < g->height; j++) Vec3_Copy(g->points[i][j], gridTemp.points[j][i]);
  g->width = gridTemp.width;
  g->height = gridTemp.height;
  g->wrapWidth = gridTemp.wrapWidth;
  g->wrapHeight = gridTemp.wrapHeight;
  for (int i = 0; i < g->width; i++)
    for (int j = 0; j < g->height; j++) Vec3_Copy(gridTemp.points[i][j], g->points[i][j]);
}

// ----------------------------------------------------------------- planes

static int CM_SignbitsForNormal(const float *normal) {
  int bits = 0;
  for (int j = 0; j < 3; j++)
    if (normal[j] < 0) bits |= 1 << j;
  return bits;
}

static int CM_AddPatchPlane(const float plane[4]) {
  if (numPlanes == MAX_PATCH_PLANES) Com_RaiseError(ERRK_DROP, "MAX_PATCH_PLANES");
  cmPatchPlane_t *p = &planes[numPlanes];
  memcpy(p->plane, plane, sizeof(p->plane));
  p->signbits = CM_SignbitsForNormal(plane);
  return numPlanes++;
}

// The order of the points decides which way the normal faces; exchanging b and c flips it. Points
// on one line give a zero cross product, and the result is 0 with no usable plane.
static int CM_PlaneFromPoints(float plane[4], const float *a, const float *b, const float *c) {
  vector3_t d1, d2;
  Vec3_Subtract(b, a, d1);
  Vec3_Subtract(c, a, d2);
  Vec3_Cross(d2, d1, plane);
  if (Vec3_Normalize(plane) == 0) return 0;
  plane[3] = Vec3_Dot(a, plane);
  return 1;
}

// Returns a plane already in the table if it faces the same general way and the three points lie
// within PLANE_TRI_EPSILON of it, else adds one. Sharing lets the two halves of a flat square get
// the same index, which CM_PatchCollideFromGrid tests for. A triangle without area gives -1.
static int CM_FindPatchPlane(const float *p1, const float *p2, const float *p3) {
  float plane[4];
  if (!CM_PlaneFromPoints(plane, p1, p2, p3)) return -1;
  for (int i = 0; i < numPlanes; i++) {
    const float *o = planes[i].plane;
    // A plane facing the other way would hold the points too, but it would turn the surface's
    // front to the back.
    if (Vec3_Dot(plane, o) < 0) continue;
    float d = Vec3_Dot(p1, o) - o[3];
    if (d < -PLANE_TRI_EPSILON || d > PLANE_TRI_EPSILON) continue;
    d = Vec3_Dot(p2, o) - o[3];
    if (d < -PLANE_TRI_EPSILON || d > PLANE_TRI_EPSILON) continue;
    d = Vec3_Dot(p3, o) - o[3];
    if (d < -PLANE_TRI_EPSILON || d > PLANE_TRI_EPSILON) continue;
    return i;
  }
  return CM_AddPatchPlane(plane);
}

static int CM_PointOnPlaneSide(const float *p, int planeNum) {
  // A missing plane counts as touching the point, so CM_SetBorderInward finds no side for it and
  // leaves the border at -1.
  if (planeNum == -1) return SIDE_ON;
  const float *plane = planes[planeNum].plane;
  float d = Vec3_Dot(p, plane) - plane[3];
  if (d > PLANE_TRI_EPSILON) return SIDE_FRONT;
  if (d < -PLANE_TRI_EPSILON) return SIDE_BACK;
  return SIDE_ON;
}

// Edge planes need a surface normal to stand on. If the wanted triangle has no area, the square's
// other triangle lends its plane; -1 means neither has one.
static int CM_GridPlane(int i, int j, int tri) {
  int p = gridPlanes[i][j][tri];
  if (p != -1) return p;
  p = gridPlanes[i][j][!tri];
  if (p != -1) return p;
  Com_DevPrint("WARNING: CM_GridPlane unresolvable\n");
  return -1;
}

// The plane through one edge of square (i, j), standing up from the cm_patchGrid.
static int CM_EdgePlaneNum(const cmGrid_t *g, int i, int j, int k) {
  // Tri names the triangle whose normal raises the third point. The direction of an edge does not
  // matter here, because CM_SetBorderInward later works out which side the facet is on.
  static const struct {
    int tri;
    int a[2], b[2], up[2];  // grid offsets of the two edge points and the raised one
  } edges[6] = {
      {0, {0, 0}, {1, 0}, {0, 0}},  // top
      {0, {1, 0}, {1, 1}, {1, 0}},  // right
      {1, {1, 1}, {0, 1}, {0, 1}},  // bottom
      {1, {0, 1}, {0, 0}, {0, 0}},  // left
      {0, {1, 1}, {0, 0}, {1, 1}},  // diagonal
      {1, {0, 0}, {1, 1}, {0, 0}},  // diagonal
  };
  const auto &e = edges[k];
  int p = CM_GridPlane(i, j, e.tri);
  if (p == -1) return -1;
  vector3_t up;
  // Four units along the normal is well clear of the plane tolerance, so the plane through both
  // edge points and this one stands square to the triangle. An edge whose ends coincide gives
  // three points on one line and thus -1.
  Vec3_MA(g->points[i + e.up[0]][j + e.up[1]], 4, planes[p].plane, up);
  return CM_FindPatchPlane(g->points[i + e.a[0]][j + e.a[1]], g->points[i + e.b[0]][j + e.b[1]], up);
}

// Finds for each border which side the facet's own corners are on: which is -1 for the whole
// square, 0 or 1 for one triangle. The corners lying on the border itself do not vote.
static void CM_SetBorderInward(cmFacet_t *facet, const cmGrid_t *g, int i, int j, int which) {
  const float *points[4];
  int numPoints;
  switch (which) {
    case -1:
      points[0] = g->points[i][j];
      points[1] = g->points[i + 1][j];
      points[2] = g->points[i + 1][j + 1];
      points[3] = g->points[i][j + 1];
      numPoints = 4;
      break;
    case 0:
      points[0] = g->points[i][j];
      points[1] = g->points[i + 1][j];
      points[2] = g->points[i + 1][j + 1];
      numPoints = 3;
      break;
    case 1:
      points[0] = g->points[i + 1][j + 1];
      points[1] = g->points[i][j + 1];
      points[2] = g->points[i][j];
      numPoints = 3;
      break;
    default:
      Com_RaiseError(ERRK_FATAL, "CM_SetBorderInward: bad parameter");
  }

  for (int k = 0; k < facet->numBorders; k++) {
    int front = 0, back = 0;
    for (int l = 0; l < numPoints; l++) {
      int side = CM_PointOnPlaneSide(points[l], facet->borderPlanes[k]);
      if (side == SIDE_FRONT) front++;
      if (side == SIDE_BACK) back++;
    }
    if (front && !back) {
      // Inward 1 means the stored normal points towards the facet, so users that want an outward
      // plane have to negate it.
      facet->borderInward[k] = 1;
    } else if (back && !front) {
      facet->borderInward[k] = 0;
    } else if (!front && !back) {
      // With every corner on the plane the border cannot bound the facet. The -1 makes
      // CM_ValidateFacet reject the whole facet, so later code never indexes planes with it.
      facet->borderPlanes[k] = -1;  // flat: no border
    } else {
      Com_DevPrint("WARNING: CM_SetBorderInward: mixed plane sides\n");
      facet->borderInward[k] = 0;
      // Keeps the corners of the first such square; later ones do not overwrite it while
      // debugBlock stays set.
      if (!debugBlock) {
        debugBlock = 1;
        Vec3_Copy(g->points[i][j], debugBlockPoints[0]);
        Vec3_Copy(g->points[i + 1][j], debugBlockPoints[1]);
        Vec3_Copy(g->points[i + 1][j + 1], debugBlockPoints[2]);
        Vec3_Copy(g->points[i][j + 1], debugBlockPoints[3]);
      }
    }
  }
}

// A facet's plane k turned to face inward (towards the facet).
static void CM_InwardPlane(const cmFacet_t *facet, int k, float out[4]) {
  memcpy(out, planes[facet->borderPlanes[k]].plane, 4 * sizeof(float));
  if (!facet->borderInward[k]) {
    Vec3_Negate(out);
    out[3] = -out[3];
  }
}

// Starts from a huge polygon on the surface plane and cuts it with each inward border; what is
// left is the facet's real outline. The facet is refused if nothing is left, a border is missing,
// or the outline is too large or lies outside the map range.
static int CM_ValidateFacet(const cmFacet_t *facet) {
  if (facet->surfacePlane == -1) return 0;
  const float *sp = planes[facet->surfacePlane].plane;
  cmWinding_t *w = BaseWindingForPlane(sp, sp[3]);
  for (int j = 0; j < facet->numBorders && w; j++) {
    if (facet->borderPlanes[j] == -1) {
      FreeWinding(w);
      return 0;
    }
    float plane[4];
    CM_InwardPlane(facet, j, plane);
    ClipWinding(&w, plane, plane[3], SIDE_EPSILON);
  }
  if (!w) return 0;

  vector3_t bounds[2];
  WindingBounds(w, bounds[0], bounds[1]);
  FreeWinding(w);
  for (int j = 0; j < 3; j++) {
    // An outline wider than the map range means the borders do not close it, so it still reaches
    // towards the edge of the starting polygon.
    if (bounds[1][j] - bounds[0][j] > MAX_MAP_BOUNDS) return 0;
    if (bounds[0][j] >= MAX_MAP_BOUNDS) return 0;
    if (bounds[1][j] <= -MAX_MAP_BOUNDS) return 0;
  }
  return 1;
}

// Matches a plane in either orientation: (0,0,1) at 64 and (0,0,-1) at -64 are the same plane,
// with flipped set to 1. Without a match flipped is left as it was.
static int CM_PlaneEqual(const cmPatchPlane_t *p, const float plane[4], int *flipped) {
  const float *a = p->plane;
  if (fabsf(a[0] - plane[0]) < NORMAL_EPSILON && fabsf(a[1] - plane[1]) < NORMAL_EPSILON &&
      fabsf(a[2] - plane[2]) < NORMAL_EPSILON && fabsf(a[3] - plane[3]) < DIST_EPSILON) {
    *flipped = 0;
    return 1;
  }
  if (fabsf(a[0] + plane[0]) < NORMAL_EPSILON && fabsf(a[1] + plane[1]) < NORMAL_EPSILON &&
      fabsf(a[2] + plane[2]) < NORMAL_EPSILON && fabsf(a[3] + plane[3]) < DIST_EPSILON) {
    *flipped = 1;
    return 1;
  }
  return 0;
}

// Callers pass an outward plane and use flipped as borderInward: if the table holds the opposite
// orientation, the stored normal points inward. A newly added plane is stored as given, so flipped
// is 0.
static int CM_FindPlaneEqual(const float plane[4], int *flipped) {
  for (int i = 0; i < numPlanes; i++)
    if (CM_PlaneEqual(&planes[i], plane, flipped)) return i;
  *flipped = 0;
  return CM_AddPatchPlane(plane);
}

// Makes a nearly axial direction exactly axial, so that the edge test in CM_AddFacetBevels can
// compare with 0 and 1 directly.
static void CM_SnapVector(float *normal) {
  for (int i = 0; i < 3; i++) {
    if (fabsf(normal[i] - 1) < NORMAL_EPSILON) {
      Vec3_Clear(normal);
      normal[i] = 1;
      break;
    }
    if (fabsf(normal[i] + 1) < NORMAL_EPSILON) {
      Vec3_Clear(normal);
      normal[i] = -1;
      break;
    }
  }
}

// A facet keeps one border slot for its back side, added last; bevels that
// would not fit are refused.
static int CM_RoomForBevel(const cmFacet_t *facet) {
  // With 26 slots, bevels stop once 25 are in use, and the back side takes index 25.
  if (facet->numBorders >= MAX_FACET_BEVELS - 1) {
    Com_Print("ERROR: too many bevels\n");
    return 0;
  }
  return 1;
}

// A box is traced against a facet by moving every plane of the facet out by
// the box's corner offset. The surface and border planes alone, moved out,
// meet in wedges that reach past the corners and slanted edges of the facet
// into space the box could never touch there, so a box sliding past an edge
// would stop in the air. Bevel planes cut those wedges back:
// - axial bevels: the six axis-aligned planes through the extremes of the
//   facet's polygon (unless a border already bounds that side);
// - edge bevels: for each slanted edge, the planes that contain the edge and
//   one coordinate axis and have the whole polygon behind them.
// These are the planes that bound a box swept around a convex polygon, so
// the moved-out facet comes close to what the box can really touch. The
// surface plane, turned, closes the back.
static void CM_AddFacetBevels(cmFacet_t *facet) {
  const float *sp = planes[facet->surfacePlane].plane;
  cmWinding_t *w = BaseWindingForPlane(sp, sp[3]);
  for (int j = 0; j < facet->numBorders && w; j++) {
    // The winding lies on the surface plane, so clipping by that same plane could not shape the
    // outline.
    if (facet->borderPlanes[j] == facet->surfacePlane) continue;
    float plane[4];
    CM_InwardPlane(facet, j, plane);
    ClipWinding(&w, plane, plane[3], SIDE_EPSILON);
  }
  if (!w) return;

  vector3_t mins, maxs;
  WindingBounds(w, mins, maxs);

  // axial bevels
  int flipped;
  for (int axis = 0; axis < 3; axis++) {
    for (int dir = -1; dir <= 1; dir += 2) {
      float plane[4] = {0, 0, 0, 0};
      plane[axis] = (float)dir;
      // Distance along the outward normal: for mins x = -8 and dir = -1 the plane is (-1,0,0) at
      // 8, which passes through x = -8.
      plane[3] = dir == 1 ? maxs[axis] : -mins[axis];
      // The surface plane or its reverse already bounds this direction; for a flat floor that
      // covers both vertical bevels.
      if (CM_PlaneEqual(&planes[facet->surfacePlane], plane, &flipped)) continue;
      // a border already bounding the facet this way: compare its outward
      // normal (a border kept inward faces away from the facet when turned)
      int i;
      for (i = 0; i < facet->numBorders; i++) {
        float n = planes[facet->borderPlanes[i]].plane[axis];
        if (facet->borderInward[i]) n = -n;
        if (dir > 0 ? n >= AXIAL_NORMAL_MIN : n <= -AXIAL_NORMAL_MIN) break;
      }
      if (i < facet->numBorders || !CM_RoomForBevel(facet)) continue;
      facet->borderPlanes[facet->numBorders] = CM_FindPlaneEqual(plane, &flipped);
      facet->borderInward[facet->numBorders] = flipped;
      facet->numBorders++;
    }
  }

  // edge bevels
  for (int j = 0; j < w->numpoints; j++) {
    int k = (j + 1) % w->numpoints;
    vector3_t vec;
    Vec3_Subtract(w->p[j], w->p[k], vec);
    if (Vec3_Normalize(vec) < 0.5f) continue;  // too short to give a direction
    CM_SnapVector(vec);
    int m;
    for (m = 0; m < 3; m++)
      if (vec[m] == -1 || vec[m] == 1 || (vec[m] == 0 && vec[(m + 1) % 3] == 0)) break;
    if (m < 3) continue;  // only non-axial edges

    for (int axis = 0; axis < 3; axis++) {
      // Both signs are tried because the cross product may face either way; the side check below
      // accepts the one with the polygon behind it.
      for (int dir = -1; dir <= 1; dir += 2) {
        vector3_t up = {0, 0, 0};
        up[axis] = (float)dir;
        float plane[4];
        Vec3_Cross(vec, up, plane);
        // Both vectors have unit length, so this length is the sine of the angle between them;
        // below 0.5 the edge is within 30 degrees of the axis. An edge (0.6,0.8,0) with up =
        // (0,0,1) gives length 1 and the normal (0.8,-0.6,0).
        if (Vec3_Normalize(plane) < 0.5f) continue;  // the edge runs close to this axis
        plane[3] = Vec3_Dot(w->p[j], plane);

        int l, behind = 0;
        for (l = 0; l < w->numpoints; l++) {
          float d = Vec3_Dot(w->p[l], plane) - plane[3];
          if (d > BEVEL_ON_PLANE_EPSILON) break;  // a point in front
          if (d < -BEVEL_ON_PLANE_EPSILON) behind = 1;
        }
        if (l < w->numpoints) continue;
        // The other sign would give the same plane turned round, so this axis is finished.
        if (!behind) break;  // the winding lies on this plane

        if (CM_PlaneEqual(&planes[facet->surfacePlane], plane, &flipped)) continue;
        int i;
        for (i = 0; i < facet->numBorders; i++)
          if (CM_PlaneEqual(&planes[facet->borderPlanes[i]], plane, &flipped)) break;
        if (i < facet->numBorders || !CM_RoomForBevel(facet)) continue;

        int found = CM_FindPlaneEqual(plane, &flipped);
        for (i = 0; i < facet->numBorders; i++)
          if (facet->borderPlanes[i] == found) Com_Print("WARNING: bevel plane already used\n");
        // The slot is filled before numBorders counts it, because CM_InwardPlane reads it from the
        // facet. If the clip below leaves nothing, the count stays and the next bevel or the back
        // side overwrites the slot.
        facet->borderPlanes[facet->numBorders] = found;
        facet->borderInward[facet->numBorders] = flipped;

        cmWinding_t *w2 = CopyWinding(w);
        float inward[4];
        CM_InwardPlane(facet, facet->numBorders, inward);
        ClipWinding(&w2, inward, inward[3], SIDE_EPSILON);
        if (!w2) continue;  // the bevel would cut the facet away
        FreeWinding(w2);
        facet->numBorders++;
      }
    }
  }
  FreeWinding(w);

  // the back side
  facet->borderPlanes[facet->numBorders] = facet->surfacePlane;
  facet->borderInward[facet->numBorders] = 1;
  facet->numBorders++;
}

// Hands out the next slot without counting it; CM_KeepFacet does that once the facet has passed.
// Clearing is needed because the slot may hold the remains of a refused facet.
static cmFacet_t *CM_NewFacet(void) {
  if (numFacets == MAX_FACETS) Com_RaiseError(ERRK_DROP, "MAX_FACETS");
  cmFacet_t *facet = &facets[numFacets];
  memset(facet, 0, sizeof(*facet));
  return facet;
}

static void CM_KeepFacet(cmFacet_t *facet, int addBevels) {
  if (!CM_ValidateFacet(facet)) return;  // the slot is reused
  // Validation must come first: the bevel code indexes planes with each border and has no check
  // for -1.
  if (addBevels) CM_AddFacetBevels(facet);
  numFacets++;
}

// A border taken from a neighbour square's triangle; the edge plane stands in
// when that triangle has no plane or is this square's own plane.
static int CM_NeighbourBorder(const cmGrid_t *g, int i, int j, int edge, int neighbour, int own) {
  // Using the neighbour's surface as border makes two facets meet along their shared edge. A
  // coplanar neighbour has the same plane index and could not bound this facet sideways, so the
  // upright edge plane takes over.
  return neighbour == -1 || neighbour == own ? CM_EdgePlaneNum(g, i, j, edge) : neighbour;
}

static void CM_PatchCollideFromGrid(const cmGrid_t *g, cmPatchCollide_t *pf, int addBevels) {
  numPlanes = 0;
  numFacets = 0;

  // The planes of the whole grid are found before any facet is built, because borders look at
  // neighbours on both sides, including squares the second loop has not reached.
  for (int i = 0; i < g->width - 1; i++)
    for (int j = 0; j < g->height - 1; j++) {
      gridPlanes[i][j][0] = CM_FindPatchPlane(g->points[i][j], g->points[i + 1][j], g->points[i + 1][j + 1]);
      gridPlanes[i][j][1] = CM_FindPatchPlane(g->points[i + 1][j + 1], g->points[i][j + 1], g->points[i][j]);
    }

  for (int i = 0; i < g->width - 1; i++) {
    for (int j = 0; j < g->height - 1; j++) {
      // Each border from the neighbour square across it (wrapping round when
      // the patch does), else the edge plane.
      const int(&own)[2] = gridPlanes[i][j];
      // Each lookup takes the neighbour's triangle that touches the shared edge: triangle 1 above
      // and to the right, triangle 0 below and to the left. On a wrapped grid the last point
      // column repeats the first, so square 0 borders square width - 2.
      int borders[4];
      borders[EN_TOP] = j > 0 || g->wrapHeight
                            ? CM_NeighbourBorder(g, i, j, 0, gridPlanes[i][j > 0 ? j - 1 : g->height - 2][1], own[0])
                            : CM_EdgePlaneNum(g, i, j, 0);
      borders[EN_BOTTOM] = j < g->height - 2 || g->wrapHeight
                               ? CM_NeighbourBorder(g, i, j, 2, gridPlanes[i][j < g->height - 2 ? j + 1 : 0][0], own[1])
                               : CM_EdgePlaneNum(g, i, j, 2);
      borders[EN_LEFT] = i > 0 || g->wrapWidth
                             ? CM_NeighbourBorder(g, i, j, 3, gridPlanes[i > 0 ? i - 1 : g->width - 2][j][0], own[1])
                             : CM_EdgePlaneNum(g, i, j, 3);
      borders[EN_RIGHT] = i < g->width - 2 || g->wrapWidth
                              ? CM_NeighbourBorder(g, i, j, 1, gridPlanes[i < g->width - 2 ? i + 1 : 0][j][1], own[0])
                              : CM_EdgePlaneNum(g, i, j, 1);

      cmFacet_t *facet = CM_NewFacet();
      // Equal indices mean the square is flat within tolerance, and one four-sided facet replaces
      // two triangles.
      if (gridPlanes[i][j][0] == gridPlanes[i][j][1]) {
        if (gridPlanes[i][j][0] == -1) continue;  // degenerate square
        facet->surfacePlane = gridPlanes[i][j][0];
        facet->numBorders = 4;
        facet->borderPlanes[0] = borders[EN_TOP];
        facet->borderPlanes[1] = borders[EN_RIGHT];
        facet->borderPlanes[2] = borders[EN_BOTTOM];
        facet->borderPlanes[3] = borders[EN_LEFT];
        CM_SetBorderInward(facet, g, i, j, -1);
        CM_KeepFacet(facet, addBevels);
      } else {
        // two triangles
        facet->surfacePlane = gridPlanes[i][j][0];
        facet->numBorders = 3;
        facet->borderPlanes[0] = borders[EN_TOP];
        facet->borderPlanes[1] = borders[EN_RIGHT];
        // The two triangles bound each other along the diagonal. If the other one has no area, the
        // border beyond it serves instead, and failing that an upright plane on the diagonal.
        facet->borderPlanes[2] = gridPlanes[i][j][1];
        if (facet->borderPlanes[2] == -1) {
          facet->borderPlanes[2] = borders[EN_BOTTOM];
          if (facet->borderPlanes[2] == -1) facet->borderPlanes[2] = CM_EdgePlaneNum(g, i, j, 4);
        }
        CM_SetBorderInward(facet, g, i, j, 0);
        CM_KeepFacet(facet, addBevels);

        facet = CM_NewFacet();
        facet->surfacePlane = gridPlanes[i][j][1];
        facet->numBorders = 3;
        facet->borderPlanes[0] = borders[EN_BOTTOM];
        facet->borderPlanes[1] = borders[EN_LEFT];
        facet->borderPlanes[2] = gridPlanes[i][j][0];
        if (facet->borderPlanes[2] == -1) {
          facet->borderPlanes[2] = borders[EN_TOP];
          if (facet->borderPlanes[2] == -1) facet->borderPlanes[2] = CM_EdgePlaneNum(g, i, j, 5);
        }
        CM_SetBorderInward(facet, g, i, j, 1);
        CM_KeepFacet(facet, addBevels);
      }
    }
  }

  pf->numFacets = numFacets;
  // Copies the used part of the scratch tables into permanent memory, as the next build starts
  // again from zero. The order is kept, so the plane indices inside the facets need no change.
  pf->facets = static_cast<cmFacet_t *>(Hunk_Alloc(numFacets * (int)sizeof(cmFacet_t)));
  memcpy(pf->facets, facets, (size_t)numFacets * sizeof(cmFacet_t));
  pf->numPlanes = numPlanes;
  pf->planes = static_cast<cmPatchPlane_t *>(Hunk_Alloc(numPlanes * (int)sizeof(cmPatchPlane_t)));
  memcpy(pf->planes, planes, (size_t)numPlanes * sizeof(cmPatchPlane_t));
}

// Builds the collision data of one patch from width * height control points stored row by row. The
// steps run in a fixed order: subdivide one direction, transpose, subdivide the other, then take
// bounds and facets from the finished grid. It uses file-wide scratch tables, so two builds must
// not overlap.
cmPatchCollide_t *CM_GeneratePatchFacets(int width, int height, const vector3_t *points, int addBevels) {
  if (width <= 2 || height <= 2 || !points)
    Com_RaiseError(ERRK_DROP, "CM_GeneratePatchFacets: bad parameters: (%i, %i, %p)", width, height,
                   (const void *)points);
  // Neighbouring quadratic curves share an end point, so n curves need 2n + 1 points: 3, 5, 7 and
  // so on. An even count would leave the last curve without its end.
  if (!(width & 1) || !(height & 1))
    Com_RaiseError(ERRK_DROP, "CM_GeneratePatchFacets: even sizes are invalid for quadratic meshes");
  if (width > MAX_GRID_SIZE || height > MAX_GRID_SIZE)
    Com_RaiseError(ERRK_DROP, "CM_GeneratePatchFacets: source is > MAX_GRID_SIZE");

  cm_patchGrid.width = width;
  cm_patchGrid.height = height;
  cm_patchGrid.wrapWidth = 0;
  cm_patchGrid.wrapHeight = 0;
  for (int i = 0; i < width; i++)
    for (int j = 0; j < height; j++) Vec3_Copy(points[j * width + i], cm_patchGrid.points[i][j]);

  // subdivide both directions
  CM_SetGridWrapWidth(&cm_patchGrid);
  CM_SubdivideGridColumns(&cm_patchGrid);
  CM_RemoveDegenerateColumns(&cm_patchGrid);
  // The grid is not turned back afterwards: from here its width runs along the source's height.
  // The wrap result for the first direction moves to wrapHeight, and the next call fills wrapWidth
  // for the second.
  CM_TransposeGrid(&cm_patchGrid);
  CM_SetGridWrapWidth(&cm_patchGrid);
  CM_SubdivideGridColumns(&cm_patchGrid);
  CM_RemoveDegenerateColumns(&cm_patchGrid);

  cmPatchCollide_t *pf = static_cast<cmPatchCollide_t *>(Hunk_Alloc(sizeof(*pf)));
  Bounds_Clear(pf->bounds[0], pf->bounds[1]);
  for (int i = 0; i < cm_patchGrid.width; i++)
    for (int j = 0; j < cm_patchGrid.height; j++) Bounds_AddPoint(cm_patchGrid.points[i][j], pf->bounds[0], pf->bounds[1]);

  CM_PatchCollideFromGrid(&cm_patchGrid, pf, addBevels);

  for (int i = 0; i < 3; i++) {
    // One unit of margin keeps a flat patch from having bounds without thickness: a patch at z =
    // 64 gets 63 to 65.
    pf->bounds[0][i] -= 1;
    pf->bounds[1][i] += 1;
  }
  return pf;
}

// ------------------------------------------------------------------ traces

// The plane moved out by the trace volume and the start (and end) point of
// the volume nearest it.
static void CM_ExpandPlane(const cmTraceWork_t *tw, const cmPatchPlane_t *pp, int negate, int absOffset,
                           float plane[4], vector3_t startp, vector3_t endp) {
  memcpy(plane, pp->plane, 4 * sizeof(float));
  // Borders whose stored normal points inward are turned first, so that moving the plane out
  // really means away from the facet.
  if (negate) {
    Vec3_Negate(plane);
    plane[3] = -plane[3];
  }
  if (tw->sphere.use) {
    plane[3] += tw->sphere.radius;
    // The sphere is swept at both ends of the offset, and the end farther back along the normal
    // reaches the plane first. If the offset points along the normal, that is the one at start
    // minus offset.
    float t = Vec3_Dot(plane, tw->sphere.offset);
    if (t > 0) {
      Vec3_Subtract(tw->start, tw->sphere.offset, startp);
      if (endp) Vec3_Subtract(tw->end, tw->sphere.offset, endp);
    } else {
      Vec3_Add(tw->start, tw->sphere.offset, startp);
      if (endp) Vec3_Add(tw->end, tw->sphere.offset, endp);
    }
  } else {
    // For normal (0,0,1) and a box reaching 24 down, offset is -24 and the distance grows by 24.
    // Signbits describe the stored plane, so for a turned one the product is +24; the absolute
    // value still moves it out, as the box is symmetric about its centre.
    float offset = Vec3_Dot(tw->offsets[pp->signbits], plane);
    if (absOffset) plane[3] += fabsf(offset);
    else plane[3] -= offset;
    Vec3_Copy(tw->start, startp);
    if (endp) Vec3_Copy(tw->end, endp);
  }
}

// The volume overlaps a facet when its reference point is behind every moved-out plane, with exact
// contact counted as overlap. The first such facet settles it. A point has no volume and so never
// overlaps a patch.
int CM_PositionTestInPatchCollide(cmTraceWork_t *tw, const cmPatchCollide_t *pc) {
  if (tw->isPoint) return 0;
  for (int i = 0; i < pc->numFacets; i++) {
    const cmFacet_t *facet = &pc->facets[i];
    float plane[4];
    vector3_t startp;
    CM_ExpandPlane(tw, &pc->planes[facet->surfacePlane], 0, 0, plane, startp, nullptr);
    if (Vec3_Dot(startp, plane) - plane[3] > 0) continue;

    int j;
    for (j = 0; j < facet->numBorders; j++) {
      CM_ExpandPlane(tw, &pc->planes[facet->borderPlanes[j]], facet->borderInward[j], 1, plane, startp,
                     nullptr);
      if (Vec3_Dot(startp, plane) - plane[3] > 0) break;
    }
    if (j < facet->numBorders) continue;
    return 1;
  }
  return 0;
}

// Narrows the part of the trace that is behind the planes seen so far: entering raises enterFrac,
// leaving lowers leaveFrac. Returns 0 when the trace stays in front, so the facet cannot be hit.
// Hit is set if this plane became the latest entry.
static int CM_CheckFacetPlane(const float *plane, const vector3_t start, const vector3_t end,
                              float *enterFrac, float *leaveFrac, int *hit) {
  *hit = 0;
  float d1 = Vec3_Dot(start, plane) - plane[3];
  float d2 = Vec3_Dot(end, plane) - plane[3];
  if (d1 > 0 && (d2 >= SURFACE_CLIP_EPSILON || d2 >= d1)) return 0;  // misses the facet
  if (d1 <= 0 && d2 <= 0) return 1;
  if (d1 > d2) {
    // Stops an eighth of a unit short of the plane: from 8 in front to 8 behind gives 7.875 / 16,
    // about 0.492. A start already closer than that would go negative and is held at 0.
    float f = (d1 - SURFACE_CLIP_EPSILON) / (d1 - d2);
    if (f < 0) f = 0;
    if (f > *enterFrac) {
      *enterFrac = f;
      *hit = 1;
    }
  } else {
    // Here the trace starts behind and ends in front, so both terms are normally negative: from -8
    // to 8 gives -7.875 / -16, about 0.492. The epsilon ends the inside part slightly early.
    float f = (d1 + SURFACE_CLIP_EPSILON) / (d1 - d2);
    if (f > 1) f = 1;
    if (f < *leaveFrac) *leaveFrac = f;
  }
  return 1;
}

static void CM_RecordDebugHit(const cmPatchCollide_t *pc, const cmFacet_t *facet) {
  if (!r_debugSurfaceUpdate) r_debugSurfaceUpdate = Cvar_Get("r_debugSurfaceUpdate", "1", 0);
  if (r_debugSurfaceUpdate->integer) {
    debugPatchCollide = pc;
    debugFacet = facet;
  }
}

static void CM_TracePointThroughPatchCollide(cmTraceWork_t *tw, const cmPatchCollide_t *pc) {
  // Sized for the largest plane table so that a facet's plane index fits directly. Being static,
  // they are shared between calls, and two traces must not run through here at once.
  static int frontFacing[MAX_PATCH_PLANES];
  static float intersection[MAX_PATCH_PLANES];

  if (!tw->playerCurveClip && !tw->isPoint) return;

  // Facets share planes, so the side of the start and the crossing fraction are worked out once
  // per plane and then looked up for each facet.
  for (int i = 0; i < pc->numPlanes; i++) {
    const cmPatchPlane_t *pp = &pc->planes[i];
    float offset = Vec3_Dot(tw->offsets[pp->signbits], pp->plane);
    float d1 = Vec3_Dot(tw->start, pp->plane) - pp->plane[3] + offset;
    float d2 = Vec3_Dot(tw->end, pp->plane) - pp->plane[3] + offset;
    frontFacing[i] = d1 > 0;
    if (d1 == d2) {
      // A value far beyond the end of the trace stands for no crossing ahead, whether the path is
      // parallel to the plane or moving away from it.
      intersection[i] = 99999;
    } else {
      intersection[i] = d1 / (d1 - d2);
      if (intersection[i] <= 0) intersection[i] = 99999;
    }
  }

  for (int i = 0; i < pc->numFacets; i++) {
    const cmFacet_t *facet = &pc->facets[i];
    // A trace starting behind or on the surface passes through, so patches stop points from the
    // front side.
    if (!frontFacing[facet->surfacePlane]) continue;
    float intersect = intersection[facet->surfacePlane];
    if (intersect < 0 || intersect > tw->trace.fraction) continue;
    int j;
    for (j = 0; j < facet->numBorders; j++) {
      int k = facet->borderPlanes[j];
      // Unequal values mean the start is outside this border, so the trace must cross it before
      // reaching the surface. Equal values mean it starts inside and must not cross out earlier.
      // The back side shares the surface's fraction and passes the second test.
      if (frontFacing[k] != facet->borderInward[j]) {
        if (intersection[k] > intersect) break;
      } else {
        if (intersection[k] < intersect) break;
      }
    }
    if (j < facet->numBorders) continue;

    CM_RecordDebugHit(pc, facet);
    const cmPatchPlane_t *pp = &pc->planes[facet->surfacePlane];
    float d1 = Vec3_Dot(tw->start, pp->plane) - pp->plane[3];
    float d2 = Vec3_Dot(tw->end, pp->plane) - pp->plane[3];
    // The crossing was found on the exact plane; the stored fraction is pulled back by the clip
    // epsilon and held at 0 for a start that is already closer.
    tw->trace.fraction = (d1 - SURFACE_CLIP_EPSILON) / (d1 - d2);
    if (tw->trace.fraction < 0) tw->trace.fraction = 0;
    Vec3_Copy(pp->plane, tw->trace.plane.normal);
    tw->trace.plane.dist = pp->plane[3];
  }
}

void CM_TraceThroughPatchCollide(cmTraceWork_t *tw, const cmPatchCollide_t *pc) {
  if (tw->isPoint) {
    CM_TracePointThroughPatchCollide(tw, pc);
    return;
  }
  for (int i = 0; i < pc->numFacets; i++) {
    const cmFacet_t *facet = &pc->facets[i];
    // The -1 marks a trace that has not entered through a plane. If it starts behind all of them
    // it stays -1 and the final test reports no hit, leaving overlap to
    // CM_PositionTestInPatchCollide.
    float enterFrac = -1.0f, leaveFrac = 1.0f;
    // Hitnum stays -1 while the surface plane is the latest one entered; otherwise it is the
    // border index.
    int hitnum = -1, hit;
    float plane[4], bestplane[4] = {0, 0, 0, 0};
    vector3_t startp, endp;

    CM_ExpandPlane(tw, &pc->planes[facet->surfacePlane], 0, 0, plane, startp, endp);
    if (!CM_CheckFacetPlane(plane, startp, endp, &enterFrac, &leaveFrac, &hit)) continue;
    if (hit) memcpy(bestplane, plane, sizeof(bestplane));

    int j;
    for (j = 0; j < facet->numBorders; j++) {
      CM_ExpandPlane(tw, &pc->planes[facet->borderPlanes[j]], facet->borderInward[j], 1, plane, startp, endp);
      if (!CM_CheckFacetPlane(plane, startp, endp, &enterFrac, &leaveFrac, &hit)) break;
      if (hit) {
        hitnum = j;
        memcpy(bestplane, plane, sizeof(bestplane));
      }
    }
    // The loop ended early, so one plane was missed and the sweep cannot touch this facet.
    if (j < facet->numBorders) continue;
    if (hitnum == facet->numBorders - 1) continue;  // never clip against the back side

    // The sweep must enter through the last plane before it leaves through the first. Comparing
    // with the fraction so far keeps the nearest hit among the facets and whatever the trace had
    // met before this patch.
    if (enterFrac < leaveFrac && enterFrac >= 0 && enterFrac < tw->trace.fraction) {
      CM_RecordDebugHit(pc, facet);
      tw->trace.fraction = enterFrac;
      Vec3_Copy(bestplane, tw->trace.plane.normal);
      // This is the moved-out plane, facing away from the facet, so its distance includes the size
      // of the box or sphere; the point trace stores the plain surface distance.
      tw->trace.plane.dist = bestplane[3];
    }
  }
}
