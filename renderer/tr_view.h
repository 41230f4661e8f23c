// The view records the back end copies from a view-surfaces command. Scene
// building fills them; only the fields the back end reads are here yet.
#pragma once

#include "interfaces/ref_scene.h"

struct orientationr_t {
  vector3_t origin;
  vector3_t axis[3];
  vector3_t viewOrigin;
  float modelMatrix[16];
};

struct viewParams_t {
  orientationr_t orientation;
  orientationr_t world;
  int isPortal;
  int isMirror;
  plane_t portalPlane;
  int viewportX, viewportY, viewportWidth, viewportHeight;
  float projectionMatrix[16];
  plane_t frustum[5];
  float farDistance;
  int sceneNumber, frameNumber;
};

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

enum { DLIGHT_DIRECTIONAL = 0x20000000, DLIGHT_ENTITIES_ONLY = 0x40000000, MAX_DLIGHTS = 32 };

// A dynamic light of the scene.
struct sceneLight_t {
  vector3_t origin;  // direction for a directional light
  vector3_t color;
  float radius;
  float inverseRadiusCubed;
  float intensity;
  struct shader_t *shader;
  int flags;
  vector3_t localOrigin;
};

// A corona the client game added to the scene.
struct sceneCorona_t {
  vector3_t origin;
  vector3_t color;
  float scale;
  int identifier;
  int visible;
};

struct viewDef_t {
  refView_t view;
  float floatTime;  // view time in seconds
  int coronaCount;
  sceneCorona_t *coronas;
};

struct drawSurface_t {
  uint32_t sort;
  int *surface;  // first word: the surface type
};

struct backEndState_t {
  viewDef_t refdef;
  viewParams_t viewParms;
  byte color2D[4];
  int projection2D;
  int timeGrey;
  int skyRenderedThisView;
  int backEndMsec;
  float overdrawSum;
  int numShaders, numSurfaces, numVertexes, numIndexes, totalIndexes;
  int numDlightVertexes, numDlightIndexes, stripBegins, stripVertexes;
  // The entity whose surfaces are being drawn (worldEntity for the world)
  // and its local frame; viewOrigin is the eye in that frame.
  sceneEntity_t *currentEntity;
  sceneEntity_t worldEntity;
  orientationr_t orientation;
  sceneLight_t *dlights;
  int numDlights;
};

extern backEndState_t backEnd;
