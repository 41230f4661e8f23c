// MD4 message digest as RFC 1320 defines it, and the folded 32-bit checksums.
#include "core/md4.h"

#include <cstring>

namespace {

// Padding is one set bit followed by zeros. 64 bytes are enough, as MD4Final asks for between 1
// and 64.
const unsigned char kPadding[64] = {0x80};

// Bitwise choice: where x has a 1 the bit comes from y, elsewhere from z.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
// Bitwise majority: a bit is set when at least two of the three inputs have it.
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
// n must lie between 1 and 31, since a shift by 32 is undefined; the rounds use 3 to 19.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline void FF(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s) {
  a = Rotl(a + F(b, c, d) + x, s);
}
inline void GG(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s) {
  a = Rotl(a + G(b, c, d) + x + 0x5a827999u, s);
}
inline void HH(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s) {
  a = Rotl(a + H(b, c, d) + x + 0x6ed9eba1u, s);
}

// Writes words low byte first whatever the host's byte order, so digests agree across machines.
// len counts bytes and must be a multiple of 4.
void Encode(unsigned char *output, const uint32_t *input, unsigned int len) {
  for (unsigned int i = 0, j = 0; j < len; i++, j += 4) {
    output[j] = (unsigned char)(input[i] & 0xff);
    output[j + 1] = (unsigned char)((input[i] >> 8) & 0xff);
    output[j + 2] = (unsigned char)((input[i] >> 16) & 0xff);
    output[j + 3] = (unsigned char)((input[i] >> 24) & 0xff);
  }
}

void Decode(uint32_t *output, const unsigned char *input, unsigned int len) {
  for (unsigned int i = 0, j = 0; j < len; i++, j += 4)
    output[i] = (uint32_t)input[j] | ((uint32_t)input[j + 1] << 8) |
                ((uint32_t)input[j + 2] << 16) | ((uint32_t)input[j + 3] << 24);
}

int Fold(const unsigned char digest[16]) {
  uint32_t w[4];
  Decode(w, digest, 16);
  return (int)(w[0] ^ w[1] ^ w[2] ^ w[3]);
}

}  // namespace

void MD4Init(MD4_CTX *context) {
  context->count[0] = context->count[1] = 0;
  context->state[0] = 0x67452301u;
  context->state[1] = 0xefcdab89u;
  context->state[2] = 0x98badcfeu;
  context->state[3] = 0x10325476u;
}

// Input may arrive in pieces of any size. With 60 bytes waiting and 70 new ones, 4 complete the
// buffered block, 64 are hashed straight from the input and 2 are kept for the next call.
void MD4Update(MD4_CTX *context, const unsigned char *input, unsigned int inputLen) {
  unsigned int index = (unsigned int)((context->count[0] >> 3) & 0x3F);
  // The count is in bits, hence the shift by 3. A sum smaller than what was added means the low
  // word wrapped, so one is carried into the high word.
  if ((context->count[0] += ((uint32_t)inputLen << 3)) < ((uint32_t)inputLen << 3))
    context->count[1]++;
  // Adds the three top bits of the length that the shift by 3 pushed out.
  context->count[1] += ((uint32_t)inputLen >> 29);

  unsigned int partLen = 64 - index;
  unsigned int i;
  if (inputLen >= partLen) {
    memcpy(&context->buffer[index], input, partLen);
    MD4Transform(context->state, context->buffer);
    for (i = partLen; i + 63 < inputLen; i += 64) MD4Transform(context->state, &input[i]);
    index = 0;
  } else {
    i = 0;
  }
  // Skips the copy when nothing is left, so an empty update doesn't touch input.
  if (inputLen > i) memcpy(&context->buffer[index], &input[i], inputLen - i);
}

void MD4Final(unsigned char digest[16], MD4_CTX *context) {
  unsigned char bits[8];
  // The length must be saved before padding, because the MD4Update calls below raise the count.
  Encode(bits, context->count, 8);

  unsigned int index = (unsigned int)((context->count[0] >> 3) & 0x3f);
  // Pads to 56 bytes past a block boundary, leaving 8 for the length. At index 60 that takes 60
  // bytes and runs into a further block; at index 56 it takes a full 64.
  unsigned int padLen = (index < 56) ? (56 - index) : (120 - index);
  MD4Update(context, kPadding, padLen);
  MD4Update(context, bits, 8);

  Encode(digest, context->state, 16);
  memset(context, 0, sizeof(*context));
}

void MD4Transform(uint32_t state[4], const unsigned char block[64]) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], x[16];
  Decode(x, block, 64);

  // Round 1
  for (int i = 0; i < 16; i += 4) {
    // The registers change roles from call to call instead of being moved, and are back in place
    // after four steps.
    FF(a, b, c, d, x[i], 3);
    FF(d, a, b, c, x[i + 1], 7);
    FF(c, d, a, b, x[i + 2], 11);
    FF(b, c, d, a, x[i + 3], 19);
  }
  // Round 2
  for (int i = 0; i < 4; i++) {
    GG(a, b, c, d, x[i], 3);
    GG(d, a, b, c, x[i + 4], 5);
    GG(c, d, a, b, x[i + 8], 9);
    GG(b, c, d, a, x[i + 12], 13);
  }
  // Round 3
  static const int order[4] = {0, 2, 1, 3};
  for (int k = 0; k < 4; k++) {
    // Together with the offsets this visits the words as 0, 8, 4, 12, then 2, 10, 6, 14, then the
    // odd ones in the same pattern.
    int i = order[k];
    HH(a, b, c, d, x[i], 3);
    HH(d, a, b, c, x[i + 8], 9);
    HH(c, d, a, b, x[i + 4], 11);
    HH(b, c, d, a, x[i + 12], 15);
  }

  // Adding to the earlier state chains the blocks, so every block affects the final digest.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  memset(x, 0, sizeof(x));
}

int Com_BlockChecksum(const void *buffer, int length) {
  MD4_CTX ctx;
  unsigned char digest[16];
  MD4Init(&ctx);
  // A zero or negative length hashes as an empty message and buffer is not read.
  if (length > 0) MD4Update(&ctx, (const unsigned char *)buffer, (unsigned int)length);
  MD4Final(digest, &ctx);
  return Fold(digest);
}

int Com_BlockChecksumKey(const void *buffer, int length, int key) {
  MD4_CTX ctx;
  unsigned char digest[16], k[4];
  uint32_t uk = (uint32_t)key;
  // Fixing the byte order of the key makes the keyed checksum the same on all hosts.
  Encode(k, &uk, 4);
  MD4Init(&ctx);
  MD4Update(&ctx, k, 4);
  if (length > 0) MD4Update(&ctx, (const unsigned char *)buffer, (unsigned int)length);
  MD4Final(digest, &ctx);
  return Fold(digest);
}
