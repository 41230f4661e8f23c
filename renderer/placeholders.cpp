// Stand-ins for renderer operations of parts that are not built yet. Each
// does nothing (or answers "none") so that the export table is complete.
#include "renderer/tr_cmds.h"
#include "renderer/tr_console.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_image.h"
#include "renderer/tr_init.h"
#include "renderer/tr_model.h"
#include "renderer/tr_fog.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_shader_text.h"
#include "renderer/tr_shadow.h"
#include "renderer/tr_tess.h"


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

// placeholder until view rendering is built
void R_DebugPolygon(int, int, float *) {}
void R_DebugText(const vector3_t, float, float, float, const char *, int) {}

// placeholder until world traversal is built
int R_InPVS(const vector3_t, const vector3_t) { return 0; }

// placeholder until the registries are built: their start-up, caching and
// listing calls
void R_ResetFrameLists(void) {}

// placeholder until fog slots are built: no slot in use, GL fog untouched
void R_FogEnable(void) {}
void R_FogDisable(void) {}
void R_ApplyFog(int) {}
int R_FogSlotInUse(int) { return 0; }
int R_FogSlot(void) { return 0; }
void R_ResetFogSlot(void) {}

// placeholder until world fogs and brush-model entities are built
const fog_t *R_WorldFog(int) { return nullptr; }
void R_BrushModelOrigin(int, float out[3]) { out[0] = out[1] = out[2] = 0; }

// placeholder until the sky is built: the sky iterator draws its stages
void RB_StageIteratorSky(void) { RB_StageIteratorGeneric(); }

// placeholder until scene building and view set-up are built: model
// surfaces are dropped, every cull test crosses the view, no lighting
void R_QueueSurface(int *, const shader_t *, int, int, int) {}
int R_CullSphereLocal(const vector3_t, float) { return CULL_CLIP; }
int R_CullBoxLocal(const vector3_t[2]) { return CULL_CLIP; }
void R_LightEntity(sceneEntity_t *) {}
