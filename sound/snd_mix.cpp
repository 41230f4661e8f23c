// The mixer: tracks the device's read position, paints streams, channels and
// loop channels into the 24.8 paint buffer ahead of it and transfers the
// clipped result into the device ring.
//
// Every add into the paint buffer saturates to 32 bits. Before a source
// paints a block, its largest contribution to one sample is reserved; while
// the block's reserved total fits in 32 bits no partial sum can reach the
// limits, so the sample painters add plainly and the result is the saturating one.
// Per source and sample the largest contribution is:
//   16-bit samples (every kind decodes to them): |(s x lv) >> 8| <= 128 x lv,
//     lv = side volume x effects volume;
//   raw streams: ring values are 16-bit samples x 256 or 8-bit ones x 65536,
//     so |v| <= 2^23 and |(v x raw volume) >> 8| <= 32768 x raw volume.
// At the default s_volume 0.8 (effects 204) and side volumes up to 255 a
// channel reserves 6 658 560; the 96 channels, 96 loop channels and 12
// streams at raw volume 256 (volume 1) reserve 1 379 106 816 < 2^31 - 1,
// so a full mix at default volumes always adds plainly. Louder settings fall
// back to the saturating add from the source that passes the limit on.
#include "sound/snd_local.h"

#include "core/common.h"
#include "core/cvar.h"
#include "platform/sys.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

sndPaintPair_t snd_paintbuffer[SND_PAINTBUFFER_PAIRS];

