// Clusters and portals: possible portal areas are found, every cluster
// portal area becomes a portal, and clusters flood over reachabilities from
// area to area until they meet portals. The flood keeps its own stack, so a
// cluster of any size cannot exhaust the call stack.
#include "botlib/aas_cluster.h"

#include "botlib/aas_world.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_log.h"
#include "botlib/bl_memory.h"

#include <cstring>
#include <vector>

namespace {

// Splits the loaded world's areas into clusters that meet only at portal areas. AAS_InitClustering
// drives the work: AAS_TryPortalAtArea marks candidate areas, AAS_BuildPortals gives each marked
// area a record, and AAS_BuildClusters floods outwards from unassigned areas. The steps share
// their results through aasworld, where an area's cluster field is 0 while unassigned, positive
// for a cluster number and negative for a portal number. A portal that touches a third cluster, or
// lacks one side, loses its portal bit and fails the pass, and the driver then starts over with
// fewer portals.
AASAreaSettings &Settings(int a) { return aasworld->areasettings[a]; }
int Abs(int v) { return v < 0 ? -v : v; }
bool IsPortal(int a) { return Settings(a).contents & AREACONTENTS_CLUSTERPORTAL; }
int OtherArea(const AASFace &f, int area) { return f.frontarea == area ? f.backarea : f.frontarea; }

bool InList(const int *list, int count, int v) {
  for (int i = 0; i < count; i++)
    if (list[i] == v) return true;
  return false;
}

// Calls fn with the unsigned face number and the face for each face that is not solid. The sign in
// faceindex is dropped before the lookup. A return inside fn ends only that face, so callers that
// want to stop need a flag of their own.
template <class Fn>
void ForOpenFaces(int area, Fn fn) {
  const AASArea &a = aasworld->areas[area];
  for (int i = 0; i < a.numfaces; i++) {
    const int fi = aasworld->faceindex[a.firstface + i];
    const AASFace &f = aasworld->faces[Abs(fi)];
    if (f.faceflags & FACE_SOLID) continue;
    fn(Abs(fi), f);
  }
}

// Adds area and, recursively, the neighbours with a narrower presence type, and returns the new
// count. Each level down loses at least one presence bit, which bounds the depth of the recursion.
int CollectPortalAreaGroup(int *areas, int count, int area) {
  if (count >= AAS_MAX_PORTALAREAS) {
    AAS_Error("MAX_PORTALAREAS");
    return count;
  }
  areas[count++] = area;
  const int presence = Settings(area).presencetype;
  ForOpenFaces(area, [&](int, const AASFace &f) {
    const int other = OtherArea(f, area);
    if (other <= 0 || count >= AAS_MAX_PORTALAREAS) return;
    const int op = Settings(other).presencetype;
    // A neighbour joins only if its presence bits are a strict subset of this area's. From
    // presence 6, neighbours with 2 or 4 join, while 6 is equal and 1 has a bit that 6 lacks.
    if ((op & ~presence) || op == presence || InList(areas, count, other)) return;
    count = CollectPortalAreaGroup(areas, count, other);
  });
  return count;
}

void MarkConnectedAreas(const int *areas, int count, int *connected, int index) {
  // Marking before the faces are walked ends the recursion where areas form a loop. Only areas in
  // the list are followed, so a link through an outside area does not count.
  connected[index] = 1;
  ForOpenFaces(areas[index], [&](int, const AASFace &f) {
    const int other = OtherArea(f, areas[index]);
    for (int i = 0; i < count; i++)
      if (areas[i] == other && !connected[i]) MarkConnectedAreas(areas, count, connected, i);
  });
}

// Floods from the first entry and then looks for entries it missed. An empty list counts as not
// connected.
bool AllConnected(const int *areas, int count) {
  if (!count) return false;
  std::vector<int> connected(count, 0);
  MarkConnectedAreas(areas, count, connected.data(), 0);
  for (int c : connected)
    if (!c) return false;
  return true;
}

bool SharesEdge(int face1, int face2) {
  const AASFace &a = aasworld->faces[face1], &b = aasworld->faces[face2];
  // Edge numbers are compared without their sign, since two faces may use the same edge in
  // opposite directions.
  for (int i = 0; i < a.numedges; i++)
    for (int j = 0; j < b.numedges; j++)
      if (Abs(aasworld->edgeindex[a.firstedge + i]) == Abs(aasworld->edgeindex[b.firstedge + j])) return true;
  return false;
}

}  // namespace

