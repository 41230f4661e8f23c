// Models: the registry, the five file formats as they sit in memory, the
// skeletal evaluation, and the surface adders and tessellators of models.
#pragma once

#include <cstdint>

#include "interfaces/ref_scene.h"

struct shader_t;
struct sceneEntity_t;

enum modelType_t { MT_BAD, MT_BRUSH, MT_MD3, MT_MDS, MT_MDC, MT_MDM, MT_MDX };

enum {
  MAX_MOD_KNOWN = 2048,
  MD3_MAX_LODS = 4,
  MD3_MAX_VERTS = 1025,
  MD3_MAX_TRIANGLES = 2050,
  MDS_MAX_BONES = 128,
  MD3_VERSION = 15,
  MDC_VERSION = 2,
  MDS_VERSION = 4,
  MDM_VERSION = 3,
  MDX_VERSION = 2,
};

struct model_t {
  char name[MAX_QPATH];
  int32_t type;
  int32_t index;
  int32_t dataSize;
  void *data[MD3_MAX_LODS];  // MD3/MDC: one file per lod; others: entry 0
  int32_t numLods;
  int32_t shadowShader;
  float shadowParms[6];
};

// The leading fields every MD3, MDC, MDS and MDX frame has.
struct frameBounds_t {
  vector3_t bounds[2];
  vector3_t localOrigin;
  float radius;
};

// ---- MD3 -----------------------------------------------------------------

struct md3Header_t {
  char ident[4];
  int32_t version;
  char name[MAX_QPATH];
  int32_t flags;
  int32_t numFrames, numTags, numSurfaces, numSkins;
  int32_t ofsFrames, ofsTags, ofsSurfaces, ofsEnd;
};
static_assert(sizeof(md3Header_t) == 108, "md3Header_t layout");

struct md3Frame_t {
  vector3_t bounds[2];
  vector3_t localOrigin;
  float radius;
  char name[16];
};
static_assert(sizeof(md3Frame_t) == 56, "md3Frame_t layout");

struct md3Tag_t {
  char name[MAX_QPATH];
  vector3_t origin;
  vector3_t axis[3];
};
static_assert(sizeof(md3Tag_t) == 112, "md3Tag_t layout");

struct md3Surface_t {
  int32_t ident;  // surface type once loaded
  char name[MAX_QPATH];
  int32_t flags;
  int32_t numFrames, numShaders, numVerts, numTriangles;
  int32_t ofsTriangles, ofsShaders, ofsSt, ofsXyzNormals, ofsEnd;
};
static_assert(sizeof(md3Surface_t) == 108, "md3Surface_t layout");

struct md3Shader_t {
  char name[MAX_QPATH];
  int32_t shaderIndex;
};
static_assert(sizeof(md3Shader_t) == 68, "md3Shader_t layout");

struct md3XyzNormal_t {
  int16_t xyz[3];
  uint16_t normal;  // latitude high byte, longitude low byte
};

// ---- MDC -----------------------------------------------------------------

struct mdcHeader_t {
  char ident[4];
  int32_t version;
  char name[MAX_QPATH];
  int32_t flags;
  int32_t numFrames, numTags, numSurfaces, numSkins;
  int32_t ofsFrames, ofsTagNames, ofsTags, ofsSurfaces, ofsEnd;
};
static_assert(sizeof(mdcHeader_t) == 112, "mdcHeader_t layout");

struct mdcTag_t {
  int16_t xyz[3];     // 1/64 units
  int16_t angles[3];  // 360/32700 degrees
};

struct mdcSurface_t {
  int32_t ident;
  char name[MAX_QPATH];
  int32_t flags;
  int32_t numCompFrames, numBaseFrames, numShaders, numVerts, numTriangles;
  int32_t ofsTriangles, ofsShaders, ofsSt, ofsXyzNormals, ofsXyzCompressed;
  int32_t ofsFrameBaseFrames, ofsFrameCompFrames, ofsEnd;
};
static_assert(sizeof(mdcSurface_t) == 124, "mdcSurface_t layout");

// ---- MDS, MDM, MDX ---------------------------------------------------------

struct mdsHeader_t {
  char ident[4];
  int32_t version;
  char name[MAX_QPATH];
  float lodScale, lodBias;
  int32_t numFrames, numBones, ofsFrames, ofsBones, torsoParent;
  int32_t numSurfaces, ofsSurfaces, numTags, ofsTags, ofsEnd;
};
static_assert(sizeof(mdsHeader_t) == 120, "mdsHeader_t layout");

