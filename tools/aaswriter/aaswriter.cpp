// Compiling box areas into the lumps of an area file, and the file bytes.
#include "tools/aaswriter/aw_local.h"

#include "tools/bspwriter/bw_local.h"

#include <cstring>
#include <tuple>

awPlanes_t::awPlanes_t() { Find(0, 0); }

int awPlanes_t::Find(int axis, double dist) {
  auto key = std::make_pair(axis, dist);
  auto it = index.find(key);
  if (it != index.end()) return it->second;
  const int n = (int)rows.size();
  AASPlane p{};
  p.normal[axis] = 1;
  p.dist = (float)dist;
  p.type = axis;
  rows.push_back(p);
  p.normal[axis] = -1;
  p.dist = (float)-dist;
  rows.push_back(p);
  index[key] = n;
  return n;
}

namespace {

template <class T>
void Put(std::vector<uint8_t> &lump, const std::vector<T> &rows) {
  lump.resize(rows.size() * sizeof(T));
  if (!rows.empty()) memcpy(lump.data(), rows.data(), lump.size());
}

struct Compiler {
  const awMap_t &map;
  awPlanes_t planes;
  std::vector<AASVertex> vertexes{AASVertex{}};
  std::map<std::tuple<float, float, float>, int> vertexIndex;
  std::vector<AASEdge> edges{AASEdge{}};
  std::map<std::pair<int, int>, int> edgeIndex;
  std::vector<int32_t> edgeindex{0};
  std::vector<AASFace> faces{AASFace{}};
  // a side by axis, coordinate and rectangle -> face number
  std::map<std::tuple<int, double, double, double, double, double>, int> sideFaces;
  std::vector<int32_t> faceindex{0};

  int Vertex(bwVec3_t p) {
    auto key = std::make_tuple((float)p.x, (float)p.y, (float)p.z);
    auto it = vertexIndex.find(key);
    if (it != vertexIndex.end()) return it->second;
    vertexes.push_back(AASVertex{{(float)p.x, (float)p.y, (float)p.z}});
    return vertexIndex[key] = (int)vertexes.size() - 1;
  }

  int SignedEdge(int a, int b) {
    auto it = edgeIndex.find({std::min(a, b), std::max(a, b)});
    int e;
    if (it == edgeIndex.end()) {
      edges.push_back(AASEdge{{a, b}});
      e = (int)edges.size() - 1;
      edgeIndex[{std::min(a, b), std::max(a, b)}] = e;
    } else {
      e = it->second;
    }
    return edges[e].v[0] == a ? e : -e;
  }

  // The four corners of a side, ordered so that cross(next - this, normal)
  // points into the polygon.
  std::vector<bwVec3_t> Corners(const awArea_t &a, int axis, double c, bwVec3_t normal) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    auto at = [&](double du, double dv) {
      double q[3];
      q[axis] = c;
      q[u] = du;
      q[v] = dv;
      return bwVec3_t{q[0], q[1], q[2]};
    };
    std::vector<bwVec3_t> w = {at(BW_Axis(a.mins, u), BW_Axis(a.mins, v)),
                               at(BW_Axis(a.maxs, u), BW_Axis(a.mins, v)),
                               at(BW_Axis(a.maxs, u), BW_Axis(a.maxs, v)),
                               at(BW_Axis(a.mins, u), BW_Axis(a.maxs, v))};
    bwVec3_t centre = BW_Scale(BW_Add(w[0], w[2]), 0.5);
    bwVec3_t sep = BW_Cross(BW_Sub(w[1], w[0]), normal);
    if (BW_Dot(BW_Sub(centre, w[0]), sep) < 0) std::swap(w[1], w[3]);
    return w;
  }

