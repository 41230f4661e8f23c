// Bit-stream writes gathered in a 64-bit accumulator and stored in whole
// steps. A run of MSG_BitWriterPut calls between Begin and End gives exactly
// the bits, the room check, the overflow flag and the sizes of one
// MSG_WriteBits call per value. In byte mode each put is an MSG_WriteBits.
#pragma once

#include "core/huffman.h"
#include "core/msg.h"

#include <cstdint>
#include <cstring>

struct msgBitWriter_t {
  msg_t *msg;
  byte *data;    // the message's storage, kept apart: stores through it
  int size;      // may alias the message record
  int cursize;   // the message's size before the first put
  bool oob;
  int pos;       // bit position of the first pending bit
  uint64_t acc;  // pending bits, lowest first
  int n;         // pending bit count, at most 57
  int limit;     // a put is stored while pos + n is below this
  bool wrote;    // a put was stored: the message's size follows pos
  bool stopped;  // a put found too little room; later puts are dropped
};

// Stores n bits (1 <= n <= 57) at bit position pos, lowest first, as bit by
// bit writes would: a byte entered at its first bit is cleared, other bits
// of a byte already entered stay. Bytes at or beyond size are not touched.
static inline void MSG_PutBits(byte *d, int size, int &pos, uint64_t bits, int n) {
  int b = pos >> 3;
  int k = pos & 7;
  pos += n;
  if (b >= 0 && b + 8 <= size) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // One 8-byte merge: bits k on are replaced up to the end of the last
    // byte entered at its first bit (cleared above the new bits), or only
    // the new bits when they all stay in the byte already entered.
    const int end = k && k + n <= 8 ? k + n : (k + n + 7) & ~7;
    const uint64_t mask = (end == 64 ? ~0ull : (1ull << end) - 1u) & ~((1ull << k) - 1u);
    uint64_t word;
    memcpy(&word, d + b, sizeof(word));
    word = (word & ~mask) | ((bits << k) & mask);
    memcpy(d + b, &word, sizeof(word));
#else
    if (k) {
      int take = 8 - k < n ? 8 - k : n;
      unsigned mask = ((1u << take) - 1u) << k;
      d[b] = static_cast<byte>((d[b] & ~mask) | ((static_cast<unsigned>(bits) << k) & mask));
      bits >>= take;
      n -= take;
      b++;
    }
    for (; n > 0; n -= 8, bits >>= 8) {
      d[b++] = static_cast<byte>(n >= 8 ? bits : bits & ((1u << n) - 1u));
    }
#endif
    return;
  }
  for (; n > 0; k = 0, b++) {
    int take = 8 - k < n ? 8 - k : n;
    unsigned mask = ((1u << take) - 1u);
    if (b >= 0 && b < size) {
      unsigned cur = k == 0 ? 0u : d[b];
      d[b] = static_cast<byte>((cur & ~(mask << k)) | ((static_cast<unsigned>(bits) & mask) << k));
    }
    bits >>= take;
    n -= take;
  }
}

static inline void MSG_BitWriterBegin(msgBitWriter_t *w, msg_t *msg) {
  w->msg = msg;
  w->data = msg->data;
  w->size = msg->maxsize;
  w->cursize = msg->cursize;
  w->oob = msg->oob != 0;
  w->pos = msg->bit;
  // After a put the size is (pos >> 3) + 1, and a put needs
  // MSG_WRITE_MARGIN bytes of room beyond the size.
  w->limit = (msg->maxsize - MSG_WRITE_MARGIN) * 8;
  w->acc = 0;
  w->n = 0;
  w->wrote = false;
  w->stopped = false;
}

#define MSG_BITS_INLINE inline __attribute__((always_inline))

static MSG_BITS_INLINE void MSG_BitWriterFlush(msgBitWriter_t *w) {
  if (!w->n) return;
  MSG_PutBits(w->data, w->size, w->pos, w->acc, w->n);
  w->acc = 0;
  w->n = 0;
}

// A byte whose code is too long for the tables, through the tree.
static void MSG_BitWriterTransmit(msgBitWriter_t *w, int s) {
  MSG_BitWriterFlush(w);
  Huff_offsetTransmit(&msgHuffman.compressor, s, w->data, &w->pos, w->size);
}

