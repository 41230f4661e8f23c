// Model, skin and font file writer.
#include "tools/modelwriter/modelwriter.h"

#include <cmath>
#include <cstring>
#include <fstream>

namespace {

// Turns model, skin and font descriptions into file bytes by appending fields in file order to a
// growing buffer. Offsets not known yet are written as zeros and patched when their block is
// reached, either at a fixed header position or relative to a surface's start. The formats share
// the writers for frames, vertex blocks, skeletons and skeletal surfaces, so changing one of these
// changes several formats. Numbers are copied in the host's byte order.
struct out_t {
  mwBytes_t b;
  size_t Size() const { return b.size(); }
  void Int(int32_t v) { Raw(&v, 4); }
  void Short(int16_t v) { Raw(&v, 2); }
  void Float(float v) { Raw(&v, 4); }
  void Vec(const mwVec3_t &v) {
    for (float f : v) Float(f);
  }
  // Fills a field of exactly size bytes, padded with zeros. At most size - 1 characters are
  // copied, so the last byte stays zero: a 70-character name in a 64-byte field keeps its first
  // 63.
  void Name(const std::string &s, size_t size) {
    std::vector<char> buf(size, 0);
    memcpy(buf.data(), s.data(), s.size() < size - 1 ? s.size() : size - 1);
    Raw(buf.data(), size);
  }
  void Raw(const void *p, size_t n) {
    const uint8_t *q = static_cast<const uint8_t *>(p);
    b.insert(b.end(), q, q + n);
  }
  void Align4() {
    while (b.size() % 4) b.push_back(0);
  }
  // Overwrites four bytes that must already be written; it doesn't grow the buffer.
  void PutInt(size_t at, int32_t v) { memcpy(&b[at], &v, 4); }
  // A file's identifier, version and 64-character name.
  void Start(const char *ident, int32_t version, const char *name) {
    // These take 72 bytes, so the first field after them stands at 72. The literal header
    // positions in the builders count on that.
    Raw(ident, 4);
    Int(version);
    Name(name, 64);
  }
};

// A surface's table of count fields, written as zeros where it stands and
// filled in later: offsets from the surface's start, or counts.
struct fields_t {
  out_t &o;
  size_t start, at;
  // Keeps positions rather than pointers, because the buffer may move as it grows. It must be
  // constructed exactly where the table belongs, since the zeros are appended at once.
  fields_t(out_t &out, size_t surfaceStart, int count) : o(out), start(surfaceStart), at(out.Size()) {
    for (int i = 0; i < count; i++) o.Int(0);
  }
  void Put(int field, size_t value) { o.PutInt(at + 4 * field, (int32_t)value); }
  void Here(int field) { Put(field, o.Size() - start); }  // the offset of what comes next
};

// Maps a full turn to 65536 steps, and the mask wraps whole turns away: 360 gives 65536 and so 0,
// while 270 and -90 both end as -16384.
int16_t Angle16(float degrees) {
  long v = std::lround(degrees * 65536.0 / 360.0);
  return (int16_t)(uint16_t)(v & 0xffff);
}

// Rounds and clamps instead of wrapping, so a coordinate too large for the field sticks at the
// limit: 600 * 64 = 38400 becomes 32767.
int16_t ToShort(float v) {
  long r = std::lround(v);
  if (r > 32767) r = 32767;
  if (r < -32768) r = -32768;
  return (int16_t)r;
}

void WriteFrames(out_t &o, const std::vector<mwFrame_t> &frames) {
  for (const mwFrame_t &f : frames) {
    o.Vec(f.mins);
    o.Vec(f.maxs);
    o.Vec(f.localOrigin);
    o.Float(f.radius);
    o.Name(f.name, 16);
  }
}

void WriteShaders(out_t &o, const std::vector<std::string> &shaders) {
  for (const std::string &s : shaders) {
    o.Name(s, 64);
    o.Int(0);
  }
}

void WriteTriangles(out_t &o, const std::vector<std::array<int32_t, 3>> &tris) {
  for (const auto &t : tris)
    for (int32_t i : t) o.Int(i);
}

void WriteSt(out_t &o, const std::vector<std::array<float, 2>> &st) {
  for (const auto &p : st) {
    o.Float(p[0]);
    o.Float(p[1]);
  }
}

void WriteXyzNormals(out_t &o, const std::vector<mwVec3_t> &xyz, const std::vector<mwVec3_t> &normals) {
  for (size_t v = 0; v < xyz.size(); v++) {
    // Positions are fixed point in steps of 1/64 unit, so about -512 to 512 can be stored. With
    // the normal, a vertex takes 8 bytes.
    for (float c : xyz[v]) o.Short(ToShort(c * 64));
    o.Short((int16_t)MW_EncodeNormal(v < normals.size() ? normals[v] : mwVec3_t{0, 0, 1}));
  }
}

// The blocks an MD3 and an MDC surface share, each offset in fields 0 to 4:
// triangles, shaders, texture coordinates and the first numFrames frames of
// positions and normals (a frame without normals points them up).
void WriteVertexBlocks(out_t &o, fields_t &fields, const std::vector<std::array<int32_t, 3>> &triangles,
                       const std::vector<std::string> &shaders, const std::vector<std::array<float, 2>> &st,
                       const std::vector<std::vector<mwVec3_t>> &xyz, size_t numFrames,
                       const std::vector<std::vector<mwVec3_t>> &normals) {
  // Here records the current end of the buffer, so each call has to come directly before the block
  // it describes.
  fields.Here(0);
  WriteTriangles(o, triangles);
  fields.Here(1);
  WriteShaders(o, shaders);
  fields.Here(2);
  WriteSt(o, st);
  fields.Here(3);
  // xyz must hold at least numFrames frames; only the normals may be missing.
  for (size_t f = 0; f < numFrames; f++) {
    WriteXyzNormals(o, xyz[f], f < normals.size() ? normals[f] : std::vector<mwVec3_t>());
  }
  // For MD3 this is the end of the surface; for MDC it is where the compressed frames start.
  fields.Here(4);
}

// The caller passes the header positions of the two offsets, because they differ between MDS (88
// and 92) and MDX (80 and 84).
void WriteSkeleton(out_t &o, const mwSkeleton_t &s, size_t ofsFramesAt, size_t ofsBonesAt) {
  o.PutInt(ofsFramesAt, (int32_t)o.Size());
  for (const mwSkelFrame_t &f : s.frames) {
    o.Vec(f.mins);
    o.Vec(f.maxs);
    o.Vec(f.localOrigin);
    o.Float(f.radius);
    o.Vec(f.parentOffset);
    // The loop runs over the skeleton's bones, not the frame's, and fills missing ones with zero
    // angles. So every frame has the same size, 52 + 12 * bones bytes.
    for (size_t b = 0; b < s.bones.size(); b++) {
      const mwBoneFrame_t bf = b < f.bones.size() ? f.bones[b] : mwBoneFrame_t{};
      for (float a : bf.angles) o.Short(Angle16(a));
      o.Short(0);
      o.Short(Angle16(bf.offsetPitch));
      o.Short(Angle16(bf.offsetYaw));
    }
  }
  o.PutInt(ofsBonesAt, (int32_t)o.Size());
  for (const mwBone_t &b : s.bones) {
    o.Name(b.name, 64);
    o.Int(b.parent);
    o.Float(b.torsoWeight);
    o.Float(b.parentDist);
    o.Int(b.flags);
  }
}

// One MDS (mds true) or MDM surface.
void WriteSkelSurface(out_t &o, const mwSkelSurface_t &s, bool mds) {
  const size_t start = o.Size();
  o.Raw("SRF ", 4);
  o.Name(s.name, 64);
  o.Name(s.shader, 64);
  o.Int(0);
  o.Int(s.minLod);
  // The way back from the surface to the file's start: a surface at byte 500 stores -500.
  o.Int(-(int32_t)start);
  o.Int((int32_t)s.verts.size());
  fields_t fields(o, start, 7);  // ofsVerts .. ofsEnd
  fields.Here(0);
  for (const mwSkelVertex_t &v : s.verts) {
    o.Vec(v.normal);
    o.Float(v.st[0]);
    o.Float(v.st[1]);
    o.Int((int32_t)v.weights.size());
    // Only MDS vertices have these two extra fields. A vertex's size also depends on its weights:
    // with one weight it is 52 bytes in MDS and 44 in MDM.
    if (mds) {
      o.Int(0);
      o.Float(0);
    }
    for (const mwWeight_t &w : v.weights) {
      o.Int(w.bone);
      o.Float(w.weight);
      o.Vec(w.offset);
    }
  }
  // Fields 1 and 4 are counts and use Put; the others are offsets from the surface's start.
  fields.Put(1, s.triangles.size());
  fields.Here(2);
  WriteTriangles(o, s.triangles);
  fields.Here(3);
  for (size_t j = 0; j < s.verts.size(); j++) o.Int(j < s.collapse.size() ? s.collapse[j] : 0);
  fields.Put(4, s.boneRefs.size());
  fields.Here(5);
  for (int32_t r : s.boneRefs) o.Int(r);
  fields.Here(6);
}

}  // namespace

