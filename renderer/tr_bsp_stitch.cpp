// World loader: closing LOD cracks between patch grids that share an edge,
// and sharing LOD errors along shared edges.
#include <cmath>

#include "renderer/tr_bsp_local.h"
#include "renderer/tr_tess.h"

namespace {

// The surface data starts with its type tag, so the tag is read before the cast. Returns null for
// empty surfaces and other types.
srfGridMesh_t *GridOf(int surface) {
  int *data = s_worldData.surfaces[surface].data;
  return data && *data == ST_GRID ? reinterpret_cast<srfGridMesh_t *>(data) : nullptr;
}

bool Near(const float *a, const float *b, float tolerance) {
  for (int k = 0; k < 3; k++)
    if (std::fabs(a[k] - b[k]) > tolerance) return false;
  return true;
}

// Compares floats exactly on purpose: only grids with identical LOD origin and radius are treated
// as one group.
bool SameLod(const srfGridMesh_t *a, const srfGridMesh_t *b) {
  return a->lodRadius == b->lodRadius && a->lodOrigin[0] == b->lodOrigin[0] &&
         a->lodOrigin[1] == b->lodOrigin[1] && a->lodOrigin[2] == b->lodOrigin[2];
}

// An edge of a grid: the first or last row (along the width) or column.
struct edge_t {
  const srfGridMesh_t *grid;
  bool alongWidth;
  int line;  // row or column index
  int Length() const { return alongWidth ? grid->width : grid->height; }
  const float *Point(int i) const {
    // Vertices are stored row by row, so a step along a column skips a full width.
    return alongWidth ? grid->verts[line * grid->width + i].xyz : grid->verts[i * grid->width + line].xyz;
  }
  float Error(int i) const { return alongWidth ? grid->widthLodError[i] : grid->heightLodError[i]; }
};

void Edges(const srfGridMesh_t *g, edge_t out[4]) {
  out[0] = {g, true, 0};
  out[1] = {g, true, g->height - 1};
  out[2] = {g, false, 0};
  out[3] = {g, false, g->width - 1};
}

// Two interior points of the edge coincide.
bool Repeats(const edge_t &e) {
  // The end points are left out, so an edge that closes on itself is still accepted.
  for (int i = 1; i < e.Length() - 1; i++)
    for (int j = i + 1; j < e.Length() - 1; j++)
      if (Near(e.Point(i), e.Point(j), 0.1f)) return true;
  return false;
}

// Looks for two steps of an edge of surface1 that surface2 spans with a single segment, in either
// direction, and inserts the missing middle point into surface2. Returns 1 after one insertion, 0
// if nothing fits. Both surfaces must be grids.
int StitchGridPair(int surface1, int surface2) {
  srfGridMesh_t *g1 = GridOf(surface1), *g2 = GridOf(surface2);
  edge_t e1[4], e2[4];
  Edges(g1, e1);
  Edges(g2, e2);
  for (const edge_t &a : e1) {
    if (Repeats(a)) continue;
    for (int k = 0; k + 2 < a.Length(); k += 2) {
      const float *p0 = a.Point(k), *p2 = a.Point(k + 2);
      for (const edge_t &b : e2) {
        // This edge is already at the maximum length and cannot take another point.
        if (b.Length() >= MAX_GRID_SIZE) continue;
        for (int l = 0; l + 1 < b.Length(); l++) {
          const float *q0 = b.Point(l), *q1 = b.Point(l + 1);
          const bool match = (Near(q0, p0, 0.1f) && Near(q1, p2, 0.1f)) || (Near(q0, p2, 0.1f) && Near(q1, p0, 0.1f));
          // A segment collapsed to a point has no room for a vertex between its ends.
          if (!match || Near(q0, q1, 0.01f)) continue;
          srfGridMesh_t *grown =
              b.alongWidth ? R_GridAddColumn(g2, l + 1, b.line, a.Point(k + 1), a.Error(k + 1))
                           : R_GridAddRow(g2, l + 1, b.line, a.Point(k + 1), a.Error(k + 1));
          if (!grown) continue;
          s_worldData.surfaces[surface2].data = reinterpret_cast<int *>(grown);
          // The grown grid may now have points its neighbours lack, so it is queued for another
          // pass. Its edges in e2 describe the replaced grid, so the search must stop here and
          // start afresh.
          grown->lodStitched = 0;
          return 1;
        }
      }
    }
  }
  return 0;
}

// Copies g1's errors to matching interior edge points of grids in the same LOD group, then spreads
// onward from each grid it changed. Marking g2 before the recursion is what ends it.
void ShareLodErrors(int start, srfGridMesh_t *g1) {
  for (int j = start; j < s_worldData.numSurfaces; j++) {
    srfGridMesh_t *g2 = GridOf(j);
    if (!g2 || g2 == g1 || g2->lodFixed == 2 || !SameLod(g1, g2)) continue;
    bool copied = false;
    edge_t e1[4], e2[4];
    Edges(g1, e1);
    Edges(g2, e2);
    for (const edge_t &a : e1) {
      if (Repeats(a)) continue;
      for (const edge_t &b : e2) {
        if (Repeats(b)) continue;
        for (int i = 1; i < a.Length() - 1; i++)
          for (int m = 1; m < b.Length() - 1; m++) {
            if (!Near(a.Point(i), b.Point(m), 0.1f)) continue;
            // One error entry serves a whole column or row, so this also changes the opposite edge
            // of g2. That is why g2 must pass its errors on.
            float *dst = b.alongWidth ? g2->widthLodError : g2->heightLodError;
            dst[m] = a.Error(i);
            copied = true;
          }
      }
    }
    if (copied) {
      g2->lodFixed = 2;
      ShareLodErrors(start, g2);
    }
  }
}

}  // namespace

int R_StitchAllGrids(void) {
  int stitched = 0;
  // Repeats until a full pass finds no unstitched grid, since stitching can clear the mark on
  // grids already visited.
  for (;;) {
    bool marked = false;
    for (int i = 0; i < s_worldData.numSurfaces; i++) {
      srfGridMesh_t *g1 = GridOf(i);
      if (!g1 || g1->lodStitched) continue;
      g1->lodStitched = 1;
      marked = true;
      for (int j = 0; j < s_worldData.numSurfaces; j++) {
        if (j == i) continue;
        srfGridMesh_t *g2 = GridOf(j);
        if (!g2 || !SameLod(GridOf(i), g2)) continue;
        while (StitchGridPair(i, j)) stitched++;
      }
    }
    if (!marked) break;
  }
  return stitched;
}

void R_ShareAllGridLodErrors(void) {
  for (int i = 0; i < s_worldData.numSurfaces; i++) {
    srfGridMesh_t *g = GridOf(i);
    if (!g || g->lodFixed) continue;
    g->lodFixed = 2;
    // Earlier grids all have lodFixed set by now, so the search can begin after i.
    ShareLodErrors(i + 1, g);
  }
}
