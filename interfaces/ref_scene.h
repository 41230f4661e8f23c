// Scene records the client game hands the renderer: entities, views,
// polygons, poly buffers, mark fragments and tag orientations. Their byte
// layouts are part of the module interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interfaces/basic_types.h"

// Kinds of refEntity_t::reType; values above RT_PORTALSURFACE are refused.
enum refEntityType_t {
  RT_MODEL = 0,
  RT_POLY = 1,
  RT_SPRITE = 2,
  RT_ORIENTED_QUAD = 3,
  RT_BEAM = 4,
  RT_RAIL_CORE = 5,
  RT_AXIS = 6,
  RT_RAIL_RINGS = 7,
  RT_LIGHTNING = 8,
  RT_PORTALSURFACE = 9,
  // One past the last valid type. A new type goes before it and needs this limit raised with it.
  RT_MAX_REF_ENTITY_TYPE = 10,
};

// refEntity_t::renderfx bits.
enum {
  RF_MINLIGHT = 0x1,
  RF_THIRD_PERSON = 0x2,
  RF_FIRST_PERSON = 0x4,
  RF_DEPTHHACK = 0x8,
  RF_NOSHADOW = 0x10,
  RF_LIGHTING_ORIGIN = 0x20,
  RF_SHADOW_PLANE = 0x40,
  RF_WRAP_FRAMES = 0x80,
  // Bit 0x100 has no name here; the values jump from 0x80 to 0x200.
  RF_BLINK = 0x200,
  RF_FORCENOLOD = 0x400,
};

// refView_t::rdflags bits.
enum {
  RDF_NOWORLDMODEL = 0x1,
  // Bit 0x2 has no name in this set.
  RDF_TIMEGREY = 0x4,
  RDF_SKYBOXPORTAL = 0x8,
  RDF_LINEAR_FOG_CLEAR = 0x10,
  RDF_DRAWINGSKY = 0x20,
  RDF_NOFOG_FULLBRIGHT = 0x40,
};

enum {
  MAX_RENDER_STRINGS = 8,
  MAX_RENDER_STRING_LENGTH = 32,
  // 32 bytes hold 256 bits.
  MAX_MAP_AREA_BYTES = 32,
  MAX_PB_VERTS = 1025,
  // Six indexes for each vertex, 1025 * 6 = 6150, enough for 2050 triangles at three indexes each.
  MAX_PB_INDEXES = MAX_PB_VERTS * 6,
};

// 59 words without padding; the four shaderColor bytes together take one of them. A model can be
// posed in two parts, so axis, frame, model handle and lerp each have an upper counterpart.
struct refEntity_t {
  int32_t reType;  // refEntityType_t
  int32_t renderfx;
  qhandle_t hModel;
  vector3_t lightPoint;
  float shadowHeight;
  vector3_t axis[3];  // forward, left, up
  vector3_t upperAxis[3];
  int32_t nonNormalizedAxes;
  vector3_t origin;
  int32_t frame;
  // Each frame number is paired with its own model handle, here and in the upper and old fields,
  // so the current and the old frame may come from different models.
  qhandle_t frameAnimModel;
  int32_t upperFrame;
  qhandle_t upperAnimModel;
  vector3_t previousOrigin;
  int32_t oldframe;
  qhandle_t oldFrameAnimModel;
  int32_t oldUpperFrame;
  qhandle_t oldUpperAnimModel;
  float backLerp;
  float upperBackLerp;
  int32_t skinIndex;
  qhandle_t skinHandle;
  qhandle_t customShader;
  byte shaderColor[4];
  float shaderTexOffset[2];
  float shaderTimeOffset;
  float radius;
  float rotation;
  vector3_t riseDirection;
  int32_t fadeStartTime;
  int32_t fadeEndTime;
  float highlight;
  int32_t extraFlags;
  int32_t gameEntity;
};
// The offsets checked below sit at the start, middle and end of the record, so an inserted or
// dropped word shows up near where it happened.
static_assert(sizeof(refEntity_t) == 236, "refEntity_t layout");
static_assert(offsetof(refEntity_t, axis) == 28, "refEntity_t layout");
static_assert(offsetof(refEntity_t, nonNormalizedAxes) == 100, "refEntity_t layout");
static_assert(offsetof(refEntity_t, previousOrigin) == 132, "refEntity_t layout");
static_assert(offsetof(refEntity_t, shaderColor) == 180, "refEntity_t layout");
static_assert(offsetof(refEntity_t, riseDirection) == 204, "refEntity_t layout");
static_assert(offsetof(refEntity_t, gameEntity) == 232, "refEntity_t layout");

