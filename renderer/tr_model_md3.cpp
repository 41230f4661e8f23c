// MD3 and MDC loaders: the file is checked record by record, kept on the
// hunk and prepared for drawing in place (surface types, lower-case names,
// shader handles).
#include <cmath>
#include <cstring>

#include "core/mathlib.h"
#include "core/strings.h"
#include "renderer/tr_import.h"
#include "renderer/tr_model_local.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_tess.h"

namespace {

// Both loaders follow one path: test the version, copy the file up to ofsEnd, let CheckMD3 or
// CheckMDC walk the copy, then patch names, surface types and shader handles in it. The checks
// return null or the name of the bad part, which Damaged prints before the loader returns 0.
// R_MDCVertex reads the copy without bounds checks and relies on what CheckMDC has covered, while
// its callers must pass a frame and vertex in range.
void Damaged(const char *loader, const char *name, const char *what) {
  ri.Printf(PRINT_WARNING, "WARNING: %s: %s is damaged (%s)\n", loader, name, what);
}

// Frames that must be drawn whatever the view: a sphere and box that never cull.
void WidenFrame(md3Frame_t *f) {
  f->radius = 256;
  Vec3_Set(f->bounds[0], 128, 128, 128);
  Vec3_Set(f->bounds[1], -128, -128, -128);
}

bool AlwaysVisibleName(const char *name) { return strstr(name, "sherman") || strstr(name, "mg42"); }

// Terminates first, so the length can't run past the field. A one-character suffix after an
// underscore is then dropped: "Head_1" becomes "head", while "head_12" and a bare "_1" stay whole.
void CutSurfaceName(char *name) {
  name[MAX_QPATH - 1] = 0;
  Xs_strlwr(name);
  const int n = (int)strlen(name);
  if (n > 2 && name[n - 2] == '_') name[n - 2] = 0;
}

void RegisterShaders(md3Shader_t *shaders, int count) {
  for (int i = 0; i < count; i++) {
    shaders[i].name[MAX_QPATH - 1] = 0;
    shaders[i].shaderIndex = R_SurfaceShaderHandle(shaders[i].name);
  }
}

// The surface-count limits are the tessellator's; passing them is a drop error.
template <typename S>
void CheckLimits(const char *loader, const char *name, const S *s) {
  if (s->numVerts > MD3_MAX_VERTS) {
    R_Error(ERRK_DROP, "%s: %s has more than %i verts on a surface (%i)", loader, name, MD3_MAX_VERTS,
            s->numVerts);
  }
  if (s->numTriangles > SHADER_MAX_INDEXES / 3) {
    R_Error(ERRK_DROP, "%s: %s has more than %i triangles on a surface (%i)", loader, name,
            MD3_MAX_TRIANGLES, s->numTriangles);
  }
}

bool TrianglesInRange(const int32_t *tris, int numTriangles, int numVerts) {
  for (int i = 0; i < 3 * numTriangles; i++) {
    if (tris[i] < 0 || tris[i] >= numVerts) return false;
  }
  return true;
}

// The parts of an MD3 file that are read later, checked against its kept size.
const char *CheckMD3(const fileSpan_t &f, const md3Header_t *h, const char *name) {
  if (!f.Has(0, h->ofsFrames, h->numFrames, sizeof(md3Frame_t))) return "frames";
  // The product is taken in 64 bits: 65536 frames of 65536 tags would wrap to 0 in 32 bits and
  // pass.
  if (h->numTags < 0 || !f.Has(0, h->ofsTags, (int64_t)h->numFrames * h->numTags, sizeof(md3Tag_t))) {
    return "tags";
  }
  if (h->numSurfaces < 0) return "surface count";
  int64_t at = h->ofsSurfaces;
  for (int i = 0; i < h->numSurfaces; i++) {
    // The header must lie in the file before its fields are read, and negative counts are turned
    // away before they enter a size.
    if (!f.Has(at, 0, 1, sizeof(md3Surface_t))) return "surface header";
    const md3Surface_t *s = R_At<md3Surface_t>(f.base, at);
    if (s->numVerts < 0 || s->numTriangles < 0 || s->numShaders < 0) return "surface counts";
    CheckLimits("R_LoadMD3", name, s);
    if (!f.Has(at, s->ofsShaders, s->numShaders, sizeof(md3Shader_t))) return "surface shaders";
    if (!f.Has(at, s->ofsTriangles, s->numTriangles, 12)) return "triangles";
    if (!f.Has(at, s->ofsSt, s->numVerts, 8)) return "texture coordinates";
    if (!f.Has(at, s->ofsXyzNormals, (int64_t)h->numFrames * s->numVerts, sizeof(md3XyzNormal_t))) {
      return "vertices";
    }
    if (!TrianglesInRange(R_At<int32_t>(s, s->ofsTriangles), s->numTriangles, s->numVerts)) {
      return "triangle index";
    }
    // ofsEnd must reach past the header, so the walk moves forward. Asking for zero records tests
    // just the place: the next surface has to start on a multiple of 4 and no later than the
    // file's end.
    if (s->ofsEnd < (int)sizeof(md3Surface_t) || !f.Has(at, s->ofsEnd, 0, 1)) return "surface end";
    at += s->ofsEnd;
  }
  return nullptr;
}

// Works as CheckMD3 does, with two vertex pools and the per-frame tables that choose from them.
const char *CheckMDC(const fileSpan_t &f, const mdcHeader_t *h, const char *name) {
  if (!f.Has(0, h->ofsFrames, h->numFrames, sizeof(md3Frame_t))) return "frames";
  if (h->numTags < 0 || !f.Has(0, h->ofsTagNames, h->numTags, MAX_QPATH, 1)) return "tag names";
  if (!f.Has(0, h->ofsTags, (int64_t)h->numFrames * h->numTags, sizeof(mdcTag_t), 2)) return "tags";
  if (h->numSurfaces < 0) return "surface count";
  int64_t at = h->ofsSurfaces;
  for (int i = 0; i < h->numSurfaces; i++) {
    if (!f.Has(at, 0, 1, sizeof(mdcSurface_t))) return "surface header";
    const mdcSurface_t *s = R_At<mdcSurface_t>(f.base, at);
    if (s->numVerts < 0 || s->numTriangles < 0 || s->numShaders < 0 || s->numBaseFrames < 0 ||
        s->numCompFrames < 0) {
      return "surface counts";
    }
    CheckLimits("R_LoadMDC", name, s);
    if (!f.Has(at, s->ofsShaders, s->numShaders, sizeof(md3Shader_t))) return "surface shaders";
    if (!f.Has(at, s->ofsTriangles, s->numTriangles, 12)) return "triangles";
    if (!f.Has(at, s->ofsSt, s->numVerts, 8)) return "texture coordinates";
    if (!f.Has(at, s->ofsXyzNormals, (int64_t)s->numBaseFrames * s->numVerts, sizeof(md3XyzNormal_t))) {
      return "base vertices";
    }
    if (!f.Has(at, s->ofsXyzCompressed, (int64_t)s->numCompFrames * s->numVerts, 4)) {
      return "compressed vertices";
    }
    if (!f.Has(at, s->ofsFrameBaseFrames, h->numFrames, 2, 2) ||
        !f.Has(at, s->ofsFrameCompFrames, h->numFrames, 2, 2)) {
      return "frame tables";
    }
    const int16_t *base = R_At<int16_t>(s, s->ofsFrameBaseFrames);
    const int16_t *comp = R_At<int16_t>(s, s->ofsFrameCompFrames);
    for (int fr = 0; fr < h->numFrames; fr++) {
      // Each frame needs a base frame. A negative compressed index passes, since R_MDCVertex takes
      // it as no offsets for that frame. With no compressed frames that table isn't read there, so
      // its values aren't checked.
      if (base[fr] < 0 || base[fr] >= s->numBaseFrames) return "base frame index";
      if (s->numCompFrames && comp[fr] >= s->numCompFrames) return "compressed frame index";
    }
    if (!TrianglesInRange(R_At<int32_t>(s, s->ofsTriangles), s->numTriangles, s->numVerts)) {
      return "triangle index";
    }
    if (s->ofsEnd < (int)sizeof(mdcSurface_t) || !f.Has(at, s->ofsEnd, 0, 1)) return "surface end";
    at += s->ofsEnd;
  }
  return nullptr;
}

// Identifier, version and kept size: the header fields read before the copy.
void *CopyFile(model_t *mod, const void *buffer, int length, int headerSize, int ofsEnd) {
  // Bytes after ofsEnd are left behind: 5000 read with an ofsEnd of 4800 keeps 4800. An ofsEnd
  // below the header size would let the loaders read header fields outside the copy.
  if (ofsEnd < headerSize || ofsEnd > length) return nullptr;
  // Adds up over the lods of one model.
  mod->dataSize += ofsEnd;
  void *copy = ri.HunkAlloc(ofsEnd, 0);
  memcpy(copy, buffer, ofsEnd);
  return copy;
}

}  // namespace

