// World loader: the surface lump (faces, triangle soups, patches, foliage,
// flares) with its vertices and indexes.
#include <cmath>
#include <cstring>

#include "renderer/tr_bsp_local.h"
#include "core/cvar.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_tess.h"

namespace {

enum { SURF_NODRAW_PATCH = 0x80 };

// One shared tag for all skipped patches. It is static memory, so it must never be freed or
// written through a surface.
int skipSurface[1] = {ST_SKIP};
// The surfaces' grids are zone blocks until they move to the hunk.
bool gridsInZone;

struct surfaceCounts_t {
  int faces, meshes, trisurfs, flares, foliage;
};

const char *MapName() { return s_worldData.name; }

shader_t *ShaderForNum(int num, int lightmapIndex) {
  // Later code indexes the shader table with the same number, so this check must come first.
  if (num < 0 || num >= s_worldData.numShaders) R_Error(ERRK_DROP, "ShaderForShaderNum: bad num %i", num);
  shader_t *sh = R_FindShader(s_worldData.shaders[num].shader, lightmapIndex, 1);
  if (sh->defaultShader) sh = shaderReg.defaultShader;
  // The single-shader mode leaves skies alone.
  if (r_singleShader->integer && !sh->isSky) sh = shaderReg.defaultShader;
  return sh;
}

// Vertex rows [first, first + count) must lie in the vertex lump.
void CheckVerts(int64_t first, int64_t count) {
  // The arguments are 64-bit so that first + count cannot wrap around for large values from the
  // file.
  const int64_t total = bspLoad.lumps[LUMP_DRAWVERTS].length / (int)sizeof(bspDrawVert_t);
  if (first < 0 || count < 0 || first + count > total)
    R_Error(ERRK_DROP, "LoadMap: bad surface vertexes in %s", MapName());
}

void CheckIndexes(int64_t first, int64_t count) {
  const int64_t total = bspLoad.lumps[LUMP_DRAWINDEXES].length / 4;
  if (first < 0 || count < 0 || first + count > total)
    R_Error(ERRK_DROP, "LoadMap: bad surface indexes in %s", MapName());
}

void ReadVert(int index, drawVert_t *out) {
  const bspDrawVert_t in = R_LumpRow<bspDrawVert_t>(LUMP_DRAWVERTS, index);
  for (int k = 0; k < 3; k++) out->xyz[k] = in.xyz[k], out->normal[k] = in.normal[k];
  for (int k = 0; k < 2; k++) out->st[k] = in.st[k], out->lightmap[k] = in.lightmap[k];
  R_ShiftLightBytes(in.color, out->color);
}

void ClearBounds(float *mins, float *maxs) {
  // Starts inside out so the first point added sets both ends. With no points the bounds stay
  // inverted.
  for (int k = 0; k < 3; k++) mins[k] = 99999, maxs[k] = -99999;
}

void AddToBounds(const float *p, float *mins, float *maxs) {
  for (int k = 0; k < 3; k++) {
    if (p[k] < mins[k]) mins[k] = p[k];
    if (p[k] > maxs[k]) maxs[k] = p[k];
  }
}

// Needs head->bounds to be final. The radius is half the box diagonal: a box of 64 x 32 x 0 has
// its origin at 32, 16, 0 and radius sqrt(1024 + 256), about 35.8. The plane takes its normal from
// the file and passes through firstVert.
void SetSurfaceBounds(srfWorldHead_t *head, const bspSurface_t &row, const float *firstVert) {
  float d[3];
  for (int k = 0; k < 3; k++) {
    head->localOrigin[k] = (head->bounds[0][k] + head->bounds[1][k]) * 0.5f;
    d[k] = head->bounds[1][k] - head->localOrigin[k];
  }
  head->radius = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int k = 0; k < 3; k++) head->plane.normal[k] = row.lightmapVecs[2][k];
  head->plane.dist = head->plane.normal[0] * firstVert[0] + head->plane.normal[1] * firstVert[1] +
                     head->plane.normal[2] * firstVert[2];
  R_SetPlaneTypeAndSigns(&head->plane);
}

// Reads count indexes from first, each below limit.
void ReadIndexes(int first, int count, int limit, int32_t *out) {
  for (int i = 0; i < count; i++) {
    const int32_t v = R_LumpRow<int32_t>(LUMP_DRAWINDEXES, first + i);
    if (v < 0 || v >= limit) R_Error(ERRK_DROP, "Bad index in triangle surface");
    out[i] = v;
  }
}

