// Internals of the BSP writer: vector helpers, windings and the tree builder.
#pragma once

#include "tools/bspwriter/bspwriter.h"

#include <cmath>
#include <vector>

inline bwVec3_t BW_Add(bwVec3_t a, bwVec3_t b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline bwVec3_t BW_Sub(bwVec3_t a, bwVec3_t b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline bwVec3_t BW_Scale(bwVec3_t a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double BW_Dot(bwVec3_t a, bwVec3_t b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline bwVec3_t BW_Cross(bwVec3_t a, bwVec3_t b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline bwVec3_t BW_Normalize(bwVec3_t a) {
  double l = std::sqrt(BW_Dot(a, a));
  return l > 0 ? BW_Scale(a, 1.0 / l) : a;
}
inline double BW_Axis(bwVec3_t v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

struct bwBounds_t {
  bwVec3_t mins, maxs;
};
inline bwBounds_t BW_EmptyBounds() { return {{1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}}; }
inline void BW_AddToBounds(bwBounds_t &b, bwVec3_t p) {
  b.mins = {std::fmin(b.mins.x, p.x), std::fmin(b.mins.y, p.y), std::fmin(b.mins.z, p.z)};
  b.maxs = {std::fmax(b.maxs.x, p.x), std::fmax(b.maxs.y, p.y), std::fmax(b.maxs.z, p.z)};
}

// The polygon of side s of a convex brush (empty when clipped away).
std::vector<bwVec3_t> BW_SideWinding(const std::vector<bwPlane_t> &sides, int s);

struct bwTreeItem_t {
  int index;          // brush or surface number in the output lumps
  bwBounds_t bounds;
  bool solidBox;      // an axial solid box: leaves inside it are opaque
};

struct bwTreeInput_t {
  const bwMap_t *map;
  std::vector<bwTreeItem_t> brushes;
  std::vector<bwTreeItem_t> surfaces;
};

struct bwTreeNode_t {
  int axis;
  double dist;
  bspNode_t row;  // planeNum filled in by the caller
};

struct bwTreeOutput_t {
  std::vector<bwTreeNode_t> nodes;
  std::vector<bspLeaf_t> leafs;
  std::vector<int> leafBrushes;
  std::vector<int> leafSurfaces;
};

// Splits the world's space on axial planes until every leaf holds few
// brushes; leaves list every brush and surface whose bounds touch them.
void BW_BuildTree(const bwTreeInput_t &in, bwTreeOutput_t &out);
