// Area files: writer output loads and round-trips, every damaged header,
// lump and index is refused with its code, and the world's lifecycle over a
// map load and its start-of-frame calls.
#include "botlib/aas_file.h"
#include "botlib/aas_world.h"
#include "botlib/bl_libvar.h"
#include "core/common.h"
#include "support/aas_support.h"
#include "support/bl_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Gives each test a fresh fake import, whose file table stands in for the disk. Library variables
// are released afterwards so that a value such as sv_mapChecksum or forcewrite does not reach the
// next test. The loaded world itself is the global aasworld, which the tests read directly.
class AASFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bltest::Boot(); }
  void SetUp() override { fake_ = new aastest::FakeImport; }
  void TearDown() override {
    delete fake_;
    LibVarDeAllocAll();
  }
  // Returns the loader's code, 0 for success. Every call replaces "maps/t.aas", so a test can load
  // several variants in turn.
  int Load(const std::vector<uint8_t> &bytes) {
    aastest::PutFile("maps/t.aas", bytes);
    return AAS_LoadAASFile("maps/t.aas");
  }
  aastest::FakeImport *fake_ = nullptr;
};

// Lump entry of the serialized (scrambled) header.
void SetEntry(std::vector<uint8_t> &file, int lump, int32_t ofs, int32_t len) {
  // The same call unscrambles and scrambles again, so the pair around the writes leaves the file
  // in its stored form. The lump table starts at byte 12 with 8 bytes per entry: lump 2 has its
  // offset at byte 28 and its length at byte 32.
  AAS_SwapHeader(file.data());
  memcpy(file.data() + 12 + lump * 8, &ofs, 4);
  memcpy(file.data() + 16 + lump * 8, &len, 4);
  AAS_SwapHeader(file.data());
}

TEST_F(AASFileTest, WriterOutputLoadsAndRoundTrips) {
  awLumps_t lumps = AW_Compile(aastest::SampleAreas());
  ASSERT_EQ(Load(AW_Serialize(lumps)), 0) << aastest::TakePrints();
  EXPECT_EQ(aasworld->loaded, 1);
  EXPECT_EQ(aasworld->numareas, 6);
  EXPECT_EQ(aasworld->numbboxes, 0);
  EXPECT_EQ(aasworld->bboxes, nullptr);  // a lump of length 0
  EXPECT_EQ(aasworld->areasettings[3].contents, AREACONTENTS_WATER);
  // the two floor areas share their face: one face, both areas on it
  int shared = 0;
  // Area number 0 means no area on that side, so the count takes in just the faces that have a
  // real area both in front and behind.
  for (int i = 1; i < aasworld->numfaces; i++)
    if (aasworld->faces[i].frontarea && aasworld->faces[i].backarea) shared++;
  EXPECT_EQ(shared, 1);

  ASSERT_EQ(AAS_WriteAASFile("maps/copy.aas"), 1);
  std::vector<uint8_t> copy = aastest::Fake().files["maps/copy.aas"];
  // Saved by value because the next Load overwrites the same global world.
  const int counts[] = {aasworld->numvertexes, aasworld->numfaces, aasworld->numnodes};
  ASSERT_EQ(Load(copy), 0) << aastest::TakePrints();
  EXPECT_EQ(aasworld->numvertexes, counts[0]);
  EXPECT_EQ(aasworld->numfaces, counts[1]);
  EXPECT_EQ(aasworld->numnodes, counts[2]);
  for (int l = 0; l < AAS_LUMPS; l++) {
    AASFileHeader h;
    // AAS_SwapHeader works in place and a second call would scramble the header again, so each
    // round starts from a new copy.
    std::vector<uint8_t> c = copy;
    AAS_SwapHeader(c.data());
    memcpy(&h, c.data(), sizeof(h));
    ASSERT_EQ((size_t)h.lumps[l].filelen, lumps.lump[l].size()) << l;
    if (lumps.lump[l].empty()) continue;
    EXPECT_EQ(memcmp(c.data() + h.lumps[l].fileofs, lumps.lump[l].data(), lumps.lump[l].size()), 0)
        << l;
  }
}

