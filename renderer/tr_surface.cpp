// Surface tessellators: each appends one surface's vertices and indexes to
// the batch in tess.
#include <glad/gl.h>

#include <cmath>
#include <cstring>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_import.h"
#include "renderer/tr_model.h"
#include "renderer/tr_state.h"
#include "renderer/tr_surface.h"
#include "renderer/tr_tess.h"

// Turns surface records into triangles in the shared batch tess. rb_surfaceTable picks a function
// by surface type, and that function casts the untyped pointer to its own record. Most functions
// here reserve room first, then write indexes offset by the current vertex count, then the
// vertices; the order matters because reserving may draw the batch and start it again at zero.
// Grids are split over several batches when they do not fit, poly buffers are drawn in place from
// their own arrays, and display lists bypass the batch.
void RB_TessEntity(void *surface);

namespace {

// The last vertex and the last index slot stay unused: a request that would bring either count to
// its maximum is refused. RB_EndSurface relies on this, as it takes a nonzero value in those slots
// for an overrun.
bool NoRoom(int verts, int indexes) {
  return tess.numVertexes + verts >= SHADER_MAX_VERTEXES || tess.numIndexes + indexes > SHADER_MAX_INDEXES - 1;
}

// May draw the batch and reset its counts, so a vertex base must be read after this call, not
// before.
void Room(int verts, int indexes) {
  if (NoRoom(verts, indexes)) RB_CheckOverflow(verts, indexes);
}

// Makes n - 2 triangles that share the first vertex: first 10 and n 5 give 10 11 12, 10 12 13 and
// 10 13 14.
void AppendFan(int first, int n) {
  for (int i = 0; i < n - 2; i++) {
    tess.indexes[tess.numIndexes++] = first;
    tess.indexes[tess.numIndexes++] = first + i + 1;
    tess.indexes[tess.numIndexes++] = first + i + 2;
  }
}

void AppendPolyVerts(const polyVert_t *verts, int n) {
  // Fewer than three vertices make no triangle, and 3 * n - 6 would go negative. For n = 5 it
  // gives the 9 indexes AppendFan writes.
  if (n < 3) return;
  Room(n, 3 * n - 6);
  const int first = tess.numVertexes;
  AppendFan(first, n);
  for (int i = 0; i < n; i++) {
    const int v = tess.numVertexes++;
    Vec3_Copy(verts[i].xyz, tess.xyz[v]);
    tess.texCoords[v][0] = verts[i].st[0];
    tess.texCoords[v][1] = verts[i].st[1];
    memcpy(tess.vertexColors[v], verts[i].modulate, 4);
  }
}

// Surface indexes count from 0, so base shifts them to the surface's place in the batch: index 2
// with base 100 becomes 102. Callers passing tess.numVertexes must do so before they append the
// vertices.
void AppendIndexes(const int32_t *indexes, int count, int base) {
  for (int i = 0; i < count; i++) tess.indexes[tess.numIndexes++] = indexes[i] + base;
}

// Does no room check, so the caller must have reserved the vertex. Normals are written only when
// the shader needs them; otherwise the slot keeps what an earlier batch left there.
void AppendDrawVert(const drawVert_t &dv) {
  const int v = tess.numVertexes++;
  Vec3_Copy(dv.xyz, tess.xyz[v]);
  if (tess.shader->needsNormal) Vec3_Copy(dv.normal, tess.normal[v]);
  tess.texCoords[v][0] = dv.st[0];
  tess.texCoords[v][1] = dv.st[1];
  tess.lightmapCoords[v][0] = dv.lightmap[0];
  tess.lightmapCoords[v][1] = dv.lightmap[1];
  memcpy(tess.vertexColors[v], dv.color, 4);
}

void RB_TessBad(void *) { ri.Printf(PRINT_ALL, "Bad surface tesselated.\n"); }
void RB_TessSkip(void *) {}

void RB_TessPoly(void *surface) {
  const srfPoly_t *p = static_cast<const srfPoly_t *>(surface);
  AppendPolyVerts(p->verts, p->numVerts);
}

void RB_TessDecal(void *surface) {
  const srfDecal_t *d = static_cast<const srfDecal_t *>(surface);
  // Ten is the size of the verts array in srfDecal_t.
  AppendPolyVerts(d->verts, d->numVerts < 10 ? d->numVerts : 10);
}

void RB_TessTriangles(void *surface) {
  const srfTriangles_t *t = static_cast<const srfTriangles_t *>(surface);
  Room(t->numVerts, t->numIndexes);
  // Added after Room, because a restarted batch begins with its light bits cleared.
  tess.dlightBits |= t->head.dlightBits;
  AppendIndexes(t->indexes, t->numIndexes, tess.numVertexes);
  for (int i = 0; i < t->numVerts; i++) AppendDrawVert(t->verts[i]);
}

void RB_TessFace(void *surface) {
  const srfSurfaceFace_t *f = static_cast<const srfSurfaceFace_t *>(surface);
  Room(f->numPoints, f->numIndices);
  tess.dlightBits |= f->head.dlightBits;
  // The indexes lie in the same memory block as the face, ofsIndices bytes from its start.
  const int32_t *indexes =
      reinterpret_cast<const int32_t *>(reinterpret_cast<const byte *>(f) + f->ofsIndices);
  AppendIndexes(indexes, f->numIndices, tess.numVertexes);
  for (int i = 0; i < f->numPoints; i++) {
    const float *p = f->points[i];
    const int v = tess.numVertexes++;
    Vec3_Copy(p, tess.xyz[v]);
    // A face is flat, so all its vertices share the plane normal.
    if (tess.shader->needsNormal) Vec3_Copy(f->head.plane.normal, tess.normal[v]);
    tess.texCoords[v][0] = p[3];
    tess.texCoords[v][1] = p[4];
    tess.lightmapCoords[v][0] = p[5];
    tess.lightmapCoords[v][1] = p[6];
    // The eighth float slot holds four colour bytes, so it is copied as bytes and never read as a
    // number.
    memcpy(tess.vertexColors[v], &p[7], 4);
  }
}

// Gives the limit UsedLines compares line errors with; it shrinks with distance, so far grids keep
// fewer lines. Distance runs along the view direction to the near side of the LOD sphere, and is
// at least 1. An r_lodCurveError of 250 at depth 600 with radius 100 gives 250 / 500 = 0.5.
float GridTolerance(const srfGridMesh_t *g) {
  if (r_lodCurveError->value < 1) return 1;
  const localFrame_t &o = backEnd.localFrame;
  float world[3];
  for (int k = 0; k < 3; k++) {
    world[k] = o.origin[k] + g->lodOrigin[0] * o.axis[0][k] + g->lodOrigin[1] * o.axis[1][k] +
               g->lodOrigin[2] * o.axis[2][k];
  }
  float delta[3];
  Vec3_Subtract(world, backEnd.viewParams.eye.origin, delta);
  float dist = fabsf(Vec3_Dot(delta, backEnd.viewParams.eye.axis[0])) - g->lodRadius;
  if (dist < 1) dist = 1;
  return r_lodCurveError->value / dist;
}

// Indexes of the used rows or columns: 0, those within tolerance, last.
int UsedLines(const float *errors, int count, float tolerance, int *out) {
  int n = 0;
  out[n++] = 0;
  for (int i = 1; i < count - 1; i++) {
    if (errors[i] <= tolerance) out[n++] = i;
  }
  if (count > 1) out[n++] = count - 1;
  return n;
}

void RB_TessGrid(void *surface) {
  enum { MAX_GRID_SIZE = 65 };
  const srfGridMesh_t *g = static_cast<const srfGridMesh_t *>(surface);
  // The size limit also bounds the cols and rows arrays below.
  if (g->width < 1 || g->height < 1 || g->width > MAX_GRID_SIZE || g->height > MAX_GRID_SIZE) return;
  tess.dlightBits |= g->head.dlightBits;
  const float tolerance = GridTolerance(g);
  int cols[MAX_GRID_SIZE], rows[MAX_GRID_SIZE];
  const int lodWidth = UsedLines(g->widthLodError, g->width, tolerance, cols);
  const int lodHeight = UsedLines(g->heightLodError, g->height, tolerance, rows);
  int used = 0;
  while (used < lodHeight - 1) {
    // Counts the vertex rows and the strips of quads that still fit. If not even one strip does,
    // the batch is drawn and reopened, and the light bits are added again because RB_BeginSurface
    // clears them.
    int vrows = (tess.maxShaderVerts - tess.numVertexes) / lodWidth;
    int irows = (tess.maxShaderIndicies - tess.numIndexes) / (lodWidth * 6);
    if (vrows < 2 || irows < 1) {
      shader_t *shader = tess.shader;
      const int fog = tess.fogNum;
      RB_EndSurface();
      RB_BeginSurface(shader, fog);
      tess.dlightBits |= g->head.dlightBits;
      continue;
    }
    // A run of strips needs one more vertex row than it has strips. With 5 columns, 60 free
    // vertices and 300 free indexes, 12 rows and 10 strips fit, so 10 strips are written from 11
    // rows.
    int rowsNow = irows < vrows - 1 ? irows : vrows - 1;
    if (used + rowsNow > lodHeight - 1) rowsNow = lodHeight - 1 - used;
    const int base = tess.numVertexes;
    // The last row of one run is written again as the first row of the next, so the parts meet
    // without a gap.
    for (int r = used; r <= used + rowsNow; r++) {
      for (int c = 0; c < lodWidth; c++) AppendDrawVert(g->verts[rows[r] * g->width + cols[c]]);
    }
    for (int r = 0; r < rowsNow; r++) {
      for (int c = 0; c < lodWidth - 1; c++) {
        // With base 0 and 5 columns the first quad is a 0, b 5, cc 1, d 6, giving triangles 0 5 1
        // and 1 5 6.
        const int a = base + r * lodWidth + c, b = a + lodWidth, cc = a + 1, d = b + 1;
        const int32_t tri[6] = {a, b, cc, cc, b, d};
        for (int k = 0; k < 6; k++) tess.indexes[tess.numIndexes++] = tri[k];
      }
    }
    used += rowsNow;
  }
}

// Moves a point from the entity's frame to the world and measures it along the view direction;
// points behind the eye come out negative.
float ViewDepth(const float p[3]) {
  const localFrame_t &o = backEnd.localFrame;
  const localFrame_t &eye = backEnd.viewParams.eye;
  float world[3];
  for (int k = 0; k < 3; k++) {
    world[k] = o.origin[k] + p[0] * o.axis[0][k] + p[1] * o.axis[1][k] + p[2] * o.axis[2][k];
  }
  float delta[3];
  Vec3_Subtract(world, eye.origin, delta);
  return Vec3_Dot(delta, eye.axis[0]);
}

void RB_TessFoliage(void *surface) {
  const srfFoliage_t *f = static_cast<const srfFoliage_t *>(surface);
  const float *dc = tess.shader->distanceCull;
  // Scales depth by field of view: at 45 degrees a depth of 1000 counts as 500, so a zoomed view
  // keeps foliage visible further away.
  const float fovScale = backEnd.scene.fov_x * (1.0f / 90.0f);
  // Tests the nearest point of the bounding sphere: if even that would fade below the minimum
  // alpha dc[1], the whole surface is left out.
  if (dc[0] > 0 && dc[1] > (dc[0] - (ViewDepth(f->head.localOrigin) - f->head.radius) * fovScale) * dc[2]) return;
  tess.dlightBits |= f->head.dlightBits;
  for (int i = 0; i < f->numInstances; i++) {
    byte color[4];
    memcpy(color, f->instances[i].color, 4);
    const float *origin = f->instances[i].origin;
    if (dc[0] > 0) {
      float z = ViewDepth(origin) * fovScale;
      if (z < -64) continue;
      bool outside = false;
      for (const plane_t &pl : backEnd.viewParams.frustum) {
        // The margin of 64 units keeps a plant whose origin is just out of view but whose leaves
        // may still show.
        if (Vec3_Dot(origin, pl.normal) - pl.dist < -64) outside = true;
      }
      if (outside) continue;
      // Odd instances count as further away, so foliage thins out gradually. A depth of 640 stays
      // 640 for instances 0 and 2, but becomes 800 for 1 and 1000 for 3.
      if (i & 1) {
        z *= 1.25f;
        if (i & 2) z *= 1.25f;
      }
      // Alpha falls with depth. With dc = {1000, 0.1, 0.01}, depth 950 gives 0.5 and a byte of
      // 127, while depth 995 gives 0.05 and is skipped. Values above 1 are capped before the byte
      // cast.
      const float a = (dc[0] - z) * dc[2];
      if (dc[1] > a) continue;
      color[3] = a > 1 ? 255 : static_cast<byte>(a * 255);
    }
    Room(f->numVerts, f->numIndexes);
    // Room is reserved per instance, so the base is read again each time. The shared model is
    // copied in and then moved by the instance origin.
    const int base = tess.numVertexes;
    AppendIndexes(f->indexes, f->numIndexes, base);
    const int n = f->numVerts;
    memcpy(tess.xyz[base], f->xyz, sizeof(float) * 4 * n);
    if (tess.shader->needsNormal) memcpy(tess.normal[base], f->normal, sizeof(float) * 4 * n);
    memcpy(tess.texCoords[base], f->texCoords, sizeof(float) * 2 * n);
    memcpy(tess.lightmapCoords[base], f->lmTexCoords, sizeof(float) * 2 * n);
    for (int v = base; v < base + n; v++) {
      Vec3_Add(tess.xyz[v], origin, tess.xyz[v]);
      memcpy(tess.vertexColors[v], color, 4);
    }
    tess.numVertexes += n;
  }
}

void RB_TessDisplayList(void *surface) {
  // Runs the list at once and adds nothing to tess; the open batch is not flushed here.
  glCallList(static_cast<const srfDisplayList_t *>(surface)->listNum);
}

void RB_TessPolyBuffer(void *surface) {
  polyBuffer_t *pb = static_cast<srfPolyBuffer_t *>(surface)->pPolyBuffer;
  if (!pb || pb->vertexCount < 0 || pb->vertexCount > MAX_PB_VERTS || pb->numIndexes < 0 ||
      pb->numIndexes > MAX_PB_INDEXES) {
    return;
  }
  shader_t *shader = tess.shader;
  const int fog = tess.fogNum;
  // Draws what is already batched before the buffer, then reopens with the same shader and fog.
  RB_EndSurface();
  RB_BeginSurface(shader, fog);
  int32_t *indexes = tess.indexes;
  float (*xyz)[4] = tess.xyz;
  float (*st)[2] = tess.texCoords;
  byte (*colors)[4] = tess.vertexColors;
  // The batch is pointed at the buffer's own arrays, which avoids a copy. The saved pointers must
  // go back after the draw, or later surfaces would be written into the buffer.
  tess.indexes = pb->indexes;
  tess.xyz = pb->xyz;
  tess.texCoords = pb->st;
  tess.vertexColors = pb->color;
  tess.numIndexes = pb->numIndexes;
  tess.numVertexes = pb->vertexCount;
  tess.maxShaderVerts = SHADER_MAX_VERTEXES;
  tess.maxShaderIndicies = SHADER_MAX_INDEXES;
  RB_EndSurface();
  tess.indexes = indexes;
  tess.xyz = xyz;
  tess.texCoords = st;
  tess.vertexColors = colors;
  tess.maxShaderVerts = SHADER_MAX_VERTEXES;
  tess.maxShaderIndicies = SHADER_MAX_INDEXES;
}

}  // namespace

