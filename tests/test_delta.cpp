// Delta coding: the field tables, the exact layouts and bit costs of entity,
// player-state and user-command deltas, seeded round trips, traces, and
// readers fed hostile or truncated messages.
#include "core/common.h"
#include "core/cvar.h"
#include "core/msg.h"

#include "support/cmd_support.h"
#include "support/core_text_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

// GoogleTest calls SetUp before the first test of the run and TearDown after the last one, so
// every test here starts on an engine that is already booted. Cvars and the usage counters in the
// field tables are process-wide and carry over from one test to the next.
class DeltaEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The replacement clock is installed before Boot, so the boot itself already runs on it.
    Sys_SetClock(coretest::SpacedClock);
    cmdtest::Boot();
  }
  void TearDown() override { Sys_SetClock(nullptr); }
};
// The initializer runs before main, so the environment is registered before RUN_ALL_TESTS starts.
// GoogleTest takes ownership of the object and deletes it; nothing here may do so.
const ::testing::Environment *const deltaEnv =
    ::testing::AddGlobalTestEnvironment(new DeltaEnvironment);

// A message together with the buffer it writes to. The msg_t refers to the storage of this same
// object, so a copied Msg would still work on the original's buffer; pass it by reference.
struct Msg {
  std::vector<byte> storage;
  msg_t msg;
  // The storage starts as zeros, so bytes that were not written are equal in two messages of the
  // same size and whole buffers can be compared.
  explicit Msg(int size = MAX_MSGLEN) : storage(size, 0) { MSG_Init(&msg, storage.data(), size); }
  // Rewinds to the start and keeps cursize, which still marks the end of the written data. Writing
  // and reading share the bit counter, so a message is not written to again after this.
  void BeginReading() {
    msg.readcount = 0;
    msg.bit = 0;
  }
};

// One expected write: value and width as MSG_WriteBits takes them.
struct W {
  int value;
  // A negative width marks a signed value: {-2, -16} is -2 in 16 bits and reads back as -2.
  int bits;
};

// The message holds exactly these writes, bit for bit.
void ExpectLayout(const Msg &got, const std::vector<W> &writes) {
  // The expected writes go through MSG_WriteBits into a second message, so the test states values
  // and widths and leaves the packing of bits into bytes to the engine. The ASSERT lines leave
  // only this helper; the calling test goes on after a failure.
  Msg ref;
  for (const W &w : writes) MSG_WriteBits(&ref.msg, w.value, w.bits);
  ASSERT_EQ(got.msg.bit, ref.msg.bit);
  ASSERT_EQ(got.msg.cursize, ref.msg.cursize);
  // Rounds up to include a last byte that is only partly used: at bit 12, (12 + 7) / 8 = 2 bytes
  // are compared.
  EXPECT_EQ(0, memcmp(got.storage.data(), ref.storage.data(), (got.msg.bit + 7) / 8));
}

// Sums the widths and takes signed ones by magnitude, so {-2, -16} counts 16. The tests use it to
// check their own expected list against a cost written out as a number.
int Width(const std::vector<W> &writes) {
  int n = 0;
  for (const W &w : writes) n += w.bits < 0 ? -w.bits : w.bits;
  return n;
}

// One 0 bit for each of n unchanged rows, as a delta sends them ahead of the row that did change.
std::vector<W> Zeros(int n) {
  return std::vector<W>(n, W{0, 1});
}

std::vector<W> Cat(std::initializer_list<std::vector<W>> parts) {
  std::vector<W> all;
  for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The raw word of a float, copied because a pointer cast would break the aliasing rules. The sign
// of zero survives: -0.0f gives 0x80000000, which differs from the word of 0.0f.
int FloatBits(float f) {
  int w;
  memcpy(&w, &f, 4);
  return w;
}

// The writes of an entity delta, one per value in wire order.
std::vector<W> EntityWrites(const entityState_t &from, const entityState_t &to, int force) {
  // Ends as the index of the last differing row plus one, so later rows cost nothing. If only row
  // 5 differs it is 6, and rows 0 to 4 each send a 0 bit. Words are compared, not values, so 0.0
  // against -0.0 counts as a change.
  int lc = 0;
  for (int i = 0; i < MAX_ENTITYSTATE_FIELDS; i++) {
    if (memcmp(reinterpret_cast<const byte *>(&from) + entityStateFields[i].offset,
               reinterpret_cast<const byte *>(&to) + entityStateFields[i].offset, 4)) {
      lc = i + 1;
    }
  }
  std::vector<W> writes;
  // The header is the number, a 0 for "not removed" and a bit telling whether fields follow. With
  // no change and no force the list stays empty, as the writer then sends nothing.
  if (lc || force) writes = {{to.number, 10}, {0, 1}, {lc ? 1 : 0, 1}};
  if (lc) writes.push_back({lc, 8});
  for (int i = 0; i < lc; i++) {
    const netField_t &f = entityStateFields[i];
    int a, b;
    memcpy(&a, reinterpret_cast<const byte *>(&from) + f.offset, 4);
    memcpy(&b, reinterpret_cast<const byte *>(&to) + f.offset, 4);
    if (a == b) {
      writes.push_back({0, 1});
      continue;
    }
    writes.push_back({1, 1});
    float v;
    memcpy(&v, &b, 4);
    // Integer rows compare the word with 0 and float rows compare the value, so -0.0 also takes
    // the short zero form and loses its sign on the way.
    if (f.bits ? b == 0 : v == 0.0f) {
      writes.push_back({0, 1});
    } else if (f.bits) {
      writes.push_back({1, 1});
      writes.push_back({b, f.bits});
    } else if (v == static_cast<int>(v) && v >= -4096 && v < 4096) {
      // Whole floats from -4096 to 4095 travel as 13 unsigned bits with 4096 added: -4096 becomes
      // 0 and 4095 becomes 8191, the largest value 13 bits hold.
      writes.insert(writes.end(), {{1, 1}, {0, 1}, {static_cast<int>(v) + 4096, 13}});
    } else {
      // Fractions and whole numbers outside that range send the raw float word, with a 1 instead
      // of a 0 as the third flag.
      writes.insert(writes.end(), {{1, 1}, {1, 1}, {b, 32}});
    }
  }
  return writes;
}

}  // namespace

// ------------------------------------------------------------ tables

