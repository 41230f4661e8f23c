// The sky: sky surfaces mark which parts of a box around the eye show;
// the box images, the cloud layers on a curved surface and the sun are
// drawn there.
#pragma once

enum { SKY_SUBDIVISIONS = 8, HALF_SKY_SUBDIVISIONS = SKY_SUBDIVISIONS / 2, SKY_MAX_CLIP_VERTS = 64 };

struct skyState_t {
  float sky_mins[2][6], sky_maxs[2][6];  // visible s and t per side, -1..1
  float sky_min, sky_max;                // texture-coordinate clamp
  float skyPoints[SKY_SUBDIVISIONS + 1][SKY_SUBDIVISIONS + 1][3];
  float skyTexCoords[SKY_SUBDIVISIONS + 1][SKY_SUBDIVISIONS + 1][2];
  float cloudTexCoords[6][SKY_SUBDIVISIONS + 1][SKY_SUBDIVISIONS + 1][2];
  float cloudTexP[6][SKY_SUBDIVISIONS + 1][SKY_SUBDIVISIONS + 1];
};

extern skyState_t sky;

void R_InitSkyTexCoords(float cloudHeight);
void RB_DrawSun(void);
// points holds count x 3 floats relative to the eye.
void ClipSkyPolygon(int count, const float *points, int stage);
