// Sample kinds other than plain 16-bit: ADPCM, wavelet ("daub4") and mu-law
// painters and amplitude readers. Compressed registrations make ADPCM sounds
// (snd_adpcm.cpp); no loader makes the other two and their expansion table
// is empty.
#include "sound/snd_local.h"

#include <cstdlib>

// Paints sounds stored as ADPCM, wavelet or mu-law codes into the mix, and measures their loudness
// for voice amplitudes. ADPCM and wavelet chunks are decoded whole into one shared buffer, and a
// walk record tracks which chunk is wanted there. Mu-law needs no buffer, because each byte is
// looked up in this table as it is used. Both routes follow the sound's chunk list and return to
// its first chunk at the end, so reading past the end loops.
short snd_mulawTable[256];

namespace {

// Where one painted frame of a decoded kind goes.
void S_PaintDecoded(channel_t *ch, int64_t effects, sndPaintPair_t *out, int64_t s) {
  // The 64-bit s keeps the whole product in 64 bits before the shift. With s 1000, volume 127 and
  // effects 100 it is 12700000, and >> 8 gives 49609.
  S_PaintAdd(out, (s * ch->leftvol * effects) >> 8, (s * ch->rightvol * effects) >> 8);
}

// Kinds 1 and 2 go through the shared decode buffer and its cache key.
struct decodedWalk_t {
  const sfx_t *sc;
  const sndChunk_t *chunk;
  // Counts on without wrapping: in a three-chunk sound, index 3 is the first chunk again. A given
  // index therefore stands for the same chunk in every walk, as the cache key requires.
  int chunkIndex;
  int perChunk;
  int kind;
};

void S_DecodeInto(decodedWalk_t *w) {
  // Successive short paints inside one chunk decode it just once.
  if (SND_DecodeCached(w->sc, w->chunkIndex)) return;
  if (w->kind == SND_KIND_ADPCM) {
    S_AdpcmDecodeChunk(w->chunk, SND_DecodeBuffer());
  } else {
    S_DecodeWaveletChunk(w->chunk, SND_DecodeBuffer());
  }
  SND_SetDecodeCache(w->sc, w->chunkIndex);
}

// Positions the walk at offset; returns the index inside the chunk.
int S_StartDecodedWalk(decodedWalk_t *w, const sfx_t *sc, int offset, int perChunk, int kind) {
  w->sc = sc;
  w->chunk = sc->soundData;
  w->perChunk = perChunk;
  w->kind = kind;
  // For offset 10000 and 4096 samples a chunk, the walk starts at chunk 2 and the returned index
  // is 1808.
  w->chunkIndex = offset / perChunk;
  for (int n = w->chunkIndex; n > 0 && w->chunk; n--) w->chunk = w->chunk->next ? w->chunk->next : sc->soundData;
  // A sound without data leaves chunk null, and callers must test that before using the buffer.
  if (w->chunk) S_DecodeInto(w);
  return offset % perChunk;
}

// Overwrites the shared buffer, so the caller must be done with the old chunk and restart its
// index at 0. Callers keep the buffer pointer they fetched earlier.
void S_NextDecodedChunk(decodedWalk_t *w) {
  w->chunk = w->chunk->next ? w->chunk->next : w->sc->soundData;
  w->chunkIndex++;
  S_DecodeInto(w);
}

void S_PaintDecodedKind(channel_t *ch, const sfx_t *sc, int count, int offset, int bufferOffset, int perChunk,
                        int kind) {
  decodedWalk_t w;
  int idx = S_StartDecodedWalk(&w, sc, offset, perChunk, kind);
  if (!w.chunk) return;
  int64_t effects = S_EffectsVolume();
  int64_t lv = ch->leftvol * effects, rv = ch->rightvol * effects;
  const short *buf = SND_DecodeBuffer();
  for (int i = 0; i < count;) {
    // Checked before painting, so a block that ends exactly on a chunk edge does not decode a
    // chunk it never reads.
    if (idx == perChunk) {
      S_NextDecodedChunk(&w);
      idx = 0;
    }
    // A run stops at the chunk edge: with idx 4000 of 4096 and 300 samples to paint, the runs are
    // 96 and 204.
    int run = count - i < perChunk - idx ? count - i : perChunk - idx;
    S_PaintSamples(&snd_paintbuffer[bufferOffset + i], buf + idx, run, lv, rv);
    i += run;
    idx += run;
  }
}

int S_StoreAmplitude(int64_t sum, int count, int entnum) {
  // Half the mean term, capped at 255, with results below 25 treated as silence. Over 100 samples,
  // a sum of 40000 gives 200, 60000 gives 255 and 4000 gives 0.
  int64_t v = (int64_t)(llabs(sum) / (count * 2.0));
  if (v > 255) v = 255;
  int out = v >= 25 ? (int)v : 0;
  // An entity number outside the client range still gets its value returned; it is just not
  // stored.
  if (entnum >= 0 && entnum < MAX_CLIENTS) snd.voiceAmplitudes[entnum] = (byte)out;
  return out;
}

// Magnitudes up to 5000 count as nothing; 6000 becomes 5976. The sign is kept, and the absolute
// value is taken only of the finished sum.
int64_t S_AmplitudeTerm(int s) { return abs(s) > 5000 ? (s * 255) >> 8 : 0; }

int S_DecodedAmplitude(const sfx_t *sc, int offset, int count, int entnum, int perChunk, int kind) {
  decodedWalk_t w;
  int idx = S_StartDecodedWalk(&w, sc, offset, perChunk, kind);
  if (!w.chunk) return 0;
  const short *buf = SND_DecodeBuffer();
  int64_t sum = 0;
  for (int i = 0; i < count; i++) {
    if (idx == perChunk) {
      S_NextDecodedChunk(&w);
      idx = 0;
    }
    sum += S_AmplitudeTerm(buf[idx++]);
  }
  return S_StoreAmplitude(sum, count, entnum);
}

// Wavelet and mu-law codes take one byte each, so this is also their number of samples per chunk.
const int BYTE_PER_CHUNK = 2048;

}  // namespace

