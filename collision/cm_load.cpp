// Collision map loading: the BSP lumps into cm, the temporary box model and
// the small model queries.
//
// A map is outside input: every offset, count and index read from the file
// is checked before use, and a bad map is a drop error.
#include "collision/cm_bsp.h"
#include "collision/cm_local.h"
#include "core/common.h"
#include "core/files.h"
#include "core/mathlib.h"
#include "core/md4.h"
#include "core/memory.h"
#include "core/strings.h"

#include <climits>
#include <cstring>

// Builds the collision map in the global cm from a BSP file image and answers queries about its
// models, leaves and entity text. Control goes from CM_LoadMap or CM_LoadMapFromBuffer through
// CM_BeginLoad, which may keep the current map, to CM_LoadLumps, which runs the lump loaders in a
// fixed order because later ones check indexes against counts set by earlier ones. Some arrays get
// spare rows past the map's own counts; CM_InitBoxHull turns these into a box brush that
// CM_TempBoxModel reshapes on demand. Errors leave as exceptions, so a failed load clears cm
// before the error travels on.
clipMap_t cm;
cvar_t *cm_noAreas;
cvar_t *cm_noCurves;
cvar_t *cm_playerCurveClip;
cvar_t *cm_optimize;

// Kept outside cm, but its leaf indexes an entry of cm.leafbrushes, so it is only usable for box
// traces once a map is loaded.
cmodel_t box_model;
plane_t *box_planes;
cmBrush_t *box_brush;

// Remembered so that a client load that reuses the current map can still report a checksum without
// reading the file.
static int cm_lastChecksum;

// Nodes deeper than this are refused: the tree walks recurse once per level.
enum { MAX_CM_TREE_DEPTH = 1024 };

