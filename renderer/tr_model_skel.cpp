// MDS, MDM and MDX loaders. Each file is kept byte for byte; what the
// skeletal evaluation and tessellation read later is checked first: records
// inside the file, counts and indexes inside their tables.
#include <cstring>

#include "renderer/tr_import.h"
#include "renderer/tr_model_local.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_tess.h"

namespace {

// Takes in three kinds of skeletal model file for the renderer. Each loader compares the header
// size with the length, has KeepFile copy the file into hunk memory, and runs the Check functions
// on that copy. A check returns null or a short reason, which the loader prints through Damaged
// before it returns 0. Once the checks have passed, the MDS and MDM loaders patch the copy: names
// are terminated and shader handles looked up. That order matters, because the patching follows
// offsets without testing them again.
void Damaged(const char *loader, const char *name, const char *what) {
  ri.Printf(PRINT_WARNING, "WARNING: %s: %s is damaged (%s)\n", loader, name, what);
}

// Bones and frames of an MDS or MDX file.
const char *CheckSkeleton(const fileSpan_t &f, int numFrames, int numBones, int ofsFrames,
                          int ofsBones) {
  // Comes first, since the sizes and loops below are built on numBones.
  if (numBones < 0 || numBones > MDS_MAX_BONES) return "bone count";
  // A frame is its header plus one compressed entry per bone, so its size depends on numBones. The
  // product is taken in 64 bits so that it cannot overflow.
  const int64_t frameSize = sizeof(mdsFrame_t) + (int64_t)numBones * sizeof(mdsBoneFrameCompressed_t);
  if (!f.Has(0, ofsFrames, numFrames > 0 ? numFrames : 0, frameSize)) return "frames";
  if (!f.Has(0, ofsBones, numBones, sizeof(mdsBoneInfo_t))) return "bones";
  const mdsBoneInfo_t *bones = R_At<mdsBoneInfo_t>(f.base, ofsBones);
  for (int i = 0; i < numBones; i++) {
    // A parent of -1 marks a root. The whole table is range checked before the next loop, which
    // uses these numbers as indexes.
    if (bones[i].parent < -1 || bones[i].parent >= numBones) return "parent bone";
  }
  for (int i = 0; i < numBones; i++) {
    // every chain of parents reaches the root
    int steps = 0;
    // A chain without a loop takes fewer than numBones steps. With two bones that name each other
    // as parent, the third step exceeds 2 and the file is refused; without the count this walk
    // would not end.
    for (int b = bones[i].parent; b >= 0; b = bones[b].parent) {
      if (++steps > numBones) return "parent loop";
    }
  }
  return nullptr;
}

// True when each entry lies in 0 .. limit - 1. An empty list passes, and with a limit of 0 any
// entry fails.
bool IndexesBelow(const int32_t *list, int count, int limit) {
  for (int i = 0; i < count; i++) {
    if (list[i] < 0 || list[i] >= limit) return false;
  }
  return true;
}

// Surfaces of an MDS (vertexHead 32) or MDM (24) file. numBones < 0: the
// skeleton comes from animation files, bone numbers are checked when drawn.
const char *CheckSurfaces(const fileSpan_t &f, int numSurfaces, int ofsSurfaces, int vertexHead,
                          int numBones, const char *loader, const char *name) {
  if (numSurfaces < 0) return "surface count";
  const int boneLimit = numBones < 0 ? MDS_MAX_BONES : numBones;
  // Offset of the current surface from the start of the file; the offsets inside a surface count
  // from here.
  int64_t at = ofsSurfaces;
  for (int i = 0; i < numSurfaces; i++) {
    if (!f.Has(at, 0, 1, sizeof(mdsSurface_t))) return "surface header";
    const mdsSurface_t *s = R_At<mdsSurface_t>(f.base, at);
    if (s->numVerts < 0 || s->numTriangles < 0 || s->numBoneReferences < 0) return "surface counts";
    // Going over a size limit is raised through R_Error, unlike damage, which goes back to the
    // loader as a reason.
    if (s->numVerts > MD3_MAX_VERTS) {
      R_Error(ERRK_DROP, "%s: %s has more than %i verts on a surface (%i)", loader, name, MD3_MAX_VERTS,
              s->numVerts);
    }
    if (s->numTriangles > SHADER_MAX_INDEXES / 3) {
      R_Error(ERRK_DROP, "%s: %s has more than %i triangles on a surface (%i)", loader, name,
              MD3_MAX_TRIANGLES, s->numTriangles);
    }
    // Each surface holds the negative distance back to the file header: a surface at 200 must hold
    // -200.
    if (s->ofsHeader != -at) return "header offset";
    if (!f.Has(at, s->ofsTriangles, s->numTriangles, 12)) return "triangles";
    if (!IndexesBelow(R_At<int32_t>(s, s->ofsTriangles), 3 * s->numTriangles, s->numVerts)) {
      return "triangle index";
    }
    if (!f.Has(at, s->ofsCollapseMap, s->numVerts, 4)) return "collapse map";
    const int32_t *collapse = R_At<int32_t>(s, s->ofsCollapseMap);
    // Each entry must point to a lower vertex, so following the map keeps descending: with entries
    // 0, 0, 1 vertex 2 goes to 1 and then to 0. Entry 0 has nothing below it and is skipped.
    for (int j = 1; j < s->numVerts; j++) {
      if (collapse[j] < 0 || collapse[j] >= j) return "collapse map entry";
    }
    if (!f.Has(at, s->ofsBoneReferences, s->numBoneReferences, 4)) return "bone references";
    if (!IndexesBelow(R_At<int32_t>(s, s->ofsBoneReferences), s->numBoneReferences, boneLimit)) {
      return "bone reference";
    }
    // Vertices vary in length with their weights, so they can only be walked one by one; each head
    // must be inside the file before its numWeights is read.
    int64_t v = at + s->ofsVerts;
    for (int j = 0; j < s->numVerts; j++) {
      if (!f.Has(v, 0, 1, vertexHead)) return "vertices";
      // Read through mdmVertex_t for both formats, so numWeights must stay at the same offset in
      // the MDS vertex.
      const int numWeights = R_At<mdmVertex_t>(f.base, v)->numWeights;
      if (numWeights < 0 || !f.Has(v, vertexHead, numWeights, sizeof(mdsWeight_t))) return "weights";
      const mdsWeight_t *w = R_At<mdsWeight_t>(f.base, v + vertexHead);
      for (int k = 0; k < numWeights; k++) {
        if (w[k].boneIndex < 0 || w[k].boneIndex >= boneLimit) return "weight bone";
      }
      v += vertexHead + (int64_t)numWeights * sizeof(mdsWeight_t);
    }
    // A surface must be at least as long as its header. An ofsEnd of zero would test the same
    // surface again, a negative one would walk backwards.
    if (s->ofsEnd < (int)sizeof(mdsSurface_t) || !f.Has(at, s->ofsEnd, 0, 1)) return "surface end";
    at += s->ofsEnd;
  }
  return nullptr;
}

// Tags are chained by ofsEnd like surfaces. Their bone numbers are held against MDS_MAX_BONES, as
// this file has no bone count of its own.
const char *CheckMDMTags(const fileSpan_t &f, const mdmHeader_t *h) {
  if (h->numTags < 0) return "tag count";
  int64_t at = h->ofsTags;
  for (int i = 0; i < h->numTags; i++) {
    if (!f.Has(at, 0, 1, sizeof(mdmTag_t))) return "tag";
    const mdmTag_t *t = R_At<mdmTag_t>(f.base, at);
    if (t->numBoneReferences < 0 || !f.Has(at, t->ofsBoneReferences, t->numBoneReferences, 4)) {
      return "tag bone references";
    }
    if (!IndexesBelow(R_At<int32_t>(t, t->ofsBoneReferences), t->numBoneReferences, MDS_MAX_BONES)) {
      return "tag bone reference";
    }
    if (t->boneIndex < 0 || t->boneIndex >= MDS_MAX_BONES) return "tag bone";
    if (t->ofsEnd < (int)sizeof(mdmTag_t) || !f.Has(at, t->ofsEnd, 0, 1)) return "tag end";
    at += t->ofsEnd;
  }
  return nullptr;
}

// Copies the first ofsEnd bytes and drops what follows them. Type and data are set before the
// contents are checked, so the loader's result, not mod->type, tells whether the file was
// accepted.
void *KeepFile(model_t *mod, int type, const void *buffer, int length, int headerSize, int ofsEnd) {
  if (length < headerSize || ofsEnd < headerSize || ofsEnd > length) return nullptr;
  mod->type = type;
  mod->dataSize += ofsEnd;
  void *copy = ri.HunkAlloc(ofsEnd, 0);
  memcpy(copy, buffer, ofsEnd);
  mod->data[0] = copy;
  return copy;
}

// Call only after CheckSurfaces: ofsEnd is followed here as it stands.
void PrepareSurfaces(void *header, int numSurfaces, int ofsSurfaces, int surfaceType) {
  mdsSurface_t *s = R_AtMutable<mdsSurface_t>(header, ofsSurfaces);
  for (int i = 0; i < numSurfaces; i++) {
    s->ident = surfaceType;
    // The last byte is forced to zero so that both names end inside their arrays, before the
    // shader name is looked up.
    s->name[MAX_QPATH - 1] = 0;
    s->shader[MAX_QPATH - 1] = 0;
    s->shaderIndex = R_SurfaceShaderHandle(s->shader);
    s = R_AtMutable<mdsSurface_t>(s, s->ofsEnd);
  }
}

}  // namespace