TEST(DeltaTables, RowsInWireOrder) {
  // Each row is {byte offset, bit width}, and the row index is the wire order. Width 0 marks a
  // float. The order does not follow the offsets everywhere (160 comes before 152), so sorting the
  // rows would change the layout of the messages.
  const int entity[][2] = {
      {4, 8}, {8, 24}, {12, 8}, {16, 32}, {20, 32}, {24, 0}, {28, 0}, {32, 0}, {36, 0},
      {40, 0}, {44, 0}, {48, 8}, {52, 32}, {56, 32}, {60, 0}, {64, 0}, {68, 0}, {72, 0},
      {76, 0}, {80, 0}, {84, 32}, {88, 32}, {92, 0}, {96, 0}, {100, 0}, {104, 0}, {108, 0},
      {112, 0}, {116, 0}, {120, 0}, {124, 0}, {128, 0}, {132, 0}, {136, 0}, {140, 10},
      {144, 10}, {148, 10}, {160, 8}, {152, 32}, {156, 32}, {164, 9}, {168, 9}, {176, 16},
      {172, 8}, {180, 24}, {184, 10}, {188, 8}, {192, 8}, {196, 8}, {200, 8}, {204, 8},
      {208, 8}, {212, 8}, {216, 8}, {220, 8}, {224, 8}, {228, 16}, {232, 8}, {236, 10},
      {240, 10}, {244, 10}, {248, 32}, {252, 32}, {256, 32}, {260, 8}, {264, 8}, {268, 32},
      {272, 32}, {276, 32}, {284, 4}, {280, 2},
  };
  // Same form as the entity rows. Negative widths are signed fields, such as -16 at offset 16.
  const int player[][2] = {
      {0, 32}, {4, 8}, {8, 8}, {12, 16}, {16, -16}, {20, 0}, {24, 0}, {28, 0}, {32, 0},
      {36, 0}, {40, 0}, {44, -16}, {48, -16}, {52, -16}, {56, 16}, {60, 0}, {64, 16},
      {68, 16}, {72, 16}, {76, 16}, {80, 10}, {84, 16}, {92, 16}, {88, 10}, {96, 10},
      {100, 8}, {104, 24}, {108, 8}, {112, 8}, {116, 8}, {120, 8}, {124, 8}, {128, 8},
      {132, 8}, {136, 8}, {140, 8}, {160, 8}, {980, 32}, {984, 32}, {164, 7}, {168, 4},
      {1152, 10}, {176, 0}, {180, 0}, {184, 0}, {188, -8}, {192, 8}, {196, 8}, {200, 8},
      {204, 8}, {988, 0}, {992, 0}, {996, 0}, {1000, 0}, {1004, 0}, {1008, 0}, {1012, 0},
      {1016, 0}, {1020, 0}, {1024, 0}, {1028, 0}, {1032, 0}, {1036, 0}, {1048, 0},
      {1040, 8}, {1044, 16}, {1052, 8}, {1056, 8}, {1060, 32}, {1436, 8}, {1164, 8},
      {1064, 8}, {1068, 8}, {1144, 32}, {1440, 8}, {1444, 8}, {1448, 2},
  };
  // The loops below run to the engine's constants, so these checks keep them inside the local
  // arrays and stop the build if a table gains or loses a row.
  static_assert(sizeof(entity) / sizeof(entity[0]) == MAX_ENTITYSTATE_FIELDS, "rows");
  static_assert(sizeof(player) / sizeof(player[0]) == MAX_PLAYERSTATE_FIELDS, "rows");
  for (int i = 0; i < MAX_ENTITYSTATE_FIELDS; i++) {
    EXPECT_EQ(entityStateFields[i].offset, entity[i][0]) << i;
    EXPECT_EQ(entityStateFields[i].bits, entity[i][1]) << i;
  }
  for (int i = 0; i < MAX_PLAYERSTATE_FIELDS; i++) {
    EXPECT_EQ(playerStateFields[i].offset, player[i][0]) << i;
    EXPECT_EQ(playerStateFields[i].bits, player[i][1]) << i;
  }
  EXPECT_STREQ(entityStateFields[5].name, "pos.trBase[0]");
  EXPECT_STREQ(playerStateFields[37].name, "weapons[0]");
}

// ------------------------------------------------------------ entity layouts

TEST(DeltaEntity, HeaderCosts) {
  entityState_t base = {};
  base.number = 37;
  // A nonzero field shows that the comparison is with the base state: against zeros, eType would
  // have to be sent.
  base.eType = 4;

  {  // unchanged with force: number, 0, 0
    Msg m;
    MSG_WriteDeltaEntity(&m.msg, &base, &base, 1);
    std::vector<W> expect = {{37, 10}, {0, 1}, {0, 1}};
    EXPECT_EQ(Width(expect), 12);
    ExpectLayout(m, expect);
  }
  {  // unchanged without force: nothing
    Msg m;
    MSG_WriteDeltaEntity(&m.msg, &base, &base, 0);
    EXPECT_EQ(m.msg.bit, 0);
    EXPECT_EQ(m.msg.cursize, 0);
  }
  {  // removal: number, 1
    Msg m;
    // A null new state means removal; the number then comes from the old state.
    MSG_WriteDeltaEntity(&m.msg, &base, nullptr, 0);
    std::vector<W> expect = {{37, 10}, {1, 1}};
    EXPECT_EQ(Width(expect), 11);
    ExpectLayout(m, expect);

    m.BeginReading();
    entityState_t out;
    // Filling the output with a pattern lets the memcmp below prove that the reader sets the whole
    // record, not just the number.
    memset(&out, 0x5A, sizeof(out));
    // The entity number is read by the caller and handed to MSG_ReadDeltaEntity, which goes on
    // from the bit after it. The other tests read entities the same way.
    ASSERT_EQ(MSG_ReadBits(&m.msg, ENTNUM_BITS), 37);
    MSG_ReadDeltaEntity(&m.msg, &base, &out, 37);
    entityState_t removed = {};
    removed.number = ENTNUM_NONE;
    EXPECT_EQ(0, memcmp(&out, &removed, sizeof(out)));
  }
  {  // nothing at all for no records
    Msg m;
    MSG_WriteDeltaEntity(&m.msg, nullptr, nullptr, 1);
    EXPECT_EQ(m.msg.bit, 0);
  }
}