// The high byte is the angle around the z axis and the low byte the angle down from +z, both in
// 256 steps per turn. +x gives 0x0040, +y gives 0x4040 and straight up gives 0.
uint16_t MW_EncodeNormal(const mwVec3_t &n) {
  const double twoPi = 2 * M_PI;
  // Clamped because rounding can push a component slightly past 1, where acos returns NaN.
  double lng = acos(n[2] > 1 ? 1 : n[2] < -1 ? -1 : n[2]);
  double lat = atan2(n[1], n[0]);
  if (lat < 0) lat += twoPi;
  // An angle just under a full turn rounds to 256, which the mask brings back to 0.
  const int a = (int)std::lround(lat * 256 / twoPi) & 255;
  const int b = (int)std::lround(lng * 256 / twoPi) & 255;
  return (uint16_t)((a << 8) | b);
}

mwBytes_t MW_BuildMD3(const mwMd3_t &m) {
  out_t o;
  const int numFrames = (int)m.frames.size();
  // The header has one tag count for all frames, taken from the first, so each frame must list the
  // same number of tags.
  const int numTags = m.tags.empty() ? 0 : (int)m.tags[0].size();
  o.Start("ZKP3", 15, "md3");
  o.Int(0);
  o.Int(numFrames);
  o.Int(numTags);
  o.Int((int32_t)m.surfaces.size());
  o.Int(0);
  for (int i = 0; i < 4; i++) o.Int(0);  // ofsFrames, ofsTags, ofsSurfaces, ofsEnd
  // The literals 92 to 104 are the positions of the four zeros above; a field added before them
  // would shift them all.
  o.PutInt(92, (int32_t)o.Size());
  WriteFrames(o, m.frames);
  o.PutInt(96, (int32_t)o.Size());
  for (const auto &frameTags : m.tags) {
    for (const mwTag_t &t : frameTags) {
      o.Name(t.name, 64);
      o.Vec(t.origin);
      for (const mwVec3_t &a : t.axis) o.Vec(a);
    }
  }
  o.PutInt(100, (int32_t)o.Size());
  for (const mwVertexSurface_t &s : m.surfaces) {
    const size_t start = o.Size();
    o.Raw("IDP3", 4);
    o.Name(s.name, 64);
    o.Int(0);
    o.Int(numFrames);
    o.Int((int32_t)s.shaders.size());
    // The vertex count comes from the texture coordinates, so each frame of xyz must have as many
    // entries as st.
    const int numVerts = (int)s.st.size();
    o.Int(numVerts);
    o.Int((int32_t)s.triangles.size());
    fields_t fields(o, start, 5);
    WriteVertexBlocks(o, fields, s.triangles, s.shaders, s.st, s.xyz, (size_t)numFrames, s.normals);
  }
  o.PutInt(104, (int32_t)o.Size());
  return o.b;
}