int R_SurfaceShaderHandle(const char *name) {
  if (!name[0]) return 0;
  shader_t *sh = R_FindShader(name, LIGHTMAP_NONE, 1);
  // A default shader gives 0, the same as an empty name.
  return sh->defaultShader ? 0 : sh->index;
}

int R_LoadMD3(model_t *mod, int lod, const void *buffer, int length, const char *name) {
  if (length < (int)sizeof(md3Header_t)) {
    Damaged("R_LoadMD3", name, "header");
    return 0;
  }
  const md3Header_t *in = static_cast<const md3Header_t *>(buffer);
  if (in->version != MD3_VERSION) {
    ri.Printf(PRINT_WARNING, "R_LoadMD3: %s has wrong version (%i should be %i)\n", name, in->version,
              MD3_VERSION);
    return 0;
  }
  mod->type = MT_MD3;
  md3Header_t *h = static_cast<md3Header_t *>(CopyFile(mod, buffer, length, sizeof(md3Header_t), in->ofsEnd));
  if (!h) {
    Damaged("R_LoadMD3", name, "file size");
    return 0;
  }
  mod->data[lod] = h;
  if (h->numFrames < 1) {
    ri.Printf(PRINT_WARNING, "R_LoadMD3: %s has no frames\n", name);
    return 0;
  }
  // The checks run against the kept size, not length, as later bytes weren't copied.
  const fileSpan_t span = {reinterpret_cast<const byte *>(h), h->ofsEnd};
  if (const char *what = CheckMD3(span, h, name)) {
    Damaged("R_LoadMD3", name, what);
    return 0;
  }
  md3Frame_t *frames = R_AtMutable<md3Frame_t>(h, h->ofsFrames);
  const bool widenAll = AlwaysVisibleName(name);
  for (int i = 0; i < h->numFrames; i++) {
    // A radius of exactly 1 also marks a frame for widening here; R_LoadMDC goes by the name
    // alone.
    if (widenAll || frames[i].radius == 1.0f) WidenFrame(&frames[i]);
  }
  md3Surface_t *s = R_AtMutable<md3Surface_t>(h, h->ofsSurfaces);
  for (int i = 0; i < h->numSurfaces; i++) {
    // R_SurfaceView tells the two surface layouts apart by this value, so it must be set before a
    // view is taken.
    s->ident = ST_MD3;
    CutSurfaceName(s->name);
    RegisterShaders(R_AtMutable<md3Shader_t>(s, s->ofsShaders), s->numShaders);
    s = R_AtMutable<md3Surface_t>(s, s->ofsEnd);
  }
  return 1;
}

