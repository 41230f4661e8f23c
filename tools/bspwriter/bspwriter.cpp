// BSP writer: description calls, lump compilation and serialization.
#include "tools/bspwriter/bspwriter.h"
#include "tools/bspwriter/bw_local.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <tuple>

// ------------------------------------------------------------ description

int BW_AddShader(bwMap_t &map, const char *name, int surfaceFlags, int contents) {
  // A match needs the same name, flags and contents, so one name used with two flag sets gets two
  // rows. Brushes and patches refer to rows by the index returned here.
  for (size_t i = 0; i < map.shaders.size(); i++) {
    const bspShader_t &s = map.shaders[i];
    if (!strncmp(s.shader, name, sizeof(s.shader)) && s.surfaceFlags == surfaceFlags &&
        s.contents == contents)
      return (int)i;
  }
  bspShader_t s;
  // The row is later copied byte for byte into the shader lump, so the bytes after the name must
  // be zero for equal maps to give equal files.
  memset(&s, 0, sizeof(s));
  snprintf(s.shader, sizeof(s.shader), "%s", name);
  s.surfaceFlags = surfaceFlags;
  s.contents = contents;
  map.shaders.push_back(s);
  return (int)map.shaders.size() - 1;
}

// The order -x, +x, -y, +y, -z, +z is relied on by BW_Compile, which reads the brush bounds back
// from these six distances. A minimum is stored negated: mins.x = -16 becomes normal (-1, 0, 0)
// with dist 16, which means -x <= 16.
static std::vector<bwPlane_t> BW_BoxSides(bwVec3_t mins, bwVec3_t maxs) {
  return {
      {{-1, 0, 0}, -mins.x}, {{1, 0, 0}, maxs.x}, {{0, -1, 0}, -mins.y},
      {{0, 1, 0}, maxs.y},   {{0, 0, -1}, -mins.z}, {{0, 0, 1}, maxs.z},
  };
}

int BW_AddBox(bwMap_t &map, bwVec3_t mins, bwVec3_t maxs, int shader, int model) {
  return BW_AddBrush(map, mins, maxs, {}, shader, model);
}

int BW_AddBrush(bwMap_t &map, bwVec3_t mins, bwVec3_t maxs, const std::vector<bwPlane_t> &extra,
                int shader, int model) {
  bwBrush_t b;
  b.sides = BW_BoxSides(mins, maxs);
  // Extra planes must follow the six axial ones, because the bounds are taken from sides 0 to 5 by
  // position.
  b.sides.insert(b.sides.end(), extra.begin(), extra.end());
  b.shader = shader;
  b.model = model;
  map.brushes.push_back(b);
  return (int)map.brushes.size() - 1;
}

// Nothing is checked here. BW_Compile throws if width * height differs from the number of points
// or if the shader or model number is out of range.
int BW_AddPatch(bwMap_t &map, int width, int height, const std::vector<bwVec3_t> &points,
                int shader, int model) {
  bwPatch_t p;
  p.width = width;
  p.height = height;
  p.points = points;
  p.shader = shader;
  p.model = model;
  map.patches.push_back(p);
  return (int)map.patches.size() - 1;
}

void BW_AddRegion(bwMap_t &map, bwVec3_t mins, bwVec3_t maxs, int cluster, int area) {
  bwRegion_t r;
  r.mins = mins;
  r.maxs = maxs;
  r.cluster = cluster;
  r.area = area;
  map.regions.push_back(r);
}

int BW_AddEntity(bwMap_t &map, const std::vector<std::pair<std::string, std::string>> &keys) {
  bwEntity_t e;
  e.keys = keys;
  map.entities.push_back(e);
  return (int)map.entities.size() - 1;
}

// The order of the points picks the side the normal faces. With a = (0,0,0), b = (0,1,0) and c =
// (1,0,0) the normal is (0,0,1), so the points run clockwise seen from outside; swapping b and c
// turns it over.
bwPlane_t BW_PlaneFromPoints(bwVec3_t a, bwVec3_t b, bwVec3_t c) {
  bwVec3_t n = BW_Normalize(BW_Cross(BW_Sub(c, a), BW_Sub(b, a)));
  return {n, BW_Dot(n, a)};
}

