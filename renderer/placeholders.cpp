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

// placeholder until the sun and flares are built: the passes after a view's
// surfaces draw nothing
void RB_DrawSunPass(void) {}
void RB_DrawFlares(void) {}