int R_LoadMDC(model_t *mod, int lod, const void *buffer, int length, const char *name) {
  if (length < (int)sizeof(mdcHeader_t)) {
    Damaged("R_LoadMDC", name, "header");
    return 0;
  }
  const mdcHeader_t *in = static_cast<const mdcHeader_t *>(buffer);
  if (in->version != MDC_VERSION) {
    ri.Printf(PRINT_WARNING, "R_LoadMDC: %s has wrong version (%i should be %i)\n", name, in->version,
              MDC_VERSION);
    return 0;
  }
  mod->type = MT_MDC;
  mdcHeader_t *h = static_cast<mdcHeader_t *>(CopyFile(mod, buffer, length, sizeof(mdcHeader_t), in->ofsEnd));
  if (!h) {
    Damaged("R_LoadMDC", name, "file size");
    return 0;
  }
  mod->data[lod] = h;
  if (h->numFrames < 1) {
    ri.Printf(PRINT_WARNING, "R_LoadMDC: %s has no frames\n", name);
    return 0;
  }
  const fileSpan_t span = {reinterpret_cast<const byte *>(h), h->ofsEnd};
  if (const char *what = CheckMDC(span, h, name)) {
    Damaged("R_LoadMDC", name, what);
    return 0;
  }
  if (AlwaysVisibleName(name)) {
    md3Frame_t *frames = R_AtMutable<md3Frame_t>(h, h->ofsFrames);
    for (int i = 0; i < h->numFrames; i++) WidenFrame(&frames[i]);
  }
  char *tagNames = R_AtMutable<char>(h, h->ofsTagNames);
  // Ends each fixed-width name inside its own slot, so string functions stop there.
  for (int i = 0; i < h->numTags; i++) tagNames[i * MAX_QPATH + MAX_QPATH - 1] = 0;
  mdcSurface_t *s = R_AtMutable<mdcSurface_t>(h, h->ofsSurfaces);
  for (int i = 0; i < h->numSurfaces; i++) {
    s->ident = ST_MDC;
    CutSurfaceName(s->name);
    RegisterShaders(R_AtMutable<md3Shader_t>(s, s->ofsShaders), s->numShaders);
    s = R_AtMutable<mdcSurface_t>(s, s->ofsEnd);
  }
  return 1;
}