mwBytes_t MW_BuildMDC(const mwMdc_t &m) {
  out_t o;
  const int numFrames = (int)m.frames.size();
  o.Start("ZKPC", 2, "mdc");
  o.Int(0);
  o.Int(numFrames);
  o.Int((int32_t)m.tagNames.size());
  o.Int((int32_t)m.surfaces.size());
  o.Int(0);
  for (int i = 0; i < 5; i++) o.Int(0);  // ofsFrames, ofsTagNames, ofsTags, ofsSurfaces, ofsEnd
  o.PutInt(92, (int32_t)o.Size());
  WriteFrames(o, m.frames);
  o.PutInt(96, (int32_t)o.Size());
  for (const std::string &n : m.tagNames) o.Name(n, 64);
  o.PutInt(100, (int32_t)o.Size());
  for (const auto &frameTags : m.tags) {
    for (const mwTag_t &t : frameTags) {
      for (float c : t.origin) o.Short(ToShort(c * 64));
      // 360 degrees map to 32700, so 90 degrees are stored as 8175. This is not the scale of
      // Angle16.
      for (float a : t.angles) o.Short(ToShort(a * 32700 / 360));
    }
  }
  o.Align4();
  o.PutInt(104, (int32_t)o.Size());
  for (const mwMdcSurface_t &s : m.surfaces) {
    const size_t start = o.Size();
    o.Raw("IDPC", 4);
    o.Name(s.name, 64);
    o.Int(0);
    o.Int((int32_t)s.compOffsets.size());
    o.Int((int32_t)s.baseXyz.size());
    o.Int((int32_t)s.shaders.size());
    o.Int((int32_t)s.st.size());
    o.Int((int32_t)s.triangles.size());
    fields_t fields(o, start, 8);
    WriteVertexBlocks(o, fields, s.triangles, s.shaders, s.st, s.baseXyz, s.baseXyz.size(), s.baseNormals);
    // The compressed frames follow the base frames directly, at the offset WriteVertexBlocks left
    // in field 4.
    for (size_t c = 0; c < s.compOffsets.size(); c++) {
      for (size_t v = 0; v < s.compOffsets[c].size(); v++) {
        const auto &d = s.compOffsets[c][v];
        const uint32_t n = c < s.compNormals.size() && v < s.compNormals[c].size() ? s.compNormals[c][v] : 0;
        // One byte per axis from the lowest up, with the normal index on top: offsets {130, 127,
        // 0} and normal 5 give 0x05007F82.
        const uint32_t word = (uint32_t)(d[0] & 255) | (uint32_t)(d[1] & 255) << 8 | (uint32_t)(d[2] & 255) << 16 |
                              (n & 255) << 24;
        o.Raw(&word, 4);
      }
    }
    fields.Here(5);
    for (int f = 0; f < numFrames; f++) o.Short(f < (int)s.frameBase.size() ? s.frameBase[f] : 0);
    fields.Here(6);
    // Model frames without an entry get -1, which is no index into compOffsets, while a missing
    // base frame falls back to 0.
    for (int f = 0; f < numFrames; f++) o.Short(f < (int)s.frameComp.size() ? s.frameComp[f] : -1);
    o.Align4();
    fields.Here(7);
  }
  o.PutInt(108, (int32_t)o.Size());
  return o.b;
}