struct refView_t {
  int32_t x, y;  // window pixels, y from the top
  int32_t width, height;
  float fov_x, fov_y;
  vector3_t vieworg;
  vector3_t viewaxis[3];
  int32_t time;  // scene milliseconds
  int32_t rdflags;
  byte areamask[MAX_MAP_AREA_BYTES];
  // Eight slots of 32 bytes, 256 in all, stored in the view itself and not by pointer: 112 + 256 =
  // 368.
  char strings[MAX_RENDER_STRINGS][MAX_RENDER_STRING_LENGTH];
};
static_assert(sizeof(refView_t) == 368, "refView_t layout");
static_assert(offsetof(refView_t, fov_x) == 16, "refView_t layout");
static_assert(offsetof(refView_t, time) == 72, "refView_t layout");
static_assert(offsetof(refView_t, areamask) == 80, "refView_t layout");
static_assert(offsetof(refView_t, strings) == 112, "refView_t layout");

// 12 bytes of position, 8 of texture coordinates and 4 of colour make 24, so arrays of these have
// no gaps.
struct polyVert_t {
  vector3_t xyz;
  float st[2];
  byte modulate[4];
};
static_assert(sizeof(polyVert_t) == 24, "polyVert_t layout");

// Unlike polyVert_t, each attribute has an array of its own and positions take four floats. The
// arrays are fixed in size, so vertexCount must not exceed MAX_PB_VERTS nor numIndexes
// MAX_PB_INDEXES.
struct polyBuffer_t {
  float xyz[MAX_PB_VERTS][4];
  float st[MAX_PB_VERTS][2];
  byte color[MAX_PB_VERTS][4];
  int32_t vertexCount;
  int32_t indexes[MAX_PB_INDEXES];
  int32_t numIndexes;
  qhandle_t shader;
};
// xyz takes 1025 * 16 = 16400 bytes, st 8200 and color 4100, which puts vertexCount at 28700. The
// indexes add 24600 bytes from 28704 on. Changing MAX_PB_VERTS alters all of these numbers.
static_assert(sizeof(polyBuffer_t) == 53312, "polyBuffer_t layout");
static_assert(offsetof(polyBuffer_t, st) == 16400, "polyBuffer_t layout");
static_assert(offsetof(polyBuffer_t, color) == 24600, "polyBuffer_t layout");
static_assert(offsetof(polyBuffer_t, vertexCount) == 28700, "polyBuffer_t layout");
static_assert(offsetof(polyBuffer_t, indexes) == 28704, "polyBuffer_t layout");
static_assert(offsetof(polyBuffer_t, numIndexes) == 53304, "polyBuffer_t layout");
static_assert(offsetof(polyBuffer_t, shader) == 53308, "polyBuffer_t layout");

// One clipped piece of a mark; a negative numPoints (count = |numPoints|)
// means its points carry texture coordinates. Points are 5 floats: x y z s t.
struct markFragment_t {
  int32_t firstPoint;
  // Take the absolute value before looping. With firstPoint 12 and numPoints -4, the piece has
  // points 12 to 15, which are floats 60 to 79 of the point buffer.
  int32_t numPoints;
};
static_assert(sizeof(markFragment_t) == 8, "markFragment_t layout");

// A 12-byte origin and three 12-byte axis vectors, 48 bytes. LerpTag in the renderer's export
// table writes its result into one of these.
struct orientation_t {
  vector3_t origin;
  vector3_t axis[3];
};
static_assert(sizeof(orientation_t) == 48, "orientation_t layout");
