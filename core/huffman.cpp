// Adaptive Huffman coder: tree growth with the weight list and its blocks,
// code emission and tree walks, and the whole-buffer compressor.
#include "core/huffman.h"

#include "core/msg.h"

#include <cstring>

// ------------------------------------------------------------ leader slots

static huffNode_t **Huff_GetSlot(huffman_t *huff) {
  if (!huff->freelist) {
    return &huff->nodePtrs[huff->blocPtrs++];
  }
  huffNode_t **slot = huff->freelist;
  // A free slot keeps the address of the next free one in its own storage, so this link must be
  // taken out before the caller writes a leader there.
  huff->freelist = reinterpret_cast<huffNode_t **>(*slot);
  return slot;
}

static void Huff_FreeSlot(huffman_t *huff, huffNode_t **slot) {
  *slot = reinterpret_cast<huffNode_t *>(huff->freelist);
  huff->freelist = slot;
}

// ------------------------------------------------------------ swaps

// Puts to where from hangs under parent, or at the root without a parent.
static void Huff_ReplaceChild(huffman_t *huff, huffNode_t *parent, huffNode_t *from,
                              huffNode_t *to) {
  if (!parent) {
    huff->tree = to;
  } else if (parent->left == from) {
    parent->left = to;
  } else {
    parent->right = to;
  }
}

// Exchanges a and b in the tree (a's parent link first).
static void Huff_SwapTree(huffman_t *huff, huffNode_t *a, huffNode_t *b) {
  huffNode_t *pa = a->parent;
  huffNode_t *pb = b->parent;
  Huff_ReplaceChild(huff, pa, a, b);
  Huff_ReplaceChild(huff, pb, b, a);
  a->parent = pb;
  b->parent = pa;
}

// Exchanges a and b in the weight list.
static void Huff_SwapList(huffNode_t *a, huffNode_t *b) {
  huffNode_t *t = a->next;
  a->next = b->next;
  b->next = t;
  t = a->prev;
  a->prev = b->prev;
  b->prev = t;
  // Neighbours need a repair: with a, b, c in a row the exchange leaves b->next pointing at b and
  // a->prev at a. b->next is turned to a here, and the lines below then set a->prev to b through
  // it.
  if (a->next == a) a->next = b;
  if (b->next == b) b->next = a;
  if (a->next) a->next->prev = a;
  if (b->next) b->next->prev = b;
  if (a->prev) a->prev->next = a;
  if (b->prev) b->prev->next = b;
}

// ------------------------------------------------------------ growth

static void Huff_Increment(huffman_t *huff, huffNode_t *node) {
  if (!node) return;

  // Between updates weights do not fall along next, and each run of equal weight shares one slot
  // naming its last node, the leader. Trading places with the leader first lets the weight rise by
  // one without breaking that order.
  if (node->next && node->next->weight == node->weight) {
    huffNode_t *leader = *node->head;
    // Beside the NYT node, which weighs 0, a parent weighs the same as its child and may lead
    // their block. Then only the list places are exchanged, and the end of this method puts them
    // right again.
    if (leader != node->parent) {
      Huff_SwapTree(huff, leader, node);
    }
    Huff_SwapList(leader, node);
  }
  // The node is now last in its old block, so the one before it takes the lead, or the slot is
  // given back when the block is empty.
  if (node->prev && node->prev->weight == node->weight) {
    *node->head = node->prev;
  } else {
    *node->head = nullptr;
    Huff_FreeSlot(huff, node->head);
  }
  node->weight++;
  if (node->next && node->next->weight == node->weight) {
    node->head = node->next->head;
  } else {
    node->head = Huff_GetSlot(huff);
    *node->head = node;
  }
  if (node->parent) {
    Huff_Increment(huff, node->parent);
    // With child and parent both at 1, the child reaches 2 first and the parent joins its block
    // just before it. The swap puts the parent after its child again and passes on the lead if the
    // child had it.
    if (node->prev == node->parent) {
      Huff_SwapList(node, node->parent);
      if (*node->head == node) {
        *node->head = node->parent;
      }
    }
  }
}