struct mdmHeader_t {
  char ident[4];
  int32_t version;
  char name[MAX_QPATH];
  float lodScale, lodBias;
  int32_t numSurfaces, ofsSurfaces, numTags, ofsTags, ofsEnd;
};
static_assert(sizeof(mdmHeader_t) == 100, "mdmHeader_t layout");

struct mdxHeader_t {
  char ident[4];
  int32_t version;
  char name[MAX_QPATH];
  int32_t numFrames, numBones, ofsFrames, ofsBones, torsoParent, ofsEnd;
};
static_assert(sizeof(mdxHeader_t) == 96, "mdxHeader_t layout");

// A frame of an MDS or MDX file; numBones compressed bones follow it.
struct mdsFrame_t {
  vector3_t bounds[2];
  vector3_t localOrigin;
  float radius;
  vector3_t parentOffset;
};
static_assert(sizeof(mdsFrame_t) == 52, "mdsFrame_t layout");

struct mdsBoneFrameCompressed_t {
  int16_t angles[4];  // pitch, yaw, roll, unused
  int16_t ofsAngles[2];
};
static_assert(sizeof(mdsBoneFrameCompressed_t) == 12, "compressed bone layout");

enum { BONEFLAG_TAG = 1 };

struct mdsBoneInfo_t {
  char name[MAX_QPATH];
  int32_t parent;
  float torsoWeight;
  float parentDist;
  int32_t flags;
};
static_assert(sizeof(mdsBoneInfo_t) == 80, "mdsBoneInfo_t layout");

// MDS and MDM surfaces share this header.
struct mdsSurface_t {
  int32_t ident;
  char name[MAX_QPATH];
  char shader[MAX_QPATH];
  int32_t shaderIndex;
  int32_t minLod;
  int32_t ofsHeader;
  int32_t numVerts, ofsVerts;
  int32_t numTriangles, ofsTriangles;
  int32_t ofsCollapseMap;
  int32_t numBoneReferences, ofsBoneReferences;
  int32_t ofsEnd;
};
static_assert(sizeof(mdsSurface_t) == 176, "mdsSurface_t layout");

struct mdsWeight_t {
  int32_t boneIndex;
  float boneWeight;
  vector3_t offset;
};
static_assert(sizeof(mdsWeight_t) == 20, "mdsWeight_t layout");

// Vertex heads; the weights follow. MDS heads are 32 bytes, MDM heads 24.
struct mdsVertex_t {
  vector3_t normal;
  float texCoords[2];
  int32_t numWeights;
  int32_t unused[2];
};
static_assert(sizeof(mdsVertex_t) == 32, "mdsVertex_t layout");

struct mdmVertex_t {
  vector3_t normal;
  float texCoords[2];
  int32_t numWeights;
};
static_assert(sizeof(mdmVertex_t) == 24, "mdmVertex_t layout");

struct mdsTag_t {
  char name[MAX_QPATH];
  float torsoWeight;
  int32_t boneIndex;
};
static_assert(sizeof(mdsTag_t) == 72, "mdsTag_t layout");

struct mdmTag_t {
  char name[MAX_QPATH];
  vector3_t axis[3];
  int32_t boneIndex;
  vector3_t offset;
  int32_t numBoneReferences, ofsBoneReferences, ofsEnd;
};
static_assert(sizeof(mdmTag_t) == 128, "mdmTag_t layout");

// ---- registry (tr_model.cpp) ---------------------------------------------

struct modelRegistry_t {
  model_t *models[MAX_MOD_KNOWN];
  int numModels;
};
extern modelRegistry_t modelReg;

model_t *R_AllocModel(void);
model_t *R_ModelForHandle(qhandle_t handle);
// The type of a handle's model, and its brush record (null unless MT_BRUSH).
int R_ModelType(qhandle_t handle);
struct brushModel_t *R_BrushModelOfHandle(qhandle_t handle);
void R_LoadModelShadow(model_t *mod);

// Loaders: 1 on success. length is the bytes read from the file; every
// count and offset is checked against it before anything is used.
int R_LoadMD3(model_t *mod, int lod, const void *buffer, int length, const char *name);
int R_LoadMDC(model_t *mod, int lod, const void *buffer, int length, const char *name);
int R_LoadMDS(model_t *mod, const void *buffer, int length, const char *name);
int R_LoadMDM(model_t *mod, const void *buffer, int length, const char *name);
int R_LoadMDX(model_t *mod, const void *buffer, int length, const char *name);

