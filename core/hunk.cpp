// The hunk: one block of level memory used as a stack from both ends.
// Permanent allocations grow from one end, temporary ones from the other;
// the ends swap roles when the temporary end is empty and had the larger
// temporary peak.
#include "core/memory.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/hunk_local.h"
#include "core/strings.h"
#include "core/vm.h"
#include "server/server_public.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

enum {
  HUNK_MAGIC = (int32_t)0x89537892,
  HUNK_FREE_MAGIC = (int32_t)0x89537893,
  HUNK_ALIGN = 16,
};

// In front of every temporary block; 16 bytes to keep the caller's aligned.
struct hunkTempHeader_t {
  int32_t magic;
  int32_t size;  // whole block including this header
  int32_t pad[2];
};
static_assert(sizeof(hunkTempHeader_t) == HUNK_ALIGN, "temp header keeps alignment");

byte *s_hunkData;
int s_hunkTotal;
hunkEnd_t hunk_low, hunk_high;
hunkEnd_t *hunk_permanent = &hunk_low;
hunkEnd_t *hunk_temp = &hunk_high;

static int s_hunkUsed;
int com_expectedhunkusage = -1;

// The hunk comes zeroed from calloc, so bytes no allocation has reached yet
// need no clearing: [s_hunkCleanLow, s_hunkCleanHigh) is still zero. Start-up
// then touches only the pages it uses.
static void *s_hunkBlock;
static int s_hunkCleanLow, s_hunkCleanHigh;

void Hunk_InitMemory(int megs) {
  free(s_hunkBlock);
  s_hunkBlock = nullptr;
  s_hunkData = nullptr;
  s_hunkTotal = 0;
  if (megs > 0 && megs < 2048) {
    s_hunkBlock = calloc(1, ((size_t)megs << 20) + 64);
  }
  if (!s_hunkBlock) {
    Com_RaiseError(ERRK_FATAL, "Hunk data failed to allocate %i megs", megs);
  }
  s_hunkData = (byte *)(((uintptr_t)s_hunkBlock + 63) & ~(uintptr_t)63);
  s_hunkTotal = megs << 20;
  s_hunkCleanLow = 0;
  s_hunkCleanHigh = s_hunkTotal;
}

// Marks [at, at + bytes), handed out from the low or the high end, as used.
// Each end's allocations are contiguous from its edge, so the used bytes are
// always [0, s_hunkCleanLow) and [s_hunkCleanHigh, s_hunkTotal).
static void Hunk_Touch(int at, int bytes, bool fromLow) {
  if (fromLow) {
    if (at + bytes > s_hunkCleanLow) s_hunkCleanLow = at + bytes;
  } else if (at < s_hunkCleanHigh) {
    s_hunkCleanHigh = at;
  }
  if (s_hunkCleanHigh < s_hunkCleanLow) s_hunkCleanHigh = s_hunkCleanLow;
}

// Zeroes [at, at + bytes) but for the part still clean, then marks it used.
static void Hunk_Zero(int at, int bytes, bool fromLow) {
  const int end = at + bytes;
  const int lowEnd = end < s_hunkCleanLow ? end : s_hunkCleanLow;
  if (lowEnd > at) memset(s_hunkData + at, 0, (size_t)(lowEnd - at));
  const int highStart = at > s_hunkCleanHigh ? at : s_hunkCleanHigh;
  if (end > highStart && highStart >= lowEnd) {
    memset(s_hunkData + highStart, 0, (size_t)(end - highStart));
  }
  Hunk_Touch(at, bytes, fromLow);
}

int Hunk_IsInitialized(void) {
  return s_hunkData != nullptr;
}

void Com_GetHunkInfo(int *hunkused, int *hunkexpected) {
  *hunkused = s_hunkUsed;
  *hunkexpected = com_expectedhunkusage;
}

static void Hunk_SwapEnds(void) {
  hunkEnd_t *tmp = hunk_temp;
  hunk_temp = hunk_permanent;
  hunk_permanent = tmp;
}

// The temporary end keeps the role only while it had the larger peak or
// still holds temporary memory.
static void Hunk_SwapCheck(void) {
  if (hunk_temp->temp != hunk_temp->permanent) {
    return;
  }
  if (hunk_temp->tempHighwater - hunk_temp->permanent >
      hunk_permanent->tempHighwater - hunk_permanent->permanent) {
    Hunk_SwapEnds();
  }
}