namespace {

int32_t S_Saturate(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return (int32_t)v;
}

// Largest contribution a source may add at once: more than any mix reaches.
const int64_t SND_PEAK_UNBOUNDED = (int64_t)1 << 48;

int64_t S_SidePeak(int64_t left, int64_t right) { return llabs(left) > llabs(right) ? llabs(left) : llabs(right); }

// Reserves a source's largest contribution in the block; the painters add
// plainly while the block's total fits in 32 bits.
void S_ReservePaint(int64_t peak) {
  snd.paintReserved += peak < SND_PEAK_UNBOUNDED ? peak : SND_PEAK_UNBOUNDED;
  snd.paintExact = snd.paintReserved <= INT32_MAX;
}

// A channel of 16-bit samples (or a kind decoded to them). The 16-bit
// doppler painter averages in floating point, outside the bound.
int64_t S_ChannelPeak(const channel_t *ch, const sfx_t *sc, int64_t effects) {
  if (ch->doppler && (sc->soundCompressionMethod == SND_KIND_16BIT || sc->soundCompressionMethod > SND_KIND_MULAW ||
                      sc->soundCompressionMethod < 0)) {
    return SND_PEAK_UNBOUNDED;
  }
  return 128 * S_SidePeak(ch->leftvol, ch->rightvol) * effects;
}

int S_ClampAmplitude(int64_t v) {
  if (v > 255) v = 255;
  return v >= 25 ? (int)v : 0;
}

// Painter and amplitude reader of a sound's kind.
void S_PaintByKind(channel_t *ch, const sfx_t *sc, int count, int offset, int bufferOffset) {
  switch (sc->soundCompressionMethod) {
    case SND_KIND_ADPCM: S_PaintChannelFromADPCM(ch, sc, count, offset, bufferOffset); break;
    case SND_KIND_DAUB4: S_PaintChannelFromWavelet(ch, sc, count, offset, bufferOffset); break;
    case SND_KIND_MULAW: S_PaintChannelFromMuLaw(ch, sc, count, offset, bufferOffset); break;
    default: S_PaintChannelFrom16(ch, sc, count, offset, bufferOffset); break;
  }
}

void S_VoiceAmplitudeByKind(const sfx_t *sc, int offset, int count, int entnum) {
  switch (sc->soundCompressionMethod) {
    case SND_KIND_ADPCM: S_VoiceAmplitudeFromADPCM(sc, offset, count, entnum); break;
    case SND_KIND_DAUB4: S_VoiceAmplitudeFromWavelet(sc, offset, count, entnum); break;
    case SND_KIND_MULAW: S_VoiceAmplitudeFromMuLaw(sc, offset, count, entnum); break;
    default: S_VoiceAmplitudeFrom16(sc, offset, count, entnum); break;
  }
}

void S_PaintRawStreams(int end, int firstBlock) {
  for (int i = 0; i < SND_MAX_STREAMS; i++) {
    if (snd.rawEnd[i] < snd.paintedtime) continue;
    const sndPaintPair_t *ring = snd.rawSamples[i];
    int stop = end < snd.rawEnd[i] ? end : snd.rawEnd[i];
    int64_t lv = snd.rawLeftVol[i], rv = snd.rawRightVol[i];
    S_ReservePaint(32768 * S_SidePeak(lv, rv));
    for (int t = snd.paintedtime; t < stop; t++) {
      const sndPaintPair_t &s = ring[t & (SND_RAW_SAMPLES - 1)];
      S_PaintAdd(&snd_paintbuffer[t - snd.paintedtime], s.left * lv >> 8, s.right * rv >> 8);
    }
    const streamingSound_t *ss = &snd.streams[i];
    if (firstBlock && ss->channel == SND_VOICE_CHANNEL && ss->entnum >= 0 && ss->entnum < MAX_CLIENTS) {
      int from = snd.paintedtime + 250 * s_khz->integer;
      int to = from + 100 < snd.rawEnd[i] ? from + 100 : snd.rawEnd[i];
      int64_t best = 0;
      for (int t = from; t < to; t++) {
        int64_t v = llabs((int64_t)(ring[t & (SND_RAW_SAMPLES - 1)].left / 8000));
        if (v > best) best = v;
      }
      snd.voiceAmplitudes[ss->entnum] = (byte)S_ClampAmplitude(best);
    }
  }
}

void S_PaintOneShots(int end, int firstBlock) {
  int64_t effects = S_EffectsVolume();
  for (channel_t &ch : snd.channels) {
    if (!ch.thesfx || ch.startSample == SND_START_PENDING || (ch.leftvol < 1 && ch.rightvol < 1)) continue;
    sfx_t *sc = ch.thesfx;
    if (!sc->inMemory) S_LoadSoundData(sc);
    if (!sc->soundData) continue;  // evicted and failed to load again
    int offset = snd.paintedtime - ch.startSample;
    int count = end - snd.paintedtime;
    if ((int64_t)offset + count > sc->soundLength) count = sc->soundLength - offset;
    if (count <= 0 || offset < 0) continue;
    if (firstBlock && ch.entchannel == SND_VOICE_CHANNEL && ch.entnum >= 0 && ch.entnum < MAX_CLIENTS) {
      int at = offset + 250 * s_khz->integer;
      if (at + 100 < sc->soundLength) S_VoiceAmplitudeByKind(sc, at, 100, ch.entnum);
    }
    S_ReservePaint(S_ChannelPeak(&ch, sc, effects));
    S_PaintByKind(&ch, sc, count, offset, 0);
  }
}

void S_PaintLoops(int end) {
  int64_t effects = S_EffectsVolume();
  for (int i = 0; i < snd.numLoopChannels; i++) {
    channel_t *ch = &snd.loopChannels[i];
    const sfx_t *sc = ch->thesfx;
    if (!sc || !sc->soundData || sc->soundLength <= 0 || (!ch->leftvol && !ch->rightvol)) continue;
    S_ReservePaint(S_ChannelPeak(ch, sc, effects));  // its calls cover separate parts of the block
    for (int t = snd.paintedtime; t < end;) {
      int offset = t % sc->soundLength;
      int count = end - t < sc->soundLength - offset ? end - t : sc->soundLength - offset;
      S_PaintByKind(ch, sc, count, offset, t - snd.paintedtime);
      t += count;
    }
  }
}

}  // namespace

void S_PaintAdd(sndPaintPair_t *p, int64_t left, int64_t right) {
  p->left = S_Saturate(p->left + left);
  p->right = S_Saturate(p->right + right);
}

// The plain loop runs in 8-wide 32-bit multiplies where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void S_PaintSamples(sndPaintPair_t *out, const short *samples, int count, int64_t lv, int64_t rv) {
  if (!snd.paintExact || lv < 0 || rv < 0) {
    for (int i = 0; i < count; i++) {
      int64_t s = samples[i];
      S_PaintAdd(&out[i], (s * lv) >> 8, (s * rv) >> 8);
    }
    return;
  }
  // The reservation keeps lv and rv below 2^24, so with lv = 256 q + r
  // (s x lv) >> 8 = s x q + ((s x r) >> 8) and both terms fit in 32 bits.
  const int32_t lq = (int32_t)(lv >> 8), lr = (int32_t)(lv & 255);
  const int32_t rq = (int32_t)(rv >> 8), rr = (int32_t)(rv & 255);
  for (int i = 0; i < count; i++) {
    int32_t s = samples[i];
    out[i].left += s * lq + ((s * lr) >> 8);
    out[i].right += s * rq + ((s * rr) >> 8);
  }
}

