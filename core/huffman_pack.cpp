// Packing a coder tree into indices and back: pointers into nodeList become
// 1-based node numbers, pointers into nodePtrs 1-based slot numbers. Also
// the message coders' tree grown afresh, for its table's writer and check.
#include "core/huffman_pack.h"

#include <cstring>

// Turns a coder's pointers into small numbers and rebuilds them inside another coder, so a grown
// tree no longer depends on its address. Packing subtracts the array starts and adds 1, which
// keeps 0 free for null; unpacking reverses this against the destination's own arrays. Leader
// slots need a second number range, because a slot holds either a node or the next free slot. A
// separate routine grows the tree that such a table stores, through the ordinary adaptive updates.
static int16_t Huff_NodeLink(const huffman_t *huff, const huffNode_t *node) {
  return node ? static_cast<int16_t>(1 + (node - huff->nodeList)) : 0;
}

static int16_t Huff_SlotLink(const huffman_t *huff, huffNode_t *const *slot) {
  return slot ? static_cast<int16_t>(1 + (slot - huff->nodePtrs)) : 0;
}

// Link 1 is nodeList[0]. Zero and links outside the array become null instead of a stray pointer.
static huffNode_t *Huff_Node(huffman_t *huff, int link) {
  return link > 0 && link <= HUFF_MAX_NODES ? &huff->nodeList[link - 1] : nullptr;
}

static huffNode_t **Huff_Slot(huffman_t *huff, int link) {
  return link > 0 && link <= HUFF_MAX_NODES ? &huff->nodePtrs[link - 1] : nullptr;
}

void Huff_PackCoder(const huffman_t *huff, huffPackedCoder_t *out) {
  memset(out, 0, sizeof(*out));
  out->blocNode = static_cast<int16_t>(huff->blocNode);
  out->blocPtrs = static_cast<int16_t>(huff->blocPtrs);
  out->tree = Huff_NodeLink(huff, huff->tree);
  out->lhead = Huff_NodeLink(huff, huff->lhead);
  out->freelist = Huff_SlotLink(huff, huff->freelist);
  for (int i = 0; i <= HUFF_MAX_SYMBOLS; i++) out->loc[i] = Huff_NodeLink(huff, huff->loc[i]);
  for (int i = 0; i < HUFF_MAX_NODES; i++) {
    const huffNode_t &n = huff->nodeList[i];
    huffPackedNode_t &p = out->nodes[i];
    p.left = Huff_NodeLink(huff, n.left);
    p.right = Huff_NodeLink(huff, n.right);
    p.parent = Huff_NodeLink(huff, n.parent);
    p.next = Huff_NodeLink(huff, n.next);
    p.prev = Huff_NodeLink(huff, n.prev);
    p.head = Huff_SlotLink(huff, n.head);
    // Weights stay 32 bits wide: the count of byte 0 alone is 250315, far beyond int16_t.
    p.weight = n.weight;
    p.symbol = static_cast<int16_t>(n.symbol);
  }
  // A free slot holds the address of the next free slot, a used one a node.
  const uintptr_t slotsBegin = reinterpret_cast<uintptr_t>(huff->nodePtrs);
  const uintptr_t slotsEnd = reinterpret_cast<uintptr_t>(huff->nodePtrs + HUFF_MAX_NODES);
  for (int i = 0; i < HUFF_MAX_NODES; i++) {
    const huffNode_t *v = huff->nodePtrs[i];
    const uintptr_t at = reinterpret_cast<uintptr_t>(v);
    // Only the address tells the two kinds of content apart: one inside nodePtrs is a free-list
    // link. The last free slot holds null and packs as 0, like a slot never used.
    if (at >= slotsBegin && at < slotsEnd) {
      const auto *slot = reinterpret_cast<huffNode_t *const *>(v);
      // Slot index 4 becomes 769 + 4 = 773, above the highest node link of 768. Unpacking takes
      // 773 - 769 + 1 = 5, which Huff_Slot maps back to nodePtrs[4].
      out->slots[i] = static_cast<int16_t>(HUFF_PACK_SLOT + (slot - huff->nodePtrs));
    } else {
      out->slots[i] = Huff_NodeLink(huff, v);
    }
  }
}

void Huff_UnpackCoder(const huffPackedCoder_t *in, huffman_t *huff) {
  memset(huff, 0, sizeof(*huff));
  huff->blocNode = in->blocNode;
  huff->blocPtrs = in->blocPtrs;
  huff->tree = Huff_Node(huff, in->tree);
  huff->lhead = Huff_Node(huff, in->lhead);
  huff->freelist = Huff_Slot(huff, in->freelist);
  for (int i = 0; i <= HUFF_MAX_SYMBOLS; i++) huff->loc[i] = Huff_Node(huff, in->loc[i]);
  for (int i = 0; i < HUFF_MAX_NODES; i++) {
    const huffPackedNode_t &p = in->nodes[i];
    huffNode_t &n = huff->nodeList[i];
    n.left = Huff_Node(huff, p.left);
    n.right = Huff_Node(huff, p.right);
    n.parent = Huff_Node(huff, p.parent);
    n.next = Huff_Node(huff, p.next);
    n.prev = Huff_Node(huff, p.prev);
    n.head = Huff_Slot(huff, p.head);
    n.weight = p.weight;
    n.symbol = p.symbol;
  }
  for (int i = 0; i < HUFF_MAX_NODES; i++) {
    const int v = in->slots[i];
    huff->nodePtrs[i] = v >= HUFF_PACK_SLOT ? reinterpret_cast<huffNode_t *>(Huff_Slot(huff, v - HUFF_PACK_SLOT + 1))
                                            : Huff_Node(huff, v);
  }
}

void Huff_GrowMsgCoder(huffman_t *coder) {
  Huff_InitCoder(coder);
  for (int s = 0; s < 256; s++) {
    // The order matters, because ties between equal weights depend on what came before; another
    // order can give other codes. A count of zero would leave the byte without a leaf.
    for (int j = 0; j < msgByteFrequencies[s]; j++) Huff_addRef(coder, static_cast<byte>(s));
  }
}
