// Box and capsule traces and position tests against brushes, patches and
// the node tree; transformed traces for moved and rotated inline models.
#include "collision/cm_local.h"
#include "core/common.h"
#include "core/mathlib.h"

#include <cmath>
#include <cstring>

int c_traces, c_brush_traces, c_patch_traces;

static const vector3_t cm_vecZero = {0, 0, 0};

// ------------------------------------------------------------------ bounds

void CM_CalcTraceBounds(cmTraceWork_t *tw, int expand) {
  const float frac = tw->trace.fraction;
  for (int i = 0; i < 3; i++) {
    float a = tw->start[i];
    float b = tw->start[i] + frac * tw->dir[i];
    float lo, hi;
    if (tw->start[i] < tw->end[i]) lo = a, hi = b;
    else lo = b, hi = a;
    if (tw->sphere.use) {
      float r = fabsf(tw->sphere.offset[i]) + tw->sphere.radius;
      tw->bounds[0][i] = lo - r;
      tw->bounds[1][i] = hi + r;
    } else {
      tw->bounds[0][i] = lo + tw->size[0][i];
      tw->bounds[1][i] = hi + tw->size[1][i];
    }
    if (expand) {
      tw->bounds[0][i] -= 1.0f;
      tw->bounds[1][i] += 1.0f;
    }
  }
}

// Cull test for a brush or patch with bounds mins..maxs. The swept volume
// lies inside the trace bounds and inside the two slabs of half-width
// traceDist about the trace planes (a square prism around the trace line).
// For each plane, the box's projection on the normal is centre e and radius
// r; the gap is the distance from the plane to the box's nearest point (0
// when the box straddles it). A gap wider than the slack puts the box
// outside that slab, so the trace cannot touch it. False means certainly
// untouched; true means maybe.
int CM_TraceTouchesBounds(const cmTraceWork_t *tw, const vector3_t mins, const vector3_t maxs) {
  for (int i = 0; i < 3; i++)
    if (mins[i] > tw->bounds[1][i] || maxs[i] < tw->bounds[0][i]) return 0;

  vector3_t centre, half;
  for (int i = 0; i < 3; i++) {
    centre[i] = (mins[i] + maxs[i]) * 0.5f;
    half[i] = maxs[i] - centre[i];
  }
  const plane_t *planes[2] = {&tw->tracePlane1, &tw->tracePlane2};
  const float dists[2] = {tw->traceDist1, tw->traceDist2};
  for (int k = 0; k < 2; k++) {
    const float *n = planes[k]->normal;
    float e = Vec3_Dot(n, centre) - planes[k]->dist;
    float r = fabsf(half[0] * n[0]) + fabsf(half[1] * n[1]) + fabsf(half[2] * n[2]);
    float gap;
    if (e - r > 0) gap = e - r;
    else if (e + r < 0) gap = -(e + r);
    else gap = 0;
    if (gap > dists[k]) return 0;
  }
  return 1;
}

// --------------------------------------------------------- position tests

void CM_TestBoxInBrush(cmTraceWork_t *tw, cmBrush_t *brush) {
  if (!brush->numsides) return;
  // the bounds stand in for the six axial sides
  if (tw->bounds[0][0] > brush->bounds[1][0] || tw->bounds[0][1] > brush->bounds[1][1] ||
      tw->bounds[0][2] > brush->bounds[1][2] || tw->bounds[1][0] < brush->bounds[0][0] ||
      tw->bounds[1][1] < brush->bounds[0][1] || tw->bounds[1][2] < brush->bounds[0][2])
    return;

  if (tw->sphere.use) {
    for (int i = 6; i < brush->numsides; i++) {
      const plane_t *plane = brush->sides[i].plane;
      float t = Vec3_Dot(tw->sphere.offset, plane->normal);
      vector3_t startp;
      if (t > 0) Vec3_Subtract(tw->start, tw->sphere.offset, startp);
      else Vec3_Add(tw->start, tw->sphere.offset, startp);
      if (Vec3_Dot(startp, plane->normal) - (plane->dist + tw->sphere.radius) > 0) return;
    }
  } else {
    for (int i = 6; i < brush->numsides; i++) {
      const plane_t *plane = brush->sides[i].plane;
      float dist = plane->dist - Vec3_Dot(tw->offsets[plane->signbits], plane->normal);
      if (Vec3_Dot(tw->start, plane->normal) - dist > 0) return;
    }
  }
  tw->trace.startsolid = tw->trace.allsolid = 1;
  tw->trace.fraction = 0;
  tw->trace.contents = brush->contents;
}

