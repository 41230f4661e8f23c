// Message buffers: bit-stream mode (whole bytes through the message Huffman
// coders) and byte mode (plain little-endian bytes), the read/write
// primitives, and the delta coding of entity states, player states and user
// commands.
#pragma once

#include "interfaces/records.h"

enum {
  ENTNUM_BITS = 10,  // an entity number on the wire
  ENTNUM_NONE = (1 << ENTNUM_BITS) - 1,
  MAX_ENTITYSTATE_FIELDS = 71,
  MAX_PLAYERSTATE_FIELDS = 77,
  MAX_MSGLEN = 32768,  // largest message the network channel accepts
  MSG_WRITE_MARGIN = 32,  // a write needs this many bytes of room
};

// A message over storage the caller owns.
struct msg_t {
  int allowoverflow;  // kept for callers; the message code does not read it
  int overflowed;     // a write found too little room (or a read ran off the storage)
  int oob;            // 1 = byte mode, 0 = bit-stream mode
  byte *data;
  int maxsize;
  int cursize;    // bytes written; while reading, bytes valid
  int readcount;  // byte read position; bit-stream reads set it to (bit >> 3) + 1
  int bit;        // bit position of bit-stream mode
};

// Set-up and mode changes. The first MSG_Init / MSG_InitOOB builds the
// message coders (MSG_InitHuffman).
void MSG_Init(msg_t *buf, byte *data, int length);
void MSG_InitOOB(msg_t *buf, byte *data, int length);
void MSG_Clear(msg_t *buf);
void MSG_Bitstream(msg_t *buf);
void MSG_BeginReadingOOB(msg_t *buf);
// Byte mode from the byte after the last bit read; bit rounded up to a byte.
void MSG_BeginReadingUncompressed(msg_t *buf);
void MSG_Copy(msg_t *buf, byte *data, int length, const msg_t *src);

void MSG_InitHuffman(void);

// Writing. bits: 1..32, or -1..-31 for a signed field. Fewer than 32 bytes of
// room set overflowed and drop the write.
void MSG_WriteBits(msg_t *msg, int value, int bits);
void MSG_WriteByte(msg_t *msg, int c);
void MSG_WriteShort(msg_t *msg, int c);
void MSG_WriteLong(msg_t *msg, int c);
void MSG_WriteData(msg_t *msg, const void *data, int length);
void MSG_WriteString(msg_t *msg, const char *s);     // up to 1023 characters
void MSG_WriteBigString(msg_t *msg, const char *s);  // up to 8191 characters

// Reading. A read past cursize still consumes bits; bytes at or beyond
// maxsize read as 0 and set overflowed. The byte, short and long readers
// return -1 past the end (readcount > cursize).
int MSG_ReadBits(msg_t *msg, int bits);
int MSG_ReadByte(msg_t *msg);
int MSG_ReadShort(msg_t *msg);
int MSG_ReadLong(msg_t *msg);
void MSG_ReadData(msg_t *msg, void *data, int size);  // 0xFF for bytes past the end
// Strings live in one static buffer per reader until its next call.
char *MSG_ReadString(msg_t *msg);      // 1023 characters; '%' and bytes > 127 become '.'
char *MSG_ReadBigString(msg_t *msg);   // 8191 characters; '%' becomes '.'
char *MSG_ReadStringLine(msg_t *msg);  // 1023 characters, stops at '\n'; '%' becomes '.'

void MSG_ReportChangeVectors_f(void);  // "changeVectors"

// One row of a delta field table. bits: 0 = float, negative = signed.
struct netField_t {
  const char *name;
  int offset;
  int bits;
  int used;  // times this field differed while writing
};

// The delta field tables, in wire order.
extern netField_t entityStateFields[MAX_ENTITYSTATE_FIELDS];
extern netField_t playerStateFields[MAX_PLAYERSTATE_FIELDS];

// Delta coding. Entity: to null writes a removal; from must be given when to
// is. Player state: from null is an all-zero record.
void MSG_WriteDeltaEntity(msg_t *msg, const entityState_t *from, const entityState_t *to,
                          int force);
// The caller has read the entity number.
void MSG_ReadDeltaEntity(msg_t *msg, const entityState_t *from, entityState_t *to,
                         int number);
void MSG_WriteDeltaPlayerstate(msg_t *msg, const playerState_t *from, const playerState_t *to);
void MSG_ReadDeltaPlayerstate(msg_t *msg, const playerState_t *from, playerState_t *to);
void MSG_WriteDeltaUsercmdKey(msg_t *msg, int key, const usercmd_t *from, const usercmd_t *to);
void MSG_ReadDeltaUsercmdKey(msg_t *msg, int key, const usercmd_t *from, usercmd_t *to);

// Field tables sorted by use counter ("fieldinfo").
void MSG_PrioritiseEntitystateFields(void);
void MSG_PrioritisePlayerStateFields(void);