// Each case breaks one thing in a good file. The lump past the end starts 48 bytes before the end
// but claims 96. The huge length added to offset 124 gives 2147483764, more than a 32-bit signed
// int holds, so a check that simply adds the two would wrap; it is also a multiple of 8, the size
// of an edge, so it does not fail as a partial record.
TEST_F(AASFileTest, RefusesDamagedFiles) {
  const std::vector<uint8_t> good = AW_Build(aastest::SampleAreas());
  struct Case {
    const char *name;
    void (*damage)(std::vector<uint8_t> &);
    int code;
    const char *message;
  } cases[] = {
      {"ident", [](std::vector<uint8_t> &f) { f[0] = 'X'; }, 9, "is not an AAS file"},
      {"short header", [](std::vector<uint8_t> &f) { f.resize(40); }, 9, "is not an AAS file"},
      {"version 5", [](std::vector<uint8_t> &f) { f[4] = 5; }, 10, "is version 5, not 8"},
      {"lump past the end",
       [](std::vector<uint8_t> &f) { SetEntry(f, AASLUMP_AREAS, (int32_t)f.size() - 48, 96); }, 11,
       "does not fit"},
      {"negative length", [](std::vector<uint8_t> &f) { SetEntry(f, AASLUMP_NODES, 124, -12); }, 11,
       "does not fit"},
      {"partial record", [](std::vector<uint8_t> &f) { SetEntry(f, AASLUMP_PLANES, 124, 21); }, 11,
       "does not fit"},
      {"huge length",
       [](std::vector<uint8_t> &f) { SetEntry(f, AASLUMP_EDGES, 124, 0x7ffffff8); }, 11,
       "does not fit"},
  };
  for (const Case &c : cases) {
    // The damage functions edit their argument, so every case gets its own copy of the good file.
    std::vector<uint8_t> f = good;
    c.damage(f);
    EXPECT_EQ(Load(f), c.code) << c.name;
    EXPECT_THAT(aastest::TakePrints(), HasSubstr(c.message)) << c.name;
    EXPECT_EQ(aasworld->loaded, 0) << c.name;
  }
  // A file that cannot be opened has its own code, apart from the 9, 10 and 11 for bad contents.
  EXPECT_EQ(AAS_LoadAASFile("maps/none.aas"), 6);
  EXPECT_THAT(aastest::TakePrints(), HasSubstr("4:can't open maps/none.aas"));
}

// Damages one int of a compiled lump and expects the range check to refuse.
TEST_F(AASFileTest, RefusesIndicesOutOfRange) {
  // index counts 32-bit ints from the start of the lump, written as record size plus field where
  // the lump has records: 6 + 3 is field 3 of face 1, as a face takes 6 ints. Both signs appear
  // because the sign carries meaning: a node child of 5000 is checked as a node, while -5000 is
  // checked as an area.
  struct Case {
    int lump, index;
    int32_t value;
    const char *field;
  } cases[] = {
      {AASLUMP_EDGES, 2, 100000, "edge vertex"},
      {AASLUMP_EDGEINDEX, 1, -100000, "edge index"},
      {AASLUMP_FACES, 6 + 0, 9999, "face plane"},
      {AASLUMP_FACES, 6 + 3, 1 << 30, "face edges"},
      {AASLUMP_FACEINDEX, 2, 77777, "face index"},
      {AASLUMP_AREAS, 12 + 1, -5, "area faces"},
      {AASLUMP_AREASETTINGS, 8 + 6, 5, "area reachabilities"},
      {AASLUMP_NODES, 3 + 1, 5000, "node child"},
      {AASLUMP_NODES, 3 + 2, -5000, "node area"},
      {AASLUMP_NODES, 3 + 0, 10001, "node plane"},
  };
  for (const Case &c : cases) {
    awLumps_t lumps = AW_Compile(aastest::SampleAreas());
    // Makes sure the damaged int lies inside the lump before memcpy writes to it.
    ASSERT_LT((size_t)c.index * 4, lumps.lump[c.lump].size());
    memcpy(lumps.lump[c.lump].data() + c.index * 4, &c.value, 4);
    EXPECT_EQ(Load(AW_Serialize(lumps)), 11) << c.field;
    EXPECT_THAT(aastest::TakePrints(), HasSubstr(std::string(c.field) + " out of range")) << c.field;
    EXPECT_EQ(aasworld->loaded, 0);
    // A refused file must leave no lump pointers behind, even though the range check runs on data
    // that was already read in.
    EXPECT_EQ(aasworld->nodes, nullptr);
  }
}

TEST_F(AASFileTest, ReachabilitySumBeyondTheLumpIsADropError) {
  awLumps_t lumps = AW_Compile(aastest::SampleAreas());
  int32_t many = 50;
  // Skips the 32 bytes of record 0 and writes the int at byte 20 of record 1. Unlike a bad first
  // reachability, which returns code 11, a count this large is expected to raise a drop error, so
  // the test looks for an exception.
  memcpy(lumps.lump[AASLUMP_AREASETTINGS].data() + 32 + 20, &many, 4);
  aastest::PutFile("maps/t.aas", AW_Serialize(lumps));
  EXPECT_THROW(AAS_LoadAASFile("maps/t.aas"), comError_t);
}

// The same stamped file is loaded twice, and only the variable changes in between: 1234 matches,
// 99 is refused with code 10. A file whose field is -1 skips the comparison, and the world then
// takes its checksum from the variable, which is why 99 is expected at the end.
TEST_F(AASFileTest, ChecksumMustMatchUnlessTheFieldIsAllOnes) {
  awMap_t m = aastest::SampleAreas();
  m.bspchecksum = 1234;
  const std::vector<uint8_t> stamped = AW_Build(m);
  LibVarSet("sv_mapChecksum", "1234");
  EXPECT_EQ(Load(stamped), 0);
  EXPECT_EQ(aasworld->bspchecksum, 1234);
  LibVarSet("sv_mapChecksum", "99");
  EXPECT_EQ(Load(stamped), 10);
  EXPECT_THAT(aastest::TakePrints(), HasSubstr("4:aas file maps/t.aas is out of date"));
  EXPECT_EQ(Load(AW_Build(aastest::SampleAreas())), 0);  // field -1
  EXPECT_EQ(aasworld->bspchecksum, 99);
}

