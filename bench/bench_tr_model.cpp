// Model hot paths, CPU only (no GL): a 2000-vertex MD3 (two surfaces of 1000)
// added and tessellated between two frames; a 64-bone MDS skeleton
// evaluated with frame blending, torso blending and a turned torso; and
// R_LerpTag per call on an MD3 and on an MDS model. Reference for the MD3:
// a memcpy of the same vertex bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench_renderer.h"
#include "core/mathlib.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_import.h"
#include "renderer/tr_model_local.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"
#include "tools/modelwriter/modelwriter.h"

namespace {


shader_t fakeShader;
model_t md3Model, mdsModel;
// These bytes back the installed models and also tell whether a model was built: Md3 and Mds
// return early once their file is not empty.
mwBytes_t md3File, mdsFile;

void Start() {
  static bool started;
  if (started) return;
  started = true;
  benchref::StartImports(32, 64);
  R_InitWaveTables();
  R_InitTess();
  // the draw surfaces the adders queue into
  static frameData_t frame;
  // The list lives outside frame and is static because frame.surfaces keeps a pointer into it
  // across all benchmarks.
  static std::vector<drawSurface_t> surfaces(MAX_DRAWSURFS);
  frame.surfaces = surfaces.data();
  tr.frameData = &frame;
  fakeShader.sort = 3;
  // The default shader and slot 0 are the same object, so both ways of reaching a shader lead to
  // fakeShader.
  shaderReg.defaultShader = shaderReg.shaders[0] = &fakeShader;
  shaderReg.numShaders = 1;
}

// Registers file data as model handle h, prepared as the loaders leave it.
qhandle_t Install(model_t &mod, int type, mwBytes_t &file, qhandle_t h) {
  mod = {};
  mod.type = type;
  mod.index = h;
  mod.numLods = 1;
  mod.data[0] = file.data();
  modelReg.models[h] = &mod;
  // Filters can make either model the first one installed. If handle 2 comes first the count
  // becomes 3, and a later handle 1 leaves it there.
  if (modelReg.numModels <= h) modelReg.numModels = h + 1;
  return h;
}

qhandle_t Md3() {
  Start();
  if (!md3File.empty()) return 1;
  mwMd3_t m;
  for (int f = 0; f < 2; f++) {
    m.frames.push_back(mwFrame_t{});
    mwTag_t t;
    t.name = "tag_weapon";
    // The tag moves one unit in x between the frames, so a half-way blend puts it at 0.5.
    t.origin = {float(f), 0, 0};
    m.tags.push_back({t});
  }
  for (int s = 0; s < 2; s++) {
    mwVertexSurface_t surf;
    surf.name = "sheet";
    surf.shaders = {"bench"};
    surf.xyz.resize(2);
    surf.normals.resize(2);
    for (int i = 0; i < 1000; i++) {
      surf.st.push_back({(i % 40) / 40.0f, (i / 40) / 25.0f});
      for (int f = 0; f < 2; f++) {
        // The vertices form a sheet of 40 columns and 25 rows. Frame 1 shifts it by one unit in x
        // and doubles its height, so the two frames differ and blending has real work.
        surf.xyz[f].push_back({float(i % 40) + f, float(i / 40), std::sin(i * 0.1f) * (1 + f)});
        surf.normals[f].push_back({0, std::sin(i * 0.01f), std::cos(i * 0.01f)});
      }
    }
    // The last row and column begin no square, which leaves 24 * 39 * 2 = 1872 triangles per
    // surface. The first square uses vertices 0, 1, 40 and 1, 41, 40.
    for (int y = 0; y < 24; y++)
      for (int x = 0; x < 39; x++) {
        const int a = y * 40 + x;
        surf.triangles.push_back({a, a + 1, a + 40});
        surf.triangles.push_back({a + 1, a + 41, a + 40});
      }
    m.surfaces.push_back(surf);
  }
  md3File = MW_BuildMD3(m);
  md3Header_t *h = reinterpret_cast<md3Header_t *>(md3File.data());
  md3Surface_t *s = R_AtMutable<md3Surface_t>(h, h->ofsSurfaces);
  // Writes the renderer's surface type into the file bytes, as surfaces are told apart by their
  // first integer. ofsEnd is relative to the current surface, so each step starts from s and not
  // from the header.
  for (int i = 0; i < h->numSurfaces; i++, s = R_AtMutable<md3Surface_t>(s, s->ofsEnd)) s->ident = ST_MD3;
  return Install(md3Model, MT_MD3, md3File, 1);
}

// 64 bones in a binary tree; the upper half are torso bones.
qhandle_t Mds() {
  Start();
  if (!mdsFile.empty()) return 2;
  mwMds_t m;
  for (int b = 0; b < 64; b++) {
    mwBone_t bone;
    bone.name = "b" + std::to_string(b);
    // Parents always have a lower index than their children: bones 5 and 6 hang from 2, and 63
    // from 31.
    bone.parent = b == 0 ? -1 : (b - 1) / 2;
    bone.parentDist = 4;
    // Bones 0 to 31 ignore the torso. Above them multiples of 3 follow it fully and the others by
    // half: 33 gets 1.0 and 34 gets 0.5.
    bone.torsoWeight = b < 32 ? 0 : (b % 3 == 0 ? 1.0f : 0.5f);
    // Every seventh bone is flagged, which includes bone 63, the one tag_head uses below.
    bone.flags = b % 7 == 0 ? BONEFLAG_TAG : 0;
    m.skeleton.bones.push_back(bone);
  }
  m.skeleton.torsoParent = 31;
  // Four frames are needed because Entity sets the torso one frame ahead: frame 2 makes upperFrame
  // 3.
  for (int f = 0; f < 4; f++) {
    mwSkelFrame_t fr;
    for (int b = 0; b < 64; b++) fr.bones.push_back({{5.0f * f, 3.0f * b, -2.0f * f}, 10.0f * f - 45, 7.0f * b});
    m.skeleton.frames.push_back(fr);
  }
  m.tags = {{"tag_head", 63}};
  mdsFile = MW_BuildMDS(m);
  return Install(mdsModel, MT_MDS, mdsFile, 2);
}

// Legs and torso get different frames and complementary blends, for example 0.3 and 0.7, so
// neither can reuse the other's result.
refEntity_t Entity(qhandle_t h, int frame, int oldframe, float backLerp) {
  refEntity_t e = {};
  e.hModel = h;
  e.frame = frame;
  e.oldframe = oldframe;
  e.backLerp = backLerp;
  e.upperFrame = frame + 1;
  e.oldUpperFrame = oldframe + 1;
  e.upperBackLerp = 1 - backLerp;
  for (int k = 0; k < 3; k++) e.axis[k][k] = 1;
  // torso turned 30 degrees of yaw
  const float c = std::cos(0.5236f), s = std::sin(0.5236f);
  Vec3_Set(e.upperAxis[0], c, s, 0);
  Vec3_Set(e.upperAxis[1], -s, c, 0);
  Vec3_Set(e.upperAxis[2], 0, 0, 1);
  return e;
}

void BM_MD3InterpolateAndSubmit(benchmark::State &state) {
  const qhandle_t h = Md3();
  sceneEntity_t ent = {};
  ent.ref = Entity(h, 1, 0, 0.5f);
  // The tessellator reads its entity and shader from these globals, which are set by hand because
  // no back end runs here.
  backEnd.currentEntity = &ent;
  tess.shader = &fakeShader;
  const md3Header_t *hd = static_cast<const md3Header_t *>(md3Model.data[0]);
  for (auto _ : state) {
    // Starts each iteration with an empty draw list; otherwise it would fill up over thousands of
    // iterations.
    tr.frameData->surfaceCount = 0;
    R_AddMD3Surfaces(&ent);
    md3Surface_t *s = R_AtMutable<md3Surface_t>(const_cast<md3Header_t *>(hd), hd->ofsSurfaces);
    for (int i = 0; i < hd->numSurfaces; i++, s = R_AtMutable<md3Surface_t>(s, s->ofsEnd)) {
      // Each surface starts an empty batch, so the 1000 vertices of one never add to those of the
      // other.
      tess.numVertexes = tess.numIndexes = 0;
      RB_TessMD3(s);
    }
    benchmark::DoNotOptimize(tess.xyz[500][0]);
  }
  // Leaves no vertices behind in the shared tessellator for whatever runs next.
  tess.numVertexes = tess.numIndexes = 0;
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_MD3InterpolateAndSubmit)->Iterations(Bench_Iterations(20000));

void BM_MD3VertexBytesMemcpy(benchmark::State &state) {
  // Four floats for each of the 2000 vertices, 32000 bytes copied per iteration.
  static float out[2000][4];
  static float in[2000][4];
  for (auto _ : state) {
    memcpy(out, in, sizeof(in));
    benchmark::DoNotOptimize(out[500][0]);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_MD3VertexBytesMemcpy)->Iterations(Bench_Iterations(20000));

void BM_MDSSkeleton64Bones(benchmark::State &state) {
  const qhandle_t h = Mds();
  const mdsHeader_t *hd = static_cast<const mdsHeader_t *>(mdsModel.data[0]);
  int all[64];
  for (int b = 0; b < 64; b++) all[b] = b;
  // The two records differ in frames and blend, so alternating them changes the input on every
  // call.
  refEntity_t e[2] = {Entity(h, 1, 0, 0.3f), Entity(h, 2, 1, 0.6f)};
  int i = 0;
  for (auto _ : state) {
    // a different entity record each call: no bone comes from the cache
    R_EvalMDSBones(hd, &e[i++ & 1], all, 64);
    benchmark::DoNotOptimize(mdsSkel.bones[63].translation[0]);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_MDSSkeleton64Bones)->Iterations(Bench_Iterations(20000));

void BM_LerpTagMD3(benchmark::State &state) {
  const qhandle_t h = Md3();
  refEntity_t e = Entity(h, 1, 0, 0.5f);
  orientation_t o;
  // Frames 1 and 0 at a blend of 0.5 place the tag at x = 0.5.
  for (auto _ : state) benchmark::DoNotOptimize(R_LerpTag(&o, &e, "tag_weapon", 0));
}
BENCHMARK(BM_LerpTagMD3)->Iterations(Bench_Iterations(200000));

void BM_LerpTagMDS(benchmark::State &state) {
  const qhandle_t h = Mds();
  // Records alternate as in the skeleton benchmark. The tag's bone 63 depends on the chain 31, 15,
  // 7, 3, 1, 0, so one tag involves seven bones rather than all 64.
  refEntity_t e[2] = {Entity(h, 1, 0, 0.3f), Entity(h, 2, 1, 0.6f)};
  orientation_t o;
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(R_LerpTag(&o, &e[i++ & 1], "tag_head", 0));
}
BENCHMARK(BM_LerpTagMDS)->Iterations(Bench_Iterations(50000));

}  // namespace
