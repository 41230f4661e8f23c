// Adaptive Huffman coding: the coder trees with their weight list, the static
// message coders grown once from a byte-frequency table, and the whole-buffer
// compressor of connectionless packet tails.
#pragma once

#include "interfaces/basic_types.h"

struct msg_t;

enum {
  HUFF_NYT = 256,            // the not-yet-transmitted node's symbol
  HUFF_INTERNAL_NODE = 257,  // symbol of every internal node
  HUFF_MAX_SYMBOLS = 256,
  HUFF_MAX_NODES = 768,
  HUFF_OUT_BYTES = 65536,    // output buffer of Huff_Compress
};

struct huffNode_t {
  huffNode_t *left, *right, *parent;
  huffNode_t *next, *prev;  // neighbours in the weight list
  huffNode_t **head;        // block leader slot
  int weight;
  int symbol;
};

// One coder; a plain record, cleared to zero and then initialised.
struct huffman_t {
  int blocNode;  // nodes handed out
  int blocPtrs;  // slots handed out
  huffNode_t *tree;
  huffNode_t *lhead;
  huffNode_t *loc[HUFF_MAX_SYMBOLS + 1];  // [256] is the NYT node
  huffNode_t **freelist;
  huffNode_t nodeList[HUFF_MAX_NODES];
  huffNode_t *nodePtrs[HUFF_MAX_NODES];
};

// The message compressor and decompressor.
struct msgHuffman_t {
  huffman_t compressor;
  huffman_t decompressor;
};

extern msgHuffman_t msgHuffman;
extern const int msgByteFrequencies[256];

// Lookup tables derived from msgHuffman: codes are stored in emission order
// (first bit in bit 0). Symbols with codes longer than HUFF_CODE_MAX_BITS,
// and table entries whose walk goes deeper than HUFF_LOOKUP_BITS, fall back
// to the trees.
enum {
  HUFF_LOOKUP_BITS = 11,
  HUFF_MULTI_BITS = 12,
  HUFF_CODE_MAX_BITS = 32,
  HUFF_LOOKUP_LEAF = 0x8000,  // entry flag: low 9 bits symbol, bits 9..14 length
};
struct huffMsgTables_t {
  uint32_t code[256];
  uint8_t length[256];                     // 0 = use the tree
  uint16_t lookup[1 << HUFF_LOOKUP_BITS];  // leaf entry, or index of the node reached
  // The whole codes at the start of a HUFF_MULTI_BITS-bit window, at most
  // three: the bits they take in bits 0..5, their count in bits 6..7 (0 when
  // the first code does not end inside the window), the bytes from bit 8 on.
  uint32_t multi[1 << HUFF_MULTI_BITS];
  int maxLength;
};
extern huffMsgTables_t msgHuffTables;
extern int msgHuffmanBuilt;

// Builds msgHuffman and its tables (once; later calls return at once).
void MSG_InitHuffman(void);

// Clears the message compressor and decompressor to a lone NYT node each.
void Huff_Init(msgHuffman_t *huff);
// Clears one coder to a lone NYT node.
void Huff_InitCoder(huffman_t *huff);

// Records one more occurrence of a byte value.
void Huff_addRef(huffman_t *huff, byte ch);

// Bit access at a bit position; bytes at or beyond size read as 0 and are
// never written. Writing at a byte boundary clears that byte first.
int Huff_getBit(const byte *fin, int *offset, int size);
void Huff_putBit(int bit, byte *fout, int *offset, int size);

// Adaptive forms: the code of a byte (NYT code and 8 plain bits, MSB first,
// for a value not seen yet), or the code of a node, root end first.
void Huff_Transmit(huffman_t *huff, int ch, byte *fout, int *offset, int size);
void Huff_Send(const huffNode_t *node, byte *fout, int *offset, int size);
// Walks from node by the bits; a missing child yields 0.
int Huff_Receive(const huffNode_t *node, int *ch, const byte *fin, int *offset, int size);

// Static forms used by the message bit-streams.
void Huff_offsetTransmit(const huffman_t *huff, int ch, byte *fout, int *offset, int size);
void Huff_offsetReceive(const huffNode_t *node, int *ch, const byte *fin, int *offset, int size);

// Whole-buffer coding of msg's bytes from offset on, in place. The stored
// length is two bytes, high byte first.
void Huff_Compress(msg_t *mbuf, int offset);
void Huff_Decompress(msg_t *mbuf, int offset);