// Links a fresh weight-1 node into the list right after the head.
static void Huff_InsertAfterHead(huffman_t *huff, huffNode_t *node) {
  huffNode_t *h = huff->lhead;
  node->next = h->next;
  if (h->next) {
    h->next->prev = node;
    // A weight-1 block that follows is joined through its slot and keeps its leader, since the new
    // node stands at its near end.
    if (h->next->weight == 1) {
      node->head = h->next->head;
    } else {
      node->head = Huff_GetSlot(huff);
      *node->head = node;
    }
  } else {
    node->head = Huff_GetSlot(huff);
    *node->head = node;
  }
  h->next = node;
  node->prev = h;
}

void Huff_addRef(huffman_t *huff, byte ch) {
  if (huff->loc[ch]) {
    Huff_Increment(huff, huff->loc[ch]);
    return;
  }

  // Each new value takes two nodes, so all 256 values and the first NYT node need 513 of the 768.
  huffNode_t *inner = &huff->nodeList[huff->blocNode++];
  huffNode_t *leaf = &huff->nodeList[huff->blocNode++];

  inner->symbol = HUFF_INTERNAL_NODE;
  inner->weight = 1;
  // Inserted before the leaf, so that the list runs NYT, leaf, inner and the parent stands after
  // its child.
  Huff_InsertAfterHead(huff, inner);

  leaf->symbol = ch;
  leaf->weight = 1;
  Huff_InsertAfterHead(huff, leaf);
  leaf->left = leaf->right = nullptr;

  huffNode_t *nyt = huff->lhead;
  if (nyt->parent) {
    if (nyt->parent->left == nyt) {
      nyt->parent->left = inner;
    } else {
      nyt->parent->right = inner;
    }
  } else {
    huff->tree = inner;
  }
  inner->right = leaf;
  inner->left = nyt;
  // nyt->parent still names the old parent here; the next line overwrites it.
  inner->parent = nyt->parent;
  nyt->parent = leaf->parent = inner;

  huff->loc[ch] = leaf;

  // inner already counts the new leaf, so counting starts one level up. For the first symbol that
  // is null and nothing happens.
  Huff_Increment(huff, inner->parent);
}

void Huff_InitCoder(huffman_t *huff) {
  memset(huff, 0, sizeof(*huff));
  huffNode_t *nyt = &huff->nodeList[huff->blocNode++];
  // One node is root, list head and NYT at once, so its code is empty and the first byte goes out
  // as 8 plain bits.
  huff->tree = huff->lhead = huff->loc[HUFF_NYT] = nyt;
  nyt->symbol = HUFF_NYT;
  nyt->weight = 0;
}

void Huff_Init(msgHuffman_t *huff) {
  Huff_InitCoder(&huff->compressor);
  Huff_InitCoder(&huff->decompressor);
}

// ------------------------------------------------------------ bits

int Huff_getBit(const byte *fin, int *offset, int size) {
  int pos = *offset;
  (*offset)++;
  if (pos < 0 || (pos >> 3) >= size) return 0;
  return (fin[pos >> 3] >> (pos & 7)) & 1;
}

// The position advances even when nothing is written, which lets Huff_Compress see from it that
// the output did not fit.
void Huff_putBit(int bit, byte *fout, int *offset, int size) {
  int pos = *offset;
  (*offset)++;
  if (pos < 0 || (pos >> 3) >= size) return;
  byte &b = fout[pos >> 3];
  int k = pos & 7;
  if (k == 0) b = 0;
  b = static_cast<byte>((b & ~(1 << k)) | ((bit & 1) << k));
}

// ------------------------------------------------------------ codes

void Huff_Send(const huffNode_t *node, byte *fout, int *offset, int size) {
  // Collect the path leaf to root, emit it root end first.
  byte path[HUFF_MAX_NODES];
  int depth = 0;
  while (node && node->parent && depth < HUFF_MAX_NODES) {
    path[depth++] = node->parent->right == node ? 1 : 0;
    node = node->parent;
  }
  while (depth > 0) {
    Huff_putBit(path[--depth], fout, offset, size);
  }
}

void Huff_Transmit(huffman_t *huff, int ch, byte *fout, int *offset, int size) {
  ch &= 0xFF;
  if (!huff->loc[ch]) {
    Huff_Send(huff->loc[HUFF_NYT], fout, offset, size);
    for (int i = 7; i >= 0; i--) {
      Huff_putBit((ch >> i) & 1, fout, offset, size);
    }
  } else {
    Huff_Send(huff->loc[ch], fout, offset, size);
  }
}