TEST(DeltaEntity, FieldCosts) {
  // Row 22 of the table is offset 92 with width 0, a float, so the cases that use it go through
  // the float forms.
  const int originRow = 22;  // origin[0]
  struct Case {
    const char *what;
    int row;
    int fromWord, toWord;
    std::vector<W> field;  // the changed field's bits
    // Counts from the field's own "changed" bit, without the header and the zero bits of earlier
    // rows. 4095.0 costs 1 + 1 + 1 + 13 = 16, and 0.5 costs 1 + 1 + 1 + 32 = 35.
    int cost;
    // The word expected after reading. It equals toWord except for -0.0, which comes back as plain
    // 0.
    int readBack;
  } cases[] = {
      {"int to 0", 1, 7, 0, {{1, 1}, {0, 1}}, 2, 0},
      {"int 24 bits", 1, 0, 0xABCDEF, {{1, 1}, {1, 1}, {0xABCDEF, 24}}, 26, 0xABCDEF},
      {"4095.0", originRow, 0, FloatBits(4095.0f),
       {{1, 1}, {1, 1}, {0, 1}, {4095 + 4096, 13}}, 16, FloatBits(4095.0f)},
      {"-4096.0", originRow, 0, FloatBits(-4096.0f),
       {{1, 1}, {1, 1}, {0, 1}, {0, 13}}, 16, FloatBits(-4096.0f)},
      {"4096.0", originRow, 0, FloatBits(4096.0f),
       {{1, 1}, {1, 1}, {1, 1}, {FloatBits(4096.0f), 32}}, 35, FloatBits(4096.0f)},
      {"0.5", originRow, 0, FloatBits(0.5f),
       {{1, 1}, {1, 1}, {1, 1}, {FloatBits(0.5f), 32}}, 35, FloatBits(0.5f)},
      {"0.0", originRow, FloatBits(3.0f), 0, {{1, 1}, {0, 1}}, 2, 0},
      {"-0.0", originRow, 0, FloatBits(-0.0f), {{1, 1}, {0, 1}}, 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    entityState_t from = {}, to = {};
    from.number = to.number = 900;
    memcpy(reinterpret_cast<byte *>(&from) + entityStateFields[c.row].offset, &c.fromWord, 4);
    memcpy(reinterpret_cast<byte *>(&to) + entityStateFields[c.row].offset, &c.toWord, 4);
    Msg m;
    MSG_WriteDeltaEntity(&m.msg, &from, &to, 0);
    EXPECT_EQ(Width(c.field), c.cost);
    // Row 22 sends the field count 23, then 22 zero bits for the rows before it, then the field
    // itself.
    ExpectLayout(m, Cat({{{900, 10}, {0, 1}, {1, 1}, {c.row + 1, 8}}, Zeros(c.row), c.field}));

    m.BeginReading();
    ASSERT_EQ(MSG_ReadBits(&m.msg, ENTNUM_BITS), 900);
    entityState_t out;
    memset(&out, 0x5A, sizeof(out));
    MSG_ReadDeltaEntity(&m.msg, &from, &out, 900);
    int word;
    memcpy(&word, reinterpret_cast<byte *>(&out) + entityStateFields[c.row].offset, 4);
    EXPECT_EQ(word, c.readBack);
    // The reader must end exactly where the writer stopped; a difference would shift whatever
    // follows in a real message.
    EXPECT_EQ(m.msg.readcount, m.msg.cursize);
  }
}

// Entities with seeded changes, written back to back into messages until
// the room runs out part way through one: the same bits, sizes and overflow
// as one write per value in wire order. Small messages with many changes
// run short at once; large ones with few changes (a snapshot's) take many
// entities first.
TEST(DeltaEntity, SeededChangesMatchOneWritePerValueUpToTheOverflow) {
  std::mt19937 rng(4242);
  const int floats[] = {FloatBits(0.0f), FloatBits(-0.0f), FloatBits(12.0f), FloatBits(-4096.0f),
                        FloatBits(4096.0f), FloatBits(0.25f), FloatBits(-1e9f)};
  for (int round = 0; round < 800; round++) {
    SCOPED_TRACE(round);
    const bool sparse = round & 1;
    // Odd rounds get 200 to 1399 bytes and up to 200 entities with few changes; even rounds get 40
    // to 239 bytes and 12 entities with many.
    const int size = sparse ? 200 + static_cast<int>(rng() % 1200) : 40 + static_cast<int>(rng() % 200);
    const int entities = sparse ? 200 : 12;
    Msg got(size), want(size);
    for (int e = 0; e < entities; e++) {
      entityState_t from = {}, to = {};
      from.number = to.number = static_cast<int>(rng() % 1000);
      for (int i = 0; i < MAX_ENTITYSTATE_FIELDS; i++) {
        const netField_t &f = entityStateFields[i];
        int a = f.bits ? static_cast<int>(rng() % 3) : floats[rng() % 7];
        // A field keeps its old value in 3 of 4 draws, or in 23 of 24 when sparse. Otherwise an
        // integer gets a random value of its full width. The test for 32 is needed because
        // shifting a 32-bit 1 by 32 is undefined.
        int b = rng() % (sparse ? 24 : 4) ? a : (f.bits ? static_cast<int>(rng() & (f.bits >= 32 ? ~0u : (1u << f.bits) - 1u)) : floats[rng() % 7]);
        memcpy(reinterpret_cast<byte *>(&from) + f.offset, &a, 4);
        memcpy(reinterpret_cast<byte *>(&to) + f.offset, &b, 4);
      }
      const int force = static_cast<int>(rng() & 1);
      MSG_WriteDeltaEntity(&got.msg, &from, &to, force);

      const std::vector<W> writes = EntityWrites(from, to, force);
      // The reference makes one MSG_WriteBits call per value, so any batching inside the delta
      // writer has to give the same result as these single writes.
      for (const W &w : writes) MSG_WriteBits(&want.msg, w.value, w.bits);
      ASSERT_EQ(got.msg.bit, want.msg.bit);
      ASSERT_EQ(got.msg.cursize, want.msg.cursize);
      ASSERT_EQ(got.msg.overflowed, want.msg.overflowed);
      // The whole buffer is compared after each entity, including bytes past the written part. The
      // loop does not stop at an overflow, so what further writes do to a full message has to
      // match too.
      ASSERT_EQ(got.storage, want.storage);
    }
    // Makes sure the overflow path really ran. Only a round with many changes and more than 200
    // bytes may have room for all of its 12 entities.
    EXPECT_TRUE(got.msg.overflowed || (!sparse && size > 200));
  }
}

// A frame's snapshots repeat one entity's delta for every client: the same
// changed fields and values, mixed with other changes of the same entity
// (other fields, or the same fields with other values, or many fields) and
// with other entities, back to back in one message.
TEST(DeltaEntity, RepeatedDeltasMatchOneWritePerValue) {
  std::mt19937 rng(99);
  const int floats[] = {FloatBits(0.0f), FloatBits(3.0f), FloatBits(-77.5f), FloatBits(1e6f)};
  for (int round = 0; round < 40; round++) {
    SCOPED_TRACE(round);
    // a few entities, each with a few base states and a few new states
    entityState_t states[4][4];
    for (int e = 0; e < 4; e++) {
      for (int k = 0; k < 4; k++) {
        entityState_t &st = states[e][k];
        st = {};
        // All four states of an entity share one number (7, 307, 607 or 907), so any two of them
        // form a valid delta.
        st.number = e * 300 + 7;
        // The fourth state makes 12 changes and the others 1 to 4. Rows are drawn with repeats
        // from the first 30, so fewer distinct fields may differ.
        const int changes = k == 3 ? 12 : 1 + static_cast<int>(rng() % 4);
        for (int c = 0; c < changes; c++) {
          const netField_t &f = entityStateFields[rng() % 30];
          const int v = f.bits ? static_cast<int>(rng() % 3) : floats[rng() % 4];
          memcpy(reinterpret_cast<byte *>(&st) + f.offset, &v, 4);
        }
      }
    }
    Msg got, want;
    for (int i = 0; i < 300 && !got.msg.overflowed; i++) {
      const int e = static_cast<int>(rng() % 4);
      // Old and new state are drawn independently and can be the same one, which gives a bare
      // header or nothing. There are only 4 * 4 * 4 = 64 combinations for up to 300 writes, so the
      // same delta comes up again and again.
      const entityState_t &from = states[e][rng() % 4];
      const entityState_t &to = states[e][rng() % 4];
      const int force = static_cast<int>(rng() & 1);
      MSG_WriteDeltaEntity(&got.msg, &from, &to, force);
      for (const W &w : EntityWrites(from, to, force)) MSG_WriteBits(&want.msg, w.value, w.bits);
      ASSERT_EQ(got.msg.bit, want.msg.bit);
      ASSERT_EQ(got.msg.cursize, want.msg.cursize);
      ASSERT_EQ(got.msg.overflowed, want.msg.overflowed);
    }
    ASSERT_EQ(got.storage, want.storage);
  }
}

// A field count of 200 is cut to the 71 rows of the table. The entity number is not written here
// because the reader takes it as an argument, so the message starts with the "not removed" bit.
TEST(DeltaEntity, FieldCountAboveTheTableIsTakenAs71) {
  Msg m;
  MSG_WriteBits(&m.msg, 0, 1);
  MSG_WriteBits(&m.msg, 1, 1);
  MSG_WriteByte(&m.msg, 200);
  // One "unchanged" bit for each of the 71 rows. A reader that trusted the count of 200 would go
  // on and use up the marker written next.
  for (int i = 0; i < 71; i++) MSG_WriteBits(&m.msg, 0, 1);
  MSG_WriteBits(&m.msg, 0x2A, 8);  // must stay unread
  m.BeginReading();
  entityState_t from = {}, out;
  from.eType = 9;
  MSG_ReadDeltaEntity(&m.msg, &from, &out, 3);
  EXPECT_EQ(out.number, 3);
  EXPECT_EQ(out.eType, 9);
  EXPECT_EQ(MSG_ReadBits(&m.msg, 8), 0x2A);
}

// 1024 is the first number that does not fit in 10 bits. On reading, a bad number is a drop error;
// on writing it is fatal. GoogleTest runs suites named DeathTest before the others.
TEST(DeltaEntityDeathTest, BadNumbers) {
  entityState_t from = {}, to = {};
  Msg m;
  EXPECT_ENGINE_ERROR(MSG_ReadDeltaEntity(&m.msg, &from, &to, 1024), ERRK_DROP);
  EXPECT_ENGINE_ERROR(MSG_ReadDeltaEntity(&m.msg, &from, &to, -1), ERRK_DROP);
  to.number = 1024;
  EXPECT_FATAL(MSG_WriteDeltaEntity(&m.msg, &from, &to, 1), "Bad entity number: 1024");
}

// ------------------------------------------------------------ player-state layouts

namespace {
// lc 0 and every array group empty: 8 + 1 + 1 + 4 bits.
const std::vector<W> kEmptyArrays = Cat({{{0, 1}, {0, 1}}, Zeros(4)});
}  // namespace

// The nonzero origin and ammo show that equality with the base is what counts. The 14 bits are 8
// for the field count, one each for the stats and ammo parts, and 4 for the ammoclip groups.
TEST(DeltaPlayerstate, EqualToBaseCosts14Bits) {
  playerState_t ps = {};
  ps.origin[0] = 12.5f;
  ps.ammo[3] = 40;
  Msg m;
  MSG_WriteDeltaPlayerstate(&m.msg, &ps, &ps);
  std::vector<W> expect = Cat({{{0, 8}}, kEmptyArrays});
  EXPECT_EQ(Width(expect), 14);
  ExpectLayout(m, expect);
}

// Player-state floats have no short zero form: going from 1.0 to 0.0 sends 0 + 4096 in 13 bits and
// costs 15. They therefore have one flag fewer than entity floats, 1 + 1 + 32 = 34 for a raw word
// against 35.
TEST(DeltaPlayerstate, FloatFieldCosts) {
  const int row = 5;  // origin[0]
  struct Case {
    float from, to;
    std::vector<W> field;
    int cost;
  } cases[] = {
      {0.0f, 4095.0f, {{1, 1}, {0, 1}, {8191, 13}}, 15},
      {1.0f, 0.0f, {{1, 1}, {0, 1}, {4096, 13}}, 15},
      {0.0f, 4096.0f, {{1, 1}, {1, 1}, {FloatBits(4096.0f), 32}}, 34},
      {0.0f, 0.5f, {{1, 1}, {1, 1}, {FloatBits(0.5f), 32}}, 34},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.to);
    playerState_t from = {}, to = {};
    from.origin[0] = c.from;
    to.origin[0] = c.to;
    Msg m;
    MSG_WriteDeltaPlayerstate(&m.msg, &from, &to);
    EXPECT_EQ(Width(c.field), c.cost);
    ExpectLayout(m, Cat({{{row + 1, 8}}, Zeros(row), c.field, kEmptyArrays}));
    m.BeginReading();
    playerState_t out;
    MSG_ReadDeltaPlayerstate(&m.msg, &from, &out);
    EXPECT_EQ(FloatBits(out.origin[0]), FloatBits(c.to));
  }
}

