// Memory: the main and small zones (first-fit, tagged blocks) and the
// two-ended hunk (permanent and temporary level memory).
#pragma once

#include "interfaces/basic_types.h"

// Zone tags.
enum memTag_t {
  MEMTAG_FREE = 0,
  MEMTAG_GENERAL = 1,
  MEMTAG_BOTLIB = 2,
  MEMTAG_RENDERER = 3,
  MEMTAG_SMALL = 4,
  MEMTAG_STATIC = 5,
};

enum { ZONEID = 0x1D4A11 };

enum { SMALL_ZONE_BYTES = 0x80000 };  // 512 KB

// Header in front of every zone block; the caller's bytes follow it (16-byte
// aligned) and a 4-byte ZONEID trailer follows the caller's bytes.
struct zoneBlock_t {
  int32_t size;          // whole block: header, caller bytes, trailer, rounding
  int32_t tag;           // memTag_t; 0 = free
  zoneBlock_t *next;     // address order; the ring closes through the sentinel
  zoneBlock_t *prev;
  int32_t marker;        // ZONEID
  int32_t trailerOfs;    // offset of the trailer from the caller's bytes
};
static_assert(sizeof(zoneBlock_t) == 32, "zoneBlock_t keeps caller bytes 16-byte aligned");

// Start-up (called once by common initialisation). Each allocates its memory
// (fatal error on failure); calling one again replaces the previous memory.
void Z_InitSmallZone(void);     // SMALL_ZONE_BYTES, zero-filled
void Z_InitMainZone(int megs);  // megs MB, zero-filled
void Hunk_InitMemory(int megs); // megs MB, not cleared; follow with Hunk_Clear
int Hunk_IsInitialized(void);

// Zones.
void *Z_TagMalloc(int size, memTag_t tag);
void *Z_SmallAlloc(int size);
void *Z_AllocZeroed(int size);
void Z_Free(void *ptr);
void Z_FreeTag(memTag_t tag);
char *Z_CopyString(const char *text);  // "" and "0".."9" come from static blocks
void Z_LogZones(void);
void Z_CheckHeap(void);  // fatal on a broken main zone
void Com_TouchMemory(void);
void Com_MemInfo_f(void);  // "meminfo"

// Hunk.
void *Hunk_Alloc(int size);
void *Hunk_AllocateTempMemory(int size);
void Hunk_FreeTempMemory(void *buf);
void Hunk_ResetTemp(void);
void Hunk_PlaceMark(void);
void Hunk_RewindToMark(void);
int Hunk_HasMark(void);
int Hunk_FreeSpace(void);
void Hunk_Clear(void);

// Current hunk use (both permanent counts) and the expected use of the
// current map (-1 when unknown; set by the server's map start and the client).
extern int com_expectedhunkusage;
void Com_GetHunkInfo(int *hunkused, int *hunkexpected);