// ------------------------------------------------------------ compilation

namespace {

// Copies the memory of the row as it stands, so T must be a plain struct with the exact layout of
// the file, and its unused bytes must be set beforehand.
template <class T>
void BW_Append(std::vector<uint8_t> &lump, const T &row) {
  const uint8_t *p = reinterpret_cast<const uint8_t *>(&row);
  lump.insert(lump.end(), p, p + sizeof(T));
}

// Shares one row between equal planes. The key is the bit pattern of the four floats, so the match
// is exact: 0.0 and -0.0 make separate rows. Rows are only appended, so an index handed out
// earlier stays valid.
struct bwPlaneTable_t {
  std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>, int> index;
  std::vector<bspPlane_t> rows;

  int Find(const bwPlane_t &p) {
    bspPlane_t row;
    // Narrowing to float comes before the lookup, so planes that differ only beyond float
    // precision fall into the same row.
    row.normal[0] = (float)p.normal.x;
    row.normal[1] = (float)p.normal.y;
    row.normal[2] = (float)p.normal.z;
    row.dist = (float)p.dist;
    uint32_t k[4];
    memcpy(k, &row, sizeof(k));
    auto key = std::make_tuple(k[0], k[1], k[2], k[3]);
    auto it = index.find(key);
    if (it != index.end()) return it->second;
    rows.push_back(row);
    index[key] = (int)rows.size() - 1;
    return (int)rows.size() - 1;
  }
};

std::string BW_EntityText(const bwMap_t &map) {
  std::string text = "{\n\"classname\" \"worldspawn\"\n";
  // The classname pair is already written above, so one given in the description is dropped to
  // keep the key from appearing twice.
  for (auto &kv : map.worldspawn.keys)
    if (kv.first != "classname") text += "\"" + kv.first + "\" \"" + kv.second + "\"\n";
  text += "}\n";
  for (auto &e : map.entities) {
    text += "{\n";
    for (auto &kv : e.keys) text += "\"" + kv.first + "\" \"" + kv.second + "\"\n";
    text += "}\n";
  }
  return text;
}

void BW_WriteLightGrid(const bwMap_t &map, const bspModel_t &world, std::vector<uint8_t> &out) {
  double size[3] = {64, 64, 128};
  for (auto &kv : map.worldspawn.keys)
    if (kv.first == "gridsize") sscanf(kv.second.c_str(), "%lf %lf %lf", &size[0], &size[1], &size[2]);
  long count = 1;
  for (int i = 0; i < 3; i++) {
    double lo = size[i] * ceil(world.mins[i] / size[i]);
    double hi = size[i] * floor(world.maxs[i] / size[i]);
    int n = (int)((hi - lo) / size[i] + 1);
    // Leaves the lump empty when no grid multiple falls inside the world on some axis: bounds
    // 10..50 at size 64 give lo 64, hi 0 and n 0. The upper limit stops a tiny grid size from
    // producing a huge lump.
    if (n < 1 || n > 4096) return;
    count *= n;
  }
  if (count > (1 << 22)) return;
  static const uint8_t point[8] = {64, 64, 64, 128, 128, 128, 0, 0};
  for (long i = 0; i < count; i++) out.insert(out.end(), point, point + 8);
}

// One 128 x 128 lightmap: warm pools of light on a dimmer ground, tiled
// so that faces of any size pick up a few of them.
void BW_WriteLightmap(std::vector<uint8_t> &out) {
  for (int y = 0; y < 128; y++) {
    for (int x = 0; x < 128; x++) {
      // Taking x and y modulo 64 makes four pools per image, centred at 32 and 96 on each axis.
      const double dx = (x % 64) - 32, dy = (y % 64) - 32;
      const double d = sqrt(dx * dx + dy * dy) / 45.0;
      // Brightness falls from 255 at a pool's centre to 80 at its rim. A tile corner is about
      // 45.25 texels from the centre, so d passes 1 there and must be cut off, or the square would
      // start to rise again.
      const double v = 80 + 175 * (d > 1 ? 0 : (1 - d) * (1 - d));
      out.push_back((uint8_t)v);
      out.push_back((uint8_t)(v * 0.9));
      out.push_back((uint8_t)(v * 0.75));
    }
  }
}

// The comparisons include equality, so boxes that only share a face count as touching. A flat
// surface at z 64 therefore touches a fog box spanning z 0..64.
bool BW_BoundsTouch(const bwBounds_t &a, const bwBounds_t &b) {
  return a.mins.x <= b.maxs.x && a.maxs.x >= b.mins.x && a.mins.y <= b.maxs.y && a.maxs.y >= b.mins.y &&
         a.mins.z <= b.maxs.z && a.maxs.z >= b.mins.z;
}

}  // namespace