int S_EffectsVolume(void) {
  // Truncated to an integer first, then scaled by the master fade. A wild
  // s_volume cannot push the painter's products out of range.
  float v = s_mute->integer ? 0.0f : s_volume->value * 256;
  int volume = !(v > 0.0f) ? 0 : v > 65536.0f ? 65536 : (int)v;
  if (snd.volCurrent < 1) volume = snd.volCurrent > 0 ? (int)(volume * snd.volCurrent) : 0;
  return volume;
}

void S_ClearVoiceAmplitudes(void) { memset(snd.voiceAmplitudes, 0, sizeof(snd.voiceAmplitudes)); }

int S_GetVoiceAmplitude(int clientNum) {
  if (clientNum < 0 || clientNum >= MAX_CLIENTS) {
    Com_Print("Error: S_GetVoiceAmplitude() called for a non-client\n");
    return 0;
  }
  return snd.voiceAmplitudes[clientNum];
}

void S_PaintChannelFrom16(channel_t *ch, const sfx_t *sc, int count, int sampleOffset, int bufferOffset) {
  if (ch->doppler) sampleOffset = (int)(sampleOffset * ch->oldDopplerScale);
  const sndChunk_t *chunk = sc->soundData;
  if (!chunk) return;
  for (int n = sampleOffset >> 10; n > 0; n--) chunk = chunk->next ? chunk->next : sc->soundData;
  sampleOffset &= SND_CHUNK_SAMPLES - 1;
  int64_t effects = S_EffectsVolume();
  int64_t lv = ch->leftvol * effects, rv = ch->rightvol * effects;
  sndPaintPair_t *out = snd_paintbuffer + bufferOffset;
  if (!ch->doppler) {
    for (int i = 0; i < count;) {
      if (sampleOffset == SND_CHUNK_SAMPLES) {
        chunk = chunk->next ? chunk->next : sc->soundData;
        sampleOffset = 0;
      }
      int run = count - i < SND_CHUNK_SAMPLES - sampleOffset ? count - i : SND_CHUNK_SAMPLES - sampleOffset;
      S_PaintSamples(out + i, chunk->sndChunk + sampleOffset, run, lv, rv);
      i += run;
      sampleOffset += run;
    }
    return;
  }
  // Doppler: the skipped samples are averaged (a box filter) and the pitch
  // rises by the scale.
  float pos = (float)sampleOffset;
  for (int i = 0; i < count; i++) {
    int a = (int)pos;
    pos += ch->dopplerScale;
    int b = (int)pos;
    int n = b - a;
    if (n <= 0) continue;
    float sum = 0;
    for (int j = a; j < b; j++) {
      if (j >= SND_CHUNK_SAMPLES) {
        chunk = chunk->next ? chunk->next : sc->soundData;
        pos -= SND_CHUNK_SAMPLES;
        b -= SND_CHUNK_SAMPLES;
        j -= SND_CHUNK_SAMPLES;
      }
      sum += chunk->sndChunk[j];
    }
    double scale = 1.0 / ((double)n * 256.0);
    out[i].left = S_Saturate((int64_t)(out[i].left + sum * lv * scale));
    out[i].right = S_Saturate((int64_t)(out[i].right + sum * rv * scale));
  }
}

int S_VoiceAmplitudeFrom16(const sfx_t *sc, int sampleOffset, int count, int entnum) {
  const sndChunk_t *chunk = sc->soundData;
  if (!chunk || entnum < 0 || entnum >= MAX_CLIENTS) return 0;
  for (int n = sampleOffset >> 10; n > 0; n--) chunk = chunk->next ? chunk->next : sc->soundData;
  sampleOffset &= SND_CHUNK_SAMPLES - 1;
  int64_t sum = 0;
  for (int i = 0; i < count; i++) {
    if (sampleOffset == SND_CHUNK_SAMPLES) {
      chunk = chunk->next ? chunk->next : sc->soundData;
      sampleOffset = 0;
    }
    int s = chunk->sndChunk[sampleOffset++];
    if (abs(s) > 5000) sum += (s * 255) >> 8;
  }
  int v = S_ClampAmplitude((int64_t)(llabs(sum) / (count * 2.0)));
  snd.voiceAmplitudes[entnum] = (byte)v;
  return v;
}