namespace {

// State of one load. The file image is borrowed from the caller, while the header is a copy and so
// can be read without regard to the image's alignment.
struct cmLoad_t {
  const char *name;
  const byte *base;
  int length;
  bspHeader_t header;
  // extra leaf-brush and leaf-surface entries for the inline models' leaves
  int modelLeafBrushes;
  int modelLeafSurfaces;
};

const bspLumpEntry_t &CMod_Lump(const cmLoad_t &l, int lump) { return l.header.lumps[lump]; }

// Row count of a lump; a length that is not a multiple of the row is the
// given drop error.
int CMod_LumpRows(const cmLoad_t &l, int lump, int rowSize, const char *funny) {
  const bspLumpEntry_t &e = CMod_Lump(l, lump);
  // The length is already known to be zero or more from CMod_CheckHeader. An empty lump passes and
  // gives 0 rows; 100 bytes of 12-byte rows leave 4 over and raise the error.
  if (e.filelen % rowSize) Com_RaiseError(ERRK_DROP, "%s", funny);
  return e.filelen / rowSize;
}

template <class T>
T CMod_Row(const cmLoad_t &l, int lump, int index) {
  T row;
  // Copied out bytewise because a lump may start at any offset, aligned or not. The index is not
  // checked here; callers must keep it below the lump's row count.
  memcpy(&row, l.base + CMod_Lump(l, lump).fileofs + (size_t)index * sizeof(T), sizeof(T));
  return row;
}

// Zero-filled hunk array; sizes come from checked counts, the limit only
// keeps the byte count inside an int.
template <class T>
T *CMod_HunkArray(int64_t count) {
  // The product is formed in 64 bits, so a large count reaches the limit test instead of wrapping
  // to a small allocation.
  int64_t bytes = count * (int64_t)sizeof(T);
  if (count < 0 || bytes > INT_MAX / 2) Com_RaiseError(ERRK_DROP, "CM_LoadMap: map arrays too large");
  return static_cast<T *>(Hunk_Alloc((int)bytes));
}

void CMod_CheckHeader(cmLoad_t &l) {
  if (l.length < (int)sizeof(bspHeader_t))
    Com_RaiseError(ERRK_DROP, "CM_LoadMap: %s is too short for a map header", l.name);
  memcpy(&l.header, l.base, sizeof(l.header));
  if (l.header.version != BSP_VERSION)
    Com_RaiseError(ERRK_DROP, "CM_LoadMap: %s has wrong version number (%i should be %i)", l.name,
                   l.header.version, BSP_VERSION);
  for (int i = 0; i < HEADER_LUMPS; i++) {
    const bspLumpEntry_t &e = l.header.lumps[i];
    // The sum is widened first: an offset of 2147483000 plus a length of 1000 would overflow an
    // int and could pass as negative.
    if (e.fileofs < 0 || e.filelen < 0 || (int64_t)e.fileofs + e.filelen > l.length)
      Com_RaiseError(ERRK_DROP, "CM_LoadMap: lump %i of %s lies outside the file", i, l.name);
  }
}

// Room the inline models' own leaves need in the leaf-brush and
// leaf-surface arrays (the model rows are checked again when loaded).
void CMod_CountModelLeafEntries(cmLoad_t &l) {
  // Plain division is enough for this estimate, since CMod_LoadSubmodels later refuses a lump with
  // a partial row or more than MAX_SUBMODELS rows.
  int rows = CMod_Lump(l, LUMP_MODELS).filelen / (int)sizeof(bspModel_t);
  if (rows > MAX_SUBMODELS) rows = MAX_SUBMODELS;
  int64_t brushes = 0, surfaces = 0;
  int brushRows = CMod_Lump(l, LUMP_BRUSHES).filelen / (int)sizeof(bspBrush_t);
  int surfaceRows = CMod_Lump(l, LUMP_SURFACES).filelen / (int)sizeof(bspSurface_t);
  // Model 0 is the world and gets no list of its own, so counting starts at 1, as the filling loop
  // in CMod_LoadSubmodels effectively does.
  for (int i = 1; i < rows; i++) {
    bspModel_t m = CMod_Row<bspModel_t>(l, LUMP_MODELS, i);
    // Capping at the lump's row count keeps a wild number from inflating the allocation: 5000
    // brushes in a map with 300 count as 300. The cap cannot leave a valid model short, because a
    // model naming more brushes than exist is refused when loaded.
    if (m.numBrushes > 0) brushes += m.numBrushes < brushRows ? m.numBrushes : brushRows;
    if (m.numSurfaces > 0) surfaces += m.numSurfaces < surfaceRows ? m.numSurfaces : surfaceRows;
  }
  if (brushes > INT_MAX / 8 || surfaces > INT_MAX / 8)
    Com_RaiseError(ERRK_DROP, "CMod_LoadSubmodels: too many model brushes in %s", l.name);
  l.modelLeafBrushes = (int)brushes;
  l.modelLeafSurfaces = (int)surfaces;
}

void CMod_LoadShaders(const cmLoad_t &l) {
  int count = CMod_LumpRows(l, LUMP_SHADERS, sizeof(bspShader_t), "CMod_LoadShaders: funny lump size");
  if (count < 1) Com_RaiseError(ERRK_DROP, "Map with no shaders");
  cm.shaders = CMod_HunkArray<cmShader_t>(count);
  cm.numShaders = count;
  static_assert(sizeof(cmShader_t) == sizeof(bspShader_t), "shader rows are kept as read");
  // The lump can be copied in one go only while both structs have the same layout; the assertion
  // above catches a change of size, though not a reordering of fields.
  memcpy(cm.shaders, l.base + CMod_Lump(l, LUMP_SHADERS).fileofs, (size_t)count * sizeof(cmShader_t));
}

// The brush and surface ranges are stored unchecked because the arrays they index are not loaded
// yet; CMod_CheckLeafs tests them at the end.
void CMod_LoadLeafs(const cmLoad_t &l) {
  int count = CMod_LumpRows(l, LUMP_LEAFS, sizeof(bspLeaf_t), "MOD_LoadBmodel: funny lump size");
  if (count < 1) Com_RaiseError(ERRK_DROP, "Map with no leafs");
  cm.leafs = CMod_HunkArray<cmLeaf_t>((int64_t)count + 2);
  cm.numLeafs = count;
  for (int i = 0; i < count; i++) {
    bspLeaf_t in = CMod_Row<bspLeaf_t>(l, LUMP_LEAFS, i);
    // clusters and areas are numbered densely, so a number is below the leaf count
    if (in.cluster < -1 || in.cluster >= count)
      Com_RaiseError(ERRK_DROP, "CMod_LoadLeafs: bad cluster number %i in %s", in.cluster, l.name);
    if (in.area < -1 || in.area >= count)
      Com_RaiseError(ERRK_DROP, "CMod_LoadLeafs: bad area number %i in %s", in.area, l.name);
    cmLeaf_t &out = cm.leafs[i];
    out.cluster = in.cluster;
    out.area = in.area;
    out.firstLeafBrush = in.firstLeafBrush;
    out.numLeafBrushes = in.numLeafBrushes;
    out.firstLeafSurface = in.firstLeafSurface;
    out.numLeafSurfaces = in.numLeafSurfaces;
    // The count is the highest number plus one, so clusters -1, 0 and 4 give 5. This relies on
    // CM_ClearMap having zeroed it, and a visibility lump later replaces the value.
    if (out.cluster >= cm.numClusters) cm.numClusters = out.cluster + 1;
    if (out.area >= cm.numAreas) cm.numAreas = out.area + 1;
  }
  if (cm.numAreas > MAX_CM_AREAS)
    Com_RaiseError(ERRK_DROP, "CMod_LoadLeafs: too many areas (%i) in %s", cm.numAreas, l.name);
  cm.areas = CMod_HunkArray<cmArea_t>(cm.numAreas);
  // A square table with one int for each ordered pair of areas. The area limit is tested first
  // because the size grows with the square: 100 areas need 10000 entries.
  cm.areaPortals = CMod_HunkArray<int>((int64_t)cm.numAreas * cm.numAreas);
}

// Brush numbers are copied as read; they can't be checked until CMod_LoadBrushes has set the brush
// count.
void CMod_LoadLeafBrushes(const cmLoad_t &l) {
  int count = CMod_LumpRows(l, LUMP_LEAFBRUSHES, 4, "MOD_LoadBmodel: funny lump size");
  // one extra entry for the box model, then the inline models' lists
  cm.leafbrushes = CMod_HunkArray<int>((int64_t)count + 1 + l.modelLeafBrushes);
  // The count covers the map's own entries only. Entry numLeafBrushes belongs to the box model and
  // the inline models' lists start one later, so raising this count would break both.
  cm.numLeafBrushes = count;
  memcpy(cm.leafbrushes, l.base + CMod_Lump(l, LUMP_LEAFBRUSHES).fileofs, (size_t)count * 4);
}

void CMod_LoadLeafSurfaces(const cmLoad_t &l) {
  int count = CMod_LumpRows(l, LUMP_LEAFSURFACES, 4, "MOD_LoadBmodel: funny lump size");
  cm.leafsurfaces = CMod_HunkArray<int>((int64_t)count + l.modelLeafSurfaces);
  cm.numLeafSurfaces = count;
  memcpy(cm.leafsurfaces, l.base + CMod_Lump(l, LUMP_LEAFSURFACES).fileofs, (size_t)count * 4);
}

// Only an exact positive unit component counts as axial here, so a normal of (-1, 0, 0) is classed
// as non-axial. The sign bits are derived from the same normal and must be set after it is filled
// in.
void CMod_SetPlaneType(plane_t *p) {
  if (p->normal[0] == 1.0f) p->type = PLANE_X;
  else if (p->normal[1] == 1.0f) p->type = PLANE_Y;
  else if (p->normal[2] == 1.0f) p->type = PLANE_Z;
  else if (p->normal[0] == 0.0f && p->normal[1] == 0.0f && p->normal[2] == 0.0f) p->type = 4;
  else p->type = PLANE_NON_AXIAL;
  Plane_SetSignBits(p);
}

void CMod_LoadPlanes(const cmLoad_t &l) {
  int count = CMod_LumpRows(l, LUMP_PLANES, sizeof(bspPlane_t), "MOD_LoadBmodel: funny lump size");
  if (count < 1) Com_RaiseError(ERRK_DROP, "Map with no planes");
  // The 12 spare planes are for the box model: two planes for each of its six sides, one facing
  // each way.
  cm.planes = CMod_HunkArray<plane_t>((int64_t)count + 12);
  cm.numPlanes = count;
  for (int i = 0; i < count; i++) {
    bspPlane_t in = CMod_Row<bspPlane_t>(l, LUMP_PLANES, i);
    plane_t *out = &cm.planes[i];
    for (int j = 0; j < 3; j++) out->normal[j] = in.normal[j];
    out->dist = in.dist;
    CMod_SetPlaneType(out);
  }
}

void CMod_LoadBrushSides(const cmLoad_t &l) {
  int count = CMod_LumpRows(l, LUMP_BRUSHSIDES, sizeof(bspBrushSide_t), "MOD_LoadBmodel: funny lump size");
  // Six spare sides for the box model, outside the count that brush ranges are checked against.
  cm.brushsides = CMod_HunkArray<cmBrushSide_t>((int64_t)count + 6);
  cm.numBrushSides = count;
  for (int i = 0; i < count; i++) {
    bspBrushSide_t in = CMod_Row<bspBrushSide_t>(l, LUMP_BRUSHSIDES, i);
    if (in.planeNum < 0 || in.planeNum >= cm.numPlanes)
      Com_RaiseError(ERRK_DROP, "CMod_LoadBrushSides: bad planeNum: %i in %s", in.planeNum, l.name);
    if (in.shaderNum < 0 || in.shaderNum >= cm.numShaders)
      Com_RaiseError(ERRK_DROP, "CMod_LoadBrushSides: bad shaderNum: %i", in.shaderNum);
    cmBrushSide_t &out = cm.brushsides[i];
    // Sides point straight into cm.planes, so the planes must be loaded first and must not move
    // while the map is in use.
    out.plane = &cm.planes[in.planeNum];
    out.shaderNum = in.shaderNum;
    out.surfaceFlags = cm.shaders[in.shaderNum].surfaceFlags;
  }
}

void CMod_LoadBrushes(const cmLoad_t &l) {
  int count = CMod_LumpRows(l, LUMP_BRUSHES, sizeof(bspBrush_t), "MOD_LoadBmodel: funny lump size");
  // The spare brush becomes box_brush, and its number is numBrushes.
  cm.brushes = CMod_HunkArray<cmBrush_t>((int64_t)count + 1);
  cm.numBrushes = count;
  for (int i = 0; i < count; i++) {
    bspBrush_t in = CMod_Row<bspBrush_t>(l, LUMP_BRUSHES, i);
    if (in.firstSide < 0 || in.numSides < 0 || (int64_t)in.firstSide + in.numSides > cm.numBrushSides)
      Com_RaiseError(ERRK_DROP, "CMod_LoadBrushes: bad side range %i+%i in %s", in.firstSide,
                     in.numSides, l.name);
    // the bounds come from the six axial sides; a brush without sides has none
    if (in.numSides > 0 && in.numSides < 6)
      Com_RaiseError(ERRK_DROP, "CMod_LoadBrushes: brush %i has %i sides in %s", i, in.numSides, l.name);
    if (in.shaderNum < 0 || in.shaderNum >= cm.numShaders)
      Com_RaiseError(ERRK_DROP, "CMod_LoadBrushes: bad shaderNum: %i", in.shaderNum);
    cmBrush_t &out = cm.brushes[i];
    out.sides = &cm.brushsides[in.firstSide];
    out.numsides = in.numSides;
    out.shaderNum = in.shaderNum;
    out.contents = cm.shaders[in.shaderNum].contents;
    if (out.numsides) {
      for (int j = 0; j < 3; j++) {
        // The lower side faces the negative axis, so its distance is the negated minimum. For a
        // brush from x = -16 to 48, side 0 has distance 16 and gives -16, and side 1 has distance
        // 48 and gives 48.
        out.bounds[0][j] = -out.sides[j * 2].plane->dist;
        out.bounds[1][j] = out.sides[j * 2 + 1].plane->dist;
      }
    }
  }
}

void CMod_LoadSubmodels(const cmLoad_t &l) {
  int count = CMod_LumpRows(l, LUMP_MODELS, sizeof(bspModel_t), "CMod_LoadSubmodels: funny lump size");
  if (count < 1) Com_RaiseError(ERRK_DROP, "Map with no models");
  if (count > MAX_SUBMODELS) Com_RaiseError(ERRK_DROP, "MAX_SUBMODELS exceeded");
  // Taken from the lump itself because cm.numSurfaces is not set until CMod_LoadPatches runs.
  int surfaceRows = CMod_Lump(l, LUMP_SURFACES).filelen / (int)sizeof(bspSurface_t);
  cm.cmodels = CMod_HunkArray<cmodel_t>(count);
  cm.numSubModels = count;

  // inline models' lists follow the box model's entry
  int nextBrush = cm.numLeafBrushes + 1;
  int nextSurface = cm.numLeafSurfaces;
  for (int i = 0; i < count; i++) {
    bspModel_t in = CMod_Row<bspModel_t>(l, LUMP_MODELS, i);
    cmodel_t *out = &cm.cmodels[i];
    for (int j = 0; j < 3; j++) {
      // Bounds are widened by one unit on each side, so CM_ModelBounds reports an inline model
      // from 0 to 64 as -1 to 65.
      out->mins[j] = in.mins[j] - 1;
      out->maxs[j] = in.maxs[j] + 1;
    }
    if (i == 0) continue;  // the world is traced through the node tree

    if (in.firstBrush < 0 || in.numBrushes < 0 || (int64_t)in.firstBrush + in.numBrushes > cm.numBrushes)
      Com_RaiseError(ERRK_DROP, "CMod_LoadSubmodels: bad brush range in model %i of %s", i, l.name);
    if (in.firstSurface < 0 || in.numSurfaces < 0 ||
        (int64_t)in.firstSurface + in.numSurfaces > surfaceRows)
      Com_RaiseError(ERRK_DROP, "CMod_LoadSubmodels: bad surface range in model %i of %s", i, l.name);

    out->leaf.numLeafBrushes = in.numBrushes;
    out->leaf.firstLeafBrush = nextBrush;
    // Model brushes are one consecutive run, written out as a leaf list so that a model can be
    // handled like a leaf: first brush 40 with 3 brushes stores 40, 41, 42.
    // CMod_CountModelLeafEntries reserved the room.
    for (int j = 0; j < in.numBrushes; j++) cm.leafbrushes[nextBrush++] = in.firstBrush + j;
    out->leaf.numLeafSurfaces = in.numSurfaces;
    out->leaf.firstLeafSurface = nextSurface;
    for (int j = 0; j < in.numSurfaces; j++) cm.leafsurfaces[nextSurface++] = in.firstSurface + j;
  }
}

void CMod_LoadNodes(const cmLoad_t &l) {
  int count = CMod_LumpRows(l, LUMP_NODES, sizeof(bspNode_t), "MOD_LoadBmodel: funny lump size");
  if (count < 1) Com_RaiseError(ERRK_DROP, "Map has no nodes");
  cm.nodes = CMod_HunkArray<cmNode_t>(count);
  cm.numNodes = count;

  // The walks recurse down the tree: every node below the root must have a
  // single parent with a lower number (no cycles, no shared subtrees), and
  // the depth is bounded.
  int *depth = static_cast<int *>(Hunk_AllocateTempMemory(count * (int)sizeof(int)));
  memset(depth, 0, (size_t)count * sizeof(int));
  depth[0] = 1;
  for (int i = 0; i < count; i++) {
    bspNode_t in = CMod_Row<bspNode_t>(l, LUMP_NODES, i);
    cmNode_t &out = cm.nodes[i];
    if (in.planeNum < 0 || in.planeNum >= cm.numPlanes) {
      Hunk_FreeTempMemory(depth);
      Com_RaiseError(ERRK_DROP, "CMod_LoadNodes: bad planeNum: %i in %s", in.planeNum, l.name);
    }
    out.plane = &cm.planes[in.planeNum];
    for (int j = 0; j < 2; j++) {
      int child = in.children[j];
      out.children[j] = child;
      bool bad;
      if (child < 0) {
        // Child -1 is leaf 0 and child -5 is leaf 4, so the leaf count must already be known.
        bad = -1 - (int64_t)child >= cm.numLeafs;
      } else {
        // Children must have higher numbers than their parent. That rules out cycles, and it also
        // means a node's depth is final by the time the loop gets to it.
        bad = child <= i || child >= count;
        if (!bad && depth[i]) {  // nodes the root does not reach are never walked
          // A depth already set means a second parent, or the same node given as both children. A
          // node at depth 1024 may still have leaves below it, but no further nodes.
          bad = depth[child] != 0 || depth[i] >= MAX_CM_TREE_DEPTH;
          if (!bad) depth[child] = depth[i] + 1;
        }
      }
      if (bad) {
        Hunk_FreeTempMemory(depth);
        Com_RaiseError(ERRK_DROP, "CMod_LoadNodes: bad child %i of node %i in %s", child, i, l.name);
      }
    }
  }
  Hunk_FreeTempMemory(depth);
}

void CMod_LoadEntityString(const cmLoad_t &l) {
  const bspLumpEntry_t &e = CMod_Lump(l, LUMP_ENTITIES);
  // one more byte keeps the text terminated whatever the file holds
  cm.entityString = CMod_HunkArray<char>((int64_t)e.filelen + 1);
  cm.numEntityChars = e.filelen;
  memcpy(cm.entityString, l.base + e.fileofs, (size_t)e.filelen);
}

void CMod_LoadVisibility(const cmLoad_t &l) {
  const bspLumpEntry_t &e = CMod_Lump(l, LUMP_VISIBILITY);
  // Without visibility data one row of set bits serves for the whole map, so nothing is hidden,
  // and vised stays 0. The row size is rounded up to a multiple of 32: 40 clusters give 64 bytes.
  if (!e.filelen) {
    cm.clusterBytes = (cm.numClusters + 31) & ~31;
    cm.visibility = CMod_HunkArray<byte>(cm.clusterBytes);
    memset(cm.visibility, 0xff, (size_t)cm.clusterBytes);
    return;
  }
  if (e.filelen < 8) Com_RaiseError(ERRK_DROP, "CMod_LoadVisibility: truncated lump in %s", l.name);
  int32_t head[2];
  memcpy(head, l.base + e.fileofs, sizeof(head));
  int len = e.filelen - 8;
  // The lump starts with the cluster count and the bytes per row. The rows must fit in what
  // follows, and each needs a bit per cluster, so 20 clusters need at least 3 bytes.
  if (head[0] < 0 || head[1] < 0 || (int64_t)head[0] * head[1] > len || head[1] < (head[0] + 7) / 8)
    Com_RaiseError(ERRK_DROP, "CMod_LoadVisibility: bad cluster count %i or row size %i in %s",
                   head[0], head[1], l.name);
  // The leaves were numbered before this count was known, so each is compared with it now;
  // otherwise a leaf could select a row past the end of the table. Cluster -1 passes.
  for (int i = 0; i < cm.numLeafs; i++)
    if (cm.leafs[i].cluster >= head[0])
      Com_RaiseError(ERRK_DROP, "CMod_LoadVisibility: leaf cluster %i out of range in %s",
                     cm.leafs[i].cluster, l.name);
  cm.vised = 1;
  cm.numClusters = head[0];
  cm.clusterBytes = head[1];
  cm.visibility = CMod_HunkArray<byte>(len);
  memcpy(cm.visibility, l.base + e.fileofs + 8, (size_t)len);
}

void CMod_LoadPatches(const cmLoad_t &l) {
  int count = CMod_LumpRows(l, LUMP_SURFACES, sizeof(bspSurface_t), "MOD_LoadBmodel: funny lump size");
  int numVerts = CMod_LumpRows(l, LUMP_DRAWVERTS, sizeof(bspDrawVert_t), "MOD_LoadBmodel: funny lump size");
  cm.numSurfaces = count;
  // One pointer per surface in the file, so leaf-surface numbers index it directly. Surfaces that
  // are not patches keep the null from the zero fill, and users must test for it.
  cm.surfaces = CMod_HunkArray<cmPatch_t *>(count);

  // A shared work buffer, overwritten for each patch and kept off the stack; it makes this loader
  // unfit for two loads at once.
  static vector3_t points[MAX_PATCH_VERTS];
  for (int i = 0; i < count; i++) {
    bspSurface_t in = CMod_Row<bspSurface_t>(l, LUMP_SURFACES, i);
    if (in.surfaceType != BSPSURF_PATCH) continue;
    cmPatch_t *patch = CMod_HunkArray<cmPatch_t>(1);
    cm.surfaces[i] = patch;

    // Multiplied in 64 bits so that huge dimensions cannot wrap to a small number and slip under
    // the limit of the points buffer.
    int64_t n = (int64_t)in.patchWidth * in.patchHeight;
    if (n > MAX_PATCH_VERTS) Com_RaiseError(ERRK_DROP, "ParseMesh: MAX_PATCH_VERTS");
    if (in.patchWidth > 0 && in.patchHeight > 0) {
      if (in.firstVert < 0 || in.firstVert + n > numVerts)
        Com_RaiseError(ERRK_DROP, "CMod_LoadPatches: bad vertex range in surface %i of %s", i, l.name);
      for (int j = 0; j < n; j++) {
        bspDrawVert_t v = CMod_Row<bspDrawVert_t>(l, LUMP_DRAWVERTS, in.firstVert + j);
        points[j][0] = v.xyz[0];
        points[j][1] = v.xyz[1];
        points[j][2] = v.xyz[2];
      }
    }
    if (in.shaderNum < 0 || in.shaderNum >= cm.numShaders)
      Com_RaiseError(ERRK_DROP, "CMod_LoadPatches: bad shaderNum: %i in %s", in.shaderNum, l.name);
    patch->contents = cm.shaders[in.shaderNum].contents;
    patch->surfaceFlags = cm.shaders[in.shaderNum].surfaceFlags;
    patch->pc = CM_GeneratePatchFacets(in.patchWidth, in.patchHeight, points, 1);
  }
}

// Leaf lists and their entries against the arrays they index.
void CMod_CheckLeafs(const cmLoad_t &l) {
  // Runs last because it needs the final brush and surface counts. The inline models' entries lie
  // past the counts used here; they were built from ranges that CMod_LoadSubmodels had already
  // checked.
  for (int i = 0; i < cm.numLeafs; i++) {
    const cmLeaf_t &leaf = cm.leafs[i];
    if (leaf.firstLeafBrush < 0 || leaf.numLeafBrushes < 0 ||
        (int64_t)leaf.firstLeafBrush + leaf.numLeafBrushes > cm.numLeafBrushes)
      Com_RaiseError(ERRK_DROP, "CMod_LoadLeafs: bad leaf brush range in leaf %i of %s", i, l.name);
    if (leaf.firstLeafSurface < 0 || leaf.numLeafSurfaces < 0 ||
        (int64_t)leaf.firstLeafSurface + leaf.numLeafSurfaces > cm.numLeafSurfaces)
      Com_RaiseError(ERRK_DROP, "CMod_LoadLeafs: bad leaf surface range in leaf %i of %s", i, l.name);
  }
  for (int i = 0; i < cm.numLeafBrushes; i++)
    if (cm.leafbrushes[i] < 0 || cm.leafbrushes[i] >= cm.numBrushes)
      Com_RaiseError(ERRK_DROP, "CMod_LoadLeafBrushes: bad brush number %i in %s", cm.leafbrushes[i], l.name);
  for (int i = 0; i < cm.numLeafSurfaces; i++)
    if (cm.leafsurfaces[i] < 0 || cm.leafsurfaces[i] >= cm.numSurfaces)
      Com_RaiseError(ERRK_DROP, "CMod_LoadLeafSurfaces: bad surface number %i in %s",
                     cm.leafsurfaces[i], l.name);
}

// The temporary box model in the spare rows after the map's own.
void CM_InitBoxHull(void) {
  // Must run after the loaders, since the map's counts tell where the spare rows begin.
  box_planes = &cm.planes[cm.numPlanes];
  box_brush = &cm.brushes[cm.numBrushes];
  box_brush->numsides = 6;
  box_brush->sides = &cm.brushsides[cm.numBrushSides];
  box_brush->contents = CONTENTS_BODY;
  box_brush->shaderNum = 0;

  box_model.leaf.numLeafBrushes = 1;
  box_model.leaf.firstLeafBrush = cm.numLeafBrushes;
  box_model.leaf.numLeafSurfaces = 0;
  box_model.leaf.firstLeafSurface = 0;
  // The spare leaf-brush entry names the spare brush, which lets a trace reach the box through an
  // ordinary leaf list.
  cm.leafbrushes[cm.numLeafBrushes] = cm.numBrushes;

  for (int i = 0; i < 6; i++) {
    int side = i & 1;
    cmBrushSide_t *s = &cm.brushsides[cm.numBrushSides + i];
    // Picks the outward plane of each pair: sides 0 to 5 use planes 0, 3, 4, 7, 8 and 11, facing
    // +x, -x, +y, -y, +z, -z. This differs from the order in map brushes, but the box's bounds are
    // set directly and not taken from its sides.
    s->plane = &cm.planes[cm.numPlanes + i * 2 + side];
    s->surfaceFlags = 0;
    s->shaderNum = 0;

    plane_t *p = &box_planes[i * 2];
    p->type = (byte)(i >> 1);
    p->signbits = 0;
    Vec3_Clear(p->normal);
    p->normal[i >> 1] = 1;

    p = &box_planes[i * 2 + 1];
    // The reversed plane of each pair. Types 3 to 5 mark the negative axes, and signbits has the
    // bit of the negative component, so -z gets type 5 and signbits 4.
    p->type = (byte)(3 + (i >> 1));
    Vec3_Clear(p->normal);
    p->normal[i >> 1] = -1;
    p->signbits = (byte)(1 << (i >> 1));
  }
}

void CM_RegisterCvars(void) {
  cm_noAreas = Cvar_Get("cm_noAreas", "0", CVF_CHEAT);
  cm_noCurves = Cvar_Get("cm_noCurves", "0", CVF_CHEAT);
  cm_playerCurveClip = Cvar_Get("cm_playerCurveClip", "1", CVF_ARCHIVE | CVF_CHEAT);
  cm_optimize = Cvar_Get("cm_optimize", "1", CVF_CHEAT);
}

// Checks the name; true when the map is already loaded, else clears the old one.
bool CM_BeginLoad(const char *name, int clientLoad, int *checksum) {
  if (!name || !name[0]) Com_RaiseError(ERRK_DROP, "CM_LoadMap: NULL name");
  CM_RegisterCvars();
  Com_DevPrint("CM_LoadMap( %s, %i )\n", name, clientLoad);
  // cm.name is set only by a completed load with clientLoad 0, so this lets a client share the map
  // a server in the same process has loaded. A map loaded with clientLoad set leaves the name
  // empty and is read again next time.
  if (!strcmp(cm.name, name) && clientLoad) {
    if (checksum) *checksum = cm_lastChecksum;
    return true;
  }
  CM_ClearMap();
  return false;
}

void CM_LoadLumps(const char *name, const void *buffer, int length, int clientLoad, int *checksum) {
  // Taken over the whole image before any parsing, so the caller has the checksum even when the
  // load then fails.
  cm_lastChecksum = Com_BlockChecksum(buffer, length);
  if (checksum) *checksum = cm_lastChecksum;

  cmLoad_t l = {};
  l.name = name;
  l.base = static_cast<const byte *>(buffer);
  l.length = length;
  try {
    // The order matters: the header check makes the lump ranges usable, shaders and planes come
    // before brush sides, sides before brushes, brushes before models, and leaves before nodes and
    // visibility.
    CMod_CheckHeader(l);
    CMod_CountModelLeafEntries(l);
    CMod_LoadShaders(l);
    CMod_LoadLeafs(l);
    CMod_LoadLeafBrushes(l);
    CMod_LoadLeafSurfaces(l);
    CMod_LoadPlanes(l);
    CMod_LoadBrushSides(l);
    CMod_LoadBrushes(l);
    CMod_LoadSubmodels(l);
    CMod_LoadNodes(l);
    CMod_LoadEntityString(l);
    CMod_LoadVisibility(l);
    CMod_LoadPatches(l);
    CMod_CheckLeafs(l);
  } catch (...) {
    CM_ClearMap();  // no half-loaded map stays behind
    throw;
  }
  CM_InitBoxHull();
  CM_FloodAreaConnections();
  // Set last, so a name in cm stands for a map that loaded completely.
  if (!clientLoad) Xs_strncpyz(cm.name, name, sizeof(cm.name));
}

}  // namespace

