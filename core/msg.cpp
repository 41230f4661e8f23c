// Message buffers: set-up, the bit and byte primitives and the strings.
#include "core/msg.h"

#include "core/common.h"
#include "core/huffman.h"
#include "core/msg_bits.h"

#include <cstring>

// ------------------------------------------------------------ set-up

void MSG_Init(msg_t *buf, byte *data, int length) {
  MSG_InitHuffman();
  memset(buf, 0, sizeof(*buf));
  buf->data = data;
  buf->maxsize = length;
}

void MSG_InitOOB(msg_t *buf, byte *data, int length) {
  MSG_Init(buf, data, length);
  buf->oob = 1;
}

void MSG_Clear(msg_t *buf) {
  buf->cursize = 0;
  buf->overflowed = 0;
  buf->bit = 0;
}

void MSG_Bitstream(msg_t *buf) {
  buf->oob = 0;
}

void MSG_BeginReadingOOB(msg_t *buf) {
  buf->readcount = 0;
  buf->bit = 0;
  buf->oob = 1;
}

void MSG_BeginReadingUncompressed(msg_t *buf) {
  buf->oob = 1;
  buf->bit = (buf->bit + 7) & ~7;
}

void MSG_Copy(msg_t *buf, byte *data, int length, const msg_t *src) {
  if (length < src->cursize) {
    Com_RaiseError(ERRK_DROP, "MSG_Copy: can't copy %d into a smaller %d msg_t buffer",
                   src->cursize, length);
  }
  *buf = *src;
  buf->data = data;
  // Never claim more room than the new storage has.
  if (buf->maxsize > length) buf->maxsize = length;
  if (src->cursize > 0) {
    memcpy(buf->data, src->data, static_cast<size_t>(src->cursize));
  }
}

// ------------------------------------------------------------ bits