void *Hunk_Alloc(int size) {
  if (!s_hunkData) {
    Com_RaiseError(ERRK_FATAL, "Hunk_Alloc: Hunk memory system not initialized");
  }
  Hunk_SwapCheck();

  int64_t rounded = ((int64_t)size + 31) & ~(int64_t)31;
  if (size < 0 || (int64_t)hunk_low.temp + hunk_high.temp + rounded > s_hunkTotal) {
    Com_RaiseError(ERRK_DROP, "Hunk_Alloc failed on %i", (int)(size < 0 ? size : rounded));
  }
  int bytes = (int)rounded;

  byte *buf;
  if (hunk_permanent == &hunk_low) {
    buf = s_hunkData + hunk_permanent->permanent;
    hunk_permanent->permanent += bytes;
  } else {
    hunk_permanent->permanent += bytes;
    buf = s_hunkData + s_hunkTotal - hunk_permanent->permanent;
  }
  hunk_permanent->temp = hunk_permanent->permanent;
  Hunk_Zero((int)(buf - s_hunkData), bytes, hunk_permanent == &hunk_low);

  s_hunkUsed = hunk_low.permanent + hunk_high.permanent;
  if (s_hunkUsed > Cvar_IntegerValue("com_hunkused") + 2500) {
    Cvar_ForceSet("com_hunkused", va("%i", s_hunkUsed));
  }
  return buf;
}

void *Hunk_AllocateTempMemory(int size) {
  if (!s_hunkData) {
    return Z_AllocZeroed(size);
  }
  Hunk_SwapCheck();

  int64_t blockSize = (((int64_t)size + HUNK_ALIGN - 1) & ~(int64_t)(HUNK_ALIGN - 1)) +
                      (int64_t)sizeof(hunkTempHeader_t);
  if (size < 0 || (int64_t)hunk_low.temp + hunk_high.temp + blockSize > s_hunkTotal) {
    Com_RaiseError(ERRK_DROP, "Hunk_AllocateTempMemory: failed on %i",
                   (int)(size < 0 ? size : blockSize));
  }
  int bytes = (int)blockSize;

  hunkTempHeader_t *hdr;
  if (hunk_temp == &hunk_low) {
    hdr = (hunkTempHeader_t *)(s_hunkData + hunk_temp->temp);
    hunk_temp->temp += bytes;
  } else {
    hunk_temp->temp += bytes;
    hdr = (hunkTempHeader_t *)(s_hunkData + s_hunkTotal - hunk_temp->temp);
  }
  if (hunk_temp->temp > hunk_temp->tempHighwater) {
    hunk_temp->tempHighwater = hunk_temp->temp;
  }
  Hunk_Touch((int)((byte *)hdr - s_hunkData), bytes, hunk_temp == &hunk_low);
  hdr->magic = HUNK_MAGIC;
  hdr->size = bytes;
  return hdr + 1;
}

void Hunk_FreeTempMemory(void *buf) {
  if (!s_hunkData) {
    Z_Free(buf);
    return;
  }
  hunkTempHeader_t *hdr = (hunkTempHeader_t *)buf - 1;
  if (hdr->magic != HUNK_MAGIC) {
    Com_RaiseError(ERRK_FATAL, "Hunk_FreeTempMemory: bad magic");
  }
  hdr->magic = HUNK_FREE_MAGIC;

  bool last;
  if (hunk_temp == &hunk_low) {
    last = (byte *)hdr == s_hunkData + hunk_temp->temp - hdr->size;
  } else {
    last = (byte *)hdr == s_hunkData + s_hunkTotal - hunk_temp->temp;
  }
  if (last) {
    hunk_temp->temp -= hdr->size;
  } else {
    Com_Print("Hunk_FreeTempMemory: not the final block\n");
  }
}

void Hunk_ResetTemp(void) {
  hunk_temp->temp = hunk_temp->permanent;
}

void Hunk_PlaceMark(void) {
  hunk_low.mark = hunk_low.permanent;
  hunk_high.mark = hunk_high.permanent;
}

void Hunk_RewindToMark(void) {
  hunk_low.permanent = hunk_low.temp = hunk_low.mark;
  hunk_high.permanent = hunk_high.temp = hunk_high.mark;
}

int Hunk_HasMark(void) {
  return hunk_low.mark || hunk_high.mark;
}

int Hunk_FreeSpace(void) {
  int low = hunk_low.temp > hunk_low.permanent ? hunk_low.temp : hunk_low.permanent;
  int high = hunk_high.temp > hunk_high.permanent ? hunk_high.temp : hunk_high.permanent;
  return s_hunkTotal - low - high;
}

void Hunk_Clear(void) {
  if (!com_dedicatedBuild) {
    CL_ShutdownCGame();
    CL_ShutdownUI();
  }
  SV_ShutdownGameModule();
  if (!com_dedicatedBuild) {
    CIN_StopAllCinematics();
  }

  hunk_permanent = &hunk_low;
  hunk_temp = &hunk_high;
  memset(&hunk_low, 0, sizeof(hunk_low));
  memset(&hunk_high, 0, sizeof(hunk_high));

  Cvar_ForceSet("com_hunkused", "0");
  s_hunkUsed = 0;

  Com_Print("Hunk_Clear: reset the hunk ok\n");
  VM_Clear();
}
