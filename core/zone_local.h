// Zone records shared by the zone allocator and the memory report.
#pragma once

#include "core/memory.h"

enum {
  ZONE_ALIGN = 16,         // blocks and caller bytes are aligned to this
  ZONE_MIN_FRAGMENT = 64,  // a split never leaves a free block this small
};

struct zone_t {
  int32_t size;  // whole zone in bytes
  int32_t used;  // bytes of blocks in use
  zoneBlock_t blocklist;  // sentinel: size 0, tag 1, marker 0
  zoneBlock_t *rover;
};
enum { ZONE_HEADER_BYTES = (sizeof(zone_t) + ZONE_ALIGN - 1) & ~(ZONE_ALIGN - 1) };

extern zone_t *mainzone;
extern zone_t *smallzone;
