// Message buffers: bit layouts of both modes, widths and sign extension,
// overflow, strings, and reads that run off the data or the storage.
#include "core/common.h"
#include "core/huffman.h"
#include "core/msg.h"

#include "support/cmd_support.h"
#include "support/core_text_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Zones and cvars for the error path; a spaced clock keeps drop errors
// from turning fatal.
class MsgEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Sys_SetClock(coretest::SpacedClock);
    cmdtest::Boot();
  }
  // Takes the clock set by SetUp out again once the whole run has ended.
  void TearDown() override { Sys_SetClock(nullptr); }
};
// The initialiser runs before main, so the environment is registered before the tests start.
// Googletest takes ownership of the object and deletes it itself.
const ::testing::Environment *const msgEnv =
    ::testing::AddGlobalTestEnvironment(new MsgEnvironment);

// The code of a byte value read off the compressor tree, root end first.
std::vector<int> TreeCode(int s) {
  std::vector<int> bits;
  // Climbs from the leaf of s to the root, which ends the loop because it has no parent and gives
  // no bit itself. Each step up finds an earlier bit, so it goes in front: a leaf that is the
  // right child of the root's left child gives {0, 1}. The trees must be built first, which the
  // callers do with MSG_InitHuffman.
  for (const huffNode_t *n = msgHuffman.compressor.loc[s]; n->parent; n = n->parent) {
    bits.insert(bits.begin(), n->parent->right == n ? 1 : 0);
  }
  return bits;
}

// Positions count from the least significant bit of byte 0, so position 10 is bit 2 of byte 1.
int BitAt(const byte *data, int pos) {
  return (data[pos >> 3] >> (pos & 7)) & 1;
}

// Ties a message to storage of its own. msg keeps a pointer into the vector, so resizing storage
// or copying a Msg would leave that pointer aimed at the wrong buffer. The 0xAA fill makes bytes
// that no write has reached easy to recognise.
struct Msg {
  std::vector<byte> storage;
  msg_t msg;
  explicit Msg(int size = 256, bool oob = false) : storage(size, 0xAA) {
    if (oob) {
      MSG_InitOOB(&msg, storage.data(), size);
    } else {
      MSG_Init(&msg, storage.data(), size);
    }
  }
  // Rewinds the read position only. The mode and cursize stay as the writes left them, so the same
  // bits can be read back at once.
  void BeginReading() {
    msg.readcount = 0;
    msg.bit = 0;
  }
};

}  // namespace

TEST(MsgByteMode, WritesPlainLittleEndianBytes) {
  Msg m(64, true);
  // Only the low byte of the value is kept: 0x1FE goes out as 0xFE.
  MSG_WriteByte(&m.msg, 0x1FE);
  MSG_WriteShort(&m.msg, 0x1234);
  MSG_WriteLong(&m.msg, static_cast<int>(0xDEADBEEF));
  MSG_WriteData(&m.msg, "xy", 2);
  const byte expect[] = {0xFE, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 'x', 'y'};
  // 1 + 2 + 4 + 2 bytes. In this mode cursize is the exact count, without the extra byte that the
  // bitstream counts.
  ASSERT_EQ(m.msg.cursize, 9);
  EXPECT_EQ(0, memcmp(m.storage.data(), expect, sizeof(expect)));

  MSG_BeginReadingOOB(&m.msg);
  EXPECT_EQ(MSG_ReadByte(&m.msg), 0xFE);
  EXPECT_EQ(MSG_ReadShort(&m.msg), 0x1234);
  EXPECT_EQ(MSG_ReadLong(&m.msg), static_cast<int>(0xDEADBEEF));
  // The reads took 1 + 2 + 4 bytes and left "xy" alone; bit moves in step with them, 7 * 8 = 56.
  EXPECT_EQ(m.msg.readcount, 7);
  EXPECT_EQ(m.msg.bit, 56);
}

TEST(MsgByteMode, OtherWidthsAreDropErrors) {
  Msg m(64, true);
  // 12 and 3 bits are no whole bytes, and this mode has no position inside a byte at which to
  // leave off. The bitstream accepts both widths.
  EXPECT_ENGINE_ERROR(MSG_WriteBits(&m.msg, 1, 12), ERRK_DROP);
  EXPECT_ENGINE_ERROR(MSG_ReadBits(&m.msg, 3), ERRK_DROP);
}