void CM_LoadMap(const char *name, int clientLoad, int *checksum) {
  if (CM_BeginLoad(name, clientLoad, checksum)) return;
  void *buf = nullptr;
  int length = FS_ReadFile(name, &buf);
  if (!buf) Com_RaiseError(ERRK_DROP, "Couldn't load %s", name);
  try {
    CM_LoadLumps(name, buf, length, clientLoad, checksum);
  } catch (...) {
    // The error passes through here as an exception, so the file buffer has to be released before
    // it goes on.
    FS_FreeFile(buf);
    throw;
  }
  FS_FreeFile(buf);
}

void CM_LoadMapFromBuffer(const char *name, const void *buffer, int length, int clientLoad,
                          int *checksum) {
  if (CM_BeginLoad(name, clientLoad, checksum)) return;
  // Tested after CM_BeginLoad, so a bad buffer still costs the old map. A client load that reuses
  // the current map never looks at the buffer.
  if (!buffer || length < 0) Com_RaiseError(ERRK_DROP, "Couldn't load %s", name);
  // The buffer stays the caller's. The loaders copy what they keep, so cm holds no pointers into
  // it afterwards.
  CM_LoadLumps(name, buffer, length, clientLoad, checksum);
}

// Drops the pointers without freeing the hunk memory behind them. With the box pointers null,
// CM_TempBoxModel sets only the model's bounds, and CM_SetTempBoxModelContents does nothing.
void CM_ClearMap(void) {
  memset(&cm, 0, sizeof(cm));
  memset(&box_model, 0, sizeof(box_model));
  box_planes = nullptr;
  box_brush = nullptr;
  CM_ClearDebugPatch();
}