int R_LoadMDS(model_t *mod, const void *buffer, int length, const char *name) {
  const mdsHeader_t *in = static_cast<const mdsHeader_t *>(buffer);
  if (length < (int)sizeof(mdsHeader_t)) {
    Damaged("R_LoadMDS", name, "header");
    return 0;
  }
  if (in->version != MDS_VERSION) {
    ri.Printf(PRINT_WARNING, "R_LoadMDS: %s has wrong version (%i should be %i)\n", name, in->version,
              MDS_VERSION);
    return 0;
  }
  mdsHeader_t *h = static_cast<mdsHeader_t *>(KeepFile(mod, MT_MDS, buffer, length, sizeof(*h), in->ofsEnd));
  if (!h) {
    Damaged("R_LoadMDS", name, "file size");
    return 0;
  }
  if (h->numFrames <= 0) {
    ri.Printf(PRINT_WARNING, "R_LoadMDS: %s has no frames\n", name);
    return 0;
  }
  // The span ends at ofsEnd rather than length, because only that much was copied.
  const fileSpan_t f = {reinterpret_cast<const byte *>(h), h->ofsEnd};
  const char *what = CheckSkeleton(f, h->numFrames, h->numBones, h->ofsFrames, h->ofsBones);
  // Runs only after CheckSkeleton has accepted numBones, which is the limit for bone numbers here.
  // The first reason found is kept.
  if (!what) what = CheckSurfaces(f, h->numSurfaces, h->ofsSurfaces, sizeof(mdsVertex_t), h->numBones, "R_LoadMDS", name);
  if (!what && (h->numTags < 0 || !f.Has(0, h->ofsTags, h->numTags, sizeof(mdsTag_t)))) what = "tags";
  if (!what) {
    const mdsTag_t *tags = R_At<mdsTag_t>(h, h->ofsTags);
    for (int i = 0; i < h->numTags && !what; i++) {
      if (tags[i].boneIndex < 0 || tags[i].boneIndex >= h->numBones) what = "tag bone";
    }
  }
  if (what) {
    Damaged("R_LoadMDS", name, what);
    return 0;
  }
  PrepareSurfaces(h, h->numSurfaces, h->ofsSurfaces, ST_MDS);
  mdsTag_t *tags = R_AtMutable<mdsTag_t>(h, h->ofsTags);
  for (int i = 0; i < h->numTags; i++) tags[i].name[MAX_QPATH - 1] = 0;
  return 1;
}

