// Compiling box areas into the lumps of an area file, and the file bytes.
#include "tools/aaswriter/aw_local.h"

#include "tools/bspwriter/bw_local.h"

#include <algorithm>
#include <cstring>
#include <tuple>

// Turns the box areas of a map into lumps, then the lumps into file bytes. AW_Compile indexes the
// area sides by plane and walks the areas in number order. Each side is cut into pieces, and a
// piece becomes either a new face or a reference to the face a lower-numbered neighbour made.
// Corners, edges and planes are looked up in shared tables, so touching areas refer to the same
// rows. The node tree comes after the faces and adds its split planes to the same plane table.
// AW_Serialize lays the lumps end to end behind a header with their offsets and lengths.
awPlanes_t::awPlanes_t() { Find(0, 0); }

// Rows are added two at a time, so the returned number is even and adding 1 gives the opposite
// plane. Find(2, 64) on a new distance appends normal (0,0,1) with dist 64 and normal (0,0,-1)
// with dist -64. The lookup compares the exact double; only the stored row is rounded to float.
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

// Copies the rows byte for byte, so T must be a plain struct or integer laid out as in the file.
// The empty case skips memcpy because data() may then be null.
template <class T>
void Put(std::vector<uint8_t> &lump, const std::vector<T> &rows) {
  lump.resize(rows.size() * sizeof(T));
  if (!rows.empty()) memcpy(lump.data(), rows.data(), lump.size());
}

// Holds the tables that grow while the areas are compiled. Vertexes, edges, faces and both index
// lists start with a dummy row 0: edge and face references carry direction in their sign, and 0
// has none.
struct Compiler {
  const awMap_t &map;
  explicit Compiler(const awMap_t &m) : map(m) {}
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

  // The key is the position rounded to float, so corners that would be written with equal
  // coordinates share one vertex.
  int Vertex(bwVec3_t p) {
    auto key = std::make_tuple((float)p.x, (float)p.y, (float)p.z);
    auto it = vertexIndex.find(key);
    if (it != vertexIndex.end()) return it->second;
    vertexes.push_back(AASVertex{{(float)p.x, (float)p.y, (float)p.z}});
    return vertexIndex[key] = (int)vertexes.size() - 1;
  }

