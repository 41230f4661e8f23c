// Skeletal models from the model writer: MDS, MDM and MDX files loaded and
// refused, bones evaluated at chosen frames, blends and torso turns against
// values worked by hand, bone tags, and MDS tessellation with its level of
// detail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_model_local.h"
#include "renderer/tr_state.h"
#include "support/tr_model_support.h"

using modeltest::Put;
using modeltest::Register;

namespace {

// root (0) - arm (1, 10 units) - tagbone (2, weight 1, a tag bone) and
// half (3, weight 0.5, 4 units from the arm); the arm is the torso parent.
// Frame 0 is all zero angles, arm pointing along x. Frame 1 lifts the root
// to z 8 and turns root, arm and half by 90 degrees of yaw.
mwSkeleton_t Skeleton() {
  mwSkeleton_t s;
  s.bones = {{"root", -1, 0, 0, 0}, {"arm", 0, 0, 10, 0}, {"tagbone", 1, 1, 5, BONEFLAG_TAG}, {"half", 1, 0.5f, 4, 0}};
  s.torsoParent = 1;
  mwSkelFrame_t f0;
  f0.bones.resize(4);
  mwSkelFrame_t f1 = f0;
  f1.parentOffset = {0, 0, 8};
  f1.bones[0].angles = {0, 90, 0};
  f1.bones[1].angles = {0, 90, 0};
  f1.bones[1].offsetYaw = 90;
  f1.bones[3].angles = {0, 90, 0};
  f1.bones[3].offsetYaw = 90;
  s.frames = {f0, f1};
  return s;
}

mwMds_t Figure() {
  mwMds_t m;
  m.skeleton = Skeleton();
  mwSkelSurface_t s;
  s.name = "skin";
  s.shader = "";
  for (int b = 0; b < 4; b++) {
    mwSkelVertex_t v;
    v.weights = {{b, 1, {1, 0, 0}}};
    s.verts.push_back(v);
  }
  s.triangles = {{0, 1, 2}, {1, 2, 3}};
  s.collapse = {0, 0, 1, 2};
  s.boneRefs = {0, 1, 2, 3};
  m.surfaces.push_back(s);
  m.tags = {{"tag_arm", 1}, {"tag_half", 3}, {"tag_arm", 1}};
  return m;
}

refEntity_t Entity(qhandle_t model, int frame, int oldframe, float backLerp) {
  refEntity_t e = {};
  e.hModel = model;
  e.frame = e.upperFrame = frame;
  e.oldframe = e.oldUpperFrame = oldframe;
  e.backLerp = e.upperBackLerp = backLerp;
  for (int k = 0; k < 3; k++) e.axis[k][k] = e.upperAxis[k][k] = 1;
  return e;
}

void ExpectVec(const float *got, float x, float y, float z, const char *what, float eps = 1e-4f) {
  EXPECT_NEAR(got[0], x, eps) << what;
  EXPECT_NEAR(got[1], y, eps) << what;
  EXPECT_NEAR(got[2], z, eps) << what;
}

const mdsHeader_t *Mds(qhandle_t h) { return static_cast<const mdsHeader_t *>(R_ModelForHandle(h)->data[0]); }

TEST(SkeletonLoad, FilesLoadAndHostileOnesAreRefused) {
  modeltest::Start();
  Put("models/sk/fig.mds", MW_BuildMDS(Figure()));
  const qhandle_t h = Register("models/sk/fig.mds");
  ASSERT_GT(h, 0) << reftest::Printed();
  EXPECT_EQ(R_ModelForHandle(h)->type, MT_MDS);
  const mdsSurface_t *s = R_At<mdsSurface_t>(Mds(h), Mds(h)->ofsSurfaces);
  EXPECT_EQ(s->ident, ST_MDS);
  EXPECT_EQ(s->shaderIndex, 0);  // empty shader name: the default shader
  vector3_t mins, maxs;
  R_ModelBounds(h, mins, maxs);
  EXPECT_EQ(maxs[0], 0.0f);

  mwMdm_t mdm;
  mdm.surfaces = Figure().surfaces;
  Put("models/sk/fig.mdm", MW_BuildMDM(mdm));
  EXPECT_EQ(R_ModelForHandle(Register("models/sk/fig.mdm"))->type, MT_MDM);
  mwSkeleton_t noFrames = Skeleton();
  noFrames.frames.clear();
  Put("models/sk/empty.mdx", MW_BuildMDX(noFrames));
  EXPECT_EQ(R_ModelForHandle(Register("models/sk/empty.mdx"))->type, MT_MDX);  // any frame count

  const mwBytes_t clean = MW_BuildMDS(Figure());
  const int bones = MW_GetInt(clean, 92), surf = MW_GetInt(clean, 104), tags = MW_GetInt(clean, 112);
  const int verts = surf + MW_GetInt(clean, surf + 148);
  struct refuse_t {
    const char *name;
    std::function<void(mwBytes_t &)> damage;
    const char *printed;
  } cases[] = {
      {"version 3", [](mwBytes_t &b) { MW_PutInt(b, 4, 3); }, "R_LoadMDS: models/sk/bad.mds has wrong version (3 should be 4)"},
      {"no frames", [](mwBytes_t &b) { MW_PutInt(b, 80, 0); }, "has no frames"},
      {"129 bones", [](mwBytes_t &b) { MW_PutInt(b, 84, 129); }, "(bone count)"},
      {"parent loop", [&](mwBytes_t &b) { MW_PutInt(b, bones + 64, 3); }, "(parent loop)"},
      {"parent out of range", [&](mwBytes_t &b) { MW_PutInt(b, bones + 80 + 64, 4); }, "(parent bone)"},
      {"chain into a bad parent",
       [&](mwBytes_t &b) {
         MW_PutInt(b, bones + 64, 1);  // bone 0 under bone 1, whose parent is far outside the table
         MW_PutInt(b, bones + 80 + 64, 673720360);
       },
       "(parent bone)"},
      {"header offset", [&](mwBytes_t &b) { MW_PutInt(b, surf + 140, 0); }, "(header offset)"},
      {"weight bone", [&](mwBytes_t &b) { MW_PutInt(b, verts + 32, 9); }, "(weight bone)"},
      {"weights past the end", [&](mwBytes_t &b) { MW_PutInt(b, verts + 20, 100000); }, "(weights)"},
      {"collapse upward", [&](mwBytes_t &b) { MW_PutInt(b, surf + MW_GetInt(b, surf + 160) + 8, 3); }, "(collapse map entry)"},
      {"bone reference", [&](mwBytes_t &b) { MW_PutInt(b, surf + MW_GetInt(b, surf + 168), -1); }, "(bone reference)"},
      {"tag bone", [&](mwBytes_t &b) { MW_PutInt(b, tags + 68, 4); }, "(tag bone)"},
  };
  for (const refuse_t &c : cases) {
    modeltest::Reset();
    mwBytes_t file = clean;
    c.damage(file);
    Put("models/sk/bad.mds", file);
    EXPECT_EQ(Register("models/sk/bad.mds"), 0) << c.name;
    EXPECT_NE(reftest::Printed().find(c.printed), std::string::npos) << c.name << ": " << reftest::Printed();
  }
}

TEST(SkeletonEval, FramesBlendsAndTorso) {
  modeltest::Start();
  Put("models/sk/fig.mds", MW_BuildMDS(Figure()));
  const qhandle_t h = Register("models/sk/fig.mds");
  const mdsHeader_t *hd = Mds(h);
  const int chain[] = {0, 1};

  // frame 1 drawn alone: a back-lerp with equal frames is ignored
  refEntity_t e = Entity(h, 1, 1, 0.7f);
  R_EvalMDSBones(hd, &e, chain, 2);
  ExpectVec(mdsSkel.bones[0].translation, 0, 0, 8, "root");
  ExpectVec(mdsSkel.bones[0].axis[0], 0, 1, 0, "root forward");
  ExpectVec(mdsSkel.bones[1].translation, 0, 10, 8, "arm");

  // a quarter back from frame 1 to frame 0: yaw 67.5, offset direction
  // 0.75 y + 0.25 x normalised, root height 6
  e = Entity(h, 1, 0, 0.25f);
  R_EvalMDSBones(hd, &e, chain, 2);
  const float yaw = 67.5f * (float)M_PI / 180;
  ExpectVec(mdsSkel.bones[0].axis[0], cosf(yaw), sinf(yaw), 0, "root forward");
  ExpectVec(mdsSkel.bones[0].translation, 0, 0, 6, "root");
  const float len = sqrtf(0.25f * 0.25f + 0.75f * 0.75f);
  ExpectVec(mdsSkel.bones[1].translation, 10 * 0.25f / len, 10 * 0.75f / len, 6, "arm");

  // frames past the end read frame 0
  e = Entity(h, 50, 50, 0);
  R_EvalMDSBones(hd, &e, chain, 2);
  ExpectVec(mdsSkel.bones[1].translation, 10, 0, 0, "arm at frame 0");
}

TEST(SkeletonEval, AnglesBlendTheShortWay) {
  modeltest::Start();
  mwMds_t m = Figure();
  m.skeleton.frames[0].bones[0].angles = {0, 179, 0};
  m.skeleton.frames[1].bones[0].angles = {0, -179, 0};
  Put("models/sk/turn.mds", MW_BuildMDS(m));
  const qhandle_t h = Register("models/sk/turn.mds");
  refEntity_t e = Entity(h, 1, 0, 0.5f);
  const int root[] = {0};
  R_EvalMDSBones(Mds(h), &e, root, 1);
  // half way through 180 degrees, not through 0
  EXPECT_NEAR(mdsSkel.bones[0].axis[0][0], -1.0f, 1e-3);
}

TEST(SkeletonEval, TorsoWeightsTurnsAndTheBoneCache) {
  modeltest::Start();
  Put("models/sk/fig.mds", MW_BuildMDS(Figure()));
  const qhandle_t h = Register("models/sk/fig.mds");
  const mdsHeader_t *hd = Mds(h);
  // legs at frame 0, torso at frame 1, the torso axis turned 90 degrees of yaw
  refEntity_t e = Entity(h, 0, 0, 0);
  e.upperFrame = e.oldUpperFrame = 1;
  Vec3_Set(e.upperAxis[0], 0, 1, 0);
  Vec3_Set(e.upperAxis[1], -1, 0, 0);

  // "half" (weight 0.5): yaw 45 and direction (1, 1) / sqrt 2 before the
  // torso pass, which applies A' = 0.5 T + 0.5 I about the arm at (10, 0, 0)
  orientation_t o;
  EXPECT_EQ(R_GetMDSTag(&o, hd, 0, &e, "tag_half"), 1);
  const float r = 2 * sqrtf(2.0f);
  ExpectVec(mdsSkel.rawBones[3].translation, 10 + r, r, 0, "half before the torso pass");
  ExpectVec(o.origin, 10, r, 0, "half");
  ExpectVec(o.axis[0], sqrtf(0.5f), 0, 0, "half row 0");
  ExpectVec(o.axis[1], 0, sqrtf(0.5f), 0, "half row 1");
  ExpectVec(o.axis[2], 0, 0, 1, "half row 2");

  // a second surface of the same entity: bone 3 is valid, comes from the
  // raw copy and gets the torso pass result back from the final copy
  const int one[] = {3};
  R_EvalMDSBones(hd, &e, one, 1);
  ExpectVec(mdsSkel.bones[3].translation, 10, r, 0, "half again");

  // weight 1.0 just before leaves the full-torso flag set: "half" is then
  // all torso frame (yaw 90, direction y)
  refEntity_t straight = Entity(h, 0, 0, 0);
  straight.upperFrame = straight.oldUpperFrame = 1;
  const int all[] = {0, 1, 2, 3};
  R_EvalMDSBones(hd, &straight, all, 4);
  ExpectVec(mdsSkel.bones[3].translation, 10, 4, 0, "half after a full-torso bone");
  ExpectVec(mdsSkel.bones[3].axis[0], 0, 1, 0, "half forward");

  // tag search: a later start finds the later tag of the same name; past the end nothing
  EXPECT_EQ(R_GetMDSTag(&o, hd, 1, &e, "tag_arm"), 2);
  EXPECT_EQ(R_GetMDSTag(&o, hd, 3, &e, "tag_arm"), -1);
  const orientation_t zero = {};
  EXPECT_EQ(memcmp(&o, &zero, sizeof(o)), 0);
  EXPECT_EQ(R_LerpTag(&o, &e, "tag_arm", 0), 0);
  ExpectVec(o.origin, 10, 0, 0, "arm through R_LerpTag");
}

TEST(SkeletonEval, MDMAnimatedByMDX) {
  modeltest::Start();
  mwSkeleton_t a = Skeleton();
  a.frames[0].bones[0].angles = {0, 500 * 360.0f / 65536, 0};
  a.frames[1].bones[0].angles = {0, -536 * 360.0f / 65536, 0};
  mwSkeleton_t b = Skeleton();
  b.frames[0].parentOffset = {0, 0, 20};
  Put("models/sk/a.mdx", MW_BuildMDX(a));
  Put("models/sk/b.mdx", MW_BuildMDX(b));
  mwMdm_t mesh;
  mesh.surfaces = Figure().surfaces;
  mwSkelTag_t tag;
  tag.name = "tag_hand";
  tag.bone = 1;
  tag.offset = {1, 0, 0};
  tag.boneRefs = {0, 1};
  mesh.tags = {tag};
  Put("models/sk/mesh.mdm", MW_BuildMDM(mesh));
  const qhandle_t m = Register("models/sk/mesh.mdm"), ha = Register("models/sk/a.mdx"), hb = Register("models/sk/b.mdx");
  ASSERT_GT(m, 0);
  ASSERT_GT(ha, 0);

  // 16-bit angles interpolate across zero: 500 and -536 half way is -18 units
  refEntity_t e = Entity(m, 0, 1, 0.5f);
  e.frameAnimModel = e.oldFrameAnimModel = e.upperAnimModel = e.oldUpperAnimModel = ha;
  orientation_t o;
  EXPECT_EQ(R_LerpTag(&o, &e, "tag_hand", 0), 0);
  const float sy = tr_sinTable[(-18 >> 4) & FUNCTABLE_MASK];
  EXPECT_FLOAT_EQ(mdmSkel.bones[0].axis[0][1], sy);
  // the tag sits at its offset in its bone's frame; result rows are R applied to the tag axis
  const skelBone_t &arm = mdmSkel.bones[1];
  ExpectVec(o.origin, arm.axis[0][0] + arm.translation[0], arm.axis[1][0] + arm.translation[1],
            arm.axis[2][0] + arm.translation[2], "tag origin");
  EXPECT_FLOAT_EQ(o.axis[1][0], arm.axis[0][1]);

  // the same frame of two animations interpolates; of one animation it does not
  refEntity_t same = Entity(m, 0, 0, 0.5f);
  same.frameAnimModel = same.upperAnimModel = same.oldUpperAnimModel = ha;
  same.oldFrameAnimModel = hb;
  const int root[] = {0};
  ASSERT_TRUE(R_EvalMDMBones(&same, root, 1));
  ExpectVec(mdmSkel.bones[0].translation, 0, 0, 10, "root between a and b");
  same.oldFrameAnimModel = ha;
  R_EvalMDMBones(&same, root, 1);
  ExpectVec(mdmSkel.bones[0].translation, 0, 0, 0, "root of a");

  // a NaN torso weight in an animation file blends to no angle at all, not to undefined integers
  mwSkeleton_t nan = Skeleton();
  nan.bones[1].torsoWeight = std::nanf("");
  Put("models/sk/nan.mdx", MW_BuildMDX(nan));
  refEntity_t odd = Entity(m, 1, 0, 0.5f);
  odd.frameAnimModel = odd.oldFrameAnimModel = odd.upperAnimModel = odd.oldUpperAnimModel =
      Register("models/sk/nan.mdx");
  const int chain[] = {0, 1};
  EXPECT_TRUE(R_EvalMDMBones(&odd, chain, 2));

  // animations that are missing or of another skeleton evaluate nothing
  mwSkeleton_t small = Skeleton();
  small.bones.pop_back();
  Put("models/sk/small.mdx", MW_BuildMDX(small));
  same.upperAnimModel = Register("models/sk/small.mdx");
  EXPECT_FALSE(R_EvalMDMBones(&same, root, 1));
  same.upperAnimModel = m;
  EXPECT_FALSE(R_EvalMDMBones(&same, root, 1));
}

TEST(SkeletonSurfaces, LevelOfDetailAndSkinning) {
  modeltest::Start();
  Put("models/sk/sample.mds", MW_BuildMDS(MW_SampleSkeletal()));
  const qhandle_t h = Register("models/sk/sample.mds");
  ASSERT_GT(h, 0) << reftest::Printed();
  const mdsHeader_t *hd = Mds(h);
  mdsSurface_t *s = R_AtMutable<mdsSurface_t>(const_cast<mdsHeader_t *>(hd), hd->ofsSurfaces);
  sceneEntity_t ent = {};
  ent.ref = Entity(h, 0, 0, 0);
  backEnd.currentEntity = &ent;
  memset(&backEnd.viewParams, 0, sizeof(backEnd.viewParams));  // the centre is not in front: fraction 1
  tess.shader = shaderReg.defaultShader;
  tess.numVertexes = tess.numIndexes = 0;
  RB_TessMDSSurface(s);
  ASSERT_EQ(tess.numVertexes, 12);
  EXPECT_EQ(tess.numIndexes, 48);
  ExpectVec(tess.xyz[1], 8, -8, 24, "pelvis ring");
  ExpectVec(tess.xyz[6], 8, 8, 40, "spine ring");
  ExpectVec(tess.xyz[11], -8, 8, 52, "head ring");
  EXPECT_FLOAT_EQ(mdsSkel.lodFraction, 1.0f);

  // r_lodbias 2: fraction 0.5, six vertices; collapsed triangles are dropped
  Cvar_Set2("r_lodbias", "2", 1);
  tess.numVertexes = tess.numIndexes = 0;
  RB_TessMDSSurface(s);
  EXPECT_FLOAT_EQ(mdsSkel.lodFraction, 0.5f);
  EXPECT_EQ(tess.numVertexes, 6);
  EXPECT_GT(tess.numIndexes, 0);
  EXPECT_LT(tess.numIndexes, 48);
  for (int i = 0; i < tess.numIndexes; i += 3) {
    EXPECT_LT(tess.indexes[i], 6);
    EXPECT_NE(tess.indexes[i], tess.indexes[i + 1]);
    EXPECT_NE(tess.indexes[i + 1], tess.indexes[i + 2]);
    EXPECT_NE(tess.indexes[i], tess.indexes[i + 2]);
  }
  // the dead-body floor: at least 0.35 whatever the bias, the minimum count ignored
  Cvar_Set2("r_lodbias", "8", 1);
  ent.ref.extraFlags = 0x20;
  s->minLod = 12;
  tess.numVertexes = tess.numIndexes = 0;
  RB_TessMDSSurface(s);
  EXPECT_FLOAT_EQ(mdsSkel.lodFraction, 0.35f);
  EXPECT_EQ(tess.numVertexes, 4);
  Cvar_Set2("r_lodbias", "0", 1);
  tess.numVertexes = tess.numIndexes = 0;
  tess.shader = nullptr;
}

}  // namespace
