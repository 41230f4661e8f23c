// Finishing a parsed or implicit shader: stage clean-up, fog colour
// adjustment, default sort, multitexture collapse and the stage iterator.
#include <cstring>

#include "core/cvar.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_tess.h"

// Turns the working shader into a finished one and hands it to GeneratePermanentShader. A build
// starts with R_ClearShaderBuild, is filled in, and ends with FinishShader, which drops unwanted
// stages, fills in defaults, settles the sort, merges the first two stages where the hardware
// allows it, and picks the drawing routine. The order matters, as the merge needs packed stages
// and the routine depends on its result. All of this works on one global record, so a second build
// must not begin before the first is finished.
shaderBuild_t shaderBuild;

namespace {

enum { GL_MODULATE_ENV = 0x2100, GL_ADD_ENV = 0x104, BLEND_BITS = 0xFF };

// blendA and blendB are the blend bits of the first and second stage, env joins their textures,
// and combined is the blend of the merged pass.
struct collapse_t {
  int blendA, blendB, env, combined;
};

// Pairs are matched exactly, and a pair not listed stays as two passes. Two 0x22 stages match the
// last row and become one add pass that still blends with 0x22.
const collapse_t collapseTable[] = {
    {0, 0x31, GL_MODULATE_ENV, 0},       {0, 0x13, GL_MODULATE_ENV, 0},
    {0x13, 0x13, GL_MODULATE_ENV, 0x13}, {0x31, 0x13, GL_MODULATE_ENV, 0x13},
    {0x13, 0x31, GL_MODULATE_ENV, 0x13}, {0x31, 0x31, GL_MODULATE_ENV, 0x13},
    {0, 0x22, GL_ADD_ENV, 0},            {0x22, 0x22, GL_ADD_ENV, 0x22},
};

bool WavesEqual(const waveForm_t &a, const waveForm_t &b) {
  return a.func == b.func && a.base == b.base && a.amplitude == b.amplitude &&
         a.phase == b.phase && a.frequency == b.frequency;
}

// Moves the slots above index down one, keeping the modifier rows with them.
void RemoveStage(int index) {
  shaderStage_t *st = shaderBuild.stages;
  for (int i = index; i < MAX_SHADER_STAGES - 1; i++) {
    st[i] = st[i + 1];
    // The copied stage still points at the row it came from, so it is aimed at its own row before
    // that row's contents move down.
    st[i].bundle[0].texMods = shaderBuild.texMods[i];
    memcpy(shaderBuild.texMods[i], shaderBuild.texMods[i + 1], sizeof(shaderBuild.texMods[i]));
  }
  // What was the top slot is now a copy one below: clear the top.
  memset(&st[MAX_SHADER_STAGES - 1], 0, sizeof(st[0]));
  st[MAX_SHADER_STAGES - 1].bundle[0].texMods = shaderBuild.texMods[MAX_SHADER_STAGES - 1];
}

bool CollapseMultitexture(void) {
  shaderStage_t *st = shaderBuild.stages;
  if (!glExtConfig.flags[GLEXT_MULTITEXTURE]) return false;
  if (!st[0].active || !st[1].active) return false;
  // A single pass has a single state, so everything but blend and depth write must agree. Where
  // depth write differs, the first stage's setting is kept.
  const int above = ~(BLEND_BITS | GLSTATE_DEPTH_WRITE);
  if ((st[0].stateBits & above) != (st[1].stateBits & above)) return false;
  const int a = st[0].stateBits & BLEND_BITS, b = st[1].stateBits & BLEND_BITS;
  const collapse_t *row = nullptr;
  for (const collapse_t &c : collapseTable) {
    if (c.blendA == a && c.blendB == b) {
      row = &c;
      break;
    }
  }
  if (!row) return false;
  // In an add pass a vertex colour would scale the first texture but not the second, so the first
  // stage must be plain identity.
  if (row->env == GL_ADD_ENV) {
    if (!glConfig.texEnvAddAvailable) return false;
    if (st[0].rgbGen != CGEN_IDENTITY) return false;
  }
  // The merged pass has one set of vertex colours, so both stages must produce them the same way,
  // down to the wave values.
  if (st[0].rgbGen != st[1].rgbGen || st[0].alphaGen != st[1].alphaGen) return false;
  if (st[0].rgbGen == CGEN_WAVEFORM && !WavesEqual(st[0].rgbWave, st[1].rgbWave)) return false;
  if (st[0].alphaGen == AGEN_WAVEFORM && !WavesEqual(st[0].alphaWave, st[1].alphaWave)) {
    return false;
  }
  // Stage 1 goes away with the slot shift, its modifier row with it: the
  // bundle moving into stage 0 takes its modifiers to the top row, which the
  // shift leaves free.
  textureBundle_t moved = st[1].bundle[0];
  texModInfo_t movedMods[TR_MAX_TEXMODS];
  memcpy(movedMods, shaderBuild.texMods[1], sizeof(movedMods));
  RemoveStage(1);
  texModInfo_t *spare = shaderBuild.texMods[MAX_SHADER_STAGES - 1];
  memcpy(spare, movedMods, sizeof(movedMods));
  moved.texMods = spare;
  // The lightmap ends up in bundle 1 whichever stage came first; ChooseStageIterator looks for it
  // there.
  if (st[0].bundle[0].isLightmap) {
    st[0].bundle[1] = st[0].bundle[0];  // the lightmap keeps row 0
    st[0].bundle[0] = moved;
  } else {
    st[0].bundle[1] = moved;
  }
  shaderBuild.shader.multitextureEnv = row->env;
  st[0].stateBits = (st[0].stateBits & ~BLEND_BITS) | row->combined;
  return true;
}

// Picks the channels which, scaled towards zero, make the pass fade away: colour for additive
// blends, alpha for alpha blends, both for premultiplied ones.
int FogAdjustment(int stateBits) {
  const int src = stateBits & GLS_SRCBLEND_BITS, dst = stateBits & GLS_DSTBLEND_BITS;
  if ((src == GLS_SRCBLEND_ONE && dst == GLS_DSTBLEND_ONE) ||
      (src == GLS_SRCBLEND_ZERO && dst == GLS_DSTBLEND_ONE_MINUS_SRC_COLOR)) {
    return ACFF_MODULATE_RGB;
  }
  if (src == GLS_SRCBLEND_SRC_ALPHA && dst == GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA) {
    return ACFF_MODULATE_ALPHA;
  }
  // Must precede the looser test below, which also matches this destination factor and would leave
  // the colour unscaled.
  if (src == GLS_SRCBLEND_ONE && dst == GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA) return ACFF_MODULATE_RGBA;
  if (src == GLS_SRCBLEND_SRC_ALPHA || dst == GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA) {
    return ACFF_MODULATE_ALPHA;
  }
  return ACFF_NONE;
}

void ChooseStageIterator(int stageCount) {
  shader_t &sh = shaderBuild.shader;
  const shaderStage_t &s0 = shaderBuild.stages[0];
  sh.optimalStageIteratorFunc = RB_StageIteratorGeneric;
  if (sh.isSky) {
    sh.optimalStageIteratorFunc = RB_StageIteratorSky;
    return;
  }
  if (r_ignoreFastPath->integer) return;
  // stageCount is taken after the merge, so a base texture and lightmap that became one pass still
  // qualify for a fast path.
  if (s0.bundle[0].numTexMods || s0.bundle[1].numTexMods || stageCount != 1) return;
  if (s0.rgbGen == CGEN_LIGHTING_DIFFUSE && s0.alphaGen == AGEN_IDENTITY &&
      s0.bundle[0].tcGen == TCGEN_TEXTURE && !sh.polygonOffset && !sh.multitextureEnv &&
      !sh.numDeforms) {
    sh.optimalStageIteratorFunc = RB_StageIteratorVertexLitTexture;
    return;
  }
  if (s0.rgbGen == CGEN_IDENTITY && s0.alphaGen == AGEN_IDENTITY &&
      s0.bundle[0].tcGen == TCGEN_TEXTURE && s0.bundle[1].tcGen == TCGEN_LIGHTMAP &&
      !sh.polygonOffset && !sh.numDeforms && sh.multitextureEnv) {
    sh.optimalStageIteratorFunc = RB_StageIteratorLightmappedMultitexture;
  }
}

}  // namespace