TEST(MsgByteMode, StringLayout) {
  Msg m(64, true);
  // The byte above 127 is replaced by a dot on the way out. The null pointer on the next line
  // counts as an empty string, so it adds just its terminator and the total is 3 + 1 + 1 = 5.
  MSG_WriteString(&m.msg, "hi\xC3");
  MSG_WriteString(&m.msg, nullptr);
  const byte expect[] = {'h', 'i', '.', 0, 0};
  ASSERT_EQ(m.msg.cursize, 5);
  EXPECT_EQ(0, memcmp(m.storage.data(), expect, sizeof(expect)));
}

TEST(MsgBitstream, RawBitsPackLeastSignificantFirst) {
  Msg m;
  MSG_WriteBits(&m.msg, 5, 3);   // 101
  MSG_WriteBits(&m.msg, 0, 2);   // 00
  MSG_WriteBits(&m.msg, 7, 3);   // 111 -> byte 0 = 111 00 101
  // The three fields add up to 5 + (0 << 3) + (7 << 5) = 229, which is 0xE5.
  EXPECT_EQ(m.storage[0], 0xE5);
  EXPECT_EQ(m.msg.bit, 8);
  // cursize is (bit >> 3) + 1, so at bit 8 it already counts byte 1, though nothing has been
  // written there.
  EXPECT_EQ(m.msg.cursize, 2);  // ends on a boundary: one byte more
  MSG_WriteBits(&m.msg, 1, 1);  // entering byte 1 clears it
  EXPECT_EQ(m.storage[1], 0x01);
  EXPECT_EQ(m.msg.cursize, 2);
  EXPECT_EQ(m.storage[2], 0xAA);  // bytes not yet entered are untouched

  // Bits above the position in a byte already entered stay as they are.
  m.storage[1] = 0xF1;
  // The position is 9, so this write covers bits 1 and 2 of byte 1, the mask 0x06. Both are
  // already zero in 0xF1; the point is that the high bits 0xF0 survive, as the byte was entered by
  // the write before.
  MSG_WriteBits(&m.msg, 0, 2);
  EXPECT_EQ(m.storage[1], 0xF1 & ~0x06);
  EXPECT_EQ(m.storage[2], 0xAA);
}

TEST(MsgBitstream, WholeBytesAreHuffmanCodes) {
  MSG_InitHuffman();
  struct Case {
    uint32_t value;
    int bits;
  } cases[] = {{0xABC, 12}, {0x12345678, 32}, {0, 8}, {0x3FF, 10}, {0xFFFF, -16}};
  // Builds the expected bits by hand for each width, compares them one by one with the storage,
  // then reads the value back.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    Msg m;
    MSG_WriteBits(&m.msg, static_cast<int>(c.value), c.bits);
    int w = c.bits < 0 ? -c.bits : c.bits;
    std::vector<int> expect;
    // The bits left over from whole bytes come first and are raw. For 0xABC in 12 bits these are
    // the low four, 0xC, least significant first.
    for (int i = 0; i < w % 8; i++) expect.push_back((c.value >> i) & 1);
    // The rest goes out in bytes from the low end, each as its tree code. In the 12-bit case i
    // starts at 4 and the one code is that of 0xAB.
    for (int i = w % 8; i < w; i += 8) {
      for (int b : TreeCode((c.value >> i) & 0xFF)) expect.push_back(b);
    }
    ASSERT_EQ(m.msg.bit, static_cast<int>(expect.size()));
    for (size_t i = 0; i < expect.size(); i++) {
      ASSERT_EQ(BitAt(m.storage.data(), static_cast<int>(i)), expect[i]) << "bit " << i;
    }
    EXPECT_EQ(m.msg.cursize, (m.msg.bit >> 3) + 1);
    m.BeginReading();
    int back = MSG_ReadBits(&m.msg, c.bits);
    // The one case with a negative width is 0xFFFF in 16 bits. Its top bit is set, so it reads
    // back as -1.
    EXPECT_EQ(back, c.bits < 0 ? -1 : static_cast<int>(c.value));
    EXPECT_EQ(m.msg.bit, static_cast<int>(expect.size()));
  }
}

