// Flares: coronas (and, when asked, dynamic lights) drawn as screen-space
// squares that fade in and out as their point becomes visible or hidden.
#pragma once

#include "interfaces/basic_types.h"

enum { MAX_FLARES = 128 };

struct flareSlot_t {
  flareSlot_t *next;
  int lastAddedFrame;  // -1 when new
  int inPortal;
  int sceneNumber;
  const void *source;  // the corona or light it came from
  int fog;
  int fadeStart;
  int visible;
  int targetVisible;
  float intensity;
  int screenX, screenY;
  float depth;  // eye-space z, negative in front of the eye
  float color[3];
  float scale;
  int identifier;
};

struct flareState_t {
  flareSlot_t pool[MAX_FLARES];
  flareSlot_t *active;
  flareSlot_t *free;
  int adds, tests, renders;  // r_speeds counters
};

extern flareState_t flares;

void R_ResetFlares(void);
void RB_TrackFlare(const void *source, int fogNum, const vector3_t point, const float color[3], float scale,
                   const vector3_t normal, int identifier, int visible);
void RB_DrawFlares(void);
