// Skeletal evaluation of MDM meshes animated by up to four MDX files (legs,
// old legs, torso, old torso): the MDS scheme on 16-bit angles with the sine
// table; and MDM tags, which sit at an offset from their bone.
#include <cstring>
#include <initializer_list>

#include "core/mathlib.h"
#include "renderer/tr_model_local.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_skeleton_local.h"

namespace {

// Turns the animation state of an entity into posed bones held in the shared mdmSkel, and places
// tags on those bones. R_EvalMDMBones checks the four animation files, resets the bone cache when
// the entity's key has changed, sets lerps and frames, and then hands EvalMDMBone to
// R_SkelEvalList as a callback. EvalMDMBone builds the rotation of one bone and leaves translation
// and bookkeeping to the shared steps. R_GetMDMTag takes the same path for the tag's own bone list
// before it reads mdmSkel.bones.
float Sin16(int s) { return tr_sinTable[(s >> 4) & FUNCTABLE_MASK]; }
// Reads the sine table a quarter turn ahead; the mask wraps the sum, so angles near the end of the
// table need no special case.
float Cos16(int s) { return tr_sinTable[((s >> 4) + FUNCTABLE_SIZE / 4) & FUNCTABLE_MASK]; }

// Gives the unit direction for a pitch and yaw pair, the same vector AxisFrom16 puts in axis[0]
// for those angles.
void OffsetDirection16(const mdsBoneFrameCompressed_t &c, vector3_t out) {
  const float cp = Cos16(c.ofsAngles[0]);
  out[0] = cp * Cos16(c.ofsAngles[1]);
  out[1] = cp * Sin16(c.ofsAngles[1]);
  out[2] = -Sin16(c.ofsAngles[0]);
}

// Wraps a difference of 16-bit angles into -32768..32767, so a blend turns the short way round.
int Signed16(int v) { return (int16_t)(uint16_t)(v & 0xffff); }

// Weights come from the files: NaN gives 0, out-of-range values saturate.
int Lerp16(int n, int o, float back) { return Math_FloatToInt(n - Signed16(n - o) * back); }

// Takes pitch, yaw and roll in that order; three zero angles give the identity. The result may
// come from angles outside 16 bits, since Sin16 and Cos16 mask the table index.
void AxisFrom16(const int a[3], vector3_t axis[3]) {
  const float sp = Sin16(a[0]), cp = Cos16(a[0]);
  const float sy = Sin16(a[1]), cy = Cos16(a[1]);
  const float sr = Sin16(a[2]), cr = Cos16(a[2]);
  Vec3_Set(axis[0], cp * cy, cp * sy, -sp);
  Vec3_Set(axis[1], sr * sp * cy - cr * sy, sr * sp * sy + cr * cy, sr * cp);
  Vec3_Set(axis[2], cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp);
}

// Travels through the untyped context pointer of skelEvaluator_t to EvalMDMBone.
struct mdmContext_t {
  const mdsBoneInfo_t *info;
  int torsoParent;
};

// Without lerp the angles are blended as float degrees, with lerp as 16-bit integers. The torso
// flags must be set first, because both branches choose their source frames by them.
void EvalMDMBone(skelState_t &s, const mdmContext_t &c, int b, bool lerp) {
  const mdsBoneInfo_t &info = c.info[b];
  const float w = info.torsoWeight;
  R_SkelTorsoFlags(s, w);
  const packedBones_t pb = R_SkelPackedBones(s, b);
  const mdsBoneFrameCompressed_t &cur = *pb.cur, &tor = *pb.tor, &old = *pb.old, &oldTor = *pb.oldTor;
  skelBone_t &bone = s.bones[b];

  if (!lerp) {
    vector3_t angles, torso;
    const mdsBoneFrameCompressed_t &src = s.fullTorso ? tor : cur;
    // The factor is 360 / 65536, which turns a 16-bit angle into degrees.
    for (int k = 0; k < 3; k++) angles[k] = src.angles[k] * 0.0054931640625f;
    if (s.isTorso && !s.fullTorso) {
      for (int k = 0; k < 3; k++) torso[k] = tor.angles[k] * 0.0054931640625f;
      for (int k = 0; k < 3; k++) {
        float d = torso[k] - angles[k];
        // Keeps the torso blend on the short arc: legs at 350 and torso at 10 differ by -340,
        // which becomes 20, so w = 0.5 gives 360 rather than 180.
        if (d > 180 || d < -180) d = Angle_Normalize180(d);
        angles[k] += w * d;
      }
    }
    Angles_ToAxis(angles, bone.axis);
  } else {
    int a[3];
    for (int k = 0; k < 3; k++) {
      // A full-torso bone takes nothing from the legs frames, so their lerp is skipped.
      if (s.fullTorso) {
        a[k] = Lerp16(tor.angles[k], oldTor.angles[k], s.torsoBackLerp);
        continue;
      }
      a[k] = Lerp16(cur.angles[k], old.angles[k], s.backLerp);
      if (s.isTorso) {
        const int t = Lerp16(tor.angles[k], oldTor.angles[k], s.torsoBackLerp);
        // Legs and torso are each lerped in time first, then mixed by weight; the difference is
        // wrapped again because the two results can lie on either side of the 16-bit seam.
        a[k] = Math_FloatToInt(Signed16(t - a[k]) * w + a[k]);
      }
    }
    AxisFrom16(a, bone.axis);
  }

  R_SkelBoneTranslation(s, info, b, lerp, OffsetDirection16, Vec3_NormalizeFast);
  R_SkelBoneDone(s, c.torsoParent, b);
}

// Floats are compared exactly and upperAxis by its bytes, so a tiny change or a NaN simply counts
// as a new key.
bool SameCacheKey(const refEntity_t &a, const refEntity_t &b) {
  return a.hModel == b.hModel && a.frame == b.frame && a.oldframe == b.oldframe &&
         a.frameAnimModel == b.frameAnimModel && a.oldFrameAnimModel == b.oldFrameAnimModel &&
         a.backLerp == b.backLerp && a.upperFrame == b.upperFrame && a.oldUpperFrame == b.oldUpperFrame &&
         a.upperAnimModel == b.upperAnimModel && a.oldUpperAnimModel == b.oldUpperAnimModel &&
         a.upperBackLerp == b.upperBackLerp && a.extraFlags == b.extraFlags &&
         !memcmp(a.upperAxis, b.upperAxis, sizeof(a.upperAxis));
}

// Needs at least one frame in the file, since a bad index falls back to frame 0; R_EvalMDMBones
// checks that beforehand.
const mdsFrame_t *FrameOf(const mdxHeader_t *h, int index) {
  return R_SkelFrame(h, h->ofsFrames, h->numBones, h->numFrames, index);
}

}  // namespace

