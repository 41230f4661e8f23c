// Shader hot paths, CPU only: parsing a script set of the kinds the sample
// content uses, and tessellating 10 000 triangles through a three-stage
// shader with a wave deform and two tcMods, run by the generic stage
// iterator on the fixed-function path against a recording GL table (every
// GL entry point it reaches only counts the call; nothing is drawn).
// Reference: a memcpy of the same vertex bytes.
#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <cstring>
#include <string>

#include "bench_renderer.h"
#include "core/strings.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_surface.h"
#include "renderer/tr_tess.h"

namespace {

// Times two CPU costs of shaders: turning script text into shaders, and running vertices through
// the stages of one. Start brings up the import table and the renderer's tables once for both. The
// tessellation benchmark then swaps GL pointers for counters and builds its shader and mesh by
// hand, without the parser. This one image serves as white image, default image and texture of
// each hand-built stage.
image_t fakeWhite;


void Start() {
  static bool started;
  if (started) return;
  started = true;
  // StartImports fills ri, through which renderer code gets memory, cvars and errors, so it
  // precedes the renderer's own set-up.
  benchref::StartImports(32, 64);
  tr.identityLight = 1;
  strcpy(fakeWhite.name, "*white");
  tr.whiteImage = tr.defaultImage = &fakeWhite;
  R_InitWaveTables();
  R_InitNoiseTables();
  R_InitTess();
}

std::string ScriptSet() {
  std::string text;
  for (int i = 0; i < 200; i++) {
    text += "textures/bench/s" + std::to_string(i) +
            "\n{\n  qer_editorimage textures/x.tga\n  surfaceparm nomarks\n  cull twosided\n"
            "  deformVertexes wave 64 sin 0 2 0 0.5\n  {\n    map $lightmap\n    rgbGen identity\n  }\n"
            "  {\n    map $whiteimage\n    blendfunc GL_DST_COLOR GL_ZERO\n    tcMod scroll 0.1 0.2\n"
            "    tcMod turb 0 0.05 0 0.3\n    rgbGen wave sin 0.5 0.5 0 1\n  }\n"
            "  {\n    map $whiteimage\n    blendfunc add\n    alphaGen const 0.5\n    tcGen environment\n  }\n}\n";
  }
  return text;
}

void BM_ParseScripts(benchmark::State &state) {
  Start();
  const std::string text = ScriptSet();
  for (auto _ : state) {
    const char *p = text.c_str();
    int parsed = 0;
    for (;;) {
      const char *name = Com_GetToken(&p, 1);
      if (!name[0] || !p) break;
      // ParseShader gets only the cursor, so the name has to be handed over here, before the body
      // is read.
      R_ClearShaderBuild(name, 0);
      if (ParseShader(&p)) parsed++;
    }
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
// Bench_Iterations reads the environment while this registration runs, before main.
BENCHMARK(BM_ParseScripts)->Iterations(Bench_Iterations(200));

// The recording GL table: the entry points the generic iterator reaches on
// the fixed-function path, each counting its call.
int64_t glCalls;

void RecordingGl() {
// A lambda without captures converts to the plain function pointer glad keeps, which works because
// glCalls is a global. An entry point missing from this list keeps glad's null pointer, so code
// that reaches a new one needs a line here.
#define REC(name, ...) glad_##name = [](__VA_ARGS__) { glCalls++; }
  REC(glEnable, GLenum);
  REC(glDisable, GLenum);
  REC(glCullFace, GLenum);
  REC(glEnableClientState, GLenum);
  REC(glDisableClientState, GLenum);
  REC(glClientActiveTexture, GLenum);
  REC(glActiveTexture, GLenum);
  REC(glColorPointer, GLint, GLenum, GLsizei, const void *);
  REC(glTexCoordPointer, GLint, GLenum, GLsizei, const void *);
  REC(glVertexPointer, GLint, GLenum, GLsizei, const void *);
  REC(glBindTexture, GLenum, GLuint);
  REC(glBlendFunc, GLenum, GLenum);
  REC(glDepthMask, GLboolean);
  REC(glDepthFunc, GLenum);
  REC(glAlphaFunc, GLenum, GLfloat);
  REC(glPolygonMode, GLenum, GLenum);
  REC(glTexEnvf, GLenum, GLenum, GLfloat);
  REC(glDrawElements, GLenum, GLsizei, GLenum, const void *);
#undef REC
  glad_glGetError = []() -> GLenum { return GL_NO_ERROR; };
  glExtConfig.glPath = GLPATH_GL11;
  Cvar_ForceSet("r_primitives", "2");  // one list per stage
}

// Space for 20 x 30 vertices and 1000 triangles. surf is pointed into the arrays beside it, so a
// copied grid_t would still refer to the first one.
struct grid_t {
  srfTriangles_t surf;
  drawVert_t verts[600];
  int32_t indexes[3 * 1000];
};

void BM_TessellateThreeStages(benchmark::State &state) {
  Start();
  static texModInfo_t mods[2];
  mods[0].type = TMOD_SCROLL;
  mods[0].scroll[0] = 0.1f;
  mods[1].type = TMOD_TURBULENT;
  mods[1].wave = {GF_SIN, 0, 0.05f, 0, 0.3f};
  static shaderStage_t stages[3];
  for (shaderStage_t &st : stages) {
    st.active = 1;
    st.bundle[0].tcGen = TCGEN_TEXTURE;
    st.bundle[0].image[0] = &fakeWhite;
    st.rgbGen = CGEN_EXACT_VERTEX;
  }
  stages[1].bundle[0].texMods = mods;
  stages[1].bundle[0].numTexMods = 2;
  stages[2].rgbGen = CGEN_WAVEFORM;
  stages[2].rgbWave = {GF_SIN, 0.5f, 0.5f, 0, 1};
  static shader_t sh;
  sh.needsNormal = 1;
  sh.numDeforms = 1;
  sh.deforms[0].deformation = DEFORM_WAVE;
  // The same figures as the script's "deformVertexes wave 64 sin 0 2 0 0.5", with the spread held
  // as 1/64.
  sh.deforms[0].deformationSpread = 1.0f / 64;
  sh.deforms[0].deformationWave = {GF_SIN, 0, 2, 0, 0.5f};
  sh.numUnfoggedPasses = 3;
  for (int i = 0; i < 3; i++) sh.stages[i] = &stages[i];
  sh.optimalStageIteratorFunc = RB_StageIteratorGeneric;
  RecordingGl();

  // 1000 triangles per surface in a 20 x 30 vertex sheet; ten surfaces.
  static grid_t g;
  g.surf.head.surfaceType = ST_TRIANGLES;
  for (int i = 0; i < 600; i++) {
    drawVert_t &v = g.verts[i];
    // Vertex 45 is column 5, row 2: position 40, 16 and texture coordinates 0.625, 0.25.
    v.xyz[0] = static_cast<float>(i % 20) * 8;
    v.xyz[1] = static_cast<float>(i / 20) * 8;
    v.st[0] = v.xyz[0] / 64;
    v.st[1] = v.xyz[1] / 64;
    v.normal[2] = 1;
    memset(v.color, 200, 4);
  }
  int n = 0;
  // The full sheet has 29 x 19 = 551 quads; the limit stops at 500, in row 26, and since 3000
  // divides by 6 no quad is split.
  for (int r = 0; r < 29 && n < 3000; r++) {
    for (int c = 0; c < 19 && n < 3000; c++) {
      const int a = r * 20 + c;
      const int32_t tri[6] = {a, a + 20, a + 1, a + 1, a + 20, a + 21};
      for (int k = 0; k < 6 && n < 3000; k++) g.indexes[n++] = tri[k];
    }
  }
  g.surf.numIndexes = n;
  g.surf.indexes = g.indexes;
  g.surf.numVerts = 600;
  g.surf.verts = g.verts;
  glCalls = 0;
  for (auto _ : state) {
    // The same sheet goes in ten times between begin and end, 6000 vertices and 30000 indexes;
    // vertex rows 28 and 29 are passed along though no index uses them.
    RB_BeginSurface(&sh, 0);
    for (int s = 0; s < 10; s++) rb_surfaceTable[ST_TRIANGLES](&g.surf);
    RB_EndSurface();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  state.counters["glCallsPerBatch"] = static_cast<double>(glCalls) / static_cast<double>(state.iterations());
  state.SetLabel("triangles");
}
BENCHMARK(BM_TessellateThreeStages)->Iterations(Bench_Iterations(500));

void BM_ReferenceMemcpy(benchmark::State &state) {
  // 6000 vertices match ten sheets. Hiding the pointers and clobbering memory keep the compiler
  // from dropping a copy whose result nobody reads. Items are triangles here too, so the two rates
  // share a unit.
  static drawVert_t src[6000], dst[6000];
  for (auto _ : state) {
    drawVert_t *from = src, *to = dst;
    benchmark::DoNotOptimize(from);
    benchmark::DoNotOptimize(to);
    memcpy(to, from, sizeof(src));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ReferenceMemcpy)->Iterations(Bench_Iterations(500));

}  // namespace
