// Adaptive Huffman coder: hand-traced tree growth, the whole-buffer coder and
// its bounds, and the message coders grown from the frequency table.
#include "core/huffman.h"
#include "core/huffman_pack.h"
#include "core/msg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <vector>

namespace {

std::vector<byte> Compress(const std::vector<byte> &in, int offset = 0, int room = 4096) {
  std::vector<byte> storage(room, 0xEE);
  memcpy(storage.data(), in.data(), in.size());
  msg_t msg;
  MSG_InitOOB(&msg, storage.data(), room);
  msg.cursize = static_cast<int>(in.size());
  Huff_Compress(&msg, offset);
  return std::vector<byte>(storage.begin(), storage.begin() + msg.cursize);
}

std::vector<byte> Bytes(const char *s) {
  return std::vector<byte>(s, s + strlen(s));
}

// Depth of a node (its code length).
int Depth(const huffNode_t *n) {
  int d = 0;
  for (; n->parent; n = n->parent) d++;
  return d;
}

}  // namespace

// Traced by hand: the first byte is 8 plain bits; a new byte is the NYT code
// and 8 plain bits, most significant first. After "ab" the tree is
// root(left: inner(NYT, b), right: a), so c's NYT code is 00.
// "abba" exercises a leader swap: the second b swaps with a, after which
// a's code is 01.
TEST(HuffmanCompress, HandTracedStreams) {
  struct Case {
    const char *in;
    std::vector<byte> out;
  } cases[] = {
      {"a", {0x00, 0x01, 0x86, 0x00}},
      {"abc", {0x00, 0x03, 0x86, 0x8C, 0x30, 0x06}},
      {"aab", {0x00, 0x03, 0x86, 0x19, 0x01}},
      {"abba", {0x00, 0x04, 0x86, 0x8C, 0x14}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Compress(Bytes(c.in)), c.out);
  }
}

TEST(HuffmanCompress, KeepsBytesBeforeOffsetAndIgnoresEmptyTail) {
  std::vector<byte> head = {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'};
  std::vector<byte> out = Compress(head, 4);
  EXPECT_EQ(out, (std::vector<byte>{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x03, 0x86, 0x8C, 0x30, 0x06}));

  std::vector<byte> same = Compress(head, 7);
  EXPECT_EQ(same, head);
}

TEST(HuffmanDecompress, RestoresHandTracedStreams) {
  for (const char *text : {"a", "abc", "aab", "abba"}) {
    SCOPED_TRACE(text);
    std::vector<byte> coded = Compress(Bytes(text));
    std::vector<byte> storage(64, 0xEE);
    memcpy(storage.data(), coded.data(), coded.size());
    msg_t msg;
    MSG_InitOOB(&msg, storage.data(), 64);
    msg.cursize = static_cast<int>(coded.size());
    Huff_Decompress(&msg, 0);
    ASSERT_EQ(msg.cursize, static_cast<int>(strlen(text)));
    EXPECT_EQ(0, memcmp(storage.data(), text, strlen(text)));
  }
}

TEST(HuffmanDecompress, StoredLengthIsCutToTheRoom) {
  // Claims 0xFFFF bytes in a 10-byte storage: at most 10 bytes come out.
  auto storage = std::make_unique<byte[]>(10);
  std::vector<byte> coded = Compress(Bytes("abc"));
  memcpy(storage.get(), coded.data(), coded.size());
  storage[0] = 0xFF;
  storage[1] = 0xFF;
  msg_t msg;
  MSG_InitOOB(&msg, storage.get(), 10);
  msg.cursize = static_cast<int>(coded.size());
  Huff_Decompress(&msg, 0);
  EXPECT_EQ(msg.cursize, 10);
  EXPECT_EQ(0, memcmp(storage.get(), "abc", 3));
}

TEST(HuffmanDecompress, BitsRunningOutYieldZeros) {
  // Keep the length of a 200-byte text but only a few coded bytes.
  std::vector<byte> text(200);
  for (size_t i = 0; i < text.size(); i++) text[i] = static_cast<byte>('a' + i % 26);
  std::vector<byte> coded = Compress(text);
  const int keep = 12;
  std::vector<byte> storage(256, 0);
  memcpy(storage.data(), coded.data(), keep);
  msg_t msg;
  MSG_InitOOB(&msg, storage.data(), 256);
  msg.cursize = keep;
  Huff_Decompress(&msg, 0);
  EXPECT_EQ(msg.cursize, 200);
  int decoded = 0;
  while (decoded < 200 && storage[decoded] == text[decoded]) decoded++;
  EXPECT_GT(decoded, 4);
  // Decoding stops once the bit position passes the coded bytes; the rest
  // of the count is zeros.
  for (int i = 60; i < 200; i++) ASSERT_EQ(storage[i], 0) << i;
}

TEST(HuffmanCompress, SeededRoundTrips) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 40; round++) {
    int n = static_cast<int>(rng() % 3000) + 1;
    std::vector<byte> in(n);
    int alphabet = round % 2 ? 256 : 12;  // wide and skewed inputs
    for (byte &b : in) b = static_cast<byte>(rng() % alphabet);
    std::vector<byte> coded = Compress(in, 0, 8192);
    std::vector<byte> storage(8192, 0);
    memcpy(storage.data(), coded.data(), coded.size());
    msg_t msg;
    MSG_InitOOB(&msg, storage.data(), 8192);
    msg.cursize = static_cast<int>(coded.size());
    Huff_Decompress(&msg, 0);
    ASSERT_EQ(msg.cursize, n);
    ASSERT_EQ(0, memcmp(storage.data(), in.data(), n)) << "round " << round;
  }
}

