// Model writer: MD3, MDC, MDS, MDM and MDX files, skin texts and font
// files built from plain descriptions, for tests, fuzz seeds and the sample
// content. Every header field the readers check can be overridden after the
// build through the byte helpers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using mwBytes_t = std::vector<uint8_t>;
using mwVec3_t = std::array<float, 3>;

// ---- vertex models ---------------------------------------------------------

struct mwFrame_t {
  mwVec3_t mins{-16, -16, -16}, maxs{16, 16, 16};
  mwVec3_t localOrigin{0, 0, 0};
  float radius = 32;
  std::string name = "frame";
};

struct mwTag_t {
  std::string name;
  mwVec3_t origin{0, 0, 0};
  mwVec3_t axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // MD3
  mwVec3_t angles{0, 0, 0};                              // MDC, degrees
};

struct mwVertexSurface_t {
  std::string name;
  std::vector<std::string> shaders;
  std::vector<std::array<int32_t, 3>> triangles;
  std::vector<std::array<float, 2>> st;
  // MD3: positions and normals per model frame
  std::vector<std::vector<mwVec3_t>> xyz;
  std::vector<std::vector<mwVec3_t>> normals;
};

struct mwMd3_t {
  std::vector<mwFrame_t> frames;
  std::vector<std::vector<mwTag_t>> tags;  // per frame, the same names in order
  std::vector<mwVertexSurface_t> surfaces;
};

mwBytes_t MW_BuildMD3(const mwMd3_t &model);
// The packed latitude/longitude normal of a unit vector.
uint16_t MW_EncodeNormal(const mwVec3_t &n);

// MDC: base frames of positions (and packed normals), compressed frames of
// small offsets (units of 0.05, -127..128 around the base) with normal
// indexes, and per model frame the base and compressed frame to use.
struct mwMdcSurface_t {
  std::string name;
  std::vector<std::string> shaders;
  std::vector<std::array<int32_t, 3>> triangles;
  std::vector<std::array<float, 2>> st;
  std::vector<std::vector<mwVec3_t>> baseXyz;
  std::vector<std::vector<mwVec3_t>> baseNormals;
  std::vector<std::vector<std::array<int, 3>>> compOffsets;  // bytes 0..255
  std::vector<std::vector<int>> compNormals;                  // table indexes
  std::vector<int16_t> frameBase, frameComp;                   // per model frame
};

struct mwMdc_t {
  std::vector<mwFrame_t> frames;
  std::vector<std::string> tagNames;
  std::vector<std::vector<mwTag_t>> tags;  // per frame: origin and angles
  std::vector<mwMdcSurface_t> surfaces;
};

mwBytes_t MW_BuildMDC(const mwMdc_t &model);

// ---- skeletal models ---------------------------------------------------------

struct mwBone_t {
  std::string name;
  int parent = -1;
  float torsoWeight = 0;
  float parentDist = 0;
  int flags = 0;
};

// Bone angles in degrees; stored as 16-bit angles (x 65536 / 360).
struct mwBoneFrame_t {
  mwVec3_t angles{0, 0, 0};
  float offsetPitch = 0, offsetYaw = 0;
};

struct mwSkelFrame_t {
  mwVec3_t mins{-32, -32, -32}, maxs{32, 32, 32};
  mwVec3_t localOrigin{0, 0, 0};
  float radius = 64;
  mwVec3_t parentOffset{0, 0, 0};
  std::vector<mwBoneFrame_t> bones;
};

struct mwWeight_t {
  int bone;
  float weight;
  mwVec3_t offset;
};

struct mwSkelVertex_t {
  mwVec3_t normal{0, 0, 1};
  std::array<float, 2> st{0, 0};
  std::vector<mwWeight_t> weights;
};

struct mwSkelSurface_t {
  std::string name, shader;
  int minLod = 0;
  std::vector<mwSkelVertex_t> verts;
  std::vector<std::array<int32_t, 3>> triangles;
  std::vector<int32_t> collapse;  // empty: every vertex collapses to vertex 0
  std::vector<int32_t> boneRefs;
};

struct mwSkelTag_t {
  std::string name;
  int bone = 0;
  float torsoWeight = 0;                                  // MDS
  mwVec3_t axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // MDM
  mwVec3_t offset{0, 0, 0};                               // MDM
  std::vector<int32_t> boneRefs;                          // MDM
};

struct mwSkeleton_t {
  std::vector<mwBone_t> bones;
  std::vector<mwSkelFrame_t> frames;
  int torsoParent = 0;
};

struct mwMds_t {
  mwSkeleton_t skeleton;
  float lodScale = 1, lodBias = 0;
  std::vector<mwSkelSurface_t> surfaces;
  std::vector<mwSkelTag_t> tags;
};

struct mwMdm_t {
  float lodScale = 1, lodBias = 0;
  std::vector<mwSkelSurface_t> surfaces;
  std::vector<mwSkelTag_t> tags;
};

mwBytes_t MW_BuildMDS(const mwMds_t &model);
mwBytes_t MW_BuildMDM(const mwMdm_t &model);
mwBytes_t MW_BuildMDX(const mwSkeleton_t &skeleton);

// ---- skins and fonts ------------------------------------------------------------

struct mwSkinEntry_t {
  std::string first, second;  // surface and shader, "md3_..." and model, or "tag_..." and ""
};
std::string MW_BuildSkin(const std::vector<mwSkinEntry_t> &entries);

struct mwGlyph_t {
  int32_t metrics[7] = {};
  float texCoords[4] = {};
  int32_t handle = 0;
  std::string shader;
};
// The 20548-byte font file.
mwBytes_t MW_BuildFont(const std::vector<mwGlyph_t> &glyphs, float glyphScale, const std::string &name);

// ---- byte helpers ------------------------------------------------------------

void MW_PutInt(mwBytes_t &b, size_t at, int32_t v);
int32_t MW_GetInt(const mwBytes_t &b, size_t at);
void MW_PutFloat(mwBytes_t &b, size_t at, float v);
bool MW_WriteFile(const std::string &path, const mwBytes_t &bytes);

// Sample content: a player of three MD3 parts joined by tags, its skin and a
// skeletal model, for the sample pk3 and the tests.
mwMd3_t MW_SamplePlayerPart(const std::string &part);
mwMds_t MW_SampleSkeletal();
