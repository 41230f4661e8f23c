// The renderer's exported operations, as GetRefAPI puts them in the table.
#pragma once

#include "interfaces/ref_api.h"

// Declares the operations the renderer offers to its host: registering assets, building and
// rendering a scene, 2D drawing, and queries about models, tags and visibility. Registration calls
// return handles, and the scene and 2D calls take those handles instead of names.
void RE_Shutdown(int destroyWindow);
void RE_BeginRegistration(glconfig_t *config);
qhandle_t RE_RegisterModel(const char *name);
qhandle_t RE_RegisterSkin(const char *name);
qhandle_t RE_RegisterShader(const char *name);
qhandle_t RE_RegisterShaderNoMip(const char *name);
void RE_RegisterFont(const char *fontName, int pointSize, fontInfo_t *font);
void RE_LoadWorldMap(const char *name);
// The name is returned through a bare pointer without a size, so the caller must supply a large
// enough buffer.
int RE_GetSkinModel(qhandle_t skin, const char *type, char *name);
qhandle_t RE_GetShaderFromModel(qhandle_t model, int surfaceIndex);
void RE_SetWorldVisData(const byte *vis);
void RE_EndRegistration(void);
void RE_ClearScene(void);
void RE_AddRefEntityToScene(const refEntity_t *entity);
void RE_AddPolyToScene(qhandle_t shader, int numVerts, const polyVert_t *verts);
// One shader and one vertex count apply to all numPolys polygons, so polygons with differing
// counts need separate calls.
void RE_AddPolysToScene(qhandle_t shader, int numVerts, const polyVert_t *verts, int numPolys);
void RE_AddLightToScene(const vector3_t origin, float radius, float intensity, float r, float g,
                        float b, qhandle_t shader, int flags);
// The id lets the flare code recognise a corona from frame to frame, so it should be stable and
// distinct within a scene. To fade one out, keep adding it with visible 0; one that is no longer
// added soon loses its slot and vanishes.
void RE_AddCoronaToScene(const vector3_t origin, float r, float g, float b, float scale, int id,
                         int visible);
void R_SetFog(int slot, int a, int b, float r, float g, float bl, float density);
void R_RenderScene(const refView_t *view);
void RE_SaveViewParms(void);
void RE_RestoreViewParms(void);
void RE_SetColor(const float *rgba);
void RE_StretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                   qhandle_t shader);
void RE_RotatedPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                   qhandle_t shader, float angle);
void RE_StretchPicGradient(float x, float y, float w, float h, float s1, float t1, float s2,
                           float t2, qhandle_t shader, const float *gradientColor,
                           int gradientType);
void RE_Add2DPolys(const polyVert_t *verts, int numVerts, qhandle_t shader);
void Draw_StretchRaw(int x, int y, int w, int h, int cols, int rows, const byte *data,
                     int scratch, int dirty);
void RE_UploadCinematic(int w, int h, int cols, int rows, const byte *data, int scratch,
                        int dirty);
void RE_BeginFrame(int stereoFrame);
void RE_EndFrame(int *frontEndMsec, int *backEndMsec);
// Points and fragments go to two separate buffers, each with its own limit.
int R_MarkFragments(float orientation, const vector3_t *points, const vector3_t projection,
                    int maxPoints, float *pointBuffer, int maxFragments,
                    markFragment_t *fragmentBuffer);
void RE_ProjectDecal(qhandle_t shader, int numPoints, const vector3_t *points,
                     const float *projection, const float *color, int lifeTime, int fadeTime);
void RE_ClearDecals(void);
int R_LerpTag(orientation_t *tag, const refEntity_t *entity, const char *tagName,
              int startIndex);
void R_ModelBounds(qhandle_t model, vector3_t mins, vector3_t maxs);
void R_RemapShader(const char *oldShader, const char *newShader, const char *timeOffset);
// R_DrawView passes this as the callback for ri.DrawDebugSurface, so its signature must match what
// that expects.
void R_DebugPolygon(int color, int numPoints, float *points);
void R_DebugText(const vector3_t origin, float r, float g, float b, const char *text,
                 int neverOcclude);
int R_GetEntityToken(char *buffer, int size);
void RE_AddPolyBufferToScene(polyBuffer_t *buffer);
void RE_SetGlobalFog(int restore, int duration, float r, float g, float b, float depthForOpaque);
int R_InPVS(const vector3_t p1, const vector3_t p2);
void R_PurgeCache(void);
int RE_LoadDynamicShader(const char *name, const char *text);
void RE_RenderToTexture(int textureId, int x, int y, int w, int h);
int R_GetTextureId(const char *name);
void RE_Finish(void);