TEST(DeltaPlayerstate, IntegerFieldsHaveNoZeroShortcut) {
  playerState_t from = {}, to = {};
  from.pm_type = 3;  // row 1 becomes 0
  to.pm_time = -2;   // row 4, signed 16
  Msg m;
  MSG_WriteDeltaPlayerstate(&m.msg, &from, &to);
  // The last changed row is 4, so the count is 5. The new pm_type of 0 takes its full 8 bits, and
  // pm_time goes out as a signed 16-bit value, which is how -2 survives.
  ExpectLayout(m, Cat({{{5, 8}, {0, 1}, {1, 1}, {0, 8}, {0, 1}, {0, 1}, {1, 1}, {-2, -16}},
                       kEmptyArrays}));
  m.BeginReading();
  playerState_t out;
  MSG_ReadDeltaPlayerstate(&m.msg, &from, &out);
  EXPECT_EQ(out.pm_type, 0);
  EXPECT_EQ(out.pm_time, -2);
}

TEST(DeltaPlayerstate, ArrayLayouts) {
  {  // only ammoclip[63]: 8 + 1 + 1 + 3 + 1 + 16 + 16
    playerState_t from = {}, to = {};
    to.ammoclip[63] = 9;
    Msg m;
    MSG_WriteDeltaPlayerstate(&m.msg, &from, &to);
    // The 64 ammoclip entries are sent in four groups of 16. Entry 63 is the last of group 3, so
    // three empty groups come first, then the mask with bit 15 set (0x8000) and the value.
    std::vector<W> expect = Cat({{{0, 8}, {0, 1}, {0, 1}}, Zeros(3), {{1, 1}, {0x8000, 16}, {9, 16}}});
    EXPECT_EQ(Width(expect), 8 + 1 + 1 + 3 + 1 + 16 + 16);
    ExpectLayout(m, expect);
  }
  {  // first part in the order stats, persistant, holdable, powerups (32-bit)
    playerState_t from = {}, to = {};
    to.stats[0] = -5;
    to.holdable[15] = 2;
    to.powerups[1] = 0x12345678;
    to.ammo[17] = 300;
    Msg m;
    MSG_WriteDeltaPlayerstate(&m.msg, &from, &to);
    // The first 1 opens the part with the four arrays; each array then has a flag, a 16-bit mask
    // and its chosen entries. Ammo has its own opening bit and four groups: entry 17 is bit 1 of
    // group 1, so the mask is 2. The ammoclip groups have no opening bit.
    ExpectLayout(m, Cat({{{0, 8}, {1, 1}},
                         {{1, 1}, {1, 16}, {-5, 16}},
                         {{0, 1}},
                         {{1, 1}, {0x8000, 16}, {2, 16}},
                         {{1, 1}, {2, 16}, {0x12345678, 32}},
                         {{1, 1}, {0, 1}, {1, 1}, {2, 16}, {300, 16}, {0, 1}, {0, 1}},
                         Zeros(4)}));
    m.BeginReading();
    playerState_t out;
    MSG_ReadDeltaPlayerstate(&m.msg, &from, &out);
    // The entry travels in 16 bits, so getting -5 back shows that the reader extends the sign.
    EXPECT_EQ(out.stats[0], -5);
    EXPECT_EQ(out.holdable[15], 2);
    EXPECT_EQ(out.powerups[1], 0x12345678);
    EXPECT_EQ(out.ammo[17], 300);
  }
}

