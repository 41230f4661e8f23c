// The sample registry: 4096 records found by name through 128 buckets, their
// samples loaded from WAV files and converted to the device rate.
#include "sound/snd_local.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/strings.h"
#include "platform/sys.h"

#include <cstring>
#include <vector>

// Finds or creates sound records by name and fills them with samples converted to the device rate.
// S_RegisterSound looks the name up with S_FindName and, if the record holds no samples, calls
// S_LoadSound, which reads the WAV file and stores it either as 4-bit ADPCM or as 16-bit chunks
// from the shared pool. A handle is an index into snd_sfx, and 0 doubles as the default sound and
// the failure result. Eviction removes only the samples, so a record and its handle outlive them,
// and S_LoadSoundData can bring the samples back.
sfx_t snd_sfx[SND_MAX_SFX];

namespace {

// Indexed by soundCompressionMethod, so the order has to follow the SND_KIND values.
const char *kindNames[] = {"16bit", "adpcm", "daub4", "mulaw"};

// Hashing stops at the first dot, so names differing only in extension share a bucket and are told
// apart by the full compare in S_FindName. "A.wav" hashes just the letter a: 97 x 119 = 11543, and
// masking with 127 gives bucket 23. The mask also keeps a negative sum in range.
int S_HashName(const char *name) {
  int sum = 0;
  for (int k = 0; name[k] && name[k] != '.'; k++) {
    char c = name[k];
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (c == '\\') c = '/';
    sum += (signed char)c * (119 + k);
  }
  return sum & (SND_SFX_HASH - 1);
}

// Samples at the device rate: (int)(file samples / step), step = file rate / device speed.
int64_t S_ConvertedLength(int samples, int rate) {
  // A 44100 Hz file on a 22050 Hz device has step 2, so 1000 samples become 500. Callers make sure
  // dma.speed is positive before dividing by it.
  float step = (float)rate / (float)dma.speed;
  return (int64_t)(samples / step);
}

// Output samples first..first+count-1 of the conversion to the device rate:
// the nearest lower source sample in 24.8 steps, 8-bit data widened.
void S_ConvertRun(const byte *data, int inLength, int rate, int width, int first, int count, short *out) {
  int fracstep = (int)((float)rate / (float)dma.speed * 256);
  for (int k = 0; k < count; k++) {
    // The position comes from the absolute output index, so a sound can be converted chunk by
    // chunk with nothing carried over. At step 512, which is 2.0, output 3 reads source sample 6.
    // The 64-bit product keeps long sounds from overflowing.
    int64_t src = ((int64_t)(first + k) * fracstep) >> 8;
    if (src >= inLength) src = inLength - 1;  // rounding of the step never reads past the data
    if (width == 2) {
      out[k] = (int16_t)(data[src * 2] | data[src * 2 + 1] << 8);
    } else {
      // Unsigned 8-bit data is centred on 128: 128 becomes 0, 0 becomes -32768 and 255 becomes
      // 32512.
      out[k] = (short)((int)data[src] * 256 - 32768);
    }
  }
}

// Kind 1: the converted samples through the 4-bit coder.
int S_LoadCompressed(sfx_t *sfx, const wavInfo_t &info, const byte *data) {
  int64_t out = S_ConvertedLength(info.samples, info.rate);
  // Checked before the vector is allocated, so a length the pool cannot hold costs no memory. On
  // failure SND_PoolHolds has already set soundLength to 0.
  if (!SND_PoolHolds(sfx, out, SND_ADPCM_SAMPLES)) return 0;
  std::vector<short> samples((size_t)(out > 0 ? out : 0));
  S_ConvertRun(data, info.samples, info.rate, info.width, 0, (int)samples.size(), samples.data());
  sfx->soundLength = (int)samples.size();
  return S_AdpcmEncodeSound(sfx, samples.data());
}

}  // namespace

void S_RegistryReset(void) {
  memset(snd_sfx, 0, sizeof(snd_sfx));
  memset(snd.sfxHash, 0, sizeof(snd.sfxHash));
  snd.numSfx = 0;
}

sfx_t *S_FindName(const char *name) {
  // S_LoadSound refuses names that start with an asterisk, so a missing name ends up as the
  // default sound.
  if (!name || !name[0]) name = "*default*";
  if (strlen(name) >= MAX_QPATH) Com_RaiseError(ERRK_FATAL, "Sound name too long: %s", name);
  if (s_cacheGathering && s_cacheGathering->integer) {
    Cbuf_ExecuteText(EXEC_NOW, va("cache_usedfile sound %s\n", name));
  }
  int hash = S_HashName(name);
  for (sfx_t *sfx = snd.sfxHash[hash]; sfx; sfx = sfx->next) {
    if (!Xs_stricmp(sfx->soundName, name)) return sfx;
  }
  int i;
  for (i = 0; i < snd.numSfx; i++) {
    if (!snd_sfx[i].soundName[0]) break;
  }
  if (i == snd.numSfx) {
    if (snd.numSfx == SND_MAX_SFX) Com_RaiseError(ERRK_FATAL, "S_FindName: out of sfx_t");
    snd.numSfx++;
  }
  sfx_t *sfx = &snd_sfx[i];
  memset(sfx, 0, sizeof(*sfx));
  Xs_strncpyz(sfx->soundName, name, sizeof(sfx->soundName));
  sfx->next = snd.sfxHash[hash];
  snd.sfxHash[hash] = sfx;
  return sfx;
}