void AAS_CountClusterPortalAreas(void) {
  int count = 0;
  for (int i = 1; i < aasworld->numareas; i++)
    if (IsPortal(i)) count++;
  bl_import.Print(PRT_MESSAGE, "%6d forced portals\n", count);
}

// Returns how many areas were marked, or 0 if the group is refused. A group qualifies when its
// open faces to the outside lie on exactly two planes, front and back. No settings change until
// every test has passed.
int AAS_TryPortalAtArea(int areanum) {
  if (IsPortal(areanum) || !(Settings(areanum).areaflags & AREA_GROUNDED)) return 0;
  std::vector<int> group(AAS_MAX_PORTALAREAS), frontFaces, backFaces, frontAreas, backAreas;
  const int numgroup = CollectPortalAreaGroup(group.data(), 0, areanum);
  // Both planes hold for the whole group: the first outward face met sets the front, and the first
  // one on another plane sets the back.
  int frontplane = -1, backplane = -1;
  for (int g = 0; g < numgroup; g++) {
    const int area = group[g];
    int numfront = 0, numback = 0;
    bool ok = true;
    ForOpenFaces(area, [&](int facenum, const AASFace &f) {
      const int other = OtherArea(f, area);
      // Faces between two members of the group are inside the portal and say nothing about its
      // sides.
      if (!ok || other <= 0 || InList(group.data(), numgroup, other)) return;
      if (IsPortal(other)) {
        ok = false;
        return;
      }
      // Clearing the low bit makes the two planes of a pair count as one, so 6 and 7 both become
      // 6. If the front is 6 and the back 12, a face on plane 20 refuses the group.
      const int pair = f.planenum & ~1;
      if (frontplane < 0) frontplane = pair;
      const bool front = pair == frontplane;
      if (!front) {
        if (backplane < 0) backplane = pair;
        if (pair != backplane) {
          ok = false;
          return;
        }
      }
      std::vector<int> &faces = front ? frontFaces : backFaces;
      std::vector<int> &areas = front ? frontAreas : backAreas;
      if (faces.size() >= AAS_MAX_PORTALAREAS || areas.size() >= AAS_MAX_PORTALAREAS) {
        ok = false;
        return;
      }
      faces.push_back(facenum);
      if (!InList(areas.data(), (int)areas.size(), other)) areas.push_back(other);
      (front ? numfront : numback)++;
    });
    // Each area of the group must touch both sides itself; one that reaches only the front would
    // not separate anything.
    if (!ok || !numfront || !numback) return 0;
  }
  if (frontAreas.empty() || backAreas.empty()) return 0;
  // A side in several pieces could fall into several clusters, but a portal record has room for
  // just one cluster on each side.
  if (!AllConnected(frontAreas.data(), (int)frontAreas.size())) return 0;
  if (!AllConnected(backAreas.data(), (int)backAreas.size())) return 0;
  // Front and back faces that meet at an edge do not form two separate sides.
  for (int f : frontFaces)
    for (int b : backFaces)
      if (SharesEdge(f, b)) return 0;
  for (int g = 0; g < numgroup; g++) {
    // Later calls see these bits through IsPortal, so they skip the marked areas and refuse groups
    // that border them.
    Settings(group[g]).contents |= AREACONTENTS_CLUSTERPORTAL | AREACONTENTS_VIEWPORTAL;
    Log_Write("possible portal: %d\r\n", group[g]);
  }
  return numgroup;
}

// Appends one record per marked area. The caller must have set numportals to 1 first: portal
// numbers are stored negated in the cluster field, where 0 already means unassigned.
void AAS_BuildPortals(void) {
  for (int i = 1; i < aasworld->numareas; i++) {
    if (!IsPortal(i)) continue;
    if (aasworld->numportals >= AAS_MAX_PORTALS) {
      AAS_Error("AAS_MAX_PORTALS");
      return;
    }
    AASPortal &p = aasworld->portals[aasworld->numportals];
    p.areanum = i;
    // Zero marks a side as free; the flood fills the front first, then the back.
    p.frontcluster = p.backcluster = 0;
    Log_Write("portal %d: area %d\r\n", aasworld->numportals, i);
    aasworld->numportals++;
  }
}

