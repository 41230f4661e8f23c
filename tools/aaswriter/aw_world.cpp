// Areas from a BSP description: every solid is grown by the crouching
// player box (18 across, 24 up and down), so what is left is the space a
// player's origin can be in; that space is cut on a grid of the grown
// bounds and merged into boxes, one class of cell per box.
#include "tools/aaswriter/aaswriter.h"

#include "interfaces/trace.h"
#include "tools/bspwriter/bw_local.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

namespace {

// Derives box areas from brushes, patches and entities. AW_FromBSP collects solid, ladder, liquid
// and trigger boxes, and their bounds become the cut lines of an uneven grid. The boxes then mark
// the cells they cover, and a flood from the spawn points turns unreached cells solid. What stays
// open is gathered into vertical runs per column, and equal runs are merged along x and then y
// into areas. The cut lines must be complete and sorted before a cell is marked, because cells are
// addressed by their position in those lists.
struct Box {
  double lo[3], hi[3];
};

// Reads the first six sides as low and high pairs for x, y and z, so the caller has to check that
// there are six. A low side faces down its axis, so its dist is negated: dist -64 on the -x side
// means lo 64. Further sides are ignored, and the brush counts as its bounds.
Box BrushBox(const bwBrush_t &b) {
  Box box;
  for (int k = 0; k < 3; k++) {
    box.lo[k] = -b.sides[k * 2].dist;
    box.hi[k] = b.sides[k * 2 + 1].dist;
  }
  return box;
}

// Moves the player's size into the obstacle, so that the player can be treated as a point. A block
// of 0..64 on each axis becomes -18..82 in x and y and -24..88 in z.
Box Grown(Box b, double side, double vertical) {
  for (int k = 0; k < 3; k++) {
    const double g = k == 2 ? vertical : side;
    b.lo[k] -= g;
    b.hi[k] += g;
  }
  return b;
}

// What a cell holds; cells of one class merge.
struct CellClass {
  bool solid = false;
  int contents = 0;
  int ladderSide = -1;
  bool operator<(const CellClass &o) const {
    return std::tie(solid, contents, ladderSide) < std::tie(o.solid, o.contents, o.ladderSide);
  }
  bool operator==(const CellClass &o) const {
    return solid == o.solid && contents == o.contents && ladderSide == o.ladderSide;
  }
};

// Cell i on an axis spans c[i]..c[i + 1], so n is one less than the number of coordinates. Cells
// are stored with x running fastest, then y, then z.
struct Grid {
  std::vector<double> c[3];
  std::vector<CellClass> cells;
  int n[3] = {0, 0, 0};
  int Index(int x, int y, int z) const { return (z * n[1] + y) * n[0] + x; }
  // cell range [first, last) covered by lo..hi on an axis
  void Range(int axis, double lo, double hi, int *first, int *last) const {
    *first = (int)(std::lower_bound(c[axis].begin(), c[axis].end(), lo) - c[axis].begin());
    *last = (int)(std::lower_bound(c[axis].begin(), c[axis].end(), hi) - c[axis].begin());
    // A hi beyond the last coordinate yields size(), one more than the number of cells. With c =
    // {0, 10, 30}, the range 10..50 gives first 1 and last 3, cut to 2.
    if (*last > n[axis]) *last = n[axis];
  }
  template <class Fn>
  void ForBox(const Box &b, Fn fn) {
    int f[3], l[3];
    for (int k = 0; k < 3; k++) Range(k, b.lo[k], b.hi[k], &f[k], &l[k]);
    for (int z = f[2]; z < l[2]; z++)
      for (int y = f[1]; y < l[1]; y++)
        for (int x = f[0]; x < l[0]; x++) fn(cells[Index(x, y, z)]);
  }
};

// Reads "*3" as 3; text that does not name a model this way gives 0, the world.
int ModelOf(const std::string &text) { return text.size() > 1 && text[0] == '*' ? atoi(text.c_str() + 1) : 0; }

std::string Key(const bwEntity_t &e, const char *key) {
  for (const auto &kv : e.keys)
    if (kv.first == key) return kv.second;
  return "";
}

}  // namespace

