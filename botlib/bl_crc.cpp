// CRC-16 of the route cache file.
#include "botlib/bl_crc.h"

namespace {

// Builds the 256-entry table once during static initialisation, then folds the data through it one
// byte per step, high bits first.
struct crcTable_t {
  uint16_t entry[256];
  crcTable_t() {
    for (int i = 0; i < 256; i++) {
      uint16_t crc = (uint16_t)(i << 8);
      for (int bit = 0; bit < 8; bit++) crc = (uint16_t)((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
      entry[i] = crc;
    }
  }
};

const crcTable_t crcTable;

}  // namespace

uint16_t CRC_ProcessString(const unsigned char *data, int length) {
  uint16_t crc = 0xFFFF;
  for (int i = 0; i < length; i++) {
    // The register's top byte, mixed with the data byte, picks the entry.
    crc = (uint16_t)((crc << 8) ^ crcTable.entry[((crc >> 8) ^ data[i]) & 0xFF]);
  }
  return crc;
}
