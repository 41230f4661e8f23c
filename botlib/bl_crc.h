// CRC-16 of the route cache file.
#pragma once

#include <cstdint>

// CRC-16/CCITT-FALSE (polynomial 0x1021, initial 0xFFFF); 0xFFFF for a
// length of 0 or less.
uint16_t CRC_ProcessString(const unsigned char *data, int length);
