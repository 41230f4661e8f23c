// Looping sounds: re-added by the client game every frame, merged by sound
// and phase into at most 96 loop channels.
#include "sound/snd_local.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/mathlib.h"
#include "platform/sys.h"

#include <cstring>

namespace {

// Gathers the frame's looping sounds and turns them into channels for the mixer. The add functions
// append records to snd.loopSounds, and S_AddLoopSounds then rebuilds the channel list from the
// active ones, summing the side volumes of records that share a sound and a start offset. The
// per-frame clear only deactivates records, so the next add into a slot can still read the Doppler
// scale left there. Volumes are limited to 0..65535 both before and after the master volume is
// applied.
int S_LoopVolume(int volume) {
  if (volume < 0) volume = 0;
  if (volume > 65535) volume = 65535;
  // A master volume above 1 cannot lift a loop beyond the 16-bit range.
  float v = (float)volume * snd.volCurrent;
  // Written as a negated test so that a NaN also ends as 0.
  if (!(v > 0.0f)) return 0;
  return v > 65535.0f ? 65535 : (int)v;
}

// Loads the sound when needed; a sound of length 0 cannot loop.
void S_PrepareLoopSound(sfx_t *sfx) {
  if (!sfx->inMemory) S_LoadSoundData(sfx);
  // The start offset is taken modulo this length, so zero must be stopped here.
  if (!sfx->soundLength) Com_RaiseError(ERRK_DROP, "%s has length 0", sfx->soundName);
}

// Spatialised and scaled volumes of one loop record.
void S_LoopSideVolumes(const loopSound_t *loop, int *left, int *right) {
  int l, r;
  // A loop volume of 256 leaves the spatialised value unchanged: a side of 90 stays 90, and
  // becomes 180 at volume 512.
  S_Spatialize(loop->origin, 90, &l, &r, loop->range, 0);
  *left = (int)((float)(l * loop->vol) * (1.0 / 256.0));
  *right = (int)((float)(r * loop->vol) * (1.0 / 256.0));
}

}  // namespace

void S_AddLoopingSound(const vector3_t origin, const vector3_t velocity, int range, sfxHandle_t sfxHandle,
                       int volume, int startTime) {
  if (!snd.started || snd.muted || CL_ConnectionState() != SND_CLS_ACTIVE) return;
  if (snd.numLoopSounds >= SND_MAX_LOOPSOUNDS || volume == 0) return;
  if (sfxHandle < 0 || sfxHandle >= snd.numSfx) {
    Com_RaiseError(ERRK_DROP, "S_AddLoopingSound: handle %i out of range", sfxHandle);
  }
  sfx_t *sfx = &snd_sfx[sfxHandle];
  S_PrepareLoopSound(sfx);
  loopSound_t *loop = &snd.loopSounds[snd.numLoopSounds];
  // Start times that differ by whole lengths get the same phase and can merge: 50000 in a sound of
  // 22050 samples gives 5900.
  loop->startOffset = startTime % sfx->soundLength;
  Vec3_Copy(origin, loop->origin);
  Vec3_Copy(velocity, loop->velocity);
  loop->active = 1;
  loop->doppler = 0;
  // Must be read before the next line resets it, since it may become this frame's old scale.
  float oldScale = loop->dopplerScale;
  loop->dopplerScale = loop->oldDopplerScale = 1.0f;
  loop->sfx = sfx;
  loop->range = range ? (float)range : (float)SND_DEFAULT_RANGE;
  loop->vol = S_LoopVolume(volume);
  if (s_doppler->integer && Vec3_LengthSquared(velocity) > 0.0f) {
    const float *listener = S_EntityPosition(snd.listenerNumber);
    vector3_t out;
    Vec3_Add(origin, velocity, out);
    // Without a listener position both distances are 0, which leads to scale 1 and no Doppler.
    float d1 = listener ? Vec3_DistanceSquared(listener, origin) : 0.0f;
    float d2 = listener ? Vec3_DistanceSquared(listener, out) : 0.0f;
    loop->doppler = 1;
    // The old scale carries over only if this slot was last filled in the previous frame.
    // Continuity belongs to the slot, not to the sound.
    loop->oldDopplerScale = loop->framenum + 1 == CL_FrameCount() ? oldScale : 1.0f;
    // A source at the listener's own position has no direction to shift by.
    loop->dopplerScale = d1 > 0.0f ? d2 / (d1 * 100.0f) : 1.0f;
    // The distances are squared, so moving from 10 to 200 units away gives 40000 / (100 * 100) = 4
    // and keeps Doppler on. A ratio of 1 or less turns it off.
    if (loop->dopplerScale <= 1.0f) loop->doppler = 0;
  }
  loop->framenum = CL_FrameCount();
  snd.numLoopSounds++;
}