  // The first caller fixes the stored direction of an edge. If SignedEdge(3, 5) creates edge 7 as
  // {3, 5}, the later call SignedEdge(5, 3) finds it under the same sorted key and returns -7.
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
    // Swapping corners 1 and 3 reverses the winding and keeps the start. For a floor from (0,0) to
    // (10,10) with normal +z, the first edge is (10,0,0) and its cross product with the normal is
    // (0,-10,0). The centre offset (5,5,0) gives a dot product of -50, so the order becomes (0,0),
    // (0,10), (10,10), (10,0).
    bwVec3_t centre = BW_Scale(BW_Add(w[0], w[2]), 0.5);
    bwVec3_t sep = BW_Cross(BW_Sub(w[1], w[0]), normal);
    if (BW_Dot(BW_Sub(centre, w[0]), sep) < 0) std::swap(w[1], w[3]);
    return w;
  }

  // A side piece: the rectangle u0..u1, v0..v1 on the side's plane and the
  // area on its other side (0: solid).
  struct Piece {
    double u0, v0, u1, v1;
    int neighbour;
  };

  // Returns the shared rectangles first, then the solid remainder. A neighbour must have its
  // opposite side at exactly the same coordinate, hence the !hi in the lookup.
  std::vector<Piece> SidePieces(int areanum, int axis, int hi, double c) {
    const awArea_t &a = map.areas[areanum - 1];
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const double u0 = BW_Axis(a.mins, u), u1 = BW_Axis(a.maxs, u);
    const double v0 = BW_Axis(a.mins, v), v1 = BW_Axis(a.maxs, v);
    std::vector<Piece> shared;
    for (int other : SideNeighbours(axis, !hi, c)) {
      if (other == areanum) continue;
      const awArea_t &b = map.areas[other - 1];
      const double iu0 = std::max(u0, BW_Axis(b.mins, u)), iu1 = std::min(u1, BW_Axis(b.maxs, u));
      const double iv0 = std::max(v0, BW_Axis(b.mins, v)), iv1 = std::min(v1, BW_Axis(b.maxs, v));
      // The strict comparison drops areas that meet this side only along a line or at a point.
      if (iu1 > iu0 && iv1 > iv0) shared.push_back({iu0, iv0, iu1, iv1, other});
    }
    std::vector<Piece> pieces = shared;
    // what no neighbour covers is solid, cut on the neighbours' bounds
    std::vector<double> us{u0, u1}, vs{v0, v1};
    for (const Piece &p : shared) {
      us.insert(us.end(), {p.u0, p.u1});
      vs.insert(vs.end(), {p.v0, p.v1});
    }
    std::sort(us.begin(), us.end());
    us.erase(std::unique(us.begin(), us.end()), us.end());
    std::sort(vs.begin(), vs.end());
    vs.erase(std::unique(vs.begin(), vs.end()), vs.end());
    std::vector<Piece> rows;
    // Walks the cells between the cuts row by row and joins uncovered cells into solid strips. The
    // cuts include the bounds of each shared piece, so testing a cell's centre settles the whole
    // cell. With a side of 0..100 by 0..100 and a neighbour over 0..40 by 0..50, the strips are
    // 40..100 by 0..50 and 0..100 by 50..100; they span different stretches, so they stay two
    // pieces.
    for (size_t j = 0; j + 1 < vs.size(); j++) {
      for (size_t i = 0; i + 1 < us.size();) {
        auto covered = [&](size_t k) {
          const double cu = (us[k] + us[k + 1]) / 2, cv = (vs[j] + vs[j + 1]) / 2;
          for (const Piece &p : shared)
            if (cu > p.u0 && cu < p.u1 && cv > p.v0 && cv < p.v1) return true;
          return false;
        };
        if (covered(i)) {
          i++;
          continue;
        }
        size_t k = i + 1;
        while (k + 1 < us.size() && !covered(k)) k++;
        Piece r{us[i], vs[j], us[k], vs[j + 1], 0};
        // grow the row above when it spans the same stretch
        if (!rows.empty() && rows.back().u0 == r.u0 && rows.back().u1 == r.u1 && rows.back().v1 == r.v0)
          rows.back().v1 = r.v1;
        else
          rows.push_back(r);
        i = k;
      }
    }
    pieces.insert(pieces.end(), rows.begin(), rows.end());
    return pieces;
  }

  // Areas with a side on the plane: side hi of the axis at coordinate c.
  std::map<std::tuple<int, int, double>, std::vector<int>> sidesOnPlane;
  // Must run before Sides: with an empty index no neighbour is found and each side would come out
  // solid.
  void IndexSides() {
    for (int n = 1; n <= (int)map.areas.size(); n++) {
      const awArea_t &a = map.areas[n - 1];
      for (int axis = 0; axis < 3; axis++) {
        sidesOnPlane[{axis, 0, BW_Axis(a.mins, axis)}].push_back(n);
        sidesOnPlane[{axis, 1, BW_Axis(a.maxs, axis)}].push_back(n);
      }
    }
  }
  const std::vector<int> &SideNeighbours(int axis, int hi, double c) {
    static const std::vector<int> none;
    auto it = sidesOnPlane.find({axis, hi, c});
    return it == sidesOnPlane.end() ? none : it->second;
  }

  void Sides(int areanum) {
    const awArea_t &a = map.areas[areanum - 1];
    for (int axis = 0; axis < 3; axis++) {
      for (int hi = 0; hi < 2; hi++) {
        const double c = hi ? BW_Axis(a.maxs, axis) : BW_Axis(a.mins, axis);
        for (const Piece &piece : SidePieces(areanum, axis, hi, c)) {
          auto key = std::make_tuple(axis, c, piece.u0, piece.v0, piece.u1, piece.v1);
          // Areas are compiled in rising number, so a lower neighbour has already stored this
          // face. Both areas get the same rectangle from the same min and max of their bounds, so
          // the exact double key matches; at() throws if it does not. The minus sign says that
          // this area is behind the face.
          if (piece.neighbour && piece.neighbour < areanum) {
            // the neighbour made this face with its own side: it lies in front
            faceindex.push_back(-sideFaces.at(key));
            continue;
          }
          // the plane faces into the area
          const int pair = planes.Find(axis, c);
          AASFace f{};
          // A high side takes the opposite plane of the pair: the side at x = 100 uses normal -x
          // with dist -100, which points back into the box.
          f.planenum = hi ? pair + 1 : pair;
          // This reference holds only until the next Find, which may reallocate the rows.
          const AASPlane &p = planes.rows[f.planenum];
          bwVec3_t normal{p.normal[0], p.normal[1], p.normal[2]};
          if (piece.neighbour) {
            f.backarea = piece.neighbour;
          } else {
            f.faceflags = FACE_SOLID;
            if (axis == 2 && !hi && (a.areaflags & AREA_GROUNDED)) f.faceflags |= FACE_GROUND;
            // Side numbers are axis * 2 + hi, so +y is 1 * 2 + 1 = 3. Only solid pieces get the
            // ladder flag; an opening in a ladder side stays plain.
            if (a.ladderSide == axis * 2 + hi) f.faceflags |= FACE_LADDER;
          }
          f.frontarea = areanum;
          f.firstedge = (int)edgeindex.size();
          awArea_t rect = a;
          const int u = (axis + 1) % 3, v = (axis + 2) % 3;
          SetAxis(rect.mins, u, piece.u0);
          SetAxis(rect.maxs, u, piece.u1);
          SetAxis(rect.mins, v, piece.v0);
          SetAxis(rect.maxs, v, piece.v1);
          std::vector<bwVec3_t> w = Corners(rect, axis, c, normal);
          // The modulo joins the last corner to the first and closes the loop.
          for (size_t i = 0; i < w.size(); i++)
            edgeindex.push_back(SignedEdge(Vertex(w[i]), Vertex(w[(i + 1) % w.size()])));
          f.numedges = (int)w.size();
          faces.push_back(f);
          const int num = (int)faces.size() - 1;
          sideFaces[key] = num;
          faceindex.push_back(num);
        }
      }
    }
  }

  static void SetAxis(bwVec3_t &p, int axis, double value) {
    (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = value;
  }
};

}  // namespace