// The low `bits` bits of value (1 <= bits <= 32), with no room check: the
// low bits & 7 raw, then each whole byte as its message Huffman code.
static MSG_BITS_INLINE void MSG_BitWriterAppend(msgBitWriter_t *w, uint32_t v, int bits) {
  if (bits < 32) v &= (1u << bits) - 1u;
  int raw = bits & 7;
  if (raw) {
    if (w->n + raw > 57) MSG_BitWriterFlush(w);
    w->acc |= static_cast<uint64_t>(v & ((1u << raw) - 1u)) << w->n;
    w->n += raw;
    v >>= raw;
  }
  for (int i = raw; i < bits; i += 8) {
    int s = static_cast<int>(v & 0xFF);
    v >>= 8;
    int len = msgHuffTables.length[s];
    if (len == 0) {
      MSG_BitWriterTransmit(w, s);
      continue;
    }
    if (w->n + len > 57) MSG_BitWriterFlush(w);
    w->acc |= static_cast<uint64_t>(msgHuffTables.code[s]) << w->n;
    w->n += len;
  }
}

// One value as MSG_WriteBits would write it: the room check, then the bits.
static MSG_BITS_INLINE void MSG_BitWriterPut(msgBitWriter_t *w, uint32_t v, int bits) {
  if (w->oob) {
    MSG_WriteBits(w->msg, static_cast<int>(v), bits);
    return;
  }
  if (w->stopped) return;
  if (w->wrote ? w->pos + w->n >= w->limit : w->size - w->cursize < MSG_WRITE_MARGIN) {
    w->msg->overflowed = 1;
    w->stopped = true;
    return;
  }
  w->wrote = true;
  MSG_BitWriterAppend(w, v, bits);
}

// Raw bits (0 <= n <= 57) with no room check, lowest first.
static MSG_BITS_INLINE void MSG_BitWriterAppendRaw(msgBitWriter_t *w, uint64_t bits, int n) {
  if (w->n + n > 57) MSG_BitWriterFlush(w);
  w->acc |= bits << w->n;
  w->n += n;
}

// Raw flag bits (at most 3) and then a value as MSG_BitWriterAppend writes
// it, gathered in one word while the codes are short enough for it.
static MSG_BITS_INLINE void MSG_BitWriterAppendFlagged(msgBitWriter_t *w, uint32_t flags, int nflags, uint32_t v,
                                                       int bits) {
  // 3 flags and 7 raw bits with 3 codes, or 3 flags and 4 codes, fit 57 bits
  if (msgHuffTables.maxLength > 12) {
    MSG_BitWriterAppendRaw(w, flags, nflags);
    MSG_BitWriterAppend(w, v, bits);
    return;
  }
  if (bits < 32) v &= (1u << bits) - 1u;
  const int raw = bits & 7;
  uint64_t word = flags | static_cast<uint64_t>(v & ((1u << raw) - 1u)) << nflags;
  int len = nflags + raw;
  v >>= raw;
  for (int i = raw; i < bits; i += 8) {
    const int s = static_cast<int>(v & 0xFF);
    v >>= 8;
    const int l = msgHuffTables.length[s];
    if (l == 0) {
      MSG_BitWriterAppendRaw(w, word, len);
      MSG_BitWriterTransmit(w, s);
      word = 0;
      len = 0;
      continue;
    }
    word |= static_cast<uint64_t>(msgHuffTables.code[s]) << len;
    len += l;
  }
  MSG_BitWriterAppendRaw(w, word, len);
}

// True when every put of the next maxBits bits (in any number of values)
// passes its room check, so that MSG_BitWriterAppend may take their place.
// At least one value must follow: the message's size is set at the end.
static MSG_BITS_INLINE bool MSG_BitWriterReserve(msgBitWriter_t *w, int maxBits) {
  if (w->oob || w->stopped) return false;
  if (!w->wrote && w->size - w->cursize < MSG_WRITE_MARGIN) return false;
  if (w->pos + w->n + maxBits > w->limit) return false;
  w->wrote = true;
  return true;
}

// count puts of a single 0 bit (count >= 0).
static MSG_BITS_INLINE void MSG_BitWriterZeros(msgBitWriter_t *w, int count) {
  if (w->oob || w->stopped || !w->wrote || w->pos + w->n + count > w->limit) {
    for (int i = 0; i < count; i++) MSG_BitWriterPut(w, 0, 1);
    return;
  }
  // every one of them is stored: pending bits above n are already 0
  while (count > 0) {
    if (w->n == 57) MSG_BitWriterFlush(w);
    const int take = count < 57 - w->n ? count : 57 - w->n;
    w->n += take;
    count -= take;
  }
}

static inline void MSG_BitWriterEnd(msgBitWriter_t *w) {
  MSG_BitWriterFlush(w);
  if (w->oob || !w->wrote) return;
  msg_t *msg = w->msg;
  if (static_cast<long long>(w->pos) > static_cast<long long>(w->size) * 8) {
    msg->overflowed = 1;  // bits past the storage were dropped
  }
  msg->bit = w->pos;
  msg->cursize = (w->pos >> 3) + 1;
}