TEST(MsgBitstream, EveryByteValueIsItsTreeCode) {
  MSG_InitHuffman();
  for (int s = 0; s < 256; s++) {
    Msg m;
    // One raw bit in front makes each code start at bit 1, so the writer has to shift it into a
    // byte that is already in use.
    MSG_WriteBits(&m.msg, 1, 1);  // off the byte boundary
    MSG_WriteByte(&m.msg, s);
    std::vector<int> code = TreeCode(s);
    ASSERT_EQ(m.msg.bit, 1 + static_cast<int>(code.size())) << s;
    for (size_t i = 0; i < code.size(); i++) {
      ASSERT_EQ(BitAt(m.storage.data(), 1 + static_cast<int>(i)), code[i]) << s;
    }
    m.BeginReading();
    // The leading raw bit has to be taken off first, or the walk for the byte would start one bit
    // early and decode something else.
    MSG_ReadBits(&m.msg, 1);
    EXPECT_EQ(MSG_ReadBits(&m.msg, 8), s);
  }
}

TEST(MsgBitstream, TheNytLeafReadsAsZero) {
  // No writer sends it, but a peer can: its code reads as the byte 0.
  MSG_InitHuffman();
  std::vector<int> code;
  // The same climb as in TreeCode, but in the decompressor's tree, because that is the one the
  // reader follows.
  for (const huffNode_t *n = msgHuffman.decompressor.loc[HUFF_NYT]; n->parent; n = n->parent) {
    code.insert(code.begin(), n->parent->right == n ? 1 : 0);
  }
  Msg m;
  // Single-bit writes are raw, so the code can be laid down bit by bit without being coded again.
  for (int b : code) MSG_WriteBits(&m.msg, b, 1);
  // A known value right behind the code. It reads back as 5 only if the reader consumed the code's
  // exact length.
  MSG_WriteBits(&m.msg, 5, 3);
  m.BeginReading();
  EXPECT_EQ(MSG_ReadBits(&m.msg, 8), 0);
  EXPECT_EQ(m.msg.bit, static_cast<int>(code.size()));
  EXPECT_EQ(MSG_ReadBits(&m.msg, 3), 5);
}

TEST(MsgBitstream, SignExtension) {
  // A negative width asks the reader to copy the field's top bit upwards. -3 in 8 bits is 0xFD:
  // width 8 gives 253, width -8 gives -3. 0x7FFF has its top bit clear, so it stays positive even
  // at -16. A width of 32 fills the int, so the sign comes back without any extension.
  struct Case {
    int value, bits, read;
  } cases[] = {
      {-3, -8, -3}, {-3, 8, 253}, {0x8000, -16, -32768}, {0x7FFF, -16, 0x7FFF},
      {-1, -1, -1}, {1, 1, 1}, {-100, -31, -100}, {-1, 32, -1},
  };
  for (const Case &c : cases) {
    Msg m;
    MSG_WriteBits(&m.msg, c.value, c.bits);
    m.BeginReading();
    EXPECT_EQ(MSG_ReadBits(&m.msg, c.bits), c.read) << c.value << "/" << c.bits;
  }
}

TEST(MsgBitstream, BadWidthsAreDropErrors) {
  Msg m;
  // -32 is refused here but is missing from the reader's list below, since MSG_ReadBits accepts
  // it. The random writes further down avoid that width for this reason.
  for (int bits : {0, 33, -32, 100}) {
    EXPECT_ENGINE_ERROR(MSG_WriteBits(&m.msg, 1, bits), ERRK_DROP);
  }
  for (int bits : {0, 33, -33}) {
    EXPECT_ENGINE_ERROR(MSG_ReadBits(&m.msg, bits), ERRK_DROP);
  }
}

TEST(MsgBitstream, WriteNeedsThirtyTwoBytesOfRoom) {
  // Exactly 32 bytes of room: the write goes through; 31: it is refused
  // whole. In both modes.
  for (bool oob : {false, true}) {
    for (int room : {32, 31}) {
      SCOPED_TRACE(std::string(oob ? "bytes" : "bits") + ", room " + std::to_string(room));
      Msg m(40, oob);
      MSG_WriteByte(&m.msg, 0x5A);
      // Moves cursize by hand to leave exactly the wanted room: 40 - 32 = 8 or 40 - 31 = 9. The
      // snapshot taken next shows whether a refused write touched any byte.
      m.msg.cursize = 40 - room;
      const std::vector<byte> before = m.storage;
      const int bit = m.msg.bit;
      MSG_WriteByte(&m.msg, 0x3C);
      if (room == 32) {
        EXPECT_EQ(m.msg.overflowed, 0);
        // Byte mode appends at cursize, so the new byte lands at index 8. The bitstream writes at
        // bit, which the change to cursize did not move, so there the test can only ask that the
        // position and the storage changed.
        if (oob) {
          EXPECT_EQ(m.msg.cursize, 9);
          EXPECT_EQ(m.storage[8], 0x3C);
        } else {
          EXPECT_GT(m.msg.bit, bit);
          EXPECT_NE(m.storage, before);
        }
        continue;
      }
      EXPECT_EQ(m.msg.overflowed, 1);
      EXPECT_EQ(m.msg.bit, bit);
      EXPECT_EQ(m.msg.cursize, 9);
      EXPECT_EQ(m.storage, before);
      // A bad width is not even looked at once overflowed.
      MSG_WriteBits(&m.msg, 1, 0);
    }
  }
}