// One step of the flood: 0 failed, 1 nothing more to do here, 2 the area
// joined the cluster and its reachabilities are to be followed.
static int AAS_FloodVisit(int areanum, int clusternum) {
  if (areanum <= 0 || areanum >= aasworld->numareas) {
    AAS_Error("AAS_FloodClusterAreas_r: areanum out of range");
    return 0;
  }
  AASAreaSettings &s = Settings(areanum);
  if (s.cluster) {
    // The area was reached before in this same flood, which is how loops of reachabilities end.
    if (s.cluster == clusternum) return 1;
    // A positive number here means two clusters touch without a portal between them, which fails
    // the build. A negative one on a portal area only says another cluster got there first.
    if (s.cluster > 0 || !IsPortal(areanum)) {
      AAS_Error("cluster %d touched cluster %d at area %d\r\n", clusternum, s.cluster, areanum);
      return 0;
    }
  }
  if (IsPortal(areanum)) {
    int portalnum = 0;
    for (int p = 1; p < aasworld->numportals && !portalnum; p++)
      if (aasworld->portals[p].areanum == areanum) portalnum = p;
    if (!portalnum) {
      AAS_Error("no portal of area %d", areanum);
      return 1;
    }
    AASPortal &portal = aasworld->portals[portalnum];
    // Several reachabilities can lead into one portal, but it is entered in the cluster's list
    // once.
    if (portal.frontcluster == clusternum || portal.backcluster == clusternum) return 1;
    if (!portal.frontcluster) {
      portal.frontcluster = clusternum;
    } else if (!portal.backcluster) {
      portal.backcluster = clusternum;
    } else {
      // With clusters 1 and 2 already on its sides, a portal reached from cluster 5 cannot be
      // recorded. Clearing the bit and failing lets the next pass treat the area as an ordinary
      // one.
      Log_Write("portal using area %d is seperating more than two clusters\r\n", areanum);
      s.contents &= ~AREACONTENTS_CLUSTERPORTAL;
      return 0;
    }
    if (aasworld->portalindexsize >= AAS_MAX_PORTALINDEXSIZE) {
      AAS_Error("AAS_MAX_PORTALINDEXSIZE");
      return 1;
    }
    AASCluster &c = aasworld->clusters[clusternum];
    s.cluster = -portalnum;
    // A cluster's portals lie side by side from firstportal on. This holds because clusters are
    // built one after another and nothing else appends in between.
    aasworld->portalindex[c.firstportal + c.numportals] = portalnum;
    aasworld->portalindexsize++;
    c.numportals++;
    return 1;
  }
  AASCluster &c = aasworld->clusters[clusternum];
  s.cluster = clusternum;
  // This number is provisional; AAS_AssignClusterAreaNumbers hands out the final ones after the
  // flood.
  s.clusterareanum = c.numareas++;
  return 2;
}

// Returns 0 if any visited area failed, else 1. Each frame remembers the next reachability of its
// area to follow, so the walk is depth first. Portal areas are never pushed, which is what stops
// the flood.
int AAS_FloodClusterAreas(int areanum, int clusternum) {
  struct Frame {
    int area, next;
  };
  int v = AAS_FloodVisit(areanum, clusternum);
  if (v != 2) return v;
  std::vector<Frame> stack{{areanum, 0}};
  while (!stack.empty()) {
    Frame &top = stack.back();
    const AASAreaSettings &s = Settings(top.area);
    if (top.next >= s.numreachableareas) {
      stack.pop_back();
      continue;
    }
    // The counter must advance before the push below, since push_back may move the frames and
    // leave top dangling.
    const int dest = aasworld->reachability[s.firstreachablearea + top.next++].areanum;
    v = AAS_FloodVisit(dest, clusternum);
    if (!v) return 0;
    if (v == 2) stack.push_back({dest, 0});
  }
  return 1;
}

