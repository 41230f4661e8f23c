// The model registry with MD3 and MDC files from the model writer: what a
// file becomes, levels of detail, hostile files refused, tags, bounds, the
// model cache across a restart, frame checks and tessellation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_model_local.h"
#include "renderer/tr_state.h"
#include "support/tr_model_support.h"

using modeltest::Put;
using modeltest::Register;

namespace {

refEntity_t Entity(qhandle_t model, int frame, int oldframe, float backLerp) {
  refEntity_t e = {};
  e.hModel = model;
  e.frame = frame;
  e.oldframe = oldframe;
  e.backLerp = backLerp;
  // The entity starts zeroed, so ones on the diagonal turn both matrices into the identity.
  for (int k = 0; k < 3; k++) e.axis[k][k] = e.upperAxis[k][k] = 1;
  return e;
}

// One triangle surface named name over frames of the given x offsets.
mwMd3_t Triangle(const std::string &name, std::vector<float> xs) {
  // Vertices and tags both carry the frame's x offset, so a blended x shows directly which frames
  // were mixed and by how much. All other coordinates are the same in every frame.
  mwMd3_t m;
  mwVertexSurface_t s;
  s.name = name;
  s.shaders = {"models/test/tri"};
  s.triangles = {{0, 1, 2}};
  s.st = {{0, 0}, {1, 0}, {0, 1}};
  for (float x : xs) {
    m.frames.push_back(mwFrame_t{});
    s.xyz.push_back({{x, 0, 0}, {x + 8, 0, 0}, {x, 8, 0}});
    s.normals.push_back({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    mwTag_t t;
    t.name = "tag_a";
    t.origin = {x, 1, 2};
    // The second tag differs in name only, so the index that R_LerpTag returns, not the position,
    // tells which tag was found.
    mwTag_t u = t;
    u.name = "tag_b";
    m.tags.push_back({t, u});
  }
  m.surfaces.push_back(s);
  return m;
}

// An MDC model of one triangle: base frame at x = 0, a compressed frame that
// moves every vertex by (+1, 0, -0.5); model frame 0 is the base alone,
// frame 1 the compressed frame.
mwMdc_t CompressedTriangle() {
  mwMdc_t m;
  m.frames = {mwFrame_t{}, mwFrame_t{}};
  m.frames[0].radius = 1.0f;  // stays: only MD3 widens radius 1
  m.tagNames = {"tag_c"};
  mwTag_t t0, t1;
  t0.origin = {0, 0, 8};
  t1.origin = {4, 0, 8};
  t1.angles = {0, 90, 0};
  // One list per model frame, each holding one tag. Position and yaw both differ, so a blend of
  // the two frames can be checked for each.
  m.tags = {{t0}, {t1}};
  mwMdcSurface_t s;
  s.name = "Tri_1";
  s.shaders = {"models/test/tri"};
  s.triangles = {{0, 1, 2}};
  s.st = {{0, 0}, {1, 0}, {0, 1}};
  s.baseXyz = {{{0, 0, 0}, {8, 0, 0}, {0, 8, 0}}};
  s.baseNormals = {{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}};
  // A byte of 127 means no movement and each step is 0.05: 147 is 20 steps up, +1, and 117 is 10
  // steps down, -0.5.
  s.compOffsets = {{{147, 127, 117}, {147, 127, 117}, {147, 127, 117}}};
  s.compNormals = {{32, 144, 255}};
  s.frameBase = {0, 0};
  // Both model frames use base frame 0. A compressed index of -1 means that the base is used as it
  // is, while 0 picks the first compressed frame.
  s.frameComp = {-1, 0};
  m.surfaces.push_back(s);
  return m;
}

const model_t *Model(qhandle_t h) { return R_ModelForHandle(h); }

TEST(ModelLoad, MD3BecomesFramesTagsAndSurfaces) {
  modeltest::Start();
  mwMd3_t m = Triangle("Body_2", {0, 4, 8});
  // Only this frame gets radius 1. Its neighbours keep their defaults, which shows that widening
  // is decided frame by frame.
  m.frames[1].radius = 1.0f;
  m.surfaces[0].shaders.push_back("models/test/other");
  mwVertexSurface_t shortName = m.surfaces[0];
  // A name of just two characters, where cutting a suffix would leave nothing. It has to come
  // through whole.
  shortName.name = "_a";
  m.surfaces.push_back(shortName);
  Put("models/t/body.md3", MW_BuildMD3(m));
  const qhandle_t h = Register("models/t/body.md3");
  ASSERT_GT(h, 0) << reftest::Printed();
  const model_t *mod = Model(h);
  EXPECT_EQ(mod->type, MT_MD3);
  EXPECT_EQ(mod->numLods, 1);
  const md3Header_t *hd = static_cast<const md3Header_t *>(mod->data[0]);
  EXPECT_EQ(hd->numFrames, 3);
  EXPECT_EQ(hd->numTags, 2);
  // With a single level, the model's size is the size of its one file. The cache test compares
  // this same field after a restart.
  EXPECT_EQ(mod->dataSize, hd->ofsEnd);
  const md3Frame_t *frames = R_At<md3Frame_t>(hd, hd->ofsFrames);
  EXPECT_EQ(frames[0].radius, 32.0f);
  EXPECT_EQ(frames[1].radius, 256.0f);  // radius 1 is widened
  EXPECT_EQ(frames[1].bounds[0][0], 128.0f);
  const md3Surface_t *s = R_At<md3Surface_t>(hd, hd->ofsSurfaces);
  EXPECT_EQ(s->ident, ST_MD3);
  EXPECT_STREQ(s->name, "body");  // lower case, "_2" cut
  // Offsets inside a surface count from that surface, not from the file header as ofsFrames and
  // ofsSurfaces do.
  const md3Shader_t *shaders = R_At<md3Shader_t>(s, s->ofsShaders);
  EXPECT_EQ(shaders[0].shaderIndex, 0);  // no image: the default shader
  // Surfaces are chained: ofsEnd of one leads to the next. A wrong end offset would therefore
  // misplace all that follow.
  const md3Surface_t *s2 = R_At<md3Surface_t>(s, s->ofsEnd);
  EXPECT_STREQ(s2->name, "_a");

  // the same name again, in other letters, is the same model
  EXPECT_EQ(Register("MODELS/T/BODY.MD3"), h);
  vector3_t mins, maxs;
  R_ModelBounds(h, mins, maxs);
  // These are the bounds of an ordinary frame, not of the widened frame 1, whose first bound is
  // 128.
  EXPECT_EQ(mins[0], -16.0f);
  EXPECT_EQ(maxs[2], 16.0f);
}

TEST(ModelLoad, LevelsOfDetailAndFileKinds) {
  modeltest::Start();
  // an MDC file beside the MD3 file of the same name wins
  Put("models/k/both.md3", MW_BuildMD3(Triangle("a", {0})));
  Put("models/k/both.mdc", MW_BuildMDC(CompressedTriangle()));
  EXPECT_EQ(Model(Register("models/k/both.md3"))->type, MT_MDC);

  // base and "_1" variant
  Put("models/k/two.md3", MW_BuildMD3(Triangle("a", {0})));
  // The files of one model differ in their number of frames, so numFrames shows which file a level
  // got.
  Put("models/k/two_1.md3", MW_BuildMD3(Triangle("a", {0, 1})));
  const model_t *two = Model(Register("models/k/two.md3"));
  ASSERT_EQ(two->numLods, 2);
  EXPECT_EQ(static_cast<const md3Header_t *>(two->data[0])->numFrames, 1);
  EXPECT_EQ(static_cast<const md3Header_t *>(two->data[1])->numFrames, 2);

  // "_2" and the base present, "_1" missing: lod 1 draws lod 2's file
  Put("models/k/gap.md3", MW_BuildMD3(Triangle("a", {0})));
  Put("models/k/gap_2.md3", MW_BuildMD3(Triangle("a", {0, 1, 2})));
  const model_t *gap = Model(Register("models/k/gap.md3"));
  // The count is 2 although levels 0, 1 and 2 all hold data: level 1 borrows the pointer of level
  // 2 and does not raise the count.
  ASSERT_EQ(gap->numLods, 2);
  EXPECT_EQ(gap->data[1], gap->data[2]);

  // "_3" loads, "_2" fails: the search ends, and the failed file is drawn
  // by no level: lods 2 to 0 draw "_3"
  mwBytes_t broken = MW_BuildMD3(Triangle("a", {0}));
  // The integer at byte 4 is the version, so this variant is found but refused, unlike the missing
  // one in the case before.
  MW_PutInt(broken, 4, 14);
  Put("models/k/fail_3.md3", MW_BuildMD3(Triangle("a", {0, 1, 2, 3})));
  Put("models/k/fail_2.md3", broken);
  Put("models/k/fail.md3", MW_BuildMD3(Triangle("a", {0})));
  const model_t *fail = Model(Register("models/k/fail.md3"));
  // The warning carries the name that was registered, not that of the "_2" variant which failed.
  EXPECT_NE(reftest::Printed().find("R_LoadMD3: models/k/fail.md3 has wrong version (14 should be 15)"),
            std::string::npos);
  ASSERT_EQ(fail->numLods, 3);
  for (int lod = 0; lod < 3; lod++) {
    EXPECT_EQ(fail->data[lod], fail->data[3]) << lod;
    EXPECT_EQ(static_cast<const md3Header_t *>(fail->data[lod])->version, 15);
  }

  // a skeletal name without its file looks for "figure.mdc", then "figure.md3"
  Put("models/k/figure.md3", MW_BuildMD3(Triangle("a", {0})));
  EXPECT_EQ(Model(Register("models/k/figure.mds"))->type, MT_MD3);
}

// A row sets either printed or error. The first kind is refused with a warning, the second stops
// the load with an error whose whole text is compared.
struct hostileCase_t {
  const char *name;
  std::function<void(mwBytes_t &)> damage;
  const char *printed;  // warning expected; null: a drop error
  const char *error;
};

TEST(ModelLoad, HostileFilesAreRefused) {
  modeltest::Start();
  const mwBytes_t clean = MW_BuildMD3(Triangle("a", {0, 4}));
  // Offset of the first surface, read from the undamaged file. The rows below add field offsets to
  // it, so they need a file with the same layout as this one.
  const int surf = MW_GetInt(clean, 100);
  // Each row changes one value and leaves the rest valid, so the message shows which check caught
  // it. Three vertices make indexes 0..2 valid, hence the bad index 3. In the last row 1818584175
  // x 3 is 5455752525, too large for 32 bits, so the count has to be checked before it is
  // multiplied.
  const hostileCase_t cases[] = {
      {"wrong version", [](mwBytes_t &b) { MW_PutInt(b, 4, 16); }, "has wrong version (16 should be 15)", nullptr},
      {"no frames", [](mwBytes_t &b) { MW_PutInt(b, 76, 0); }, "has no frames", nullptr},
      {"end past the file", [&](mwBytes_t &b) { MW_PutInt(b, 104, (int)b.size() + 1); }, "is damaged (file size)", nullptr},
      {"frames past the end", [](mwBytes_t &b) { MW_PutInt(b, 76, 1000); }, "is damaged (frames)", nullptr},
      {"negative tag count", [](mwBytes_t &b) { MW_PutInt(b, 80, -1); }, "is damaged (tags)", nullptr},
      {"surface outside", [](mwBytes_t &b) { MW_PutInt(b, 100, 1 << 30); }, "is damaged (surface header)", nullptr},
      {"misaligned surface", [&](mwBytes_t &b) { MW_PutInt(b, 100, surf + 1); }, "is damaged (surface header)", nullptr},
      {"triangle index", [&](mwBytes_t &b) {
         MW_PutInt(b, surf + MW_GetInt(b, surf + 88) + 4, 3);
       }, "is damaged (triangle index)", nullptr},
      {"vertices past the end", [&](mwBytes_t &b) { MW_PutInt(b, surf + 100, 1 << 20); }, "is damaged (vertices)", nullptr},
      {"surface end", [&](mwBytes_t &b) { MW_PutInt(b, surf + 104, 0); }, "is damaged (surface end)", nullptr},
      {"unknown identifier", [](mwBytes_t &b) { memcpy(b.data(), "ZKP4", 4); }, "unknown fileid for models/h/m.md3", nullptr},
      {"1026 vertices", [&](mwBytes_t &b) { MW_PutInt(b, surf + 80, 1026); }, nullptr,
       "R_LoadMD3: models/h/m.md3 has more than 1025 verts on a surface (1026)"},
      {"2051 triangles", [&](mwBytes_t &b) { MW_PutInt(b, surf + 84, 2051); }, nullptr,
       "R_LoadMD3: models/h/m.md3 has more than 2050 triangles on a surface (2051)"},
      {"triangle count whose index count overflows", [&](mwBytes_t &b) { MW_PutInt(b, surf + 84, 1818584175); },
       nullptr, "R_LoadMD3: models/h/m.md3 has more than 2050 triangles on a surface (1818584175)"},
  };
  for (const hostileCase_t &c : cases) {
    // All rows use the same file name, and a refused name stays refused. Without a reset the later
    // rows would pass without loading anything.
    modeltest::Reset();
    mwBytes_t file = clean;
    c.damage(file);
    Put("models/h/m.md3", file);
    std::string error;
    EXPECT_EQ(Register("models/h/m.md3", &error), 0) << c.name;
    if (c.printed) {
      EXPECT_NE(reftest::Printed().find(c.printed), std::string::npos) << c.name << ": " << reftest::Printed();
      // refused names stay refused without reading again
      Put("models/h/m.md3", clean);
      EXPECT_EQ(Register("models/h/m.md3"), 0) << c.name;
    } else {
      EXPECT_EQ(error, c.error) << c.name;
    }
  }
}

TEST(ModelLoad, MDCDecodesBaseAndCompressedFrames) {
  modeltest::Start();
  Put("models/c/tri.mdc", MW_BuildMDC(CompressedTriangle()));
  const qhandle_t h = Register("models/c/tri.mdc");
  ASSERT_GT(h, 0) << reftest::Printed();
  const model_t *mod = Model(h);
  const mdcHeader_t *hd = static_cast<const mdcHeader_t *>(mod->data[0]);
  EXPECT_EQ(R_At<md3Frame_t>(hd, hd->ofsFrames)[0].radius, 1.0f);
  const mdcSurface_t *s = R_At<mdcSurface_t>(hd, hd->ofsSurfaces);
  EXPECT_EQ(s->ident, ST_MDC);
  EXPECT_STREQ(s->name, "tri");
  vector3_t xyz, n;
  R_MDCVertex(s, 0, 1, xyz, n);  // no compressed frame: the base exactly
  EXPECT_EQ(xyz[0], 8.0f);
  EXPECT_EQ(xyz[2], 0.0f);
  EXPECT_NEAR(n[2], 1.0f, 1e-3);
  // Vertex 1 has base (8, 0, 0), and the offset (+1, 0, -0.5) makes it (9, 0, -0.5). Its normal
  // comes from the compressed table alone, entry 144.
  R_MDCVertex(s, 1, 1, xyz, n);
  EXPECT_NEAR(xyz[0], 9.0f, 1e-5);
  EXPECT_NEAR(xyz[2], -0.5f, 1e-5);
  EXPECT_NEAR(n[2], sinf(11.25f * (float)M_PI / 180), 1e-6);  // entry 144: first of the +11.25 ring
  EXPECT_FLOAT_EQ(R_MDCNormal(0)[0], 1.0f);
  // Entry 32 lies on the ring 11.25 degrees below the horizontal, and entry 255, the last, on the
  // one 78.75 above it: sin(78.75) is 0.980785.
  EXPECT_FLOAT_EQ(R_MDCNormal(32)[2], -0.19509f);
  EXPECT_FLOAT_EQ(R_MDCNormal(255)[1], -0.19509f);
  EXPECT_FLOAT_EQ(R_MDCNormal(255)[2], 0.980785f);

  // damaged frame tables are refused
  mwBytes_t bad = MW_BuildMDC(CompressedTriangle());
  const int surf = MW_GetInt(bad, 104);
  const int base = surf + MW_GetInt(bad, surf + 112);
  // Overwrites the low byte of the first entry in the base frame table, turning index 0 into 5.
  bad[base] = 5;  // base frame 5 of 1
  Put("models/c/bad.mdc", bad);
  EXPECT_EQ(Register("models/c/bad.mdc"), 0);
  EXPECT_NE(reftest::Printed().find("is damaged (base frame index)"), std::string::npos);
}

TEST(ModelTags, LerpTagOnVertexModels) {
  modeltest::Start();
  Put("models/g/tri.md3", MW_BuildMD3(Triangle("a", {0, 4})));
  Put("models/g/ctri.mdc", MW_BuildMDC(CompressedTriangle()));
  const qhandle_t md3 = Register("models/g/tri.md3"), mdc = Register("models/g/ctri.mdc");
  orientation_t o;

  refEntity_t e = Entity(md3, 1, 0, 0.25f);
  EXPECT_EQ(R_LerpTag(&o, &e, "tag_b", 0), 1);
  EXPECT_FLOAT_EQ(o.origin[0], 3.0f);  // 0.25 x 0 + 0.75 x 4
  EXPECT_FLOAT_EQ(o.origin[2], 2.0f);
  EXPECT_FLOAT_EQ(o.axis[1][1], 1.0f);
  // The last argument is the index where the search begins, and the result is the index found or
  // -1. tag_a sits at 0, so a search from 1 misses it.
  EXPECT_EQ(R_LerpTag(&o, &e, "tag_a", 1), -1);  // only tag_b from index 1
  e.frame = 7;                                    // past the end: the last frame
  EXPECT_EQ(R_LerpTag(&o, &e, "tag_a", 0), 0);
  EXPECT_FLOAT_EQ(o.origin[0], 3.0f);
  // 2 equals the number of tags and 3 lies beyond it. A failed search still writes the
  // orientation, with the origin at zero and identity axes, so nothing of the previous result is
  // left.
  for (int start : {2, 3}) {
    EXPECT_EQ(R_LerpTag(&o, &e, "tag_a", start), -1);
    EXPECT_EQ(o.origin[0], 0.0f);
    EXPECT_EQ(o.axis[0][0], 1.0f);
    EXPECT_EQ(o.axis[2][2], 1.0f);
  }
  e.frame = -1;  // refused, never read before the frames
  EXPECT_EQ(R_LerpTag(&o, &e, "tag_a", 0), -1);

  refEntity_t c = Entity(mdc, 1, 0, 0.5f);
  EXPECT_EQ(R_LerpTag(&o, &c, "tag_c", 0), 0);
  // Halfway between the tag at x = 0 in frame 0 and at x = 4 in frame 1.
  EXPECT_FLOAT_EQ(o.origin[0], 2.0f);
  EXPECT_FLOAT_EQ(o.origin[2], 8.0f);
  // half way between yaw 0 and yaw 90 (the stored 90 x 32700 / 360 units), normalised
  const float yaw = (float)std::lround(90.0 * 32700 / 360) * 360.0f / 32700 * (float)M_PI / 180;
  // 90 x 32700 / 360 is exactly 8175, so no angle is lost in storage. The blend is (0.5, 0.5, 0),
  // only about 0.707 long, which is why it has to be normalised.
  vector3_t forward = {0.5f + 0.5f * cosf(yaw), 0.5f * sinf(yaw), 0};
  Vec3_Normalize(forward);
  EXPECT_NEAR(o.axis[0][0], forward[0], 1e-5);
  EXPECT_NEAR(o.axis[0][1], forward[1], 1e-5);

  refEntity_t none = Entity(0, 0, 0, 0);
  EXPECT_EQ(R_LerpTag(&o, &none, "tag_a", 0), -1);
}

TEST(ModelCache, SavedModelsComeBackAfterARestart) {
  modeltest::Start();
  Put("models/s/kept.md3", MW_BuildMD3(Triangle("a", {0, 4})));
  Put("models/s/kept_1.md3", MW_BuildMD3(Triangle("a", {0})));
  const qhandle_t h = Register("models/s/kept.md3");
  // Read before the restart, because the handle and the model behind it are not used past the
  // reset below.
  const int size = Model(h)->dataSize;
  R_SaveModelsForReuse();
  // the files go away; the restart rewinds the engine hunk
  modeltest::Remove("models/s/kept.md3");
  // With both files gone, the second registration can succeed only from the saved copy.
  modeltest::Remove("models/s/kept_1.md3");
  modeltest::Reset();
  const qhandle_t again = Register("models/s/kept.md3");
  ASSERT_GT(again, 0) << reftest::Printed();
  const model_t *mod = Model(again);
  EXPECT_EQ(mod->type, MT_MD3);
  EXPECT_EQ(mod->numLods, 2);
  EXPECT_EQ(mod->dataSize, size);
  EXPECT_EQ(static_cast<const md3Header_t *>(mod->data[0])->numFrames, 2);
  EXPECT_EQ(static_cast<const md3Header_t *>(mod->data[1])->numFrames, 1);
  // used up: a later restart without saving finds nothing
  modeltest::Reset();
  EXPECT_EQ(Register("models/s/kept.md3"), 0);
  R_Hunk_Reset();
}

TEST(ModelSurfaces, FrameChecksAndTessellation) {
  modeltest::Start();
  Put("models/f/ten.md3", MW_BuildMD3(Triangle("hand_a", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})));
  const qhandle_t h = Register("models/f/ten.md3");
  memset(&tr.viewParams, 0, sizeof(tr.viewParams));
  sceneEntity_t ent = {};
  ent.ref = Entity(h, 25, 12, 0);
  ent.ref.renderfx = RF_WRAP_FRAMES;
  // The wrap takes the remainder by ten frames: 25 becomes 5 and 12 becomes 2. The results are
  // written back into the entity.
  R_AddMD3Surfaces(&ent);
  EXPECT_EQ(ent.ref.frame, 5);
  EXPECT_EQ(ent.ref.oldframe, 2);
  ent.ref.renderfx = 0;
  // The old frame is still 2 from the step before, which is why the warning reads "2 to -1". One
  // bad frame number sets both to 0.
  ent.ref.frame = -1;
  reftest::Printed().clear();
  // The developer cvar is on just for this call, in which the warning is expected, and off again
  // afterwards.
  Cvar_Set2("developer", "1", 1);
  R_AddMD3Surfaces(&ent);
  Cvar_Set2("developer", "0", 1);
  EXPECT_EQ(ent.ref.frame, 0);
  EXPECT_EQ(ent.ref.oldframe, 0);
  EXPECT_NE(reftest::Printed().find("R_AddMD3Surfaces: no such frame 2 to -1 for 'models/f/ten.md3' (10)"),
            std::string::npos);

  // the tessellator: frame 3 blended a quarter of the way back to frame 1
  const model_t *mod = Model(h);
  const md3Header_t *hd = static_cast<const md3Header_t *>(mod->data[0]);
  // Writable access to the loaded model's own data, needed because the surface is renamed in place
  // further down.
  md3Surface_t *s = R_AtMutable<md3Surface_t>(const_cast<md3Header_t *>(hd), hd->ofsSurfaces);
  sceneEntity_t drawn = {};
  drawn.ref = Entity(h, 3, 1, 0.25f);
  // RB_TessMD3 takes only the surface. The frames and the blend come from this global, so it has
  // to be set before the call.
  backEnd.currentEntity = &drawn;
  tess.shader = shaderReg.defaultShader;
  // Starting with 5 vertices shows that new ones are appended: the triangle's last index 2 becomes
  // 7.
  tess.numVertexes = 5;
  tess.numIndexes = 0;
  RB_TessMD3(s);
  EXPECT_EQ(tess.numVertexes, 8);
  ASSERT_EQ(tess.numIndexes, 3);
  EXPECT_EQ(tess.indexes[2], 7);
  EXPECT_FLOAT_EQ(tess.xyz[5][0], 2.5f);  // 0.75 x 3 + 0.25 x 1
  EXPECT_FLOAT_EQ(tess.xyz[6][0], 10.5f);
  EXPECT_NEAR(tess.normal[5][2], 1.0f, 1e-5);
  EXPECT_FLOAT_EQ(tess.texCoords[6][0], 1.0f);
  // "hands only" skips surfaces without "hand"; this one has it
  drawn.ref.extraFlags = 1;
  RB_TessMD3(s);
  // The surface passes the name test, so another three vertices join the 8.
  EXPECT_EQ(tess.numVertexes, 11);
  strcpy(s->name, "foot");
  RB_TessMD3(s);
  EXPECT_EQ(tess.numVertexes, 11);
  // tess is global and outlives this test, so it is left empty and without a shader for whatever
  // runs next.
  tess.numVertexes = tess.numIndexes = 0;
  tess.shader = nullptr;
}

}  // namespace