TEST(HuffmanCompress, CodedFormTooBigForTheStorageLeavesTheMessage) {
  // 40 random bytes cost more than 40 bytes coded; storage has no room.
  std::mt19937 rng(7);
  std::vector<byte> in(40);
  for (byte &b : in) b = static_cast<byte>(rng());
  auto storage = std::make_unique<byte[]>(40);
  memcpy(storage.get(), in.data(), 40);
  msg_t msg;
  MSG_InitOOB(&msg, storage.get(), 40);
  msg.cursize = 40;
  Huff_Compress(&msg, 0);
  EXPECT_EQ(msg.overflowed, 1);
  EXPECT_EQ(msg.cursize, 40);
  EXPECT_EQ(0, memcmp(storage.get(), in.data(), 40));
}

TEST(HuffmanDecompress, HostileInputStaysInsideTheStorage) {
  std::mt19937 rng(99);
  for (int round = 0; round < 300; round++) {
    int size = static_cast<int>(rng() % 64) + 1;
    // Exact-size heap storage: any read or write past it trips ASan.
    auto storage = std::make_unique<byte[]>(size);
    for (int i = 0; i < size; i++) storage[i] = static_cast<byte>(rng());
    msg_t msg;
    MSG_InitOOB(&msg, storage.get(), size);
    msg.cursize = static_cast<int>(rng() % (size + 1));
    Huff_Decompress(&msg, static_cast<int>(rng() % 3));
    ASSERT_LE(msg.cursize, size);
  }
}

// The message coders: a finished adaptive tree has the sibling property, so
// its weighted code length must equal the optimum for the frequency table.
TEST(MsgHuffman, TreesAreOptimalForTheFrequencyTable) {
  MSG_InitHuffman();
  const huffman_t &c = msgHuffman.compressor;

  long long total = 0;
  for (int i = 0; i < 256; i++) {
    ASSERT_NE(c.loc[i], nullptr);
    ASSERT_EQ(c.loc[i]->weight, msgByteFrequencies[i]);
    total += static_cast<long long>(msgByteFrequencies[i]) * Depth(c.loc[i]);
  }
  EXPECT_EQ(c.tree->weight, 1053340);
  EXPECT_EQ(c.loc[HUFF_NYT]->weight, 0);
  EXPECT_EQ(c.blocNode, 513);

  std::priority_queue<long long, std::vector<long long>, std::greater<long long>> heap;
  heap.push(0);  // the NYT leaf
  for (int i = 0; i < 256; i++) heap.push(msgByteFrequencies[i]);
  long long optimum = 0;
  while (heap.size() > 1) {
    long long a = heap.top();
    heap.pop();
    long long b = heap.top();
    heap.pop();
    optimum += a + b;
    heap.push(a + b);
  }
  EXPECT_EQ(total, optimum);

  // Weight list: non-decreasing from the NYT head, covering every node.
  int count = 0;
  for (const huffNode_t *n = c.lhead; n; n = n->next) {
    if (n->next) {
      ASSERT_LE(n->weight, n->next->weight);
    }
    if (n->symbol == HUFF_INTERNAL_NODE) {
      ASSERT_EQ(n->weight, n->left->weight + n->right->weight);
    }
    count++;
  }
  EXPECT_EQ(count, 513);
}

TEST(MsgHuffman, CompressorAndDecompressorAgreeOnEverySymbol) {
  MSG_InitHuffman();
  for (int s = 0; s < 256; s++) {
    byte buf[16] = {};
    int pos = 3;
    Huff_offsetTransmit(&msgHuffman.compressor, s, buf, &pos, sizeof(buf));
    int len = pos - 3;
    EXPECT_EQ(len, Depth(msgHuffman.decompressor.loc[s]));
    int ch = -1;
    int rpos = 3;
    Huff_offsetReceive(msgHuffman.decompressor.tree, &ch, buf, &rpos, sizeof(buf));
    EXPECT_EQ(ch, s);
    EXPECT_EQ(rpos, pos);
  }
  // Building again changes nothing.
  int depth0 = Depth(msgHuffman.compressor.loc[0]);
  MSG_InitHuffman();
  EXPECT_EQ(Depth(msgHuffman.compressor.loc[0]), depth0);
}

