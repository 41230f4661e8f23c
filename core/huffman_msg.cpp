// The message coders: the tree grown from a table of byte frequencies, laid
// out from its stored form, then flattened into lookup tables for the
// bit-stream reads and writes.
#include "core/huffman.h"
#include "core/huffman_pack.h"

#include <cstring>

msgHuffman_t msgHuffman;
huffMsgTables_t msgHuffTables;
int msgHuffmanBuilt;

const int msgByteFrequencies[256] = {
    250315, 41193, 6292, 7106, 3730, 3750, 6110, 23283, 33317, 6950, 7838, 9714, 9257, 17259, 3949, 1778,  // 0-15
    8288, 1604, 1590, 1663, 1100, 1213, 1238, 1134, 1749, 1059, 1246, 1149, 1273, 4486, 2805, 3472,  // 16-31
    21819, 1159, 1670, 1066, 1043, 1012, 1053, 1070, 1726, 888, 1180, 850, 960, 780, 1752, 3296,  // 32-47
    10630, 4514, 5881, 2685, 4650, 3837, 2093, 1867, 2584, 1949, 1972, 940, 1134, 1788, 1670, 1206,  // 48-63
    5719, 6128, 7222, 6654, 3710, 3795, 1492, 1524, 2215, 1140, 1355, 971, 2180, 1248, 1328, 1195,  // 64-79
    1770, 1078, 1264, 1266, 1168, 965, 1155, 1186, 1347, 1228, 1529, 1600, 2617, 2048, 2546, 3275,  // 80-95
    2410, 3585, 2504, 2800, 2675, 6146, 3663, 2840, 14253, 3164, 2221, 1687, 3208, 2739, 3512, 4796,  // 96-111
    4091, 3515, 5288, 4016, 7937, 6031, 5360, 3924, 4892, 3743, 4566, 4807, 5852, 6400, 6225, 8291,  // 112-127
    23243, 7838, 7073, 8935, 5437, 4483, 3641, 5256, 5312, 5328, 5370, 3492, 2458, 1694, 1821, 2121,  // 128-143
    1916, 1149, 1516, 1367, 1236, 1029, 1258, 1104, 1245, 1006, 1149, 1025, 1241, 952, 1287, 997,  // 144-159
    1713, 1009, 1187, 879, 1099, 929, 1078, 951, 1656, 930, 1153, 1030, 1262, 1062, 1214, 1060,  // 160-175
    1621, 930, 1106, 912, 1034, 892, 1158, 990, 1175, 850, 1121, 903, 1087, 920, 1144, 1056,  // 176-191
    3462, 2240, 4397, 12136, 7758, 1345, 1307, 3278, 1950, 886, 1023, 1112, 1077, 1042, 1061, 1071,  // 192-207
    1484, 1001, 1096, 915, 1052, 995, 1070, 876, 1111, 851, 1059, 805, 1112, 923, 1103, 817,  // 208-223
    1899, 1872, 976, 841, 1127, 956, 1159, 950, 7791, 954, 1289, 933, 1127, 3207, 1020, 927,  // 224-239
    1355, 768, 1040, 745, 952, 805, 1073, 740, 1013, 805, 1008, 796, 996, 1057, 11457, 13504,  // 240-255
};

// Codes in emission order (root end in bit 0).
static void Huff_BuildCodes(const huffman_t *huff, huffMsgTables_t *t) {
  t->maxLength = 0;
  for (int s = 0; s < 256; s++) {
    const huffNode_t *node = huff->loc[s];
    uint64_t path = 0;  // leaf end in bit 0
    int len = 0;
    while (node && node->parent) {
      if (len < 64) path |= static_cast<uint64_t>(node->parent->right == node) << len;
      len++;
      node = node->parent;
    }
    uint32_t code = 0;
    for (int i = 0; i < len && i < 64; i++) {
      code |= static_cast<uint32_t>((path >> (len - 1 - i)) & 1) << (i & 31);
    }
    if (len > t->maxLength) t->maxLength = len;
    if (len > 0 && len <= HUFF_CODE_MAX_BITS) {
      t->code[s] = code;
      t->length[s] = static_cast<uint8_t>(len);
    } else {
      t->code[s] = 0;
      t->length[s] = 0;
    }
  }
}

// For every HUFF_LOOKUP_BITS-bit window: the leaf it reaches and the bits it
// takes, or the node where the walk must go on.
static void Huff_BuildLookup(const huffman_t *huff, huffMsgTables_t *t) {
  for (int i = 0; i < (1 << HUFF_LOOKUP_BITS); i++) {
    const huffNode_t *node = huff->tree;
    int depth = 0;
    while (node && node->symbol == HUFF_INTERNAL_NODE && depth < HUFF_LOOKUP_BITS) {
      node = ((i >> depth) & 1) ? node->right : node->left;
      depth++;
    }
    if (!node) {
      t->lookup[i] = static_cast<uint16_t>(HUFF_LOOKUP_LEAF | (depth << 9));
    } else if (node->symbol != HUFF_INTERNAL_NODE) {
      t->lookup[i] = static_cast<uint16_t>(HUFF_LOOKUP_LEAF | (depth << 9) | node->symbol);
    } else {
      t->lookup[i] = static_cast<uint16_t>(node - huff->nodeList);
    }
  }
}

// For every HUFF_MULTI_BITS-bit window: the codes that end inside it, walked
// down the tree one after another. A missing child ends a walk as a 0, as
// the tree walk of a read does.
static void Huff_BuildMulti(const huffman_t *huff, huffMsgTables_t *t) {
  for (unsigned i = 0; i < (1u << HUFF_MULTI_BITS); i++) {
    uint32_t entry = 0;
    int used = 0;
    for (int count = 0; count < 3; count++) {
      const huffNode_t *node = huff->tree;
      int depth = 0;
      while (node && node->symbol == HUFF_INTERNAL_NODE && used + depth < HUFF_MULTI_BITS) {
        node = ((i >> (used + depth)) & 1) ? node->right : node->left;
        depth++;
      }
      if (node && node->symbol == HUFF_INTERNAL_NODE) break;  // runs past the window
      const uint32_t sym = node ? static_cast<uint32_t>(node->symbol) & 0xFFu : 0u;
      used += depth;
      entry = (entry & ~0xFFu) | static_cast<uint32_t>(used) | static_cast<uint32_t>(count + 1) << 6 |
              sym << (8 + 8 * count);
    }
    t->multi[i] = entry;
  }
}

// The two coders are the same tree, grown from the frequency table ahead of
// time (tools/huffgen): laying it out costs microseconds where regrowing it
// took a million increments.
void MSG_InitHuffman(void) {
  if (msgHuffmanBuilt) return;
  Huff_UnpackCoder(&msgHuffmanTree, &msgHuffman.compressor);
  Huff_UnpackCoder(&msgHuffmanTree, &msgHuffman.decompressor);
  Huff_BuildCodes(&msgHuffman.compressor, &msgHuffTables);
  Huff_BuildLookup(&msgHuffman.decompressor, &msgHuffTables);
  Huff_BuildMulti(&msgHuffman.decompressor, &msgHuffTables);
  msgHuffmanBuilt = 1;
}