// Serves both planar faces and triangle soups. Header, vertices and indexes share one block, in
// that order, so the pointers refer into the block and nothing is freed separately.
int *ParseTriangleSurface(const bspSurface_t &row) {
  CheckVerts(row.firstVert, row.numVerts);
  CheckIndexes(row.firstIndex, row.numIndexes);
  const int size = (int)sizeof(srfTriangles_t) + row.numVerts * (int)sizeof(drawVert_t) + row.numIndexes * 4;
  srfTriangles_t *tri = static_cast<srfTriangles_t *>(R_SurfaceAlloc(size));
  tri->head.surfaceType = ST_TRIANGLES;
  tri->numVerts = row.numVerts;
  tri->numIndexes = row.numIndexes;
  tri->verts = reinterpret_cast<drawVert_t *>(tri + 1);
  tri->indexes = reinterpret_cast<int32_t *>(tri->verts + row.numVerts);
  ClearBounds(tri->head.bounds[0], tri->head.bounds[1]);
  for (int i = 0; i < row.numVerts; i++) {
    ReadVert(row.firstVert + i, &tri->verts[i]);
    AddToBounds(tri->verts[i].xyz, tri->head.bounds[0], tri->head.bounds[1]);
  }
  // Indexes count from the surface's own first vertex, so the limit is numVerts and not the size
  // of the vertex lump.
  ReadIndexes(row.firstIndex, row.numIndexes, row.numVerts, tri->indexes);
  const float zero[3] = {0, 0, 0};
  // Without vertices there is no first point to read, so the plane goes through the world origin.
  SetSurfaceBounds(&tri->head, row, row.numVerts ? tri->verts[0].xyz : zero);
  return reinterpret_cast<int *>(tri);
}

int *ParsePatchSurface(const bspSurface_t &row) {
  // The shader number was already checked by ShaderForNum, which the caller runs first.
  if (s_worldData.shaders[row.shaderNum].surfaceFlags & SURF_NODRAW_PATCH) return skipSurface;
  const int width = row.patchWidth, height = row.patchHeight;
  // The size limits must hold before the points are read, since the buffer below has room for
  // exactly MAX_GRID_SIZE squared.
  if (width < 1 || height < 1 || width > MAX_GRID_SIZE || height > MAX_GRID_SIZE)
    R_Error(ERRK_DROP, "LoadMap: bad patch size %i x %i in %s", width, height, MapName());
  CheckVerts(row.firstVert, (int64_t)width * height);
  // Static, so the function can handle only one patch at a time.
  static drawVert_t points[MAX_GRID_SIZE * MAX_GRID_SIZE];
  for (int i = 0; i < width * height; i++) ReadVert(row.firstVert + i, &points[i]);
  srfGridMesh_t *grid = R_BuildPatchGrid(width, height, points);
  // For patches the first two lightmap vectors hold opposite corners of the LOD group. Corners 0,
  // 0, 0 and 128, 0, 0 give origin 64, 0, 0 and radius 64. Patches with equal corners get
  // identical values, which the exact comparison in the stitcher relies on.
  for (int k = 0; k < 3; k++) grid->lodOrigin[k] = (row.lightmapVecs[0][k] + row.lightmapVecs[1][k]) * 0.5f;
  float d[3];
  for (int k = 0; k < 3; k++) d[k] = row.lightmapVecs[0][k] - grid->lodOrigin[k];
  grid->lodRadius = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  SetSurfaceBounds(&grid->head, row, grid->verts[0].xyz);
  return reinterpret_cast<int *>(grid);
}