TEST(MsgBitstream, WriteNeverPassesTheStorage) {
  // cursize claims room that the bit position does not have.
  auto storage = std::make_unique<byte[]>(33);
  msg_t msg;
  MSG_Init(&msg, storage.get(), 33);
  // Leaves 3 bits of storage. A 32-bit field is four codes of at least one bit each, so it cannot
  // fit, although the margin check on cursize lets the write begin. The heap block has the exact
  // size, so a memory checker can catch a stray byte.
  msg.bit = 33 * 8 - 3;
  MSG_WriteBits(&msg, -1, 32);
  EXPECT_EQ(msg.overflowed, 1);
}

TEST(MsgRead, PastTheDataGivesMinusOne) {
  Msg m(64, true);
  MSG_WriteShort(&m.msg, 0xFFFF);
  MSG_WriteByte(&m.msg, 7);
  MSG_BeginReadingOOB(&m.msg);
  // The value 0xFFFF as a signed short is the same -1 that marks a read past the end. A caller
  // tells them apart by comparing readcount with cursize: here 2 against 3.
  EXPECT_EQ(MSG_ReadShort(&m.msg), -1);  // in range, still -1
  EXPECT_EQ(m.msg.readcount, 2);
  // One byte is left and two are wanted, so readcount goes to 4, beyond the 3 valid bytes, and the
  // whole field is given up.
  EXPECT_EQ(MSG_ReadShort(&m.msg), -1);  // past the end
  EXPECT_GT(m.msg.readcount, m.msg.cursize);

  MSG_BeginReadingOOB(&m.msg);
  // Skips the short by hand, as byte mode reads from readcount. One valid byte is left for a run
  // of three; the other two reads give -1, stored as 0xFF.
  m.msg.readcount = 2;
  byte out[3];
  MSG_ReadData(&m.msg, out, 3);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_EQ(out[2], 0xFF);
  EXPECT_EQ(MSG_ReadLong(&m.msg), -1);
}

TEST(MsgRead, StopsAtTheStorageWithZeros) {
  // Reads past maxsize in both modes: zeros, overflow noted, ASan-clean.
  for (int oob = 0; oob < 2; oob++) {
    auto storage = std::make_unique<byte[]>(3);
    memset(storage.get(), 0xFF, 3);
    msg_t msg;
    if (oob) {
      MSG_InitOOB(&msg, storage.get(), 3);
    } else {
      MSG_Init(&msg, storage.get(), 3);
    }
    // All three bytes are declared valid, so it is the end of the storage that is tested here and
    // not the end of the data.
    msg.cursize = 3;
    if (oob) {
      EXPECT_EQ(MSG_ReadBits(&msg, 16), 0xFFFF);
      // One byte is left for a field of four. It fills the low 8 bits and the missing ones count
      // as zero, giving 0x000000FF. MSG_ReadBits returns such values as they are; the -1 comes
      // from the readers of whole fields.
      EXPECT_EQ(MSG_ReadBits(&msg, 32), 0xFF);
      EXPECT_EQ(MSG_ReadBits(&msg, 32), 0);
    } else {
      // Twenty reads of 32 bits ask for 80 codes from 24 bits of storage, so most of them begin
      // beyond the end.
      for (int i = 0; i < 20; i++) MSG_ReadBits(&msg, 32);
      // Sets a position 5 bits past the storage. Seven bits are all raw, so this checks the raw
      // path without any tree code.
      msg.bit = 3 * 8 + 5;
      EXPECT_EQ(MSG_ReadBits(&msg, 7), 0);
    }
    EXPECT_EQ(msg.overflowed, 1);
    EXPECT_GT(msg.readcount, msg.cursize);
  }
}

