// The result of a collision trace and the contents and surface bits it
// reports, as the engine and the game modules both read them.
#pragma once

#include "interfaces/basic_types.h"

// Contents bits of brushes and surfaces (the shader surface parameters).
enum : int {
  CONTENTS_SOLID = 0x1,
  CONTENTS_LAVA = 0x8,
  CONTENTS_SLAG = 0x10,
  CONTENTS_WATER = 0x20,
  CONTENTS_FOG = 0x40,
  CONTENTS_MISSILECLIP = 0x80,
  CONTENTS_AREAPORTAL = 0x8000,
  CONTENTS_PLAYERCLIP = 0x10000,
  CONTENTS_MONSTERCLIP = 0x20000,
  CONTENTS_CLUSTERPORTAL = 0x100000,
  CONTENTS_DONOTENTER = 0x200000,
  CONTENTS_DONOTENTER_LARGE = 0x400000,
  CONTENTS_ORIGIN = 0x1000000,
  CONTENTS_BODY = 0x2000000,
  CONTENTS_DETAIL = 0x8000000,
  CONTENTS_STRUCTURAL = 0x10000000,
  CONTENTS_TRANSLUCENT = 0x20000000,
  CONTENTS_NODROP = (int)0x80000000u,
};

// Surface flags of brush sides and surfaces.
enum : int {
  SURF_NODAMAGE = 0x1,
  SURF_SLICK = 0x2,
  SURF_SKY = 0x4,
  SURF_LADDER = 0x8,
  SURF_NOIMPACT = 0x10,
  SURF_NOMARKS = 0x20,
  SURF_SPLASH = 0x40,
  SURF_NODRAW = 0x80,
  SURF_HINT = 0x100,
  SURF_NOLIGHTMAP = 0x400,
  SURF_POINTLIGHT = 0x800,
  SURF_METAL = 0x1000,
  SURF_NOSTEPS = 0x2000,
  SURF_NONSOLID = 0x4000,
  SURF_LIGHTFILTER = 0x8000,
  SURF_ALPHASHADOW = 0x10000,
  SURF_NODLIGHT = 0x20000,
  SURF_WOODSTEPS = 0x40000,
  SURF_GRASSSTEPS = 0x80000,
  SURF_GRAVELSTEPS = 0x100000,
  SURF_GLASS = 0x200000,
  SURF_SNOWSTEPS = 0x400000,
  SURF_ROOFSTEPS = 0x800000,
  SURF_RUBBLE = 0x1000000,
  SURF_CARPETSTEPS = 0x2000000,
  SURF_MONSTERSLICK = 0x4000000,
  SURF_MONSTERSLICK_WEST = 0x8000000,
  SURF_MONSTERSLICK_NORTH = 0x10000000,
  SURF_MONSTERSLICK_EAST = 0x20000000,
  SURF_MONSTERSLICK_SOUTH = 0x40000000,
};

// Result of a trace. The collision model leaves entityNum 0; the server
// fills it.
struct trace_t {
  int allsolid;      // the whole move stayed inside solid
  int startsolid;    // the start was inside solid
  float fraction;    // part of the move completed, 1 = nothing hit
  vector3_t endpos;  // where the move stopped
  plane_t plane;     // surface normal at the impact
  int surfaceFlags;  // of the surface hit
  int contents;      // of the brush or patch hit
  int entityNum;
};
static_assert(sizeof(trace_t) == 56, "trace_t layout");
