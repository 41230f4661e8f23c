// Corridor worlds for the routing tests: box floor areas in a row along x,
// 128 units each, with reachabilities given by hand, so that every travel
// time can be worked out on paper. Clusters are left to the library.
#pragma once

#include "botlib/aas_route.h"
#include "botlib/bl_libvar.h"
#include "support/aas_support.h"

#include <map>
#include <vector>

namespace aastest {

struct HandReach {
  int from, to;
  float start[3], end[3];
  int type;
  int time;
};

// The area file with the reachabilities stored per source area in order.
inline std::vector<uint8_t> WithReachabilities(const awMap_t &map, const std::vector<HandReach> &reaches) {
  awLumps_t lumps = AW_Compile(map);
  int n = 0;
  AASAreaSettings *s = AW_Rows<AASAreaSettings>(lumps, AASLUMP_AREASETTINGS, &n);
  std::vector<AASReachability> rows(1);
  for (int a = 1; a < n; a++) {
    s[a].firstreachablearea = (int)rows.size();
    for (const HandReach &h : reaches) {
      if (h.from != a) continue;
      AASReachability r{};
      r.areanum = h.to;
      memcpy(r.start, h.start, sizeof(r.start));
      memcpy(r.end, h.end, sizeof(r.end));
      r.traveltype = h.type;
      r.traveltime = (uint16_t)h.time;
      rows.push_back(r);
    }
    s[a].numreachableareas = (int)rows.size() - s[a].firstreachablearea;
  }
  // clusters given by the map: areas numbered in area order
  std::vector<int> next(map.clusters.size() + 1, 0);
  for (int a = 1; a < n; a++)
    if (s[a].cluster > 0) s[a].clusterareanum = next[s[a].cluster]++;
  std::vector<uint8_t> &lump = lumps.lump[AASLUMP_REACHABILITY];
  lump.resize(rows.size() * sizeof(AASReachability));
  memcpy(lump.data(), rows.data(), lump.size());
  return AW_Serialize(lumps);
}

// Areas 1..count along x; walk reachabilities of time 10 both ways between
// neighbours through the middle of their shared side at floor height
// (to the lower area first). portal: that area is a cluster portal.
// oneCluster: the file carries one cluster of all areas (else the library
// clusters them).
inline std::vector<uint8_t> Corridor(int count, int portal = 0, std::vector<HandReach> extra = {},
                                     bool oneCluster = false) {
  awMap_t m;
  if (oneCluster) m.clusters.push_back(AASCluster{count, count, 0, 0});
  for (int i = 1; i <= count; i++) {
    awArea_t a;
    a.mins = V(128 * (i - 1), 0, 0);
    a.maxs = V(128 * i, 128, 128);
    if (i == portal) a.contents = AREACONTENTS_CLUSTERPORTAL;
    if (oneCluster) a.cluster = 1;
    AW_AddArea(m, a);
  }
  std::vector<HandReach> reaches = extra;
  for (int i = 1; i <= count; i++) {
    if (i > 1) reaches.push_back({i, i - 1, {128.0f * (i - 1), 64, 0}, {128.0f * (i - 1), 64, 0}, TRAVEL_WALK, 10});
    if (i < count) reaches.push_back({i, i + 1, {128.0f * i, 64, 0}, {128.0f * i, 64, 0}, TRAVEL_WALK, 10});
  }
  return WithReachabilities(m, reaches);
}

// Traces that hit nothing: no waypoints, so routing needs no world geometry.
inline void OpenTrace(BotTrace *bt, const float *, const float *, const float *, const float *end, int, int) {
  memset(bt, 0, sizeof(*bt));
  bt->fraction = 1;
  memcpy(bt->endpos, end, sizeof(bt->endpos));
  bt->ent = 1023;
}

}  // namespace aastest

namespace aastest {

// Traces downward stop on the floor z = 1; others pass: every corridor area
// gets a waypoint and every pair of waypoints sees each other.
inline void FloorTrace(BotTrace *bt, const float *start, const float *, const float *, const float *end, int,
                       int) {
  OpenTrace(bt, start, nullptr, nullptr, end, 0, 0);
  if (end[2] < start[2] && start[2] > 1 && end[2] < 1) {
    bt->fraction = (start[2] - 1) / (start[2] - end[2]);
    for (int k = 0; k < 3; k++) bt->endpos[k] = start[k] + (end[k] - start[k]) * bt->fraction;
    bt->ent = 1022;
  }
}
inline int AllInPVS(const float *, const float *) { return 1; }

}  // namespace aastest

namespace aastest {

// A field of columns x rows floor areas of 128 x 128 with walk
// reachabilities to the four neighbours; every portalEvery-th column (when
// non-zero) is a column of cluster portals. contents: area contents by area
// number.
inline std::vector<uint8_t> Grid(int columns, int rows, int portalEvery, const std::map<int, int> &contents = {}) {
  awMap_t m;
  auto area = [&](int c, int r) { return r * columns + c + 1; };
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < columns; c++) {
      awArea_t a;
      a.mins = V(128 * c, 128 * r, 0);
      a.maxs = V(128 * (c + 1), 128 * (r + 1), 128);
      if (portalEvery && c % portalEvery == portalEvery / 2) a.contents = AREACONTENTS_CLUSTERPORTAL;
      const auto it = contents.find(area(c, r));
      if (it != contents.end()) a.contents |= it->second;
      AW_AddArea(m, a);
    }
  std::vector<HandReach> reaches;
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < columns; c++) {
      const float x = 128.0f * c, y = 128.0f * r;
      if (c > 0) reaches.push_back({area(c, r), area(c - 1, r), {x, y + 64, 0}, {x, y + 64, 0}, TRAVEL_WALK, 10});
      if (c + 1 < columns)
        reaches.push_back({area(c, r), area(c + 1, r), {x + 128, y + 64, 0}, {x + 128, y + 64, 0}, TRAVEL_WALK, 10});
      if (r > 0) reaches.push_back({area(c, r), area(c, r - 1), {x + 64, y, 0}, {x + 64, y, 0}, TRAVEL_WALK, 10});
      if (r + 1 < rows)
        reaches.push_back({area(c, r), area(c, r + 1), {x + 64, y + 128, 0}, {x + 64, y + 128, 0}, TRAVEL_WALK, 10});
    }
  return WithReachabilities(m, reaches);
}

}  // namespace aastest