static void CM_TestInLeaf(cmTraceWork_t *tw, const cmLeaf_t *leaf) {
  for (int k = 0; k < leaf->numLeafBrushes; k++) {
    cmBrush_t *b = &cm.brushes[cm.leafbrushes[leaf->firstLeafBrush + k]];
    if (b->checkcount == cm.checkcount) continue;
    b->checkcount = cm.checkcount;
    if (!(b->contents & tw->contents)) continue;
    CM_TestBoxInBrush(tw, b);
    if (tw->trace.allsolid) return;
  }
  if (tw->noCurves) return;
  for (int k = 0; k < leaf->numLeafSurfaces; k++) {
    cmPatch_t *patch = cm.surfaces[cm.leafsurfaces[leaf->firstLeafSurface + k]];
    if (!patch || patch->checkcount == cm.checkcount) continue;
    patch->checkcount = cm.checkcount;
    if (!(patch->contents & tw->contents)) continue;
    if (CM_PositionTestInPatchCollide(tw, patch->pc)) {
      tw->trace.startsolid = tw->trace.allsolid = 1;
      tw->trace.fraction = 0;
      return;
    }
  }
}

static void CM_PositionTest(cmTraceWork_t *tw) {
  enum { MAX_POSITION_LEAFS = 1024 };
  int leafs[MAX_POSITION_LEAFS];
  cmLeafList_t ll;
  CM_InitLeafList(&ll, leafs, MAX_POSITION_LEAFS);
  for (int i = 0; i < 3; i++) {
    ll.bounds[0][i] = tw->start[i] + tw->size[0][i] - 1;
    ll.bounds[1][i] = tw->start[i] + tw->size[1][i] + 1;
  }

  cm.checkcount++;
  CM_BoxLeafnums_r(&ll, 0);
  cm.checkcount++;

  for (int i = 0; i < ll.count; i++) {
    CM_TestInLeaf(tw, &cm.leafs[leafs[i]]);
    if (tw->trace.allsolid) break;
  }
}

// ----------------------------------------------------------------- sweeps

// What one sweep has met so far on the sides of one brush.
struct cmBrushClip_t {
  float enterFrac, leaveFrac;
  const plane_t *clipplane;
  const cmBrushSide_t *leadside;
  int startout, getout;
};

// Clips the sweep by one side; d1 and d2 are the start and end distances in
// front of it. Returns false when the sweep stays in front: the brush is missed.
static inline bool CM_ClipToBrushSide(cmBrushClip_t &c, const cmBrushSide_t *side, float d1, float d2) {
  if (d2 > 0) c.getout = 1;
  if (d1 > 0) {
    c.startout = 1;
    if (d2 >= SURFACE_CLIP_EPSILON || d2 >= d1) return false;
  }
  if (d1 <= 0 && d2 <= 0) return true;
  if (d1 > d2) {
    float f = (d1 - SURFACE_CLIP_EPSILON) / (d1 - d2);
    if (f < 0) f = 0;
    if (f > c.enterFrac) {
      c.enterFrac = f;
      c.clipplane = side->plane;
      c.leadside = side;
    }
  } else {
    float f = (d1 + SURFACE_CLIP_EPSILON) / (d1 - d2);
    if (f > 1) f = 1;
    if (f < c.leaveFrac) c.leaveFrac = f;
  }
  return true;
}

