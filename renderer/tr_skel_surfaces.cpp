// Skeletal entities: MDS and MDM surfaces queued by the front end, and their
// tessellation (bones evaluated, vertices kept by the projected size through
// the collapse map, weighted skinning) with the r_bonesDebug overlays.
#include <glad/gl.h>

#include <cstring>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_glstate.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_model_local.h"
#include "renderer/tr_scene.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_skin.h"
#include "renderer/tr_state.h"
#include "renderer/tr_tess.h"

// Handles skeletal models in two stages. The front end culls and lights an entity and queues its
// surfaces with shader and fog; the back end later evaluates the bones a surface refers to,
// chooses how many vertices to keep and appends skinned triangles to tess. MDS and MDM share the
// queueing, detail and skinning code and differ in where frames come from and in the size of a
// vertex head. Bones live in mdsSkel and mdmSkel, so they must be evaluated before skinning or an
// overlay reads them.
float R_ProjectedRadiusIn(const viewParams_t &view, const vector3_t centre, float radius);

namespace {

// True for a model that belongs to the viewer's own view and is hidden there; through a portal it
// is drawn like any other.
bool Personal(const refEntity_t &e) { return (e.renderfx & RF_THIRD_PERSON) && !tr.viewParams.throughPortal; }

const mdsFrame_t *MDSFrame(const mdsHeader_t *h, int index) {
  // An index out of range falls back to frame 0. Frames have a variable size, a header plus 12
  // bytes per bone, so 50 bones add 600 bytes to the step and plain array indexing would not work.
  if (index < 0 || index >= h->numFrames) index = 0;
  return R_At<mdsFrame_t>(h, h->ofsFrames + (int64_t)index * (sizeof(mdsFrame_t) + h->numBones * 12));
}

// Same layout and fallback as MDSFrame, but h must not be null; R_CullMDMEntity makes that check
// before the front end gets here.
const mdsFrame_t *MDXFrame(const mdxHeader_t *h, int index) {
  if (index < 0 || index >= h->numFrames) index = 0;
  return R_At<mdsFrame_t>(h, h->ofsFrames + (int64_t)index * (sizeof(mdsFrame_t) + h->numBones * 12));
}

// Relies on a frame starting with the same fields, in the same order, as frameBounds_t.
const frameBounds_t *Bounds(const mdsFrame_t *f) { return reinterpret_cast<const frameBounds_t *>(f); }

int FogOfFrame(const refEntity_t &e, const mdsFrame_t *frame) {
  vector3_t centre;
  Vec3_Add(frame->localOrigin, e.origin, centre);
  return R_FogForSphere(centre, frame->radius);
}

shader_t *SkelShader(const refEntity_t &e, const mdsSurface_t *s) {
  // The entity's custom shader wins, then a valid skin looked up by surface name, then the shader
  // stored in the surface. Skin handle 0 means no skin.
  if (e.customShader) return R_GetShaderByHandle(e.customShader);
  if (e.skinHandle > 0 && e.skinHandle < skinReg.numSkins) return R_ShaderFromSkin(&e, e.skinHandle, s->name, 1);
  return R_GetShaderByHandle(s->shaderIndex);
}

void QueueSkelSurfaces(sceneEntity_t *ent, void *header, int numSurfaces, int ofsSurfaces, int fog, bool personal) {
  mdsSurface_t *s = R_AtMutable<mdsSurface_t>(header, ofsSurfaces);
  for (int i = 0; i < numSurfaces; i++) {
    shader_t *shader = SkelShader(ent->ref, s);
    // The tessellators read a whole mdsSurface_t from the pointer they are given, so ident has to
    // stay at its start. A personal model still walks the list but queues nothing.
    if (!personal) R_QueueSurface(&s->ident, shader, fog, 0, 0);
    // ofsEnd counts from the start of this surface, not from the header.
    s = R_AtMutable<mdsSurface_t>(s, s->ofsEnd);
  }
}

// ---- debug overlays -----------------------------------------------------------

// Lines (or points) of one overlay, through either GL path.
struct lineBatch_t {
  int count = 0;
  int mode = GL_LINES;
  void Point(const vector3_t p, const byte color[4]) {
    if (count + 1 > IMMEDIATE_MAX_VERTEXES) return;
    RB_SetImmediateVertex(count++, p, color);
  }
  void Add(const vector3_t a, const vector3_t b, const byte color[4]) {
    // Tests room for both ends at once, since a lone point would pair up wrongly with the next
    // line. Unlike a flushing batch, a full one ignores further lines.
    if (count + 2 > IMMEDIATE_MAX_VERTEXES) return;
    Point(a, color);
    Point(b, color);
  }
  void Draw(float width) {
    RB_DrawImmediateColored(mode, count, width);
    count = 0;
  }
};

// Alpha 89 is about 0.35, and the label line is added to the screen after scaling by it, so red
// contributes about 89 and green about 36.
const byte labelColor[4] = {255, 102, 12, 89};

// A blended line from p to its label point and the label text.
void DrawLabel(const vector3_t p, const vector3_t label, const char *text) {
  GL_State(GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE);
  glEnable(GL_BLEND);
  lineBatch_t line;
  line.Add(p, label, labelColor);
  line.Draw(1);
  glDisable(GL_BLEND);
  R_DebugText(label, 1, 1, 1, text, 0);
}

// r_bonesDebug 8: bone names at points spread out from the model.
void DrawBoneLabels(const skelState_t &s, const int32_t *refs, int numRefs, const mdsBoneInfo_t *info, int numBones) {
  // Squeezes depth to the nearest value so the labels show through the model; the full range is
  // restored after the loop.
  glDepthRange(0, 0);
  for (int i = 0; i < numRefs; i++) {
    // The references come from the mesh and the bone count from the animation, so a reference past
    // the end is skipped.
    if (refs[i] >= numBones) continue;
    const float *t = s.bones[refs[i]].translation;
    // Pushes labels away from the vertical axis and from height 32: a bone at (5, 0, 40) gets its
    // label at (30, 0, 56).
    const vector3_t label = {6 * t[0], 6 * t[1], 3 * (t[2] - 32) + 32};
    DrawLabel(t, label, info[refs[i]].name);
  }
  glDepthRange(0, 1);
}

// r_bonesDebug 9: every tag of the mesh with its axes and name.
void DrawMDMTags(const mdmHeader_t *h, const refEntity_t &e) {
  static const byte axisColors[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  glDepthRange(0, 0);
  GL_Bind(tr.whiteImage);
  const mdmTag_t *tag = R_At<mdmTag_t>(h, h->ofsTags);
  for (int i = 0; i < h->numTags; i++, tag = R_At<mdmTag_t>(tag, tag->ofsEnd)) {
    orientation_t o;
    if (R_GetMDMTag(&o, h, i, &e, tag->name) < 0) continue;
    lineBatch_t axes;
    for (int j = 0; j < 3; j++) {
      vector3_t end;
      Vec3_MA(o.origin, 5, o.axis[j], end);
      axes.Add(o.origin, end, axisColors[j]);
    }
    axes.Draw(2);
    // A milder spread than for bones: a tag at (10, 4, 40) is labelled at (20, 8, 44).
    const vector3_t label = {2 * o.origin[0], 2 * o.origin[1], 1.5f * (o.origin[2] - 32) + 32};
    DrawLabel(o.origin, label, tag->name);
  }
  glDepthRange(0, 1);
}

// r_bonesDebug 6 and 7: rendered vertices of more than one weight.
void DrawWeightPoints(const mdsSurface_t *s, int n, int base) {
  static const byte colors[3][4] = {{102, 102, 0, 255}, {204, 102, 0, 255}, {255, 102, 0, 255}};
  GL_Bind(tr.whiteImage);
  lineBatch_t points;
  points.mode = GL_POINTS;
  // Vertices vary in length with their weight count, so they have to be walked from the first one.
  // The step uses the MDM head, which makes this unfit for MDS surfaces. The positions come from
  // tess and must already be skinned.
  const byte *v = R_At<byte>(s, s->ofsVerts);
  for (int j = 0; j < n; j++) {
    const int weights = reinterpret_cast<const mdmVertex_t *>(v)->numWeights;
    if (weights > 1) points.Point(tess.xyz[base + j], colors[weights == 2 ? 0 : weights == 3 ? 1 : 2]);
    v += sizeof(mdmVertex_t) + weights * sizeof(mdsWeight_t);
  }
  points.Draw(5);
}

void DrawBoneAxes(const skelState_t &s, const int32_t *refs, int numRefs, const mdsBoneInfo_t *info, int numBones,
                  float length, float parentWidth, bool axesToo = true) {
  static const byte axisColors[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  static const byte grey[4] = {153, 153, 153, 255};
  GL_Bind(tr.whiteImage);
  for (int i = 0; i < numRefs; i++) {
    if (refs[i] >= numBones) continue;
    const skelBone_t &bone = s.bones[refs[i]];
    lineBatch_t axes;
    // Without axesToo the loop adds nothing and only the lines to the parents remain.
    for (int j = 0; j < 3 && axesToo; j++) {
      vector3_t end;
      Vec3_MA(bone.translation, length, bone.axis[j], end);
      axes.Add(bone.translation, end, axisColors[j]);
    }
    axes.Draw(1);
    const int parent = info[refs[i]].parent;
    // A parent that was not evaluated for this entity may hold a position from another one, so no
    // line is drawn to it.
    if (parent >= 0 && s.valid[parent]) {
      lineBatch_t line;
      line.Add(bone.translation, s.bones[parent].translation, grey);
      line.Draw(parentWidth);
    }
  }
}

void DrawWireframe(int firstIndex, int lastIndex) {
  static const byte blue[4] = {0, 0, 204, 255};
  GL_Bind(tr.whiteImage);
  lineBatch_t lines;
  // Takes two points per side, so six per triangle, and reads tess before FinishDebug takes the
  // surface back out.
  for (int i = firstIndex; i + 2 < lastIndex; i += 3) {
    const float *a = tess.xyz[tess.indexes[i]], *b = tess.xyz[tess.indexes[i + 1]], *c = tess.xyz[tess.indexes[i + 2]];
    lines.Add(a, b, blue);
    lines.Add(b, c, blue);
    lines.Add(c, a, blue);
  }
  lines.Draw(1);
}

// ---- tessellation ----------------------------------------------------------------

// Appends the kept triangles and skinned vertices of a surface whose vertex
// heads are vertexHead bytes; returns the indexes emitted.
int EmitSkinned(const mdsSurface_t *s, int n, int vertexHead, const skelState_t &state) {
  // Asks for room for the full surface even if fewer vertices are kept. The base is read after
  // this call, so it stays right should the call empty the batch.
  RB_CheckOverflow(s->numVerts, 3 * s->numTriangles);
  const int base = tess.numVertexes;
  const int firstIndex = tess.numIndexes;
  tess.numVertexes += n;
  const int32_t *tris = R_At<int32_t>(s, s->ofsTriangles);
  // With every vertex kept no collapse is needed and the triangles are copied with the base added.
  if (n == s->numVerts) {
    for (int i = 0; i < 3 * s->numTriangles; i++) tess.indexes[tess.numIndexes++] = tris[i] + base;
  } else if (n > 0) {
    int collapse[MD3_MAX_VERTS];
    const int32_t *map = R_At<int32_t>(s, s->ofsCollapseMap);
    // Follows the map down to a kept vertex in one pass, which needs map[j] to be less than j.
    // With n = 3, map[3] = 1 and map[4] = 3, vertex 3 becomes 1 and vertex 4 takes the result of
    // 3, also 1. At least vertex 0 must be kept, hence the n > 0 test.
    for (int j = 0; j < s->numVerts; j++) collapse[j] = j < n ? j : collapse[map[j]];
    for (int i = 0; i < s->numTriangles; i++) {
      const int a = collapse[tris[3 * i]], b = collapse[tris[3 * i + 1]], c = collapse[tris[3 * i + 2]];
      // Two corners that collapsed onto one vertex leave no area, so the triangle is left out.
      if (a == b || b == c || a == c) continue;
      tess.indexes[tess.numIndexes++] = a + base;
      tess.indexes[tess.numIndexes++] = b + base;
      tess.indexes[tess.numIndexes++] = c + base;
    }
  }
  const byte *v = R_At<byte>(s, s->ofsVerts);
  for (int j = 0; j < n; j++) {
    // Both formats are read through the MDM head, so the MDS head must have the normal, texture
    // coordinates and weight count in the same places. vertexHead then finds the weights behind
    // the real head.
    const mdmVertex_t *head = reinterpret_cast<const mdmVertex_t *>(v);
    const mdsWeight_t *w = reinterpret_cast<const mdsWeight_t *>(v + vertexHead);
    float *xyz = tess.xyz[base + j];
    Vec3_Clear(xyz);
    // Each weight has its own offset in the space of its bone. Two bones that place the vertex at
    // x = 8 and x = 12 with weights 0.75 and 0.25 give 6 + 3 = 9. Weights are not rescaled here,
    // so they need to add up to 1.
    for (int k = 0; k < head->numWeights; k++) {
      const skelBone_t &bone = state.bones[w[k].boneIndex];
      for (int c = 0; c < 3; c++) {
        xyz[c] += w[k].boneWeight * (Vec3_Dot(bone.axis[c], w[k].offset) + bone.translation[c]);
      }
    }
    float *normal = tess.normal[base + j];
    // The normal follows the first bone alone and is not blended. A vertex without weights stays
    // at the model origin and keeps its stored normal.
    if (head->numWeights > 0) {
      const skelBone_t &bone = state.bones[w[0].boneIndex];
      for (int c = 0; c < 3; c++) normal[c] = Vec3_Dot(bone.axis[c], head->normal);
    } else {
      Vec3_Copy(head->normal, normal);
    }
    tess.texCoords[base + j][0] = head->texCoords[0];
    tess.texCoords[base + j][1] = head->texCoords[1];
    v += vertexHead + head->numWeights * sizeof(mdsWeight_t);
  }
  return tess.numIndexes - firstIndex;
}

// Statistics, wireframe and the hidden model of r_bonesDebug 2 and more.
void FinishDebug(skelState_t &state, const mdsSurface_t *s, int n, int firstIndex, int emitted, int oldVerts,
                 int oldIndexes, bool wireframe) {
  const int debug = r_bonesDebug->integer;
  if (wireframe) DrawWireframe(firstIndex, firstIndex + emitted);
  if (debug == 3) {
    ri.Printf(PRINT_ALL, "Lod %.2f  verts %4d/%4d  tris %4d/%4d  (%.2f%%)\n", state.lodFraction, n, s->numVerts,
              emitted / 3, s->numTriangles, s->numTriangles ? (emitted * 100.0f / 3) / s->numTriangles : 0.0f);
  }
  // Sums over the surfaces of an entity; R_SkelResetCache prints and clears them when the next
  // entity record arrives.
  if (debug == 4) {
    state.totalRenderedVerts += n;
    state.totalRenderedTris += emitted / 3;
    state.totalVerts += s->numVerts;
    state.totalTris += s->numTriangles;
  }
  // Restoring the counts hides the surface, so this comes after the overlays that read its
  // vertices and indexes. Mode 1 leaves the model visible under its bones.
  if (debug >= 2) {
    tess.numVertexes = oldVerts;
    tess.numIndexes = oldIndexes;
  }
}

}  // namespace

// Turns the projected size into a number of vertices to keep, from 0 to numVerts. With 400
// vertices, a minLod of 100, no bias and a scaled size of 0.6, 240 are kept; at 0.1 the 40 are
// raised to 100. Needs backEnd.currentEntity and its view to be set.
int R_SkelLodVertexCount(const mdsSurface_t *s, float lodScale, float lodBias, const mdsFrame_t *frame,
                         skelState_t &state) {
  const refEntity_t &e = backEnd.currentEntity->ref;
  vector3_t centre;
  Vec3_Add(frame->localOrigin, e.origin, centre);
  const float p = R_ProjectedRadiusIn(backEnd.viewParams, centre, frame->radius);
  // A projected radius of 0 is taken as full detail, not as the smallest size.
  float lod = p == 0 ? 1 : p * r_lodscale->value * lodScale;
  if (e.extraFlags & 0x8) lod *= 0.5f;
  if (e.extraFlags & 0x20) lod *= 0.8f;
  lod -= 0.25f * r_lodbias->value + lodBias;
  if (lod < 0) lod = 0;
  if (lod > 1) lod = 1;
  state.lodFraction = lod;
  int n;
  if (e.extraFlags & 0x20) {
    // Entities with flag 0x20 use a floor of 0.35 of the vertices in place of minLod: 400 vertices
    // never go below 140.
    if (lod < 0.35f) lod = state.lodFraction = 0.35f;
    n = Math_FloatToInt(s->numVerts * lod);
  } else {
    n = Math_FloatToInt(s->numVerts * lod);
    if (n < s->minLod) n = s->minLod;
  }
  // minLod may exceed the vertex count of a small surface, so the cap comes after it.
  if (n > s->numVerts) n = s->numVerts;
  if (n < 0) n = 0;
  return n;
}

void R_AddMDSSurfaces(sceneEntity_t *ent) {
  refEntity_t &e = ent->ref;
  const model_t *mod = R_ModelForHandle(e.hModel);
  if (!mod->data[0]) return;
  mdsHeader_t *h = static_cast<mdsHeader_t *>(mod->data[0]);
  const bool personal = Personal(e);
  const mdsFrame_t *frame = MDSFrame(h, e.frame);
  if (R_CullAnimatedModel(ent, Bounds(frame), Bounds(MDSFrame(h, e.oldframe)), e.frame == e.oldframe) == CULL_OUT) {
    return;
  }
  // A personal model queues nothing, so its lighting is worked out only when cg_shadows is above
  // 1.
  if (!personal || cg_shadows->integer > 1) R_LightModelEntity(ent);
  QueueSkelSurfaces(ent, h, h->numSurfaces, h->ofsSurfaces, FogOfFrame(e, frame), personal);
}

int R_CullMDMEntity(const sceneEntity_t *ent) {
  const refEntity_t &e = ent->ref;
  const mdxHeader_t *frameModel = R_MDXForHandle(e.frameAnimModel);
  const mdxHeader_t *oldModel = R_MDXForHandle(e.oldFrameAnimModel);
  // Without both animations, or with one that has no frames, the entity counts as culled. This is
  // what allows the frame lookups below and in R_AddMDMSurfaces.
  if (!frameModel || !oldModel || frameModel->numFrames < 1 || oldModel->numFrames < 1) return CULL_OUT;
  // Equal frame numbers in two different animations are different poses, so the handles must match
  // too.
  const bool same = e.frame == e.oldframe && e.frameAnimModel == e.oldFrameAnimModel;
  return R_CullAnimatedModel(ent, Bounds(MDXFrame(frameModel, e.frame)), Bounds(MDXFrame(oldModel, e.oldframe)), same);
}

void R_AddMDMSurfaces(sceneEntity_t *ent) {
  refEntity_t &e = ent->ref;
  const model_t *mod = R_ModelForHandle(e.hModel);
  if (!mod->data[0]) return;
  mdmHeader_t *h = static_cast<mdmHeader_t *>(mod->data[0]);
  const bool personal = Personal(e);
  // Has to precede the fog lookup, which reads the animation without testing it.
  if (R_CullMDMEntity(ent) == CULL_OUT) return;
  if (!personal || cg_shadows->integer > 1) R_LightModelEntity(ent);
  const int fog = FogOfFrame(e, MDXFrame(R_MDXForHandle(e.frameAnimModel), e.frame));
  QueueSkelSurfaces(ent, h, h->numSurfaces, h->ofsSurfaces, fog, personal);
}

void RB_TessMDSSurface(void *surface) {
  const mdsSurface_t *s = static_cast<const mdsSurface_t *>(surface);
  const mdsHeader_t *h = R_At<mdsHeader_t>(s, s->ofsHeader);
  const refEntity_t &e = backEnd.currentEntity->ref;
  // Surfaces of one entity share cached bones, so a later surface evaluates just the bones that
  // earlier ones did not need.
  R_EvalMDSBones(h, &e, R_At<int32_t>(s, s->ofsBoneReferences), s->numBoneReferences);
  const int n = R_SkelLodVertexCount(s, h->lodScale, h->lodBias, MDSFrame(h, e.frame), mdsSkel);
  const int oldVerts = tess.numVertexes, oldIndexes = tess.numIndexes;
  const int firstIndex = tess.numIndexes;
  const int emitted = EmitSkinned(s, n, sizeof(mdsVertex_t), mdsSkel);
  const int debug = r_bonesDebug->integer;
  if (debug) {
    if (debug < 3) {
      DrawBoneAxes(mdsSkel, R_At<int32_t>(s, s->ofsBoneReferences), s->numBoneReferences,
                   R_At<mdsBoneInfo_t>(h, h->ofsBones), h->numBones, 5, 2);
    }
    FinishDebug(mdsSkel, s, n, firstIndex, emitted, oldVerts, oldIndexes, debug == 3 || debug == 4);
  }
}

void RB_TessMDMSurface(void *surface) {
  const mdsSurface_t *s = static_cast<const mdsSurface_t *>(surface);
  const mdmHeader_t *h = R_At<mdmHeader_t>(s, s->ofsHeader);
  const refEntity_t &e = backEnd.currentEntity->ref;
  const mdxHeader_t *frameModel = R_MDXForHandle(e.frameAnimModel);
  // Nothing has been added to tess yet, so a failed evaluation leaves the batch as it was.
  if (!R_EvalMDMBones(&e, R_At<int32_t>(s, s->ofsBoneReferences), s->numBoneReferences)) return;
  const int n = R_SkelLodVertexCount(s, h->lodScale, h->lodBias, MDXFrame(frameModel, e.frame), mdmSkel);
  const int debug = r_bonesDebug->integer;
  // Mode 10 evaluates the bones and the detail but emits no geometry.
  if (debug == 10) return;
  const int oldVerts = tess.numVertexes, oldIndexes = tess.numIndexes;
  const int firstIndex = tess.numIndexes;
  const int emitted = EmitSkinned(s, n, sizeof(mdmVertex_t), mdmSkel);
  if (debug) {
    GL_State(0x1100);
    if (debug < 3 || debug == 5 || debug == 8 || debug == 9) {
      DrawBoneAxes(mdmSkel, R_At<int32_t>(s, s->ofsBoneReferences), s->numBoneReferences,
                   R_At<mdsBoneInfo_t>(frameModel, frameModel->ofsBones), frameModel->numBones, debug == 8 ? 1.5f : 5,
                   debug == 8 ? 4 : 2, debug != 9);
    }
    const int32_t *refs = R_At<int32_t>(s, s->ofsBoneReferences);
    const mdsBoneInfo_t *info = R_At<mdsBoneInfo_t>(frameModel, frameModel->ofsBones);
    if (debug == 8) DrawBoneLabels(mdmSkel, refs, s->numBoneReferences, info, frameModel->numBones);
    // Tags belong to the mesh, not to a surface, so they are drawn with its first surface and not
    // repeated for the rest.
    if (debug == 9 && R_At<byte>(h, h->ofsSurfaces) == static_cast<const void *>(s)) DrawMDMTags(h, e);
    if (debug == 6 || debug == 7) DrawWeightPoints(s, n, oldVerts);
    // Modes 3 to 6 add the wireframe, so 6 shows it together with the weight points while 7 shows
    // the points alone.
    FinishDebug(mdmSkel, s, n, firstIndex, emitted, oldVerts, oldIndexes, debug >= 3 && debug <= 6);
  }
}
