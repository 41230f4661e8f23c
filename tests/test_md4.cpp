// MD4 digest against the RFC 1320 test suite, a second implementation over
// every length up to 300, and the folded block checksums.
#include "core/md4.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Hex(const unsigned char d[16]) {
  char out[33];
  for (int i = 0; i < 16; i++) snprintf(out + 2 * i, 3, "%02x", d[i]);
  return out;
}

// Digest with the message fed in chunks of the given size (0: one call).
std::string Digest(const std::string &msg, size_t chunk) {
  MD4_CTX ctx;
  MD4Init(&ctx);
  const unsigned char *p = (const unsigned char *)msg.data();
  if (!chunk) chunk = msg.size() ? msg.size() : 1;
  for (size_t off = 0; off < msg.size(); off += chunk) {
    size_t n = msg.size() - off < chunk ? msg.size() - off : chunk;
    MD4Update(&ctx, p + off, (unsigned)n);
  }
  unsigned char d[16];
  MD4Final(d, &ctx);
  return Hex(d);
}

// The fold of a digest given in hex: four little-endian words XORed.
int FoldHex(const char *hex) {
  unsigned char b[16];
  for (int i = 0; i < 16; i++) sscanf(hex + 2 * i, "%2hhx", &b[i]);
  uint32_t w = 0;
  for (int k = 0; k < 4; k++)
    w ^= (uint32_t)b[4 * k] | ((uint32_t)b[4 * k + 1] << 8) | ((uint32_t)b[4 * k + 2] << 16) |
         ((uint32_t)b[4 * k + 3] << 24);
  return (int)w;
}

struct Vector {
  const char *msg;
  const char *digest;
};

const Vector kRfc1320[] = {
    {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
    {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
    {"message digest", "d9130a8164549fe818874806e1c7014b"},
    {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "043f8582f241db351ce627e153e7f0e4"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "e33b4ddc9c38f2199c3e7b164fcc0536"},
    // 56 bytes: the padding no longer fits the block (the 448-bit vector of
    // the other digest suites)
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "4691a9ec81b1a6bd1ab8557240b245c5"},
};

// RFC 1320 once more in another shape: the whole message padded up front,
// then each block through the three rounds from tables.
std::string ReferenceDigest(const std::string &msg) {
  std::vector<uint8_t> m(msg.begin(), msg.end());
  const uint64_t bits = (uint64_t)msg.size() * 8;
  m.push_back(0x80);
  while (m.size() % 64 != 56) m.push_back(0);
  for (int i = 0; i < 8; i++) m.push_back((uint8_t)(bits >> (8 * i)));

  static const int kShift[3][4] = {{3, 7, 11, 19}, {3, 5, 9, 13}, {3, 9, 11, 15}};
  static const int kWord[3][16] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                   {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15},
                                   {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}};
  static const uint32_t kAdd[3] = {0, 0x5a827999u, 0x6ed9eba1u};
  uint32_t h[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  for (size_t off = 0; off < m.size(); off += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; i++) {
      const uint8_t *b = &m[off + 4 * (size_t)i];
      x[i] = b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    }
    uint32_t v[4] = {h[0], h[1], h[2], h[3]};  // a, b, c, d
    for (int r = 0; r < 3; r++) {
      for (int i = 0; i < 16; i++) {
        const int t = (4 - i % 4) % 4;  // a, d, c, b in turn
        const uint32_t p = v[(t + 1) % 4], q = v[(t + 2) % 4], w = v[(t + 3) % 4];
        const uint32_t f = r == 0 ? (p & q) | (~p & w) : r == 1 ? (p & q) | (p & w) | (q & w) : p ^ q ^ w;
        const uint32_t sum = v[t] + f + x[kWord[r][i]] + kAdd[r];
        const int s = kShift[r][i % 4];
        v[t] = (sum << s) | (sum >> (32 - s));
      }
    }
    for (int k = 0; k < 4; k++) h[k] += v[k];
  }
  unsigned char d[16];
  for (int k = 0; k < 16; k++) d[k] = (unsigned char)(h[k / 4] >> (8 * (k % 4)));
  return Hex(d);
}

TEST(MD4, RfcVectorsWholeAndInChunks) {
  for (const Vector &v : kRfc1320) {
    // Chunks that straddle the 64-byte block boundary in different ways.
    for (size_t chunk : {0, 1, 7, 63, 64, 65}) {
      EXPECT_EQ(Digest(v.msg, chunk), v.digest) << "\"" << v.msg << "\" chunk " << chunk;
    }
  }
}

TEST(MD4, EveryLengthUpTo300AgreesWithASecondImplementation) {
  for (const Vector &v : kRfc1320) ASSERT_EQ(ReferenceDigest(v.msg), v.digest) << v.msg;
  // Every padding case: lengths 56 mod 64 (the length field spills into a
  // block of its own) and whole blocks, from one to several.
  for (size_t len = 0; len <= 300; len++) {
    std::string msg(len, 0);
    for (size_t i = 0; i < len; i++) msg[i] = (char)(i * 131 + len);
    const std::string want = ReferenceDigest(msg);
    for (size_t chunk : {0, 1, 56, 64}) {
      ASSERT_EQ(Digest(msg, chunk), want) << "length " << len << " chunk " << chunk;
    }
    ASSERT_EQ(Com_BlockChecksum(msg.data(), (int)len), FoldHex(want.c_str())) << "length " << len;
  }
}

TEST(MD4, LongMessageCrossesManyBlocks) {
  // 1000 x "a": split feeding must equal one call.
  std::string msg(1000, 'a');
  EXPECT_EQ(Digest(msg, 0), Digest(msg, 13));
  EXPECT_EQ(Digest(msg, 0), Digest(msg, 64));
}

TEST(MD4, FinalClearsTheContext) {
  MD4_CTX ctx;
  MD4Init(&ctx);
  MD4Update(&ctx, (const unsigned char *)"abc", 3);
  unsigned char d[16];
  MD4Final(d, &ctx);
  MD4_CTX zero;
  memset(&zero, 0, sizeof(zero));
  EXPECT_EQ(memcmp(&ctx, &zero, sizeof(ctx)), 0);
}

TEST(BlockChecksum, FoldsTheDigest) {
  for (const Vector &v : kRfc1320)
    EXPECT_EQ(Com_BlockChecksum(v.msg, (int)strlen(v.msg)), FoldHex(v.digest)) << v.msg;
  EXPECT_EQ(Com_BlockChecksum(nullptr, 0), FoldHex("31d6cfe0d16ae931b73c59d7e0c089c0"));
}

TEST(BlockChecksum, KeyIsPrependedLittleEndian) {
  const int key = 0x04030201;
  const unsigned char keyBytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(Com_BlockChecksumKey(nullptr, 0, key), Com_BlockChecksum(keyBytes, 4));

  std::string joined = std::string((const char *)keyBytes, 4) + "message digest";
  EXPECT_EQ(Com_BlockChecksumKey("message digest", 14, key),
            Com_BlockChecksum(joined.data(), (int)joined.size()));
  EXPECT_NE(Com_BlockChecksumKey("message digest", 14, key),
            Com_BlockChecksumKey("message digest", 14, key + 1));
}

}  // namespace
