// Steps the MDS and MDM bone evaluation share.
#pragma once

#include "renderer/tr_model.h"

struct skelEvaluator_t {
  void (*fn)(const void *context, int bone, bool lerp);
  const void *context;
};

// The is-torso and full-torso flags for a bone of torso weight w.
void R_SkelTorsoFlags(skelState_t &s, float w);
const mdsBoneFrameCompressed_t &R_SkelPackedBone(const mdsFrame_t *frame, int b);
// Bone b in the current, torso, old and old torso frames.
struct packedBones_t {
  const mdsBoneFrameCompressed_t *cur, *tor, *old, *oldTor;
};
packedBones_t R_SkelPackedBones(const skelState_t &s, int b);
// out = a wa + b wb
inline void Blend(const vector3_t a, float wa, const vector3_t b, float wb, vector3_t out) {
  for (int k = 0; k < 3; k++) out[k] = a[k] * wa + b[k] * wb;
}
// Translation of bone b: the parent offset for a root, else the blended
// direction from the parent (direction and normalize as the file kind reads them).
void R_SkelBoneTranslation(skelState_t &s, const mdsBoneInfo_t &info, int b, bool lerp,
                           void (*direction)(const mdsBoneFrameCompressed_t &, vector3_t),
                           void (*normalize)(vector3_t));
// Marks bone b evaluated and keeps its pre-torso copy.
void R_SkelBoneDone(skelState_t &s, int torsoParent, int b);
// Frame index of a file's frames; an index outside the frames reads frame 0.
const mdsFrame_t *R_SkelFrame(const void *header, int ofsFrames, int numBones, int numFrames, int index);
void R_SkelResetCache(skelState_t &s, const refEntity_t *ent, int numBones);
void R_SkelSetLerps(skelState_t &s, bool legsSame, float backLerp, bool torsoSame, float torsoBackLerp,
                    const vector3_t upperAxis[3]);
// Evaluates the listed bones (parents on demand) and runs the torso pass;
// tagRule: tag bones turn their rows, not their matrix.
void R_SkelEvalList(skelState_t &s, const mdsBoneInfo_t *info, int numBones, const int *list, int count,
                    bool tagRule, const skelEvaluator_t &eval);