TEST(MsgRead, RandomWidthsOverRandomBytesStayInBounds) {
  std::mt19937 rng(5150);
  for (int round = 0; round < 200; round++) {
    // Sizes run from 1 to 48 bytes in a heap block of exactly that size. No values are compared:
    // the test passes if nothing crashes and a memory checker stays quiet.
    int size = static_cast<int>(rng() % 48) + 1;
    auto storage = std::make_unique<byte[]>(size);
    for (int i = 0; i < size; i++) storage[i] = static_cast<byte>(rng());
    msg_t msg;
    MSG_Init(&msg, storage.get(), size);
    msg.cursize = static_cast<int>(rng() % (size + 1));
    for (int i = 0; i < 64; i++) {
      // Widths from 1 to 32 with either sign, -32 included, all of which the reader accepts.
      int bits = static_cast<int>(rng() % 32) + 1;
      if (rng() & 1) bits = -bits;
      MSG_ReadBits(&msg, bits);
      if (i == 40) MSG_ReadString(&msg);
    }
    // Switches to byte mode wherever the bit reads stopped, which may be far past the end, so the
    // byte readers must cope with such a start too.
    MSG_BeginReadingUncompressed(&msg);
    MSG_ReadLong(&msg);
    MSG_ReadStringLine(&msg);
  }
}

TEST(MsgBitstream, SeededRoundTripOfMixedWidths) {
  std::mt19937 rng(42);
  std::vector<std::pair<int, int>> writes;
  Msg m(MAX_MSGLEN);
  for (int i = 0; i < 3000; i++) {
    int bits = static_cast<int>(rng() % 32) + 1;
    // Width 32 keeps its sign, since the writer refuses -32.
    if (bits < 32 && (rng() & 1)) bits = -bits;
    int value = static_cast<int>(rng());
    writes.push_back({value, bits});
    MSG_WriteBits(&m.msg, value, bits);
  }
  // A refused write would shift everything after it, so the comparison below makes sense only if
  // all 3000 writes found room.
  ASSERT_FALSE(m.msg.overflowed);
  m.BeginReading();
  for (const auto &wv : writes) {
    int w = wv.second < 0 ? -wv.second : wv.second;
    // Shifting a 32-bit value by 32 is undefined, so the full width needs its own mask.
    uint32_t mask = w == 32 ? 0xFFFFFFFFu : (1u << w) - 1;
    uint32_t expect = static_cast<uint32_t>(wv.first) & mask;
    // Repeats the reader's sign extension. With w = 4 and a masked value of 0xB the top bit is
    // set, so the result is 0xFFFFFFFB, or -5. The & binds tighter than the &&, so the bit is
    // tested first.
    if (wv.second < 0 && (expect >> (w - 1)) & 1) expect |= ~mask;
    ASSERT_EQ(static_cast<uint32_t>(MSG_ReadBits(&m.msg, wv.second)), expect);
  }
  EXPECT_EQ(m.msg.readcount, m.msg.cursize);
}

TEST(MsgString, LengthLimits) {
  std::string s1023(1023, 'x');
  std::string s1024(1024, 'x');
  Msg m(4096);
  {
    coretest::PrintCapture cap;
    // 1023 characters plus the terminator are the longest string that goes through.
    MSG_WriteString(&m.msg, s1023.c_str());
    EXPECT_EQ(cap.Text(), "");
  }
  {
    coretest::PrintCapture cap;
    // One character more is not cut short: the writer prints the message and sends an empty string
    // instead, which the second read below finds.
    MSG_WriteString(&m.msg, s1024.c_str());
    EXPECT_EQ(cap.Text(), "MSG_WriteString: MAX_STRING_CHARS");
  }
  m.BeginReading();
  EXPECT_EQ(std::string(MSG_ReadString(&m.msg)), s1023);
  EXPECT_EQ(std::string(MSG_ReadString(&m.msg)), "");

  // The same limits for big strings: 8191 characters pass, and 8192 become an empty string with a
  // message.
  std::string big(8191, 'y');
  Msg b(16384);
  MSG_WriteBigString(&b.msg, big.c_str());
  {
    coretest::PrintCapture cap;
    MSG_WriteBigString(&b.msg, std::string(8192, 'z').c_str());
    EXPECT_EQ(cap.Text(), "MSG_WriteString: BIG_INFO_STRING");
  }
  b.BeginReading();
  EXPECT_EQ(std::string(MSG_ReadBigString(&b.msg)), big);
  EXPECT_EQ(std::string(MSG_ReadBigString(&b.msg)), "");
}