void CM_TraceThroughBrush(cmTraceWork_t *tw, cmBrush_t *brush) {
  if (!brush->numsides) return;
  c_brush_traces++;

  cmBrushClip_t c = {-1.0f, 1.0f, nullptr, nullptr, 0, 0};

  if (tw->sphere.use) {
    for (int i = 0; i < brush->numsides; i++) {
      const cmBrushSide_t *side = brush->sides + i;
      const plane_t *plane = side->plane;
      float dist = plane->dist + tw->sphere.radius;
      float t = Vec3_Dot(plane->normal, tw->sphere.offset);
      vector3_t startp, endp;
      if (t > 0) {
        Vec3_Subtract(tw->start, tw->sphere.offset, startp);
        Vec3_Subtract(tw->end, tw->sphere.offset, endp);
      } else {
        Vec3_Add(tw->start, tw->sphere.offset, startp);
        Vec3_Add(tw->end, tw->sphere.offset, endp);
      }
      float d1 = Vec3_Dot(startp, plane->normal) - dist;
      float d2 = Vec3_Dot(endp, plane->normal) - dist;
      if (!CM_ClipToBrushSide(c, side, d1, d2)) return;
    }
  } else {
    for (int i = 0; i < brush->numsides; i++) {
      const cmBrushSide_t *side = brush->sides + i;
      const plane_t *plane = side->plane;
      float dist = plane->dist - Vec3_Dot(tw->offsets[plane->signbits], plane->normal);
      float d1 = Vec3_Dot(tw->start, plane->normal) - dist;
      float d2 = Vec3_Dot(tw->end, plane->normal) - dist;
      if (!CM_ClipToBrushSide(c, side, d1, d2)) return;
    }
  }

  if (!c.startout) {
    tw->trace.startsolid = 1;
    if (!c.getout) {
      tw->trace.allsolid = 1;
      tw->trace.fraction = 0;
    }
    return;
  }
  if (c.enterFrac < c.leaveFrac && c.enterFrac > -1 && c.enterFrac < tw->trace.fraction) {
    if (c.enterFrac < 0) c.enterFrac = 0;
    tw->trace.fraction = c.enterFrac;
    tw->trace.plane = *c.clipplane;
    tw->trace.surfaceFlags = c.leadside->surfaceFlags;
    tw->trace.contents = brush->contents;
  }
}

static void CM_TraceThroughLeaf(cmTraceWork_t *tw, const cmLeaf_t *leaf) {
  for (int k = 0; k < leaf->numLeafBrushes; k++) {
    cmBrush_t *b = &cm.brushes[cm.leafbrushes[leaf->firstLeafBrush + k]];
    if (b->checkcount == cm.checkcount) continue;
    b->checkcount = cm.checkcount;
    if (!(b->contents & tw->contents)) continue;
    if (tw->optimize && !CM_TraceTouchesBounds(tw, b->bounds[0], b->bounds[1])) continue;
    float oldFrac = tw->trace.fraction;
    CM_TraceThroughBrush(tw, b);
    if (!tw->trace.fraction) return;
    if (tw->trace.fraction < oldFrac) CM_CalcTraceBounds(tw, 1);
  }
  if (tw->noCurves) return;
  for (int k = 0; k < leaf->numLeafSurfaces; k++) {
    cmPatch_t *patch = cm.surfaces[cm.leafsurfaces[leaf->firstLeafSurface + k]];
    if (!patch || patch->checkcount == cm.checkcount) continue;
    patch->checkcount = cm.checkcount;
    if (!(patch->contents & tw->contents)) continue;
    if (tw->optimize && !CM_TraceTouchesBounds(tw, patch->pc->bounds[0], patch->pc->bounds[1])) continue;
    c_patch_traces++;
    float oldFrac = tw->trace.fraction;
    CM_TraceThroughPatchCollide(tw, patch->pc);
    if (tw->trace.fraction < oldFrac) {
      tw->trace.surfaceFlags = patch->surfaceFlags;
      tw->trace.contents = patch->contents;
      CM_CalcTraceBounds(tw, 1);
    }
    if (!tw->trace.fraction) return;
  }
}