TEST(DeltaPlayerstate, FieldCountAboveTheTableIsADropError) {
  // 77 is the number of rows in the player table, the largest count accepted. Entity deltas treat
  // too large a count differently and cut it to the table.
  for (int lc : {77, 78, 255}) {
    Msg m;
    MSG_WriteByte(&m.msg, lc);
    for (int i = 0; i < 80; i++) MSG_WriteBits(&m.msg, 0, 1);
    m.BeginReading();
    playerState_t out;
    if (lc == 77) {
      MSG_ReadDeltaPlayerstate(&m.msg, nullptr, &out);
    } else {
      EXPECT_ENGINE_ERROR(MSG_ReadDeltaPlayerstate(&m.msg, nullptr, &out), ERRK_DROP);
    }
  }
}

TEST(DeltaPlayerstate, TruncatedMasksSelectEveryEntry) {
  // The stats presence bits are set but the message ends: masks and entries
  // read past the end become -1.
  Msg m;
  MSG_WriteByte(&m.msg, 0);
  MSG_WriteBits(&m.msg, 1, 1);
  MSG_WriteBits(&m.msg, 1, 1);
  m.BeginReading();
  // Only the limit moves; the storage keeps its size, so reading past the end stays inside the
  // buffer. A mask of -1 has its low 16 bits set, which selects all 16 stats entries.
  m.msg.cursize = 1;
  playerState_t out;
  MSG_ReadDeltaPlayerstate(&m.msg, nullptr, &out);
  for (int i = 0; i < 16; i++) EXPECT_EQ(out.stats[i], -1) << i;
}

// ------------------------------------------------------------ user commands

TEST(DeltaUsercmd, ServerTimeForms) {
  // A step of 0 to 255 is sent as 8 bits after a 1; other steps send the whole new time in 32 bits
  // after a 0. The case of -3 keeps only the low 8 bits, 253, and so reads as 1000 + 253 = 1253.
  // The last 0 bit says that no other field changed.
  struct Case {
    int delta;
    std::vector<W> expect;
    int cost;
    int readBack;
  } cases[] = {
      {255, {{1, 1}, {255, 8}, {0, 1}}, 2 + 8, 1255},
      {256, {{0, 1}, {1000 + 256, 32}, {0, 1}}, 2 + 32, 1256},
      {-3, {{1, 1}, {-3, 8}, {0, 1}}, 2 + 8, 1253},  // a step back reads as 253 ahead
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.delta);
    usercmd_t from = {}, to = {};
    from.serverTime = 1000;
    from.angles[1] = 77;
    to = from;
    to.serverTime = 1000 + c.delta;
    Msg m;
    // The key is not zero here, yet the expected bits hold the plain time: the key applies only to
    // the fields after it.
    MSG_WriteDeltaUsercmdKey(&m.msg, 0x1234, &from, &to);
    EXPECT_EQ(Width(c.expect), c.cost);
    ExpectLayout(m, c.expect);
    m.BeginReading();
    usercmd_t out;
    MSG_ReadDeltaUsercmdKey(&m.msg, 0x1234, &from, &out);
    EXPECT_EQ(out.serverTime, c.readBack);
    EXPECT_EQ(out.angles[1], 77);
  }
}

