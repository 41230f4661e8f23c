// Stand-ins for renderer operations of parts that are not built yet. Each
// does nothing (or answers "none") so that the export table is complete.
#include "renderer/tr_backend.h"
#include "renderer/tr_cmds.h"
#include "renderer/tr_console.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_image.h"
#include "renderer/tr_init.h"
#include "renderer/tr_scene.h"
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


// placeholder until fog slots are built
void R_SetFog(int, int, int, float, float, float, float) {}

// placeholder until world loading is built: no global fog
void RE_SetGlobalFog(int, int, float, float, float, float) {}

// placeholder until mark fragments are built
int R_MarkFragments(float, const vector3_t *, const vector3_t, int, float *, int,
                    markFragment_t *) {
  return 0;
}

// placeholder until decals are built
void RE_ProjectDecal(qhandle_t, int, const vector3_t *, const float *, const float *, int, int) {}
void RE_ClearDecals(void) {}

// placeholder until the registries are built: their start-up, caching and
// listing calls
void R_Hunk_Begin(void) {}
void R_Hunk_Reset(void) {}
void R_Hunk_Free(void) {}
void R_StartSkins(void) {}
void R_PreloadCachedModels(void) {}
void R_ForgetFonts(void) {}
void R_SaveModelsForReuse(void) {}
void R_SkinList_f(void) {}
void R_ModelList_f(void) {}

// placeholder until fog slots are built: no slot in use, GL fog untouched
void R_FogEnable(void) {}
void R_FogDisable(void) {}
void R_ApplyFog(int) {}
int R_FogSlotInUse(int) { return 0; }
int R_FogSlot(void) { return 0; }
void R_ResetFogSlot(void) {}

// placeholder until world fogs are built
const fog_t *R_WorldFog(int) { return nullptr; }

// placeholder until the sky is built: the sky iterator draws its stages
void RB_StageIteratorSky(void) { RB_StageIteratorGeneric(); }

// placeholder until shadows are built
void RB_ProjectShadowVertices(void) {}
void RB_BuildShadowVolume(void) {}

// placeholder until decal projectors and decals are built: no projector
// survives, none touches anything, no decal is queued
int R_FrustumCullProjectors(void) { return 0; }
int R_ProjectorBitsTouchingBox(int, const vector3_t, const vector3_t) { return 0; }
int R_ProjectorsToLocal(const vector3_t, const vector3_t, const vector3_t[3], const vector3_t) {
  return 0;
}
void R_RestoreSceneProjectors(void) {}
void R_ProjectDecalOntoSurface(int, int *, brushModel_t *) {}
void R_AddDecalSurfaces(brushModel_t *) {}
void R_ProjectEntityShadow(const refEntity_t *) {}

// placeholder until GL fog slots are built: no GL fog limits the view
void R_UpdateViewFog(float *) {}

// placeholder until the model registry and the model surfaces are built:
// no handle names a model
int R_ModelType(qhandle_t) { return -1; }
brushModel_t *R_BrushModelOfHandle(qhandle_t) { return nullptr; }
void R_AddMD3Surfaces(sceneEntity_t *) {}
void R_AddMDCSurfaces(sceneEntity_t *) {}
void R_AddMDSSurfaces(sceneEntity_t *) {}
void R_AddMDMSurfaces(sceneEntity_t *) {}

// placeholder until the sun, stencil shadows and flares are built: the
// passes after a view's surfaces draw nothing
void RB_DrawSunPass(void) {}
void RB_StencilShadowFinish(void) {}
void RB_DrawFlares(void) {}