  void Sides(int areanum) {
    const awArea_t &a = map.areas[areanum - 1];
    for (int axis = 0; axis < 3; axis++) {
      for (int hi = 0; hi < 2; hi++) {
        const double c = hi ? BW_Axis(a.maxs, axis) : BW_Axis(a.mins, axis);
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        auto key = std::make_tuple(axis, c, BW_Axis(a.mins, u), BW_Axis(a.mins, v),
                                   BW_Axis(a.maxs, u), BW_Axis(a.maxs, v));
        auto it = sideFaces.find(key);
        if (it != sideFaces.end()) {
          // the neighbour made this face with its own side: it lies in front
          AASFace &f = faces[it->second];
          f.backarea = areanum;
          f.faceflags &= ~(FACE_SOLID | FACE_GROUND);
          faceindex.push_back(-it->second);
          continue;
        }
        // the plane faces into the area
        const int pair = planes.Find(axis, c);
        AASFace f{};
        f.planenum = hi ? pair + 1 : pair;
        const AASPlane &p = planes.rows[f.planenum];
        bwVec3_t normal{p.normal[0], p.normal[1], p.normal[2]};
        f.faceflags = FACE_SOLID;
        if (axis == 2 && !hi && (a.areaflags & AREA_GROUNDED)) f.faceflags |= FACE_GROUND;
        if (axis < 2 && a.ladderSide == axis * 2 + hi) f.faceflags |= FACE_LADDER;
        f.frontarea = areanum;
        f.firstedge = (int)edgeindex.size();
        std::vector<bwVec3_t> w = Corners(a, axis, c, normal);
        for (size_t i = 0; i < w.size(); i++)
          edgeindex.push_back(SignedEdge(Vertex(w[i]), Vertex(w[(i + 1) % w.size()])));
        f.numedges = (int)w.size();
        faces.push_back(f);
        const int num = (int)faces.size() - 1;
        // the neighbour's matching side is the same rectangle on the same plane
        sideFaces[key] = num;
        faceindex.push_back(num);
      }
    }
  }
};

}  // namespace

int AW_AddArea(awMap_t &map, const awArea_t &area) {
  map.areas.push_back(area);
  return (int)map.areas.size();
}

awLumps_t AW_Compile(const awMap_t &map) {
  Compiler c{map};
  std::vector<AASArea> areas{AASArea{}};
  std::vector<AASAreaSettings> settings{AASAreaSettings{}};
  for (int n = 1; n <= (int)map.areas.size(); n++) {
    const awArea_t &a = map.areas[n - 1];
    AASArea row{};
    row.areanum = n;
    row.firstface = (int)c.faceindex.size();
    c.Sides(n);
    row.numfaces = (int)c.faceindex.size() - row.firstface;
    const double mins[3] = {a.mins.x, a.mins.y, a.mins.z}, maxs[3] = {a.maxs.x, a.maxs.y, a.maxs.z};
    for (int k = 0; k < 3; k++) {
      row.mins[k] = (float)mins[k];
      row.maxs[k] = (float)maxs[k];
      row.center[k] = (float)((mins[k] + maxs[k]) * 0.5);
    }
    areas.push_back(row);
    AASAreaSettings s{};
    s.contents = a.contents;
    s.areaflags = a.areaflags;
    s.presencetype = a.presence;
    s.cluster = a.cluster;
    settings.push_back(s);
  }
  std::vector<AASReachability> reach{AASReachability{}};
  reach.insert(reach.end(), map.reachabilities.begin(), map.reachabilities.end());

  std::vector<AASNode> nodes;
  AW_BuildTree(map, c.planes, nodes);

  awLumps_t out;
  out.bspchecksum = map.bspchecksum;
  Put(out.lump[AASLUMP_VERTEXES], c.vertexes);
  Put(out.lump[AASLUMP_PLANES], c.planes.rows);
  Put(out.lump[AASLUMP_EDGES], c.edges);
  Put(out.lump[AASLUMP_EDGEINDEX], c.edgeindex);
  Put(out.lump[AASLUMP_FACES], c.faces);
  Put(out.lump[AASLUMP_FACEINDEX], c.faceindex);
  Put(out.lump[AASLUMP_AREAS], areas);
  Put(out.lump[AASLUMP_AREASETTINGS], settings);
  Put(out.lump[AASLUMP_REACHABILITY], reach);
  Put(out.lump[AASLUMP_NODES], nodes);
  Put(out.lump[AASLUMP_PORTALS], std::vector<AASPortal>{AASPortal{}});
  Put(out.lump[AASLUMP_CLUSTERS], std::vector<AASCluster>{AASCluster{}});
  return out;
}

std::vector<uint8_t> AW_Serialize(const awLumps_t &lumps) {
  AASFileHeader header{};
  header.ident = AAS_IDENT;
  header.version = AAS_VERSION;
  header.bspchecksum = lumps.bspchecksum;
  std::vector<uint8_t> file(AAS_HEADER_SIZE);
  for (int l = 0; l < AAS_LUMPS; l++) {
    header.lumps[l].fileofs = (int32_t)file.size();
    header.lumps[l].filelen = (int32_t)lumps.lump[l].size();
    file.insert(file.end(), lumps.lump[l].begin(), lumps.lump[l].end());
  }
  memcpy(file.data(), &header, sizeof(header));
  if (lumps.bspchecksum != -1) AAS_SwapHeader(file.data());
  else {
    // the checksum field stays all 0xff so the reader accepts any map
    AAS_SwapHeader(file.data());
    memset(file.data() + 8, 0xff, 4);
  }
  return file;
}

std::vector<uint8_t> AW_Build(const awMap_t &map) { return AW_Serialize(AW_Compile(map)); }