void S_PaintChannelFromADPCM(channel_t *ch, const sfx_t *sc, int count, int offset, int bufferOffset) {
  // Only the starting point is scaled, 1000 becoming 1500 at scale 1.5; the block's samples are
  // then read one for one.
  if (ch->doppler) offset = (int)(offset * ch->oldDopplerScale);
  S_PaintDecodedKind(ch, sc, count, offset, bufferOffset, SND_ADPCM_SAMPLES, SND_KIND_ADPCM);
}

void S_PaintChannelFromWavelet(channel_t *ch, const sfx_t *sc, int count, int offset, int bufferOffset) {
  S_PaintDecodedKind(ch, sc, count, offset, bufferOffset, BYTE_PER_CHUNK, SND_KIND_DAUB4);
}

void S_PaintChannelFromMuLaw(channel_t *ch, const sfx_t *sc, int count, int offset, int bufferOffset) {
  const sndChunk_t *chunk = sc->soundData;
  if (!chunk) return;
  for (int n = offset / BYTE_PER_CHUNK; n > 0; n--) chunk = chunk->next ? chunk->next : sc->soundData;
  offset %= BYTE_PER_CHUNK;
  int64_t effects = S_EffectsVolume();
  sndPaintPair_t *out = snd_paintbuffer + bufferOffset;
  if (!ch->doppler) {
    for (int i = 0; i < count; i++) {
      if (offset == BYTE_PER_CHUNK) {
        chunk = chunk->next ? chunk->next : sc->soundData;
        offset = 0;
      }
      const byte *codes = (const byte *)chunk->sndChunk;
      S_PaintDecoded(ch, effects, &out[i], snd_mulawTable[codes[offset++]]);
    }
    return;
  }
  float p = (float)offset;
  for (int i = 0; i < count; i++) {
    // A loop rather than a single test, because a large scale can step over more than one chunk.
    // Position p keeps its fraction: from 0 at scale 1.5 the codes read are 0, 1, 3 and 4.
    while (p >= BYTE_PER_CHUNK) {
      chunk = chunk->next ? chunk->next : sc->soundData;
      p -= BYTE_PER_CHUNK;
    }
    const byte *codes = (const byte *)chunk->sndChunk;
    S_PaintDecoded(ch, effects, &out[i], snd_mulawTable[codes[(int)p]]);
    p += ch->dopplerScale;
  }
}

