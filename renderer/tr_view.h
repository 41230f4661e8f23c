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
};

struct viewDef_t {
  refView_t view;
  float floatTime;  // view time in seconds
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
};

extern backEndState_t backEnd;
