// Stand-in until the goal AI lands: its goal record, exchanged with the game
// module and the movement AI, as the goal AI defines it.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
  GOALF_NO_SLOW_APPROACH = 0x4,
  GOALF_DEBUG_ROUTE = 0x20,
};

// Exchanged with the game module and the movement AI; 64 bytes.
struct BotGoal {
  float origin[3];
  int32_t areanum;
  float mins[3], maxs[3];
  int32_t entitynum;
  int32_t number;
  int32_t flags;
  int32_t iteminfo;
  uint8_t spare[8];
};
static_assert(sizeof(BotGoal) == 64 && offsetof(BotGoal, flags) == 48, "BotGoal layout");
