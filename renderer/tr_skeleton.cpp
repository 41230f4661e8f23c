// Skeletal evaluation of MDS models: packed bone angles of the entity's
// frames, interpolation towards the old frames, the torso blended in by bone
// weight, bones cached per entity record; and MDS bone tags.
#include <cmath>
#include <cstring>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_import.h"
#include "renderer/tr_model_local.h"
#include "renderer/tr_skeleton_local.h"

// Computes the bones of an entity's pose and keeps them in a skelState_t until a different entity
// record comes in. An evaluation sets the blend factors and the four frames, places bones from
// parent to child without the torso rotation, then turns the torso bones around the torso parent
// in a second pass. rawBones keeps the first result and finalBones the second, so later requests
// for the same entity can reuse both. The R_Skel functions take the state and an evaluator as
// arguments, which lets MDS and MDM share them.
skelState_t mdsSkel;
skelState_t mdmSkel;

namespace {

const float SHORT_TO_DEGREES = 0.0054931640625f;  // 360 / 65536
const float DEGREES_TO_RADIANS = 0.017453292f;

void DecodeAngles(const mdsBoneFrameCompressed_t &c, vector3_t out) {
  // A full turn is 65536 steps, so 16384 becomes 90 degrees.
  for (int k = 0; k < 3; k++) out[k] = c.angles[k] * SHORT_TO_DEGREES;
}

// Direction from the parent bone, in double precision.
void OffsetDirection(const mdsBoneFrameCompressed_t &c, vector3_t out) {
  const double p = c.ofsAngles[0] * SHORT_TO_DEGREES * DEGREES_TO_RADIANS;
  const double y = c.ofsAngles[1] * SHORT_TO_DEGREES * DEGREES_TO_RADIANS;
  out[0] = (float)(cos(p) * cos(y));
  out[1] = (float)(cos(p) * sin(y));
  // Positive pitch points down: a pitch of 90 degrees gives (0, 0, -1). A direction needs no roll,
  // so two angles are enough.
  out[2] = (float)-sin(p);
}

// Moves from the current angle a towards the old angle o the short way round. With a = 10, o = 350
// and back = 0.25 the difference is 20, so the result is 5 and not 95.
float LerpAngle(float a, float o, float back) { return a - back * Angle_Normalize180(a - o); }

void BlendTowards(vector3_t angles, const vector3_t torso, float w) {
  for (int k = 0; k < 3; k++) {
    float d = torso[k] - angles[k];
    // Takes the short way across the wrap: from 170 towards -170 at w = 0.5 the difference -340
    // becomes 20 and the result is 180.
    if (fabsf(d) > 180) d = Angle_Normalize180(d);
    angles[k] += w * d;
  }
}

struct mdsContext_t {
  const mdsHeader_t *header;
  const mdsBoneInfo_t *info;
};

void EvalMDSBone(skelState_t &s, const mdsContext_t &c, int b, bool lerp) {
  const mdsBoneInfo_t &info = c.info[b];
  const float w = info.torsoWeight;
  // The flags must be set first, as both the angles here and R_SkelBoneTranslation choose their
  // frames by them.
  R_SkelTorsoFlags(s, w);
  const packedBones_t pb = R_SkelPackedBones(s, b);
  const mdsBoneFrameCompressed_t &cur = *pb.cur, &tor = *pb.tor, &old = *pb.old, &oldTor = *pb.oldTor;
  skelBone_t &bone = s.bones[b];

  vector3_t angles, torso, a, o;
  if (!lerp) {
    if (s.fullTorso) {
      DecodeAngles(tor, angles);
    } else {
      DecodeAngles(cur, angles);
      if (s.isTorso) {
        DecodeAngles(tor, torso);
        BlendTowards(angles, torso, w);
      }
    }
  } else {
    // Legs and torso have separate factors. If just one of them is between frames, the other has a
    // factor of 0 and LerpAngle returns its current angle.
    if (!s.fullTorso) {
      DecodeAngles(cur, a);
      DecodeAngles(old, o);
      for (int k = 0; k < 3; k++) angles[k] = LerpAngle(a[k], o[k], s.backLerp);
    }
    if (s.isTorso || s.fullTorso) {
      DecodeAngles(tor, a);
      DecodeAngles(oldTor, o);
      for (int k = 0; k < 3; k++) torso[k] = LerpAngle(a[k], o[k], s.torsoBackLerp);
      if (s.fullTorso) {
        Vec3_Copy(torso, angles);
      } else {
        BlendTowards(angles, torso, w);
      }
    }
  }
  Angles_ToAxis(angles, bone.axis);

  // Adds the direction to the parent's translation, so the parent must have been evaluated before
  // this bone.
  R_SkelBoneTranslation(s, info, b, lerp, OffsetDirection, [](vector3_t v) { Vec3_Normalize(v); });
  R_SkelBoneDone(s, c.header->torsoParent, b);
}

}  // namespace

