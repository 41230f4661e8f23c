// The optimiser: once reachabilities exist only ladder faces are needed, so
// every other face and the edges and vertices only they used are dropped and
// the rest renumbered. A map entry of 0 means "not copied", so the first
// vertex is copied again each time it is met; the new arrays are sized for
// such copies and for face and edge lists that overlap in the file.
#include "botlib/aas_world.h"
#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Optimized {
  AASVertex *vertexes;
  int numvertexes;
  AASEdge *edges;
  int numedges;
  int32_t *edgeindex;
  int edgeindexsize;
  AASFace *faces;
  int numfaces;
  int32_t *faceindex;
  int faceindexsize;
  AASArea *areas;
  int *vertexmap, *edgemap, *facemap;  // old number -> new, 0 until copied
};

template <class T>
T *Cleared(int count) {
  return (T *)GetClearedBotMemory((count > 0 ? count : 1) * (int)sizeof(T));
}

int CopyKeptEdge(Optimized &o, int edgenum) {
  const int abs = edgenum < 0 ? -edgenum : edgenum;
  if (!o.edgemap[abs]) {
    const AASEdge &old = aasworld->edges[abs];
    AASEdge &e = o.edges[o.numedges];
    for (int k = 0; k < 2; k++) {
      const int v = old.v[k];
      if (!o.vertexmap[v]) {
        o.vertexes[o.numvertexes] = aasworld->vertexes[v];
        o.vertexmap[v] = o.numvertexes++;
      }
      e.v[k] = o.vertexmap[v];
    }
    o.edgemap[abs] = o.numedges++;
  }
  return edgenum < 0 ? -o.edgemap[abs] : o.edgemap[abs];
}

int CopyKeptFace(Optimized &o, int facenum) {
  if (o.facemap[facenum]) return o.facemap[facenum];
  const AASFace &old = aasworld->faces[facenum];
  AASFace &f = o.faces[o.numfaces];
  f.planenum = old.planenum;
  f.faceflags = old.faceflags;
  f.frontarea = old.frontarea;
  f.backarea = old.backarea;
  f.firstedge = o.edgeindexsize;
  f.numedges = 0;
  for (int i = 0; i < old.numedges; i++) {
    const int e = CopyKeptEdge(o, aasworld->edgeindex[old.firstedge + i]);
    if (e) {
      o.edgeindex[o.edgeindexsize++] = e;
      f.numedges++;
    }
  }
  return o.facemap[facenum] = o.numfaces++;
}

// A number outside the old array (a travel type with other meanings in its
// high bits skips the load check) maps to none.
int Remap(const int *map, int count, int v) {
  const int abs = v < 0 ? -v : v;
  if (abs >= count) return 0;
  return v < 0 ? -map[abs] : map[abs];
}

// Capacities of the new arrays: at least the old ones, and enough for what
// the copy can make of the kept ladder faces. Only a file whose face or
// edge lists overlap many times can need more than kMaxRows.
constexpr int64_t kMaxRows = 1 << 22;

struct Capacity {
  int vertexes, edges, edgeindex, faces, faceindex;
  bool fits;
};

Capacity NeededCapacity(const AASWorld *w) {
  std::vector<char> seen((size_t)(w->numfaces > 0 ? w->numfaces : 1), 0);
  int64_t faceindex = 0, faces = 1, edgeindex = 0;
  for (int a = 1; a < w->numareas; a++) {
    const AASArea &area = w->areas[a];
    for (int i = 0; i < area.numfaces; i++) {
      const int fi = w->faceindex[area.firstface + i];
      const int abs = fi < 0 ? -fi : fi;
      if (!(w->faces[abs].faceflags & FACE_LADDER)) continue;
      faceindex++;
      if (seen[abs]) continue;
      seen[abs] = 1;
      faces++;
      edgeindex += w->faces[abs].numedges;
    }
  }
  // every edge index entry copies at most one edge, every edge two vertices
  const int64_t edges = 1 + edgeindex, vertexes = 2 * edges;
  const bool fits = vertexes <= kMaxRows && edgeindex <= kMaxRows && faceindex <= kMaxRows;
  auto atLeast = [fits](int64_t need, int old) { return fits && need > old ? (int)need : old; };
  return {atLeast(vertexes, w->numvertexes), atLeast(edges, w->numedges), atLeast(edgeindex, w->edgeindexsize),
          atLeast(faces, w->numfaces), atLeast(faceindex, w->faceindexsize), fits};
}

}  // namespace

void AAS_Optimize(void) {
  AASWorld *w = aasworld;
  Optimized o;
  memset(&o, 0, sizeof(o));
  const Capacity cap = NeededCapacity(w);
  if (!cap.fits) {
    bl_import.Print(PRT_WARNING, "AAS data not optimized: ladder faces too many times listed\n");
    return;
  }
  o.vertexes = Cleared<AASVertex>(cap.vertexes);
  o.edges = Cleared<AASEdge>(cap.edges);
  o.edgeindex = Cleared<int32_t>(cap.edgeindex);
  o.faces = Cleared<AASFace>(cap.faces);
  o.faceindex = Cleared<int32_t>(cap.faceindex);
  o.areas = Cleared<AASArea>(w->numareas);
  o.vertexmap = Cleared<int>(w->numvertexes);
  o.edgemap = Cleared<int>(w->numedges);
  o.facemap = Cleared<int>(w->numfaces);
  o.numedges = 1;
  o.numfaces = 1;
  for (int a = 1; a < w->numareas; a++) {
    const AASArea &old = w->areas[a];
    AASArea &area = o.areas[a];
    area = old;
    area.firstface = o.faceindexsize;
    area.numfaces = 0;
    for (int i = 0; i < old.numfaces; i++) {
      const int fi = w->faceindex[old.firstface + i];
      const int abs = fi < 0 ? -fi : fi;
      if (!(w->faces[abs].faceflags & FACE_LADDER)) continue;
      const int kept = CopyKeptFace(o, abs);
      o.faceindex[o.faceindexsize++] = fi > 0 ? kept : -kept;
      area.numfaces++;
    }
  }
  for (int i = 0; i < w->reachabilitysize; i++) {
    AASReachability &r = w->reachability[i];
    if (r.traveltype == TRAVEL_ELEVATOR || r.traveltype == TRAVEL_JUMPPAD || r.traveltype == TRAVEL_FUNCBOB) continue;
    r.facenum = Remap(o.facemap, w->numfaces, r.facenum);
    r.edgenum = Remap(o.edgemap, w->numedges, r.edgenum);
  }
  AAS_ReplaceLump(AASLUMP_VERTEXES, o.vertexes, o.numvertexes);
  AAS_ReplaceLump(AASLUMP_EDGES, o.edges, o.numedges);
  AAS_ReplaceLump(AASLUMP_EDGEINDEX, o.edgeindex, o.edgeindexsize);
  AAS_ReplaceLump(AASLUMP_FACES, o.faces, o.numfaces);
  AAS_ReplaceLump(AASLUMP_FACEINDEX, o.faceindex, o.faceindexsize);
  AAS_ReplaceLump(AASLUMP_AREAS, o.areas, w->numareas);
  FreeBotMemory(o.vertexmap);
  FreeBotMemory(o.edgemap);
  FreeBotMemory(o.facemap);
  bl_import.Print(PRT_MESSAGE, "AAS data optimized.\n");
}