TEST(MsgString, ReaderRules) {
  // Bytes as a peer could send them, past the writer's cleaning.
  const byte raw[] = {'a', '%', 0xE9, 0, 'b', '%', 0xE9, '\n', 'c', 0, 'd', '%', 0xE9, 0};
  Msg m(64, true);
  // MSG_WriteData copies the bytes unchanged, whereas MSG_WriteString would have replaced 0xE9
  // before the readers saw it.
  MSG_WriteData(&m.msg, raw, sizeof(raw));
  MSG_BeginReadingOOB(&m.msg);
  // All three readers turn '%' into a dot, but only MSG_ReadString also replaces bytes above 127.
  // The line and big string readers hand 0xE9 on.
  EXPECT_STREQ(MSG_ReadString(&m.msg), "a..");
  EXPECT_STREQ(MSG_ReadStringLine(&m.msg), "b.\xE9");  // consumes the newline
  EXPECT_STREQ(MSG_ReadString(&m.msg), "c");
  EXPECT_STREQ(MSG_ReadBigString(&m.msg), "d.\xE9");
  EXPECT_STREQ(MSG_ReadString(&m.msg), "");  // past the end
}

TEST(MsgString, OverlongReadLeavesTheRestInTheMessage) {
  std::string s(1500, 'q');
  // Marks the first character that no longer fits the first read, so a reader that swallowed one
  // too many would show.
  s[1023] = 'r';
  Msg m(4096, true);
  // The extra byte is the terminator, which ends the second read after 1500 - 1023 = 477
  // characters.
  MSG_WriteData(&m.msg, s.c_str(), static_cast<int>(s.size()) + 1);
  MSG_BeginReadingOOB(&m.msg);
  EXPECT_EQ(strlen(MSG_ReadString(&m.msg)), 1023u);
  const char *rest = MSG_ReadString(&m.msg);
  EXPECT_EQ(strlen(rest), 1500u - 1023u);
  EXPECT_EQ(rest[0], 'r');
}

TEST(MsgModes, BeginReadingUncompressedGoesOnAfterTheLastBitByte) {
  Msg m;
  MSG_WriteBits(&m.msg, 5, 3);
  // Plants a plain byte behind the bits by hand and counts it in cursize, as if a sender had put
  // uncoded data after a short bit header.
  m.storage[1] = 0x42;
  m.msg.cursize = 2;
  m.BeginReading();
  EXPECT_EQ(MSG_ReadBits(&m.msg, 3), 5);
  MSG_BeginReadingUncompressed(&m.msg);
  EXPECT_EQ(m.msg.oob, 1);
  // The bit read stopped at bit 3. The other five bits of byte 0 are skipped and reading goes on
  // at the next whole byte.
  EXPECT_EQ(m.msg.bit, 8);
  EXPECT_EQ(MSG_ReadByte(&m.msg), 0x42);
}

TEST(MsgModes, CopyRefusesASmallerBuffer) {
  Msg m(64, true);
  MSG_WriteLong(&m.msg, 0x01020304);
  byte small[3];
  msg_t dst;
  // The source holds 4 bytes and the target 3, so the copy is refused before dst can be used.
  EXPECT_ENGINE_ERROR(MSG_Copy(&dst, small, 3, &m.msg), ERRK_DROP);
  byte fits[4];
  MSG_Copy(&dst, fits, 4, &m.msg);
  EXPECT_EQ(dst.data, fits);
  EXPECT_EQ(dst.cursize, 4);
  EXPECT_EQ(fits[0], 0x04);
  EXPECT_EQ(fits[3], 0x01);
  // The copy's room is its own storage, not the source's: a write finds no
  // room instead of running past the 4 bytes.
  EXPECT_EQ(dst.maxsize, 4);
  // Four bytes are far below the 32 that a write asks for, so the flag goes up and the copied data
  // stays as it was.
  MSG_WriteByte(&dst, 0x55);
  EXPECT_EQ(dst.overflowed, 1);
  EXPECT_EQ(dst.cursize, 4);
}

TEST(MsgModes, ClearAndBitstreamKeepStorageAndMode) {
  Msg m(64, true);
  MSG_WriteLong(&m.msg, 1);
  // Raises the flag by hand, to show that MSG_Clear lowers it along with cursize.
  m.msg.overflowed = 1;
  MSG_Clear(&m.msg);
  EXPECT_EQ(m.msg.cursize, 0);
  EXPECT_EQ(m.msg.overflowed, 0);
  EXPECT_EQ(m.msg.oob, 1);
  MSG_Bitstream(&m.msg);
  EXPECT_EQ(m.msg.oob, 0);
  EXPECT_EQ(m.msg.data, m.storage.data());
}

