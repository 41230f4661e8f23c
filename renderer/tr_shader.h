// Shader records: stages, texture bundles, waves, deforms, sky and fog
// parameters, and the registry that turns names into shaders.
#pragma once

#include "interfaces/basic_types.h"

struct image_t;

enum {
  MAX_SHADER_STAGES = 8,
  NUM_TEXTURE_BUNDLES = 2,
  MAX_IMAGE_ANIMATIONS = 16,
  TR_MAX_TEXMODS = 4,
  MAX_SHADER_DEFORMS = 3,
  MAX_SHADERS = 8192,
  SHADER_HASH_SIZE = 4096,
  MAX_SHADER_STRING_POINTERS = 100000,
  MAX_SHADER_FILES = 4096,
};

enum genFunc_t {
  GF_NONE = 0, GF_SIN, GF_SQUARE, GF_TRIANGLE, GF_SAWTOOTH, GF_INVERSE_SAWTOOTH, GF_NOISE
};

enum texMod_t {
  TMOD_NONE = 0, TMOD_TRANSFORM, TMOD_TURBULENT, TMOD_SCROLL, TMOD_SCALE, TMOD_STRETCH,
  TMOD_ROTATE, TMOD_ENTITY_TRANSLATE, TMOD_SWAP
};

enum texCoordGen_t {
  TCGEN_BAD = 0, TCGEN_IDENTITY, TCGEN_LIGHTMAP, TCGEN_TEXTURE, TCGEN_ENVIRONMENT_MAPPED,
  TCGEN_FIRERISEENV_MAPPED, TCGEN_FOG, TCGEN_VECTOR
};

enum colorGen_t {
  CGEN_BAD = 0, CGEN_IDENTITY_LIGHTING, CGEN_IDENTITY, CGEN_ENTITY, CGEN_ONE_MINUS_ENTITY,
  CGEN_EXACT_VERTEX, CGEN_VERTEX, CGEN_ONE_MINUS_VERTEX, CGEN_WAVEFORM, CGEN_LIGHTING_DIFFUSE,
  CGEN_FOG, CGEN_CONST
};

enum alphaGen_t {
  AGEN_IDENTITY = 0, AGEN_SKIP, AGEN_ENTITY, AGEN_ONE_MINUS_ENTITY, AGEN_NORMALZFADE,
  AGEN_VERTEX, AGEN_ONE_MINUS_VERTEX, AGEN_LIGHTING_SPECULAR, AGEN_WAVEFORM, AGEN_PORTAL,
  AGEN_CONST
};

enum acff_t { ACFF_NONE = 0, ACFF_MODULATE_RGB, ACFF_MODULATE_RGBA, ACFF_MODULATE_ALPHA };

enum deform_t {
  DEFORM_NONE = 0, DEFORM_WAVE, DEFORM_NORMALS, DEFORM_BULGE, DEFORM_MOVE,
  DEFORM_PROJECTION_SHADOW, DEFORM_AUTOSPRITE, DEFORM_AUTOSPRITE2, DEFORM_TEXT0,
  DEFORM_TEXT7 = DEFORM_TEXT0 + 7
};

enum shaderSort_t {
  SS_BAD = 0, SS_PORTAL = 1, SS_ENVIRONMENT = 2, SS_OPAQUE = 3, SS_DECAL = 4, SS_SEE_THROUGH = 5,
  SS_BANNER = 6, SS_FOG = 7, SS_UNDERWATER = 8, SS_BLEND0 = 9, SS_BLEND1 = 10,
  SS_STENCIL_SHADOW = 14, SS_NEAREST = 16
};

enum fogPass_t { FP_NONE = 0, FP_EQUAL = 1, FP_LE = 2 };

enum {
  LIGHTMAP_2D = -4,
  LIGHTMAP_BY_VERTEX = -3,
  LIGHTMAP_WHITEIMAGE = -2,
  LIGHTMAP_NONE = -1,
};

struct waveForm_t {
  int func;  // genFunc_t
  float base;
  float amplitude;
  float phase;
  float frequency;
};

struct texModInfo_t {
  int type;  // texMod_t
  waveForm_t wave;
  float matrix[2][2];
  float translate[2];
  float scale[2];
  float scroll[2];
  float rotateSpeed;
};

struct textureBundle_t {
  image_t *image[MAX_IMAGE_ANIMATIONS];
  int numImageAnimations;
  float imageAnimationSpeed;
  int tcGen;  // texCoordGen_t
  float tcGenVectors[2][3];
  int numTexMods;
  texModInfo_t *texMods;
  int videoMapHandle;
  int isLightmap;
  int isVideoMap;
};

struct shaderStage_t {
  int active;
  textureBundle_t bundle[NUM_TEXTURE_BUNDLES];
  waveForm_t rgbWave;
  int rgbGen;  // colorGen_t
  waveForm_t alphaWave;
  int alphaGen;  // alphaGen_t
  byte constantColor[4];
  int stateBits;
  int adjustColorsForFog;  // acff_t
  float zFadeBounds[2];
  int isDetail;
  int isFogged;
};