// ---------------------------------------------------------- model queries

clipHandle_t CM_InlineModel(int index) {
  // 510 and 511 always name the temporary capsule and box models
  if (index < 0 || index >= cm.numSubModels || index == CAPSULE_MODEL_HANDLE ||
      index == BOX_MODEL_HANDLE)
    Com_RaiseError(ERRK_DROP, "CM_InlineModel: bad number");
  // The handle is the model index itself, so handle 0 is the world.
  return index;
}

int CM_NumInlineModels(void) { return cm.numSubModels; }

// Gives an empty string when no map is loaded, so callers need no null test.
const char *CM_EntityString(void) { return cm.entityString ? cm.entityString : ""; }

int CM_LeafCluster(int leafnum) {
  if (leafnum < 0 || leafnum >= cm.numLeafs) Com_RaiseError(ERRK_DROP, "CM_LeafCluster: bad number");
  return cm.leafs[leafnum].cluster;
}

int CM_LeafArea(int leafnum) {
  if (leafnum < 0 || leafnum >= cm.numLeafs) Com_RaiseError(ERRK_DROP, "CM_LeafArea: bad number");
  return cm.leafs[leafnum].area;
}

cmodel_t *CM_ClipHandleToModel(clipHandle_t handle) {
  if (handle < 0) Com_RaiseError(ERRK_DROP, "CM_ClipHandleToModel: bad handle %i", handle);
  // Both reserved handles share box_model and are tested before the map's models, so they win even
  // in a map with that many models.
  if (handle == CAPSULE_MODEL_HANDLE || handle == BOX_MODEL_HANDLE) return &box_model;
  if (handle < cm.numSubModels) return &cm.cmodels[handle];
  if (handle < MAX_SUBMODELS)
    Com_RaiseError(ERRK_DROP, "CM_ClipHandleToModel: bad handle %i < %i < %i", cm.numSubModels, handle,
                   MAX_SUBMODELS);
  Com_RaiseError(ERRK_DROP, "CM_ClipHandleToModel: bad handle %i", handle);
}

