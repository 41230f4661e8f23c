// SipHash-2-4 (two compression rounds, four finalisation rounds).
#include "core/siphash.h"

#include <cstring>

// Hashes a message of any length under a 16-byte key by mixing it, eight bytes at a time, into
// four 64-bit words. Com_SipHash24 reads key and message through Sip_Load64, which takes the
// lowest byte first so the result does not depend on the host's byte order, and stirs the words
// with Sip_Round. No state outlives a call.
static inline uint64_t Sip_Load64(const uint8_t *p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; i++) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

static inline uint64_t Sip_Rotl(uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

static inline void Sip_Round(uint64_t v[4]) {
  v[0] += v[1];
  v[1] = Sip_Rotl(v[1], 13);
  v[1] ^= v[0];
  v[0] = Sip_Rotl(v[0], 32);
  v[2] += v[3];
  v[3] = Sip_Rotl(v[3], 16);
  v[3] ^= v[2];
  v[0] += v[3];
  v[3] = Sip_Rotl(v[3], 21);
  v[3] ^= v[0];
  v[2] += v[1];
  v[1] = Sip_Rotl(v[1], 17);
  v[1] ^= v[2];
  v[2] = Sip_Rotl(v[2], 32);
}

uint64_t Com_SipHash24(const uint8_t key[16], const void *data, size_t length) {
  const uint64_t k0 = Sip_Load64(key);
  const uint64_t k1 = Sip_Load64(key + 8);
  uint64_t v[4] = {k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull,
                   k0 ^ 0x6c7967656e657261ull, k1 ^ 0x7465646279746573ull};
  const uint8_t *p = static_cast<const uint8_t *>(data);
  const size_t whole = length & ~static_cast<size_t>(7);
  for (size_t i = 0; i < whole; i += 8) {
    const uint64_t m = Sip_Load64(p + i);
    v[3] ^= m;
    Sip_Round(v);
    Sip_Round(v);
    v[0] ^= m;
  }
  // The last block: the remaining bytes, the length's low byte on top.
  uint8_t tail[8] = {};
  std::memcpy(tail, p + whole, length - whole);
  // At most 7 bytes remain, so the top byte is free for the length. It separates messages that
  // differ only in trailing zeros: 13 bytes leave 5 in the tail and put 13 in bits 56 to 63.
  const uint64_t m = Sip_Load64(tail) | (static_cast<uint64_t>(length & 0xff) << 56);
  v[3] ^= m;
  Sip_Round(v);
  Sip_Round(v);
  v[0] ^= m;
  v[2] ^= 0xff;
  for (int i = 0; i < 4; i++) Sip_Round(v);
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}
