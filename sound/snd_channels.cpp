// One-shot sounds on 96 channels: replacement, reuse and stealing, and the
// spatialisation against the listener that loops and streams share.
#include "sound/snd_local.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/mathlib.h"
#include "platform/sys.h"

#include <cmath>
#include <cstring>

// Plays one-shot sounds on a fixed set of channels and works out the left and right volume of
// each. A start replaces or reuses a channel of the same entity and entchannel, else takes a free
// one, else steals, and drops the sound if that fails too. It then waits until S_ScanChannelStarts
// stamps it with the painted time; later scans free it once its length has passed. A set thesfx
// marks a channel as in use. S_ChannelSetup has to build the free list before the first start.
void S_ChannelSetup(void) {
  memset(snd.channels, 0, sizeof(snd.channels));
  channel_t *p = snd.channels;
  channel_t *q = p + SND_MAX_CHANNELS;
  while (--q > p) q->next = q - 1;
  q->next = nullptr;
  // The list runs from the last channel down to channel 0, which is its tail.
  snd.freeHead = p + SND_MAX_CHANNELS - 1;
  snd.freeTail = p;
  Com_DevPrint("Channel memory manager started\n");
}

void S_ChannelFree(channel_t *ch) {
  // entnum and allocTime keep their old values, so S_StealChannel can still pick a channel that is
  // already free.
  ch->thesfx = nullptr;
  ch->ready = 0;
  // A channel still in the list (taken by stealing) is not linked twice.
  for (channel_t *c = snd.freeHead; c; c = c->next) {
    if (c == ch) return;
  }
  // Freed channels join at the tail and are taken from the head, so the one idle longest is used
  // first.
  if (snd.freeTail) snd.freeTail->next = ch;
  snd.freeTail = ch;
  ch->next = nullptr;
  if (!snd.freeHead) snd.freeHead = ch;
}

namespace {

channel_t *S_ChannelMalloc(void) {
  // The last free channel is never handed out, so the list keeps a valid head and tail. From then
  // on new sounds depend on stealing.
  if (!snd.freeHead || !snd.freeHead->next) return nullptr;
  channel_t *v = snd.freeHead;
  snd.freeHead = v->next;
  v->allocTime = Sys_Milliseconds();
  v->next = nullptr;
  return v;
}

// Takes a channel out of the free list when stealing picked one that was in it.
void S_ChannelUnlink(channel_t *ch) {
  channel_t *prev = nullptr;
  for (channel_t *c = snd.freeHead; c; prev = c, c = c->next) {
    if (c != ch) continue;
    if (!c->next) return;  // the last channel stays as the list's tail
    if (prev) {
      prev->next = c->next;
    } else {
      snd.freeHead = c->next;
    }
    c->next = nullptr;
    return;
  }
}

// Prefers a channel of this entity with the same sound, then the entity's oldest, then the oldest
// of any other entity. The listener's channels and SND_PROTECTED_CHANNEL are spared in these
// searches, except for the exact match.
channel_t *S_StealChannel(int entnum, const sfx_t *sfx) {
  // S_StartSound has just set this to the current time, so only channels allocated in an earlier
  // millisecond count as older.
  int oldest = sfx->lastTimeUsed;
  int chosen = -1;
  for (int i = 0; i < SND_MAX_CHANNELS; i++) {
    const channel_t *ch = &snd.channels[i];
    if (ch->entnum == entnum && ch->thesfx == sfx) {
      chosen = i;
      break;
    }
    if (ch->entnum != snd.listenerNumber && ch->entnum == entnum && ch->allocTime < oldest &&
        ch->entchannel != SND_PROTECTED_CHANNEL) {
      oldest = ch->allocTime;
      chosen = i;
    }
  }
  if (chosen == -1) {
    for (int i = 0; i < SND_MAX_CHANNELS; i++) {
      const channel_t *ch = &snd.channels[i];
      if (ch->entnum != snd.listenerNumber && ch->allocTime < oldest &&
          ch->entchannel != SND_PROTECTED_CHANNEL) {
        oldest = ch->allocTime;
        chosen = i;
      }
    }
  }
  // The last resort, tried only when channel 0 belongs to the listener, takes the oldest channel
  // of all with no exemptions.
  if (chosen == -1 && snd.channels[0].entnum == snd.listenerNumber) {
    for (int i = 0; i < SND_MAX_CHANNELS; i++) {
      if (snd.channels[i].allocTime < oldest) {
        oldest = snd.channels[i].allocTime;
        chosen = i;
      }
    }
  }
  if (chosen == -1) return nullptr;
  channel_t *ch = &snd.channels[chosen];
  S_ChannelUnlink(ch);
  ch->allocTime = sfx->lastTimeUsed;
  return ch;
}

}  // namespace