awMap_t AW_FromBSP(const bwMap_t &bsp) {
  const double side = 18, vertical = 24, ladderDepth = 8;
  std::vector<Box> solids, ladders;
  std::vector<std::pair<Box, int>> volumes;  // liquids and triggers with their contents
  Box world{{1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}};
  auto addWorld = [&](const Box &b) {
    for (int k = 0; k < 3; k++) world.lo[k] = std::min(world.lo[k], b.lo[k]), world.hi[k] = std::max(world.hi[k], b.hi[k]);
  };
  std::map<int, int> triggerModels;  // model -> area contents
  // Brushes carry only a model number, so the trigger models must be known before the brushes are
  // sorted into kinds.
  for (const bwEntity_t &e : bsp.entities) {
    const std::string cls = Key(e, "classname");
    const int model = ModelOf(Key(e, "model"));
    if (!model) continue;
    if (cls == "trigger_push") triggerModels[model] = AREACONTENTS_JUMPPAD;
    if (cls == "trigger_teleport") triggerModels[model] = AREACONTENTS_TELEPORTER;
  }
  for (const bwBrush_t &b : bsp.brushes) {
    if (b.sides.size() < 6) continue;
    const Box box = BrushBox(b);
    const bspShader_t &sh = bsp.shaders[b.shader];
    if (b.model) {
      auto it = triggerModels.find(b.model);
      // Triggers are grown like solids, so their cells hold the origins at which the player's box
      // meets the trigger. Liquids below keep their own size.
      if (it != triggerModels.end()) volumes.push_back({Grown(box, side, vertical), it->second});
      continue;  // movers are open space to the areas
    }
    addWorld(box);
    // The first match wins: a brush that is both solid and water counts as solid only.
    if (sh.contents & (CONTENTS_SOLID | CONTENTS_PLAYERCLIP)) {
      solids.push_back(Grown(box, side, vertical));
      if (sh.surfaceFlags & SURF_LADDER) ladders.push_back(Grown(box, side, vertical));
    } else if (sh.contents & CONTENTS_WATER) {
      volumes.push_back({box, AREACONTENTS_WATER});
    } else if (sh.contents & CONTENTS_SLAG) {
      volumes.push_back({box, AREACONTENTS_SLAG});
    } else if (sh.contents & CONTENTS_LAVA) {
      volumes.push_back({box, AREACONTENTS_LAVA});
    }
  }
  for (const bwPatch_t &p : bsp.patches) {
    if (p.model || p.points.empty()) continue;
    Box box{{1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}};
    for (const bwVec3_t &v : p.points)
      for (int k = 0; k < 3; k++)
        box.lo[k] = std::min(box.lo[k], BW_Axis(v, k)), box.hi[k] = std::max(box.hi[k], BW_Axis(v, k));
    solids.push_back(Grown(box, side, vertical));  // a curved surface counts as its bounds
  }
  awMap_t out;
  // The bounds are still inverted when no world brush was counted, and there is no space to cut.
  if (world.lo[0] > world.hi[0]) return out;

  Grid g;
  // Bounds outside the world are left out, which keeps the grid inside it. A wall starting at the
  // world's edge -16 grows to -34; that value is dropped, and Range later maps -34 to cell 0.
  auto coords = [&](const Box &b) {
    for (int k = 0; k < 3; k++)
      for (double v : {b.lo[k], b.hi[k]})
        if (v >= world.lo[k] && v <= world.hi[k]) g.c[k].push_back(v);
  };
  coords(world);
  for (const Box &b : solids) coords(b);
  for (const auto &v : volumes) coords(v.first);
  // a thin ladder zone in front of each vertical ladder side
  struct Zone {
    Box box;
    int side;
  };
  std::vector<Zone> zones;
  for (const Box &b : ladders) {
    // The ladder box is already grown, so the zones hold origins right in front of it. A ladder at
    // x 100..116 grows to 82..134 and gets a zone at 74..82 with side 1 (+x) and one at 134..142
    // with side 0 (-x).
    for (int axis = 0; axis < 2; axis++) {
      Box lo = b, hi = b;
      lo.hi[axis] = b.lo[axis];
      lo.lo[axis] = b.lo[axis] - ladderDepth;
      hi.lo[axis] = b.hi[axis];
      hi.hi[axis] = b.hi[axis] + ladderDepth;
      zones.push_back({lo, axis * 2 + 1});  // the area's +side faces the ladder
      zones.push_back({hi, axis * 2});
    }
    Box top = b;
    top.lo[2] = b.hi[2];
    top.hi[2] = b.hi[2] + ladderDepth;
    zones.push_back({top, 4});  // standing on the ladder's top
  }
  for (const Zone &z : zones) coords(z.box);
  for (int k = 0; k < 3; k++) {
    std::sort(g.c[k].begin(), g.c[k].end());
    g.c[k].erase(std::unique(g.c[k].begin(), g.c[k].end()), g.c[k].end());
    g.n[k] = std::max(0, (int)g.c[k].size() - 1);
  }
  g.cells.assign((size_t)g.n[0] * g.n[1] * g.n[2], CellClass{});
  // Where two zones overlap, the later one sets the side. Contents add up as bits. Solid cells
  // keep these marks, but the run search skips them.
  for (const Zone &z : zones) g.ForBox(z.box, [&](CellClass &c) { c.ladderSide = z.side; });
  for (const auto &v : volumes) g.ForBox(v.first, [&](CellClass &c) { c.contents |= v.second; });
  for (const Box &b : solids) g.ForBox(b, [](CellClass &c) { c.solid = true; });

  // keep the space that a spawn point can reach
  std::vector<int> seeds;
  for (const bwEntity_t &e : bsp.entities) {
    // rfind with position 0 returns 0 only if the name starts with the prefix; any other result is
    // non-zero and skips the entity.
    if (Key(e, "classname").rfind("info_player_", 0)) continue;
    double p[3] = {0, 0, 0};
    sscanf(Key(e, "origin").c_str(), "%lf %lf %lf", &p[0], &p[1], &p[2]);
    int idx[3];
    bool inside = true;
    for (int k = 0; k < 3; k++) {
      // Finds the cell with c[i] <= p < c[i + 1]. With {0, 10, 30}, p = 10 falls in cell 1, while
      // p = 30 gives 2, which equals n and counts as outside.
      idx[k] = (int)(std::upper_bound(g.c[k].begin(), g.c[k].end(), p[k]) - g.c[k].begin()) - 1;
      inside = inside && idx[k] >= 0 && idx[k] < g.n[k];
    }
    if (inside) seeds.push_back(g.Index(idx[0], idx[1], idx[2]));
  }
  // Without a spawn point inside the grid, all open space is kept.
  if (!seeds.empty()) {
    std::vector<char> reached(g.cells.size(), 0);
    std::vector<int> todo;
    for (int s : seeds)
      if (!g.cells[s].solid && !reached[s]) reached[s] = 1, todo.push_back(s);
    while (!todo.empty()) {
      const int i = todo.back();
      todo.pop_back();
      // Undoes Index: with n = {4, 3, 2}, cell 21 is x 1, y 2, z 1. Only cells sharing a face are
      // connected, and the flood spreads through open air, whether or not a player could climb
      // there.
      const int x = i % g.n[0], y = (i / g.n[0]) % g.n[1], z = i / (g.n[0] * g.n[1]);
      const int step[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
      for (const auto &d : step) {
        const int nx = x + d[0], ny = y + d[1], nz = z + d[2];
        if (nx < 0 || ny < 0 || nz < 0 || nx >= g.n[0] || ny >= g.n[1] || nz >= g.n[2]) continue;
        const int j = g.Index(nx, ny, nz);
        if (reached[j] || g.cells[j].solid) continue;
        reached[j] = 1;
        todo.push_back(j);
      }
    }
    // An open cell next to a reached one is itself reached, so this never puts false ground under
    // a kept cell.
    for (size_t i = 0; i < g.cells.size(); i++)
      if (!reached[i]) g.cells[i].solid = true;
  }

  // vertical runs of one class per column, then boxes of equal runs
  struct Run {
    // Cell indices, with z1 one past the last cell.
    int z0, z1;
    CellClass cls;
    bool grounded;
    bool used = false;
  };
  std::vector<std::vector<Run>> columns((size_t)g.n[0] * g.n[1]);
  for (int y = 0; y < g.n[1]; y++)
    for (int x = 0; x < g.n[0]; x++) {
      std::vector<Run> &col = columns[y * g.n[0] + x];
      for (int z = 0; z < g.n[2];) {
        const CellClass &c = g.cells[g.Index(x, y, z)];
        if (c.solid) {
          z++;
          continue;
        }
        int top = z + 1;
        while (top < g.n[2] && g.cells[g.Index(x, y, top)] == c) top++;
        // Ground needs a solid cell directly below; a run on water or at the bottom of the grid
        // has none.
        const bool grounded = z > 0 && g.cells[g.Index(x, y, z - 1)].solid;
        col.push_back({z, top, c, grounded});
        z = top;
      }
    }
  auto findRun = [&](int x, int y, const Run &r) -> Run * {
    for (Run &o : columns[y * g.n[0] + x])
      if (!o.used && o.z0 == r.z0 && o.z1 == r.z1 && o.cls == r.cls && o.grounded == r.grounded) return &o;
    return nullptr;
  };
  for (int y = 0; y < g.n[1]; y++)
    for (int x = 0; x < g.n[0]; x++)
      for (Run &r : columns[y * g.n[0] + x]) {
        if (r.used) continue;
        r.used = true;
        int x1 = x + 1;
        while (x1 < g.n[0]) {
          Run *o = findRun(x1, y, r);
          if (!o) break;
          o->used = true;
          x1++;
        }
        // The box grows in y only by whole rows. If the first row has three matching columns and
        // the next only two, the result is a box of three and a separate box of two.
        int y1 = y + 1;
        while (y1 < g.n[1]) {
          bool row = true;
          for (int xi = x; xi < x1 && row; xi++) row = findRun(xi, y1, r) != nullptr;
          if (!row) break;
          // Runs are claimed only after the full row has matched; claiming them during the test
          // would lose the runs of a row that fails.
          for (int xi = x; xi < x1; xi++) findRun(xi, y1, r)->used = true;
          y1++;
        }
        awArea_t a;
        a.mins = {g.c[0][x], g.c[1][y], g.c[2][r.z0]};
        // The end indices are exclusive, so they directly name the upper bounds of the last cells.
        a.maxs = {g.c[0][x1], g.c[1][y1], g.c[2][r.z1]};
        a.contents = r.cls.contents;
        const bool liquid = r.cls.contents & (AREACONTENTS_WATER | AREACONTENTS_SLAG | AREACONTENTS_LAVA);
        // Liquid takes precedence over ground, and the ladder flag is added on top of either.
        a.areaflags = liquid ? AREA_LIQUID : r.grounded ? AREA_GROUNDED : 0;
        if (r.cls.ladderSide >= 0) {
          a.areaflags |= AREA_LADDER;
          a.ladderSide = r.cls.ladderSide;
        }
        // The height is what remains after growing. A gap of 72 leaves 24 and allows standing; a
        // gap of 64 leaves 16, which is for crouching only.
        a.presence = PRESENCE_CROUCH | (a.maxs.z - a.mins.z >= 24 ? PRESENCE_NORMAL : 0);
        AW_AddArea(out, a);
      }
  return out;
}
