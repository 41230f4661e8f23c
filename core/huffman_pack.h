// A finished coder tree as plain numbers, so that the message coders can be
// stored as a table and laid out again without regrowing them.
#pragma once

#include "core/huffman.h"

#include <cstdint>

// Links are 0 for null, else 1 + the node's index in nodeList. A leader slot
// (nodePtrs entry) holds a node link, or HUFF_PACK_SLOT + the index of the
// next free slot when it is on the free list.
enum { HUFF_PACK_SLOT = 1 + HUFF_MAX_NODES };

struct huffPackedNode_t {
  int16_t left, right, parent, next, prev;
  int16_t head;  // 1 + the leader slot's index, 0 for none
  int32_t weight;
  int16_t symbol;
};

struct huffPackedCoder_t {
  int16_t blocNode, blocPtrs;
  int16_t tree, lhead;
  int16_t freelist;  // 1 + the first free slot's index, 0 for none
  int16_t loc[HUFF_MAX_SYMBOLS + 1];
  huffPackedNode_t nodes[HUFF_MAX_NODES];
  int16_t slots[HUFF_MAX_NODES];
};

void Huff_PackCoder(const huffman_t *huff, huffPackedCoder_t *out);
void Huff_UnpackCoder(const huffPackedCoder_t *in, huffman_t *huff);

// Grows the message coders' tree afresh in coder: one reference per count of
// msgByteFrequencies, symbols in order.
void Huff_GrowMsgCoder(huffman_t *coder);

// The message coders' tree as grown from msgByteFrequencies
// (core/huffman_msg_tree.cpp, written by tools/huffgen).
extern const huffPackedCoder_t msgHuffmanTree;