// Picks up areas the flood missed because it follows reachabilities one way only. If area 5 drops
// down to 4 but 4 has no way back, a flood from 4 never meets 5; here 5 is found through its own
// reachability.
int AAS_JoinReachableAreas(int clusternum) {
  for (int i = 1; i < aasworld->numareas; i++) {
    const AASAreaSettings &s = Settings(i);
    if (s.cluster || IsPortal(i) || !s.numreachableareas) continue;
    bool joins = false;
    for (int r = 0; r < s.numreachableareas && !joins; r++) {
      const int dest = aasworld->reachability[s.firstreachablearea + r].areanum;
      joins = dest > 0 && dest < aasworld->numareas && !IsPortal(dest) && Settings(dest).cluster;
    }
    if (!joins) continue;
    if (!AAS_FloodClusterAreas(i, clusternum)) return 0;
    // A newly joined area can be the target of a lower one already passed. Every restart has
    // assigned at least one area, so the scan ends.
    i = 0;  // scan again from the first area
  }
  return 1;
}

// Numbers the members so that those with reachabilities come first. With three such areas, one
// such portal and two areas without, they get 0 to 2, 3, and 4 to 5, giving numreachabilityareas 4
// and numareas 6.
void AAS_AssignClusterAreaNumbers(int clusternum) {
  AASCluster &c = aasworld->clusters[clusternum];
  c.numareas = 0;
  c.numreachabilityareas = 0;
  for (int pass = 0; pass < 2; pass++) {
    const bool reachable = pass == 0;
    for (int i = 1; i < aasworld->numareas; i++) {
      AASAreaSettings &s = Settings(i);
      if (s.cluster != clusternum || (s.numreachableareas > 0) != reachable) continue;
      s.clusterareanum = c.numareas++;
      if (reachable) c.numreachabilityareas++;
    }
    for (int k = 0; k < c.numportals; k++) {
      AASPortal &p = aasworld->portals[aasworld->portalindex[c.firstportal + k]];
      if ((Settings(p.areanum).numreachableareas > 0) != reachable) continue;
      // A portal belongs to two clusters and has a number in each: slot 0 for the front cluster,
      // slot 1 for the back.
      p.clusterareanum[p.frontcluster == clusternum ? 0 : 1] = c.numareas++;
      if (reachable) c.numreachabilityareas++;
    }
  }
}

// Returns 0 at the first failure and leaves the partial result for the caller to clear. Areas
// without reachabilities never start a cluster, and keep cluster 0 unless a flood reaches them.
int AAS_BuildClusters(void) {
  for (int i = 1; i < aasworld->numareas; i++) Settings(i).cluster = 0;
  for (int i = 1; i < aasworld->numareas; i++) {
    const AASAreaSettings &s = Settings(i);
    if (s.cluster || !s.numreachableareas || IsPortal(i)) continue;
    if (aasworld->numclusters >= AAS_MAX_CLUSTERS) {
      AAS_Error("AAS_MAX_CLUSTERS");
      return 0;
    }
    const int num = aasworld->numclusters;
    AASCluster &c = aasworld->clusters[num];
    c.numareas = 0;
    c.numreachabilityareas = 0;
    c.numportals = 0;
    c.firstportal = aasworld->portalindexsize;
    if (!AAS_FloodClusterAreas(i, num) || !AAS_JoinReachableAreas(num)) return 0;
    AAS_AssignClusterAreaNumbers(num);
    aasworld->numclusters++;
  }
  return 1;
}

// Needs finished clusters. It stops at the first one-sided portal, so a pass removes at most one
// portal here.
int AAS_CheckPortalSides(void) {
  for (int p = 1; p < aasworld->numportals; p++) {
    const AASPortal &portal = aasworld->portals[p];
    const char *missing = !portal.frontcluster ? "front" : !portal.backcluster ? "back" : nullptr;
    if (!missing) continue;
    Settings(portal.areanum).contents &= ~AREACONTENTS_CLUSTERPORTAL;
    Log_Write("portal area %d has no %s cluster\r\n", portal.areanum, missing);
    return 0;
  }
  return 1;
}