struct deformStage_t {
  int deformation;  // deform_t
  float moveVector[3];
  waveForm_t deformationWave;
  float deformationSpread;
  float bulgeWidth;
  float bulgeHeight;
  float bulgeSpeed;
};

struct skyParms_t {
  float cloudHeight;
  image_t *outerbox[6];  // rt, bk, lf, ft, up, dn
  image_t *innerbox[6];
};

struct fogParms_t {
  float color[3];
  float depthForOpaque;
  unsigned colorInt;  // RGBA bytes, red lowest
  float tcScale;
};

typedef void (*stageIterator_t)(void);

struct shader_t {
  char name[MAX_QPATH];
  int lightmapIndex;
  int index;
  int sortedIndex;
  float sort;
  int defaultShader;
  int explicitlyDefined;
  int surfaceFlags;
  int contentFlags;
  int entityMergable;
  int isSky;
  skyParms_t sky;
  fogParms_t fogParms;
  float portalRange;
  float distanceCull[4];
  int multitextureEnv;
  int cullType;
  int polygonOffset;
  int noMipMaps;
  int noPicMip;
  int fogPass;  // fogPass_t
  int needsNormal;
  int noFog;
  int numDeforms;
  deformStage_t deforms[MAX_SHADER_DEFORMS];
  int numUnfoggedPasses;
  shaderStage_t *stages[MAX_SHADER_STAGES];
  stageIterator_t optimalStageIteratorFunc;
  float clampTime;
  float timeOffset;
  shader_t *remappedShader;
  shader_t *next;
};

// The registry's tables and named internal shaders.
struct shaderRegistry_t {
  int numShaders;
  shader_t *shaders[MAX_SHADERS];
  shader_t *sortedShaders[MAX_SHADERS];
  shader_t *hashTable[SHADER_HASH_SIZE];
  shader_t *backupShaders[MAX_SHADERS];
  shader_t *backupHashTable[SHADER_HASH_SIZE];
  int numBackupShaders;
  shader_t *defaultShader;
  shader_t *shadowShader;
  shader_t *projectionShadowShader;
  shader_t *flareShader;
  shader_t *sunflareShader;
  shader_t *dlightShader;
  char *sunShaderName;
};

extern shaderRegistry_t shaderReg;

// Renderer globals the general keywords write.
extern int allowCompress;
extern float sunLight[3];
extern float sunDirection[3];
extern float lightGridMulAmbient;
extern float lightGridMulDirected;

// Registry (tr_shader_registry.cpp).
void R_InitShaders(void);
shader_t *R_FindShader(const char *name, int lightmapIndex, int mipRawImage);
shader_t *R_GetShaderByHandle(qhandle_t handle);
shader_t *R_FindShaderByName(const char *name);
shader_t *GeneratePermanentShader(void);
void R_SortNewShader(void);
void R_BackupShaders(void);
// Registers the names of "shader.cache" (start-up, nothing held over).
void R_PreloadCachedShaders(void);
void R_PurgeBackupShaders(int all);
void R_ShaderList_f(void);
// Case-insensitive, '\' as '/', up to the first '.', low 12 bits.
int R_ShaderNameHash(const char *name);
// The lightmap images the world loader or R_FindShader loaded, by index.
image_t *R_LightmapImage(int index);
// The world loader's lightmap images.
void R_ClearLightmapImages(void);
void R_SetLightmapImage(int index, image_t *image);

// Script language (tr_shader_parse.cpp, tr_shader_finish.cpp): the working
// records a build fills before GeneratePermanentShader copies them.
struct shaderBuild_t {
  shader_t shader;
  shaderStage_t stages[MAX_SHADER_STAGES];
  texModInfo_t texMods[MAX_SHADER_STAGES][TR_MAX_TEXMODS];
  char implicitMap[MAX_QPATH];
  unsigned implicitStateBits;
  int implicitCullType;
};
extern shaderBuild_t shaderBuild;

// Clears the working records for a new build of name with lightmapIndex.
void R_ClearShaderBuild(const char *name, int lightmapIndex);
// Parses the text after the shader's name into the working records.
bool ParseShader(const char **text);
// Finishes the working shader and returns its permanent copy.
shader_t *FinishShader(void);

// Registration through the export slots: 0 for a defaulted shader.
qhandle_t R_RegisterShaderName(const char *name, int lightmapIndex, int mipRawImage);
// Raises the sorted index of every queued draw surface at or above place.
void R_RenumberQueuedSurfaces(int place);
// Drops pointers into renderer zone blocks before the zone is freed whole:
// dynamic shaders, the sun shader name and the held-over shaders.
void R_ForgetZoneShaderData(void);
