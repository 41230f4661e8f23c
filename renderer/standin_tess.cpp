// Stand-in batch drawing: the batch's shader image modulated by the vertex
// colours, under the GL state the caller set. The stage iterators replace
// RB_EndSurface's drawing; batching and overflow stay.
#include <glad/gl.h>

#include "renderer/tr_backend.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glsl.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"

// Collects triangles that share a shader in tess and draws them in one go. RB_StartSurface opens a
// batch, callers append vertices and indexes after asking RB_CheckOverflow for room, and
// RB_EndSurface draws and empties it. The GL path decides whether client arrays or the immediate
// stream carry the batch.
shaderCommands_t tess;

void RB_StartSurface(shader_t *shader, int fogNum) {
  tess.shader = shader;
  tess.fogNum = fogNum;
  tess.numIndexes = 0;
  tess.numVertexes = 0;
}

// Call before appending. Both sums must stay below their limits, so a batch that would exactly
// reach SHADER_MAX_VERTEXES is drawn first.
void RB_CheckOverflow(int verts, int indexes) {
  if (tess.numVertexes + verts < SHADER_MAX_VERTEXES && tess.numIndexes + indexes < SHADER_MAX_INDEXES) {
    return;
  }
  // Saved because RB_EndSurface clears tess.shader, and the batch has to go on with the same one.
  shader_t *shader = tess.shader;
  const int fogNum = tess.fogNum;
  RB_EndSurface();
  // Even an empty batch could not take this many.
  if (verts >= SHADER_MAX_VERTEXES) R_Error(ERRK_DROP, "RB_CheckOverflow: verts > MAX (%d > %d)", verts, SHADER_MAX_VERTEXES);
  if (indexes >= SHADER_MAX_INDEXES) R_Error(ERRK_DROP, "RB_CheckOverflow: indexes > MAX (%d > %d)", indexes, SHADER_MAX_INDEXES);
  RB_StartSurface(shader, fogNum);
}

static void RB_DrawBatchGL11(void) {
  glEnableClientState(GL_VERTEX_ARRAY);
  // Positions are four floats apart, of which three are used.
  glVertexPointer(3, GL_FLOAT, 16, tess.xyz);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // The stride spans a vertex's whole texCoords entry, so its first coordinate pair is used.
  glTexCoordPointer(2, GL_FLOAT, sizeof(tess.texCoords[0]), tess.texCoords);
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, tess.vertexColors);
  glDrawElements(GL_TRIANGLES, tess.numIndexes, GL_UNSIGNED_INT, tess.indexes);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

static void RB_DrawBatchGLSL(void) {
  // The stream takes plain vertices: expand the indexes.
  for (int i = 0; i < tess.numIndexes; i++) {
    // Shared vertices are repeated: indexes 0 1 2 0 2 3 turn four vertices into six.
    const int v = tess.indexes[i];
    for (int k = 0; k < 4; k++) immediateArrays.xyz[i][k] = tess.xyz[v][k];
    // Replaces the fourth component just copied, so positions have w = 1.
    immediateArrays.xyz[i][3] = 1;
    immediateArrays.st[i][0] = tess.texCoords[v][0][0];
    immediateArrays.st[i][1] = tess.texCoords[v][0][1];
    for (int k = 0; k < 4; k++) immediateArrays.color[i][k] = tess.vertexColors[v][k];
  }
  RB_DrawImmediate(GL_TRIANGLES, tess.numIndexes, true, true);
}

void RB_EndSurface(void) {
  // Without indexes nothing is drawn or counted, even if vertices were added.
  if (tess.numIndexes == 0) {
    tess.shader = nullptr;
    return;
  }
  GL_Bind(tess.shader && tess.shader->image ? tess.shader->image : tr.defaultImage);
  if (glExtConfig.glPath == GLPATH_GLSL) {
    RB_DrawBatchGLSL();
  } else {
    RB_DrawBatchGL11();
  }
  backEnd.numShaders++;
  // Counts must be added before the reset below; vertices count once here, also where the GLSL
  // path repeated them.
  backEnd.numVertexes += tess.numVertexes;
  backEnd.numIndexes += tess.numIndexes;
  backEnd.totalIndexes += tess.numIndexes;
  tess.numIndexes = 0;
  tess.numVertexes = 0;
  tess.shader = nullptr;
}