sfxHandle_t S_RegisterSound(const char *name, int compressed) {
  if (!snd.started) return 0;
  // Tested here because S_FindName treats the same condition as a fatal error.
  if (name && strlen(name) >= MAX_QPATH) {
    Com_Print("Sound name exceeds MAX_QPATH\n");
    return 0;
  }
  sfx_t *sfx = S_FindName(name);
  if (!sfx->soundData) {
    sfx->inMemory = 0;
    sfx->soundCompressed = compressed;
    if (!S_LoadSound(sfx)) sfx->defaultSound = 1;
    // Set even after a failed load, so that S_PaintOneShots does not try the file again for every
    // block it paints.
    sfx->inMemory = 1;
  }
  if (sfx->defaultSound) {
    if (com_developer && com_developer->integer) {
      Com_Print("^3WARNING: could not find %s - using default\n", sfx->soundName);
    }
    return 0;
  }
  return (sfxHandle_t)(sfx - snd_sfx);
}

void S_LoadSoundData(sfx_t *sfx) {
  int ok = S_LoadSound(sfx);
  sfx->inMemory = 1;
  if (!ok) sfx->defaultSound = 1;
}

int S_LoadSound(sfx_t *sfx) {
  if (sfx->soundName[0] == '*') return 0;
  byte *data = nullptr;
  int size = FS_ReadFile(sfx->soundName, (void **)&data);
  if (!data) return 0;
  wavInfo_t info = S_GetWavInfo(sfx->soundName, data, size);
  if (info.samples <= 0) {
    FS_FreeFile(data);
    return 0;
  }
  if (info.channels != 1) {
    Com_Print("%s is a stereo wav file\n", sfx->soundName);
    FS_FreeFile(data);
    return 0;
  }
  if (info.width == 1) Com_DevPrint("^3WARNING: %s is a 8 bit wav file\n", sfx->soundName);
  if (info.rate != 22050) Com_DevPrint("^3WARNING: %s is not a 22kHz wav file\n", sfx->soundName);
  // S_FreeOldestSound picks only times earlier than the current millisecond, so the extra 1
  // protects a sound just loaded from the next loads made in that same millisecond.
  sfx->lastTimeUsed = Sys_Milliseconds() + 1;
  SND_FreeSoundChunks(sfx);  // a reload gives its previous chunks back first
  if (!s_nocompressed->integer && sfx->soundCompressed == 1 && dma.speed > 0) {
    sfx->soundCompressionMethod = SND_KIND_ADPCM;
    int ok = S_LoadCompressed(sfx, info, data + info.dataofs);
    FS_FreeFile(data);
    return ok;
  }
  sfx->soundCompressionMethod = SND_KIND_16BIT;
  // Holds the file's sample count only for the moment: S_ResampleSound reads it as the input
  // length and replaces it with the length at the device rate.
  sfx->soundLength = info.samples;
  int ok = S_ResampleSound(sfx, info.rate, info.width, data + info.dataofs);
  FS_FreeFile(data);
  return ok;
}

int S_ResampleSound(sfx_t *sfx, int rate, int width, const byte *data) {
  if (dma.speed <= 0) return 0;
  int64_t out = S_ConvertedLength(sfx->soundLength, rate);
  int inLength = sfx->soundLength;
  if (!SND_PoolHolds(sfx, out, SND_CHUNK_SAMPLES)) return 0;
  sfx->soundLength = (int)out;
  // A null last chunk makes SND_AppendChunk store the first one in soundData, so the old list must
  // already have been freed. If the pool runs out, it also frees the partial list and zeroes the
  // length.
  sndChunk_t *chunk = nullptr;
  for (int i = 0; i < (int)out; i += SND_CHUNK_SAMPLES) {
    if (!(chunk = SND_AppendChunk(sfx, chunk))) return 0;
    // The last chunk may be partly filled: 2500 output samples take 1024, 1024 and 452.
    int count = (int)out - i < SND_CHUNK_SAMPLES ? (int)out - i : SND_CHUNK_SAMPLES;
    S_ConvertRun(data, inLength, rate, width, i, count, chunk->sndChunk);
  }
  return 1;
}

int S_GetSoundLength(sfxHandle_t handle) {
  if (handle < 0 || handle >= snd.numSfx) {
    Com_DevPrint("^3S_StartSound: handle %i out of range\n", handle);
    return -1;
  }
  if (dma.speed <= 0) return 0;  // no device: no rate to measure by
  // The length is in milliseconds, so 11025 samples at 22050 Hz give 500. It still works for an
  // evicted sound, because eviction leaves soundLength alone.
  return (int)((float)snd_sfx[handle].soundLength / (float)dma.speed * 1000.0);
}

void S_SoundList_f(void) {
  int total = 0;
  for (int i = 0; i < snd.numSfx; i++) {
    const sfx_t *sfx = &snd_sfx[i];
    int kind = sfx->soundCompressionMethod;
    // Unknown kinds are listed as 16bit, matching the default case in S_PaintByKind.
    if (kind < 0 || kind > 3) kind = 0;
    Com_Print("%6i[%s] : %s[%s]\n", sfx->soundLength, kindNames[kind], sfx->soundName,
              sfx->inMemory ? "resident " : "paged out");
    total += sfx->soundLength;
  }
  Com_Print("Total resident: %i\n", total);
  S_DisplayFreeMemory();
}