void R_DecodeMD3Normal(uint16_t packed, vector3_t out) {
  // A byte covers a full turn in 256 steps, scaled here to table steps. Cosines are read from the
  // sine table a quarter turn ahead. For 0x0040 the latitude is 0 and the longitude a quarter
  // turn, which gives (1, 0, 0); a packed 0 gives (0, 0, 1).
  const int lat = ((packed >> 8) & 0xff) * (FUNCTABLE_SIZE / 256);
  const int lng = (packed & 0xff) * (FUNCTABLE_SIZE / 256);
  const float sinLng = tr_sinTable[lng & FUNCTABLE_MASK];
  out[0] = tr_sinTable[(lat + FUNCTABLE_SIZE / 4) & FUNCTABLE_MASK] * sinLng;
  out[1] = tr_sinTable[lat & FUNCTABLE_MASK] * sinLng;
  out[2] = tr_sinTable[(lng + FUNCTABLE_SIZE / 4) & FUNCTABLE_MASK];
}

namespace {

// 15 rings of latitude: 0, -1 .. -7, 1 .. 7 (steps of 11.25 degrees), each of
// 32 - 4|k| directions, rounded to six decimals.
struct mdcNormalTable_t {
  float n[256][3];
  mdcNormalTable_t() {
    int at = 0;
    // The order is part of the format, because vertices store an index into it: 0 to 31 are ring
    // 0, 32 to 143 the negative rings, 144 to 255 the positive ones.
    const int rings[15] = {0, -1, -2, -3, -4, -5, -6, -7, 1, 2, 3, 4, 5, 6, 7};
    for (int k : rings) {
      // Rings shrink towards the poles: 32 directions at k = 0, 28 at 1, 4 at 7. Together 32 + 2 *
      // 112 = 256, which fills the table exactly.
      const int count = 32 - 4 * (k < 0 ? -k : k);
      const double lat = k * 11.25 * M_PI / 180.0;
      for (int j = 0; j < count && at < 256; j++, at++) {
        const double lng = j * 2 * M_PI / count;
        const double v[3] = {cos(lat) * cos(lng), cos(lat) * sin(lng), sin(lat)};
        for (int c = 0; c < 3; c++) n[at][c] = (float)(std::round(v[c] * 1e6) / 1e6);
      }
    }
  }
};
const mdcNormalTable_t mdcNormalTable;

}  // namespace

const float *R_MDCNormal(int index) { return mdcNormalTable.n[index & 255]; }

void R_MDCVertex(const mdcSurface_t *s, int frame, int v, vector3_t xyz, vector3_t normal) {
  const int16_t base = R_At<int16_t>(s, s->ofsFrameBaseFrames)[frame];
  // -1 stands for no offsets, the same as a negative table entry.
  const int16_t comp = s->numCompFrames ? R_At<int16_t>(s, s->ofsFrameCompFrames)[frame] : -1;
  // Vertices lie frame after frame: in a 100-vertex surface, vertex 5 of base frame 2 is entry
  // 205.
  const md3XyzNormal_t &b = R_At<md3XyzNormal_t>(s, s->ofsXyzNormals)[base * s->numVerts + v];
  for (int k = 0; k < 3; k++) xyz[k] = b.xyz[k] * (1.0f / 64);
  if (comp < 0) {
    R_DecodeMD3Normal(b.normal, normal);
    return;
  }
  // One word holds the x, y and z offsets in its low three bytes and the normal's index in the top
  // one.
  const uint32_t c = R_At<uint32_t>(s, s->ofsXyzCompressed)[comp * s->numVerts + v];
  // A byte of 127 means no move and each step is 0.05 units: 147 adds 1.0, 0 takes off 6.35.
  for (int k = 0; k < 3; k++) xyz[k] += ((int)((c >> (8 * k)) & 0xff) - 127) * 0.05f;
  // The table normal replaces the base frame's; c is unsigned, so the shift leaves 0 to 255.
  Vec3_Copy(mdcNormalTable.n[c >> 24], normal);
}