void CM_ModelBounds(clipHandle_t model, vector3_t mins, vector3_t maxs) {
  cmodel_t *cmod = CM_ClipHandleToModel(model);
  Vec3_Copy(cmod->mins, mins);
  Vec3_Copy(cmod->maxs, maxs);
}

// There is a single temporary model: each call overwrites the last one, so a handle describes its
// box only until the next call. For a capsule just the bounds are stored, and the brush keeps its
// earlier shape.
clipHandle_t CM_TempBoxModel(const vector3_t mins, const vector3_t maxs, int capsule) {
  Vec3_Copy(mins, box_model.mins);
  Vec3_Copy(maxs, box_model.maxs);
  if (capsule) return CAPSULE_MODEL_HANDLE;
  if (box_planes) {
    for (int a = 0; a < 3; a++) {
      // Four planes per axis, a facing pair at each end. For x from -16 to 48 the distances are
      // 48, -48, -16 and 16; the brush sides use the first (+x at 48) and the last (-x at 16).
      box_planes[4 * a + 0].dist = maxs[a];
      box_planes[4 * a + 1].dist = -maxs[a];
      box_planes[4 * a + 2].dist = mins[a];
      box_planes[4 * a + 3].dist = -mins[a];
    }
    Vec3_Copy(mins, box_brush->bounds[0]);
    Vec3_Copy(maxs, box_brush->bounds[1]);
  }
  return BOX_MODEL_HANDLE;
}

void CM_SetTempBoxModelContents(int contents) {
  // The value stays in force for later boxes until it is changed or a new map load resets it to
  // CONTENTS_BODY.
  if (box_brush) box_brush->contents = contents;
}