namespace {

// Bit-stream reads done the slow way: raw bits one at a time and every byte
// by a walk of the decompressor tree, with the same end rules.
struct TreeReader {
  // The test fills the first three fields by position, so their order matters.
  const byte *data;
  int size;     // storage
  int cursize;  // valid bytes
  int bit = 0;
  int readcount = 0;
  int overflowed = 0;

  // Takes the w & 7 raw bits into the low end, then one tree symbol for each further 8 bits. A
  // 12-bit field has raw bits 0 to 3 and one symbol in bits 4 to 11. The position moves on even
  // when it is past the storage.
  int Bits(int bits) {
    const int w = bits < 0 ? -bits : bits;
    uint32_t value = 0;
    const int raw = w & 7;
    for (int i = 0; i < raw; i++) value |= static_cast<uint32_t>(Huff_getBit(data, &bit, size)) << i;
    for (int i = raw; i < w; i += 8) {
      int sym;
      Huff_offsetReceive(msgHuffman.decompressor.tree, &sym, data, &bit, size);
      // The mask keeps a symbol above 255 from spilling into the next byte of the value.
      value |= static_cast<uint32_t>(sym & 0xFF) << i;
    }
    readcount = (bit >> 3) + 1;
    // Ending exactly on the last bit is no overflow. The product is formed in 64 bits so that a
    // large size cannot wrap.
    if (static_cast<long long>(bit) > static_cast<long long>(size) * 8) overflowed = 1;
    // The w < 32 test has to come before the last shift, as 1u << 32 is undefined; a 32-bit value
    // needs no extension anyway.
    if (bits < 0 && w < 32 && (value & (1u << (w - 1)))) value |= ~((1u << w) - 1u);
    return static_cast<int>(value);
  }
  // a whole-byte field: -1 once the read passes the valid bytes
  int Field(int bits, int cast) {
    // The bits are consumed before the end check, so a read that returns -1 still moves the
    // position. A byte comes back as 0 to 255, a short with its sign.
    int v = Bits(bits);
    if (cast == 8) v = static_cast<byte>(v);
    if (cast == 16) v = static_cast<int16_t>(v);
    return readcount > cursize ? -1 : v;
  }
};

}  // namespace

// The table-driven reads (single fields and runs of bytes) against the tree
// walk, over coded messages of every byte value and random bytes, from any
// bit offset, cut short in their valid bytes or their storage.
TEST(MsgRead, MatchesTheTreeWalkOnSeededMessages) {
  MSG_InitHuffman();
  std::mt19937 rng(1811);
  for (int round = 0; round < 3000; round++) {
    std::vector<byte> storage(400, 0);
    if (round % 3 == 0) {
      for (byte &b : storage) b = static_cast<byte>(rng());  // long codes and the NYT leaf too
    } else {
      msg_t w;
      MSG_Init(&w, storage.data(), static_cast<int>(storage.size()));
      MSG_WriteBits(&w, static_cast<int>(rng()), static_cast<int>(rng() % 8) + 1);
      // One round in three codes each byte value once, in order; the next draws from 0 to 39 only,
      // so the same codes recur often.
      for (int i = 0; i < 256; i++) MSG_WriteByte(&w, round % 3 == 1 ? i : static_cast<int>(rng() % 40));
    }
    const int size = static_cast<int>(rng() % storage.size()) + 1;
    // May exceed the storage by up to 8 bytes, so either end can be the first that a read meets.
    const int cursize = static_cast<int>(rng() % (size + 9));
    msg_t msg;
    MSG_Init(&msg, storage.data(), size);
    msg.cursize = cursize;
    msg.bit = static_cast<int>(rng() % 16);
    TreeReader ref{storage.data(), size, cursize};
    ref.bit = msg.bit;

    // Goes on until 64 bits past the storage, so the reads beyond the end are compared as well.
    while (ref.bit < size * 8 + 64) {
      const int op = static_cast<int>(rng() % 6);
      SCOPED_TRACE(testing::Message() << "round " << round << " op " << op << " bit " << ref.bit);
      if (op == 0) {
        int bits = static_cast<int>(rng() % 32) + 1;
        if (rng() & 1) bits = -bits;
        ASSERT_EQ(MSG_ReadBits(&msg, bits), ref.Bits(bits));
      } else if (op == 1) {
        ASSERT_EQ(MSG_ReadByte(&msg), ref.Field(8, 8));
      } else if (op == 2) {
        ASSERT_EQ(MSG_ReadShort(&msg), ref.Field(16, 16));
      } else if (op == 3) {
        ASSERT_EQ(MSG_ReadLong(&msg), ref.Field(32, 32));
      } else {
        const int n = static_cast<int>(rng() % 80);
        // One byte more than is read. It must keep its 0x5A, which catches a run that writes too
        // far, and a run of length 0 still has a buffer.
        std::vector<byte> got(n + 1, 0x5A), want(n + 1, 0x5A);
        MSG_ReadData(&msg, got.data(), n);
        for (int i = 0; i < n; i++) want[i] = static_cast<byte>(ref.Field(8, 8));
        ASSERT_EQ(got, want);
      }
      // The state is compared after each operation, so a difference shows at the read that caused
      // it and not somewhere later.
      ASSERT_EQ(msg.bit, ref.bit);
      ASSERT_EQ(msg.readcount, ref.readcount);
      ASSERT_EQ(msg.overflowed, ref.overflowed);
    }
  }
}

