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
