// The stage iterators: deform, colour, texture and draw each stage of the
// batch, then the dynamic-light and fog passes.
#include <glad/gl.h>

#include <cstring>

#include "core/cvar.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_fog.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glsl.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"

namespace {

// Draws the batch held in tess by one of three iterators, each of which points the vertex arrays
// at tess, locks them, draws, runs the dynamic-light and fog passes and unlocks. The general
// iterator deforms the geometry first and then works out colours and texture coordinates for each
// stage in turn. The other two draw the first stage in a single call from arrays set once.
// glslFeed.setArraysOnce tells the stage loop whether the array pointers are already in place, so
// it is set before the loop starts.
bool Glsl() { return glExtConfig.glPath == GLPATH_GLSL; }

bool compiledArrays;

// Takes the lock over vertices 0 to numVertexes - 1, so the batch must be complete and its
// position array set before this call. compiledArrays remembers whether a lock was taken, and
// UnlockArrays releases only then.
void LockArrays() {
  compiledArrays = !Glsl() && glExtConfig.flags[GLEXT_COMPILED_VERTEX_ARRAY] && glLockArraysEXT;
  if (compiledArrays) glLockArraysEXT(0, tess.numVertexes);
}

void UnlockArrays() {
  if (compiledArrays) glUnlockArraysEXT();
  compiledArrays = false;
}

// noFog covers the whole shader, while isFogged lets a single stage opt back in: fog goes off only
// when the first is set and the second is not.
void FogForStage(const shaderStage_t *stage) {
  if (tess.shader->noFog && !stage->isFogged) {
    R_FogDisable();
  } else {
    R_FogEnable();
  }
}

bool HasLightmap(const shaderStage_t *stage) {
  return stage->bundle[0].isLightmap || stage->bundle[1].isLightmap;
}

void DrawMultitextured(shaderStage_t *stage) {
  FogForStage(stage);
  GL_State(stage->stateBits);
  if (backEnd.viewParams.throughPortal) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  GL_SelectTexture(0);
  RB_SetTexCoordArray(0, tess.stageTexCoords[0]);
  R_BindAnimatedImage(&stage->bundle[0]);
  // OpenGL keeps a texture environment and a binding per unit, so unit 1 is selected before
  // GL_TexEnv and the second bind. It is switched off after the draw and unit 0 selected again,
  // because single-texture stages bind without choosing a unit.
  GL_SelectTexture(1);
  RB_EnableUnit1(true);
  RB_EnableTexCoordArray(1, true);
  GL_TexEnv(r_lightmap->integer ? GL_REPLACE : tess.shader->multitextureEnv);
  RB_SetTexCoordArray(1, tess.stageTexCoords[1]);
  R_BindAnimatedImage(&stage->bundle[1]);
  R_DrawElements(tess.numIndexes, tess.indexes);
  RB_EnableTexCoordArray(1, false);
  RB_EnableUnit1(false);
  GL_SelectTexture(0);
}

// The fade of the current entity: false when the stage is skipped.
bool EntityFade(int *state) {
  const sceneEntity_t *ent = backEnd.currentEntity;
  if (!ent || !ent->ref.fadeStartTime) return true;
  // Before the start time the stage draws unchanged, and after the end time it is skipped. Between
  // them the factor falls from 1 to 0: with start 1000, end 3000 and now 2500 it is 500 / 2000 =
  // 0.25, and a colour byte of 200 becomes 50. Equal start and end times give 0 instead of a
  // division by zero.
  const int now = backEnd.scene.time;
  if (now < ent->ref.fadeStartTime) return true;
  if (now > ent->ref.fadeEndTime) return false;
  const int span = ent->ref.fadeEndTime - ent->ref.fadeStartTime;
  const float factor = span > 0 ? static_cast<float>(ent->ref.fadeEndTime - now) / span : 0;
  *state = (*state & ~0x1FF) | GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA;
  GL_SetCulling(CT_FRONT_SIDED);
  for (int i = 0; i < tess.numVertexes; i++) {
    for (int k = 0; k < 4; k++) tess.stageColors[i][k] = static_cast<byte>(tess.stageColors[i][k] * factor);
  }
  return true;
}

void IterateStages(void) {
  // The stage list ends at the first null entry or after MAX_SHADER_STAGES. Colours and
  // coordinates are worked out anew on each turn, as the stages share the same tess arrays.
  for (int s = 0; s < MAX_SHADER_STAGES; s++) {
    shaderStage_t *stage = tess.xstages[s];
    if (!stage) break;
    RB_CalcStageColors(stage);
    RB_CalcStageTexCoords(stage);
    if (!glslFeed.setArraysOnce) RB_SetColorArray(tess.stageColors);
    if (stage->bundle[1].image[0]) {
      DrawMultitextured(stage);
    } else {
      if (!glslFeed.setArraysOnce) RB_SetTexCoordArray(0, tess.stageTexCoords[0]);
      R_BindAnimatedImage(&stage->bundle[0]);
      FogForStage(stage);
      int state = stage->stateBits;
      if (backEnd.currentEntity && backEnd.currentEntity->ref.fadeStartTime) {
        if (!EntityFade(&state)) continue;
      } else if (r_lightmap->integer && HasLightmap(stage)) {
        state = (state & ~(GLS_SRCBLEND_BITS | GLS_DSTBLEND_BITS)) | GLS_SRCBLEND_ONE | GLS_DSTBLEND_ZERO;
      }
      GL_State(state);
      R_DrawElements(tess.numIndexes, tess.indexes);
    }
    if (r_lightmap->integer && HasLightmap(stage)) break;
  }
}

// Runs before UnlockArrays, while the batch is still in tess. Both passes need the shader's
// fogPass; dynamic light also needs bits gathered by the tessellators and neither of the two
// surface flags.
void ExtraPasses(void) {
  const shader_t *sh = tess.shader;
  if (tess.dlightBits && sh->fogPass && !(sh->surfaceFlags & (0x20000 | 0x4))) RB_DynamicLightPasses();
  if (tess.fogNum && sh->fogPass) RB_FogPass();
}

}  // namespace

