// The sample pool: fixed-size chunks on one free list, with eviction of the
// least recently used sound when the list runs dry.
#include "sound/snd_local.h"

#include "core/common.h"
#include "core/cvar.h"
#include "platform/sys.h"

#include <cstdlib>
#include <cstring>

namespace {

struct sndPool_t {
  sndChunk_t *chunks;
  int count;
  sndChunk_t *freeList;
  // Byte counts: the bytes handed out since set-up pass 2^31 after about a
  // million chunks, and a large pool is over 2^31 bytes by itself.
  int64_t freeBytes;
  int64_t inUse;
  int64_t allocated;
  short *decodeBuffer;
  const sfx_t *decodeSfx;
  int decodeChunk;
};
sndPool_t pool;

// A free chunk keeps the free-list link at the start of its sample data.
sndChunk_t *&SND_FreeLink(sndChunk_t *c) { return *reinterpret_cast<sndChunk_t **>(c->sndChunk); }

}  // namespace

void SND_setup(void) {
  cvar_t *megsVar = Cvar_Get("com_soundMegs", "24", CVF_ARCHIVE | CVF_LATCH);
  int megs = megsVar->integer > 0 ? megsVar->integer : 0;
  // A new pool replaces the old one; the caller clears every record that
  // pointed into it.
  free(pool.chunks);
  free(pool.decodeBuffer);
  pool.count = megs * SND_CHUNKS_PER_MEG;
  pool.chunks = (sndChunk_t *)calloc(pool.count > 0 ? pool.count : 1, sizeof(sndChunk_t));
  pool.decodeBuffer = (short *)calloc(SND_DECODE_SAMPLES, sizeof(short));
  if (!pool.chunks || !pool.decodeBuffer) Com_RaiseError(ERRK_FATAL, "SND_setup: out of memory");
  SND_ClearDecodeCache();
  pool.freeBytes = (int64_t)pool.count * (int64_t)sizeof(sndChunk_t);
  pool.inUse = 0;
  pool.allocated = 0;
  sndChunk_t *prev = nullptr;
  for (int i = 0; i < pool.count; i++) {
    SND_FreeLink(&pool.chunks[i]) = prev;
    prev = &pool.chunks[i];
  }
  pool.freeList = prev;
  Com_Print("Sound memory manager started\n");
}

int SND_TotalChunks(void) { return pool.count; }

int SND_PoolHolds(sfx_t *sfx, int64_t samples, int perChunk) {
  if (samples <= 0x7fffffff && (samples + perChunk - 1) / perChunk <= pool.count) return 1;
  Com_Print("^3WARNING: %s does not fit in the sound memory\n", sfx->soundName);
  sfx->soundLength = 0;
  return 0;
}

sndChunk_t *SND_AllocChunk(void) {
  while (!pool.freeList) {
    if (!S_FreeOldestSound()) return nullptr;  // nothing left to evict
  }
  sndChunk_t *c = pool.freeList;
  pool.freeList = SND_FreeLink(c);
  pool.freeBytes -= (int64_t)sizeof(sndChunk_t);
  pool.inUse += (int64_t)sizeof(sndChunk_t);
  pool.allocated += (int64_t)sizeof(sndChunk_t);
  c->next = nullptr;
  return c;
}

sndChunk_t *SND_AppendChunk(sfx_t *sfx, sndChunk_t *last) {
  sndChunk_t *c = SND_AllocChunk();
  if (!c) {  // every other sound was evicted and still no room
    SND_FreeSoundChunks(sfx);
    sfx->soundLength = 0;
    return nullptr;
  }
  if (last) {
    last->next = c;
  } else {
    sfx->soundData = c;
  }
  return c;
}

void SND_FreeChunk(sndChunk_t *c) {
  pool.freeBytes += (int64_t)sizeof(sndChunk_t);
  pool.inUse -= (int64_t)sizeof(sndChunk_t);
  SND_FreeLink(c) = pool.freeList;
  pool.freeList = c;
}

void SND_FreeSoundChunks(sfx_t *sfx) {
  sndChunk_t *c = sfx->soundData;
  while (c) {
    sndChunk_t *next = c->next;
    SND_FreeChunk(c);
    c = next;
  }
  sfx->soundData = nullptr;
  if (pool.decodeSfx == sfx) SND_ClearDecodeCache();
}

int S_FreeOldestSound(void) {
  int oldest = Sys_Milliseconds();
  int chosen = 0;
  for (int i = 1; i < snd.numSfx; i++) {
    sfx_t *sfx = &snd_sfx[i];
    if (sfx->inMemory && sfx->soundData && sfx->lastTimeUsed < oldest) {
      oldest = sfx->lastTimeUsed;
      chosen = i;
    }
  }
  if (chosen == 0) return 0;
  sfx_t *sfx = &snd_sfx[chosen];
  Com_DevPrint("S_FreeOldestSound: freeing sound %s\n", sfx->soundName);
  SND_FreeSoundChunks(sfx);
  sfx->inMemory = 0;
  return 1;
}

void S_DisplayFreeMemory(void) {
  Com_Print("%lld bytes (%.2fMB) free sound buffer memory, %lld bytes (%.2fMB) total used\n"
            "%lld bytes (%.2fMB) sound buffer memory have been allocated since the last SND_setup",
            (long long)pool.freeBytes, pool.freeBytes / 1048576.0, (long long)pool.inUse, pool.inUse / 1048576.0,
            (long long)pool.allocated, pool.allocated / 1048576.0);
}

short *SND_DecodeBuffer(void) { return pool.decodeBuffer; }

void SND_ClearDecodeCache(void) {
  pool.decodeSfx = nullptr;
  pool.decodeChunk = -1;
}

int SND_DecodeCached(const sfx_t *sfx, int chunk) { return pool.decodeSfx == sfx && pool.decodeChunk == chunk; }

void SND_SetDecodeCache(const sfx_t *sfx, int chunk) {
  pool.decodeSfx = sfx;
  pool.decodeChunk = chunk;
}