// ---- shared by the MDS and MDM evaluation -----------------------------------

void R_SkelTorsoFlags(skelState_t &s, float w) {
  // A bone without torso weight follows the leg frames alone.
  if (w == 0) {
    s.isTorso = s.fullTorso = 0;
    return;
  }
  s.isTorso = 1;
  if (w == 1.0f) s.fullTorso = 1;
}

const mdsBoneFrameCompressed_t &R_SkelPackedBone(const mdsFrame_t *frame, int b) {
  // The packed bones lie directly behind the frame header. The index is not checked here.
  return reinterpret_cast<const mdsBoneFrameCompressed_t *>(frame + 1)[b];
}

packedBones_t R_SkelPackedBones(const skelState_t &s, int b) {
  return {&R_SkelPackedBone(s.frame, b), &R_SkelPackedBone(s.torsoFrame, b), &R_SkelPackedBone(s.oldFrame, b),
          &R_SkelPackedBone(s.oldTorsoFrame, b)};
}

// Places a bone at parentDist from its parent along a direction decoded from the frames; a root
// takes the frame's parentOffset instead. The callbacks let a format supply its own decoding and
// normalizing.
void R_SkelBoneTranslation(skelState_t &s, const mdsBoneInfo_t &info, int b, bool lerp,
                           void (*direction)(const mdsBoneFrameCompressed_t &, vector3_t),
                           void (*normalize)(vector3_t)) {
  const float w = info.torsoWeight;
  const packedBones_t pb = R_SkelPackedBones(s, b);
  const mdsBoneFrameCompressed_t &cur = *pb.cur, &tor = *pb.tor, &old = *pb.old, &oldTor = *pb.oldTor;
  skelBone_t &bone = s.bones[b];
  if (info.parent < 0) {
    if (lerp) {
      Blend(s.frame->parentOffset, s.frontLerp, s.oldFrame->parentOffset, s.backLerp, bone.translation);
    } else {
      Vec3_Copy(s.frame->parentOffset, bone.translation);
    }
  } else {
    vector3_t dir, n, od;
    if (!lerp) {
      direction(s.fullTorso ? tor : cur, dir);
      if (s.isTorso && !s.fullTorso) {
        direction(tor, n);
        Blend(n, w, dir, 1 - w, dir);
        // The mean of two unit directions is shorter than 1, about 0.71 for a right angle at equal
        // weights, and would shorten the bone.
        normalize(dir);
      }
    } else {
      const float f = s.fullTorso ? s.torsoFrontLerp : s.frontLerp;
      direction(s.fullTorso ? tor : cur, n);
      direction(s.fullTorso ? oldTor : old, od);
      Blend(n, f, od, 1 - f, dir);
      normalize(dir);
      // Legs and torso are first blended over time on their own, then with each other by the
      // bone's weight.
      if (s.isTorso && !s.fullTorso) {
        vector3_t td;
        direction(tor, n);
        direction(oldTor, od);
        Blend(n, s.torsoFrontLerp, od, 1 - s.torsoFrontLerp, td);
        normalize(td);
        Blend(dir, 1 - w, td, w, dir);
        normalize(dir);
      }
    }
    Vec3_MA(s.bones[info.parent].translation, info.parentDist, dir, bone.translation);
  }
}

void R_SkelBoneDone(skelState_t &s, int torsoParent, int b) {
  // The torso pass turns bones around this point, so it is recorded as soon as the bone is placed,
  // before any rotation.
  if (b == torsoParent) Vec3_Copy(s.bones[b].translation, s.torsoParentOffset);
  // valid lasts as long as the entity record stays the same, while fresh marks bones evaluated
  // during the current list.
  s.valid[b] = s.fresh[b] = 1;
  s.rawBones[b] = s.bones[b];
}

const mdsFrame_t *R_SkelFrame(const void *header, int ofsFrames, int numBones, int numFrames, int index) {
  if (index < 0 || index >= numFrames) index = 0;
  const int64_t size = sizeof(mdsFrame_t) + (int64_t)numBones * sizeof(mdsBoneFrameCompressed_t);
  return R_At<mdsFrame_t>(header, ofsFrames + index * size);
}

