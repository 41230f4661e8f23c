// The renderer boundary: the one entry GetRefAPI, the 28-slot import table
// the client fills and the 50-slot export table the renderer hands back.
#pragma once

#include <cstddef>

#include "interfaces/basic_types.h"
#include "interfaces/ref_font.h"
#include "interfaces/ref_glconfig.h"
#include "interfaces/ref_scene.h"

// Defines the two function tables through which client and renderer call each other. The client
// fills a refimport_t and passes it to GetRefAPI with its version number; on a match it gets back
// a refexport_t and makes its renderer calls through that. Calls are bound by slot position, not
// by name, so both sides must agree on the order and signature of the slots, and the asserts pin
// the sizes and a few positions. cvar_t is only declared here because the tables handle it solely
// by pointer.
struct cvar_t;

// GetRefAPI accepts exactly this number. Raise it whenever a slot or a signature changes, so that
// a client and a renderer built from different tables refuse each other instead of calling through
// the wrong slot.
enum { REF_API_VERSION = 8 };

// Print levels of refimport_t::Printf.
enum printLevel_t {
  PRINT_ALL = 0,
  PRINT_DEVELOPER = 1,  // only with developer 1, "^1" prefix
  PRINT_WARNING = 2,    // "^3" prefix
};

// Command-buffer insertion of refimport_t::ExecuteText.
enum { REF_EXEC_NOW = 0, REF_EXEC_INSERT = 1, REF_EXEC_APPEND = 2 };

struct refimport_t {
  // Slot 0. GetRefAPI reports a version mismatch through this table, so the slot has to keep its
  // place and signature even when the version number changes. The numbers in PRINTF_LIKE are
  // 1-based: fmt is the second parameter and its arguments start at the third.
  void (*Printf)(int level, const char *fmt, ...) PRINTF_LIKE(2, 3);
  // Since control does not come back, whatever the caller must release or restore has to be dealt
  // with before the call. kind is not a printLevel_t.
  void (*Error)(int kind, const char *fmt, ...) PRINTF_LIKE(2, 3);  // never returns
  int (*Milliseconds)(void);
  void (*HunkRewindToMark)(void);
  void *(*HunkAlloc)(int size, int preference);
  // Each way of getting a block has its own release slot: HunkAllocTemp with HunkFreeTemp, Malloc
  // with Free, ReadFile with FreeFile, ListFiles with FreeFileList. Do not mix the pairs.
  void *(*HunkAllocTemp)(int size);
  void (*HunkFreeTemp)(void *block);
  void *(*Malloc)(int size);
  void (*Free)(void *block);
  void (*FreeAll)(void);
  cvar_t *(*CvarGet)(const char *name, const char *value, int flags);
  void (*CvarSet)(const char *name, const char *value);
  // The handler takes no parameters, so it reads its command's words through Argc and Argv. The
  // table holds the handler's address, so RemoveCommand must run before the renderer's code is
  // unloaded.
  void (*AddCommand)(const char *name, void (*handler)(void));
  void (*RemoveCommand)(const char *name);
  int (*Argc)(void);
  const char *(*Argv)(int i);
  // when is one of the REF_EXEC_ values above.
  void (*ExecuteText)(int when, const char *text);
  // The callback has the same signature as the export DebugPolygon, so that function can be passed
  // here as it is.
  void (*DrawDebugSurface)(void (*drawPoly)(int color, int numPoints, float *points));
  int (*FileIsInPak)(const char *name, int *checksum);
  int (*ReadFile)(const char *name, void **buffer);
  void (*FreeFile)(void *buffer);
  char **(*ListFiles)(const char *folder, const char *extension, int *numFiles);
  void (*FreeFileList)(char **list);
  void (*WriteFile)(const char *name, const void *data, int length);
  int (*FileExists)(const char *name);
  // Takes only a cinematic's handle. The export of the same name is the other direction: it
  // receives the size and pixels of a picture.
  void (*UploadCinematic)(int handle);
  int (*PlayCinematic)(const char *name, int x, int y, int w, int h, int flags);
  int (*RunCinematic)(int handle);
};
// Written in pointer sizes, so it checks the number of slots alone.
static_assert(sizeof(refimport_t) == 28 * sizeof(void *), "refimport_t has 28 slots");

