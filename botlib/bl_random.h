// The library's random source for the AI modules: 15 bits per draw from a
// seedable generator, so that tests can replay a run.
#pragma once

#include <cstdint>

// 0..0x7fff.
int BotLib_Random(void);
// (BotLib_Random() & 0x7fff) / 32767: 0..1, both ends included.
float BotLib_RandomFraction(void);
void BotLib_SeedRandom(uint32_t seed);
