// Zones and hunk: block layout, splitting, checks, both hunk ends, stress.
#include "core/memory.h"

#include "core/cvar.h"
#include "support/core_text_support.h"

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The namespace-scope initialiser registers the environment before the tests run; the constant
// itself is not read. googletest takes ownership of the object, so nothing here deletes it.
const ::testing::Environment *const clockEnv =
    ::testing::AddGlobalTestEnvironment(new coretest::CoreEnvironment);

// The block header lies directly before the pointer handed to the caller. The tests use this to
// read and damage headers, also after a free, since the zone keeps its memory.
zoneBlock_t *Header(void *p) {
  return (zoneBlock_t *)p - 1;
}

// Copying the bytes avoids reading an int through a pointer of another type.
int32_t Int32At(const void *p) {
  int32_t v;
  memcpy(&v, p, sizeof(v));
  return v;
}

// The cvars keep their strings in the small zone, so it stays as the
// environment started it; the main zone and the hunk start afresh per test.
class Memory : public ::testing::Test {
 protected:
  // Every test begins with a main zone and a hunk of 1 MB each, and the exact offsets and totals
  // below depend on that. Hunk_Clear prints a line on success, so a capture is active around it.
  void SetUp() override {
    Z_InitMainZone(1);
    Hunk_InitMemory(1);
    coretest::PrintCapture quiet;
    Hunk_Clear();
  }
};
using MemoryDeathTest = Memory;

// Walks the ring from a block back to itself; checks that the blocks tile
// the zone and returns their total size.
int RingTotal(zoneBlock_t *start) {
  // The sentinel closing the ring has a marker other than ZONEID, so it adds nothing to the total
  // and is left out of the adjacency checks. Real neighbours must touch and must not both be free,
  // because freeing merges them.
  int total = 0;
  zoneBlock_t *b = start;
  do {
    EXPECT_EQ(b->next->prev, b);
    if (b->marker == ZONEID) {
      total += b->size;
      if (b->next->marker == ZONEID) {
        EXPECT_EQ((byte *)b + b->size, (byte *)b->next);
        EXPECT_FALSE(b->tag == 0 && b->next->tag == 0);
      }
    }
    b = b->next;
  } while (b != start);
  return total;
}

TEST_F(Memory, BlockSizesAlignmentAndTrailer) {
  struct Case {
    // A block holds a 32-byte header, the request rounded up to 4 and a 4-byte trailer, all
    // rounded up to 16. For 12 bytes that is 32 + 12 + 4 = 48; for 13 it is 32 + 16 + 4 = 52,
    // which becomes 64.
    int request, blockSize;
  } cases[] = {{0, 48}, {1, 48}, {4, 48}, {12, 48}, {13, 64}, {100, 144}, {1000, 1040}};
  for (const Case &c : cases) {
    byte *p = (byte *)Z_TagMalloc(c.request, MEMTAG_GENERAL);
    EXPECT_EQ((uintptr_t)p % 16, 0u) << c.request;
    EXPECT_EQ(Header(p)->size, c.blockSize) << c.request;
    EXPECT_EQ(Header(p)->tag, MEMTAG_GENERAL);
    int rounded = (c.request + 3) & ~3;
    EXPECT_EQ(Int32At(p + rounded), ZONEID) << "trailer follows the caller's bytes";
    Z_Free(p);
  }
  byte *small = (byte *)Z_SmallAlloc(10);
  EXPECT_EQ((uintptr_t)small % 16, 0u);
  EXPECT_EQ(Header(small)->tag, MEMTAG_SMALL);
  Z_Free(small);

  byte *z = (byte *)Z_AllocZeroed(200);
  for (int i = 0; i < 200; i++) ASSERT_EQ(z[i], 0);
  Z_Free(z);
}