TEST_F(AASFileTest, LumpsOutOfOrderWarnOncePerLumpAndLoad) {
  awLumps_t lumps = AW_Compile(aastest::SampleAreas());
  std::vector<uint8_t> f = AW_Serialize(lumps);
  // the nodes move to the end of the file
  AASFileHeader h;
  // The header is unscrambled in a copy, because SetEntry below expects f to be still in its
  // stored form.
  std::vector<uint8_t> plain = f;
  AAS_SwapHeader(plain.data());
  memcpy(&h, plain.data(), sizeof(h));
  const int32_t ofs = (int32_t)f.size();
  f.insert(f.end(), lumps.lump[AASLUMP_NODES].begin(), lumps.lump[AASLUMP_NODES].end());
  // Only the offset changes. The old node bytes stay where they were as an unused gap, so the
  // other lumps keep their offsets.
  SetEntry(f, AASLUMP_NODES, ofs, h.lumps[AASLUMP_NODES].filelen);
  ASSERT_EQ(Load(f), 0) << aastest::TakePrints();
  const std::string printed = aastest::TakePrints();
  // the expected offset advances by the length read, so the portals after
  // the moved nodes are where it expects them
  size_t warnings = 0;
  // Stepping p one past each match lets find move on to the next one; without it the loop would
  // never end.
  for (size_t p = 0; (p = printed.find("AAS file not sequentially read", p)) != std::string::npos; p++)
    warnings++;
  EXPECT_EQ(warnings, 1u);
  EXPECT_EQ(aasworld->numnodes, (int)(lumps.lump[AASLUMP_NODES].size() / 12));
}

class AASLifecycleTest : public AASFileTest {};

// Walks through the whole lifecycle: setup, map load, first frames, a failed load and shutdown.
// Loading alone does not make the world initialised; the first AAS_StartFrame does that.
TEST_F(AASLifecycleTest, LoadThenInitialiseAtTheFirstFrame) {
  // Has to be set before AAS_Setup, which takes the entity limit from it.
  LibVarSet("maxentities", "64");
  ASSERT_EQ(AAS_Setup(), 0);
  EXPECT_EQ(aasworld->maxentities, 64);
  aastest::PutFile("maps/rooms.aas", AW_Build(aastest::SampleAreas()));
  ASSERT_EQ(AAS_LoadMap("rooms"), 0) << aastest::TakePrints();
  EXPECT_THAT(aastest::TakePrints(), HasSubstr("1:loaded maps/rooms.aas"));
  EXPECT_STREQ(aasworld->filename, "maps/rooms.aas");
  EXPECT_EQ(AAS_Initialized(), 0);
  AAS_StartFrame(1.5f);
  EXPECT_EQ(AAS_Initialized(), 1);
  EXPECT_FLOAT_EQ(AAS_Time(), 1.5f);
  AAS_StartFrame(2);
  EXPECT_EQ(aasworld->numframes, 2);
  // With forcewrite unset, the first frames must not write the file back.
  EXPECT_THAT(aastest::TakePrints(), Not(HasSubstr("rooms.aas written")));

  // A failed load does not keep the previous map: the rooms that were loaded above are gone
  // afterwards.
  EXPECT_EQ(AAS_LoadMap("missing"), 6);
  EXPECT_EQ(AAS_Loaded(), 0);
  AAS_Shutdown();
  EXPECT_EQ(aasworld->maxentities, 0);
  EXPECT_THAT(aastest::TakePrints(), HasSubstr("1:AAS shutdown."));
}

TEST_F(AASLifecycleTest, ForceWriteWritesTheFileAtTheFirstFrame) {
  AAS_Setup();
  const std::vector<uint8_t> bytes = AW_Build(aastest::SampleAreas());
  aastest::PutFile("maps/rooms.aas", bytes);
  LibVarSet("forcewrite", "1");
  ASSERT_EQ(AAS_LoadMap("rooms"), 0);
  // With the source removed, the file found below can only come from the write in the first frame.
  aastest::Fake().files.erase("maps/rooms.aas");
  AAS_StartFrame(0);
  EXPECT_THAT(aastest::TakePrints(), HasSubstr("1:maps/rooms.aas written succesfully"));
  std::vector<uint8_t> written = aastest::Fake().files["maps/rooms.aas"];
  ASSERT_EQ(written.size(), bytes.size());
  // Starts at the lump table, leaving out the 12 header bytes before it. The table is compared in
  // its scrambled form, along with all lump data.
  EXPECT_EQ(memcmp(written.data() + 12, bytes.data() + 12, bytes.size() - 12), 0);
}

TEST_F(AASLifecycleTest, OnlyWorldZeroExists) {
  // A refused index only prints an error; the current world has to stay at world 0.
  AAS_SetCurrentWorld(1);
  EXPECT_THAT(aastest::TakePrints(), HasSubstr("4:AAS_SetCurrentWorld: index out of range"));
  EXPECT_EQ(aasworld, &aasworlds[0]);
}

}  // namespace
