// The batch record: opening, overflow and closing a batch.
#include "renderer/tr_tess.h"

#include <cstring>

#include "core/cvar.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shadow.h"
#include "renderer/tr_state.h"

// Owns the single batch that all surfaces share. R_InitTess gives it storage and must run before
// the first batch; RB_BeginSurface then opens a batch for a shader and fog, the tessellators
// append to it, and RB_EndSurface checks it, draws it through the shader's stage iterator and
// empties it. RB_CheckOverflow closes and reopens the batch when a surface would not fit.
shaderCommands_t tess;
glslFeed_t glslFeed;

namespace {

// tess holds only pointers to these arrays, which lets a poly buffer put its own in their place
// for one draw.
alignas(16) int32_t tessIndexes[SHADER_MAX_INDEXES];
alignas(16) float tessXyz[SHADER_MAX_VERTEXES][4];
alignas(16) float tessNormal[SHADER_MAX_VERTEXES][4];
alignas(16) byte tessVertexColors[SHADER_MAX_VERTEXES][4];
alignas(16) float tessTexCoords[SHADER_MAX_VERTEXES][2];
alignas(16) float tessLightmapCoords[SHADER_MAX_VERTEXES][2];

}  // namespace

void R_InitTess(void) {
  memset(&tess, 0, sizeof(tess));
  tess.indexes = tessIndexes;
  tess.xyz = tessXyz;
  tess.normal = tessNormal;
  tess.vertexColors = tessVertexColors;
  tess.texCoords = tessTexCoords;
  tess.lightmapCoords = tessLightmapCoords;
  // RB_EndSurface reads the last index and the last x as overrun marks, so both must start at
  // zero.
  memset(tessIndexes, 0, sizeof(tessIndexes));
  memset(tessXyz, 0, sizeof(tessXyz));
  tess.maxShaderVerts = SHADER_MAX_VERTEXES;
  tess.maxShaderIndicies = SHADER_MAX_INDEXES;
  memset(tess.constantWhite, 0xFF, sizeof(tess.constantWhite));
  glslFeed.feedVertexCount = 0;
  glslFeed.feedTexCoords0On = true;
  glslFeed.feedColorsOn = glslFeed.feedTexCoords1On = false;
}

void RB_BeginSurface(shader_t *shader, int fogNum) {
  // Follows one remap step. tess.shader then holds the replacement, and stages, pass count and
  // iterator come from it too.
  shader_t *state = shader->remappedShader ? shader->remappedShader : shader;
  tess.numIndexes = tess.numVertexes = 0;
  tess.shader = state;
  tess.fogNum = fogNum;
  tess.dlightBits = 0;
  tess.xstages = state->stages;
  tess.numPasses = state->numUnfoggedPasses;
  tess.currentStageIteratorFunc = state->optimalStageIteratorFunc;
  // Time runs from the shader's own offset: scene time 12.5 and offset 10 give 2.5. A nonzero
  // clampTime of 2 would hold it at 2.
  tess.shaderTime = backEnd.scene.timeSeconds - state->timeOffset;
  if (state->clampTime && tess.shaderTime >= state->clampTime) tess.shaderTime = state->clampTime;
}

void RB_CheckOverflow(int verts, int indexes) {
  if (tess.numVertexes + verts < SHADER_MAX_VERTEXES && tess.numIndexes + indexes < SHADER_MAX_INDEXES) {
    return;
  }
  // Shader and fog are saved to reopen the batch the same way. The light bits are not carried
  // over, so a surface adds its own after this call.
  shader_t *shader = tess.shader;
  const int fogNum = tess.fogNum;
  RB_EndSurface();
  // A request this large would not fit even an empty batch, so splitting cannot help.
  if (verts >= SHADER_MAX_VERTEXES) {
    R_Error(ERRK_DROP, "RB_CheckOverflow: verts > MAX (%d > %d)", verts, SHADER_MAX_VERTEXES);
  }
  if (indexes >= SHADER_MAX_INDEXES) {
    R_Error(ERRK_DROP, "RB_CheckOverflow: indices > MAX (%d > %d)", indexes, SHADER_MAX_INDEXES);
  }
  RB_BeginSurface(shader, fogNum);
}

void RB_EndSurface(void) {
  if (!tess.numIndexes || !tess.shader) return;
  // Surfaces leave the last slot unused, so a nonzero value there means something wrote too far.
  // The x of the last vertex is tested in the same way.
  if (tess.indexes[tess.maxShaderIndicies - 1] != 0) {
    R_Error(ERRK_DROP, "RB_EndSurface() - input->maxShaderIndicies(%i) hit", tess.maxShaderIndicies);
  }
  if (tess.xyz[tess.maxShaderVerts - 1][0] != 0) {
    R_Error(ERRK_DROP, "RB_EndSurface() - input->maxShaderVerts(%i) hit", tess.maxShaderVerts);
  }
  // Batches with the shadow shader only supply geometry for the shadow volume and skip the stage
  // iterator and the counters.
  if (tess.shader == shaderReg.shadowShader) {
    RB_BuildShadowVolume();
    return;
  }
  // A nonzero r_debugSort hides shaders whose sort value is above it.
  if (r_debugSort->integer && r_debugSort->integer < tess.shader->sort) return;
  backEnd.numShaders++;
  backEnd.numVertexes += tess.numVertexes;
  backEnd.numIndexes += tess.numIndexes;
  // Counts indexes once per pass: 300 indexes in 2 passes add 600.
  backEnd.totalIndexes += tess.numIndexes * tess.numPasses;
  if (tess.currentStageIteratorFunc) tess.currentStageIteratorFunc();
  // The debug views read the same batch, so they run before the counts are cleared.
  if (r_showtris->integer) RB_DrawTris();
  if (r_shownormals->integer) RB_DrawNormals();
  // Vertices without indexes are never drawn: the next surface starts clean.
  tess.numIndexes = 0;
  tess.numVertexes = 0;
}