void RB_StageIteratorGeneric(void) {
  shader_t *sh = tess.shader;
  // Deformation comes before the position array is set and locked, so that every pass draws the
  // same moved vertices.
  RB_DeformTessGeometry();
  RB_SelectFog();
  GL_SetCulling(sh->cullType);
  // The offset stays on through the extra passes, so they land at the same depth as the stages,
  // and is turned off at the end so it does not reach the next batch.
  if (sh->polygonOffset) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(r_offsetfactor->value, r_offsetunits->value);
  }
  if (tess.numPasses > 1 || sh->multitextureEnv) {
    glslFeed.setArraysOnce = false;
    RB_EnableColorArray(true);
    RB_EnableTexCoordArray(0, true);
  } else {
    glslFeed.setArraysOnce = true;
    RB_EnableColorArray(true);
    RB_SetColorArray(tess.stageColors);
    RB_EnableTexCoordArray(0, true);
    RB_SetTexCoordArray(0, tess.stageTexCoords[0]);
  }
  RB_SetPositionArray(tess.xyz);
  LockArrays();
  IterateStages();
  ExtraPasses();
  UnlockArrays();
  if (sh->polygonOffset) glDisable(GL_POLYGON_OFFSET_FILL);
}

void RB_StageIteratorVertexLitTexture(void) {
  shader_t *sh = tess.shader;
  // The diffuse colour goes straight into stageColors and the batch's own texture coordinates are
  // used as they are, so the stage loop is not needed. The shader must have a first stage, since
  // xstages[0] is read without a test.
  RB_CalcDiffuseColor(tess.stageColors);
  RB_SelectFog();
  GL_SetCulling(sh->cullType);
  glslFeed.setArraysOnce = true;
  RB_EnableColorArray(true);
  RB_SetColorArray(tess.stageColors);
  RB_EnableTexCoordArray(0, true);
  RB_SetTexCoordArray(0, tess.texCoords);
  RB_SetPositionArray(tess.xyz);
  LockArrays();
  R_BindAnimatedImage(&tess.xstages[0]->bundle[0]);
  GL_State(tess.xstages[0]->stateBits);
  R_DrawElements(tess.numIndexes, tess.indexes);
  ExtraPasses();
  UnlockArrays();
}

void RB_StageIteratorLightmappedMultitexture(void) {
  shader_t *sh = tess.shader;
  RB_SelectFog();
  GL_SetCulling(sh->cullType);
  GL_State(GLSTATE_DEPTH_WRITE);
  glslFeed.setArraysOnce = true;
  RB_SetPositionArray(tess.xyz);
  RB_EnableColorArray(true);
  // White vertex colours leave the textures unscaled. Unit 1 then multiplies base by lightmap, so
  // 0.5 and 0.8 give 0.4, or with r_lightmap replaces the base and shows the lightmap alone.
  RB_SetColorArray(tess.constantWhite);
  GL_SelectTexture(0);
  RB_EnableTexCoordArray(0, true);
  RB_SetTexCoordArray(0, tess.texCoords);
  R_BindAnimatedImage(&tess.xstages[0]->bundle[0]);
  GL_SelectTexture(1);
  RB_EnableUnit1(true);
  GL_TexEnv(r_lightmap->integer ? GL_REPLACE : GL_MODULATE);
  textureBundle_t *lightmap = &tess.xstages[0]->bundle[1];
  if (lightmap->isLightmap && (backEnd.scene.rdflags & RDF_NOFOG_FULLBRIGHT)) {
    GL_Bind(tr.whiteImage);
  } else {
    R_BindAnimatedImage(lightmap);
  }
  RB_EnableTexCoordArray(1, true);
  RB_SetTexCoordArray(1, tess.lightmapCoords);
  LockArrays();
  R_DrawElements(tess.numIndexes, tess.indexes);
  RB_EnableTexCoordArray(1, false);
  RB_EnableUnit1(false);
  GL_SelectTexture(0);
  ExtraPasses();
  UnlockArrays();
}

// Binds to whichever texture unit is selected, so callers choose the unit first. A video map is
// tested before anything else and an image sequence comes last.
void R_BindAnimatedImage(textureBundle_t *bundle) {
  if (bundle->isVideoMap) {
    ri.RunCinematic(bundle->videoMapHandle);
    ri.UploadCinematic(bundle->videoMapHandle);
    return;
  }
  if (bundle->isLightmap && (backEnd.scene.rdflags & RDF_NOFOG_FULLBRIGHT)) {
    GL_Bind(tr.whiteImage);
    return;
  }
  if (bundle->numImageAnimations <= 1) {
    GL_Bind(bundle->image[0]);
    return;
  }
  const float x = tess.shaderTime * bundle->imageAnimationSpeed * FUNCTABLE_SIZE;
  // A negative or NaN time gives 0, and the upper bound keeps the cast within the range of long
  // long. The shift then divides by 4096 and the remainder loops the sequence: with 4 images, x =
  // 10000 picks image 2 and x = 20480 picks 5 % 4 = 1.
  long long index = x > 0 && x < 9e18f ? static_cast<long long>(x) : 0;
  index = (index >> 12) % bundle->numImageAnimations;
  GL_Bind(bundle->image[index]);
}
