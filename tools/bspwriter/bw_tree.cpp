// BSP writer: side windings and the axial node tree with its leaves.
#include "tools/bspwriter/bw_local.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- windings

static std::vector<bwVec3_t> BW_BaseWinding(const bwPlane_t &p) {
  const bwVec3_t &n = p.normal;
  double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  // The seed must not be parallel to the normal, or the projection below would leave a zero
  // vector. A mostly vertical normal takes the x axis, the others take z.
  bwVec3_t up = (az >= ax && az >= ay) ? bwVec3_t{1, 0, 0} : bwVec3_t{0, 0, 1};
  // Removing the part along the normal lays the vector in the plane; this relies on the normal
  // having unit length.
  up = BW_Normalize(BW_Sub(up, BW_Scale(n, BW_Dot(up, n))));
  bwVec3_t right = BW_Cross(up, n);
  // Half the edge of the starting square, which is centred on the plane's point nearest the
  // origin. Faces reaching farther out would be cut off.
  const double size = 262144.0;
  up = BW_Scale(up, size);
  right = BW_Scale(right, size);
  bwVec3_t c = BW_Scale(n, p.dist);
  return {BW_Add(BW_Sub(c, right), up), BW_Add(BW_Add(c, right), up),
          BW_Sub(BW_Add(c, right), up), BW_Sub(BW_Sub(c, right), up)};
}

// Keeps the part of w behind the plane (normal . p <= dist).
static std::vector<bwVec3_t> BW_ClipBehind(const std::vector<bwVec3_t> &w, const bwPlane_t &p) {
  const double eps = 0.001;
  std::vector<bwVec3_t> out;
  size_t n = w.size();
  for (size_t i = 0; i < n; i++) {
    const bwVec3_t &a = w[i], &b = w[(i + 1) % n];
    double da = BW_Dot(p.normal, a) - p.dist, db = BW_Dot(p.normal, b) - p.dist;
    if (da <= eps) out.push_back(a);
    // A new point is made only when the edge clearly crosses. Ends within eps of the plane are
    // kept by the test above, so adding a crossing there would produce near-duplicate points.
    if ((da < -eps && db > eps) || (da > eps && db < -eps)) {
      // With a 3 behind and b 1 in front, t = -3 / (-3 - 1) = 0.75, three quarters of the way to
      // b.
      double t = da / (da - db);
      out.push_back(BW_Add(a, BW_Scale(BW_Sub(b, a), t)));
    }
  }
  return out;
}

// Starts from a huge square on side s and cuts it by the other planes in turn; what survives is
// the face.
std::vector<bwVec3_t> BW_SideWinding(const std::vector<bwPlane_t> &sides, int s) {
  std::vector<bwVec3_t> w = BW_BaseWinding(sides[s]);
  for (int j = 0; j < (int)sides.size() && w.size() >= 3; j++) {
    if (j == s) continue;
    const bwPlane_t &o = sides[j];
    if (BW_Dot(o.normal, sides[s].normal) > 0.99999 && std::fabs(o.dist - sides[s].dist) < 0.001) {
      if (j < s) return {};  // a repeated side: its first copy gets the face
      continue;
    }
    w = BW_ClipBehind(w, o);
  }
  // A side that only touches the brush at an edge or corner can end with one or two points, which
  // is no polygon.
  if (w.size() < 3) w.clear();
  return w;
}

// -------------------------------------------------------------------- tree