int AW_AddArea(awMap_t &map, const awArea_t &area) {
  map.areas.push_back(area);
  return (int)map.areas.size();
}

awLumps_t AW_Compile(const awMap_t &map) {
  Compiler c(map);
  c.IndexSides();
  std::vector<AASArea> areas{AASArea{}};
  std::vector<AASAreaSettings> settings{AASAreaSettings{}};
  for (int n = 1; n <= (int)map.areas.size(); n++) {
    const awArea_t &a = map.areas[n - 1];
    AASArea row{};
    row.areanum = n;
    // Sides appends to faceindex, so the size before and after the call gives this area's run.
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
    s.firstreachablearea = a.firstreach;
    s.numreachableareas = a.numreach;
    settings.push_back(s);
  }
  // no reachabilities or clusters: empty lumps, so that the library
  // computes them
  std::vector<AASReachability> reach;
  if (!map.reachabilities.empty()) {
    reach.push_back(AASReachability{});
    reach.insert(reach.end(), map.reachabilities.begin(), map.reachabilities.end());
  }

  std::vector<AASNode> nodes;
  // The tree can add planes, so this has to come before the plane lump is written.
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
  // Portals are written only together with clusters. Lumps that get no Put stay empty.
  if (!map.clusters.empty()) {
    std::vector<AASCluster> clusters{AASCluster{}};
    clusters.insert(clusters.end(), map.clusters.begin(), map.clusters.end());
    Put(out.lump[AASLUMP_CLUSTERS], clusters);
    std::vector<AASPortal> portals{AASPortal{}};
    portals.insert(portals.end(), map.portals.begin(), map.portals.end());
    Put(out.lump[AASLUMP_PORTALS], portals);
  }

  return out;
}

std::vector<uint8_t> AW_Serialize(const awLumps_t &lumps) {
  AASFileHeader header{};
  header.ident = AAS_IDENT;
  header.version = AAS_VERSION;
  header.bspchecksum = lumps.bspchecksum;
  // The header's room is reserved first, so file.size() is already the true offset of the next
  // lump. An empty lump still gets an offset, with length 0. The filled header is copied over the
  // reserved bytes at the end.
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
    // Done after AAS_SwapHeader, so that the swap cannot alter these four bytes.
    memset(file.data() + 8, 0xff, 4);
  }
  return file;
}

std::vector<uint8_t> AW_Build(const awMap_t &map) { return AW_Serialize(AW_Compile(map)); }
