// The scene and view records: what the front end builds for each view and
// the back end copies from a draw-surfaces command.
#pragma once

#include <cstdint>

#include "interfaces/ref_scene.h"

struct shader_t;
struct srfPoly_t;
struct srfPolyBuffer_t;
struct decalProj_t;
struct decal_t;

// A local frame: the world or an entity, as seen from the eye.
struct localFrame_t {
  vector3_t origin;
  vector3_t axis[3];
  vector3_t eyeLocal;  // the eye in this frame
  float modelView[16];  // GL column-major
};

struct viewParams_t {
  localFrame_t eye;  // origin and axes (forward, left, up)
  localFrame_t worldFrame;
  vector3_t visOrigin;  // whose cluster decides visibility
  int throughPortal;
  int mirrored;
  int sceneNumber, frameNumber;
  plane_t clipPlane;  // portal views
  int viewX, viewY, viewWidth, viewHeight;  // GL viewport, y from the bottom
  float fovHorizontal, fovVertical;
  float projection[16];
  plane_t frustum[5];  // four sides and the far plane
  vector3_t visibleBounds[2];
  float farDistance;
};

enum cullResult_t { CULL_IN = 0, CULL_CLIP = 1, CULL_OUT = 2 };

// A scene entity: the client's record and the lighting computed for it.
struct sceneEntity_t {
  refEntity_t ref;
  int dlightBits;
  int lightingDone;
  vector3_t lightDirection;
  vector3_t ambient;
  byte ambientBytes[4];
  vector3_t directed;
  byte lightRamp[16][4];
};

enum {
  DLIGHT_DIRECTIONAL = 0x20000000,
  DLIGHT_ENTITIES_ONLY = 0x40000000,
  MAX_DLIGHTS = 32,
  MAX_CORONAS = 32,
  MAX_SCENE_ENTITIES = 1023,
  // the entity number of world, polygon and polygon-buffer surfaces
  WORLD_ENTITY_NUM = 1022,
  MAX_POLYBUFFERS = 4096,
  MAX_DRAWSURFS = 0x40000,
  MAX_DECAL_PROJECTORS = 32,
  MAX_FRAME_DECALS = 1024,
};

// A dynamic light of the scene.
struct sceneLight_t {
  vector3_t origin;  // direction for a directional light
  vector3_t color;
  float radius;
  float inverseRadiusCubed;
  float intensity;
  shader_t *shader;
  int flags;
  vector3_t localOrigin;
};

struct sceneCorona_t {
  vector3_t origin;
  vector3_t color;
  float scale;
  int identifier;
  int visible;
};

// The current scene: the client's view and windows onto the frame lists.
struct sceneView_t {
  int x, y, width, height;
  float fov_x, fov_y;
  vector3_t vieworg;
  vector3_t viewaxis[3];
  int time;  // milliseconds
  int rdflags;
  byte areamask[MAX_MAP_AREA_BYTES];
  char strings[MAX_RENDER_STRINGS][MAX_RENDER_STRING_LENGTH];
  int areaMaskChanged;
  float timeSeconds;
  int entityCount;
  sceneEntity_t *entities;
  int lightCount;
  sceneLight_t *lights;
  int lightBits;  // lights that survive culling
  int coronaCount;
  sceneCorona_t *coronas;
  int polyCount;
  srfPoly_t *polys;
  int polyBufferCount;
  srfPolyBuffer_t *polyBuffers;
  int projectorCount;
  decalProj_t *projectors;
  int decalCount;
  decal_t *decals;
};

struct drawSurface_t {
  uint32_t key;
  int *surface;  // first word: the surface type
};

struct backEndState_t {
  sceneView_t scene;
  viewParams_t viewParams;
  byte color2D[4];
  int projection2D;
  int timeGrey;
  int skyRenderedThisView;
  int backEndMsec;
  float overdrawSum;
  int numShaders, numSurfaces, numVertexes, numIndexes, totalIndexes;
  int numDlightVertexes, numDlightIndexes, stripBegins, stripVertexes;
  // The entity whose surfaces are being drawn (worldEntity for the world)
  // and its local frame; eyeLocal is the eye in that frame.
  sceneEntity_t *currentEntity;
  sceneEntity_t worldEntity;
  localFrame_t localFrame;
  sceneLight_t *dlights;
  int numDlights;
};

extern backEndState_t backEnd;
