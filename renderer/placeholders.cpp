// Stand-ins for renderer operations of parts that are not built yet. Each
// does nothing (or answers "none") so that the export table is complete.
#include "renderer/tr_exports.h"
#include "renderer/tr_import.h"

// placeholder until start-up and shutdown are built
void RE_Shutdown(int) {}
void RE_BeginRegistration(glconfig_t *) {
  ri.Printf(PRINT_ALL, "Renderer not present: nothing is drawn.\n");
}
void RE_EndRegistration(void) {}
void R_PurgeCache(void) {}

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

// placeholder until the shader registry is built
qhandle_t RE_RegisterShader(const char *) { return 0; }
qhandle_t RE_RegisterShaderNoMip(const char *) { return 0; }
void R_RemapShader(const char *, const char *, const char *) {}
int RE_LoadDynamicShader(const char *, const char *) { return 0; }

// placeholder until fonts are built
void RE_RegisterFont(const char *, int, fontInfo_t *) {}

// placeholder until world loading is built
void RE_LoadWorldMap(const char *) {}
void RE_SetWorldVisData(const byte *) {}
int R_GetEntityToken(char *buffer, int size) {
  if (size > 0) buffer[0] = 0;
  return 0;
}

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

// placeholder until the command list is built
void RE_SetColor(const float *) {}
void RE_StretchPic(float, float, float, float, float, float, float, float, qhandle_t) {}
void RE_RotatedPic(float, float, float, float, float, float, float, float, qhandle_t, float) {}
void RE_StretchPicGradient(float, float, float, float, float, float, float, float, qhandle_t,
                           const float *, int) {}
void RE_Add2DPolys(const polyVert_t *, int, qhandle_t) {}
void Draw_StretchRaw(int, int, int, int, int, int, const byte *, int, int) {}
void RE_UploadCinematic(int, int, int, int, const byte *, int, int) {}
void RE_BeginFrame(int) {}
void RE_EndFrame(int *frontEndMsec, int *backEndMsec) {
  if (frontEndMsec) *frontEndMsec = 0;
  if (backEndMsec) *backEndMsec = 0;
}
void RE_SetGlobalFog(int, int, float, float, float, float) {}
void RE_RenderToTexture(int, int, int, int, int) {}
void RE_Finish(void) {}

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

// placeholder until the image registry is built
int R_GetTextureId(const char *) { return -1; }