void R_SkelResetCache(skelState_t &s, const refEntity_t *ent, int numBones) {
  memset(s.valid, 0, numBones);
  s.lastEntity = *ent;
  // The totals belong to the previous entity, so they are printed before being cleared.
  if (r_bonesDebug->integer == 4 && s.totalRenderedTris) R_PrintSkelLodLine(s);
  s.totalRenderedVerts = s.totalVerts = s.totalRenderedTris = s.totalTris = 0;
}

void R_SkelSetLerps(skelState_t &s, bool legsSame, float backLerp, bool torsoSame, float torsoBackLerp,
                    const vector3_t upperAxis[3]) {
  // Equal frames need no blending. If both factors are 0, the evaluators skip the old frames
  // entirely.
  s.backLerp = legsSame ? 0 : backLerp;
  s.frontLerp = 1 - s.backLerp;
  s.torsoBackLerp = torsoSame ? 0 : torsoBackLerp;
  s.torsoFrontLerp = 1 - s.torsoBackLerp;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) s.torsoAxis[i][j] = upperAxis[j][i];
}

void R_SkelEvalList(skelState_t &s, const mdsBoneInfo_t *info, int numBones, const int *list, int count,
                    bool tagRule, const skelEvaluator_t &eval) {
  memset(s.fresh, 0, numBones);
  const bool lerp = s.backLerp != 0 || s.torsoBackLerp != 0;
  for (int i = 0; i < count; i++) {
    const int b = list[i];
    if (b < 0 || b >= numBones) continue;
    if (s.valid[b]) {
      // bones may hold the torso-rotated result of an earlier call. Children are placed from
      // unrotated parents, so the raw copy is put back first.
      s.bones[b] = s.rawBones[b];
      continue;
    }
    const int p = info[b].parent;
    // Covers a direct parent that is absent from the list; further ancestors have to come earlier
    // in the list.
    if (p >= 0 && !s.valid[p] && !s.fresh[p]) eval.fn(eval.context, p, lerp);
    eval.fn(eval.context, b, lerp);
  }

  // torso pass
  float lastWeight = 0;
  float m2[16];
  // Runs after the whole list is placed, since rotating a parent sooner would move children that
  // are rotated again themselves.
  for (int i = 0; i < count; i++) {
    const int b = list[i];
    if (b < 0 || b >= numBones) continue;
    const float w = info[b].torsoWeight;
    if (!(w > 0)) continue;
    if (!s.fresh[b]) {
      // A cached bone already went through this pass, so its final result is restored instead of
      // being computed again.
      s.bones[b] = s.finalBones[b];
      continue;
    }
    float a[3][3];
    for (int r = 0; r < 3; r++)
      for (int k = 0; k < 3; k++) a[r][k] = w * s.torsoAxis[r][k] + (r == k ? 1 - w : 0);
    skelBone_t &bone = s.bones[b];
    vector3_t t;
    Vec3_Subtract(bone.translation, s.torsoParentOffset, t);
    if (tagRule && (info[b].flags & BONEFLAG_TAG)) {
      for (int r = 0; r < 3; r++) {
        vector3_t row;
        // The row is overwritten while it is being read, so the dot products use a copy.
        Vec3_Copy(bone.axis[r], row);
        for (int k = 0; k < 3; k++) bone.axis[r][k] = Vec3_Dot(a[k], row);
      }
      for (int k = 0; k < 3; k++) bone.translation[k] = Vec3_Dot(a[k], t) + s.torsoParentOffset[k];
      continue;
    }
    // Neighbouring bones with equal weight reuse the matrix. lastWeight starts at 0, which no bone
    // reaching this point has, so the first one builds it.
    if (w != lastWeight) {
      for (int r = 0; r < 3; r++) {
        for (int k = 0; k < 3; k++) m2[r * 4 + k] = a[r][k];
        m2[r * 4 + 3] = s.torsoParentOffset[r];
      }
      m2[12] = m2[13] = m2[14] = 0;
      m2[15] = 1;
      lastWeight = w;
    }
    float m1[16];
    for (int r = 0; r < 3; r++) {
      for (int k = 0; k < 3; k++) m1[r * 4 + k] = bone.axis[r][k];
      // The translation is relative to the torso parent here; the last column of m2 adds that
      // point back after the rotation.
      m1[r * 4 + 3] = t[r];
    }
    m1[12] = m1[13] = m1[14] = 0;
    m1[15] = 1;
    R_MatrixMulToBone(m2, m1, bone.axis, bone.translation);
  }
  memcpy(s.finalBones, s.bones, sizeof(skelBone_t) * numBones);
}

