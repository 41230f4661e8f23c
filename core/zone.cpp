// Main and small zones: first-fit allocation from a roving start point over
// one fixed block of memory, with boundary markers and coalescing on free.
#include "core/memory.h"

#include "core/common.h"
#include "core/files.h"
#include "core/strings.h"
#include "core/zone_local.h"
#include "platform/sys.h"

#include <climits>
#include <cstdlib>
#include <cstddef>
#include <cstring>

// Keeps each zone as a ring of blocks that lie end to end in memory, closed by the sentinel
// blocklist in the zone's header. A zone must be set up by its Z_Init function before Z_TagMalloc
// can serve from it; the tag alone decides which zone is used, both on allocation and in Z_Free.
// Z_Free merges neighbours at once, so two free blocks never stay side by side, and both the
// search in Z_TagMalloc and Z_CheckHeap count on that.
zone_t *mainzone;
zone_t *smallzone;

// Static blocks handed out by Z_CopyString; Z_Free ignores them.
struct staticString_t {
  zoneBlock_t block;
  char text[2];
};
#define STATIC_STRING(text) {{(int32_t)sizeof(staticString_t), MEMTAG_STATIC, nullptr, nullptr, ZONEID, 0}, text}
static staticString_t emptyString = STATIC_STRING("");
static staticString_t digitStrings[10] = {
    STATIC_STRING("0"), STATIC_STRING("1"), STATIC_STRING("2"), STATIC_STRING("3"),
    STATIC_STRING("4"), STATIC_STRING("5"), STATIC_STRING("6"), STATIC_STRING("7"),
    STATIC_STRING("8"), STATIC_STRING("9"),
};
// Z_Free steps back exactly one header from the pointer it is given, so padding before text would
// make it read the wrong bytes.
static_assert(offsetof(staticString_t, text) == sizeof(zoneBlock_t), "text follows the header");

static void Z_ClearZone(zone_t *zone, int size) {
  zoneBlock_t *block = (zoneBlock_t *)((byte *)zone + ZONE_HEADER_BYTES);
  zone->blocklist.next = zone->blocklist.prev = block;
  // The non-free tag also makes the search in Z_TagMalloc step over the sentinel.
  zone->blocklist.tag = MEMTAG_GENERAL;  // never merged
  zone->blocklist.marker = 0;
  zone->blocklist.size = 0;
  zone->blocklist.trailerOfs = 0;
  zone->rover = block;
  zone->size = size;
  zone->used = 0;

  block->prev = block->next = &zone->blocklist;
  block->tag = MEMTAG_FREE;
  block->marker = ZONEID;
  block->trailerOfs = 0;
  // Rounded down so that this block, and each one later split from it, has a size that is a
  // multiple of ZONE_ALIGN.
  block->size = (size - ZONE_HEADER_BYTES) & ~(ZONE_ALIGN - 1);
}

// Zero-filled memory aligned for any type. calloc hands large blocks out as
// fresh pages that are zero already, so start-up does not touch the whole zone.
static_assert(alignof(std::max_align_t) >= ZONE_ALIGN, "calloc must align zone blocks");
static void *AllocZoneMemory(size_t bytes) {
  return calloc(1, bytes);
}

void Z_InitSmallZone(void) {
  // Setting a zone up again invalidates every pointer handed out from it before.
  free(smallzone);
  smallzone = (zone_t *)AllocZoneMemory(SMALL_ZONE_BYTES);
  if (!smallzone) {
    Com_RaiseError(ERRK_FATAL, "Small zone data failed to allocate %1.1f megs",
                   (float)SMALL_ZONE_BYTES / (1024 * 1024));
  }
  Z_ClearZone(smallzone, SMALL_ZONE_BYTES);
}

void Z_InitMainZone(int megs) {
  free(mainzone);
  // Cleared first so that a refused size reaches the error below with a null zone, not a dangling
  // one.
  mainzone = nullptr;
  // The size in bytes must fit an int: 2047 << 20 does, 2048 << 20 is 2^31 and does not.
  if (megs > 0 && megs < 2048) {
    mainzone = (zone_t *)AllocZoneMemory((size_t)megs << 20);
  }
  if (!mainzone) {
    Com_RaiseError(ERRK_FATAL, "Zone data failed to allocate %i megs", megs);
  }
  Z_ClearZone(mainzone, megs << 20);
}

static inline zone_t *ZoneForTag(int tag) {
  return tag == MEMTAG_SMALL ? smallzone : mainzone;
}

static inline const char *ZoneName(const zone_t *zone) {
  return zone == smallzone ? "small" : "main";
}

static inline void *TrailerOf(zoneBlock_t *block) {
  return (byte *)(block + 1) + block->trailerOfs;
}