mwBytes_t MW_BuildMDS(const mwMds_t &m) {
  out_t o;
  o.Start("MDSG", 4, "mds");
  o.Float(m.lodScale);
  o.Float(m.lodBias);
  o.Int((int32_t)m.skeleton.frames.size());
  o.Int((int32_t)m.skeleton.bones.size());
  o.Int(0);  // ofsFrames 88
  o.Int(0);  // ofsBones 92
  o.Int(m.skeleton.torsoParent);
  o.Int((int32_t)m.surfaces.size());
  o.Int(0);  // ofsSurfaces 104
  o.Int((int32_t)m.tags.size());
  o.Int(0);  // ofsTags 112
  o.Int(0);  // ofsEnd 116
  // Patches positions 88 and 92, so the header above must keep its exact order and size.
  WriteSkeleton(o, m.skeleton, 88, 92);
  o.PutInt(104, (int32_t)o.Size());
  for (const mwSkelSurface_t &s : m.surfaces) WriteSkelSurface(o, s, true);
  o.PutInt(112, (int32_t)o.Size());
  for (const mwSkelTag_t &t : m.tags) {
    o.Name(t.name, 64);
    o.Float(t.torsoWeight);
    o.Int(t.bone);
  }
  o.PutInt(116, (int32_t)o.Size());
  return o.b;
}