int *ParseFoliageSurface(const bspSurface_t &row) {
  // Foliage reuses the patch fields: the height is the vertex count of one plant model and the
  // width is the number of instances. The instance rows follow the model's vertices in the same
  // lump.
  const int m = row.patchHeight, n = row.patchWidth;
  if (m < 0 || n < 0) R_Error(ERRK_DROP, "LoadMap: bad foliage size in %s", MapName());
  CheckVerts(row.firstVert, (int64_t)m + n);
  CheckIndexes(row.firstIndex, row.numIndexes);
  // 48 bytes per vertex are two four-float arrays and two two-float arrays (16 + 16 + 8 + 8). The
  // pointer steps below must add up to this sum.
  const int64_t size64 = (int64_t)sizeof(srfFoliage_t) + (int64_t)n * (int)sizeof(foliageInstance_t) +
                         (int64_t)m * 48 + (int64_t)row.numIndexes * 4;
  srfFoliage_t *fol = static_cast<srfFoliage_t *>(R_SurfaceAlloc((int)size64));
  fol->head.surfaceType = ST_FOLIAGE;
  fol->numVerts = m;
  fol->numInstances = n;
  fol->numIndexes = row.numIndexes;
  byte *p = reinterpret_cast<byte *>(fol + 1);
  fol->xyz = reinterpret_cast<float(*)[4]>(p), p += m * 16;
  fol->normal = reinterpret_cast<float(*)[4]>(p), p += m * 16;
  fol->texCoords = reinterpret_cast<float(*)[2]>(p), p += m * 8;
  fol->lmTexCoords = reinterpret_cast<float(*)[2]>(p), p += m * 8;
  fol->indexes = reinterpret_cast<int32_t *>(p), p += row.numIndexes * 4;
  fol->instances = reinterpret_cast<foliageInstance_t *>(p);

  float scale = r_drawfoliage->value;
  // Values from 0 to 2 are used as they are, larger ones become 2 and negative ones 1. Only the
  // height is scaled.
  if (scale > 2) scale = 2;
  if (scale < 0) scale = 1;
  float mins[3], maxs[3];
  ClearBounds(mins, maxs);
  for (int i = 0; i < m; i++) {
    const bspDrawVert_t in = R_LumpRow<bspDrawVert_t>(LUMP_DRAWVERTS, row.firstVert + i);
    fol->xyz[i][0] = in.xyz[0], fol->xyz[i][1] = in.xyz[1], fol->xyz[i][2] = scale * in.xyz[2];
    fol->xyz[i][3] = 0;
    for (int k = 0; k < 3; k++) fol->normal[i][k] = in.normal[k];
    fol->normal[i][3] = 0;
    for (int k = 0; k < 2; k++) fol->texCoords[i][k] = in.st[k], fol->lmTexCoords[i][k] = in.lightmap[k];
    // Uses the scaled position, so the model bounds match what is stored.
    AddToBounds(fol->xyz[i], mins, maxs);
  }
  // With m as the limit an index cannot reach into the instance rows.
  ReadIndexes(row.firstIndex, row.numIndexes, m, fol->indexes);
  ClearBounds(fol->head.bounds[0], fol->head.bounds[1]);
  for (int i = 0; i < n; i++) {
    const bspDrawVert_t in = R_LumpRow<bspDrawVert_t>(LUMP_DRAWVERTS, row.firstVert + m + i);
    foliageInstance_t &inst = fol->instances[i];
    float lo[3], hi[3];
    for (int k = 0; k < 3; k++) {
      inst.origin[k] = in.xyz[k];
      // The model box is moved to the instance and both corners are added, so the surface bounds
      // enclose the whole plant and not just its origin.
      lo[k] = in.xyz[k] + mins[k];
      hi[k] = in.xyz[k] + maxs[k];
    }
    AddToBounds(lo, fol->head.bounds[0], fol->head.bounds[1]);
    AddToBounds(hi, fol->head.bounds[0], fol->head.bounds[1]);
    R_ShiftLightBytes(in.color, inst.color);
  }
  const float zero[3] = {0, 0, 0};
  SetSurfaceBounds(&fol->head, row, m ? fol->xyz[0] : zero);
  return reinterpret_cast<int *>(fol);
}

// A flare has no vertices; the lightmap fields carry its position, normal and colour instead.
int *ParseFlare(const bspSurface_t &row) {
  srfFlare_t *flare = static_cast<srfFlare_t *>(R_WorldAlloc(sizeof(srfFlare_t)));
  flare->surfaceType = ST_FLARE;
  for (int k = 0; k < 3; k++) {
    flare->origin[k] = row.lightmapOrigin[k];
    flare->normal[k] = row.lightmapVecs[2][k];
    flare->color[k] = row.lightmapVecs[0][k];
  }
  return reinterpret_cast<int *>(flare);
}

// Copies each zone grid into one hunk block; frees the zone grid.
void MoveGridsToHunk() {
  for (int i = 0; i < s_worldData.numSurfaces; i++) {
    worldSurface_t &surf = s_worldData.surfaces[i];
    if (!surf.data || *surf.data != ST_GRID) continue;
    srfGridMesh_t *grid = reinterpret_cast<srfGridMesh_t *>(surf.data);
    const int size = R_GridBytes(grid->width, grid->height);
    srfGridMesh_t *copy = static_cast<srfGridMesh_t *>(ri.HunkAlloc(size, 1));
    memcpy(copy, grid, size);
    // After the memcpy the copy still points at the zone grid's error arrays. Both arrays must be
    // duplicated before R_FreeGrid releases the original.
    copy->widthLodError = static_cast<float *>(ri.HunkAlloc(grid->width * 4, 1));
    memcpy(copy->widthLodError, grid->widthLodError, grid->width * 4);
    copy->heightLodError = static_cast<float *>(ri.HunkAlloc(grid->height * 4, 1));
    memcpy(copy->heightLodError, grid->heightLodError, grid->height * 4);
    R_FreeGrid(grid);
    surf.data = reinterpret_cast<int *>(copy);
  }
}

}  // namespace

