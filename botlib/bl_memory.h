// Library allocations through the import table. A marker word in front of
// every block tells zone blocks (freed by FreeBotMemory) from hunk blocks
// (released only by the engine's hunk clear).
#pragma once

#include <cstdint>

enum : uint32_t {
  BL_MEM_ZONE_ID = 0x12345678,
  BL_MEM_HUNK_ID = 0x87654321,
};

void *GetBotMemory(int size);
void *GetClearedBotMemory(int size);
void *GetBotHunkMemory(int size);
void *GetClearedBotHunkMemory(int size);
void FreeBotMemory(void *block);
