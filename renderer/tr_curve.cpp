// Patch meshes: subdivision of quadratic patches into grids with per-line
// LOD errors, grid normals, and adding one column or row to a grid.
#include <cmath>
#include <cstring>

#include "renderer/tr_import.h"
#include "core/cvar.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_world.h"

namespace {

// Turns patch control points into a finished grid, and rebuilds a grid with one more line.
// R_BuildPatchGrid copies the points into ctrl, splits curved spans along one axis and then the
// other, moves points onto the curve, drops flat lines and makes width the longer side.
// R_GridAddColumn and R_GridAddRow refill ctrl from an existing grid and go through ReplaceGrid,
// which frees the old one. Both routes end in ComputeGridNormals and AllocGridSurface. The work
// grid is indexed row first, then column.
typedef drawVert_t workGrid_t[MAX_GRID_SIZE][MAX_GRID_SIZE];

// Scratch for building; one grid at a time on the main thread.
workGrid_t ctrl;
// Index 0 is for columns, 1 for rows. An entry is 0 where no error was recorded, 999 for a line
// flat enough to drop, and otherwise one over the measured deviation.
float errorTable[2][MAX_GRID_SIZE];

float Dot(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Returns the length before scaling. A zero vector is left as it is and gives 0, which
// ComputeGridNormals uses to spot coincident points and collinear directions.
float Normalize(float *v) {
  const float len = std::sqrt(Dot(v, v));
  if (len != 0) {
    const float inv = 1.0f / len;
    v[0] *= inv, v[1] *= inv, v[2] *= inv;
  }
  return len;
}

void Cross(const float *a, const float *b, float *out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Leaves out.normal unwritten; ComputeGridNormals sets it once the grid is complete. Colours round
// down, so 10 and 13 give 11.
void MidpointVertex(const drawVert_t &a, const drawVert_t &b, drawVert_t &out) {
  for (int i = 0; i < 3; i++) out.xyz[i] = (a.xyz[i] + b.xyz[i]) * 0.5f;
  for (int i = 0; i < 2; i++) {
    out.st[i] = (a.st[i] + b.st[i]) * 0.5f;
    out.lightmap[i] = (a.lightmap[i] + b.lightmap[i]) * 0.5f;
  }
  for (int i = 0; i < 4; i++) out.color[i] = (byte)((a.color[i] + b.color[i]) >> 1);
}

// Swaps in place over the square of the longer side, so cells outside the used area move as well.
// The caller must exchange its width and height afterwards.
void TransposeGrid(workGrid_t &g, int width, int height) {
  const int n = width > height ? width : height;
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      drawVert_t t = g[i][j];
      g[i][j] = g[j][i];
      g[j][i] = t;
    }
}

// Moves each odd line's points onto the curve through its neighbours.
void ProjectPoint(const drawVert_t &prev, drawVert_t &cur, const drawVert_t &next) {
  // Works out to (prev + 2 * cur + next) / 4: values 0, 8 and 4 give (4 + 6) / 2 = 5.
  for (int k = 0; k < 3; k++)
    cur.xyz[k] = ((prev.xyz[k] + cur.xyz[k]) * 0.5f + (cur.xyz[k] + next.xyz[k]) * 0.5f) * 0.5f;
  for (int k = 0; k < 2; k++) {
    cur.st[k] = ((prev.st[k] + cur.st[k]) * 0.5f + (cur.st[k] + next.st[k]) * 0.5f) * 0.5f;
    cur.lightmap[k] =
        ((prev.lightmap[k] + cur.lightmap[k]) * 0.5f + (cur.lightmap[k] + next.lightmap[k]) * 0.5f) *
        0.5f;
  }
  for (int k = 0; k < 4; k++)
    cur.color[k] = (byte)((((cur.color[k] + prev.color[k]) >> 1) + ((cur.color[k] + next.color[k]) >> 1)) >> 1);
}

// After splitting, even lines hold points on the curve and odd lines hold control points. Each
// pass writes odd lines and reads their even neighbours, so working in place does not disturb
// later points of that pass.
void ProjectOntoCurve(workGrid_t &g, int width, int height) {
  for (int j = 0; j < width; j++)
    for (int i = 1; i < height; i += 2) {
      if (i + 1 >= height) break;
      ProjectPoint(g[i - 1][j], g[i][j], g[i + 1][j]);
    }
  for (int j = 0; j < height; j++)
    for (int i = 1; i < width; i += 2) {
      if (i + 1 >= width) break;
      ProjectPoint(g[j][i - 1], g[j][i], g[j][i + 1]);
    }
}

void ComputeGridNormals(workGrid_t &g, int width, int height) {
  static const int neighbors[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
  // The surface counts as closed in a direction when each pair of points on its opposite edges
  // lies within one unit. Normals are then gathered across the seam, so both edges are shaded
  // alike.
  bool wrapWidth = true, wrapHeight = true;
  for (int i = 0; i < height && wrapWidth; i++) {
    float d[3];
    for (int k = 0; k < 3; k++) d[k] = g[i][0].xyz[k] - g[i][width - 1].xyz[k];
    if (Dot(d, d) > 1.0f) wrapWidth = false;
  }
  for (int i = 0; i < width && wrapHeight; i++) {
    float d[3];
    for (int k = 0; k < 3; k++) d[k] = g[0][i].xyz[k] - g[height - 1][i].xyz[k];
    if (Dot(d, d) > 1.0f) wrapHeight = false;
  }
  for (int i = 0; i < width; i++)
    for (int j = 0; j < height; j++) {
      drawVert_t &dv = g[j][i];
      float around[8][3];
      bool good[8];
      for (int k = 0; k < 8; k++) {
        good[k] = false;
        // Collapsed edges put several points in one place, so the search goes up to three steps
        // out for a neighbour that differs.
        for (int dist = 1; dist <= 3; dist++) {
          int x = i + neighbors[k][0] * dist, y = j + neighbors[k][1] * dist;
          if (wrapWidth) {
            // The first and last columns coincide on a closed surface, so wrapping skips the
            // duplicate: with width 9, x = -1 becomes 7 and x = 9 becomes 1.
            if (x < 0) x = width - 1 + x;
            else if (x >= width) x = 1 + x - width;
          }
          if (wrapHeight) {
            if (y < 0) y = height - 1 + y;
            else if (y >= height) y = 1 + y - height;
          }
          if (x < 0 || x >= width || y < 0 || y >= height) break;
          float t[3];
          for (int c = 0; c < 3; c++) t[c] = g[y][x].xyz[c] - dv.xyz[c];
          if (Normalize(t) == 0) continue;
          for (int c = 0; c < 3; c++) around[k][c] = t[c];
          good[k] = true;
          break;
        }
      }
      float sum[3] = {0, 0, 0};
      for (int k = 0; k < 8; k++) {
        // A face normal needs two adjacent directions that both found a point; the mask pairs
        // direction 7 with direction 0.
        if (!good[k] || !good[(k + 1) & 7]) continue;
        float n[3];
        Cross(around[(k + 1) & 7], around[k], n);
        if (Normalize(n) == 0) continue;
        for (int c = 0; c < 3; c++) sum[c] += n[c];
      }
      // Unit normals are summed, so each face counts equally whatever its size. With no usable
      // face the normal stays zero.
      Normalize(sum);
      for (int c = 0; c < 3; c++) dv.normal[c] = sum[c];
    }
}

// Makes three allocations, the grid and its two error arrays, which R_FreeGrid releases together.
// Vertices are packed by row, at j * width + i.
srfGridMesh_t *AllocGridSurface(int width, int height, workGrid_t &g, const float *errW,
                                const float *errH) {
  const int size = R_GridBytes(width, height);
  srfGridMesh_t *grid = static_cast<srfGridMesh_t *>(ri.Malloc(size));
  memset(grid, 0, size);
  grid->widthLodError = static_cast<float *>(ri.Malloc(width * 4));
  memcpy(grid->widthLodError, errW, width * 4);
  grid->heightLodError = static_cast<float *>(ri.Malloc(height * 4));
  memcpy(grid->heightLodError, errH, height * 4);
  grid->head.surfaceType = ST_GRID;
  grid->width = width;
  grid->height = height;
  float *mins = grid->head.bounds[0], *maxs = grid->head.bounds[1];
  for (int k = 0; k < 3; k++) mins[k] = 99999, maxs[k] = -99999;
  for (int i = 0; i < width; i++)
    for (int j = 0; j < height; j++) {
      drawVert_t &v = grid->verts[j * width + i];
      v = g[j][i];
      for (int k = 0; k < 3; k++) {
        if (v.xyz[k] < mins[k]) mins[k] = v.xyz[k];
        if (v.xyz[k] > maxs[k]) maxs[k] = v.xyz[k];
      }
    }
  float d[3];
  for (int k = 0; k < 3; k++) {
    grid->head.localOrigin[k] = (mins[k] + maxs[k]) * 0.5f;
    // The centre is halfway between the corners, so its distance to mins is the radius of a sphere
    // around the whole box.
    d[k] = mins[k] - grid->head.localOrigin[k];
  }
  grid->head.radius = std::sqrt(Dot(d, d));
  for (int k = 0; k < 3; k++) grid->lodOrigin[k] = grid->head.localOrigin[k];
  grid->lodRadius = grid->head.radius;
  return grid;
}


// The work grid as the successor of grid, which is freed; keeps its LOD
// origin and radius.
srfGridMesh_t *ReplaceGrid(srfGridMesh_t *grid, int width, int height, const float *errW,
                           const float *errH) {
  ComputeGridNormals(ctrl, width, height);
  vector3_t lodOrigin;
  memcpy(lodOrigin, grid->lodOrigin, sizeof(lodOrigin));
  const float lodRadius = grid->lodRadius;
  // Everything still needed has been copied by now: vertices in ctrl, errors in the caller's
  // arrays, LOD values in the locals. Callers must drop their old pointer.
  R_FreeGrid(grid);
  srfGridMesh_t *out = AllocGridSurface(width, height, ctrl, errW, errH);
  memcpy(out->lodOrigin, lodOrigin, sizeof(lodOrigin));
  out->lodRadius = lodRadius;
  return out;
}

}  // namespace

int R_GridBytes(int width, int height) {
  // The struct already includes one vertex, which is subtracted so that a 3 by 3 grid gets exactly
  // nine.
  return (int)(sizeof(srfGridMesh_t) - sizeof(drawVert_t)) + width * height * (int)sizeof(drawVert_t);
}

// Expects points packed by row and both sizes odd and within MAX_GRID_SIZE, as spans take three
// points and share their end points.
srfGridMesh_t *R_BuildPatchGrid(int width, int height, const drawVert_t *points) {
  for (int i = 0; i < width; i++)
    for (int j = 0; j < height; j++) ctrl[j][i] = points[j * width + i];

  // Each round splits along width and then transposes, so the second round handles the other axis
  // and the second transpose restores the orientation.
  for (int dir = 0; dir < 2; dir++) {
    for (int j = 0; j < MAX_GRID_SIZE; j++) errorTable[dir][j] = 0;
    for (int j = 0; j + 2 < width; j += 2) {
      float maxLen = 0;
      for (int i = 0; i < height; i++) {
        const float *p0 = ctrl[i][j].xyz, *p1 = ctrl[i][j + 1].xyz, *p2 = ctrl[i][j + 2].xyz;
        float mid[3], d[3], u[3];
        for (int k = 0; k < 3; k++) {
          // This is the curve's halfway point. For points (0,0), (8,16), (16,0) it is (8,8), 8
          // units off the chord.
          mid[k] = (p0[k] + 2 * p1[k] + p2[k]) * 0.25f;
          d[k] = mid[k] - p0[k];
          u[k] = p2[k] - p0[k];
        }
        Normalize(u);
        const float along = Dot(d, u);
        // Removing the part along the chord leaves only the sideways bulge, so unevenly spaced
        // points on a straight line still count as flat.
        for (int k = 0; k < 3; k++) d[k] -= along * u[k];
        const float len = Dot(d, d);
        if (len > maxLen) maxLen = len;
      }
      maxLen = std::sqrt(maxLen);
      if (maxLen < 0.1f) {
        // Recorded reciprocals cannot exceed about 10, since smaller deviations end up here, so
        // 999 is free to serve as the mark for removal.
        errorTable[dir][j + 1] = 999;
        continue;
      }
      // Splitting stops when the grid has no room for two more columns or the bulge is within
      // tolerance. With r_subdivisions at 4, a bulge of 8 is split; the first half then bulges
      // about 1.4 and is kept.
      if (width + 2 > MAX_GRID_SIZE || r_subdivisions->value >= maxLen) {
        errorTable[dir][j + 1] = 1.0f / maxLen;
        continue;
      }
      width += 2;
      errorTable[dir][j + 2] = 1.0f / maxLen;
      for (int i = 0; i < height; i++) {
        drawVert_t prev, next, mid;
        // Moves columns from the right end inwards, so none is overwritten before it has been
        // copied.
        for (int k = width - 1; k > j + 3; k--) ctrl[i][k] = ctrl[i][k - 2];
        MidpointVertex(ctrl[i][j], ctrl[i][j + 1], prev);
        MidpointVertex(ctrl[i][j + 1], ctrl[i][j + 2], next);
        MidpointVertex(prev, next, mid);
        // One three-point curve becomes two that share mid, and together they trace the same
        // shape.
        ctrl[i][j + 1] = prev;
        ctrl[i][j + 2] = mid;
        ctrl[i][j + 3] = next;
      }
      j -= 2;  // test the same span again
    }
    TransposeGrid(ctrl, width, height);
    const int t = width;
    width = height;
    height = t;
  }

  ProjectOntoCurve(ctrl, width, height);

  // drop lines that lie straight
  for (int j = 1; j < width - 1; j++) {
    if (errorTable[0][j] != 999) continue;
    for (int k = j + 1; k < width; k++) {
      for (int i = 0; i < height; i++) ctrl[i][k - 1] = ctrl[i][k];
      errorTable[0][k - 1] = errorTable[0][k];
    }
    width--;
  }
  for (int j = 1; j < height - 1; j++) {
    if (errorTable[1][j] != 999) continue;
    for (int k = j + 1; k < height; k++) {
      for (int i = 0; i < width; i++) ctrl[k - 1][i] = ctrl[k][i];
      errorTable[1][k - 1] = errorTable[1][k];
    }
    height--;
  }

  // Transposing alone would turn the surface inside out, so the columns are mirrored as well. The
  // old row errors are read backwards to stay with their lines.
  if (height > width) {
    TransposeGrid(ctrl, width, height);
    float rows[MAX_GRID_SIZE], cols[MAX_GRID_SIZE];
    for (int i = 0; i < width; i++) rows[i] = errorTable[0][i];
    for (int i = 0; i < height; i++) cols[i] = errorTable[1][height - 1 - i];
    const int t = width;
    width = height;
    height = t;
    for (int i = 0; i < width; i++) errorTable[0][i] = cols[i];
    for (int i = 0; i < height; i++) errorTable[1][i] = rows[i];
    for (int i = 0; i < height; i++)
      for (int j = 0; j < width / 2; j++) {
        drawVert_t tmp = ctrl[i][j];
        ctrl[i][j] = ctrl[i][width - 1 - j];
        ctrl[i][width - 1 - j] = tmp;
      }
  }

  ComputeGridNormals(ctrl, width, height);
  return AllocGridSurface(width, height, ctrl, errorTable[0], errorTable[1]);
}

void R_FreeGrid(srfGridMesh_t *grid) {
  ri.Free(grid->widthLodError);
  ri.Free(grid->heightLodError);
  ri.Free(grid);
}

// Inserts a column before the given index, strictly inside the grid. A null return leaves grid
// untouched; on success grid is freed and only the result may be used.
srfGridMesh_t *R_GridAddColumn(srfGridMesh_t *grid, int column, int row, const vector3_t point,
                               float error) {
  const int width = grid->width + 1, height = grid->height;
  if (width > MAX_GRID_SIZE || column <= 0 || column >= grid->width) return nullptr;
  float errW[MAX_GRID_SIZE], errH[MAX_GRID_SIZE];
  for (int i = 0, k = 0; i < width; i++) {
    if (i == column) {
      errW[i] = error;
      for (int j = 0; j < height; j++) {
        const drawVert_t *v = grid->verts + j * grid->width;
        // k counts source columns and does not advance here, so k - 1 and k are the old neighbours
        // of the gap. Points are halfway between them, except the one at row, which takes the
        // position passed in.
        MidpointVertex(v[k - 1], v[k], ctrl[j][i]);
        if (j == row) memcpy(ctrl[j][i].xyz, point, sizeof(vector3_t));
      }
      continue;
    }
    errW[i] = grid->widthLodError[k];
    for (int j = 0; j < height; j++) ctrl[j][i] = grid->verts[j * grid->width + k];
    k++;
  }
  for (int j = 0; j < height; j++) errH[j] = grid->heightLodError[j];
  return ReplaceGrid(grid, width, height, errW, errH);
}

// Row counterpart of R_GridAddColumn, with the same limits: an edge index or a full grid gives
// null and keeps the old grid, while success frees it.
srfGridMesh_t *R_GridAddRow(srfGridMesh_t *grid, int row, int column, const vector3_t point,
                            float error) {
  const int width = grid->width, height = grid->height + 1;
  if (height > MAX_GRID_SIZE || row <= 0 || row >= grid->height) return nullptr;
  float errW[MAX_GRID_SIZE], errH[MAX_GRID_SIZE];
  for (int j = 0, k = 0; j < height; j++) {
    if (j == row) {
      errH[j] = error;
      for (int i = 0; i < width; i++) {
        MidpointVertex(grid->verts[(k - 1) * width + i], grid->verts[k * width + i], ctrl[j][i]);
        if (i == column) memcpy(ctrl[j][i].xyz, point, sizeof(vector3_t));
      }
      continue;
    }
    errH[j] = grid->heightLodError[k];
    for (int i = 0; i < width; i++) ctrl[j][i] = grid->verts[k * width + i];
    k++;
  }
  for (int i = 0; i < width; i++) errW[i] = grid->widthLodError[i];
  return ReplaceGrid(grid, width, height, errW, errH);
}