int S_VoiceAmplitudeFromADPCM(const sfx_t *sc, int offset, int count, int entnum) {
  return S_DecodedAmplitude(sc, offset, count, entnum, SND_ADPCM_SAMPLES, SND_KIND_ADPCM);
}

int S_VoiceAmplitudeFromWavelet(const sfx_t *sc, int offset, int count, int entnum) {
  return S_DecodedAmplitude(sc, offset, count, entnum, BYTE_PER_CHUNK, SND_KIND_DAUB4);
}

int S_VoiceAmplitudeFromMuLaw(const sfx_t *sc, int offset, int count, int entnum) {
  const sndChunk_t *chunk = sc->soundData;
  if (!chunk) return 0;
  for (int n = offset / BYTE_PER_CHUNK; n > 0; n--) chunk = chunk->next ? chunk->next : sc->soundData;
  offset %= BYTE_PER_CHUNK;
  int64_t sum = 0;
  for (int i = 0; i < count; i++) {
    if (offset == BYTE_PER_CHUNK) {
      chunk = chunk->next ? chunk->next : sc->soundData;
      offset = 0;
    }
    sum += S_AmplitudeTerm(snd_mulawTable[((const byte *)chunk->sndChunk)[offset++]]);
  }
  return S_StoreAmplitude(sum, count, entnum);
}

void S_DecodeWaveletChunk(const sndChunk_t *chunk, short *out) {
  static float values[BYTE_PER_CHUNK];
  int n = chunk->sampleCount;
  if (n < 0) n = 0;
  // The clamp keeps the count within both the scratch array and the chunk's code bytes.
  if (n > BYTE_PER_CHUNK) n = BYTE_PER_CHUNK;
  const byte *codes = (const byte *)chunk->sndChunk;
  for (int i = 0; i < n; i++) values[i] = snd_mulawTable[codes[i]];
  // Rebuilds from coarse to fine: 2048 values take passes over 512, 1024 and 2048. The m > 0 test
  // matters for fewer than 4 values, where m starts at 0 and doubling would never end the loop.
  for (int m = n / 4; m > 0 && m <= n; m <<= 1) S_WaveletInverse(values, m);
  if (out) {
    for (int i = 0; i < n; i++) out[i] = (short)(int)values[i];
  }
}

// One inverse step of the four-coefficient Daubechies transform. The first half of a holds smooth
// values and the second half details; each smooth and detail pair, with its successor, yields two
// outputs. Needs an even n no larger than BYTE_PER_CHUNK.
void S_WaveletInverse(float *a, int n) {
  if (n < 4) return;
  const double C0 = 0.4829629131445341, C1 = 0.8365163037378079, C2 = 0.2241438680420134,
               C3 = -0.1294095225512604;
  static float w[BYTE_PER_CHUNK + 1];
  auto v = [a](int i) { return (double)a[i - 1]; };  // 1-based
  int h = n / 2;
  // The first two outputs wrap around, combining the last smooth and detail values with the first
  // ones.
  w[1] = (float)(C2 * v(h) + C1 * v(n) + C0 * v(1) + C3 * v(h + 1));
  w[2] = (float)(C3 * v(h) - C0 * v(n) + C1 * v(1) - C2 * v(h + 1));
  for (int i = 1; i < h; i++) {
    w[2 * i + 1] = (float)(C2 * v(i) + C1 * v(i + h) + C0 * v(i + 1) + C3 * v(i + h + 1));
    w[2 * i + 2] = (float)(C3 * v(i) - C0 * v(i + h) + C1 * v(i + 1) - C2 * v(i + h + 1));
  }
  // Results are copied back only now, because writing in place would destroy inputs that later
  // pairs still read.
  for (int i = 1; i <= n; i++) a[i - 1] = w[i];
}