void *Z_TagMalloc(int size, memTag_t tag) {
  if (tag == MEMTAG_FREE) {
    Com_RaiseError(ERRK_FATAL, "Z_TagMalloc: tried to use a 0 tag");
  }
  zone_t *zone = ZoneForTag(tag);
  if (!zone) {
    Com_RaiseError(ERRK_FATAL, "Z_Malloc: failed on allocation of %i bytes from the %s zone", size,
                   tag == MEMTAG_SMALL ? "small" : "main");
  }

  // Header, caller bytes rounded to 4, trailer, then rounded to the alignment.
  int64_t wanted = ((int64_t)size + 3) & ~(int64_t)3;
  // The sum is done in 64 bits so that a size near INT_MAX cannot wrap. For example, 5 bytes give
  // wanted = 8; with a 32-byte header and 16-byte alignment, 8 + 32 + 4 rounds up to 48.
  int64_t blockSize = (wanted + (int64_t)sizeof(zoneBlock_t) + 4 + ZONE_ALIGN - 1) & ~(int64_t)(ZONE_ALIGN - 1);
  if (size < 0 || blockSize > zone->size) {
    int shown = (size < 0 || blockSize > INT_MAX) ? size : (int)blockSize;
    Com_RaiseError(ERRK_FATAL, "Z_Malloc: failed on allocation of %i bytes from the %s zone", shown,
                   ZoneName(zone));
  }
  int bsize = (int)blockSize;

  // First fit from the rover; stop after one turn round the ring.
  zoneBlock_t *base = zone->rover;
  // base is the candidate and rover looks ahead. A used block moves both past it; a free one that
  // is too small is dropped on the next turn, when rover meets the used block behind it. The loop
  // condition still tests the block at stop before the next turn raises the error.
  zoneBlock_t *rover = base;
  zoneBlock_t *stop = base->prev;
  do {
    if (rover == stop) {
      Com_RaiseError(ERRK_FATAL, "Z_Malloc: failed on allocation of %i bytes from the %s zone",
                     bsize, ZoneName(zone));
    }
    if (rover->tag) {
      base = rover = rover->next;
    } else {
      rover = rover->next;
    }
  } while (base->tag || base->size < bsize);

  int extra = base->size - bsize;
  // A small remainder stays inside the block, so base->size can exceed bsize.
  if (extra > ZONE_MIN_FRAGMENT) {
    zoneBlock_t *fresh = (zoneBlock_t *)((byte *)base + bsize);
    fresh->size = extra;
    fresh->tag = MEMTAG_FREE;
    fresh->marker = ZONEID;
    fresh->trailerOfs = 0;
    fresh->prev = base;
    fresh->next = base->next;
    fresh->next->prev = fresh;
    base->next = fresh;
    base->size = bsize;
  }

  base->tag = tag;
  // The next search starts right behind this block, at the remainder if one was split off.
  zone->rover = base->next;
  // Counts the real block size, the same amount Z_Free takes off again.
  zone->used += base->size;
  base->marker = ZONEID;
  // The trailer follows the caller's rounded bytes, not the end of the block, so its offset has to
  // be stored.
  base->trailerOfs = (int32_t)wanted;
  int32_t id = ZONEID;
  memcpy(TrailerOf(base), &id, sizeof(id));
  return base + 1;
}

void *Z_SmallAlloc(int size) {
  return Z_TagMalloc(size, MEMTAG_SMALL);
}

void *Z_AllocZeroed(int size) {
  void *p = Z_TagMalloc(size, MEMTAG_GENERAL);
  memset(p, 0, (size_t)size);
  return p;
}

void Z_Free(void *ptr) {
  if (!ptr) {
    Com_RaiseError(ERRK_DROP, "Z_Free: NULL pointer");
  }
  zoneBlock_t *block = (zoneBlock_t *)ptr - 1;
  if (block->marker != ZONEID) {
    Com_RaiseError(ERRK_FATAL, "Z_Free: freed a pointer without ZONEID");
  }
  if (block->tag == MEMTAG_FREE) {
    Com_RaiseError(ERRK_FATAL, "Z_Free: freed a freed pointer");
  }
  // Static blocks have no trailer and belong to no ring, so they must leave before the checks and
  // unlinking below.
  if (block->tag == MEMTAG_STATIC) {
    return;
  }
  int32_t trailer = 0;
  // The offset is checked first, because a damaged header could otherwise send the trailer read
  // outside the block.
  bool trailerInside = block->trailerOfs >= 0 &&
                       (int64_t)block->trailerOfs + (int64_t)sizeof(zoneBlock_t) + 4 <= block->size;
  if (trailerInside) {
    memcpy(&trailer, TrailerOf(block), sizeof(trailer));
  }
  if (trailer != ZONEID) {
    Com_RaiseError(ERRK_FATAL, "Z_Free: memory block wrote past end");
  }

  zone_t *zone = ZoneForTag(block->tag);
  zone->used -= block->size;
  // Overwrites the caller's bytes and the trailer but not the header. The header stays behind even
  // after a merge, so a second free of the same pointer is reported until that memory is reused.
  memset(ptr, 0xAA, (size_t)block->size - sizeof(zoneBlock_t));
  block->tag = MEMTAG_FREE;

  zoneBlock_t *other = block->prev;
  if (!other->tag) {
    other->size += block->size;
    other->next = block->next;
    other->next->prev = other;
    block = other;
  }
  // The old rover may have pointed at a header that has just been absorbed. Z_FreeTag also relies
  // on finding the merged block here.
  zone->rover = block;

  other = block->next;
  if (!other->tag) {
    block->size += other->size;
    block->next = other->next;
    block->next->prev = block;
    if (other == zone->rover) {
      zone->rover = block;
    }
  }
}