TEST(DeltaUsercmd, FieldOrderAndKey) {
  usercmd_t from = {}, to = {};
  from.serverTime = 5000;
  to.serverTime = 5010;
  to.angles[2] = 0x1234;
  to.upMove = -1;
  to.buttons2 = 0x80;
  to.doubleTap = 6;
  const int key = 0x0BACF00D;
  // Fields are combined by XOR with the key and the new command's time. The reader decodes the
  // time first and can then form the same value.
  const int k = key ^ 5010;
  Msg m;
  MSG_WriteDeltaUsercmdKey(&m.msg, key, &from, &to);
  ExpectLayout(m, {{1, 1}, {10, 8}, {1, 1},
                   {0, 1}, {0, 1}, {1, 1}, {k ^ 0x1234, 16},  // angles
                   {0, 1}, {0, 1}, {1, 1}, {k ^ -1, 8},       // moves
                   {0, 1}, {1, 1}, {k ^ 0x80, 8},             // buttons, buttons2
                   {0, 1}, {0, 1},                            // cgame values
                   {1, 1}, {k ^ 6, 3},                        // doubleTap
                   {0, 1}});
  m.BeginReading();
  usercmd_t out;
  MSG_ReadDeltaUsercmdKey(&m.msg, key, &from, &out);
  EXPECT_EQ(out.angles[2], 0x1234);  // key bit 16 is clear here
  EXPECT_EQ(out.upMove, -1);
  EXPECT_EQ(out.buttons2, 0x80);
  EXPECT_EQ(out.doubleTap, 6);

  // The wrong key garbles the fields.
  m.BeginReading();
  // The time still decodes, but the angle comes out as 0x1234 ^ 0x55 = 0x1261.
  MSG_ReadDeltaUsercmdKey(&m.msg, key ^ 0x55, &from, &out);
  EXPECT_NE(out.angles[2], 0x1234);
}

// The mixed key is 0x10000 ^ 101 = 0x10065. The angle is sent as the low 16 bits, 0x4000 ^ 0x65 =
// 0x4065; the reader applies the key with bit 16 still in it and gets 0x14000.
TEST(DeltaUsercmd, KeyBit16LeaksIntoAngles) {
  usercmd_t from = {}, to = {};
  from.serverTime = 100;
  to.serverTime = 101;  // bit 16 clear
  to.angles[0] = 0x4000;
  Msg m;
  MSG_WriteDeltaUsercmdKey(&m.msg, 0x10000, &from, &to);
  m.BeginReading();
  usercmd_t out;
  MSG_ReadDeltaUsercmdKey(&m.msg, 0x10000, &from, &out);
  EXPECT_EQ(out.angles[0], 0x14000);
}

// ------------------------------------------------------------ round trips

namespace {

// A random value that fits a field of the given width. Floats are mixed so that each wire form
// occurs: whole numbers on both sides of the 4096 limit, fractions of seven, zeros and negatives.
uint32_t FieldValue(std::mt19937 &rng, int bits) {
  if (bits == 0) {
    switch (rng() % 4) {
      case 0: return static_cast<uint32_t>(FloatBits(static_cast<float>(
                  static_cast<int>(rng() % 10000) - 5000)));
      case 1: return static_cast<uint32_t>(FloatBits(static_cast<float>(rng() % 100000) / 7.0f));
      case 2: return 0;
      default: return static_cast<uint32_t>(FloatBits(-static_cast<float>(rng() % 9000)));
    }
  }
  int w = bits < 0 ? -bits : bits;
  uint32_t v = static_cast<uint32_t>(rng());
  if (rng() % 3 == 0) v %= 4;  // zeros and small values too
  // Returns before the masks below, where a shift by 32 would be undefined.
  if (w == 32) return v;
  v &= (1u << w) - 1;
  // Copies the sign bit upwards, since the reader returns signed fields that way: with width -8,
  // 0x80 becomes 0xFFFFFF80, which is -128.
  if (bits < 0 && (v >> (w - 1)) & 1) v |= ~((1u << w) - 1);  // in range of a signed field
  return v;
}

void SetWord(void *rec, int offset, uint32_t w) {
  memcpy(static_cast<byte *>(rec) + offset, &w, 4);
}

uint32_t GetWord(const void *rec, int offset) {
  uint32_t w;
  memcpy(&w, static_cast<const byte *>(rec) + offset, 4);
  return w;
}

// -0.0 reads back as 0.0; everything else exactly.
uint32_t Expected(uint32_t w) {
  return w == 0x80000000u ? 0 : w;
}

// Copies the base and then replaces about a third of the table's fields. The entity number is not
// in the table, so it stays the base's and callers set it themselves.
void RandomEntity(std::mt19937 &rng, const entityState_t &base, entityState_t *out) {
  *out = base;
  for (const netField_t &f : entityStateFields) {
    if (rng() % 3 == 0) SetWord(out, f.offset, FieldValue(rng, f.bits));
  }
}

}  // namespace

TEST(DeltaRoundTrip, EntitiesInOneMessage) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 20; round++) {
    std::vector<entityState_t> from(64), to(64);
    Msg m;
    for (int i = 0; i < 64; i++) {
      entityState_t zero = {};
      RandomEntity(rng, zero, &from[i]);
      // Set after RandomEntity, which has just copied the zero base's number. The new state made
      // next inherits it, so both ends of the delta name the same entity.
      from[i].number = i * 16;
      RandomEntity(rng, from[i], &to[i]);
      if (i % 9 == 0) to[i] = from[i];
      // Odd entities are forced. Of the unchanged ones, 9, 27, 45 and 63 therefore still send a
      // header, while 0, 18, 36 and 54 send nothing, which the read loop has to skip.
      MSG_WriteDeltaEntity(&m.msg, &from[i], &to[i], i % 2);
    }
    // ENTNUM_NONE in place of a number closes the list. Reading it back after the last entity
    // shows that no delta used a bit too many or too few.
    MSG_WriteBits(&m.msg, ENTNUM_NONE, ENTNUM_BITS);
    ASSERT_FALSE(m.msg.overflowed);

    m.BeginReading();
    for (int i = 0; i < 64; i++) {
      if (i % 9 == 0 && i % 2 == 0) continue;  // unchanged and not forced: not sent
      int number = MSG_ReadBits(&m.msg, ENTNUM_BITS);
      ASSERT_EQ(number, i * 16);
      entityState_t out;
      MSG_ReadDeltaEntity(&m.msg, &from[i], &out, number);
      ASSERT_EQ(out.number, to[i].number);
      for (const netField_t &f : entityStateFields) {
        ASSERT_EQ(GetWord(&out, f.offset), Expected(GetWord(&to[i], f.offset)))
            << f.name << " of entity " << i;
      }
    }
    EXPECT_EQ(MSG_ReadBits(&m.msg, ENTNUM_BITS), ENTNUM_NONE);
    EXPECT_EQ(m.msg.readcount, m.msg.cursize);
  }
}

