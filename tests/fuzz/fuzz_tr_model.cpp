// libFuzzer target: hostile model, skin and font files. The first byte picks
// the kind (MD3, MDC, MDS, MDM, MDX, skin, font); a model that loads has its
// tags queried at a few frames, its surfaces added and tessellated; an MDM
// is animated by a sound MDX and an MDX animates a sound MDM. An empty
// corpus folder is first seeded with files from the model writer.
#include <fstream>

#include "renderer/tr_model_local.h"
#include "renderer/tr_state.h"
#include "support/tr_model_support.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

// The order is shared with names[] in LLVMFuzzerTestOneInput, and WriteSeeds stores these values
// as the leading byte of each seed. Inserting a kind in the middle changes what existing corpus
// files mean.
enum { K_MD3, K_MDC, K_MDS, K_MDM, K_MDX, K_SKIN, K_FONT, K_COUNT };

// One triangle in two frames that share base frame 0. Frame 0 has no compressed offsets (frameComp
// -1), while frame 1 adds offset set 0, so both vertex paths have a seed.
mwMdc_t SeedMdc() {
  mwMdc_t m;
  m.frames = {mwFrame_t{}, mwFrame_t{}};
  m.tagNames = {"tag_a"};
  m.tags = {{mwTag_t{}}, {mwTag_t{}}};
  mwMdcSurface_t s;
  s.name = "tri";
  s.shaders = {"models/f/tri"};
  s.triangles = {{0, 1, 2}};
  s.st = {{0, 0}, {1, 0}, {0, 1}};
  s.baseXyz = {{{0, 0, 0}, {8, 0, 0}, {0, 8, 0}}};
  s.compOffsets = {{{130, 127, 120}, {127, 127, 127}, {100, 127, 127}}};
  s.compNormals = {{1, 2, 3}};
  s.frameBase = {0, 0};
  s.frameComp = {-1, 0};
  m.surfaces.push_back(s);
  return m;
}

// The surfaces come from the same sample whose skeleton is written as the MDX, so their bone
// numbers fit that animation.
mwMdm_t SeedMdm() {
  mwMdm_t m;
  m.surfaces = MW_SampleSkeletal().surfaces;
  mwSkelTag_t tag;
  tag.name = "tag_head";
  tag.bone = 2;
  tag.boneRefs = {0, 1, 2};
  m.tags = {tag};
  return m;
}

void WriteSeeds(const std::string &dir) {
  std::vector<std::pair<int, mwBytes_t>> seeds = {
      {K_MD3, MW_BuildMD3(MW_SamplePlayerPart("lower"))},
      {K_MD3, MW_BuildMD3(MW_SamplePlayerPart("upper"))},
      {K_MDC, MW_BuildMDC(SeedMdc())},
      {K_MDS, MW_BuildMDS(MW_SampleSkeletal())},
      {K_MDM, MW_BuildMDM(SeedMdm())},
      {K_MDX, MW_BuildMDX(MW_SampleSkeletal().skeleton)},
  };
  // The appended line adds a comment, a quoted name and a trailing comment, which the generated
  // entries may not contain.
  const std::string skin = MW_BuildSkin({{"l_legs", "models/f/legs"}, {"md3_head", "h.md3"}, {"tag_x", ""}}) +
                           "/* c */ \"quoted\",x // end\n";
  seeds.push_back({K_SKIN, mwBytes_t(skin.begin(), skin.end())});
  std::vector<mwGlyph_t> glyphs(256);
  for (int i = 0; i < 256; i++) glyphs[i].shader = "fonts/f";
  seeds.push_back({K_FONT, MW_BuildFont(glyphs, 1, "f")});
  for (size_t i = 0; i < seeds.size(); i++) {
    std::ofstream out(dir + "/seed" + std::to_string(i), std::ios::binary);
    // The kind goes in front of the file's bytes; the target takes it off again by reading the
    // content from data + 1.
    const char kind = (char)seeds[i].first;
    out.write(&kind, 1);
    out.write(reinterpret_cast<const char *>(seeds[i].second.data()), (std::streamsize)seeds[i].second.size());
  }
}

// The surface's first int is its type and indexes rb_surfaceTable. The counts are cleared on both
// sides so that no surface adds to the geometry of another.
void Tessellate(int *surface) {
  tess.numVertexes = tess.numIndexes = 0;
  rb_surfaceTable[*surface](surface);
  tess.numVertexes = tess.numIndexes = 0;
}

