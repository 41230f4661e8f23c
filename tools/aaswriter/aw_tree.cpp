// The axial node tree: space is split on area sides until each leaf is one
// whole area or holds none (solid).
#include "tools/aaswriter/aw_local.h"

#include "tools/bspwriter/bw_local.h"

#include <algorithm>
#include <stdexcept>

namespace {

struct Region {
  double lo[3], hi[3];
};

double Lo(const awArea_t &a, int axis) { return BW_Axis(a.mins, axis); }
double Hi(const awArea_t &a, int axis) { return BW_Axis(a.maxs, axis); }

bool Covers(const awArea_t &a, const Region &r) {
  for (int k = 0; k < 3; k++)
    if (Lo(a, k) > r.lo[k] || Hi(a, k) < r.hi[k]) return false;
  return true;
}

struct Builder {
  const awMap_t &map;
  awPlanes_t &planes;
  std::vector<AASNode> &nodes;

  // Returns the child word for the region: node number, -area or 0.
  int Build(const std::vector<int> &list, const Region &r, int depth) {
    if (list.empty()) return 0;
    if (list.size() == 1 && Covers(map.areas[list[0]], r)) return -(list[0] + 1);
    if (depth > 120) throw std::runtime_error("area tree too deep");

    // the side coordinate inside the region that splits the list most evenly
    int bestAxis = -1;
    double bestDist = 0;
    size_t bestScore = (size_t)-1;
    for (int axis = 0; axis < 3; axis++) {
      std::vector<double> cand;
      for (int i : list)
        for (double c : {Lo(map.areas[i], axis), Hi(map.areas[i], axis)})
          if (c > r.lo[axis] && c < r.hi[axis]) cand.push_back(c);
      std::sort(cand.begin(), cand.end());
      cand.erase(std::unique(cand.begin(), cand.end()), cand.end());
      const size_t step = cand.size() > 24 ? cand.size() / 24 : 1;
      for (size_t ci = 0; ci < cand.size(); ci += step) {
        size_t below = 0, above = 0;
        for (int i : list) {
          if (Hi(map.areas[i], axis) > cand[ci]) above++;
          if (Lo(map.areas[i], axis) < cand[ci]) below++;
        }
        const size_t score = std::max(below, above);
        if (score < bestScore) bestScore = score, bestAxis = axis, bestDist = cand[ci];
      }
    }
    if (bestAxis < 0) throw std::runtime_error("overlapping areas");

    const int num = (int)nodes.size();
    nodes.push_back(AASNode{planes.Find(bestAxis, bestDist), {0, 0}});
    std::vector<int> front, back;
    for (int i : list) {
      if (Hi(map.areas[i], bestAxis) > bestDist) front.push_back(i);
      if (Lo(map.areas[i], bestAxis) < bestDist) back.push_back(i);
    }
    Region rf = r, rb = r;
    rf.lo[bestAxis] = bestDist;
    rb.hi[bestAxis] = bestDist;
    const int c0 = Build(front, rf, depth + 1);
    const int c1 = Build(back, rb, depth + 1);
    nodes[num].children[0] = c0;
    nodes[num].children[1] = c1;
    return num;
  }
};

}  // namespace

void AW_BuildTree(const awMap_t &map, awPlanes_t &planes, std::vector<AASNode> &nodes) {
  nodes.assign(1, AASNode{0, {0, 0}});
  std::vector<int> all;
  for (int i = 0; i < (int)map.areas.size(); i++) all.push_back(i);
  Region world;
  for (int k = 0; k < 3; k++) world.lo[k] = -1e9, world.hi[k] = 1e9;
  Builder b{map, planes, nodes};
  const int root = b.Build(all, world, 0);
  if (root <= 0) {
    // no split was needed: a root that sends everything to the one leaf
    nodes.push_back(AASNode{planes.Find(2, -1e9), {root, root}});
  }
}