TEST(DeltaRoundTrip, PlayerStates) {
  std::mt19937 rng(77);
  playerState_t prev = {};
  for (int round = 0; round < 200; round++) {
    playerState_t to = prev;
    for (const netField_t &f : playerStateFields) {
      if (rng() % 4 == 0) SetWord(&to, f.offset, FieldValue(rng, f.bits));
    }
    // These entries travel in 16 bits and are drawn as int16_t, so they come back unchanged.
    // Powerups travel in 32 bits and get full-width values.
    int32_t *arrays16[] = {to.stats, to.persistant, to.holdable};
    for (int32_t *a : arrays16) {
      for (int i = 0; i < 16; i++) {
        if (rng() % 8 == 0) a[i] = static_cast<int16_t>(rng());
      }
    }
    for (int i = 0; i < 16; i++) {
      if (rng() % 8 == 0) to.powerups[i] = static_cast<int32_t>(rng());
    }
    for (int i = 0; i < 64; i++) {
      if (rng() % 16 == 0) to.ammo[i] = static_cast<int16_t>(rng());
      if (rng() % 16 == 0) to.ammoclip[i] = static_cast<int16_t>(rng());
    }
    // Words that are never sent: the receiver keeps its base's.
    to.local172 = static_cast<int32_t>(rng());
    to.local1168[10] = static_cast<int32_t>(rng());

    // Every tenth round has no base state, which both writer and reader treat as all zeros.
    const playerState_t *from = round % 10 == 0 ? nullptr : &prev;
    Msg m;
    MSG_WriteDeltaPlayerstate(&m.msg, from, &to);
    m.BeginReading();
    playerState_t out;
    memset(&out, 0x33, sizeof(out));
    MSG_ReadDeltaPlayerstate(&m.msg, from, &out);
    EXPECT_EQ(m.msg.readcount, m.msg.cursize);

    // Starts from the sent state, then puts in the two differences allowed after a trip: words
    // that are not sent hold the base's value, and -0.0 becomes 0.0. The memcmp can then cover the
    // whole record.
    playerState_t expect = to;
    expect.local172 = from ? from->local172 : 0;
    expect.local1168[10] = from ? from->local1168[10] : 0;
    for (const netField_t &f : playerStateFields) {
      SetWord(&expect, f.offset, Expected(GetWord(&to, f.offset)));
    }
    ASSERT_EQ(0, memcmp(&out, &expect, sizeof(out))) << "round " << round;
    // The full new state becomes the next base, with its random unsent words, so the next round
    // can tell a copied base from a cleared one.
    prev = to;
  }
}

TEST(DeltaRoundTrip, KeyedUsercmdSequences) {
  std::mt19937 rng(31337);
  for (int round = 0; round < 30; round++) {
    const int key = round % 3 == 0 ? 0 : static_cast<int>(rng());
    std::vector<usercmd_t> cmds(32);
    usercmd_t prev = {};
    prev.serverTime = static_cast<int>(rng() % 100000);
    for (usercmd_t &c : cmds) {
      c = prev;
      // Three of four steps stay below 256 and use the 8-bit form; the others go up to 4999 and
      // mostly need the 32-bit one.
      c.serverTime += rng() % 4 == 0 ? static_cast<int>(rng() % 5000) : static_cast<int>(rng() % 256);
      if (rng() % 2) c.angles[rng() % 3] = static_cast<int>(rng() & 0xFFFF);
      if (rng() % 2) c.forwardMove = static_cast<int8_t>(rng());
      if (rng() % 3 == 0) c.rightMove = static_cast<int8_t>(rng());
      if (rng() % 3 == 0) c.upMove = static_cast<int8_t>(rng());
      if (rng() % 3 == 0) c.buttons = static_cast<uint8_t>(rng());
      if (rng() % 4 == 0) c.buttons2 = static_cast<uint8_t>(rng());
      if (rng() % 4 == 0) c.cgameValue = static_cast<uint8_t>(rng());
      if (rng() % 4 == 0) c.cgameValue2 = static_cast<uint8_t>(rng());
      // This field has only 3 bits on the wire, so larger values would not survive.
      if (rng() % 4 == 0) c.doubleTap = static_cast<uint8_t>(rng() % 8);
      if (rng() % 4 == 0) c.cgameValue3 = static_cast<uint8_t>(rng());
      prev = c;
    }

    Msg m;
    usercmd_t zero = {};
    const usercmd_t *from = &zero;
    for (const usercmd_t &c : cmds) {
      MSG_WriteDeltaUsercmdKey(&m.msg, key, from, &c);
      from = &c;
    }
    m.BeginReading();
    usercmd_t last = {};
    for (const usercmd_t &c : cmds) {
      usercmd_t out;
      MSG_ReadDeltaUsercmdKey(&m.msg, key, &last, &out);
      ASSERT_EQ(out.serverTime, c.serverTime);
      // Bit 16 of the mixed key, the only key bit that shows in a decoded angle, since angles are
      // sent in 16 bits.
      uint32_t k16 = (static_cast<uint32_t>(key) ^ static_cast<uint32_t>(c.serverTime)) & 0x10000;
      for (int a = 0; a < 3; a++) {
        // A sent angle carries the key's bit 16; an unsent one is the base's.
        if (c.angles[a] != last.angles[a]) {
          ASSERT_EQ(static_cast<uint32_t>(out.angles[a]), static_cast<uint32_t>(c.angles[a]) ^ k16);
        } else {
          ASSERT_EQ(out.angles[a], last.angles[a]);
        }
        // Puts the sent angle back after its check, so the memcmp can cover the remaining fields.
        // It stops at pad, whose content is not compared.
        out.angles[a] = c.angles[a];
      }
      ASSERT_EQ(0, memcmp(&out, &c, offsetof(usercmd_t, pad)));
      // The next base is the command as sent, not as decoded. The writer used the same one, so a
      // changed bit 16 does not carry into the following commands.
      last = c;
    }
    EXPECT_EQ(m.msg.readcount, m.msg.cursize);
  }
}

// ------------------------------------------------------------ hostile input

TEST(DeltaHostile, RandomBytesStayInsideTheBuffer) {
  std::mt19937 rng(8086);
  for (int round = 0; round < 400; round++) {
    int size = static_cast<int>(rng() % 96) + 1;
    auto storage = std::make_unique<byte[]>(size);  // exact size for ASan
    for (int i = 0; i < size; i++) storage[i] = static_cast<byte>(rng());
    msg_t msg;
    MSG_Init(&msg, storage.get(), size);
    // Anything from an empty message to a full one, so the end of the data falls at random places
    // inside the deltas.
    msg.cursize = static_cast<int>(rng() % (size + 1));
    entityState_t base = {}, ent;
    playerState_t ps;
    usercmd_t cmd, zero = {};
    // A drop error ends the round, as it would end the parsing of a real message. Any other kind
    // of engine error fails the test.
    try {
      for (int i = 0; i < 8; i++) {
        MSG_ReadDeltaEntity(&msg, &base, &ent, MSG_ReadBits(&msg, ENTNUM_BITS));
        MSG_ReadDeltaUsercmdKey(&msg, static_cast<int>(rng()), &zero, &cmd);
      }
      MSG_ReadDeltaPlayerstate(&msg, nullptr, &ps);
    } catch (const comError_t &e) {
      EXPECT_EQ(e.kind, ERRK_DROP);  // a field count above the table
    }
  }
}