TEST_F(Memory, SplitLeavesNoSmallFragments) {
  void *a = Z_TagMalloc(220, MEMTAG_GENERAL);  // a 256-byte block
  // The guard keeps the freed block from merging with the free space behind it, so exactly 256
  // bytes are on offer.
  void *guard = Z_TagMalloc(16, MEMTAG_GENERAL);
  ASSERT_EQ(Header(a)->size, 256);
  Z_Free(a);  // a free 256-byte block where the next search starts

  // A remainder of 64 bytes stays with the block, so the caller gets all 256; the 80 bytes left
  // over in the next case are enough for a free block of their own.
  void *whole = Z_TagMalloc(156, MEMTAG_GENERAL);  // needs 192: 64 to spare
  EXPECT_EQ(whole, a);
  EXPECT_EQ(Header(whole)->size, 256);
  Z_Free(whole);

  void *split = Z_TagMalloc(140, MEMTAG_GENERAL);  // needs 176: 80 to spare
  EXPECT_EQ(split, a);
  EXPECT_EQ(Header(split)->size, 176);
  zoneBlock_t *rest = Header(split)->next;
  EXPECT_EQ(rest->tag, 0);
  EXPECT_EQ(rest->size, 80);
  EXPECT_EQ(rest->next, Header(guard));
  Z_Free(split);
  Z_Free(guard);
  Z_CheckHeap();
}

TEST_F(Memory, FreeMergesNeighbours) {
  void *a = Z_TagMalloc(100, MEMTAG_GENERAL);
  void *b = Z_TagMalloc(100, MEMTAG_GENERAL);
  void *c = Z_TagMalloc(100, MEMTAG_GENERAL);
  void *d = Z_TagMalloc(100, MEMTAG_GENERAL);
  int total = RingTotal(Header(a));
  Z_Free(a);
  Z_Free(c);
  // Freeing the middle block last makes it merge in both directions at once. The headers of b and
  // c are absorbed, so from here the ring is walked from d.
  Z_Free(b);  // joins a, b and c
  EXPECT_EQ(Header(a)->size, 3 * 144);
  EXPECT_EQ(Header(a)->next, Header(d));
  // Merging only moves borders between blocks, so the ring total must stay what it was before the
  // frees.
  EXPECT_EQ(RingTotal(Header(d)), total);
  Z_CheckHeap();
  Z_Free(d);

  // Freed bytes are overwritten.
  byte *e = (byte *)Z_TagMalloc(64, MEMTAG_GENERAL);
  memset(e, 0x11, 64);
  zoneBlock_t *h = Header(e);
  Z_Free(e);
  EXPECT_EQ(e[0], 0xAA);
  EXPECT_EQ(h->tag, 0);
}

TEST_F(Memory, CopyStringUsesStaticBlocks) {
  // Both calls for "7" return one shared block. Its static tag makes Z_Free ignore it, so callers
  // can free any copied string without knowing where it came from. Two characters already take a
  // new block from the small zone on each call.
  char *seven = Z_CopyString("7");
  EXPECT_EQ(seven, Z_CopyString("7"));
  EXPECT_EQ(Header(seven)->tag, MEMTAG_STATIC);
  EXPECT_STREQ(seven, "7");
  Z_Free(seven);  // ignored
  Z_Free(seven);
  EXPECT_STREQ(seven, "7");
  char *empty = Z_CopyString("");
  EXPECT_EQ(empty, Z_CopyString(""));
  EXPECT_STREQ(empty, "");
  Z_Free(empty);

  char *word = Z_CopyString("77");
  EXPECT_NE(word, Z_CopyString("77"));
  EXPECT_EQ(Header(word)->tag, MEMTAG_SMALL);
  EXPECT_STREQ(word, "77");
  Z_Free(word);
}

TEST_F(Memory, FreeTagFreesOnlyThatTag) {
  std::vector<byte *> general, botlib;
  for (int i = 0; i < 40; i++) {
    byte *g = (byte *)Z_TagMalloc(50 + i, MEMTAG_GENERAL);
    memset(g, i, 50 + i);
    general.push_back(g);
    botlib.push_back((byte *)Z_TagMalloc(70 + i * 3, MEMTAG_BOTLIB));
    // Every third round puts two botlib blocks side by side. Z_FreeTag then has to continue
    // correctly after a block it has just freed merges with its neighbour.
    if (i % 3 == 0) botlib.push_back((byte *)Z_TagMalloc(30, MEMTAG_BOTLIB));
  }
  Z_FreeTag(MEMTAG_BOTLIB);
  Z_CheckHeap();
  // A freed block may have been absorbed by the one before it, so the only demand on its old
  // header is that it no longer carries the botlib tag.
  for (byte *b : botlib) EXPECT_EQ(Header(b)->tag == MEMTAG_BOTLIB, false);
  for (int i = 0; i < 40; i++) {
    EXPECT_EQ(Header(general[i])->tag, MEMTAG_GENERAL);
    for (int j = 0; j < 50 + i; j++) ASSERT_EQ(general[i][j], i);
  }
  Z_FreeTag(MEMTAG_GENERAL);
  // The first allocation in a fresh zone sits at its start, so once everything is free its header
  // leads the single remaining block.
  zoneBlock_t *first = Header(general[0]);
  EXPECT_EQ(first->tag, 0);
  EXPECT_EQ(first->next->marker, 0) << "one free block left before the sentinel";
}