// Every window of the multi-code table against walks of the tree: the codes
// it holds are the walks' symbols and lengths, and a code it leaves out does
// not end inside the window, whatever bits follow it.
TEST(MsgHuffman, MultiCodeTableMatchesTheTreeWalk) {
  MSG_InitHuffman();
  const int window = HUFF_MULTI_BITS;
  for (uint32_t w = 0; w < (1u << window); w++) {
    SCOPED_TRACE(w);
    const uint32_t e = msgHuffTables.multi[w];
    const int count = static_cast<int>(e >> 6 & 3);
    int pos = 0;
    for (int k = 0; k < 3; k++) {
      // the same window followed by zeros and by ones
      int end[2], sym[2];
      for (int fill = 0; fill < 2; fill++) {
        const uint32_t bits = w | (fill ? ~0u << window : 0u);
        byte buf[4];
        for (int i = 0; i < 4; i++) buf[i] = static_cast<byte>(bits >> (8 * i));
        end[fill] = pos;
        Huff_offsetReceive(msgHuffman.decompressor.tree, &sym[fill], buf, &end[fill], sizeof(buf));
      }
      const bool fits = end[0] <= window && end[1] <= window;
      if (k == count) {  // fewer than three: the next code runs past the window
        ASSERT_FALSE(fits);
        break;
      }
      ASSERT_TRUE(fits);
      ASSERT_EQ(sym[0], sym[1]);
      ASSERT_EQ(static_cast<int>(e >> (8 + 8 * k) & 0xFF), sym[0] & 0xFF);
      pos = end[0];
    }
    ASSERT_EQ(static_cast<int>(e & 63), pos);
  }
}

TEST(HuffmanBits, ReadsAndWritesStopAtTheSize) {
  byte buf[2] = {0xFF, 0xFF};
  int pos = 15;
  Huff_putBit(0, buf, &pos, 2);
  Huff_putBit(1, buf, &pos, 2);  // beyond: dropped
  EXPECT_EQ(buf[1], 0x7F);
  EXPECT_EQ(pos, 17);
  pos = 8;
  Huff_putBit(1, buf, &pos, 2);  // entering a byte clears it
  EXPECT_EQ(buf[1], 0x01);
  pos = 16;
  EXPECT_EQ(Huff_getBit(buf, &pos, 2), 0);
  EXPECT_EQ(pos, 17);
}

// The stored tree is the one a fresh growth from the frequency table gives,
// node for node, leader slots and free list included; both coders start from it.
TEST(MsgHuffman, StoredTreeIsTheTreeGrownFromTheFrequencyTable) {
  auto grown = std::make_unique<huffman_t>();
  Huff_GrowMsgCoder(grown.get());
  auto expected = std::make_unique<huffPackedCoder_t>();
  Huff_PackCoder(grown.get(), expected.get());

  auto same = [&](const huffPackedCoder_t &p, const char *what) {
    SCOPED_TRACE(what);
    const huffPackedCoder_t &e = *expected;
    EXPECT_EQ(p.blocNode, e.blocNode);
    EXPECT_EQ(p.blocPtrs, e.blocPtrs);
    EXPECT_EQ(p.tree, e.tree);
    EXPECT_EQ(p.lhead, e.lhead);
    EXPECT_EQ(p.freelist, e.freelist);
    for (int i = 0; i <= HUFF_MAX_SYMBOLS; i++) ASSERT_EQ(p.loc[i], e.loc[i]) << i;
    for (int i = 0; i < HUFF_MAX_NODES; i++) {
      const huffPackedNode_t &a = p.nodes[i], &b = e.nodes[i];
      ASSERT_TRUE(a.left == b.left && a.right == b.right && a.parent == b.parent && a.next == b.next &&
                  a.prev == b.prev && a.head == b.head && a.weight == b.weight && a.symbol == b.symbol)
          << "node " << i;
      ASSERT_EQ(p.slots[i], e.slots[i]) << "slot " << i;
    }
  };
  same(msgHuffmanTree, "stored table");
  MSG_InitHuffman();
  auto laidOut = std::make_unique<huffPackedCoder_t>();
  Huff_PackCoder(&msgHuffman.compressor, laidOut.get());
  same(*laidOut, "compressor");
  Huff_PackCoder(&msgHuffman.decompressor, laidOut.get());
  same(*laidOut, "decompressor");
  // The laid-out tree goes on growing as the grown one does.
  Huff_addRef(grown.get(), 7);
  auto copy = std::make_unique<huffman_t>();
  Huff_UnpackCoder(&msgHuffmanTree, copy.get());
  Huff_addRef(copy.get(), 7);
  Huff_PackCoder(grown.get(), expected.get());
  Huff_PackCoder(copy.get(), laidOut.get());
  same(*laidOut, "after one more reference");
}
