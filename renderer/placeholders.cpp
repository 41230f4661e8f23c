// Stand-ins for renderer operations of parts that are not built yet. Each
// does nothing (or answers "none") so that the export table is complete.
#include "renderer/tr_cmds.h"
#include "renderer/tr_console.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_image.h"
#include "renderer/tr_init.h"
#include "renderer/tr_fog.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_shader_text.h"
#include "renderer/tr_shadow.h"
#include "renderer/tr_tess.h"

// placeholder until the model registry is built
qhandle_t RE_RegisterModel(const char *) { return 0; }
int R_LerpTag(orientation_t *, const refEntity_t *, const char *, int) { return -1; }
void R_ModelBounds(qhandle_t, vector3_t mins, vector3_t maxs) {
  for (int i = 0; i < 3; i++) mins[i] = maxs[i] = 0;
}

// placeholder until skins are built
qhandle_t RE_RegisterSkin(const char *) { return 0; }
int RE_GetSkinModel(qhandle_t, const char *, char *) { return 0; }
qhandle_t RE_GetShaderFromModel(qhandle_t, int) { return 0; }

// placeholder until fonts are built
void RE_RegisterFont(const char *, int, fontInfo_t *) {}


// placeholder until scene building is built
void RE_ClearScene(void) {}
void RE_AddRefEntityToScene(const refEntity_t *) {}
void RE_AddPolyToScene(qhandle_t, int, const polyVert_t *) {}
void RE_AddPolysToScene(qhandle_t, int, const polyVert_t *, int) {}
void RE_AddLightToScene(const vector3_t, float, float, float, float, float, qhandle_t, int) {}
void RE_AddCoronaToScene(const vector3_t, float, float, float, float, int, int) {}
void RE_AddPolyBufferToScene(polyBuffer_t *) {}
void R_RenderScene(const refView_t *) {}
void RE_SaveViewParms(void) {}
void RE_RestoreViewParms(void) {}

// placeholder until view culling is built: every sphere is partly inside
int R_CullSphere(const vector3_t, float) { return 1; }

// placeholder until view projection is built: model-view, then projection,
// both column-major
void R_ProjectToClip(const vector3_t p, const float *m, const float *proj, float eye[4], float clip[4]) {
  for (int i = 0; i < 4; i++) eye[i] = p[0] * m[i] + p[1] * m[4 + i] + p[2] * m[8 + i] + m[12 + i];
  for (int i = 0; i < 4; i++) {
    clip[i] = eye[0] * proj[i] + eye[1] * proj[4 + i] + eye[2] * proj[8 + i] + eye[3] * proj[12 + i];
  }
}
void R_ClipToWindow(const float clip[4], const viewParams_t *view, float normalized[4], float window[2]) {
  normalized[0] = clip[0] / clip[3];
  normalized[1] = clip[1] / clip[3];
  normalized[2] = (clip[2] + clip[3]) / (2 * clip[3]);
  window[0] = static_cast<float>(static_cast<int>((normalized[0] + 1) * 0.5f * view->viewportWidth + 0.5f));
  window[1] = static_cast<float>(static_cast<int>((normalized[1] + 1) * 0.5f * view->viewportHeight + 0.5f));
}

// placeholder until draw surfaces are built: nothing is queued
void R_QueueSurface(int *, shader_t *, int, int, int) {}

// placeholder until view rendering is built
void R_DebugPolygon(int, int, float *) {}
void R_DebugText(const vector3_t, float, float, float, const char *, int) {}

// placeholder until world traversal is built
int R_InPVS(const vector3_t, const vector3_t) { return 0; }

// placeholder until the registries are built: their start-up, caching and
// listing calls
void R_Hunk_Begin(void) {}
void R_Hunk_Reset(void) {}
void R_Hunk_Free(void) {}
void R_StartSkins(void) {}
void R_PreloadCachedModels(void) {}
void R_ForgetFonts(void) {}
void R_SaveModelsForReuse(void) {}
void R_ResetFrameLists(void) {}
void R_SkinList_f(void) {}
void R_ModelList_f(void) {}

// placeholder until world fogs and brush-model entities are built
const fog_t *R_WorldFog(int) { return nullptr; }
void R_BrushModelOrigin(int, float out[3]) { out[0] = out[1] = out[2] = 0; }

// placeholder until shadows are built
void RB_ProjectShadowVertices(void) {}
void RB_BuildShadowVolume(void) {}