// Grids live in the zone until MoveGridsToHunk; a failed load frees them.
void R_FreeZoneGrids(void) {
  if (!gridsInZone || !s_worldData.surfaces) return;
  // The flag is cleared first and the pointers are nulled below, so a repeated call does nothing.
  gridsInZone = false;
  for (int i = 0; i < s_worldData.numSurfaces; i++) {
    worldSurface_t &surf = s_worldData.surfaces[i];
    if (!surf.data || *surf.data != ST_GRID) continue;
    srfGridMesh_t *grid = reinterpret_cast<srfGridMesh_t *>(surf.data);
    R_FreeGrid(grid);
    surf.data = nullptr;
  }
}

void R_LoadSurfaceLump(void) {
  const int count = R_LumpRows(LUMP_SURFACES, sizeof(bspSurface_t));
  // These two calls are made only for their length check; the counts are not needed here.
  R_LumpRows(LUMP_DRAWVERTS, sizeof(bspDrawVert_t));
  R_LumpRows(LUMP_DRAWINDEXES, 4);
  // The array comes back zeroed, so if the load stops midway, surfaces not yet parsed have null
  // data and the clean-up skips them.
  s_worldData.surfaces = static_cast<worldSurface_t *>(R_WorldAlloc(count * (int)sizeof(worldSurface_t)));
  s_worldData.numSurfaces = count;
  // R_SurfaceAlloc hands out memory from this block, so it must be in place before the first
  // surface is parsed.
  worldState.surfaceBlock = static_cast<byte *>(R_WorldAlloc(SURFACE_BLOCK_SIZE));
  worldState.surfaceBlockUsed = 0;

  surfaceCounts_t counts = {};
  gridsInZone = true;
  for (int i = 0; i < count; i++) {
    const bspSurface_t row = R_LumpRow<bspSurface_t>(LUMP_SURFACES, i);
    worldSurface_t &out = s_worldData.surfaces[i];
    // the fog number must fit the sort key (and not overflow here)
    if (row.fogNum < -1 || row.fogNum >= MAX_WORLD_FOGS - 1) {
      R_Error(ERRK_DROP, "LoadMap: bad fog number %i in %s", row.fogNum, MapName());
    }
    // File number -1 means no fog and becomes slot 0, matching the shifted fog table.
    out.fog = row.fogNum + 1;
    // Foliage and flares take their light from vertex colours, so their lightmap number is
    // ignored.
    const bool vertexLit = row.surfaceType == BSPSURF_FOLIAGE || row.surfaceType == BSPSURF_FLARE;
    out.shader = ShaderForNum(row.shaderNum, vertexLit ? LIGHTMAP_BY_VERTEX : row.lightmapNum);
    switch (row.surfaceType) {
      case BSPSURF_PLANAR:
        out.data = ParseTriangleSurface(row);
        counts.faces++;
        break;
      case BSPSURF_TRIANGLE_SOUP:
        out.data = ParseTriangleSurface(row);
        counts.trisurfs++;
        break;
      case BSPSURF_PATCH:
        out.data = ParsePatchSurface(row);
        // Patches skipped for their shader flag are counted here too.
        counts.meshes++;
        break;
      case BSPSURF_FLARE:
        out.data = ParseFlare(row);
        counts.flares++;
        break;
      case BSPSURF_FOLIAGE:
        out.data = ParseFoliageSurface(row);
        counts.foliage++;
        break;
      default:
        R_Error(ERRK_DROP, "Bad surfaceType");
    }
  }
  // The order matters: stitching adds points and error entries, sharing then evens out the errors
  // on the final edges, and only then can the grids move to the hunk at their final size.
  ri.Printf(PRINT_ALL, "stitched %d LoD cracks\n", R_StitchAllGrids());
  R_ShareAllGridLodErrors();
  MoveGridsToHunk();
  gridsInZone = false;
  ri.Printf(PRINT_ALL, "...loaded %d faces, %i meshes, %i trisurfs, %i flares %i foliage\n", counts.faces,
            counts.meshes, counts.trisurfs, counts.flares, counts.foliage);
}
