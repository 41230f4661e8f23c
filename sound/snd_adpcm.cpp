// The 4-bit IMA ADPCM coder of kind-1 sounds. A chunk holds 4096 codes, two
// a byte with the earlier sample in the low nibble, and the coder state
// (predicted sample, step index) at its first sample, so any chunk decodes
// on its own. The encoder picks each code greedily and follows it with the
// decoder's own update, so both sides track the same prediction.
#include "sound/snd_local.h"

#include <cstring>

namespace {

const int8_t adpcmIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

const int16_t adpcmStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

struct adpcmState_t {
  int predicted;  // -32768..32767
  int index;      // 0..88
};

// Applies one code to the state; returns the new predicted sample.
int S_AdpcmStep(adpcmState_t *st, int code) {
  int step = adpcmStepTable[st->index];
  int diff = step >> 3;
  if (code & 4) diff += step;
  if (code & 2) diff += step >> 1;
  if (code & 1) diff += step >> 2;
  int v = (code & 8) ? st->predicted - diff : st->predicted + diff;
  st->predicted = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
  int index = st->index + adpcmIndexTable[code];
  st->index = index < 0 ? 0 : index > 88 ? 88 : index;
  return st->predicted;
}

int S_AdpcmEncodeSample(adpcmState_t *st, int sample) {
  int step = adpcmStepTable[st->index];
  int diff = sample - st->predicted;
  int code = 0;
  if (diff < 0) {
    code = 8;
    diff = -diff;
  }
  if (diff >= step) {
    code |= 4;
    diff -= step;
  }
  if (diff >= step >> 1) {
    code |= 2;
    diff -= step >> 1;
  }
  if (diff >= step >> 2) code |= 1;
  S_AdpcmStep(st, code);
  return code;
}

// Encodes count samples (at most a chunk's) from the state; codes past count
// are zero.
void S_AdpcmEncodeChunk(sndChunk_t *chunk, const short *samples, int count, adpcmState_t *st) {
  chunk->predictedSample = (int16_t)st->predicted;
  chunk->stepIndex = (int8_t)st->index;
  byte *codes = (byte *)chunk->sndChunk;
  memset(codes, 0, SND_CHUNK_BYTES);
  for (int i = 0; i < count; i++) {
    int code = S_AdpcmEncodeSample(st, samples[i]);
    codes[i >> 1] |= (byte)(i & 1 ? code << 4 : code);
  }
}

}  // namespace

void S_AdpcmDecodeChunk(const sndChunk_t *chunk, short *out) {
  adpcmState_t st = {chunk->predictedSample, chunk->stepIndex};
  if (st.index < 0 || st.index > 88) st.index = 0;
  const byte *codes = (const byte *)chunk->sndChunk;
  for (int i = 0; i < SND_ADPCM_SAMPLES; i++) {
    int code = i & 1 ? codes[i >> 1] >> 4 : codes[i >> 1] & 15;
    out[i] = (short)S_AdpcmStep(&st, code);
  }
}

int S_AdpcmEncodeSound(sfx_t *sfx, const short *samples) {
  int length = sfx->soundLength;
  if (!SND_PoolHolds(sfx, length, SND_ADPCM_SAMPLES)) return 0;
  adpcmState_t st = {length > 0 ? samples[0] : 0, 0};
  sndChunk_t *chunk = nullptr;
  for (int at = 0; at < length; at += SND_ADPCM_SAMPLES) {
    if (!(chunk = SND_AppendChunk(sfx, chunk))) return 0;
    int count = length - at < SND_ADPCM_SAMPLES ? length - at : SND_ADPCM_SAMPLES;
    S_AdpcmEncodeChunk(chunk, samples + at, count, &st);
  }
  return 1;
}