// The result points into the live table, so it follows later position updates. Numbers outside the
// table give null, which callers have to check.
const float *S_EntityPosition(int entnum) {
  if (entnum < 0 || entnum >= SND_MAX_ENTITIES) return nullptr;
  return snd.entityPositions[entnum];
}

void S_Spatialize(const vector3_t origin, int master_vol, int *left_vol, int *right_vol, float range,
                  int noAttenuation) {
  vector3_t v;
  Vec3_Subtract(origin, snd.listenerOrigin, v);
  float dist = Vec3_Normalize(v);
  // Within 6.4% of the range a sound keeps full volume; beyond that it falls off linearly. For a
  // range of 1250 the first 80 units are free, so at 705 units dist is (705 - 80) / 1250 = 0.5,
  // half volume.
  dist -= range * 0.064f;
  if (dist < 0 || noAttenuation) {
    dist = 0;
  } else if (dist != 0 && range > 0) {
    dist /= range;
  }
  vector3_t r;
  r[0] = Vec3_Dot(snd.listenerAxis[0], v);
  r[1] = Vec3_Dot(snd.listenerAxis[1], v);
  r[2] = Vec3_Dot(snd.listenerAxis[2], v);
  double rscale = 1.0, lscale = 1.0;
  if (dma.channels > 1 && !noAttenuation) {
    double side = r[1];
    if (side > 1) side = 1;  // a rounding above 1 must not give the root of a negative
    if (side < -1) side = -1;
    // The square roots keep the summed power of both sides constant: straight ahead each scale is
    // 1, and fully to the left they are about 1.41 and 0. Mono output skips this.
    rscale = sqrt(1.0 - side);
    lscale = sqrt(1.0 + side);
  }
  float right = (float)(rscale * (1.0 - dist)) * master_vol;
  float left = (float)(lscale * (1.0 - dist)) * master_vol;
  // A caller's wild volume saturates instead of overflowing the conversion.
  const float top = 16777216.0f;
  *right_vol = right > 0 ? (int)(right < top ? right : top) : 0;
  *left_vol = left > 0 ? (int)(left < top ? left : top) : 0;
}

void S_StartSound(const vector3_t origin, int entityNum, int entchannel, sfxHandle_t sfxHandle, int flags,
                  int volume) {
  if (!snd.started || snd.muted) return;
  // Without an origin the sound follows entityPositions, so the number has to be a valid index.
  // With a fixed origin any number is accepted.
  if (!origin && (entityNum < 0 || entityNum >= SND_MAX_ENTITIES)) {
    Com_RaiseError(ERRK_DROP, "S_StartSound: bad entitynum %i", entityNum);
  }
  if (sfxHandle < 0 || sfxHandle >= snd.numSfx) {
    Com_Print("^3S_StartSound: handle %i out of range\n", sfxHandle);
    return;
  }
  sfx_t *sfx = &snd_sfx[sfxHandle];
  if (s_show && s_show->integer == 1) Com_Print("%i : %s\n", snd.paintedtime, sfx->soundName);
  int now = Sys_Milliseconds();
  sfx->lastTimeUsed = now;
  if (entityNum >= 0) S_StopEntityStream(entityNum, entchannel);

  // Frees earlier sounds on the same entity and entchannel. SNDF_REPLACE_ALL overrides even
  // protected ones; otherwise the old sound has to be replaceable, or allow it on request while
  // the new one asks.
  for (channel_t &ch : snd.channels) {
    if (ch.entnum != entityNum || ch.entchannel != entchannel || !ch.thesfx) continue;
    if ((flags & SNDF_REPLACE_ALL) ||
        (!(ch.flags & SNDF_PROTECTED) &&
         ((ch.flags & SNDF_REPLACEABLE) ||
          ((ch.flags & SNDF_REPLACE_ON_REQUEST) && (flags & SNDF_REQUEST_REPLACE))))) {
      S_ChannelFree(&ch);
    }
  }
  channel_t *ch = nullptr;
  // Repeating a sound restarts its channel instead of taking a second one. entchannel 0 is left
  // out, so its sounds can overlap.
  if (entchannel != 0) {
    for (channel_t &c : snd.channels) {
      if (c.entnum == entityNum && c.entchannel == entchannel && !(c.flags & SNDF_PROTECTED) &&
          c.thesfx == sfx) {
        ch = &c;
        break;
      }
    }
  }
  if (!ch) ch = S_ChannelMalloc();
  if (!ch) ch = S_StealChannel(entityNum, sfx);
  if (!ch) return;

  if (origin) {
    Vec3_Copy(origin, ch->origin);
    ch->fixed_origin = 1;
  } else {
    ch->fixed_origin = 0;
  }
  ch->flags = flags;
  ch->master_vol = volume;
  ch->entnum = entityNum;
  ch->thesfx = sfx;
  ch->entchannel = entchannel;
  ch->leftvol = ch->rightvol = volume;
  ch->doppler = 0;
  const float *at = ch->fixed_origin ? ch->origin : snd.entityPositions[entityNum];
  S_Spatialize(at, volume, &ch->leftvol, &ch->rightvol, SND_DEFAULT_RANGE, flags & SNDF_FULL_VOLUME);
  // Also set on a reused channel, so the sound starts over at the next scan.
  ch->startSample = SND_START_PENDING;
  ch->ready = 1;
}