int Huff_Receive(const huffNode_t *node, int *ch, const byte *fin, int *offset, int size) {
  // A lone NYT root takes no bits and is returned as 256.
  while (node && node->symbol == HUFF_INTERNAL_NODE) {
    node = Huff_getBit(fin, offset, size) ? node->right : node->left;
  }
  *ch = node ? node->symbol : 0;
  return *ch;
}

void Huff_offsetTransmit(const huffman_t *huff, int ch, byte *fout, int *offset, int size) {
  Huff_Send(huff->loc[ch & 0xFF], fout, offset, size);
}

void Huff_offsetReceive(const huffNode_t *node, int *ch, const byte *fin, int *offset, int size) {
  Huff_Receive(node, ch, fin, offset, size);
}

// ------------------------------------------------------------ whole buffers

// One coder and one output buffer, reused by both directions.
static huffman_t huffScratch;
static byte huffSeq[HUFF_OUT_BYTES];

void Huff_Compress(msg_t *mbuf, int offset) {
  if (offset < 0 || offset >= mbuf->maxsize) return;
  int end = mbuf->cursize < mbuf->maxsize ? mbuf->cursize : mbuf->maxsize;
  int size = end - offset;
  if (size <= 0) return;

  huffman_t *huff = &huffScratch;
  Huff_InitCoder(huff);

  huffSeq[0] = static_cast<byte>(size >> 8);
  huffSeq[1] = static_cast<byte>(size & 0xFF);
  int bloc = 16;
  const byte *buffer = mbuf->data + offset;
  for (int i = 0; i < size; i++) {
    // Coded before it is counted: the decompressor can update its tree only once it knows the
    // byte, so both trees must be in the same state here.
    Huff_Transmit(huff, buffer[i], huffSeq, &bloc, HUFF_OUT_BYTES);
    Huff_addRef(huff, buffer[i]);
  }

  // At a byte boundary this counts one byte more than was written: 25 bits give 4 bytes, and 24
  // bits also give 4.
  long long length = (static_cast<long long>(bloc) + 8) >> 3;
  if (length > HUFF_OUT_BYTES || length > mbuf->maxsize - offset) {
    // The coded form does not fit: leave the message as it was.
    mbuf->overflowed = 1;
    return;
  }
  // huffSeq is kept between calls, so this byte could hold old output.
  if ((bloc & 7) == 0) huffSeq[bloc >> 3] = 0;  // the extra byte is never entered
  memcpy(mbuf->data + offset, huffSeq, static_cast<size_t>(length));
  mbuf->cursize = offset + static_cast<int>(length);
}

void Huff_Decompress(msg_t *mbuf, int offset) {
  if (offset < 0 || offset >= mbuf->maxsize) return;
  int size = mbuf->cursize - offset;
  if (size <= 0) return;

  const byte *buffer = mbuf->data + offset;
  int room = mbuf->maxsize - offset;
  int hi = buffer[0];
  int lo = room > 1 ? buffer[1] : 0;
  // At most 65535, so huffSeq has room for it.
  int cch = hi * 256 + lo;
  if (cch > room) cch = room;

  huffman_t *huff = &huffScratch;
  Huff_InitCoder(huff);
  // If the input runs out early, the rest of the announced length stays zero.
  memset(huffSeq, 0, static_cast<size_t>(cch));

  int bloc = 16;
  for (int j = 0; j < cch; j++) {
    // Checked between symbols only; the reads inside one are bounded by room.
    if ((bloc >> 3) > size) break;
    int ch;
    Huff_Receive(huff->tree, &ch, buffer, &bloc, room);
    if (ch == HUFF_NYT) {
      ch = 0;
      for (int i = 0; i < 8; i++) {
        ch = (ch << 1) + Huff_getBit(buffer, &bloc, room);
      }
    }
    huffSeq[j] = static_cast<byte>(ch);
    Huff_addRef(huff, static_cast<byte>(ch));
  }
  memcpy(mbuf->data + offset, huffSeq, static_cast<size_t>(cch));
  mbuf->cursize = offset + cch;
}