// Writes done the slow way: raw bits one at a time and every byte by a walk
// of the compressor tree, under the same room rule.
struct TreeWriter {
  byte *data;
  int size;
  int bit = 0;
  int cursize = 0;
  int overflowed = 0;

  void Bits(int value, int bits) {
    // With too little room the whole field is refused: neither bit nor cursize moves. The check
    // uses cursize, as the message writer does.
    if (size - cursize < MSG_WRITE_MARGIN) {
      overflowed = 1;
      return;
    }
    // The sign of the width matters only to a reader, so here it is dropped.
    const int w = bits < 0 ? -bits : bits;
    uint32_t v = static_cast<uint32_t>(value);
    const int raw = w & 7;
    for (int i = 0; i < raw; i++) Huff_putBit((v >> i) & 1, data, &bit, size);
    for (int i = raw; i < w; i += 8) Huff_offsetTransmit(&msgHuffman.compressor, (v >> i) & 0xFF, data, &bit, size);
    if (static_cast<long long>(bit) > static_cast<long long>(size) * 8) overflowed = 1;
    cursize = (bit >> 3) + 1;
  }
};

// MSG_WriteBits, the whole-byte writers and runs of bytes against the tree walk, from the
// first write to well past the room, over storage of every small size.
TEST(MsgBitstream, WritesMatchTheTreeWalkOnSeededRuns) {
  MSG_InitHuffman();
  std::mt19937 rng(2718);
  for (int round = 0; round < 2000; round++) {
    SCOPED_TRACE(round);
    // Storage of 1 to 120 bytes. Below 32 even the first write is refused.
    const int size = static_cast<int>(rng() % 120) + 1;
    std::vector<byte> got(size, 0xC3), want(size, 0xC3);
    msg_t msg;
    MSG_Init(&msg, got.data(), size);
    TreeWriter ref{want.data(), size};
    const bool skewed = round & 1;  // small values: the short codes
    for (int i = 0; i < 200; i++) {
      const int op = static_cast<int>(rng() % 5);
      const int value = skewed ? static_cast<int>(rng() % 12) : static_cast<int>(rng());
      if (op == 4) {
        std::vector<byte> run(rng() % 24);
        for (byte &b : run) b = static_cast<byte>(skewed ? rng() % 12 : rng());
        MSG_WriteData(&msg, run.data(), static_cast<int>(run.size()));
        // The reference checks the room before each byte, so a run that hits the limit halfway
        // must keep the bytes that still went in.
        for (byte b : run) ref.Bits(b, 8);
      } else if (op == 0) {
        int bits = static_cast<int>(rng() % 32) + 1;
        if (bits < 32 && (rng() & 1)) bits = -bits;
        MSG_WriteBits(&msg, value, bits);
        ref.Bits(value, bits);
      } else {
        const int bits = op == 1 ? 8 : op == 2 ? 16 : 32;
        if (op == 1) MSG_WriteByte(&msg, value);
        if (op == 2) MSG_WriteShort(&msg, value);
        if (op == 3) MSG_WriteLong(&msg, value);
        ref.Bits(value, bits);
      }
      ASSERT_EQ(msg.bit, ref.bit);
      ASSERT_EQ(msg.cursize, ref.cursize);
      ASSERT_EQ(msg.overflowed, ref.overflowed);
    }
    // Both buffers began with the same fill, so this also finds writes to bytes that should have
    // stayed untouched.
    ASSERT_EQ(got, want);
  }
}
