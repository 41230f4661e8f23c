// GL fog slots: whole-view fog chosen by the client game and the shader
// keywords, with timed transitions between two fogs.
#pragma once

struct shader_t;

enum {
  FOG_NONE = 0,
  FOG_SKY = 1,
  FOG_PORTALVIEW = 2,
  FOG_MAP = 4,
  FOG_WATER = 5,
  FOG_CURRENT = 7,
  FOG_LAST = 8,
  FOG_TARGET = 9,
  FOG_CMD_SWITCHFOG = 10,
  NUM_FOGS = 10,
};

struct fogSettings_t {
  int mode;  // GL_LINEAR or GL_EXP; 0 taken as linear
  int hint;  // GL_DONT_CARE when 0
  int blendStart;
  int blendEnd;  // 0: no transition
  float color[4];
  float start;
  float end;
  float density;
  int inUse;
  int exponential;
  int linear;
  int clearScreen;  // the view start clears the picture to the fog's colour
};

struct glFogState_t {
  fogSettings_t slots[NUM_FOGS];
  int fogSlot;  // the slot switched to last; 0: no GL fog for ordinary views
  int fogOn;
  int clearColorFromFog;
};

extern glFogState_t glFog;

void R_SetFog(int slot, int a, int b, float r, float g, float bl, float density);
void R_FogEnable(void);
void R_FogDisable(void);
void R_ApplyFog(int slot);
int R_FogSlotInUse(int slot);
// The current fog slot number (0: none).
int R_FogSlot(void);
// All slots out of use and no slot switched to (renderer start).
void R_ResetFogSlot(void);
// Advances the world's global-fog transition and the slot transition for
// this view; a linear current fog ends the view at its end distance.
void R_UpdateViewFog(float *farDistance);
// A sky portal was seen in the world.
int R_SkyPortalExists(void);
// The loaded world's global fog shader (the fog without a brush), or null.
shader_t *R_GlobalFogShader(void);
