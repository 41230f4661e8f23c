// huffgen: grows the message coders' tree from the byte-frequency table, one
// reference at a time as an adaptive coder does, and writes the finished tree
// as the table the engine lays out at start-up.
//   huffgen core/huffman_msg_tree.cpp
#include "core/huffman_pack.h"

#include <cstdio>
#include <memory>

static void HG_Write(FILE *f, const huffPackedCoder_t &p) {
  fprintf(f,
          "// The message coders' tree, grown from msgByteFrequencies by one reference\n"
          "// at a time. Written by tools/huffgen; do not edit.\n"
          "#include \"core/huffman_pack.h\"\n\n"
          "const huffPackedCoder_t msgHuffmanTree = {\n");
  fprintf(f, "    %d, %d, %d, %d, %d,\n    {", p.blocNode, p.blocPtrs, p.tree, p.lhead, p.freelist);
  for (int i = 0; i <= HUFF_MAX_SYMBOLS; i++) fprintf(f, "%s%d", i ? (i % 16 ? ", " : ",\n     ") : "", p.loc[i]);
  fprintf(f, "},\n    {\n");
  for (int i = 0; i < p.blocNode; i++) {
    const huffPackedNode_t &n = p.nodes[i];
    fprintf(f, "        {%d, %d, %d, %d, %d, %d, %d, %d},\n", n.left, n.right, n.parent, n.next, n.prev, n.head,
            n.weight, n.symbol);
  }
  fprintf(f, "    },\n    {");
  for (int i = 0; i < p.blocPtrs; i++) fprintf(f, "%s%d", i ? (i % 16 ? ", " : ",\n     ") : "", p.slots[i]);
  fprintf(f, "},\n};\n");
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: huffgen <output.cpp>\n");
    return 2;
  }
  auto coder = std::make_unique<huffman_t>();
  Huff_GrowMsgCoder(coder.get());
  auto packed = std::make_unique<huffPackedCoder_t>();
  Huff_PackCoder(coder.get(), packed.get());
  for (int i = packed->blocNode; i < HUFF_MAX_NODES; i++) {
    const huffPackedNode_t &n = packed->nodes[i];
    if (n.left || n.right || n.parent || n.next || n.prev || n.head || n.weight || n.symbol) {
      fprintf(stderr, "huffgen: node %d past the used nodes is not empty\n", i);
      return 1;
    }
  }
  for (int i = packed->blocPtrs; i < HUFF_MAX_NODES; i++) {
    if (packed->slots[i]) {
      fprintf(stderr, "huffgen: slot %d past the used slots is not empty\n", i);
      return 1;
    }
  }
  FILE *f = fopen(argv[1], "w");
  if (!f) {
    perror(argv[1]);
    return 1;
  }
  HG_Write(f, *packed);
  if (fclose(f) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