TEST_F(Memory, NullFreeIsADropError) {
  // Freeing null raises the recoverable kind of error, unlike the misuse in the next test, which
  // is fatal.
  EXPECT_ENGINE_ERROR(Z_Free(nullptr), ERRK_DROP);
}

TEST_F(MemoryDeathTest, ZoneMisuseIsFatal) {
  EXPECT_FATAL(Z_TagMalloc(16, MEMTAG_FREE), "Z_TagMalloc: tried to use a 0 tag");
  // The message gives the full block size and not the request: 2097152 + 36 bytes of header and
  // trailer, rounded up to 16, is 2097200.
  EXPECT_FATAL(Z_TagMalloc(2 << 20, MEMTAG_GENERAL),
               "Z_Malloc: failed on allocation of 2097200 bytes from the main zone");
  EXPECT_FATAL(Z_TagMalloc(-16, MEMTAG_GENERAL), "Z_Malloc: failed on allocation of -16 bytes");
  // Adding the header to this request would overflow an int, so the size has to be rejected before
  // a wrapped value can look small.
  EXPECT_FATAL(Z_TagMalloc(0x7FFFFFF0, MEMTAG_SMALL), "from the small zone");
  // A request as large as the whole small zone cannot fit, because the block needs room for its
  // header too.
  EXPECT_FATAL(Z_SmallAlloc(SMALL_ZONE_BYTES), "from the small zone");

  byte *p = (byte *)Z_TagMalloc(8, MEMTAG_GENERAL);
  // Eight bytes need no rounding, so p[8] is the first byte of the trailer. The damage stays
  // within the EXPECT_FATAL statement, as in a death test's child process: p is intact again for
  // the plain Z_Free below.
  EXPECT_FATAL({ p[8] = 0; Z_Free(p); }, "Z_Free: memory block wrote past end");
  EXPECT_FATAL({ Header(p)->marker = 0; Z_Free(p); }, "Z_Free: freed a pointer without ZONEID");
  Z_Free(p);
  // The marker survives a free, so a second free is recognised by its zero tag and gets its own
  // message.
  EXPECT_FATAL(Z_Free(p), "Z_Free: freed a freed pointer");
}

TEST_F(MemoryDeathTest, HeapCheckFindsBrokenRings) {
  void *a = Z_TagMalloc(100, MEMTAG_GENERAL);
  void *b = Z_TagMalloc(100, MEMTAG_GENERAL);
  Z_TagMalloc(100, MEMTAG_GENERAL);
  Z_CheckHeap();
  // Each case breaks one rule of the ring on otherwise intact blocks: size, back link, then free
  // neighbours. The first also shows that Com_TouchMemory runs the heap check.
  EXPECT_FATAL({ Header(a)->size += 16; Com_TouchMemory(); },
               "Z_CheckHeap: block size does not touch the next block");
  EXPECT_FATAL({ Header(b)->prev = Header(b); Z_CheckHeap(); },
               "Z_CheckHeap: next block doesn't have proper back link");
  EXPECT_FATAL({ Header(a)->tag = 0; Header(b)->tag = 0; Z_CheckHeap(); },
               "Z_CheckHeap: two consecutive free blocks");
}