void R_ClearShaderBuild(const char *name, int lightmapIndex) {
  memset(&shaderBuild, 0, sizeof(shaderBuild));
  // The record was just zeroed, so copying one byte less than the buffer leaves a terminator;
  // longer names are cut.
  strncpy(shaderBuild.shader.name, name, sizeof(shaderBuild.shader.name) - 1);
  shaderBuild.shader.lightmapIndex = lightmapIndex;
  for (int i = 0; i < MAX_SHADER_STAGES; i++) {
    // The clear wiped these pointers too, and each stage needs its own modifier row before
    // parsing.
    shaderBuild.stages[i].bundle[0].texMods = shaderBuild.texMods[i];
  }
  shaderBuild.shader.needsNormal = 1;
  shaderBuild.implicitStateBits = GLSTATE_DEPTH_WRITE;
}

shader_t *FinishShader(void) {
  shader_t &sh = shaderBuild.shader;
  shaderStage_t *st = shaderBuild.stages;
  bool hasLightmapStage = false;

  // A sort of 0 means not yet chosen. Sky overrides a script's choice, while the polygon offset
  // default gives way to it.
  if (sh.isSky) sh.sort = SS_ENVIRONMENT;
  if (sh.polygonOffset && !sh.sort) sh.sort = SS_DECAL;

  int stage = 0;
  while (stage < MAX_SHADER_STAGES && st[stage].active) {
    shaderStage_t *p = &st[stage];
    if (!p->bundle[0].image[0]) {
      ri.Printf(PRINT_WARNING, "Shader %s has a stage with no image\n", sh.name);
      p->active = 0;
      stage++;
      continue;
    }
    if (p->isDetail && !r_detailtextures->integer) {
      if (stage < MAX_SHADER_STAGES - 1) {
        RemoveStage(stage);
      } else {
        memset(p, 0, sizeof(*p));
        p->bundle[0].texMods = shaderBuild.texMods[stage];
      }
      // stage is not advanced, because the next stage has slid into this slot and needs the same
      // checks. A cleared top slot is inactive and ends the loop.
      continue;
    }
    if (p->bundle[0].tcGen == TCGEN_BAD) {
      if (p->bundle[0].isLightmap) {
        p->bundle[0].tcGen = TCGEN_LIGHTMAP;
      } else {
        p->bundle[0].tcGen = TCGEN_TEXTURE;
      }
    }
    if (p->bundle[0].isLightmap) hasLightmapStage = true;
    const int blend = GLS_SRCBLEND_BITS | GLS_DSTBLEND_BITS;
    // If the first stage is opaque, later blended stages lie on a solid surface and need no fog
    // adjustment or blended sort. Otherwise the first blended stage sets a missing sort:
    // SS_SEE_THROUGH if it writes depth, SS_BLEND0 if not.
    if ((p->stateBits & blend) && (st[0].stateBits & blend)) {
      p->adjustColorsForFog = FogAdjustment(p->stateBits);
      if (!sh.sort) sh.sort = (p->stateBits & GLSTATE_DEPTH_WRITE) ? SS_SEE_THROUGH : SS_BLEND0;
    }
    stage++;
  }
  if (!sh.sort) sh.sort = SS_OPAQUE;
  // Only the first two stages can merge, so three stages become two passes at best.
  if (stage > 1 && CollapseMultitexture()) stage--;
  if (sh.lightmapIndex >= 0 && !hasLightmapStage) {
    ri.Printf(PRINT_DEVELOPER, "WARNING: shader '%s' has lightmap but no lightmap stage!\n", sh.name);
    // The negative index also lets the shader pass the lightmap test in R_PurgeBackupShaders.
    sh.lightmapIndex = LIGHTMAP_NONE;
  }
  sh.numUnfoggedPasses = stage;
  // A shader with no stages is sorted as fog, even if a sort was set earlier.
  if (!stage) sh.sort = SS_FOG;
  ChooseStageIterator(stage);
  // At setting 2, permission to compress ends with this shader and does not carry over to the
  // next.
  if (r_ext_compressed_textures->integer == 2) allowCompress = 0;
  return GeneratePermanentShader();
}