// Walks the segment p1 (fraction p1f) to p2 (fraction p2f) down the tree.
// Recurses at a split and loops where the segment stays on one side.
static void CM_TraceThroughTree(cmTraceWork_t *tw, int num, float p1f, float p2f, const vector3_t p1,
                                const vector3_t p2) {
  vector3_t a, b;
  Vec3_Copy(p1, a);
  Vec3_Copy(p2, b);
  while (1) {
    if (tw->trace.fraction <= p1f) return;  // already hit something nearer
    if (num < 0) {
      CM_TraceThroughLeaf(tw, &cm.leafs[-1 - num]);
      return;
    }
    const cmNode_t *node = cm.nodes + num;
    const plane_t *plane = node->plane;
    float t1, t2, offset;
    if (plane->type < 3) {
      t1 = a[plane->type] - plane->dist;
      t2 = b[plane->type] - plane->dist;
      offset = tw->extents[plane->type];
    } else {
      t1 = Vec3_Dot(plane->normal, a) - plane->dist;
      t2 = Vec3_Dot(plane->normal, b) - plane->dist;
      offset = tw->isPoint ? 0 : tw->maxOffset;
    }
    if (t1 >= offset + 1 && t2 >= offset + 1) {
      num = node->children[0];
      continue;
    }
    if (t1 < -offset - 1 && t2 < -offset - 1) {
      num = node->children[1];
      continue;
    }

    int side;
    float frac, frac2;
    if (t1 < t2) {
      float idist = 1.0f / (t1 - t2);
      side = 1;
      frac2 = (t1 + offset + SURFACE_CLIP_EPSILON) * idist;
      frac = (t1 - offset + SURFACE_CLIP_EPSILON) * idist;
    } else if (t1 > t2) {
      float idist = 1.0f / (t1 - t2);
      side = 0;
      frac2 = (t1 - offset - SURFACE_CLIP_EPSILON) * idist;
      frac = (t1 + offset + SURFACE_CLIP_EPSILON) * idist;
    } else {
      side = 0;
      frac = 1;
      frac2 = 0;
    }
    if (frac < 0) frac = 0;
    if (frac > 1) frac = 1;
    if (frac2 < 0) frac2 = 0;
    if (frac2 > 1) frac2 = 1;

    // near side
    float midf = p1f + (p2f - p1f) * frac;
    vector3_t mid;
    for (int i = 0; i < 3; i++) mid[i] = a[i] + frac * (b[i] - a[i]);
    CM_TraceThroughTree(tw, node->children[side], p1f, midf, a, mid);

    // far side, continued here
    midf = p1f + (p2f - p1f) * frac2;
    for (int i = 0; i < 3; i++) a[i] = a[i] + frac2 * (b[i] - a[i]);
    p1f = midf;
    num = node->children[side ^ 1];
  }
}

// ------------------------------------------------------------------- trace