static inline uint64_t MSG_Load64(const byte *p) {
  uint64_t v;
  memcpy(&v, p, sizeof(v));
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// Up to 57 bits from bit position pos on; bytes at or beyond size are 0.
static inline uint64_t MSG_PeekBits(const byte *d, int size, int pos) {
  int b = pos >> 3;
  uint64_t v = 0;
  if (b >= 0 && b + 8 <= size) {
    v = MSG_Load64(d + b);
  } else {
    for (int i = 0; i < 8; i++) {
      if (b + i >= 0 && b + i < size) v |= static_cast<uint64_t>(d[b + i]) << (8 * i);
    }
  }
  return v >> (pos & 7);
}

static inline int MSG_DecodeSymbol(const byte *d, int size, int &pos) {
  uint64_t v = MSG_PeekBits(d, size, pos);
  uint16_t e = msgHuffTables.lookup[v & ((1u << HUFF_LOOKUP_BITS) - 1u)];
  if (e & HUFF_LOOKUP_LEAF) {
    pos += (e >> 9) & 63;
    return e & 0x1FF;
  }
  int treePos = pos + HUFF_LOOKUP_BITS;
  int sym;
  Huff_offsetReceive(&msgHuffman.decompressor.nodeList[e], &sym, d, &treePos, size);
  pos = treePos;
  return sym;
}

void MSG_WriteBits(msg_t *msg, int value, int bits) {
  if (msg->maxsize - msg->cursize < MSG_WRITE_MARGIN) {
    msg->overflowed = 1;
    return;
  }
  if (bits == 0 || bits < -31 || bits > 32) {
    Com_RaiseError(ERRK_DROP, "MSG_WriteBits: bad bits %i", bits);
  }
  int w = bits < 0 ? -bits : bits;
  uint32_t v = static_cast<uint32_t>(value);

  if (msg->oob) {
    byte *p = msg->data + msg->cursize;
    if (w == 8) {
      p[0] = static_cast<byte>(v);
      msg->cursize += 1;
    } else if (w == 16) {
      p[0] = static_cast<byte>(v);
      p[1] = static_cast<byte>(v >> 8);
      msg->cursize += 2;
    } else if (w == 32) {
      p[0] = static_cast<byte>(v);
      p[1] = static_cast<byte>(v >> 8);
      p[2] = static_cast<byte>(v >> 16);
      p[3] = static_cast<byte>(v >> 24);
      msg->cursize += 4;
    } else {
      Com_RaiseError(ERRK_DROP, "can't read %d bits\n", w);
    }
    return;
  }

  msgBitWriter_t writer;
  MSG_BitWriterBegin(&writer, msg);
  MSG_BitWriterPut(&writer, v, w);
  MSG_BitWriterEnd(&writer);
}

int MSG_ReadBits(msg_t *msg, int bits) {
  if (bits == 0 || bits < -32 || bits > 32) {
    Com_RaiseError(ERRK_DROP, "MSG_ReadBits: bad bits %i", bits);
  }
  int w = bits < 0 ? -bits : bits;
  uint32_t value = 0;

  if (msg->oob) {
    int n;
    if (w == 8) {
      n = 1;
    } else if (w == 16) {
      n = 2;
    } else if (w == 32) {
      n = 4;
    } else {
      Com_RaiseError(ERRK_DROP, "can't read %d bits\n", w);
    }
    for (int i = 0; i < n; i++) {
      int at = msg->readcount + i;
      if (at >= 0 && at < msg->maxsize) {
        value |= static_cast<uint32_t>(msg->data[at]) << (8 * i);
      } else {
        msg->overflowed = 1;
      }
    }
    msg->readcount += n;
    msg->bit += w;
  } else {
    const byte *data = msg->data;
    const int size = msg->maxsize;
    int pos = msg->bit;
    int raw = w & 7;
    if (raw) {
      value = static_cast<uint32_t>(MSG_PeekBits(data, size, pos)) & ((1u << raw) - 1u);
      pos += raw;
    }
    // Up to four codes of the table from one window (raw bits and three
    // codes leave at least a lookup's width of it); a longer code walks
    // the tree from where it starts.
    uint64_t v = MSG_PeekBits(data, size, pos);
    int used = 0;
    for (int i = raw; i < w; i += 8) {
      const uint16_t e = msgHuffTables.lookup[v & ((1u << HUFF_LOOKUP_BITS) - 1u)];
      if (!(e & HUFF_LOOKUP_LEAF) || used > 57 - HUFF_LOOKUP_BITS) {
        pos += used;
        used = 0;
        value |= static_cast<uint32_t>(MSG_DecodeSymbol(data, size, pos) & 0xFF) << i;
        v = MSG_PeekBits(data, size, pos);
        continue;
      }
      const int len = (e >> 9) & 63;
      v >>= len;
      used += len;
      value |= static_cast<uint32_t>(e & 0xFF) << i;
    }
    pos += used;
    msg->bit = pos;
    msg->readcount = (pos >> 3) + 1;
    if (static_cast<long long>(pos) > static_cast<long long>(size) * 8) {
      msg->overflowed = 1;
    }
  }

  if (bits < 0 && w < 32 && (value & (1u << (w - 1)))) {
    value |= ~((1u << w) - 1u);
  }
  return static_cast<int>(value);
}

// ------------------------------------------------------------ writing

void MSG_WriteByte(msg_t *msg, int c) {
  MSG_WriteBits(msg, c, 8);
}

void MSG_WriteShort(msg_t *msg, int c) {
  MSG_WriteBits(msg, c, 16);
}

void MSG_WriteLong(msg_t *msg, int c) {
  MSG_WriteBits(msg, c, 32);
}

void MSG_WriteData(msg_t *msg, const void *data, int length) {
  const byte *p = static_cast<const byte *>(data);
  msgBitWriter_t writer;
  MSG_BitWriterBegin(&writer, msg);
  for (int i = 0; i < length; i++) MSG_BitWriterPut(&writer, p[i], 8);
  MSG_BitWriterEnd(&writer);
}

static void MSG_WriteStringLimited(msg_t *msg, const char *s, char *scratch, int limit,
                                   const char *warning) {
  if (!s) {
    MSG_WriteData(msg, "", 1);
    return;
  }
  size_t l = strlen(s);
  if (l >= static_cast<size_t>(limit)) {
    Com_Print("%s", warning);
    MSG_WriteData(msg, "", 1);
    return;
  }
  memcpy(scratch, s, l + 1);
  for (size_t i = 0; i < l; i++) {
    if (static_cast<byte>(scratch[i]) > 127) scratch[i] = '.';
  }
  MSG_WriteData(msg, scratch, static_cast<int>(l) + 1);
}

void MSG_WriteString(msg_t *msg, const char *s) {
  char string[MAX_STRING_CHARS];
  MSG_WriteStringLimited(msg, s, string, MAX_STRING_CHARS, "MSG_WriteString: MAX_STRING_CHARS");
}

void MSG_WriteBigString(msg_t *msg, const char *s) {
  static char string[BIG_INFO_STRING];
  MSG_WriteStringLimited(msg, s, string, BIG_INFO_STRING, "MSG_WriteString: BIG_INFO_STRING");
}

// ------------------------------------------------------------ reading

int MSG_ReadByte(msg_t *msg) {
  int c = static_cast<byte>(MSG_ReadBits(msg, 8));
  if (msg->readcount > msg->cursize) c = -1;
  return c;
}

int MSG_ReadShort(msg_t *msg) {
  int c = static_cast<int16_t>(MSG_ReadBits(msg, 16));
  if (msg->readcount > msg->cursize) c = -1;
  return c;
}

int MSG_ReadLong(msg_t *msg) {
  int c = MSG_ReadBits(msg, 32);
  if (msg->readcount > msg->cursize) c = -1;
  return c;
}

// Bit-stream bytes decoded while every bit looked at lies in bytes that are
// inside both the storage and the valid bytes, so that no end rule applies;
// stops before a code the tables do not hold. Returns the bytes decoded.
//
// The bit buffer keeps `avail` bits from the read position on, and the next
// byte to load is `p` (bit position + avail == 8 * p). Each refill tops it up
// to at least 56 bits, enough for four steps of the multi-code table.
static int MSG_ReadBytesFast(msg_t *msg, byte *out, int count) {
  if (msg->oob || msg->bit < 0) return 0;
  const byte *data = msg->data;
  const int limit = msg->cursize < msg->maxsize ? msg->cursize : msg->maxsize;
  const int start = msg->bit >> 3;
  // A code may end on the last bit loaded, which leaves the read count one
  // past it: loads stop a byte short of the limit.
  if (start + 9 > limit) return 0;
  const byte *p = data + start + 7;
  const byte *const last = data + limit - 8;  // last load position
  uint64_t buf = MSG_Load64(data + start) >> (msg->bit & 7);
  unsigned avail = 56 - (msg->bit & 7);
  int n = 0;
  const uint32_t *const multi = msgHuffTables.multi;
  const unsigned multiMask = (1u << HUFF_MULTI_BITS) - 1u;
  bool stop = false;
  // Four steps of up to three bytes each per refill, stored four at a time.
  while (n + 12 <= count && p <= last) {
    buf |= MSG_Load64(p) << avail;
    p += (63 - avail) >> 3;
    avail |= 56;
    for (int step = 0; step < 4; step++) {
      const uint32_t e = multi[buf & multiMask];
      if (!(e & 0xC0)) {
        stop = true;
        break;
      }
      const uint32_t bytes = e >> 8;
      memcpy(out + n, &bytes, sizeof(bytes));
      n += (e >> 6) & 3;
      buf >>= e & 63;
      avail -= e & 63;
    }
    if (stop) break;
  }
  // The last bytes one code at a time.
  while (!stop && n < count) {
    if (avail < HUFF_LOOKUP_BITS) {
      if (p > last) break;
      buf |= MSG_Load64(p) << avail;
      p += (63 - avail) >> 3;
      avail |= 56;
    }
    const uint16_t e = msgHuffTables.lookup[buf & ((1u << HUFF_LOOKUP_BITS) - 1u)];
    if (!(e & HUFF_LOOKUP_LEAF)) break;
    out[n++] = static_cast<byte>(e);
    buf >>= (e >> 9) & 63;
    avail -= (e >> 9) & 63;
  }
  if (n) {
    const int pos = static_cast<int>(p - data) * 8 - static_cast<int>(avail);
    msg->bit = pos;
    msg->readcount = (pos >> 3) + 1;
  }
  return n;
}

void MSG_ReadData(msg_t *msg, void *data, int size) {
  byte *p = static_cast<byte *>(data);
  int i = 0;
  while (i < size) {
    i += MSG_ReadBytesFast(msg, p + i, size - i);
    if (i < size) p[i++] = static_cast<byte>(MSG_ReadByte(msg));
  }
}

enum { STRING_PLAIN = 0, STRING_HIGH_TO_DOT = 1, STRING_STOP_AT_NEWLINE = 2 };

static char *MSG_ReadStringInto(msg_t *msg, char *string, int size, int rules) {
  int l = 0;
  while (l < size - 1) {
    int c = MSG_ReadByte(msg);
    if (c == -1 || c == 0) break;
    if ((rules & STRING_STOP_AT_NEWLINE) && c == '\n') break;
    if (c == '%' || ((rules & STRING_HIGH_TO_DOT) && c > 127)) c = '.';
    string[l++] = static_cast<char>(c);
  }
  string[l] = 0;
  return string;
}

char *MSG_ReadString(msg_t *msg) {
  static char string[MAX_STRING_CHARS];
  return MSG_ReadStringInto(msg, string, sizeof(string), STRING_HIGH_TO_DOT);
}

char *MSG_ReadBigString(msg_t *msg) {
  static char string[BIG_INFO_STRING];
  return MSG_ReadStringInto(msg, string, sizeof(string), STRING_PLAIN);
}

char *MSG_ReadStringLine(msg_t *msg) {
  static char string[MAX_STRING_CHARS];
  return MSG_ReadStringInto(msg, string, sizeof(string), STRING_STOP_AT_NEWLINE);
}

// ------------------------------------------------------------ statistics

static int changeVectors[256];

void MSG_ReportChangeVectors_f(void) {
  for (int i = 0; i < 256; i++) {
    if (changeVectors[i]) {
      Com_Print("%d used %d\n", i, changeVectors[i]);
    }
  }
}