// Adds and tessellates every surface of a loaded model at the entity's frames.
void Exercise(qhandle_t h, refEntity_t e) {
  const model_t *mod = R_ModelForHandle(h);
  sceneEntity_t ent = {};
  ent.ref = e;
  // Tessellate passes on only the surface, so the entity has to be set here first.
  backEnd.currentEntity = &ent;
  orientation_t o;
  R_LerpTag(&o, &ent.ref, "tag_a", 0);
  R_LerpTag(&o, &ent.ref, "tag_head", 1);
  switch (mod->type) {
    case MT_MD3:
    case MT_MDC: {
      if (mod->type == MT_MD3) R_AddMD3Surfaces(&ent); else R_AddMDCSurfaces(&ent);
      for (int lod = 0; lod < mod->numLods && lod < MD3_MAX_LODS; lod++) {
        const lodView_t view = R_LodView(mod->data[lod]);
        // Each LOD has its own frame count, and EntityFrom yields frames 0 to 3: with two frames
        // in a LOD, frame 3 skips it.
        if (ent.ref.frame >= view.numFrames || ent.ref.oldframe >= view.numFrames) continue;
        byte *surface = const_cast<byte *>(view.firstSurface);
        for (int i = 0; i < view.numSurfaces; i++) {
          Tessellate(reinterpret_cast<int *>(surface));
          surface += R_SurfaceView(surface).ofsEnd;
        }
      }
      break;
    }
    case MT_MDS:
    case MT_MDM: {
      if (mod->type == MT_MDS) R_AddMDSSurfaces(&ent); else R_AddMDMSurfaces(&ent);
      // The header is read as 32-bit words at byte offsets: surface count and offset are at 100
      // and 104 (words 25 and 26) in an MDS, at 80 and 84 (words 20 and 21) in an MDM.
      const int32_t *counts = static_cast<const int32_t *>(mod->data[0]);
      const int numSurfaces = mod->type == MT_MDS ? counts[100 / 4] : counts[80 / 4];
      const int ofsSurfaces = mod->type == MT_MDS ? counts[104 / 4] : counts[84 / 4];
      byte *surface = static_cast<byte *>(mod->data[0]) + ofsSurfaces;
      for (int i = 0; i < numSurfaces; i++) {
        Tessellate(reinterpret_cast<int *>(surface));
        // ofsEnd counts from the surface's own start. The MDS struct also serves MDM surfaces, so
        // both formats must keep this field in the same place.
        surface += reinterpret_cast<const mdsSurface_t *>(surface)->ofsEnd;
      }
      break;
    }
    default: break;
  }
}

// Bytes 1 to 4 are also the file's first four, so a valid magic fixes the frames: "IDP3" (73, 68,
// 80, 51) gives frame 1, oldframe 0, upperFrame 0 and oldUpperFrame 3. Inputs of four bytes or
// fewer keep every frame at 0.
refEntity_t EntityFrom(const uint8_t *data, size_t size, qhandle_t h) {
  refEntity_t e = {};
  e.hModel = h;
  for (int k = 0; k < 3; k++) e.axis[k][k] = e.upperAxis[k][k] = 1;
  if (size > 4) {
    e.frame = data[1] % 4;
    e.oldframe = data[2] % 4;
    e.upperFrame = data[3] % 4;
    e.oldUpperFrame = data[4] % 4;
    e.backLerp = e.upperBackLerp = 0.25f;
    e.renderfx = (data[size - 1] & 1) ? RF_WRAP_FRAMES : 0;
  }
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  modeltest::Start();
  // These two partner files are written only once, so they must outlast the modeltest::Reset done
  // for each input.
  modeltest::Put("models/f/anim.mdx", MW_BuildMDX(MW_SampleSkeletal().skeleton));
  modeltest::Put("models/f/mesh.mdm", MW_BuildMDM(SeedMdm()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  modeltest::Reset();
  memset(&tr.viewParams, 0, sizeof(tr.viewParams));
  memset(&backEnd.viewParams, 0, sizeof(backEnd.viewParams));
  // Tessellate calls the surface functions directly, without beginning a surface, so a shader is
  // put in place by hand.
  tess.shader = shaderReg.defaultShader;
  const int kind = data[0] % K_COUNT;
  static const char *const names[K_COUNT] = {"models/f/in.md3", "models/f/in.mdc", "models/f/in.mds",
                                             "models/f/in.mdm", "models/f/in.mdx", "models/f/in.skin",
                                             "fonts/in_12.dat"};
  modeltest::Put(names[kind], mwBytes_t(data + 1, data + size));
  try {
    if (kind == K_SKIN) {
      const qhandle_t skin = RE_RegisterSkin(names[kind]);
      char model[MAX_QPATH];
      RE_GetSkinModel(skin, "md3_head", model);
      refEntity_t e = {};
      R_ShaderFromSkin(&e, skin, "l_legs", 1);
    } else if (kind == K_FONT) {
      fontInfo_t font;
      RE_RegisterFont("in", 12, &font);
    } else {
      const qhandle_t h = RE_RegisterModel(names[kind]);
      refEntity_t e = EntityFrom(data, size, h);
      if (kind == K_MDM || kind == K_MDX) {
        // An MDX input is its own animation and borrows the stock mesh; an MDM input borrows the
        // stock animation. All four animation handles are the same, so only the frame numbers
        // differ.
        const qhandle_t anim = kind == K_MDX ? h : RE_RegisterModel("models/f/anim.mdx");
        if (kind == K_MDX) e.hModel = RE_RegisterModel("models/f/mesh.mdm");
        e.frameAnimModel = e.oldFrameAnimModel = e.upperAnimModel = e.oldUpperAnimModel = anim;
      }
      // For an MDX input this checks the borrowed mesh, not the input.
      if (R_ModelForHandle(e.hModel)->type != MT_BAD) Exercise(e.hModel, e);
    }
  } catch (const reftest::refError &) {
  }
  // An error thrown inside Tessellate skips its final clearing, so the counts are reset here as
  // well.
  tess.numVertexes = tess.numIndexes = 0;
  tess.shader = nullptr;
  return 0;
}