void S_TransferPaintBuffer(int endtime) {
  if (!dma.buffer) return;
  int count = endtime - snd.paintedtime;
  if (s_testsound->integer) {
    for (int i = 0; i < count; i++) {
      int v = (int)(sin((snd.paintedtime + i) * 0.1) * 20000 * 256);
      snd_paintbuffer[i].left = snd_paintbuffer[i].right = v;
    }
  }
  int ringFrames = dma.samples >> 1;
  int16_t *ring = (int16_t *)dma.buffer;
  const sndPaintPair_t *in = snd_paintbuffer;
  SNDDMA_LockRing();
  for (int t = snd.paintedtime; t < endtime;) {
    int pos = t & (ringFrames - 1);
    int run = ringFrames - pos < endtime - t ? ringFrames - pos : endtime - t;
    for (int i = 0; i < run; i++, in++) {
      int l = in->left >> 8, r = in->right >> 8;
      ring[(pos + i) * 2] = (int16_t)(l > 32767 ? 32767 : l < -32768 ? -32768 : l);
      ring[(pos + i) * 2 + 1] = (int16_t)(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
    }
    t += run;
  }
  SNDDMA_UnlockRing();
}

void S_PaintChannels(int endtime) {
  int firstBlock = 1;
  while (snd.paintedtime < endtime) {
    int end = endtime < snd.paintedtime + SND_PAINTBUFFER_PAIRS ? endtime : snd.paintedtime + SND_PAINTBUFFER_PAIRS;
    memset(snd_paintbuffer, 0, (size_t)(end - snd.paintedtime) * sizeof(sndPaintPair_t));
    snd.paintReserved = 0;
    snd.paintExact = 1;
    S_PaintRawStreams(end, firstBlock);
    S_PaintOneShots(end, firstBlock);
    S_PaintLoops(end);
    S_TransferPaintBuffer(end);
    CL_WriteWavePacket();
    snd.paintedtime = end;
    firstBlock = 0;
  }
  snd.paintExact = 0;  // painters called on their own saturate every add
}

void S_UpdateMix(void) {
  if (!snd.started || snd.muted || dma.speed <= 0) return;
  snd.mixedSinceClear = 1;
  float now = (float)Sys_Milliseconds();
  int full = dma.samples / dma.channels;
  int pos = SNDDMA_GetDMAPos();
  if (pos < snd.oldDmaPos) {
    snd.buffers++;
    if (snd.paintedtime > 0x40000000) {
      snd.buffers = 0;
      snd.paintedtime = full;
      S_StopAllSounds();
    }
  }
  snd.oldDmaPos = pos;
  snd.soundtime = snd.buffers * full + pos / dma.channels;
  if (dma.submission_chunk < 256) {
    snd.paintedtime = (int)(snd.soundtime + s_mixPreStep->value * dma.speed);
  } else {
    snd.paintedtime = snd.soundtime + dma.submission_chunk;
  }
  if (snd.soundtime == snd.lastSoundTime) return;
  snd.lastSoundTime = snd.soundtime;
  S_ScanChannelStarts();

  float elapsed = now - snd.lastMixTime;
  double m = (elapsed > 11 ? elapsed : 11) * dma.speed * 0.01 + s_mixPreStep->value;
  double ahead = dma.speed * s_mixahead->value;
  int endtime = (int)((m < ahead ? m : ahead) + snd.soundtime);
  endtime = (endtime + dma.submission_chunk - 1) & ~(dma.submission_chunk - 1);
  int limit = dma.samples >> (dma.channels - 1);
  if (endtime - snd.soundtime > limit) endtime = snd.soundtime + limit;

  if (snd.soundtime < snd.volEndTime) {
    if (snd.soundtime > snd.volStartTime) {
      snd.volFadeFrac = (float)(snd.soundtime - snd.volStartTime) / (float)(snd.volEndTime - snd.volStartTime);
      snd.volCurrent = (float)((1.0 - snd.volFadeFrac) * snd.volStart + (double)snd.volFadeFrac * snd.volTarget);
    } else {
      snd.volCurrent = snd.volStart;
    }
  } else {
    snd.volCurrent = snd.volTarget;
    if (snd.stopSounds) {
      snd.stopSounds = 0;
      S_StopAllSounds();
    }
  }

  SNDDMA_BeginPainting();
  S_PaintChannels(endtime);
  SNDDMA_Submit();
  snd.lastMixTime = now;
}