void CM_Trace(trace_t *results, const vector3_t start, const vector3_t end, const vector3_t mins,
              const vector3_t maxs, clipHandle_t model, const vector3_t origin, int brushmask,
              int capsule, const sphere_t *sphere) {
  cmodel_t *cmod = CM_ClipHandleToModel(model);
  cm.checkcount++;
  c_traces++;

  cmTraceWork_t tw;
  memset(&tw, 0, sizeof(tw));
  tw.trace.fraction = 1;
  Vec3_Copy(origin ? origin : cm_vecZero, tw.modelOrigin);

  if (!cm.numNodes) {
    *results = tw.trace;
    return;
  }
  if (!mins) mins = cm_vecZero;
  if (!maxs) maxs = cm_vecZero;
  tw.contents = brushmask;
  tw.optimize = cm_optimize && cm_optimize->integer;
  tw.noCurves = cm_noCurves && cm_noCurves->integer;
  tw.playerCurveClip = cm_playerCurveClip && cm_playerCurveClip->integer;

  // the box is traced about its centre
  for (int i = 0; i < 3; i++) {
    float offset = (mins[i] + maxs[i]) * 0.5f;
    tw.size[0][i] = mins[i] - offset;
    tw.size[1][i] = maxs[i] - offset;
    tw.start[i] = start[i] + offset;
    tw.end[i] = end[i] + offset;
  }

  if (sphere) {
    tw.sphere = *sphere;
  } else {
    tw.sphere.use = capsule;
    tw.sphere.radius = tw.size[1][0] > tw.size[1][2] ? tw.size[1][2] : tw.size[1][0];
    tw.sphere.halfheight = tw.size[1][2];
    Vec3_Set(tw.sphere.offset, 0, 0, tw.size[1][2] - tw.sphere.radius);
  }

  const bool positionTest = start[0] == end[0] && start[1] == end[1] && start[2] == end[2];

  tw.maxOffset = tw.size[1][0] + tw.size[1][1] + tw.size[1][2];
  for (int k = 0; k < 8; k++)
    for (int i = 0; i < 3; i++) tw.offsets[k][i] = tw.size[(k >> i) & 1][i];

  if (tw.size[0][0] == 0 && tw.size[0][1] == 0 && tw.size[0][2] == 0) {
    tw.isPoint = 1;
    Vec3_Clear(tw.extents);
  } else {
    tw.isPoint = 0;
    Vec3_Copy(tw.size[1], tw.extents);
  }

  // The trace planes of a sweep and their slack. The box is centred, so its
  // corner offsets come in opposite pairs and the largest |n . offset - d|
  // is its half-width across the plane, sum |n[i]| * size[1][i], plus |d|
  // (d = n . start). The |d| term only widens the slab, more so far from
  // the origin: the cull stays safe and just gets weaker there. The 1 added
  // matches the margin of the tree walk; a point gets 1 alone.
  if (!positionTest) {
    Vec3_Subtract(tw.end, tw.start, tw.dir);
    vector3_t dir;
    Vec3_Copy(tw.dir, dir);
    Vec3_Normalize(dir);
    Vec3_MakeNormalPair(dir, tw.tracePlane1.normal, tw.tracePlane2.normal);
    tw.tracePlane1.dist = Vec3_Dot(tw.tracePlane1.normal, tw.start);
    tw.tracePlane2.dist = Vec3_Dot(tw.tracePlane2.normal, tw.start);
    if (tw.isPoint) {
      tw.traceDist1 = tw.traceDist2 = 1.0f;
    } else {
      tw.traceDist1 = tw.traceDist2 = 0.0f;
      for (int k = 0; k < 8; k++) {
        float d1 = fabsf(Vec3_Dot(tw.offsets[k], tw.tracePlane1.normal) - tw.tracePlane1.dist);
        float d2 = fabsf(Vec3_Dot(tw.offsets[k], tw.tracePlane2.normal) - tw.tracePlane2.dist);
        if (d1 > tw.traceDist1) tw.traceDist1 = d1;
        if (d2 > tw.traceDist2) tw.traceDist2 = d2;
      }
      tw.traceDist1 += 1.0f;
      tw.traceDist2 += 1.0f;
    }
  }

  CM_CalcTraceBounds(&tw, !positionTest);

  if (positionTest) {
    if (model) {
      if (model == BOX_MODEL_HANDLE || model == CAPSULE_MODEL_HANDLE) tw.sphere.use = 0;
      CM_TestInLeaf(&tw, &cmod->leaf);
    } else {
      CM_PositionTest(&tw);
    }
  } else {
    if (model) {
      if (model == BOX_MODEL_HANDLE || model == CAPSULE_MODEL_HANDLE) tw.sphere.use = 0;
      CM_TraceThroughLeaf(&tw, &cmod->leaf);
    } else {
      CM_TraceThroughTree(&tw, 0, 0, 1, tw.start, tw.end);
    }
  }

  if (tw.trace.fraction == 1) {
    Vec3_Copy(end, tw.trace.endpos);
  } else {
    for (int i = 0; i < 3; i++) tw.trace.endpos[i] = start[i] + tw.trace.fraction * (end[i] - start[i]);
  }
  *results = tw.trace;
}