// Multiplies row-major 4x4 matrices so that right is applied first, and writes the upper three
// rows. The outputs must not overlap the inputs, as they are written while the sums are still
// being read.
void R_MatrixMulToBone(const float left[16], const float right[16], vector3_t rotation[3],
                       vector3_t translation) {
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 4; j++) {
      float sum = 0;
      for (int k = 0; k < 4; k++) sum += left[i * 4 + k] * right[k * 4 + j];
      if (j < 3) {
        rotation[i][j] = sum;
      } else {
        translation[i] = sum;
      }
    }
  }
}

void R_PrintSkelLodLine(const skelState_t &s) {
  ri.Printf(PRINT_ALL, "Lod %.2f  verts %4d/%4d  tris %4d/%4d  (%.2f%%)\n", s.lodFraction, s.totalRenderedVerts,
            s.totalVerts, s.totalRenderedTris, s.totalTris,
            s.totalTris ? 100.0f * s.totalRenderedTris / s.totalTris : 0.0f);
}

void R_AddParentBones_r(int bone, int *list, int *count, const mdsBoneInfo_t *boneInfo) {
  // Recursing before appending puts the root first: for bone 5 with parent 2 and root 0 the list
  // becomes 0, 2, 5. The list's size is not checked, so it must have room for the whole chain.
  if (boneInfo[bone].parent >= 0) R_AddParentBones_r(boneInfo[bone].parent, list, count, boneInfo);
  list[(*count)++] = bone;
}

// ---- MDS ------------------------------------------------------------------

void R_EvalMDSBones(const mdsHeader_t *header, const refEntity_t *ent, const int *boneList, int numBones) {
  skelState_t &s = mdsSkel;
  const int boneCount = header->numBones;
  // Compares the whole record, so any changed field, even the origin, discards the cached bones.
  if (memcmp(ent, &s.lastEntity, sizeof(refEntity_t))) R_SkelResetCache(s, ent, boneCount);
  R_SkelSetLerps(s, ent->oldframe == ent->frame, ent->backLerp, ent->oldUpperFrame == ent->upperFrame,
                 ent->upperBackLerp, ent->upperAxis);
  auto frame = [&](int index) {
    return R_SkelFrame(header, header->ofsFrames, boneCount, header->numFrames, index);
  };
  s.frame = frame(ent->frame);
  s.torsoFrame = frame(ent->upperFrame);
  s.oldFrame = frame(ent->oldframe);
  s.oldTorsoFrame = frame(ent->oldUpperFrame);
  const mdsContext_t c = {header, R_At<mdsBoneInfo_t>(header, header->ofsBones)};
  // A lambda without captures converts to a plain function pointer, so header and bone info travel
  // through the context. It points to a local, which outlives the call below.
  const skelEvaluator_t eval = {[](const void *ctx, int b, bool lerp) {
                                  EvalMDSBone(mdsSkel, *static_cast<const mdsContext_t *>(ctx), b, lerp);
                                },
                                &c};
  R_SkelEvalList(s, c.info, boneCount, boneList, numBones, true, eval);
}

// Returns the index of the first match from startIndex on, so a caller can continue the search
// behind it. Without a match it clears out and returns -1; a negative start also ends there. The
// result is in model space, without the entity's own origin and axes.
int R_GetMDSTag(orientation_t *out, const mdsHeader_t *header, int startIndex, const refEntity_t *ent,
                const char *tagName) {
  const mdsTag_t *tags = R_At<mdsTag_t>(header, header->ofsTags);
  int k = startIndex < 0 ? header->numTags : startIndex;
  for (; k < header->numTags; k++) {
    if (!strcmp(tags[k].name, tagName)) break;
  }
  if (k >= header->numTags) {
    memset(out, 0, sizeof(*out));
    return -1;
  }
  const mdsBoneInfo_t *info = R_At<mdsBoneInfo_t>(header, header->ofsBones);
  const int n = tags[k].boneIndex;
  int list[MDS_MAX_BONES];
  int count = 0;
  // Ancestors go in before the bone itself, the order R_SkelEvalList needs.
  if (info[n].parent >= 0) R_AddParentBones_r(info[n].parent, list, &count, info);
  list[count++] = n;
  R_EvalMDSBones(header, ent, list, count);
  Vec3_Copy(mdsSkel.bones[n].translation, out->origin);
  for (int r = 0; r < 3; r++) Vec3_Copy(mdsSkel.bones[n].axis[r], out->axis[r]);
  return k;
}
