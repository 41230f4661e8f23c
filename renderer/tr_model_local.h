// Helpers the model files share: bounds checks of file records and a view of
// one level of detail whatever its kind (MD3 or MDC).
#pragma once

#include <cstdint>
#include <cstring>

#include "renderer/tr_model.h"

// A file in memory; every record is checked to lie inside it, aligned for
// reading in place.
struct fileSpan_t {
  const byte *base;
  int64_t length;

  // count records of size bytes at ofs from base + start.
  bool Has(int64_t start, int64_t ofs, int64_t count, int64_t size, int align = 4) const {
    const int64_t at = start + ofs;
    if (start < 0 || count < 0 || at < 0 || at % align) return false;
    if (count > (int64_t)1 << 30 || size > (int64_t)1 << 30) return false;
    return at + count * size <= length;
  }
};

template <typename T>
const T *R_At(const void *base, int64_t ofs) {
  return reinterpret_cast<const T *>(static_cast<const byte *>(base) + ofs);
}
template <typename T>
T *R_AtMutable(void *base, int64_t ofs) {
  return reinterpret_cast<T *>(static_cast<byte *>(base) + ofs);
}

// One level of detail of an MD3 or MDC model, read through its own header.
struct lodView_t {
  bool mdc;
  int numFrames, numSurfaces, ofsEnd;
  const md3Frame_t *frames;
  const byte *firstSurface;
};

inline bool R_IsMDC(const void *data) { return memcmp(data, "ZKPC", 4) == 0; }

inline lodView_t R_LodView(const void *data) {
  lodView_t v;
  v.mdc = R_IsMDC(data);
  if (v.mdc) {
    const mdcHeader_t *h = static_cast<const mdcHeader_t *>(data);
    v.numFrames = h->numFrames;
    v.numSurfaces = h->numSurfaces;
    v.ofsEnd = h->ofsEnd;
    v.frames = R_At<md3Frame_t>(h, h->ofsFrames);
    v.firstSurface = R_At<byte>(h, h->ofsSurfaces);
  } else {
    const md3Header_t *h = static_cast<const md3Header_t *>(data);
    v.numFrames = h->numFrames;
    v.numSurfaces = h->numSurfaces;
    v.ofsEnd = h->ofsEnd;
    v.frames = R_At<md3Frame_t>(h, h->ofsFrames);
    v.firstSurface = R_At<byte>(h, h->ofsSurfaces);
  }
  return v;
}

// The fields of an MD3 or MDC surface the adders read.
struct surfaceView_t {
  const char *name;
  int numShaders;
  md3Shader_t *shaders;
  int ofsEnd;
};

inline surfaceView_t R_SurfaceView(byte *surface) {
  surfaceView_t v;
  if (*reinterpret_cast<int32_t *>(surface) == 8) {  // ST_MDC
    mdcSurface_t *s = reinterpret_cast<mdcSurface_t *>(surface);
    v = {s->name, s->numShaders, R_AtMutable<md3Shader_t>(s, s->ofsShaders), s->ofsEnd};
  } else {
    md3Surface_t *s = reinterpret_cast<md3Surface_t *>(surface);
    v = {s->name, s->numShaders, R_AtMutable<md3Shader_t>(s, s->ofsShaders), s->ofsEnd};
  }
  return v;
}

// Gives a shader entry the handle of its shader, 0 for the default shader.
int R_SurfaceShaderHandle(const char *name);