TEST_F(Memory, MemInfoReportsAndOnlyPrintsErrors) {
  // The sizes expected below follow from these requests. Zone blocks take 1040, 2048 and 144
  // bytes, 3232 in all. The hunk rounds 1000 up to 1024, and the temporary block takes 5000 + 16
  // rounded up to 5024, which puts the low end at 6048.
  void *bot = Z_TagMalloc(1000, MEMTAG_BOTLIB);
  void *ren = Z_TagMalloc(2000, MEMTAG_RENDERER);
  void *gen = Z_TagMalloc(100, MEMTAG_GENERAL);
  Hunk_Alloc(1000);
  void *temp = Hunk_AllocateTempMemory(5000);
  coretest::PrintCapture cap;
  Com_MemInfo_f();
  std::string out = cap.Text();
  EXPECT_NE(out.find("  1048576 bytes (  1.00 MB) total hunk\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  1048576 bytes (  1.00 MB) total zone\n\n"), std::string::npos);
  EXPECT_NE(out.find("     1024 bytes (  0.00 MB) low permanent\n"), std::string::npos);
  // The temporary block went to the low end: the high end had no larger peak.
  EXPECT_NE(out.find("     6048 bytes (  0.01 MB) low temp\n"), std::string::npos);
  EXPECT_NE(out.find("     6048 bytes (  0.01 MB) low tempHighwater\n"), std::string::npos);
  EXPECT_EQ(out.find("high temp\n"), std::string::npos) << "equal to high permanent";
  EXPECT_NE(out.find("        0 bytes (  0.00 MB) high tempHighwater\n"), std::string::npos);
  EXPECT_NE(out.find("     1024 bytes (  0.00 MB) total hunk in use\n"), std::string::npos);
  EXPECT_NE(out.find("     5024 bytes (  0.00 MB) unused highwater\n"), std::string::npos);
  EXPECT_NE(out.find("     3232 bytes (  0.00 MB) in 3 zone blocks\n"), std::string::npos);
  EXPECT_NE(out.find("             1040 bytes (  0.00 MB) in dynamic botlib\n"), std::string::npos);
  EXPECT_NE(out.find("             2048 bytes (  0.00 MB) in dynamic renderer\n"), std::string::npos);
  EXPECT_NE(out.find("              144 bytes (  0.00 MB) in dynamic other\n"), std::string::npos);
  EXPECT_NE(out.find("in small Zone memory\n"), std::string::npos);

  // Clearing the tags by hand skips the merge and leaves two free neighbours, which Com_MemInfo_f
  // reports without stopping. The tags are put back before Z_Free(bot), which would otherwise
  // merge with a block that is not really free.
  Header(ren)->tag = 0;
  Header(gen)->tag = 0;
  coretest::PrintCapture broken;
  Com_MemInfo_f();
  EXPECT_NE(broken.Text().find("ERROR: two consecutive free blocks\n"), std::string::npos);
  Header(ren)->tag = MEMTAG_RENDERER;
  Header(gen)->tag = MEMTAG_GENERAL;
  Hunk_FreeTempMemory(temp);
  Z_Free(bot);
}

TEST_F(Memory, ZoneStress) {
  const int zoneBytes = 4 << 20;
  Z_InitMainZone(4);
  // The fixed seed makes a failing run repeatable.
  std::mt19937 rng(1234);
  struct Live {
    byte *p;
    int size;
    byte fill;
  };
  std::vector<Live> live;
  const memTag_t tags[] = {MEMTAG_GENERAL, MEMTAG_BOTLIB, MEMTAG_RENDERER};
  std::map<byte *, memTag_t> tagOf;
  for (int step = 0; step < 20000; step++) {
    // Below 50 live blocks it always allocates, so there is always one to pick when freeing. The
    // cap of 1500 keeps the total in bounds: the largest block is 2096 bytes, about 3.1 MB of the
    // 4 MB zone.
    bool allocate = live.size() < 50 || (rng() % 100 < 55 && live.size() < 1500);
    if (allocate) {
      int size = 1 + (int)(rng() % 2048);
      memTag_t tag = tags[rng() % 3];
      byte *p = (byte *)Z_TagMalloc(size, tag);
      ASSERT_EQ((uintptr_t)p % 16, 0u);
      byte fill = (byte)rng();
      memset(p, fill, size);
      live.push_back({p, size, fill});
      tagOf[p] = tag;
    } else {
      size_t i = rng() % live.size();
      Live l = live[i];
      for (int j = 0; j < l.size; j++) ASSERT_EQ(l.p[j], l.fill) << "block overwritten";
      Z_Free(l.p);
      tagOf.erase(l.p);
      // The last entry fills the gap, which keeps removal cheap. This is why l is a copy and not a
      // reference.
      live[i] = live.back();
      live.pop_back();
    }
    if (step % 500 == 0) {
      Z_CheckHeap();
      // All but 48 bytes of the zone belong to blocks in the ring, so a lost or doubly counted
      // block changes this total.
      EXPECT_EQ(RingTotal(Header(live[0].p)), zoneBytes - 48);
    }
    if (step == 10000) {
      // Z_FreeTag releases these blocks behind the list's back, so their entries must go too, or a
      // later Z_Free would hit a freed pointer. Old entries in tagOf do no harm, as a reused
      // address gets its tag written again.
      Z_FreeTag(MEMTAG_RENDERER);
      std::vector<Live> kept;
      for (const Live &l : live)
        if (tagOf[l.p] != MEMTAG_RENDERER) kept.push_back(l);
      live = kept;
    }
  }
  for (const Live &l : live) {
    for (int j = 0; j < l.size; j++) ASSERT_EQ(l.p[j], l.fill);
  }
  coretest::PrintCapture cap;
  Com_TouchMemory();
  EXPECT_EQ(cap.Text().rfind("Com_TouchMemory: ", 0), 0u);
  for (const Live &l : live) Z_Free(l.p);
  Z_CheckHeap();
}