TEST(DeltaHostile, TruncatedSnapshotStaysInsideTheBuffer) {
  std::mt19937 rng(4);
  Msg full;
  playerState_t ps = {};
  for (const netField_t &f : playerStateFields) SetWord(&ps, f.offset, FieldValue(rng, f.bits));
  for (int i = 0; i < 16; i++) ps.stats[i] = i;
  MSG_WriteDeltaPlayerstate(&full.msg, nullptr, &ps);
  entityState_t zero = {};
  for (int i = 0; i < 20; i++) {
    entityState_t e;
    RandomEntity(rng, zero, &e);
    e.number = i;
    MSG_WriteDeltaEntity(&full.msg, &zero, &e, 1);
  }
  int n = full.msg.cursize;
  // Tries every length from one byte to the whole message, so the cut falls at each byte of the
  // player state and of the entities. Nothing is caught here: an engine error at any length fails
  // the test.
  for (int cut = 1; cut <= n; cut++) {
    // Allocated at exactly the cut length, so AddressSanitizer reports a read of even one byte
    // past it.
    auto storage = std::make_unique<byte[]>(cut);
    memcpy(storage.get(), full.storage.data(), cut);
    msg_t msg;
    MSG_Init(&msg, storage.get(), cut);
    msg.cursize = cut;
    playerState_t out;
    MSG_ReadDeltaPlayerstate(&msg, nullptr, &out);
    for (int i = 0; i < 20; i++) {
      entityState_t e;
      int number = MSG_ReadBits(&msg, ENTNUM_BITS);
      MSG_ReadDeltaEntity(&msg, &zero, &e, number);
    }
    if (cut < n) {
      // The read position moves on past the end of a cut message, which is how a caller can tell
      // that data was missing.
      EXPECT_GT(msg.readcount, msg.cursize) << cut;
    }
  }
}

// ------------------------------------------------------------ printouts

TEST(DeltaPrint, ShownetTraces) {
  entityState_t from = {}, to = {};
  from.number = to.number = 5;
  to.eType = 3;
  Msg m;
  MSG_WriteDeltaEntity(&m.msg, &from, &to, 0);
  MSG_WriteDeltaEntity(&m.msg, &from, nullptr, 0);
  // Reads the field change and the removal in the order they were written. The number is read as
  // an argument, so it is taken from the message before the delta reader starts.
  auto readBoth = [&] {
    m.BeginReading();
    entityState_t out;
    MSG_ReadDeltaEntity(&m.msg, &from, &out, MSG_ReadBits(&m.msg, ENTNUM_BITS));
    MSG_ReadDeltaEntity(&m.msg, &from, &out, MSG_ReadBits(&m.msg, ENTNUM_BITS));
  };
  {
    coretest::PrintCapture cap;
    readBoth();  // no cl_shownet yet: silent
    EXPECT_EQ(cap.Text(), "");
  }
  Cvar_Get("cl_shownet", "0", 0);
  Cvar_Set2("cl_shownet", "2", 1);
  {
    coretest::PrintCapture cap;
    readBoth();
    // Each trace line begins with the read position, whose value is left open; the entity number,
    // the field with its new value and the removal have to match exactly.
    std::regex expect(R"( *\d+: #5   eType:3  \(\d+ bits\)\n *\d+: #5   remove\n)");
    EXPECT_TRUE(std::regex_match(cap.Text(), expect)) << cap.Text();
  }
  {
    coretest::PrintCapture cap;
    Msg w;
    MSG_WriteDeltaEntity(&w.msg, &from, nullptr, 0);
    playerState_t ps = {};
    MSG_WriteDeltaPlayerstate(&w.msg, nullptr, &ps);
    // The same setting makes the writers trace as well, with "W|" in front to tell their lines
    // from the readers'.
    std::regex expect(R"(W\| *\d+: #5   remove\nW\| *\d+: playerstate  \(\d+ bits\)\n)");
    EXPECT_TRUE(std::regex_match(cap.Text(), expect)) << cap.Text();
  }
  Cvar_Set2("cl_shownet", "0", 1);
  {
    coretest::PrintCapture cap;
    readBoth();
    EXPECT_EQ(cap.Text(), "");
  }
}

// A user-created cl_shownet removed by cvar_restart and set again traces again.
TEST(DeltaPrint, ShownetSetAgainAfterCvarRestart) {
  entityState_t from = {};
  Msg m;
  MSG_WriteDeltaEntity(&m.msg, &from, nullptr, 0);
  // Reads the same removal again each time and tells whether anything was printed.
  auto traced = [&] {
    coretest::PrintCapture cap;
    m.BeginReading();
    entityState_t out;
    MSG_ReadDeltaEntity(&m.msg, &from, &out, MSG_ReadBits(&m.msg, ENTNUM_BITS));
    return !cap.Text().empty();
  };
  Cvar_Set2("cl_shownet", "2", 0);
  EXPECT_TRUE(traced());
  Cvar_Restart_f();
  // The restart removes the variable instead of resetting it. A reader that kept a pointer to the
  // first one would fail in the next two steps: it has to fall silent now and find the new
  // variable after it is set again.
  EXPECT_EQ(Cvar_FindVar("cl_shownet"), nullptr);
  EXPECT_FALSE(traced());
  Cvar_Set2("cl_shownet", "2", 0);
  EXPECT_TRUE(traced());
}

TEST(DeltaPrint, FieldsInOrderOfUse) {
  // The counters grow with each delta written in this process, so earlier tests would otherwise
  // decide the order.
  for (netField_t &f : entityStateFields) f.used = 0;
  entityState_t from = {}, to = {};
  Msg m;
  for (int i = 1; i <= 3; i++) {
    to.time2 = i;
    // time2 differs from the base in all three deltas and weapon only in the last, so they are
    // used 3 times and once and must be printed first and second.
    if (i == 3) to.weapon = 1;
    MSG_WriteDeltaEntity(&m.msg, &from, &to, 0);
  }
  coretest::PrintCapture cap;
  MSG_PrioritiseEntitystateFields();
  const std::string &text = cap.Text();
  const std::string head =
      "Entitystate fields in order of priority\n"
      "netField_t entityStateFields[] = {\n"
      "{ NETF (time2), 32 },\n"
      "{ NETF (weapon), 8 },\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_EQ(text.substr(text.size() - 3), "};\n");
  // Two heading lines, one line for each of the 71 rows and the closing line, 74 in all. Only the
  // two used rows have a fixed place; the order of the rest is not checked.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 71 + 1);
}