namespace {

// Carried through the recursion. The brush and surface lists passed beside it hold positions in
// the input vectors; they become output lump numbers only when a leaf is written.
struct bwTreeWork_t {
  const bwTreeInput_t &in;
  bwTreeOutput_t &out;
};

// Region splits have no depth limit, so a plane already used must not qualify again. After a split
// it lies on the child's border, and this margin rejects it.
const double kSplitEps = 1e-6;

// Borders count as touching, so an item lying flat against a split plane goes to both children.
bool BW_Touches(const bwBounds_t &a, const bwBounds_t &b) {
  return a.mins.x <= b.maxs.x && a.maxs.x >= b.mins.x && a.mins.y <= b.maxs.y &&
         a.maxs.y >= b.mins.y && a.mins.z <= b.maxs.z && a.maxs.z >= b.mins.z;
}

bool BW_Contains(const bwBounds_t &outer, const bwBounds_t &inner) {
  return outer.mins.x <= inner.mins.x && outer.mins.y <= inner.mins.y &&
         outer.mins.z <= inner.mins.z && outer.maxs.x >= inner.maxs.x &&
         outer.maxs.y >= inner.maxs.y && outer.maxs.z >= inner.maxs.z;
}

// Rounds outward so the integer box still covers the real one: -8.5 becomes -9 and 8.5 becomes 9.
void BW_IntBounds(const bwBounds_t &b, int32_t *mins, int32_t *maxs) {
  for (int i = 0; i < 3; i++) {
    mins[i] = (int32_t)std::floor(BW_Axis(b.mins, i));
    maxs[i] = (int32_t)std::ceil(BW_Axis(b.maxs, i));
  }
}

double &BW_AxisRef(bwVec3_t &v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

bool BW_StrictlyInside(const bwBounds_t &box, int axis, double v) {
  return v > BW_Axis(box.mins, axis) + kSplitEps && v < BW_Axis(box.maxs, axis) - kSplitEps;
}

// A region face inside the box, nearest the box's centre.
bool BW_RegionSplit(const bwTreeWork_t &w, const bwBounds_t &box, int &axis, double &dist) {
  bool found = false;
  double best = 0;
  for (auto &r : w.in.map->regions)
    for (int a = 0; a < 3; a++)
      for (double v : {BW_Axis(r.mins, a), BW_Axis(r.maxs, a)}) {
        if (!BW_StrictlyInside(box, a, v)) continue;
        double centre = 0.5 * (BW_Axis(box.mins, a) + BW_Axis(box.maxs, a));
        // In a box from 0 to 100, faces at 30 and 60 score 20 and 10, so 60 wins. Ties keep the
        // first found.
        double score = std::fabs(v - centre);
        if (!found || score < best) found = true, best = score, axis = a, dist = v;
      }
  return found;
}

// A brush face inside the box that divides the brushes best.
bool BW_BrushSplit(const bwTreeWork_t &w, const bwBounds_t &box, const std::vector<int> &brushes,
                   int &axis, double &dist) {
  const int n = (int)brushes.size();
  bool found = false;
  int bestCost = 0, bestTotal = 0;
  std::vector<double> coords;
  for (int a = 0; a < 3; a++) {
    coords.clear();
    for (int b : brushes) {
      const bwBounds_t &bb = w.in.brushes[b].bounds;
      for (double v : {BW_Axis(bb.mins, a), BW_Axis(bb.maxs, a)})
        if (BW_StrictlyInside(box, a, v)) coords.push_back(v);
    }
    if (coords.empty()) continue;
    std::sort(coords.begin(), coords.end());
    coords.erase(std::unique(coords.begin(), coords.end()), coords.end());
    size_t m = coords.size();
    // Trying the middle, the quarters and the ends keeps the work to five counts per axis. With 8
    // coordinates these are positions 4, 2, 6, 0 and 7.
    for (size_t pick : {m / 2, m / 4, (3 * m) / 4, (size_t)0, m - 1}) {
      double v = coords[pick];
      int front = 0, back = 0;
      for (int b : brushes) {
        const bwBounds_t &bb = w.in.brushes[b].bounds;
        // The inclusive tests match BW_Touches, so a brush on or across the plane counts on both
        // sides, just as it will be listed in both children.
        if (BW_Axis(bb.maxs, a) >= v) front++;
        if (BW_Axis(bb.mins, a) <= v) back++;
      }
      // The fuller child decides. Of 10 brushes, a 6 and 5 split costs 6 and beats 6 and 6 on the
      // total, as it duplicates fewer.
      int cost = std::max(front, back);
      if (cost >= n) continue;  // no progress
      if (!found || cost < bestCost || (cost == bestCost && front + back < bestTotal)) {
        found = true, bestCost = cost, bestTotal = front + back, axis = a, dist = v;
      }
    }
  }
  return found;
}

int BW_MakeLeaf(bwTreeWork_t &w, const bwBounds_t &box, const std::vector<int> &brushes,
                const std::vector<int> &surfaces) {
  bspLeaf_t leaf = {};
  BW_IntBounds(box, leaf.mins, leaf.maxs);
  // The start of the range must be noted before the brushes are appended to the list that the
  // leaves share.
  leaf.firstLeafBrush = (int)w.out.leafBrushes.size();
  leaf.numLeafBrushes = (int)brushes.size();
  for (int b : brushes) w.out.leafBrushes.push_back(w.in.brushes[b].index);
  leaf.firstLeafSurface = (int)w.out.leafSurfaces.size();
  leaf.numLeafSurfaces = (int)surfaces.size();
  for (int s : surfaces) w.out.leafSurfaces.push_back(w.in.surfaces[s].index);

  bool opaque = false;
  for (int b : brushes)
    if (w.in.brushes[b].solidBox && BW_Contains(w.in.brushes[b].bounds, box)) opaque = true;
  const auto &regions = w.in.map->regions;
  if (opaque) {
    leaf.cluster = leaf.area = -1;
  } else if (regions.empty()) {
    leaf.cluster = leaf.area = 0;
  } else {
    leaf.cluster = leaf.area = -1;
    // Testing the centre is enough because a leaf is made only when no region face is left inside
    // its box. Where regions overlap, the first listed wins; outside them the leaf keeps -1.
    bwVec3_t c = BW_Scale(BW_Add(box.mins, box.maxs), 0.5);
    for (auto &r : regions)
      if (c.x >= r.mins.x && c.x <= r.maxs.x && c.y >= r.mins.y && c.y <= r.maxs.y &&
          c.z >= r.mins.z && c.z <= r.maxs.z) {
        leaf.cluster = r.cluster;
        leaf.area = r.area;
        break;
      }
  }
  w.out.leafs.push_back(leaf);
  // Leaf numbers are stored as negatives to tell them from nodes: leaf 0 becomes -1 and leaf 3
  // becomes -4.
  return -1 - ((int)w.out.leafs.size() - 1);
}

// Region faces are used up first, whatever the brush count. Brush faces follow only while the list
// exceeds leafBrushLimit and depth is below 64. The result is a node number, or a negative leaf
// code.
int BW_BuildNode(bwTreeWork_t &w, const bwBounds_t &box, const std::vector<int> &brushes,
                 const std::vector<int> &surfaces, int depth) {
  int axis = 0;
  double dist = 0;
  bool split = BW_RegionSplit(w, box, axis, dist);
  if (!split && (int)brushes.size() > w.in.map->leafBrushLimit && depth < 64)
    split = BW_BrushSplit(w, box, brushes, axis, dist);
  if (!split && depth == 0) {
    // the loader needs at least one node: halve the longest axis
    bwVec3_t size = BW_Sub(box.maxs, box.mins);
    axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
    dist = 0.5 * (BW_Axis(box.mins, axis) + BW_Axis(box.maxs, axis));
    split = true;
  }
  if (!split) return BW_MakeLeaf(w, box, brushes, surfaces);

  // The slot is taken before the children are built, so the root is node 0. The recursion may
  // reallocate the vector, hence the index instead of a reference and the row stored only at the
  // end.
  int nodeNum = (int)w.out.nodes.size();
  w.out.nodes.push_back({});
  w.out.nodes[nodeNum].axis = axis;
  w.out.nodes[nodeNum].dist = dist;
  bspNode_t row = {};
  BW_IntBounds(box, row.mins, row.maxs);

  bwBounds_t front = box, back = box;
  BW_AxisRef(front.mins, axis) = dist;
  BW_AxisRef(back.maxs, axis) = dist;
  for (int side = 0; side < 2; side++) {
    const bwBounds_t &childBox = side == 0 ? front : back;
    std::vector<int> cb, cs;
    for (int b : brushes)
      if (BW_Touches(w.in.brushes[b].bounds, childBox)) cb.push_back(b);
    for (int s : surfaces)
      if (BW_Touches(w.in.surfaces[s].bounds, childBox)) cs.push_back(s);
    row.children[side] = BW_BuildNode(w, childBox, cb, cs, depth + 1);
  }
  w.out.nodes[nodeNum].row = row;
  return nodeNum;
}

}  // namespace

void BW_BuildTree(const bwTreeInput_t &in, bwTreeOutput_t &out) {
  bwTreeWork_t w{in, out};
  bwBounds_t box = BW_EmptyBounds();
  for (auto &b : in.brushes) BW_AddToBounds(box, b.bounds.mins), BW_AddToBounds(box, b.bounds.maxs);
  for (auto &s : in.surfaces) BW_AddToBounds(box, s.bounds.mins), BW_AddToBounds(box, s.bounds.maxs);
  for (auto &r : in.map->regions) BW_AddToBounds(box, r.mins), BW_AddToBounds(box, r.maxs);
  // With nothing added the bounds are still inverted, so a plain cube stands in for them.
  if (box.mins.x > box.maxs.x) box = {{-64, -64, -64}, {64, 64, 64}};
  // The margin puts the outermost faces strictly inside the box, where they can serve as split
  // planes.
  box.mins = BW_Sub(box.mins, {8, 8, 8});
  box.maxs = BW_Add(box.maxs, {8, 8, 8});

  std::vector<int> brushes(in.brushes.size()), surfaces(in.surfaces.size());
  for (size_t i = 0; i < brushes.size(); i++) brushes[i] = (int)i;
  for (size_t i = 0; i < surfaces.size(); i++) surfaces[i] = (int)i;
  BW_BuildNode(w, box, brushes, surfaces, 0);
}
