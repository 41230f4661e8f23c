// The renderer front end's state record.
#pragma once

#include "interfaces/ref_scene.h"
#include "renderer/tr_view.h"

struct image_t;
struct frameData_t;
struct brushModel_t;

struct trGlobals_t {
  int registered;
  int frameCount;
  int sceneCount;  // scenes within this frame
  int frameSceneNum;  // scenes since start-up
  int viewCount;
  int frontEndMsec;
  int overbrightBits;
  float identityLight;
  int identityLightByte;
  sceneView_t scene;
  viewParams_t viewParams;
  viewParams_t savedViewParams;  // RE_SaveViewParms / RE_RestoreViewParms
  // The entity whose surfaces are being added; its number pre-shifted into
  // the sort key's entity field.
  int currentEntityNum;
  sceneEntity_t *currentEntity;
  uint32_t entityKeyBits;
  localFrame_t localFrame;  // of the current entity
  brushModel_t *currentBrushModel;
  int sceneProjectorBits;  // decal projectors that survive the frustum
  // Visibility marks of the world walk.
  int markCount;
  int lastCluster;  // -1 after registration
  int lastCachePurge;  // scene time of the last r_cache purge
  image_t *defaultImage;
  image_t *whiteImage;
  image_t *dlightImage;
  image_t *identityLightImage;
  image_t *fogImage;
  image_t *scratchImage[32];
  frameData_t *frameData;
  int maxPolys;
  int maxPolyVerts;
  // front-end counters of r_speeds
  int leafCount;
  int dlightSurfaces, dlightSurfacesCulled;
};

extern trGlobals_t tr;
