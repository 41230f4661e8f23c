// A 32-bit linear congruential generator; the high bits are handed out.
#include "botlib/bl_random.h"

static uint32_t bl_randomState = 0x2545f491u;

int BotLib_Random(void) {
  bl_randomState = bl_randomState * 1103515245u + 12345u;
  return (int)((bl_randomState >> 16) & 0x7fff);
}

float BotLib_RandomFraction(void) { return (float)(BotLib_Random() & 0x7fff) / 32767.0f; }

void BotLib_SeedRandom(uint32_t seed) { bl_randomState = seed; }