int R_LoadMDM(model_t *mod, const void *buffer, int length, const char *name) {
  const mdmHeader_t *in = static_cast<const mdmHeader_t *>(buffer);
  if (length < (int)sizeof(mdmHeader_t)) {
    Damaged("R_LoadMDM", name, "header");
    return 0;
  }
  mdmHeader_t *h = static_cast<mdmHeader_t *>(KeepFile(mod, MT_MDM, buffer, length, sizeof(*h), in->ofsEnd));
  if (!h) {
    Damaged("R_LoadMDM", name, "file size");
    return 0;
  }
  const fileSpan_t f = {reinterpret_cast<const byte *>(h), h->ofsEnd};
  // The -1 says that no bone count is known.
  const char *what = CheckSurfaces(f, h->numSurfaces, h->ofsSurfaces, sizeof(mdmVertex_t), -1, "R_LoadMDM", name);
  if (!what) what = CheckMDMTags(f, h);
  if (what) {
    Damaged("R_LoadMDM", name, what);
    return 0;
  }
  PrepareSurfaces(h, h->numSurfaces, h->ofsSurfaces, ST_MDM);
  mdmTag_t *tag = R_AtMutable<mdmTag_t>(h, h->ofsTags);
  // Steps by each tag's own ofsEnd, which CheckMDMTags has shown to move forward and stay inside
  // the file.
  for (int i = 0; i < h->numTags; i++, tag = R_AtMutable<mdmTag_t>(tag, tag->ofsEnd)) tag->name[MAX_QPATH - 1] = 0;
  return 1;
}

int R_LoadMDX(model_t *mod, const void *buffer, int length, const char *name) {
  const mdxHeader_t *in = static_cast<const mdxHeader_t *>(buffer);
  if (length < (int)sizeof(mdxHeader_t)) {
    Damaged("R_LoadMDX", name, "header");
    return 0;
  }
  mdxHeader_t *h = static_cast<mdxHeader_t *>(KeepFile(mod, MT_MDX, buffer, length, sizeof(*h), in->ofsEnd));
  if (!h) {
    Damaged("R_LoadMDX", name, "file size");
    return 0;
  }
  const fileSpan_t f = {reinterpret_cast<const byte *>(h), h->ofsEnd};
  // This format is checked for bones and frames alone; no surfaces are prepared.
  if (const char *what = CheckSkeleton(f, h->numFrames, h->numBones, h->ofsFrames, h->ofsBones)) {
    Damaged("R_LoadMDX", name, what);
    return 0;
  }
  return 1;
}
