// Zone and hunk blocks with their marker words. The marker is the word just
// before the address handed out; a 16-byte header in front of it keeps the
// library's records aligned as the engine's blocks are.
#include "botlib/bl_memory.h"

#include "botlib/bl_local.h"

#include <cstring>

enum { BL_MEM_HEADER = 16 };

static void *BL_Mark(void *block, uint32_t id) {
  if (!block) return nullptr;
  char *p = (char *)block + BL_MEM_HEADER;
  memcpy(p - sizeof(id), &id, sizeof(id));
  return p;
}

void *GetBotMemory(int size) {
  return BL_Mark(bl_import.GetMemory(size + BL_MEM_HEADER), BL_MEM_ZONE_ID);
}

void *GetClearedBotMemory(int size) {
  void *p = GetBotMemory(size);
  if (p) memset(p, 0, (size_t)size);
  return p;
}

void *GetBotHunkMemory(int size) {
  return BL_Mark(bl_import.HunkAlloc(size + BL_MEM_HEADER), BL_MEM_HUNK_ID);
}

void *GetClearedBotHunkMemory(int size) {
  void *p = GetBotHunkMemory(size);
  if (p) memset(p, 0, (size_t)size);
  return p;
}

void FreeBotMemory(void *block) {
  if (!block) return;
  uint32_t id;
  memcpy(&id, (char *)block - sizeof(id), sizeof(id));
  if (id == BL_MEM_ZONE_ID) bl_import.FreeMemory((char *)block - BL_MEM_HEADER);
}