TEST_F(Memory, HunkAllocIsZeroedAndRounded) {
  const int total = 1 << 20;
  EXPECT_EQ(Hunk_FreeSpace(), total);
  byte *a = (byte *)Hunk_Alloc(1);
  // With no temporary peak anywhere, the end holding less permanent memory
  // takes the next block.
  byte *b = (byte *)Hunk_Alloc(33);
  byte *c = (byte *)Hunk_Alloc(64);
  EXPECT_EQ(b, a + total - 64);
  EXPECT_EQ(c, a + 32);
  EXPECT_EQ((uintptr_t)a % 16, 0u);
  EXPECT_EQ(Hunk_FreeSpace(), total - 160);
  // The bytes are dirtied so that the check after Hunk_Clear proves zeroing on reuse; the 96 bytes
  // of the next block cover exactly those of a and c.
  memset(a, 0x5A, 32);
  memset(b, 0x5A, 64);
  memset(c, 0x5A, 64);
  {
    coretest::PrintCapture cap;
    Hunk_Clear();
    EXPECT_EQ(cap.Text(), "Hunk_Clear: reset the hunk ok\n");
  }
  byte *again = (byte *)Hunk_Alloc(96);
  EXPECT_EQ(again, a);
  for (int i = 0; i < 96; i++) ASSERT_EQ(again[i], 0);
  EXPECT_EQ(Hunk_FreeSpace(), total - 96);
}

TEST_F(MemoryDeathTest, HunkLimitsAndMisuse) {
  EXPECT_ENGINE_ERROR(Hunk_Alloc((1 << 20) + 1), ERRK_DROP);
  EXPECT_ENGINE_ERROR(Hunk_Alloc(-32), ERRK_DROP);
  // Adding the block header to this size would overflow an int. None of the refused requests may
  // use up space, as the free space check confirms.
  EXPECT_ENGINE_ERROR(Hunk_AllocateTempMemory(0x7FFFFFFF), ERRK_DROP);
  EXPECT_EQ(Hunk_FreeSpace(), 1 << 20);
  {
    coretest::PrintCapture cap;
    EXPECT_ENGINE_ERROR(Hunk_AllocateTempMemory(-1), ERRK_DROP);
    EXPECT_NE(cap.Text().find("Hunk_AllocateTempMemory: failed on -1"), std::string::npos);
  }
  Hunk_Alloc((1 << 20) - 64);
  // 48 bytes plus a 16-byte header fill the remaining 64.
  void *t = Hunk_AllocateTempMemory(48);  // exactly the rest
  EXPECT_EQ(Hunk_FreeSpace(), 0);
  Hunk_FreeTempMemory(t);
  // Freeing changes the magic value in the header, which is how a second free is noticed.
  EXPECT_FATAL(Hunk_FreeTempMemory(t), "Hunk_FreeTempMemory: bad magic");
}