// Differs from S_AddLoopingSound in that it ignores the connection state, reports a bad handle
// without raising an error, and never applies Doppler.
void S_AddRealLoopingSound(const vector3_t origin, const vector3_t velocity, int range, sfxHandle_t sfxHandle,
                           int volume) {
  if (!snd.started || snd.muted) return;
  if (snd.numLoopSounds >= SND_MAX_LOOPSOUNDS || volume == 0) return;
  if (sfxHandle < 0 || sfxHandle >= snd.numSfx) {
    Com_Print("^3S_AddRealLoopingSound: handle %i out of range\n", sfxHandle);
    return;
  }
  sfx_t *sfx = &snd_sfx[sfxHandle];
  S_PrepareLoopSound(sfx);
  loopSound_t *loop = &snd.loopSounds[snd.numLoopSounds];
  Vec3_Copy(origin, loop->origin);
  Vec3_Copy(velocity, loop->velocity);
  loop->sfx = sfx;
  loop->active = 1;
  loop->doppler = 0;
  loop->range = range ? (float)range : (float)SND_DEFAULT_RANGE;
  loop->vol = S_LoopVolume(volume);
  snd.numLoopSounds++;
}

void S_ClearLoopingSounds(void) {
  for (int i = 0; i < snd.numLoopSounds; i++) snd.loopSounds[i].active = 0;
  snd.numLoopSounds = 0;
  snd.numLoopChannels = 0;
}

// Unlike the per-frame clear, this wipes the records themselves, including their Doppler history
// and merge marks.
void S_ClearLoops(void) {
  memset(snd.loopSounds, 0, sizeof(snd.loopSounds));
  memset(snd.loopChannels, 0, sizeof(snd.loopChannels));
  snd.numLoopSounds = 0;
  snd.numLoopChannels = 0;
}

void S_AddLoopSounds(void) {
  if (!snd.started || snd.muted) return;
  snd.numLoopChannels = 0;
  int now = Sys_Milliseconds();
  // A new number makes every merge mark from earlier calls stale without a pass to reset them.
  snd.loopFrame++;
  for (int i = 0; i < SND_MAX_LOOPSOUNDS; i++) {
    loopSound_t *loop = &snd.loopSounds[i];
    if (!loop->active || loop->mergeFrame == snd.loopFrame) continue;
    int left, right;
    S_LoopSideVolumes(loop, &left, &right);
    loop->sfx->lastTimeUsed = now;
    for (int j = i + 1; j < SND_MAX_LOOPSOUNDS; j++) {
      loopSound_t *other = &snd.loopSounds[j];
      // A Doppler record is never folded into an earlier one, because a channel carries a single
      // scale.
      if (!other->active || other->doppler || other->sfx != loop->sfx ||
          other->startOffset != loop->startOffset) {
        continue;
      }
      other->mergeFrame = snd.loopFrame;
      int l, r;
      S_LoopSideVolumes(other, &l, &r);
      left += l;
      right += r;
      other->sfx->lastTimeUsed = now;
    }
    // Inaudible loops take no channel, leaving the limited slots to those that can be heard.
    if (left == 0 && right == 0) continue;
    channel_t *ch = &snd.loopChannels[snd.numLoopChannels];
    // Merged sums can pass the channel range: two sides of 180 make 360, stored as 255.
    ch->leftvol = left > 255 ? 255 : left;
    ch->rightvol = right > 255 ? 255 : right;
    ch->master_vol = 127;
    ch->thesfx = loop->sfx;
    ch->doppler = loop->doppler;
    ch->dopplerScale = loop->dopplerScale;
    ch->oldDopplerScale = loop->oldDopplerScale;
    ch->startSample = loop->startOffset;
    // Stops once the table is full, which keeps the index in bounds; records later in the list get
    // no channel this time.
    if (++snd.numLoopChannels == SND_MAX_LOOP_CHANNELS) return;
  }
}