// Checks the description, then builds rows in memory and appends them to the lumps last. The order
// matters: the tree needs the bounds of brushes and surfaces, the node planes need the tree, and
// the light grid needs the finished bounds of model 0.
bwLumps_t BW_Compile(const bwMap_t &mapIn) {
  // The default shader may be added below, so the work is done on a copy and the caller's map
  // stays unchanged.
  bwMap_t map = mapIn;
  bwLumps_t out;
  if (map.shaders.empty()) BW_AddShader(map, "textures/common/default", 0, 1);
  const int numShaders = (int)map.shaders.size();

  int numModels = 1;
  for (auto &b : map.brushes) {
    // These checks come first because the later passes index shaders, sides and the per-model
    // arrays without testing again.
    if (b.shader < 0 || b.shader >= numShaders) throw std::runtime_error("brush shader out of range");
    if (b.sides.size() < 6) throw std::runtime_error("brush with fewer than six sides");
    if (b.model < 0 || b.model >= 1024) throw std::runtime_error("bad brush model number");
    // The highest number used sets the model count, so a map that uses only models 0 and 3 still
    // gets four model rows, two of them empty.
    numModels = std::max(numModels, b.model + 1);
  }
  for (auto &p : map.patches) {
    if (p.shader < 0 || p.shader >= numShaders) throw std::runtime_error("patch shader out of range");
    if (p.width * p.height != (int)p.points.size()) throw std::runtime_error("patch point count");
    if (p.model < 0 || p.model >= 1024) throw std::runtime_error("bad patch model number");
    numModels = std::max(numModels, p.model + 1);
  }

  // Brushes grouped by model, world first.
  std::vector<int> order(map.brushes.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = (int)i;
  // A model row stores its brushes as a first index and a count, so they must be contiguous. The
  // stable sort keeps description order within a model: brushes with models 1, 0, 0 give order 1,
  // 2, 0.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return map.brushes[a].model < map.brushes[b].model; });

  bwPlaneTable_t planes;
  std::vector<bspBrush_t> brushRows;
  std::vector<bspBrushSide_t> sideRows;
  std::vector<bwBounds_t> brushBounds;
  std::vector<int> modelFirstBrush(numModels, 0), modelNumBrushes(numModels, 0);
  for (int k = 0; k < (int)order.size(); k++) {
    const bwBrush_t &b = map.brushes[order[k]];
    if (modelNumBrushes[b.model] == 0) modelFirstBrush[b.model] = k;
    modelNumBrushes[b.model]++;
    bspBrush_t row;
    row.firstSide = (int)sideRows.size();
    row.numSides = (int)b.sides.size();
    row.shaderNum = b.shader;
    brushRows.push_back(row);
    for (auto &s : b.sides) sideRows.push_back({planes.Find(s), b.shader});
    bwBounds_t bb;
    // Sides 0, 2 and 4 hold negated minimums, so the sign is turned back here. Extra planes are
    // ignored, so a cut brush keeps the bounds of its whole box.
    bb.mins = {-b.sides[0].dist, -b.sides[2].dist, -b.sides[4].dist};
    bb.maxs = {b.sides[1].dist, b.sides[3].dist, b.sides[5].dist};
    brushBounds.push_back(bb);
  }

  // Render surfaces: brush faces, then patches, grouped by model.
  std::vector<bspSurface_t> surfRows;
  std::vector<bspDrawVert_t> verts;
  std::vector<int32_t> indexes;
  std::vector<bwBounds_t> surfBounds;
  std::vector<int> modelFirstSurf(numModels, 0), modelNumSurfs(numModels, 0);
  // a surface row whose vertices are the next ones added
  auto newRow = [&](int shader, int type, int numVerts) {
    bspSurface_t row;
    memset(&row, 0, sizeof(row));
    row.shaderNum = shader;
    row.fogNum = -1;
    row.surfaceType = type;
    // Taken from the current size of verts, so the row must be created before its own vertices are
    // pushed.
    row.firstVert = (int)verts.size();
    row.numVerts = numVerts;
    row.lightmapNum = map.lightmaps ? 0 : map.lightmapNum;
    return row;
  };
  // Going model by model keeps the surfaces of each one in a single run, as the model rows
  // require.
  for (int m = 0; m < numModels; m++) {
    modelFirstSurf[m] = (int)surfRows.size();
    for (int k = 0; k < (int)order.size(); k++) {
      const bwBrush_t &b = map.brushes[order[k]];
      // A brush skipped here gets no render surfaces, but its brush and side rows are already
      // written and still take part in the tree and model bounds.
      if (b.model != m || !b.faces || (map.shaders[b.shader].surfaceFlags & 0x80)) continue;
      for (size_t s = 0; s < b.sides.size(); s++) {
        std::vector<bwVec3_t> w = BW_SideWinding(b.sides, (int)s);
        // A side that the other planes cut away entirely leaves no polygon. It gets no surface,
        // though its brush side row remains.
        if (w.size() < 3) continue;
        bspSurface_t row = newRow(b.shader, BSPSURF_PLANAR, (int)w.size());
        row.firstIndex = (int)indexes.size();
        const bwVec3_t &n = b.sides[s].normal;
        row.lightmapVecs[2][0] = (float)n.x;
        row.lightmapVecs[2][1] = (float)n.y;
        row.lightmapVecs[2][2] = (float)n.z;
        bwBounds_t sb = BW_EmptyBounds();
        for (auto &p : w) {
          bspDrawVert_t v;
          memset(&v, 0, sizeof(v));
          v.xyz[0] = (float)p.x;
          v.xyz[1] = (float)p.y;
          v.xyz[2] = (float)p.z;
          // planar texture projection along the dominant axis, 64 units a repeat
          double ax = fabs(n.x), ay = fabs(n.y), az = fabs(n.z);
          // A face along x uses y and z, one along y uses x and z, and one along z uses x and y.
          // On an x-facing wall the point y 128, z 64 gets st (2, -1) and lightmap (0.25, 0.125).
          double s0 = ax >= ay && ax >= az ? p.y : p.x;
          double t0 = az >= ax && az >= ay ? p.y : p.z;
          v.st[0] = (float)(s0 / 64.0);
          v.st[1] = (float)(-t0 / 64.0);
          v.lightmap[0] = (float)(s0 / 512.0);
          v.lightmap[1] = (float)(t0 / 512.0);
          v.normal[0] = (float)n.x;
          v.normal[1] = (float)n.y;
          v.normal[2] = (float)n.z;
          v.color[0] = v.color[1] = v.color[2] = v.color[3] = 255;
          verts.push_back(v);
          BW_AddToBounds(sb, p);
        }
        // Splits the convex polygon into a fan around its first vertex, so four points give 0 1 2
        // and 0 2 3. The numbers are relative to the row's firstVert, not to the whole vertex
        // lump.
        for (int i = 1; i + 1 < (int)w.size(); i++) {
          indexes.push_back(0);
          indexes.push_back(i);
          indexes.push_back(i + 1);
        }
        row.numIndexes = (int)indexes.size() - row.firstIndex;
        surfRows.push_back(row);
        surfBounds.push_back(sb);
      }
    }
    for (auto &p : map.patches) {
      if (p.model != m) continue;
      bspSurface_t row = newRow(p.shader, BSPSURF_PATCH, (int)p.points.size());
      row.patchWidth = p.width;
      row.patchHeight = p.height;
      bwBounds_t sb = BW_EmptyBounds();
      for (size_t i = 0; i < p.points.size(); i++) {
        bspDrawVert_t v;
        memset(&v, 0, sizeof(v));
        v.xyz[0] = (float)p.points[i].x;
        v.xyz[1] = (float)p.points[i].y;
        v.xyz[2] = (float)p.points[i].z;
        // Spreads the texture once over the patch by column and row: width 3 gives 0, 0.5 and 1. A
        // single column or row divides by 1 instead of 0.
        v.st[0] = (float)(i % (size_t)p.width) / (float)(p.width - 1 > 0 ? p.width - 1 : 1);
        v.st[1] = (float)(i / (size_t)p.width) / (float)(p.height - 1 > 0 ? p.height - 1 : 1);
        v.lightmap[0] = v.st[0];
        v.lightmap[1] = v.st[1];
        v.normal[2] = 1;
        v.color[0] = v.color[1] = v.color[2] = v.color[3] = 255;
        verts.push_back(v);
        BW_AddToBounds(sb, p.points[i]);
      }
      // the renderer takes the patch's LOD sphere from lightmap vectors 0 and 1
      float *lo = row.lightmapVecs[0], *hi = row.lightmapVecs[1];
      lo[0] = (float)sb.mins.x, lo[1] = (float)sb.mins.y, lo[2] = (float)sb.mins.z;
      hi[0] = (float)sb.maxs.x, hi[1] = (float)sb.maxs.y, hi[2] = (float)sb.maxs.z;
      row.lightmapVecs[2][2] = 1;
      surfRows.push_back(row);
      surfBounds.push_back(sb);
    }
    modelNumSurfs[m] = (int)surfRows.size() - modelFirstSurf[m];
  }

  // Brushes by their description index; surfaces take the first fog whose
  // box they touch.
  std::vector<int> fileBrush(order.size());
  // Inverts order, since fogs name brushes by description index while the file uses sorted
  // positions. Order 1, 2, 0 gives fileBrush 2, 0, 1.
  for (int k = 0; k < (int)order.size(); k++) fileBrush[order[k]] = k;
  for (size_t i = 0; i < surfRows.size(); i++) {
    for (size_t f = 0; f < map.fogs.size(); f++) {
      const int b = map.fogs[f].brush;
      if (b == -1) continue;  // the global fog: no volume of its own
      if (b < 0 || b >= (int)order.size()) throw std::runtime_error("fog brush out of range");
      if (BW_BoundsTouch(surfBounds[i], brushBounds[fileBrush[b]])) {
        surfRows[i].fogNum = (int)f;
        // The first match wins, so where fog boxes overlap, their order in the description
        // decides.
        break;
      }
    }
  }

  // World tree over the world's brushes and surfaces.
  bwTreeInput_t in;
  in.map = &map;
  // Only model 0 goes into the tree; inline models are reached through their model rows. The item
  // index is the row number in the file, and order maps it back to the description.
  for (int k = 0; k < modelNumBrushes[0]; k++) {
    bwTreeItem_t it;
    it.index = modelFirstBrush[0] + k;
    it.bounds = brushBounds[it.index];
    const bwBrush_t &b = map.brushes[order[it.index]];
    // Only a brush with no extra planes is sure to fill its bounds completely, so a cut brush must
    // not count as a solid box.
    it.solidBox = b.sides.size() == 6 && (map.shaders[b.shader].contents & 1);
    in.brushes.push_back(it);
  }
  for (int k = 0; k < modelNumSurfs[0]; k++) {
    bwTreeItem_t it;
    it.index = modelFirstSurf[0] + k;
    it.bounds = surfBounds[it.index];
    // An axial face has no thickness, so it is grown by one unit each way: a floor at z 0 spans
    // -1..1 in the tree. The copy is grown, while fog tests and model bounds use the exact box.
    it.bounds.mins = BW_Sub(it.bounds.mins, {1, 1, 1});
    it.bounds.maxs = BW_Add(it.bounds.maxs, {1, 1, 1});
    in.surfaces.push_back(it);
  }
  bwTreeOutput_t tree;
  BW_BuildTree(in, tree);

  // Models: bounds of their brushes and surfaces.
  std::vector<bspModel_t> modelRows(numModels);
  for (int m = 0; m < numModels; m++) {
    bwBounds_t mb = BW_EmptyBounds();
    for (int k = 0; k < modelNumBrushes[m]; k++) {
      BW_AddToBounds(mb, brushBounds[modelFirstBrush[m] + k].mins);
      BW_AddToBounds(mb, brushBounds[modelFirstBrush[m] + k].maxs);
    }
    for (int k = 0; k < modelNumSurfs[m]; k++) {
      BW_AddToBounds(mb, surfBounds[modelFirstSurf[m] + k].mins);
      BW_AddToBounds(mb, surfBounds[modelFirstSurf[m] + k].maxs);
    }
    // A model with no brushes or surfaces still has its inverted starting bounds, which are
    // replaced by a point at the origin.
    if (mb.mins.x > mb.maxs.x) mb.mins = mb.maxs = {0, 0, 0};
    bspModel_t &row = modelRows[m];
    row.mins[0] = (float)mb.mins.x, row.mins[1] = (float)mb.mins.y, row.mins[2] = (float)mb.mins.z;
    row.maxs[0] = (float)mb.maxs.x, row.maxs[1] = (float)mb.maxs.y, row.maxs[2] = (float)mb.maxs.z;
    row.firstSurface = modelFirstSurf[m];
    row.numSurfaces = modelNumSurfs[m];
    row.firstBrush = modelNumBrushes[m] ? modelFirstBrush[m] : 0;
    row.numBrushes = modelNumBrushes[m];
  }

  // Node planes join the side planes in one table.
  for (auto &n : tree.nodes) {
    // Must run before the plane lump is written, as it can add rows. The normals point along the
    // positive axis, so a node at x 512 reuses the row of a box side with maxs.x 512.
    bwPlane_t p{{0, 0, 0}, n.dist};
    if (n.axis == 0) p.normal.x = 1;
    if (n.axis == 1) p.normal.y = 1;
    if (n.axis == 2) p.normal.z = 1;
    n.row.planeNum = planes.Find(p);
  }

  // Visibility rows.
  int numClusters = 1;
  for (auto &r : map.regions) numClusters = std::max(numClusters, r.cluster + 1);
  if (map.vis != BW_VIS_NONE) {
    // One bit per cluster, rounded up to whole bytes: 8 clusters take 1 byte and 9 take 2.
    int rowBytes = (numClusters + 7) / 8;
    std::vector<uint8_t> &vis = out.lump[LUMP_VISIBILITY];
    BW_Append(vis, (int32_t)numClusters);
    BW_Append(vis, (int32_t)rowBytes);
    for (int c = 0; c < numClusters; c++) {
      std::vector<uint8_t> row(rowBytes, map.vis == BW_VIS_FULL ? 0xff : 0);
      // A cluster with no entry in visRows sees nothing, itself included. Numbers outside the
      // range are skipped; cluster 10 sets bit 2 of byte 1.
      if (map.vis == BW_VIS_ROWS && c < (int)map.visRows.size())
        for (int v : map.visRows[c])
          if (v >= 0 && v < numClusters) row[v >> 3] |= (uint8_t)(1 << (v & 7));
      vis.insert(vis.end(), row.begin(), row.end());
    }
  }

  std::string ents = BW_EntityText(map);
  out.lump[LUMP_ENTITIES].assign(ents.begin(), ents.end());
  // The text ends with a zero byte, which counts in the length of the lump.
  out.lump[LUMP_ENTITIES].push_back(0);
  // Rows refer to each other by position, so from here on they are written in the order they were
  // built.
  for (auto &s : map.shaders) BW_Append(out.lump[LUMP_SHADERS], s);
  for (auto &p : planes.rows) BW_Append(out.lump[LUMP_PLANES], p);
  for (auto &n : tree.nodes) BW_Append(out.lump[LUMP_NODES], n.row);
  for (auto &l : tree.leafs) BW_Append(out.lump[LUMP_LEAFS], l);
  for (int s : tree.leafSurfaces) BW_Append(out.lump[LUMP_LEAFSURFACES], (int32_t)s);
  for (int b : tree.leafBrushes) BW_Append(out.lump[LUMP_LEAFBRUSHES], (int32_t)b);
  for (auto &m : modelRows) BW_Append(out.lump[LUMP_MODELS], m);
  for (auto &b : brushRows) BW_Append(out.lump[LUMP_BRUSHES], b);
  for (auto &s : sideRows) BW_Append(out.lump[LUMP_BRUSHSIDES], s);
  for (auto &v : verts) BW_Append(out.lump[LUMP_DRAWVERTS], v);
  for (int32_t i : indexes) BW_Append(out.lump[LUMP_DRAWINDEXES], i);
  for (auto &s : surfRows) BW_Append(out.lump[LUMP_SURFACES], s);
  if (map.lightGrid) BW_WriteLightGrid(map, modelRows[0], out.lump[LUMP_LIGHTGRID]);
  if (map.lightmaps) BW_WriteLightmap(out.lump[LUMP_LIGHTMAPS]);
  for (const bwFog_t &f : map.fogs) {
    bspFog_t row;
    memset(&row, 0, sizeof(row));
    snprintf(row.shader, sizeof(row.shader), "%s", f.shader.c_str());
    // Translates the description index to the sorted position; the global fog keeps -1.
    row.brushNum = f.brush >= 0 && f.brush < (int)order.size() ? fileBrush[f.brush] : -1;
    row.visibleSide = 5;  // the top of the box: the fog thickens below it
    BW_Append(out.lump[LUMP_FOGS], row);
  }
  return out;
}

std::vector<uint8_t> BW_Serialize(const bwLumps_t &lumps) {
  bspHeader_t header;
  memset(&header, 0, sizeof(header));
  memcpy(header.ident, lumps.ident, 4);
  header.version = lumps.version;
  // Reserves room for the header, whose lump offsets are known only after the loop and are copied
  // in at the end.
  std::vector<uint8_t> file(sizeof(header));
  for (int i = 0; i < HEADER_LUMPS; i++) {
    while (file.size() & 3) file.push_back(0);
    // Each lump starts on a multiple of 4, so one ending at byte 185 puts the next at 188. The
    // padding is not part of filelen, and an empty lump still gets a valid offset with length 0.
    header.lumps[i].fileofs = (int32_t)file.size();
    header.lumps[i].filelen = (int32_t)lumps.lump[i].size();
    file.insert(file.end(), lumps.lump[i].begin(), lumps.lump[i].end());
  }
  memcpy(file.data(), &header, sizeof(header));
  return file;
}

std::vector<uint8_t> BW_Build(const bwMap_t &map) { return BW_Serialize(BW_Compile(map)); }

bool BW_WriteFile(const char *path, const std::vector<uint8_t> &bytes) {
  FILE *f = fopen(path, "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write, and a failing close counts as failure because
  // buffered bytes may reach the disk only then.
  ok = (fclose(f) == 0) && ok;
  return ok;
}

// Changes only the header entry and leaves the lump bytes in place. The new values are stored
// unchecked, so an entry can point past the end of the file; a bad lump number or a file shorter
// than a header is ignored.
void BW_SetLumpEntry(std::vector<uint8_t> &file, int lump, int32_t fileofs, int32_t filelen) {
  if (file.size() < sizeof(bspHeader_t) || lump < 0 || lump >= HEADER_LUMPS) return;
  bspHeader_t *h = reinterpret_cast<bspHeader_t *>(file.data());
  h->lumps[lump].fileofs = fileofs;
  h->lumps[lump].filelen = filelen;
}

void BW_SetLumpInt(bwLumps_t &lumps, int lump, int index, int32_t value) {
  if (lump < 0 || lump >= HEADER_LUMPS || index < 0) return;
  std::vector<uint8_t> &l = lumps.lump[lump];
  // Grows with zeros up to the index: setting index 5 of an empty lump makes it 24 bytes, the
  // first 20 of them zero.
  if (l.size() < (size_t)(index + 1) * 4) l.resize((size_t)(index + 1) * 4, 0);
  memcpy(l.data() + (size_t)index * 4, &value, 4);
}