TEST_F(Memory, TempBlocksFreedOutOfOrder) {
  const int total = 1 << 20;
  byte *t1 = (byte *)Hunk_AllocateTempMemory(100);  // 112 + 16
  byte *t2 = (byte *)Hunk_AllocateTempMemory(100);
  EXPECT_EQ((uintptr_t)t1 % 16, 0u);
  EXPECT_EQ(t2 + 128, t1) << "the high end grows down";
  EXPECT_EQ(Hunk_FreeSpace(), total - 256);
  {
    coretest::PrintCapture cap;
    // t1 lies above t2 in the stack, so freeing it gives no space back yet. Freeing t2 then
    // returns only its own 128 bytes, and the rest waits for Hunk_ResetTemp.
    Hunk_FreeTempMemory(t1);
    EXPECT_EQ(cap.Text(), "Hunk_FreeTempMemory: not the final block\n");
  }
  EXPECT_EQ(Hunk_FreeSpace(), total - 256);
  {
    coretest::PrintCapture cap;
    Hunk_FreeTempMemory(t2);
    EXPECT_EQ(cap.Text(), "");
  }
  EXPECT_EQ(Hunk_FreeSpace(), total - 128) << "only the final block comes back";
  Hunk_ResetTemp();
  EXPECT_EQ(Hunk_FreeSpace(), total);
}

TEST_F(Memory, EndsSwapAfterATemporaryPeak) {
  const int total = 1 << 20;
  byte *peak = (byte *)Hunk_AllocateTempMemory(400000);  // high end: 400016 bytes
  // The block starts 16 bytes before the pointer and ends at the top of the hunk, which yields
  // both limits of the hunk.
  byte *end = peak - 16 + 400016;
  byte *base = end - total;
  Hunk_FreeTempMemory(peak);
  // With no temporary memory left, the ends swap roles: permanent memory moves into the part the
  // temporary peak had already used, and the next temporary block comes from the other end.
  byte *perm = (byte *)Hunk_Alloc(32);  // the high end had the larger peak
  EXPECT_EQ(perm, end - 32);
  byte *temp = (byte *)Hunk_AllocateTempMemory(16);
  EXPECT_EQ(temp, base + 16) << "temporary memory now from the low end";
  Hunk_FreeTempMemory(temp);

  // No swap while temporary memory is outstanding.
  coretest::PrintCapture quiet;
  Hunk_Clear();
  // Hunk_Clear forgets the earlier peak, so temporary memory starts at the high end again. While
  // this block is held the ends keep their roles, and the permanent block lands at the base.
  byte *held = (byte *)Hunk_AllocateTempMemory(1000);
  EXPECT_EQ(held, end - 1024 + 16);
  perm = (byte *)Hunk_Alloc(32);
  EXPECT_EQ(perm, base);
  Hunk_FreeTempMemory(held);
}

TEST_F(Memory, MarksAndHunkUse) {
  Hunk_Alloc(1000);
  EXPECT_EQ(Hunk_HasMark(), 0);
  Hunk_PlaceMark();
  EXPECT_EQ(Hunk_HasMark(), 1);
  int atMark = Hunk_FreeSpace();
  Hunk_Alloc(5000);
  // The temporary block is deliberately left unfreed: rewinding drops it along with the permanent
  // memory allocated since the mark.
  Hunk_AllocateTempMemory(100);
  Hunk_RewindToMark();
  EXPECT_EQ(Hunk_FreeSpace(), atMark);
  coretest::PrintCapture quiet;
  Hunk_Clear();
  EXPECT_EQ(Hunk_HasMark(), 0);
  EXPECT_STREQ(Cvar_StringValue("com_hunkused"), "0");

  // com_hunkused moves only in steps of more than 2500 bytes.
  Hunk_Alloc(2496);
  EXPECT_STREQ(Cvar_StringValue("com_hunkused"), "0");
  // The total is compared with the last published value: 2496 is too small a step from 0, 2528 is
  // enough, and 5024 is again only 2496 further. Com_GetHunkInfo reports the exact 5024
  // regardless.
  Hunk_Alloc(32);
  EXPECT_STREQ(Cvar_StringValue("com_hunkused"), "2528");
  Hunk_Alloc(2496);
  EXPECT_STREQ(Cvar_StringValue("com_hunkused"), "2528");
  int used, expected;
  com_expectedhunkusage = 7777;
  Com_GetHunkInfo(&used, &expected);
  EXPECT_EQ(used, 5024);
  EXPECT_EQ(expected, 7777);
  // The variable is global, so it is set back for the tests that follow.
  com_expectedhunkusage = -1;
}