static int AAS_CountPortalBits(void) {
  int count = 0;
  for (int i = 1; i < aasworld->numareas; i++)
    if (IsPortal(i)) count++;
  return count;
}

void AAS_InitClustering(void) {
  if (!aasworld->loaded) return;
  const int forced = LibVarGetValue("forceclustering") || LibVarGetValue("forcereachability");
  if (aasworld->numclusters > 0 && !forced) return;
  AAS_CountClusterPortalAreas();
  int possible = 0;
  for (int i = 1; i < aasworld->numareas; i++) Settings(i).cluster = 0;
  for (int i = 1; i < aasworld->numareas; i++) possible += AAS_TryPortalAtArea(i);
  bl_import.Print(PRT_MESSAGE, "\r%6d possible portals\n", possible);
  // Set before the passes, this bit stays on areas that later lose their cluster portal bit.
  for (int i = 1; i < aasworld->numareas; i++)
    if (IsPortal(i)) Settings(i).contents |= AREACONTENTS_ROUTEPORTAL;
  // The arrays get their full size at once, because the passes write into them without growing
  // them.
  AAS_ReplaceLump(AASLUMP_PORTALS, GetClearedBotMemory(AAS_MAX_PORTALS * (int)sizeof(AASPortal)), 0);
  AAS_ReplaceLump(AASLUMP_PORTALINDEX, GetClearedBotMemory(AAS_MAX_PORTALINDEXSIZE * (int)sizeof(int32_t)), 0);
  AAS_ReplaceLump(AASLUMP_CLUSTERS, GetClearedBotMemory(AAS_MAX_CLUSTERS * (int)sizeof(AASCluster)), 0);
  bl_import.Print(PRT_MESSAGE, "\r%6d removed portal areas", 0);
  // A failed pass goes again only when it took a portal bit away; one that
  // changed nothing would fail the same way for ever.
  int built = 0;
  for (int pass = 0;; pass++) {
    bl_import.Print(PRT_MESSAGE, "\r%6d", pass);
    memset(aasworld->portals, 0, AAS_MAX_PORTALS * sizeof(AASPortal));
    memset(aasworld->clusters, 0, AAS_MAX_CLUSTERS * sizeof(AASCluster));
    // Entry 0 stays unused in portals and clusters, so that number 0 can mean none.
    aasworld->numportals = 1;
    aasworld->portalindexsize = 0;
    aasworld->numclusters = 1;
    const int bits = AAS_CountPortalBits();
    AAS_BuildPortals();
    if (AAS_BuildClusters() && AAS_CheckPortalSides()) {
      built = 1;
      break;
    }
    // Passes only clear portal bits, so the count can fall just a finite number of times: 40
    // before and 39 after goes again, 40 and 40 stops.
    if (AAS_CountPortalBits() == bits) break;
  }
  bl_import.Print(PRT_MESSAGE, "\n");
  if (!built) {
    for (int i = 1; i < aasworld->numareas; i++) Settings(i).cluster = 0;
    aasworld->numportals = 1;
    aasworld->portalindexsize = 0;
    aasworld->numclusters = 1;
    AAS_Error("AAS_InitClustering: no clusters could be built\n");
  }
  aasworld->savefile = 1;
  bl_import.Print(PRT_MESSAGE, "%6d portals created\n", aasworld->numportals);
  bl_import.Print(PRT_MESSAGE, "%6d clusters created\n", aasworld->numclusters);
  // Kept in 64 bits, as one cluster of 50000 areas already squares to 2.5 billion. Clusters of 100
  // and 50 with numportals 4 give 3 * 12500 + 3 * 150 * 4 = 39300.
  int64_t total = 0, squares = 0;
  for (int c = 1; c < aasworld->numclusters; c++) {
    const int n = aasworld->clusters[c].numreachabilityareas;
    bl_import.Print(PRT_MESSAGE, "cluster %d has %d reachability areas\n", c, n);
    total += n;
    squares += (int64_t)n * n;
  }
  bl_import.Print(PRT_MESSAGE, "%6i total reachability areas\n", (int)total);
  bl_import.Print(PRT_MESSAGE, "%6i AAS memory/CPU usage (the lower the better)\n",
                  (int)(3 * squares + 3 * total * aasworld->numportals));
}