void Z_FreeTag(memTag_t tag) {
  zone_t *zone = ZoneForTag(tag);
  if (!zone) {
    return;
  }
  zone->rover = zone->blocklist.next;
  zoneBlock_t *block = zone->rover;
  while (block != &zone->blocklist) {
    if (block->tag == tag) {
      Z_Free(block + 1);
      // Z_Free may have merged the block into the one before it, so the walk resumes from the
      // rover, which is now the free block covering that space.
      block = zone->rover;
    } else {
      block = block->next;
    }
  }
}

char *Z_CopyString(const char *text) {
  if (!text[0]) {
    // These results are shared between callers and must not be written to; other texts get their
    // own small-zone copy.
    return emptyString.text;
  }
  if (!text[1] && text[0] >= '0' && text[0] <= '9') {
    return digitStrings[text[0] - '0'].text;
  }
  size_t len = strlen(text);
  // A length that does not fit an int is passed as -1, which Z_TagMalloc rejects with its usual
  // error.
  char *out = (char *)Z_SmallAlloc(len >= (size_t)INT_MAX ? -1 : (int)len + 1);
  memcpy(out, text, len + 1);
  return out;
}

static void Z_LogZoneHeap(zone_t *zone, const char *name) {
  fileHandle_t log = Com_LogFileHandle();
  if (!zone || !log || !FS_Initialized()) {
    return;
  }
  FS_Printf(log, "\r\n================\r\n%s log\r\n================\r\n", name);

  int size = 0, numBlocks = 0;
  for (zoneBlock_t *block = zone->blocklist.next; block->next != &zone->blocklist;
       block = block->next) {
    if (block->tag) {
      // Whole blocks are summed, with headers and padding.
      size += block->size;
      numBlocks++;
    }
  }
  FS_Printf(log, "%d %s memory in %d blocks\r\n", size, name, numBlocks);
  FS_Printf(log, "%d %s memory overhead\r\n", size - numBlocks * (int)sizeof(zoneBlock_t), name);
}

void Z_LogZones(void) {
  Z_LogZoneHeap(mainzone, "MAIN");
  Z_LogZoneHeap(smallzone, "SMALL");
}

void Z_CheckHeap(void) {
  if (!mainzone) {
    return;
  }
  // Stops at the last block, whose next is the sentinel and so does not follow it in memory.
  for (zoneBlock_t *block = mainzone->blocklist.next; block->next != &mainzone->blocklist;
       block = block->next) {
    if ((byte *)block + block->size != (byte *)block->next) {
      Com_RaiseError(ERRK_FATAL, "Z_CheckHeap: block size does not touch the next block\n");
    }
    if (block->next->prev != block) {
      Com_RaiseError(ERRK_FATAL, "Z_CheckHeap: next block doesn't have proper back link\n");
    }
    if (!block->tag && !block->next->tag) {
      Com_RaiseError(ERRK_FATAL, "Z_CheckHeap: two consecutive free blocks\n");
    }
  }
}

// Storing the sum in a volatile keeps the compiler from dropping the reads that produced it.
static volatile unsigned s_touchSink;

void Com_TouchMemory(void) {
  Z_CheckHeap();
  if (!mainzone) {
    return;
  }
  int start = Sys_Milliseconds();
  unsigned sum = 0;
  for (zoneBlock_t *block = mainzone->blocklist.next; block != &mainzone->blocklist;
       block = block->next) {
    if (!block->tag) {
      continue;
    }
    const byte *p = (const byte *)(block + 1);
    int bytes = block->size - (int)sizeof(zoneBlock_t);
    // One byte in every 64 is read: 200 bytes are touched at 0, 64, 128 and 192.
    for (int i = 0; i < bytes; i += 64) {
      sum += p[i];
    }
  }
  s_touchSink = sum;
  Com_Print("Com_TouchMemory: %i msec\n", Sys_Milliseconds() - start);
}