// Returns 0 before touching mdmSkel when an animation is missing or does not fit, so the bones
// then still hold the previous result.
int R_EvalMDMBones(const refEntity_t *ent, const int *boneList, int numBones) {
  const mdxHeader_t *frameModel = R_MDXForHandle(ent->frameAnimModel);
  const mdxHeader_t *oldModel = R_MDXForHandle(ent->oldFrameAnimModel);
  const mdxHeader_t *torsoModel = R_MDXForHandle(ent->upperAnimModel);
  const mdxHeader_t *oldTorsoModel = R_MDXForHandle(ent->oldUpperAnimModel);
  if (!frameModel || !oldModel || !torsoModel || !oldTorsoModel) return 0;
  // the four animations must move one skeleton, and have frames to read
  const int boneCount = frameModel->numBones;
  for (const mdxHeader_t *m : {frameModel, oldModel, torsoModel, oldTorsoModel}) {
    if (m->numBones != boneCount || m->numFrames < 1) return 0;
  }
  skelState_t &s = mdmSkel;
  if (!SameCacheKey(*ent, s.lastEntity)) R_SkelResetCache(s, ent, boneCount);
  R_SkelSetLerps(s, ent->frame == ent->oldframe && ent->frameAnimModel == ent->oldFrameAnimModel, ent->backLerp,
                 ent->upperFrame == ent->oldUpperFrame && ent->upperAnimModel == ent->oldUpperAnimModel,
                 ent->upperBackLerp, ent->upperAxis);
  s.frame = FrameOf(frameModel, ent->frame);
  s.torsoFrame = FrameOf(torsoModel, ent->upperFrame);
  s.oldFrame = FrameOf(oldModel, ent->oldframe);
  s.oldTorsoFrame = FrameOf(oldTorsoModel, ent->oldUpperFrame);
  const mdmContext_t c = {R_At<mdsBoneInfo_t>(frameModel, frameModel->ofsBones), frameModel->torsoParent};
  // The lambda captures nothing so that it converts to a plain function pointer; the context is a
  // local and is valid only until this function returns.
  const skelEvaluator_t eval = {[](const void *ctx, int b, bool lerp) {
                                  EvalMDMBone(mdmSkel, *static_cast<const mdmContext_t *>(ctx), b, lerp);
                                },
                                &c};
  R_SkelEvalList(s, c.info, boneCount, boneList, numBones, false, eval);
  return 1;
}

int R_GetMDMTag(orientation_t *out, const mdmHeader_t *header, int startIndex, const refEntity_t *ent,
                const char *tagName) {
  // A startIndex equal to numTags is accepted and ends in the not-found branch below, so a caller
  // can resume a search one past the last hit.
  if (startIndex < 0 || startIndex > header->numTags) {
    memset(out, 0, sizeof(*out));
    return -1;
  }
  const mdmTag_t *tag = R_At<mdmTag_t>(header, header->ofsTags);
  // Tags vary in size and ofsEnd counts from the tag itself, so reaching an index means walking
  // the chain.
  for (int i = 0; i < startIndex; i++) tag = R_At<mdmTag_t>(tag, tag->ofsEnd);
  int k = startIndex;
  for (; k < header->numTags; k++, tag = R_At<mdmTag_t>(tag, tag->ofsEnd)) {
    if (!strcmp(tag->name, tagName)) break;
  }
  if (k >= header->numTags) {
    memset(out, 0, sizeof(*out));
    return -1;
  }
  R_EvalMDMBones(ent, R_At<int32_t>(tag, tag->ofsBoneReferences), tag->numBoneReferences);
  const skelBone_t &bone = mdmSkel.bones[tag->boneIndex];
  for (int i = 0; i < 3; i++) {
    // The offset is turned by the bone rows and then moved: identity rows, offset (1, 0, 2) and
    // translation (0, 0, 40) give (1, 0, 42).
    out->origin[i] = Vec3_Dot(bone.axis[i], tag->offset) + bone.translation[i];
  }
  for (int j = 0; j < 3; j++) {
    // Turns each tag axis by the same rows as the offset, so the tag keeps its own orientation
    // relative to the bone.
    for (int i = 0; i < 3; i++) out->axis[j][i] = Vec3_Dot(bone.axis[i], tag->axis[j]);
  }
  return k;
}
