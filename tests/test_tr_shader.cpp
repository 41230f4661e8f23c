// Shader scripts parsed into their records, script files read through the
// file system, the wave tables and noise, vertex deforms, and stage colours
// and texture coordinates at chosen times (no GL: the batch is filled by
// hand).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/files.h"
#include "core/mathlib.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_image.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"
#include "support/com_engine.h"
#include "support/ref_support.h"
#include "tools/pk3writer/pk3writer.h"

namespace {

// Exercises the shader code through two shared globals: shaderBuild, which the parser fills, and
// tess, the batch that deforms and stage calculations rewrite. Parse clears the build, runs one
// script text and leaves the records for the case to inspect. QuadBatch starts a batch with a
// known quad at a chosen time; a test then calls one calculation and reads tess back. Start has to
// run first, since it builds the wave and noise tables and points tr at these two images.
image_t fakeWhite, fakeDefault;

void Start() {
  reftest::Bind();
  R_UnregisterCommands();
  R_Register();
  tr.identityLight = 1;
  strcpy(fakeWhite.name, "*white");
  strcpy(fakeDefault.name, "*default");
  tr.whiteImage = &fakeWhite;
  tr.defaultImage = &fakeDefault;
  R_InitWaveTables();
  R_InitNoiseTables();
  R_InitTess();
}

// Parses text (after the name) into the working records of "test/shader".
bool Parse(const char *text, int lightmapIndex = LIGHTMAP_NONE) {
  // Clearing first keeps a script from inheriting stages or flags from the one parsed before it.
  R_ClearShaderBuild("test/shader", lightmapIndex);
  reftest::Printed().clear();
  const char *p = text;
  return ParseShader(&p);
}

// One script with its expected outcome: the result of the parse, a look at the records, and a
// piece of text that must occur somewhere in the printed output.
struct parseCase_t {
  const char *name;
  const char *text;
  bool ok;
  // Null for the refused scripts, whose half-filled records are not inspected.
  std::function<void(const shaderBuild_t &)> check;
  const char *printed;
};

TEST(ShaderScript, ScriptsParseIntoTheirRecords) {
  Start();
  // These point into the global build, which is reused by each Parse, so they are taken once and
  // show the latest script's result.
  const shaderStage_t *s0 = &shaderBuild.stages[0];
  const shader_t *sh = &shaderBuild.shader;
  // In stateBits, 0x100 is the depth write: blendfunc add leaves 0x22 without it, blend followed
  // by depthwrite gives 0x65 | 0x100 = 0x165, and GL_ONE GL_ZERO ends as 0x100 alone because it is
  // opaque. The order of keywords matters for some pairs and not for others, which is why
  // depthwrite is tried on both sides of blendfunc.
  const parseCase_t cases[] = {
      {"blend clears depth write", "{ { map $whiteimage\n blendfunc add } }", true,
       [&](const shaderBuild_t &) { EXPECT_EQ(s0->stateBits, 0x22); EXPECT_EQ(s0->rgbGen, CGEN_IDENTITY_LIGHTING); }, ""},
      {"depthwrite after blend", "{ { map $whiteimage\n blendfunc blend\n depthwrite } }", true,
       [&](const shaderBuild_t &) { EXPECT_EQ(s0->stateBits, 0x165); }, ""},
      {"depthwrite before blend", "{ { depthwrite\n map $whiteimage\n blendfunc GL_DST_COLOR GL_ZERO } }", true,
       [&](const shaderBuild_t &) { EXPECT_EQ(s0->stateBits, 0x113); EXPECT_EQ(s0->rgbGen, CGEN_IDENTITY); }, ""},
      {"one zero is opaque", "{ { map $whiteimage\n blendfunc GL_ONE GL_ZERO } }", true,
       [&](const shaderBuild_t &) { EXPECT_EQ(s0->stateBits, 0x100); }, ""},
      {"missing destination keeps depth write", "{ { map $whiteimage\n blendfunc GL_SRC_ALPHA\n } }", true,
       [&](const shaderBuild_t &) { EXPECT_EQ(s0->stateBits, 0x105); }, "missing parm for blendFunc"},
      {"vertex after entity alpha", "{ { map $whiteimage\n alphaGen entity\n rgbGen vertex } }", true,
       [&](const shaderBuild_t &) { EXPECT_EQ(s0->alphaGen, AGEN_ENTITY); EXPECT_EQ(s0->rgbGen, CGEN_VERTEX); }, ""},
      {"vertex before alpha", "{ { map $whiteimage\n rgbGen vertex } }", true,
       [&](const shaderBuild_t &) { EXPECT_EQ(s0->alphaGen, AGEN_VERTEX); }, ""},
      {"entity alpha with identity is skip", "{ { map $whiteimage\n rgbGen identity\n alphaGen entity } }", true,
       [&](const shaderBuild_t &) { EXPECT_EQ(s0->alphaGen, AGEN_SKIP); }, ""},
      {"const colour", "{ { map $whiteimage\n rgbGen const ( 1 0.5 0 )\n alphaGen const 2 } }", true,
       [&](const shaderBuild_t &) {
         EXPECT_EQ(s0->rgbGen, CGEN_CONST);
         EXPECT_EQ(s0->constantColor[0], 255);
         // Colours are cut, not rounded: 0.5 x 255 = 127.5 becomes 127.
         EXPECT_EQ(s0->constantColor[1], 127);
         EXPECT_EQ(s0->constantColor[2], 0);
         EXPECT_EQ(s0->constantColor[3], 255);  // clamped
       }, ""},
      {"wave div 0", "{ deformVertexes wave 0 sin 1 2 0.25 0.5\n { map $whiteimage } }", true,
       [&](const shaderBuild_t &) {
         // A div of 0 only warns: the spread falls back to 100 and the rest of the line is still
         // read, here up to the frequency 0.5. A failing ASSERT leaves just this lambda, so the
         // later cases still run.
         ASSERT_EQ(sh->numDeforms, 1);
         EXPECT_EQ(sh->deforms[0].deformation, DEFORM_WAVE);
         EXPECT_FLOAT_EQ(sh->deforms[0].deformationSpread, 100);
         EXPECT_EQ(sh->deforms[0].deformationWave.func, GF_SIN);
         EXPECT_FLOAT_EQ(sh->deforms[0].deformationWave.frequency, 0.5f);
       }, "illegal div value of 0"},
      {"three deforms kept", "{ deformVertexes autosprite\n deformVertexes text3\n deformVertexes move 1 2 3 sin 0 1 0 1\n deformVertexes bulge 1 2 3\n { map $whiteimage } }", true,
       [&](const shaderBuild_t &) {
         // The fourth deform, bulge, is dropped with a message and the script still parses. The
         // digit in text3 is carried in the deformation value itself.
         ASSERT_EQ(sh->numDeforms, 3);
         EXPECT_EQ(sh->deforms[1].deformation, DEFORM_TEXT0 + 3);
         EXPECT_EQ(sh->deforms[2].deformation, DEFORM_MOVE);
         EXPECT_FLOAT_EQ(sh->deforms[2].moveVector[2], 3);
       }, "MAX_SHADER_DEFORMS"},
      {"sky with defaults", "{ skyparms - 0 -\n }", true,
       [&](const shaderBuild_t &) {
         EXPECT_EQ(sh->isSky, 1);
         // A cloud height of 0 is replaced by 512, and "-" for the outer box leaves its images
         // null.
         EXPECT_FLOAT_EQ(sh->sky.cloudHeight, 512);
         EXPECT_EQ(sh->sky.outerbox[0], nullptr);
       }, ""},
      {"sort names and numbers", "{ sort 3.5\n { map $whiteimage } }", true,
       [&](const shaderBuild_t &) { EXPECT_FLOAT_EQ(sh->sort, 3.5f); }, ""},
      {"sort word", "{ sort banana\n { map $whiteimage } }", true,
       [&](const shaderBuild_t &) { EXPECT_FLOAT_EQ(sh->sort, 0); }, ""},
      {"surface parms and cull", "{ surfaceparm nodlight\n surfaceparm fog\n surfaceparm unknownparm\n cull twosided\n }", true,
       [&](const shaderBuild_t &) {
         // The unknown parm adds no flag and does not fail the script. Like the sky, fog and
         // implicitMask cases, this one passes without a stage, while the bare "{ }" further down
         // is refused.
         EXPECT_EQ(sh->surfaceFlags, 0x20000);
         EXPECT_EQ(sh->contentFlags, 0x40);
         EXPECT_EQ(sh->cullType, 2);
       }, ""},
      {"fog parms", "{ fogparms ( 1 0.5 0 ) 0.5\n surfaceparm fog }", true,
       [&](const shaderBuild_t &) {
         // The script asks for a depth of 0.5, which is raised to 1.
         EXPECT_FLOAT_EQ(sh->fogParms.depthForOpaque, 1);
         EXPECT_FLOAT_EQ(sh->fogParms.tcScale, 1);
         // Red sits in the lowest byte: 1, 0.5, 0 become FF, 7F, 00, with FF as alpha on top,
         // giving 0xFF007FFF.
         EXPECT_EQ(sh->fogParms.colorInt, 0xFF007FFFu);
       }, ""},
      {"tcMods in order", "{ { map $whiteimage\n tcMod scroll 0.5 0\n tcMod rotate 90\n tcMod turb 0 0.1 0 1\n } }", true,
       [&](const shaderBuild_t &) {
         // The modifiers must stay in script order, since they are applied one after another and a
         // different order moves the texture differently.
         ASSERT_EQ(s0->bundle[0].numTexMods, 3);
         EXPECT_EQ(s0->bundle[0].texMods[0].type, TMOD_SCROLL);
         EXPECT_EQ(s0->bundle[0].texMods[1].type, TMOD_ROTATE);
         EXPECT_FLOAT_EQ(s0->bundle[0].texMods[2].wave.amplitude, 0.1f);
       }, ""},
      {"failed tcMod stays none", "{ { map $whiteimage\n tcMod scale 2\n } }", true,
       [&](const shaderBuild_t &) {
         // A modifier with missing numbers still uses up its slot, marked TMOD_NONE, and parsing
         // goes on.
         ASSERT_EQ(s0->bundle[0].numTexMods, 1);
         EXPECT_EQ(s0->bundle[0].texMods[0].type, TMOD_NONE);
       }, "missing scale parms"},
      {"alpha func and depth func", "{ { map $whiteimage\n alphaFunc GE128\n depthFunc equal } }", true,
       [&](const shaderBuild_t &) { EXPECT_EQ(s0->stateBits, 0x40020100); }, ""},
      {"lightmap of a vertex-lit shader", "{ { map $lightmap } }", true,
       [&](const shaderBuild_t &) { EXPECT_EQ(s0->bundle[0].isLightmap, 1); EXPECT_EQ(s0->rgbGen, CGEN_EXACT_VERTEX); }, ""},
      {"implicit mask", "{ implicitMask -\n }", true,
       [&](const shaderBuild_t &b) { EXPECT_EQ(b.implicitStateBits, 0x40000100u); EXPECT_STREQ(b.implicitMap, "-"); }, ""},
      {"misspelt general keyword", "{ nopicmipp\n { map $whiteimage } }", false, nullptr,
       "unknown general shader parameter 'nopicmipp'"},
      {"unknown stage keyword", "{ { mapp x } }", false, nullptr, "unknown parameter 'mapp'"},
      {"missing open brace", "nope { }", false, nullptr, "expecting '{', found 'nope'"},
      {"no closing brace", "{ { map $whiteimage }", false, nullptr, "no concluding '}'"},
      {"stage without end", "{ { map $whiteimage", false, nullptr, "no matching '}'"},
      {"no stages", "{ }", false, nullptr, ""},
      {"ninth stage refused",
       "{ { map $whiteimage\n } { map $whiteimage\n } { map $whiteimage\n } { map $whiteimage\n } { map $whiteimage\n }"
       " { map $whiteimage\n } { map $whiteimage\n } { map $whiteimage\n } { map $whiteimage\n } }",
       false, nullptr, "too many stages"},
      {"missing map parameter", "{ { map\n } }", false, nullptr, "missing parameter for 'map'"},
  };
  for (const parseCase_t &c : cases) {
    // The trace adds the case name to failures raised inside the check lambdas, which don't know
    // it.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parse(c.text), c.ok);
    // The check has to run before the next Parse wipes the shared build.
    if (c.check) c.check(shaderBuild);
    EXPECT_NE(reftest::Printed().find(c.printed), std::string::npos) << reftest::Printed();
  }
}

TEST(ShaderScript, FifthTexModIsADropError) {
  Start();
  // Four modifiers fit in a stage; the fifth throws instead of making ParseShader return false, as
  // the script errors in the table above do.
  EXPECT_THROW(Parse("{ { map $whiteimage\n tcMod swap\n tcMod swap\n tcMod swap\n tcMod swap\n tcMod swap } }"),
               reftest::refError);
}

TEST(ShaderScript, LongTcModLineStaysInItsBuffer) {
  Start();
  std::string text = "{ { map $whiteimage\n tcMod scroll 1 2";
  // Adds 600 x 10 = 6000 characters to a line whose scroll needs only its first two numbers; the
  // parser must get past the rest and still find the closing braces.
  for (int i = 0; i < 600; i++) text += " 123456789";
  text += "\n } }";
  EXPECT_TRUE(Parse(text.c_str()));
  EXPECT_EQ(shaderBuild.stages[0].bundle[0].texMods[0].type, TMOD_SCROLL);
}

// A pk3 entry that cannot be inflated and a script past the size limit
// (compressed to a few kilobytes) are left out with a warning; the scripts
// beside them, loose and in the same archive, still give their shaders.
TEST(ShaderScriptFiles, DamagedAndOversizedScriptsAreLeftOut) {
  Start();
  const std::string game = comtest::Install().Base() + "/qzmain/";
  // Gives the smallest script with one real stage, so a shader that comes back as default was not
  // read from it.
  const auto script = [](const char *name) { return std::string(name) + "\n{\n{\nmap $whiteimage\n}\n}\n"; };
  std::string damaged = PW_Build({{"scripts/damaged.shader", script("damaged"), true}});
  // A zip local header is 30 bytes followed by the entry's name, so this is the first byte of the
  // compressed data. 0xff sets both block type bits, and type 3 does not exist in deflate. The
  // archive can still be opened; only reading this entry fails.
  damaged[30 + strlen("scripts/damaged.shader")] = '\xff';  // a reserved deflate block type
  // The comment line alone holds 8 << 20 = 8388608 spaces. A valid shader follows it, so size is
  // the one reason for leaving the script out.
  const std::string oversized = "// " + std::string(8 << 20, ' ') + "\n" + script("oversized");
  // The temporary stream closes at the end of the statement, so the archive is complete on disk
  // before the file system restarts.
  std::ofstream(game + "zz_damaged.pk3", std::ios::binary) << damaged;
  ASSERT_TRUE(PW_Write(game + "zz_large.pk3", {{"scripts/oversized.shader", oversized, true},
                                                {"scripts/packed.shader", script("packed"), true}}));
  comtest::Install().WriteBase("scripts/loose.shader", script("loose"));
  // The archives and the loose script were written after the file system started; the restart
  // makes it look again.
  FS_Restart(0);

  reftest::Printed().clear();
  ASSERT_NO_THROW(R_InitShaders());
  const std::string &printed = reftest::Printed();
  EXPECT_NE(printed.find("WARNING: Couldn't load scripts/damaged.shader\n"), std::string::npos) << printed;
  // The size reported is that of the unpacked script, not of its few compressed kilobytes.
  EXPECT_NE(printed.find("WARNING: Couldn't load scripts/oversized.shader: " + std::to_string(oversized.size()) +
                         " bytes is too large\n"),
            std::string::npos)
      << printed;
  for (const char *name : {"loose", "packed"}) {
    const shader_t *sh = R_FindShader(name, LIGHTMAP_NONE, 1);
    ASSERT_NE(sh, nullptr) << name;
    EXPECT_FALSE(sh->defaultShader) << name << " comes from its script";
  }
  // A name without a usable script still yields a shader, flagged as default, so the flag is
  // tested and not the pointer.
  for (const char *name : {"damaged", "oversized"}) EXPECT_TRUE(R_FindShader(name, LIGHTMAP_NONE, 1)->defaultShader) << name;

  // Later tests share this folder, so the files are removed and the file system is restarted once
  // more to forget them.
  for (const char *file : {"zz_damaged.pk3", "zz_large.pk3", "scripts/loose.shader"}) std::filesystem::remove(game + file);
  FS_Restart(0);
}

TEST(ShaderWaves, TablesAndWaveValues) {
  Start();
  // The tables span one period in 4096 entries: the sine peaks at 1024, a quarter of the way, and
  // the square wave flips at 2048. The triangle passes 0.5 rising at 512 and falling at 1536, and
  // the sawtooth at 1024 is 1024 / 4096 = 0.25.
  EXPECT_FLOAT_EQ(tr_sinTable[0], 0);
  EXPECT_NEAR(tr_sinTable[1024], 1, 1e-3);
  EXPECT_FLOAT_EQ(tr_squareTable[2047], 1);
  EXPECT_FLOAT_EQ(tr_squareTable[2048], -1);
  EXPECT_FLOAT_EQ(tr_triangleTable[512], 0.5f);
  EXPECT_FLOAT_EQ(tr_triangleTable[1536], 0.5f);
  EXPECT_FLOAT_EQ(tr_triangleTable[2560], -0.5f);
  EXPECT_FLOAT_EQ(tr_sawToothTable[1024], 0.25f);
  EXPECT_FLOAT_EQ(tr_inverseSawToothTable[1024], 0.75f);
  // The fields are function, base, amplitude, phase and frequency.
  const waveForm_t saw = {GF_SAWTOOTH, 1, 2, 0.25f, 0.5f};
  EXPECT_FLOAT_EQ(RB_EvalWaveForm(&saw, 1, 0), 1 + 2 * 0.75f);  // phase 0.25 + 0.5
  // Phase 0.25 + 1.5 x 0.5 = 1.0 wraps round to the table's start, leaving only the base 1.
  EXPECT_FLOAT_EQ(RB_EvalWaveForm(&saw, 1.5f, 0), 1);          // one whole period
  const waveForm_t noise = {GF_NOISE, 0, 1, 0, 1};
  // Noise has no wave table to look up, so asking for its value is an error.
  EXPECT_THROW(RB_EvalWaveForm(&noise, 0, 0), reftest::refError);
}

TEST(ShaderWaves, NoiseIsFixedAndExactAtIntegers) {
  Start();
  const float first = noiseTable[0];
  const int perm = noisePerm[0];
  // A second initialisation must reseed, or the tables would differ from the first run.
  R_InitNoiseTables();
  EXPECT_EQ(noiseTable[0], first);
  EXPECT_EQ(noisePerm[0], perm);
  // First draw after seeding 1001: state 214013 * 1001 + 2531011.
  const unsigned state = 1001u * 214013u + 2531011u;
  // The draw is bits 16 to 30 of the state, scaled from 0..32767 to -1..1. Here the state is
  // 216758024, the draw 3307, and the value 2 x 3307 / 32767 - 1, about -0.798.
  EXPECT_FLOAT_EQ(noiseTable[0], static_cast<float>(2.0 * (((state >> 16) & 0x7FFF) / 32767.0f) - 1));
  // The permutation is chained from the last coordinate to the first, masked to 256 entries at
  // each step. At whole coordinates no blending between neighbours remains, so the result is
  // exactly one table entry.
  const int idx = noisePerm[(3 + noisePerm[(4 + noisePerm[(5 + noisePerm[6 & 255]) & 255]) & 255]) & 255];
  EXPECT_FLOAT_EQ(R_Noise4D(3, 4, 5, 6), noiseTable[idx]);
  // Fractional and negative coordinates blend several entries, which must stay within the range of
  // the table.
  for (float x : {0.3f, 7.7f, -2.5f}) {
    const float n = R_Noise4D(x, x * 2, -x, x);
    EXPECT_GE(n, -1);
    EXPECT_LE(n, 1);
  }
}

// A batch of one quad facing +z at height 0, with the given shader.
shader_t *QuadBatch(shader_t *shader, float time) {
  // Static because its address is returned and used after this call ends.
  static shader_t empty;
  if (!shader) shader = &empty;
  // The time must be in place before RB_BeginSurface, which works out the batch's shaderTime from
  // it.
  backEnd.scene.timeSeconds = time;
  backEnd.scene.time = static_cast<int>(time * 1000);
  // Tests that need an entity set it after calling QuadBatch, since this would undo it.
  backEnd.currentEntity = nullptr;
  RB_BeginSurface(shader, 0);
  const float pos[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; i++) {
    tess.xyz[i][0] = pos[i][0] * 64;
    tess.xyz[i][1] = pos[i][1] * 64;
    tess.xyz[i][2] = 0;
    tess.normal[i][0] = tess.normal[i][1] = 0;
    tess.normal[i][2] = 1;
    tess.texCoords[i][0] = pos[i][0];
    tess.texCoords[i][1] = pos[i][1];
    // Gives the sixteen channel values distinct numbers, so a result shows its source: vertex 1
    // has red 10 and alpha 13.
    for (int k = 0; k < 4; k++) tess.vertexColors[i][k] = static_cast<byte>(10 * i + k);
  }
  // Two triangles that share the diagonal from corner 0 to corner 2.
  const int32_t idx[6] = {0, 1, 2, 0, 2, 3};
  memcpy(tess.indexes, idx, sizeof(idx));
  tess.numVertexes = 4;
  tess.numIndexes = 6;
  return shader;
}

TEST(ShaderDeforms, WavesMovesAndRise) {
  Start();
  shader_t sh = {};
  sh.numDeforms = 1;
  deformStage_t &d = sh.deforms[0];
  d.deformation = DEFORM_WAVE;
  d.deformationWave = {GF_SQUARE, 2, 3, 0, 0};  // frequency 0: one value, 2 + 3
  // Deforms change the positions in place, so the quad is laid out anew before each one; otherwise
  // offsets would add up.
  QuadBatch(&sh, 1);
  RB_DeformTessGeometry();
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(tess.xyz[i][2], 5) << i;

  d.deformation = DEFORM_MOVE;
  d.moveVector[0] = 2;
  // Frequency 0 holds the sawtooth at its phase, 0.5, whatever the time.
  d.deformationWave = {GF_SAWTOOTH, 0, 1, 0.5f, 0};
  QuadBatch(&sh, 0);
  RB_DeformTessGeometry();
  EXPECT_FLOAT_EQ(tess.xyz[0][0], 1);  // 2 x 0.5

  // Rise variant, inverted: frequency -1000.5 evaluates at 1.5 and pushes
  // against the up direction; the shader keeps its frequency.
  d.deformation = DEFORM_WAVE;
  d.deformationSpread = 0;
  d.deformationWave = {GF_SQUARE, 1, 0, 0, -1000.5f};
  QuadBatch(&sh, 0);
  sceneEntity_t ent = {};
  backEnd.currentEntity = &ent;
  RB_DeformTessGeometry();
  EXPECT_FLOAT_EQ(tess.xyz[0][2], -1);  // up (0,0,1) x 1.0, d = 1, v = 1, inverted
  EXPECT_FLOAT_EQ(d.deformationWave.frequency, -1000.5f);
  // ent is a local, and the global must not point to it once the test returns.
  backEnd.currentEntity = nullptr;
}

TEST(ShaderDeforms, TextPlacesCharactersAcrossTheQuad) {
  Start();
  shader_t sh = {};
  sh.numDeforms = 1;
  // The number added to DEFORM_TEXT0 selects the scene string, so this deform prints strings[1].
  sh.deforms[0].deformation = DEFORM_TEXT0 + 1;
  QuadBatch(&sh, 0);
  // A quad standing in the x/z plane facing -y.
  const float pos[4][3] = {{0, 0, 0}, {8, 0, 0}, {8, 0, 8}, {0, 0, 8}};
  // Replaces the flat quad that QuadBatch laid out with an upright one, since the text is spread
  // sideways across the quad.
  for (int i = 0; i < 4; i++) {
    memcpy(tess.xyz[i], pos[i], sizeof(pos[i]));
    tess.normal[i][0] = 0, tess.normal[i][1] = -1, tess.normal[i][2] = 0;
  }
  strcpy(backEnd.scene.strings[1], "AB");
  RB_DeformTessGeometry();
  // The four original vertices are replaced by four for each of the two characters.
  ASSERT_EQ(tess.numVertexes, 8);
  // width = cross((0,-1,0), (0,0,-1)) x (4 x -0.75) = (3, 0, 0) x -1 ... the
  // first character sits at mean + width, the second at mean - width.
  const float mid0 = 0.5f * (tess.xyz[0][0] + tess.xyz[2][0]);
  const float mid1 = 0.5f * (tess.xyz[4][0] + tess.xyz[6][0]);
  EXPECT_FLOAT_EQ(mid0 + mid1, 8);  // symmetric about the mean x = 4
  // The characters sit 3 units either side of the middle, hence 6 apart.
  EXPECT_FLOAT_EQ(std::fabs(mid0 - mid1), 6);
  // The font is a 16 x 16 grid indexed by character code: 'A' is 65, column 1 and row 4, so its
  // corner is at (0.0625, 0.25).
  EXPECT_FLOAT_EQ(tess.texCoords[0][0], ('A' & 15) / 16.0f);
  EXPECT_FLOAT_EQ(tess.texCoords[0][1], ('A' >> 4) / 16.0f);
}

TEST(ShaderStageCalc, ColoursAtChosenTimes) {
  Start();
  shaderStage_t st = {};
  QuadBatch(nullptr, 0);
  st.rgbGen = CGEN_CONST;
  st.alphaGen = AGEN_CONST;
  st.constantColor[0] = 255, st.constantColor[1] = 127, st.constantColor[2] = 0, st.constantColor[3] = 64;
  RB_CalcStageColors(&st);
  EXPECT_EQ(tess.stageColors[2][0], 255);
  EXPECT_EQ(tess.stageColors[2][1], 127);
  EXPECT_EQ(tess.stageColors[2][2], 0);
  EXPECT_EQ(tess.stageColors[2][3], 64);

  st.rgbGen = CGEN_EXACT_VERTEX;
  st.alphaGen = AGEN_ONE_MINUS_VERTEX;
  RB_CalcStageColors(&st);
  EXPECT_EQ(tess.stageColors[1][0], 10);
  // Vertex 1 has alpha 10 x 1 + 3 = 13, which turns into 242.
  EXPECT_EQ(tess.stageColors[1][3], 255 - 13);

  // Portal alpha, range 256: a vertex 128 units from the view gets 127.
  shader_t portal = {};
  portal.portalRange = 256;
  QuadBatch(&portal, 0);
  // A zeroed eye puts the viewer at the origin, so a vertex's distance is simply its length.
  memset(&backEnd.viewParams.eye, 0, sizeof(backEnd.viewParams.eye));
  tess.xyz[0][0] = 128, tess.xyz[0][1] = 0;
  st.rgbGen = CGEN_IDENTITY;
  st.alphaGen = AGEN_PORTAL;
  RB_CalcStageColors(&st);
  // 128 / 256 x 255 = 127.5, cut to 127.
  EXPECT_EQ(tess.stageColors[0][3], 127);

  // Wave colour: square base 0.5 amplitude 0 gives 127 in r, g, b.
  st.rgbGen = CGEN_WAVEFORM;
  st.rgbWave = {GF_SQUARE, 0.5f, 0, 0, 1};
  st.alphaGen = AGEN_SKIP;
  RB_CalcStageColors(&st);
  EXPECT_EQ(tess.stageColors[3][0], 127);
  // AGEN_SKIP writes no alpha of its own, so the 255 comes from the wave colour. The portal step
  // had given this vertex less, as it lies 64 units from the eye within a range of 256.
  EXPECT_EQ(tess.stageColors[3][3], 255);

  // Diffuse: a normal facing away from the light takes ramp entry 0.
  sceneEntity_t ent = {};
  Vec3_Set(ent.lightDirection, 0, 0, -1);
  // Red holds the entry's own index, so the resulting colour tells which ramp entry was picked.
  for (int k = 0; k < 16; k++) ent.lightRamp[k][0] = static_cast<byte>(k);
  backEnd.currentEntity = &ent;
  st.rgbGen = CGEN_LIGHTING_DIFFUSE;
  RB_CalcStageColors(&st);
  EXPECT_EQ(tess.stageColors[0][0], 0);
  Vec3_Set(ent.lightDirection, 0, 0, 1);
  RB_CalcStageColors(&st);
  // Facing the light head-on gives a dot product of 1 and the last of the 16 entries.
  EXPECT_EQ(tess.stageColors[0][0], 15);
  backEnd.currentEntity = nullptr;
}

TEST(ShaderStageCalc, TexModsMoveOverTime) {
  Start();
  // The bundle keeps a pointer to this array, so editing mods changes the stage without setting it
  // up again.
  texModInfo_t mods[2] = {};
  shaderStage_t st = {};
  st.bundle[0].tcGen = TCGEN_TEXTURE;
  st.bundle[0].texMods = mods;
  st.bundle[0].numTexMods = 1;

  mods[0].type = TMOD_SCROLL;
  mods[0].scroll[0] = 0.5f;
  QuadBatch(nullptr, 3.2f);
  RB_CalcStageTexCoords(&st);
  // The offset is 0.5 x 3.2 = 1.6, of which only the fraction 0.6 is added to s = 1.
  EXPECT_NEAR(tess.stageTexCoords[0][1][0], 1 + 0.6f, 1e-5);
  EXPECT_NEAR(tess.stageTexCoords[0][1][1], 0, 1e-5);

  mods[0].type = TMOD_ROTATE;
  mods[0].rotateSpeed = 90;
  QuadBatch(nullptr, 1);
  // The turn is about the texture's centre (0.5, 0.5): from there (1, 0) is (0.5, -0.5), which 90
  // degrees brings to (-0.5, -0.5), the corner (0, 0).
  RB_CalcStageTexCoords(&st);
  EXPECT_NEAR(tess.stageTexCoords[0][1][0], 0, 2e-3);  // (1, 0) turns to about (0, 0)
  EXPECT_NEAR(tess.stageTexCoords[0][1][1], 0, 2e-3);

  mods[0].type = TMOD_SCALE;
  mods[0].scale[0] = 2;
  mods[0].scale[1] = 3;
  mods[1].type = TMOD_SWAP;
  // Scale runs first, then swap: vertex 2 goes from (1, 1) to (2, 3) and then to (3, 1 - 2). The
  // other order would give (2, 0).
  st.bundle[0].numTexMods = 2;
  QuadBatch(nullptr, 0);
  RB_CalcStageTexCoords(&st);
  EXPECT_FLOAT_EQ(tess.stageTexCoords[0][2][0], 3);      // t x 3
  EXPECT_FLOAT_EQ(tess.stageTexCoords[0][2][1], 1 - 2);  // 1 - s x 2

  mods[0].type = 99;
  st.bundle[0].numTexMods = 1;
  // A type that matches no known modifier is an error, not a step to pass over.
  EXPECT_THROW(RB_CalcStageTexCoords(&st), reftest::refError);
}

TEST(ShaderBatch, ClampTimeAndOverflow) {
  Start();
  shader_t sh = {};
  sh.clampTime = 2;
  QuadBatch(&sh, 7);
  // Time stops at clampTime, so 7 seconds count as 2.
  EXPECT_FLOAT_EQ(tess.shaderTime, 2);
  sh.clampTime = 0;
  sh.timeOffset = 1.5f;
  QuadBatch(&sh, 7);
  // A clampTime of 0 means no limit, and the offset is subtracted: 7 - 1.5 = 5.5.
  EXPECT_FLOAT_EQ(tess.shaderTime, 5.5f);
  // With no indexes the batch has nothing to draw, which matters as there is no GL here. The
  // request itself is too big for a batch, so making room cannot help and the call throws.
  tess.numIndexes = 0;
  EXPECT_THROW(RB_CheckOverflow(SHADER_MAX_VERTEXES, 6), reftest::refError);
}

}  // namespace
