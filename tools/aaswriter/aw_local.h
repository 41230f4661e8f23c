// Internals of the area-file writer: the plane table and the tree builder.
#pragma once

#include "tools/aaswriter/aaswriter.h"

#include <map>
#include <utility>

// Axial planes in pairs: 2k has normal +axis, 2k + 1 is its opposite. The
// pair 0/1 is a placeholder so that plane 0 is never a real one.
struct awPlanes_t {
  std::vector<AASPlane> rows;
  std::map<std::pair<int, double>, int> index;
  awPlanes_t();
  int Find(int axis, double dist);  // the +axis plane of the pair
};

// Appends the node tree over the areas (node 0 unused, root node 1).
void AW_BuildTree(const awMap_t &map, awPlanes_t &planes, std::vector<AASNode> &nodes);
