// The renderer front end's state record.
#pragma once

#include "interfaces/ref_scene.h"
#include "renderer/tr_view.h"

struct image_t;
struct frameData_t;

struct trGlobals_t {
  int registered;
  int frameCount;
  int sceneCount;  // scenes within this frame
  int frontEndMsec;
  int viewCluster;
  int overbrightBits;
  float identityLight;
  int identityLightByte;
  viewDef_t refdef;
  viewParams_t viewParms;
  image_t *defaultImage;
  image_t *whiteImage;
  image_t *dlightImage;
  image_t *identityLightImage;
  image_t *fogImage;
  image_t *scratchImage[32];
  frameData_t *frameData;
  int maxPolys;
  int maxPolyVerts;
  int leafCount;  // front-end counter
  int viewCount;  // stamps world surfaces added to a view (and taken by marks)
  int markCount;  // stamps nodes marked visible
};

extern trGlobals_t tr;
