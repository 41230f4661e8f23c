// MD4 message digest (RFC 1320) and the 32-bit block checksums folded from it.
#pragma once

#include <cstdint>

struct MD4_CTX {
  uint32_t state[4];   // A, B, C, D
  uint32_t count[2];   // message length in bits, low word first
  unsigned char buffer[64];
};

void MD4Init(MD4_CTX *context);
void MD4Update(MD4_CTX *context, const unsigned char *input, unsigned int inputLen);
// Writes the 16-byte digest and clears the context.
void MD4Final(unsigned char digest[16], MD4_CTX *context);
void MD4Transform(uint32_t state[4], const unsigned char block[64]);

// MD4 of the bytes, read as four little-endian words and XORed together.
int Com_BlockChecksum(const void *buffer, int length);
// The same over the four little-endian bytes of key followed by the buffer.
int Com_BlockChecksumKey(const void *buffer, int length, int key);