void CM_BoxTrace(trace_t *results, const vector3_t start, const vector3_t end, const vector3_t mins,
                 const vector3_t maxs, clipHandle_t model, int brushmask, int capsule) {
  CM_Trace(results, start, end, mins, maxs, model, cm_vecZero, brushmask, capsule, nullptr);
}

// Rows of the rotation from angles (degrees): pitch, yaw, roll.
static void CM_CreateRotationMatrix(const vector3_t angles, float matrix[3][3]) {
  const float toRad = 0.017453292f;
  float sp = sinf(angles[0] * toRad), cp = cosf(angles[0] * toRad);
  float sy = sinf(angles[1] * toRad), cy = cosf(angles[1] * toRad);
  float sr = sinf(angles[2] * toRad), cr = cosf(angles[2] * toRad);
  matrix[0][0] = cp * cy;
  matrix[0][1] = cp * sy;
  matrix[0][2] = -sp;
  matrix[1][0] = sr * sp * cy - cr * sy;
  matrix[1][1] = sr * sp * sy + cr * cy;
  matrix[1][2] = sr * cp;
  matrix[2][0] = cr * sp * cy + sr * sy;
  matrix[2][1] = cr * sp * sy - sr * cy;
  matrix[2][2] = cr * cp;
}

void CM_TransformedBoxTrace(trace_t *results, const vector3_t start, const vector3_t end,
                            const vector3_t mins, const vector3_t maxs, clipHandle_t model,
                            int brushmask, const vector3_t origin, const vector3_t angles,
                            int capsule) {
  if (!mins) mins = cm_vecZero;
  if (!maxs) maxs = cm_vecZero;

  // centre the box and move into the model's frame (the origin is taken off
  // here once; CM_Trace only records it)
  vector3_t size[2], start_l, end_l;
  for (int i = 0; i < 3; i++) {
    float offset = (mins[i] + maxs[i]) * 0.5f;
    size[0][i] = mins[i] - offset;
    size[1][i] = maxs[i] - offset;
    start_l[i] = start[i] + offset - origin[i];
    end_l[i] = end[i] + offset - origin[i];
  }

  sphere_t sphere;
  sphere.use = capsule;
  sphere.radius = size[1][0] > size[1][2] ? size[1][2] : size[1][0];
  sphere.halfheight = size[1][2];
  float t = sphere.halfheight - sphere.radius;

  const bool rotated = model != BOX_MODEL_HANDLE && (angles[0] || angles[1] || angles[2]);
  float matrix[3][3];
  if (rotated) {
    CM_CreateRotationMatrix(angles, matrix);
    vector3_t tmp;
    Vec3_Copy(start_l, tmp);
    Vec3_RotateByMatrix(matrix, tmp, start_l);
    Vec3_Copy(end_l, tmp);
    Vec3_RotateByMatrix(matrix, tmp, end_l);
    sphere.offset[0] = matrix[0][2] * t;
    sphere.offset[1] = -matrix[1][2] * t;
    sphere.offset[2] = matrix[2][2] * t;
  } else {
    Vec3_Set(sphere.offset, 0, 0, t);
  }

  trace_t trace;
  CM_Trace(&trace, start_l, end_l, size[0], size[1], model, origin, brushmask, capsule, &sphere);

  if (rotated && trace.fraction != 1.0f) {
    // back to world space with the transpose
    float transposed[3][3];
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) transposed[i][j] = matrix[j][i];
    vector3_t n;
    Vec3_Copy(trace.plane.normal, n);
    Vec3_RotateByMatrix(transposed, n, trace.plane.normal);
  }

  for (int i = 0; i < 3; i++) trace.endpos[i] = start[i] + trace.fraction * (end[i] - start[i]);
  *results = trace;
}