void S_StartSoundChecked(const vector3_t origin, int entityNum, int entchannel, sfxHandle_t sfx, int volume) {
  S_StartSoundExChecked(origin, entityNum, entchannel, sfx, 0, volume);
}

void S_StartSoundExChecked(const vector3_t origin, int entityNum, int entchannel, sfxHandle_t sfx, int flags,
                           int volume) {
  if (!snd.started || snd.muted || !S_ClientStateAllowsSound()) return;
  S_StartSound(origin, entityNum, entchannel, sfx, flags, volume);
}

void S_StartLocalSound(sfxHandle_t sfx, int entchannel, int volume) {
  if (!snd.started || snd.muted) return;
  // Checked before the client state, so a bad handle is reported even while sounds are held back.
  if (sfx < 0 || sfx >= snd.numSfx) {
    Com_Print("^3S_StartLocalSound: handle %i out of range\n", sfx);
    return;
  }
  if (!S_ClientStateAllowsSound()) return;
  S_StartSound(nullptr, snd.listenerNumber, entchannel, sfx, 0, volume);
}

void S_Respatialize(int entityNum, const vector3_t origin, const vector3_t axis[3]) {
  if (!snd.started || snd.muted) return;
  // Only stores the listener; playing channels change volume at the next S_RespatializeChannels.
  snd.listenerNumber = entityNum;
  Vec3_Copy(origin, snd.listenerOrigin);
  Vec3_Copy(axis[0], snd.listenerAxis[0]);
  Vec3_Copy(axis[1], snd.listenerAxis[1]);
  Vec3_Copy(axis[2], snd.listenerAxis[2]);
}

void S_UpdateEntityPosition(int entityNum, const vector3_t origin) {
  if (entityNum < 0 || entityNum >= SND_MAX_ENTITIES) {
    Com_RaiseError(ERRK_DROP, "S_UpdateEntityPosition: bad entitynum %i", entityNum);
  }
  Vec3_Copy(origin, snd.entityPositions[entityNum]);
}

void S_RespatializeChannels(void) {
  for (channel_t &ch : snd.channels) {
    if (!ch.thesfx) continue;
    // The listener's own sounds play at full volume on both sides, with no distance or direction.
    if (ch.entnum == snd.listenerNumber) {
      ch.leftvol = ch.rightvol = ch.master_vol;
      continue;
    }
    const float *at = ch.fixed_origin ? ch.origin : S_EntityPosition(ch.entnum);
    if (!at) continue;  // a fixed-origin sound of an entity number outside the table
    S_Spatialize(at, ch.master_vol, &ch.leftvol, &ch.rightvol, SND_DEFAULT_RANGE, ch.flags & SNDF_FULL_VOLUME);
  }
}

int S_ScanChannelStarts(void) {
  int started = 0;
  for (channel_t &ch : snd.channels) {
    if (!ch.thesfx) continue;
    if (ch.startSample == SND_START_PENDING) {
      if (ch.ready) {
        ch.startSample = snd.paintedtime;
        // Tells the caller that at least one pending sound began in this scan.
        started = 1;
      }
    } else if ((int64_t)snd.paintedtime >= (int64_t)ch.startSample + ch.thesfx->soundLength) {
      S_ChannelFree(&ch);
    }
  }
  return started;
}

void S_FreePlayingChannels(void) {
  for (channel_t &ch : snd.channels) {
    // Idle channels are skipped; they are already in the free list.
    if (ch.thesfx) S_ChannelFree(&ch);
  }
}
