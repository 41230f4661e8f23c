// The sample models: a three-part player (legs, torso, head joined by the
// tags "tag_torso" and "tag_head") and a three-bone skeletal figure.
#include "tools/modelwriter/modelwriter.h"

#include <cmath>

namespace {

// A box of 24 vertices (four per face, outward normals) from lo to hi.
void AddBox(mwVertexSurface_t &s, const mwVec3_t &lo, const mwVec3_t &hi, int frame) {
  if ((int)s.xyz.size() <= frame) {
    s.xyz.resize(frame + 1);
    s.normals.resize(frame + 1);
  }
  // Texture coordinates and triangles are shared by all frames, so only frame 0 adds them. Later
  // frames must add the same boxes in the same order to keep the vertex indexes matching.
  const bool first = frame == 0;
  for (int axis = 0; axis < 3; axis++) {
    for (int side = 0; side < 2; side++) {
      // The cyclic choice makes u, v and axis a right-handed set, which the winding below relies
      // on.
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      mwVec3_t n{0, 0, 0};
      n[axis] = side ? 1.0f : -1.0f;
      const int base = (int)s.xyz[frame].size();
      // k walks around the face: (lo, lo), (hi, lo), (hi, hi), (lo, hi) in u and v.
      for (int k = 0; k < 4; k++) {
        mwVec3_t p;
        p[axis] = side ? hi[axis] : lo[axis];
        p[u] = (k == 1 || k == 2) ? hi[u] : lo[u];
        p[v] = (k >= 2) ? hi[v] : lo[v];
        s.xyz[frame].push_back(p);
        s.normals[frame].push_back(n);
        if (first) s.st.push_back({(k == 1 || k == 2) ? 1.0f : 0.0f, k >= 2 ? 1.0f : 0.0f});
      }
      if (first) {
        // wound so that the face is seen from outside
        if (side) {
          // The corners run counter-clockwise seen from the positive end of the axis; the low side
          // swaps two indexes to turn its face the other way.
          s.triangles.push_back({base, base + 1, base + 2});
          s.triangles.push_back({base, base + 2, base + 3});
        } else {
          s.triangles.push_back({base, base + 2, base + 1});
          s.triangles.push_back({base, base + 3, base + 2});
        }
      }
    }
  }
}

// The radius is half the box's diagonal, measured from its centre in localOrigin. The legs' box,
// 20 by 24 by 24, gives sqrt(100 + 144 + 144), about 19.7.
mwFrame_t BoxFrame(const mwVec3_t &lo, const mwVec3_t &hi) {
  mwFrame_t f;
  f.mins = lo;
  f.maxs = hi;
  for (int k = 0; k < 3; k++) f.localOrigin[k] = (lo[k] + hi[k]) / 2;
  float r2 = 0;
  for (int k = 0; k < 3; k++) r2 += (hi[k] - lo[k]) * (hi[k] - lo[k]) / 4;
  f.radius = std::sqrt(r2);
  return f;
}

}  // namespace

// Any name other than "lower" or "upper" yields the head box, which has no tag, so its tags stay
// empty and MW_BuildMD3 writes a count of 0.
mwMd3_t MW_SamplePlayerPart(const std::string &part) {
  mwMd3_t m;
  mwVertexSurface_t s;
  mwVec3_t lo, hi;
  std::string tag;
  float tagZ = 0;
  if (part == "lower") {
    s.name = "l_legs";
    lo = {-10, -12, -24};
    hi = {10, 12, 0};
    tag = "tag_torso";
  } else if (part == "upper") {
    s.name = "u_torso";
    lo = {-8, -14, 0};
    hi = {8, 14, 20};
    tag = "tag_head";
    tagZ = 20;
  } else {
    s.name = "h_head";
    lo = {-6, -6, 0};
    hi = {6, 6, 12};
  }
  s.shaders = {"models/players/sample/" + part};
  // frame 1 leans the part 2 units forward: an animation to interpolate
  for (int f = 0; f < 2; f++) {
    const mwVec3_t l = {lo[0] + 2.0f * f, lo[1], lo[2]}, h = {hi[0] + 2.0f * f, hi[1], hi[2]};
    AddBox(s, l, h, f);
    m.frames.push_back(BoxFrame(l, h));
    if (!tag.empty()) {
      mwTag_t t;
      t.name = tag;
      // The tag moves with the lean and sits at the top of the box, so the part attached to it
      // follows.
      t.origin = {2.0f * f, 0, tagZ};
      m.tags.push_back({t});
    }
  }
  m.surfaces.push_back(s);
  return m;
}

mwMds_t MW_SampleSkeletal() {
  mwMds_t m;
  m.skeleton.bones = {{"pelvis", -1, 0, 0, 0}, {"spine", 0, 1, 16, 0}, {"head", 1, 1, 12, 1}};
  m.skeleton.torsoParent = 0;
  for (int f = 0; f < 2; f++) {
    mwSkelFrame_t fr;
    fr.parentOffset = {0, 0, 24};
    fr.localOrigin = {0, 0, 24};
    fr.radius = 48;
    fr.mins = {-24, -24, 0};
    fr.maxs = {24, 24, 56};
    // the spine rises straight up; frame 1 turns it 30 degrees in yaw
    fr.bones = {{{0, 0, 0}, 0, 0}, {{0, 30.0f * f, 0}, -90, 0}, {{0, 30.0f * f, 0}, -90, 0}};
    m.skeleton.frames.push_back(fr);
  }
  mwSkelSurface_t s;
  s.name = "body";
  s.shader = "models/sample/body";
  const mwVec3_t corners[4] = {{-8, -8, 0}, {8, -8, 0}, {8, 8, 0}, {-8, 8, 0}};
  // Each bone carries a ring of four vertices bound to it with full weight, so bone b owns
  // vertices 4b to 4b + 3.
  for (int bone = 0; bone < 3; bone++) {
    for (const mwVec3_t &c : corners) {
      mwSkelVertex_t v;
      v.normal = {c[0] / 8, c[1] / 8, 0};
      v.st = {c[0] > 0 ? 1.0f : 0.0f, bone / 2.0f};
      v.weights.push_back({bone, 1, c});
      s.verts.push_back(v);
    }
  }
  for (int ring = 0; ring < 2; ring++) {
    for (int k = 0; k < 4; k++) {
      // Joins each ring to the next one, four vertices on. The modulo closes the loop: ring 0 with
      // k = 3 gives a = 3, b = 0 and the triangles {3, 0, 4} and {3, 4, 7}.
      const int a = ring * 4 + k, b = ring * 4 + (k + 1) % 4;
      s.triangles.push_back({a, b, b + 4});
      s.triangles.push_back({a, b + 4, a + 4});
    }
  }
  s.collapse.resize(s.verts.size());
  // Each vertex collapses to the one before it and vertex 0 to itself, so a target never has a
  // higher index than its vertex.
  for (size_t j = 0; j < s.verts.size(); j++) s.collapse[j] = j ? (int)j - 1 : 0;
  s.boneRefs = {0, 1, 2};
  m.surfaces.push_back(s);
  mwSkelTag_t tag;
  tag.name = "tag_head";
  tag.bone = 2;
  m.tags.push_back(tag);
  return m;
}