void RB_AddQuadStampExt(const float origin[3], const float left[3], const float up[3],
                        const byte color[4], float s1, float t1, float s2, float t2) {
  Room(4, 6);
  const int v = tess.numVertexes;
  // Corners run left-up, right-up, right-down, left-down, so left and up are half extents. For v =
  // 8 the triangles are 8 9 11 and 11 9 10.
  const int32_t order[6] = {v, v + 1, v + 3, v + 3, v + 1, v + 2};
  for (int k = 0; k < 6; k++) tess.indexes[tess.numIndexes++] = order[k];
  for (int k = 0; k < 3; k++) {
    tess.xyz[v][k] = origin[k] + left[k] + up[k];
    tess.xyz[v + 1][k] = origin[k] - left[k] + up[k];
    tess.xyz[v + 2][k] = origin[k] - left[k] - up[k];
    tess.xyz[v + 3][k] = origin[k] + left[k] - up[k];
  }
  const float *forward = backEnd.viewParams.eye.axis[0];
  const float st[4][2] = {{s1, t1}, {s2, t1}, {s2, t2}, {s1, t2}};
  for (int i = 0; i < 4; i++) {
    // The normal points back against the view direction, towards the viewer.
    for (int k = 0; k < 3; k++) tess.normal[v + i][k] = -forward[k];
    tess.texCoords[v + i][0] = st[i][0];
    tess.texCoords[v + i][1] = st[i][1];
    memcpy(tess.vertexColors[v + i], color, 4);
  }
  tess.numVertexes += 4;
}

void RB_AddQuadStamp(const float origin[3], const float left[3], const float up[3], const byte color[4]) {
  RB_AddQuadStampExt(origin, left, up, color, 0, 0, 1, 1);
}

// Indexed by surfaceType_t, so the entries must stay in the order of that enum.
void (*rb_surfaceTable[ST_NUM_SURFACE_TYPES])(void *) = {
    RB_TessBad,      RB_TessSkip,       RB_TessFace,        RB_TessGrid,
    RB_TessTriangles, RB_TessFoliage,   RB_TessPoly,        RB_TessMD3,
    RB_TessMDC,      RB_TessMDSSurface, RB_TessMDMSurface,  RB_TessSkip,
    RB_TessEntity,   RB_TessDisplayList, RB_TessPolyBuffer, RB_TessDecal,
};
