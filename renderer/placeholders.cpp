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

// placeholder until world fogs are built
const fog_t *R_WorldFog(int) { return nullptr; }

// placeholder until shadows are built
void RB_ProjectShadowVertices(void) {}
void RB_BuildShadowVolume(void) {}

// placeholder until the model registry is built: no model has a shadow
void R_ProjectEntityShadow(const refEntity_t *) {}

// placeholder until the model registry and the model surfaces are built:
// no handle names a model
int R_ModelType(qhandle_t) { return -1; }
brushModel_t *R_BrushModelOfHandle(qhandle_t) { return nullptr; }
void R_AddMD3Surfaces(sceneEntity_t *) {}
void R_AddMDCSurfaces(sceneEntity_t *) {}
void R_AddMDSSurfaces(sceneEntity_t *) {}
void R_AddMDMSurfaces(sceneEntity_t *) {}

// placeholder until stencil shadows are built
void RB_StencilShadowFinish(void) {}
