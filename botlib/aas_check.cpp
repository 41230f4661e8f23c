// Every index an area file stores is checked once after loading, so the
// queries can index the arrays without further tests.
#include "botlib/aas_check.h"

#include "botlib/aas_world.h"

#include <cstdint>

namespace {

// Walks the arrays of a loaded AASWorld and returns a short name for the first bad index, or null
// if none is found. It changes nothing and takes the array counts as given. The helpers work in 64
// bits, so sums and negations of 32-bit values cannot overflow. In many fields 0 means "none" and
// passes even when the target array is empty.
bool InRange(int64_t v, int64_t count) { return v >= 0 && v < count; }
// first..first + num - 1 inside an array of count entries.
bool SpanIn(int64_t first, int64_t num, int64_t count) {
  // An empty span may start right at count, so first = 10 with num = 0 passes for 10 entries.
  return num >= 0 && first >= 0 && first + num <= count;
}
// A plane number whose pair (n ^ 1) exists too.
bool PlaneIn(int64_t n, int64_t count) { return n >= 0 && (n | 1) < count; }
// The argument is widened before the sign changes, so even the smallest 32-bit value has a
// positive counterpart.
int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

// The mask drops the top byte, so flags kept there do not hide the travel type. For the three
// types named here the face and edge fields are not checked as indices.
bool UsesFaceAndEdge(int traveltype) {
  const int t = traveltype & 0xffffff;
  return t != TRAVEL_ELEVATOR && t != TRAVEL_JUMPPAD && t != TRAVEL_FUNCBOB;
}

}  // namespace

const char *AAS_CheckIndices(const AASWorld *w) {
  for (int i = 0; i < w->numedges; i++)
    for (int k = 0; k < 2; k++)
      if (!InRange(w->edges[i].v[k], w->numvertexes)) return "edge vertex";
  // A negative entry names the same edge in the other direction, so only the magnitude is tested.
  for (int i = 0; i < w->edgeindexsize; i++)
    if (Abs(w->edgeindex[i]) >= w->numedges) return "edge index";
  for (int i = 0; i < w->numfaces; i++) {
    const AASFace &f = w->faces[i];
    // Planes come in pairs, so plane 6 needs plane 7 as well. Face 0 may have any plane number as
    // long as it has no edges.
    if (!PlaneIn(f.planenum, w->numplanes) && (i || f.numedges)) return "face plane";
    if (!SpanIn(f.firstedge, f.numedges, w->edgeindexsize)) return "face edges";
    if (!InRange(f.frontarea, w->numareas) && f.frontarea) return "face front area";
    if (!InRange(f.backarea, w->numareas) && f.backarea) return "face back area";
  }
  for (int i = 0; i < w->faceindexsize; i++)
    if (Abs(w->faceindex[i]) >= w->numfaces) return "face index";
  // Comes before the loop below, which reads the settings of each area.
  if (w->numareasettings < w->numareas) return "area settings count";
  for (int i = 0; i < w->numareas; i++) {
    const AASArea &a = w->areas[i];
    if (!SpanIn(a.firstface, a.numfaces, w->faceindexsize)) return "area faces";
    const AASAreaSettings &s = w->areasettings[i];
    if (!SpanIn(s.firstreachablearea, s.numreachableareas, w->reachabilitysize))
      return "area reachabilities";
    // A positive value is a cluster, a negative one a negated portal number, so -3 needs at least
    // 4 portals; 0 passes as neither.
    if (s.cluster > 0 && s.cluster >= w->numclusters) return "area cluster";
    if (s.cluster < 0 && -(int64_t)s.cluster >= w->numportals) return "area portal";
  }
  for (int i = 0; i < w->reachabilitysize; i++) {
    const AASReachability &r = w->reachability[i];
    if (!InRange(r.areanum, w->numareas) && r.areanum) return "reachability area";
    if (UsesFaceAndEdge(r.traveltype)) {
      if (Abs(r.facenum) >= w->numfaces && r.facenum) return "reachability face";
      if (Abs(r.edgenum) >= w->numedges && r.edgenum) return "reachability edge";
    }
  }
  for (int i = 0; i < w->numnodes; i++) {
    const AASNode &n = w->nodes[i];
    // The plane of node 0 is not checked, but its children are.
    if (i && !PlaneIn(n.planenum, w->numplanes)) return "node plane";
    for (int k = 0; k < 2; k++) {
      const int64_t c = n.children[k];
      // A positive child is another node, a negative one a negated area number, and 0 leads to
      // neither.
      if (c > 0 && c >= w->numnodes) return "node child";
      if (c < 0 && -c >= w->numareas) return "node area";
    }
  }
  for (int i = 0; i < w->numportals; i++) {
    const AASPortal &p = w->portals[i];
    if (!InRange(p.areanum, w->numareas) && p.areanum) return "portal area";
    if (!InRange(p.frontcluster, w->numclusters) && p.frontcluster) return "portal cluster";
    if (!InRange(p.backcluster, w->numclusters) && p.backcluster) return "portal cluster";
  }
  // Here 0 gets no exemption: each entry must name an existing portal.
  for (int i = 0; i < w->portalindexsize; i++)
    if (!InRange(w->portalindex[i], w->numportals)) return "portal index";
  for (int i = 0; i < w->numclusters; i++) {
    const AASCluster &c = w->clusters[i];
    if (!SpanIn(c.firstportal, c.numportals, w->portalindexsize)) return "cluster portals";
    if (c.numareas < 0 || c.numreachabilityareas < 0) return "cluster area count";
  }
  return nullptr;
}