TEST_F(Memory, HunkStress) {
  std::mt19937 rng(99);
  // The first block of a fresh hunk lies at its lowest address, which gives the base for the range
  // checks; clearing then gives the block back.
  byte *base = (byte *)Hunk_Alloc(32);
  const int total = 1 << 20;
  Hunk_Clear();
  // A model of what the hunk should hold. A temporary block freed out of order stays listed as
  // freed: its contents no longer matter, but its space is still taken and must not be handed out
  // again.
  struct Region {
    byte *p;
    int size;
    byte fill;
    bool temp;
    bool freed;
  };
  std::vector<Region> regions;
  std::vector<size_t> tempStack;  // indexes of temporary blocks, in order

  auto check = [&]() {
    for (size_t i = 0; i < regions.size(); i++) {
      const Region &r = regions[i];
      ASSERT_GE(r.p, base);
      ASSERT_LE(r.p + r.size, base + total);
      for (size_t j = i + 1; j < regions.size(); j++) {
        const Region &o = regions[j];
        ASSERT_TRUE(r.p + r.size <= o.p || o.p + o.size <= r.p) << "overlapping blocks";
      }
      if (!r.freed) {
        // Sampling every seventh byte keeps the check quick, as it already compares all pairs of
        // regions; for the same reason it runs only every 50 steps.
        for (int k = 0; k < r.size; k += 7) ASSERT_EQ(r.p[k], r.fill);
      }
    }
  };
  auto dropTemps = [&]() {
    std::vector<Region> kept;
    for (const Region &r : regions)
      if (!r.temp) kept.push_back(r);
    regions = kept;
    tempStack.clear();
  };

  coretest::PrintCapture quiet;
  for (int step = 0; step < 3000; step++) {
    int op = (int)(rng() % 100);
    int size = 1 + (int)(rng() % 6000);
    if (op < 30) {
      // The margin of 64 covers the header and the rounding, so no request in this test runs out
      // of space.
      if (Hunk_FreeSpace() < size + 64) continue;
      byte *p = (byte *)Hunk_Alloc(size);
      for (int k = 0; k < size; k++) ASSERT_EQ(p[k], 0);
      // Fill bytes are never 0, so leftovers from an earlier block cannot pass for memory that
      // Hunk_Alloc cleared.
      byte fill = (byte)(1 + rng() % 255);
      memset(p, fill, size);
      regions.push_back({p, size, fill, false, false});
    } else if (op < 65) {
      if (Hunk_FreeSpace() < size + 64) continue;
      byte *p = (byte *)Hunk_AllocateTempMemory(size);
      ASSERT_EQ((uintptr_t)p % 16, 0u);
      byte fill = (byte)(1 + rng() % 255);
      memset(p, fill, size);
      regions.push_back({p, size, fill, true, false});
      tempStack.push_back(regions.size() - 1);
    } else if (op < 93) {
      if (tempStack.empty()) continue;
      // Mostly the last block; sometimes one further down.
      size_t pick = tempStack.size() - 1;
      if (rng() % 5 == 0) pick = rng() % tempStack.size();
      size_t idx = tempStack[pick];
      // Freeing the same block again would be fatal. A freed block that reaches the top of the
      // stack therefore stays there until a reset or clear, just as its space does in the hunk.
      if (regions[idx].freed) continue;
      Hunk_FreeTempMemory(regions[idx].p);
      regions[idx].freed = true;
      // Freed blocks at the top of the stack come back only one by one.
      if (pick == tempStack.size() - 1) {
        regions.erase(regions.begin() + (long)idx);
        tempStack.pop_back();
        for (size_t &t : tempStack)
          if (t > idx) t--;
      }
    } else if (op < 97) {
      Hunk_ResetTemp();
      dropTemps();
    } else {
      Hunk_Clear();
      regions.clear();
      tempStack.clear();
    }
    if (step % 50 == 0) check();
  }
  check();
}

}  // namespace