struct refexport_t {
  void (*Shutdown)(int destroyWindow);                                   // 0
  // config points to the caller's memory, which must have room for a whole glconfig_t of 7264
  // bytes.
  void (*BeginRegistration)(glconfig_t *config);                         // 1
  qhandle_t (*RegisterModel)(const char *name);                          // 2
  // A placeholder that keeps later slots at their numbers. Removing it would move SetColor from 24
  // to 23 and fail the assert below.
  void (*unused3)(void);                                                 // 3
  qhandle_t (*RegisterSkin)(const char *name);                           // 4
  qhandle_t (*RegisterShader)(const char *name);                         // 5
  qhandle_t (*RegisterShaderNoMip)(const char *name);                    // 6
  // font is filled in the caller's memory and needs a full fontInfo_t, 20548 bytes.
  void (*RegisterFont)(const char *fontName, int pointSize, fontInfo_t *font);  // 7
  void (*LoadWorldMap)(const char *name);                                // 8
  int (*GetSkinModel)(qhandle_t skin, const char *type, char *name);     // 9
  qhandle_t (*GetShaderFromModel)(qhandle_t model, int surfaceIndex);   // 10
  void (*SetWorldVisData)(const byte *vis);                              // 11
  void (*EndRegistration)(void);                                         // 12
  void (*ClearScene)(void);                                              // 13
  void (*AddRefEntityToScene)(const refEntity_t *entity);                // 14
  // Holds slot 15 open, as unused3 does for slot 3.
  void (*unused15)(void);                                                // 15
  void (*AddPolyToScene)(qhandle_t shader, int numVerts, const polyVert_t *verts);  // 16
  void (*AddPolysToScene)(qhandle_t shader, int numVerts, const polyVert_t *verts,
                          int numPolys);                                 // 17
  void (*AddLightToScene)(const vector3_t origin, float radius, float intensity, float r,
                          float g, float b, qhandle_t shader, int flags);  // 18
  void (*AddCoronaToScene)(const vector3_t origin, float r, float g, float b, float scale,
                           int id, int visible);                         // 19
  void (*SetFog)(int slot, int a, int b, float r, float g, float bl, float density);  // 20
  void (*RenderScene)(const refView_t *view);                            // 21
  void (*SaveViewParms)(void);                                           // 22
  void (*RestoreViewParms)(void);                                        // 23
  void (*SetColor)(const float *rgba);                                   // 24
  void (*StretchPic)(float x, float y, float w, float h, float s1, float t1, float s2,
                     float t2, qhandle_t shader);                        // 25
  void (*RotatedPic)(float x, float y, float w, float h, float s1, float t1, float s2,
                     float t2, qhandle_t shader, float angle);           // 26
  void (*StretchPicGradient)(float x, float y, float w, float h, float s1, float t1,
                             float s2, float t2, qhandle_t shader, const float *gradientColor,
                             int gradientType);                          // 27
  void (*Add2DPolys)(const polyVert_t *verts, int numVerts, qhandle_t shader);  // 28
  void (*StretchRaw)(int x, int y, int w, int h, int cols, int rows, const byte *data,
                     int scratch, int dirty);                            // 29
  // The same parameters as StretchRaw without the x and y screen position.
  void (*UploadCinematic)(int w, int h, int cols, int rows, const byte *data, int scratch,
                          int dirty);                                    // 30
  void (*BeginFrame)(int stereoFrame);                                   // 31
  void (*EndFrame)(int *frontEndMsec, int *backEndMsec);                 // 32
  // Points come back in pointBuffer as five floats each, so room for 100 points means 500 floats.
  // Each piece is described by a markFragment_t, whose numPoints may be negative.
  int (*MarkFragments)(float orientation, const vector3_t *points, const vector3_t projection,
                       int maxPoints, float *pointBuffer, int maxFragments,
                       markFragment_t *fragmentBuffer);                  // 33
  void (*ProjectDecal)(qhandle_t shader, int numPoints, const vector3_t *points,
                       const float *projection, const float *color, int lifeTime,
                       int fadeTime);                                    // 34
  void (*ClearDecals)(void);                                             // 35
  int (*LerpTag)(orientation_t *tag, const refEntity_t *entity, const char *tagName,
                 int startIndex);                                        // 36
  // The answer is written to mins and maxs, which is why they lack the const of the other vector
  // parameters.
  void (*ModelBounds)(qhandle_t model, vector3_t mins, vector3_t maxs);  // 37
  void (*RemapShader)(const char *oldShader, const char *newShader, const char *timeOffset);  // 38
  void (*DebugPolygon)(int color, int numPoints, float *points);         // 39
  void (*DebugText)(const vector3_t origin, float r, float g, float b, const char *text,
                    int neverOcclude);                                   // 40
  int (*GetEntityToken)(char *buffer, int size);                         // 41
  void (*AddPolyBufferToScene)(polyBuffer_t *buffer);                    // 42
  void (*SetGlobalFog)(int restore, int duration, float r, float g, float b,
                       float depthForOpaque);                            // 43
  int (*InPVS)(const vector3_t p1, const vector3_t p2);                  // 44
  void (*PurgeCache)(void);                                              // 45
  int (*LoadDynamicShader)(const char *name, const char *text);          // 46
  void (*RenderToTexture)(int textureId, int x, int y, int w, int h);    // 47
  int (*GetTextureId)(const char *name);                                 // 48
  void (*Finish)(void);                                                  // 49
};
// 50 slots * 8 bytes. The literal 400 also makes the build fail where pointers are not 8 bytes
// wide.
static_assert(sizeof(refexport_t) == 400, "refexport_t has 50 slots");
// These catch a slot added in one place and removed in another, which leaves the total size
// unchanged. Neighbours with equal signatures, such as EndRegistration and ClearScene, could still
// be swapped unnoticed, so check the numbers beside the slots.
static_assert(offsetof(refexport_t, SetColor) == 24 * sizeof(void *), "refexport_t slot 24");
static_assert(offsetof(refexport_t, BeginFrame) == 31 * sizeof(void *), "refexport_t slot 31");
static_assert(offsetof(refexport_t, Finish) == 49 * sizeof(void *), "refexport_t slot 49");
static_assert(offsetof(refimport_t, CvarGet) == 10 * sizeof(void *), "refimport_t slot 10");
static_assert(offsetof(refimport_t, RunCinematic) == 27 * sizeof(void *), "refimport_t slot 27");

// Copies the import table; null (after printing the mismatch through it)
// unless apiVersion is REF_API_VERSION. The caller copies the result.
refexport_t *GetRefAPI(int apiVersion, const refimport_t *imports);
