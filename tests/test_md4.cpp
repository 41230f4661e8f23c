// MD4 digest against the RFC 1320 test suite and the folded block checksums.
#include "core/md4.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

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
};

TEST(MD4, RfcVectorsWholeAndInChunks) {
  for (const Vector &v : kRfc1320) {
    // Chunks that straddle the 64-byte block boundary in different ways.
    for (size_t chunk : {0, 1, 7, 63, 64, 65}) {
      EXPECT_EQ(Digest(v.msg, chunk), v.digest) << "\"" << v.msg << "\" chunk " << chunk;
    }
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
