// GetRefAPI: binds the renderer to the engine services of the caller.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "renderer/tr_exports.h"
#include "renderer/tr_import.h"

// Joins the engine and the renderer through two function tables. GetRefAPI copies the caller's
// imports into ri, checks the interface version and fills the export table with the renderer's
// entry points. Code that prints, allocates or raises errors goes through ri, so GetRefAPI has to
// run before it.
refimport_t ri;

static refexport_t re;

void R_Error(int kind, const char *fmt, ...) {
  char text[4096];
  va_list args;
  va_start(args, fmt);
  // Longer messages are cut to 4095 characters plus the terminator.
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  // The finished text goes in as an argument, so a percent sign inside it is not read as a format
  // again.
  ri.Error(kind, "%s", text);
  abort();  // the import never returns
}

refexport_t *GetRefAPI(int apiVersion, const refimport_t *imports) {
  // Copied before the version check because the mismatch message is itself printed through ri.
  ri = *imports;
  memset(&re, 0, sizeof(re));
  if (apiVersion != REF_API_VERSION) {
    ri.Printf(PRINT_ALL, "Mismatched REF_API_VERSION: expected %i, got %i\n", REF_API_VERSION,
              apiVersion);
    return nullptr;
  }
  re.Shutdown = RE_Shutdown;
  re.BeginRegistration = RE_BeginRegistration;
  re.RegisterModel = RE_RegisterModel;
  re.RegisterSkin = RE_RegisterSkin;
  re.RegisterShader = RE_RegisterShader;
  re.RegisterShaderNoMip = RE_RegisterShaderNoMip;
  re.RegisterFont = RE_RegisterFont;
  re.LoadWorldMap = RE_LoadWorldMap;
  re.GetSkinModel = RE_GetSkinModel;
  re.GetShaderFromModel = RE_GetShaderFromModel;
  re.SetWorldVisData = RE_SetWorldVisData;
  re.EndRegistration = RE_EndRegistration;
  re.ClearScene = RE_ClearScene;
  re.AddRefEntityToScene = RE_AddRefEntityToScene;
  re.AddPolyToScene = RE_AddPolyToScene;
  re.AddPolysToScene = RE_AddPolysToScene;
  re.AddLightToScene = RE_AddLightToScene;
  re.AddCoronaToScene = RE_AddCoronaToScene;
  re.SetFog = R_SetFog;
  re.RenderScene = R_RenderScene;
  re.SaveViewParms = RE_SaveViewParms;
  re.RestoreViewParms = RE_RestoreViewParms;
  re.SetColor = RE_SetColor;
  re.StretchPic = RE_StretchPic;
  re.RotatedPic = RE_RotatedPic;
  re.StretchPicGradient = RE_StretchPicGradient;
  re.Add2DPolys = RE_Add2DPolys;
  re.StretchRaw = Draw_StretchRaw;
  re.UploadCinematic = RE_UploadCinematic;
  re.BeginFrame = RE_BeginFrame;
  re.EndFrame = RE_EndFrame;
  re.MarkFragments = R_MarkFragments;
  re.ProjectDecal = RE_ProjectDecal;
  re.ClearDecals = RE_ClearDecals;
  re.LerpTag = R_LerpTag;
  re.ModelBounds = R_ModelBounds;
  re.RemapShader = R_RemapShader;
  re.DebugPolygon = R_DebugPolygon;
  re.DebugText = R_DebugText;
  re.GetEntityToken = R_GetEntityToken;
  re.AddPolyBufferToScene = RE_AddPolyBufferToScene;
  re.SetGlobalFog = RE_SetGlobalFog;
  re.InPVS = R_InPVS;
  re.PurgeCache = R_PurgeCache;
  re.LoadDynamicShader = RE_LoadDynamicShader;
  re.RenderToTexture = RE_RenderToTexture;
  re.GetTextureId = R_GetTextureId;
  re.Finish = RE_Finish;
  // The table has static storage: the caller must not free it, and a second call rewrites the same
  // one.
  return &re;
}