// Renderer hunk and the model cache (tr_model_cache.cpp).
void *R_Hunk_Alloc(int size);
int R_RestoreCachedModel(const char *name, model_t *mod);

// Vertex decoding shared by the tessellators, the tag query and the tests.
void R_DecodeMD3Normal(uint16_t packed, vector3_t out);
// Entry index of the 256 directions compressed MDC normals name.
const float *R_MDCNormal(int index);
// Model-space position and normal of vertex v of an MDC surface at frame f.
void R_MDCVertex(const mdcSurface_t *surf, int frame, int v, vector3_t xyz, vector3_t normal);

// ---- skeletal evaluation (tr_skeleton.cpp, tr_skeleton_mdm.cpp) ------------

struct skelBone_t {
  vector3_t axis[3];
  vector3_t translation;
};

struct skelState_t {
  skelBone_t bones[MDS_MAX_BONES];
  skelBone_t rawBones[MDS_MAX_BONES];
  skelBone_t finalBones[MDS_MAX_BONES];
  byte valid[MDS_MAX_BONES];
  byte fresh[MDS_MAX_BONES];
  refEntity_t lastEntity;
  vector3_t torsoParentOffset;
  vector3_t torsoAxis[3];  // transposed entity torso axis
  const mdsFrame_t *frame, *torsoFrame, *oldFrame, *oldTorsoFrame;
  float frontLerp, backLerp, torsoFrontLerp, torsoBackLerp;
  int isTorso, fullTorso;
  // level-of-detail statistics
  int totalRenderedVerts, totalVerts, totalRenderedTris, totalTris;
  float lodFraction;
};
extern skelState_t mdsSkel;
extern skelState_t mdmSkel;

void R_EvalMDSBones(const mdsHeader_t *header, const refEntity_t *ent, const int *boneList,
                    int numBones);
int R_GetMDSTag(orientation_t *out, const mdsHeader_t *header, int startIndex,
                const refEntity_t *ent, const char *tagName);
void R_AddParentBones_r(int bone, int *list, int *count, const mdsBoneInfo_t *boneInfo);
void R_MatrixMulToBone(const float left[16], const float right[16], vector3_t rotation[3],
                       vector3_t translation);
// The statistics line of r_bonesDebug 3 and 4.
void R_PrintSkelLodLine(const skelState_t &s);

// 0 (nothing evaluated) unless all four animations are MDX files of one skeleton.
int R_EvalMDMBones(const refEntity_t *ent, const int *boneList, int numBones);
int R_GetMDMTag(orientation_t *out, const mdmHeader_t *header, int startIndex,
                const refEntity_t *ent, const char *tagName);
// The MDX header of a model handle, or null when it is no MDX model.
const mdxHeader_t *R_MDXForHandle(qhandle_t handle);

// ---- surfaces (tr_model_surfaces.cpp, tr_skel_surfaces.cpp) -----------------

// Cull counters of the model adders for r_speeds.
struct modelCullCounters_t {
  int sphereIn, sphereClip, sphereOut;
  int boxIn, boxClip, boxOut;
};
extern modelCullCounters_t modelCull;

// Entity surface adders called by the entity walk.
void R_AddMD3Surfaces(sceneEntity_t *ent);
void R_AddMDCSurfaces(sceneEntity_t *ent);
void R_AddMDSSurfaces(sceneEntity_t *ent);
void R_AddMDMSurfaces(sceneEntity_t *ent);

// Shared steps of the model adders.
int R_CullAnimatedModel(const sceneEntity_t *ent, const frameBounds_t *frame,
                        const frameBounds_t *oldFrame, int sameFrame);
int R_FogForSphere(const vector3_t centre, float radius);
shader_t *R_ShaderFromSkin(const refEntity_t *ent, qhandle_t skin, const char *surfaceName,
                           int warn);
float R_ProjectedRadius(const vector3_t centre, float radius);
int R_CullMDMEntity(const sceneEntity_t *ent);

// Tessellators of surface types 7 to 10.
void RB_TessMD3(void *surface);
void RB_TessMDC(void *surface);
void RB_TessMDSSurface(void *surface);
void RB_TessMDMSurface(void *surface);
// The vertex count a skeletal surface is drawn with at the current entity.
int R_SkelLodVertexCount(const mdsSurface_t *surf, float lodScale, float lodBias,
                         const mdsFrame_t *frame, skelState_t &state);

// The entity lighting of a model entity in the current scene.
void R_LightModelEntity(sceneEntity_t *ent);
