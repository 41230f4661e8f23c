// SipHash-2-4 against the published vectors (key 00..0f, message 00..n-1).
#include "core/siphash.h"

#include <gtest/gtest.h>

// Checks Com_SipHash24 first against fixed hashes for prefixes of one counting message, then for a
// changed hash after single-bit flips in message or key.
TEST(SipHash, MatchesReferenceVectors) {
  struct Case {
    size_t length;
    uint64_t hash;
  };
  // SipHash reads 8-byte words: 7, 15 and 63 leave a seven-byte tail, 8 leaves none.
  const Case cases[] = {
      {0, 0x726fdb47dd0e0e31ull},  {1, 0x74f839c593dc67fdull},  {7, 0xab0200f58b01d137ull},
      {8, 0x93f5f5799a932462ull},  {15, 0xa129ca6149be45e5ull}, {63, 0x958a324ceb064572ull},
  };
  uint8_t key[16], message[64];
  for (int i = 0; i < 16; i++) key[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 64; i++) message[i] = static_cast<uint8_t>(i);
  for (const Case &c : cases) {
    EXPECT_EQ(Com_SipHash24(key, message, c.length), c.hash) << "length " << c.length;
  }
}

TEST(SipHash, DependsOnKeyAndEveryByte) {
  uint8_t key[16] = {};
  uint8_t message[12] = {};
  const uint64_t base = Com_SipHash24(key, message, sizeof(message));
  for (size_t i = 0; i < sizeof(message); i++) {
    message[i] ^= 1;
    EXPECT_NE(Com_SipHash24(key, message, sizeof(message)), base) << "byte " << i;
    // Undo the flip, so each pass differs from base in one bit and the key check below sees the
    // original message.
    message[i] ^= 1;
  }
  key[15] ^= 0x80;
  EXPECT_NE(Com_SipHash24(key, message, sizeof(message)), base);
}