mwBytes_t MW_BuildMDM(const mwMdm_t &m) {
  out_t o;
  o.Start("MDMG", 3, "mdm");
  o.Float(m.lodScale);
  o.Float(m.lodBias);
  o.Int((int32_t)m.surfaces.size());
  o.Int(0);  // ofsSurfaces 84
  o.Int((int32_t)m.tags.size());
  o.Int(0);  // ofsTags 92
  o.Int(0);  // ofsEnd 96
  o.PutInt(84, (int32_t)o.Size());
  for (const mwSkelSurface_t &s : m.surfaces) WriteSkelSurface(o, s, false);
  o.PutInt(92, (int32_t)o.Size());
  for (const mwSkelTag_t &t : m.tags) {
    o.Name(t.name, 64);
    for (const mwVec3_t &a : t.axis) o.Vec(a);
    o.Int(t.bone);
    o.Vec(t.offset);
    o.Int((int32_t)t.boneRefs.size());
    // Offsets from the tag's start. The fixed part is 64 + 36 + 4 + 12 + 3 * 4 = 128 bytes, so
    // with two bone references the tag ends at 136.
    o.Int(128);
    o.Int(128 + 4 * (int32_t)t.boneRefs.size());
    for (int32_t r : t.boneRefs) o.Int(r);
  }
  o.PutInt(96, (int32_t)o.Size());
  return o.b;
}

mwBytes_t MW_BuildMDX(const mwSkeleton_t &s) {
  out_t o;
  o.Start("MDXG", 2, "mdx");
  o.Int((int32_t)s.frames.size());
  o.Int((int32_t)s.bones.size());
  o.Int(0);  // ofsFrames 80
  o.Int(0);  // ofsBones 84
  o.Int(s.torsoParent);
  o.Int(0);  // ofsEnd 92
  WriteSkeleton(o, s, 80, 84);
  o.PutInt(92, (int32_t)o.Size());
  return o.b;
}

// Writes one line per entry and leaves out the comma when second is empty, so {"tag_torso", ""}
// becomes just "tag_torso".
std::string MW_BuildSkin(const std::vector<mwSkinEntry_t> &entries) {
  std::string text;
  for (const mwSkinEntry_t &e : entries) {
    text += e.first;
    if (!e.second.empty()) text += "," + e.second;
    text += "\n";
  }
  return text;
}

mwBytes_t MW_BuildFont(const std::vector<mwGlyph_t> &glyphs, float glyphScale, const std::string &name) {
  out_t o;
  // Always writes 256 glyphs of 80 bytes, blank ones past the end of the list and none beyond 256.
  // With the scale and name that makes 20480 + 4 + 64 = 20548 bytes.
  for (int i = 0; i < 256; i++) {
    const mwGlyph_t g = i < (int)glyphs.size() ? glyphs[i] : mwGlyph_t{};
    for (int32_t m : g.metrics) o.Int(m);
    for (float t : g.texCoords) o.Float(t);
    o.Int(g.handle);
    o.Name(g.shader, 32);
  }
  o.Float(glyphScale);
  o.Name(name, 64);
  return o.b;
}

// Overwrites in place, so at + 4 must not pass the end of b. memcpy allows any alignment.
void MW_PutInt(mwBytes_t &b, size_t at, int32_t v) { memcpy(&b[at], &v, 4); }
int32_t MW_GetInt(const mwBytes_t &b, size_t at) {
  int32_t v;
  memcpy(&v, &b[at], 4);
  return v;
}
void MW_PutFloat(mwBytes_t &b, size_t at, float v) { memcpy(&b[at], &v, 4); }

// Replaces an existing file. If the path can't be opened, for instance because its folder is
// missing, the stream stays failed and the result is false.
bool MW_WriteFile(const std::string &path, const mwBytes_t &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
  return (bool)out;
}
