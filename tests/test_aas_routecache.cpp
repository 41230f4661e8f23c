// The route cache file over a corridor world: written when routing starts,
// read back with the same visibility, waypoints and cache records; a file
// of another kind, version or world, or a damaged one, is dropped and
// written anew.
#include "botlib/aas_route.h"
#include "botlib/aas_sample.h"
#include "botlib/aas_vis.h"
#include "botlib/bl_libvar.h"
#include "support/aas_fixture.h"
#include "support/aas_route_support.h"
#include "support/aas_world_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Loads a five-area corridor with a portal at area 3, using an in-memory file store that holds
// both the map and its route dump. Start() reloads the map, runs it until routing is initialized
// and returns what was printed, which shows whether the dump on file was kept or written again.
// Caches() and Visibility() copy the routing state by value, so a test can compare it across a
// reload. The damage cases edit bytes of a good dump at fixed offsets, so they depend on the
// dump's layout.
constexpr int kWalk = TFL_WALK | TFL_AIR;
const char *kFile = "maps/c.rcd";

struct CacheRecord {
  bool portal;
  int cluster, areanum, travelflags;
  std::vector<uint16_t> times, reaches;
  // Every field takes part, so a difference in one stored time or reachability is enough to make
  // two caches unequal.
  bool operator==(const CacheRecord &o) const {
    return std::tie(portal, cluster, areanum, travelflags, times, reaches) ==
           std::tie(o.portal, o.cluster, o.areanum, o.travelflags, o.times, o.reaches);
  }
};

// Offset of the first visibility entry: after the header and the records.
size_t RowStart(const std::vector<uint8_t> &f) {
  // The two record counts, portal caches first, sit at bytes 28 and 32 of the 36-byte header.
  // Counts and sizes are used unchecked, so the bytes passed in must still have them intact.
  int32_t counts[2];
  memcpy(counts, f.data() + 28, 8);
  size_t pos = 36;
  for (int i = 0; i < counts[0] + counts[1]; i++) {
    int32_t size;
    memcpy(&size, f.data() + pos, 4);
    // A record's size includes its own 4-byte size field, so adding it lands on the next record.
    pos += (size_t)size;
  }
  return pos;
}

class AASRouteCacheTest : public aastest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // A budget this large lets several caches be built in one frame; with a small one a query
    // could return 0 merely because its turn had not come.
    LibVarSet("bot_frameroutingupdates", "1000000");
    bl_import.Trace = aastest::FloorTrace;
    bl_import.InPVS = aastest::AllInPVS;
    aastest::PutFile("maps/c.aas", aastest::Corridor(5, 3));
  }
  // Loads the map and starts routing; what was printed.
  std::string Start() {
    aastest::TakePrints();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns a string.
    EXPECT_EQ(AAS_LoadMap("c"), 0);
    aastest::RunToInitialized();
    EXPECT_TRUE(aasworld->initialized);
    return aastest::TakePrints();
  }
  // Indexing creates an empty entry when the file is absent, so a test for absence must use
  // count() instead.
  std::vector<uint8_t> &File() { return aastest::Fake().files[kFile]; }
  std::vector<CacheRecord> Caches() {
    // List order is kept and the vectors are compared in sequence, so equality also requires that
    // reading back preserves the order of each list.
    std::vector<CacheRecord> out;
    auto add = [&](const AASRoutingCache *c, bool portal) {
      out.push_back({portal, c->cluster, c->areanum, c->travelflags,
                     std::vector<uint16_t>(c->traveltimes, c->traveltimes + c->n),
                     std::vector<uint16_t>(c->reachabilities, c->reachabilities + c->n)});
    };
    for (int a = 0; a < aasworld->numareas; a++)
      for (AASRoutingCache *c = aasroute.portalcache[a]; c; c = c->next) add(c, true);
    for (int cl = 0; cl < aasworld->numclusters; cl++)
      for (int k = 0; k < aasworld->clusters[cl].numareas; k++)
        for (AASRoutingCache *c = aasroute.clusterareacache[cl][k]; c; c = c->next) add(c, false);
    return out;
  }
  std::vector<int> Visibility() {
    std::vector<int> v;
    for (int a = 0; a < aasworld->numareas; a++)
      for (int b = 0; b < aasworld->numareas; b++) v.push_back(AAS_AreaVisible(a, b));
    return v;
  }
};

TEST_F(AASRouteCacheTest, WrittenAtStartAndReadBack) {
  EXPECT_THAT(Start(), HasSubstr("route cache written to maps/c.rcd"));
  ASSERT_GE(File().size(), 36u);
  EXPECT_EQ(memcmp(File().data(), "MERC", 4), 0);
  for (int a = 1; a < aasworld->numareas; a++) EXPECT_EQ(AAS_AreaVisible(a, a), 1) << a;
  float w[3];
  ASSERT_EQ(AAS_AreaWaypoint(1, w), 1);
  EXPECT_FLOAT_EQ(w[2], 1);
  const std::vector<int> vis = Visibility();
  const int t15 = AAS_AreaTravelTime(1, nullptr, 5, kWalk), t51 = AAS_AreaTravelTime(5, nullptr, 1, kWalk);
  ASSERT_GT(t15, 0);
  // the caches the queries made go into a file of their own
  const std::vector<CacheRecord> caches = Caches();
  ASSERT_GE(caches.size(), 4u);
  AAS_WriteRouteCache();

  EXPECT_THAT(Start(), Not(HasSubstr("route cache written")));
  EXPECT_EQ(Caches(), caches);
  EXPECT_EQ(Visibility(), vis);
  // Unchanged update counters show that the two queries below were answered from the caches read
  // back, not from rebuilt ones that happen to agree.
  const int updates = aasroute.numareacacheupdates + aasroute.numportalcacheupdates;
  EXPECT_EQ(AAS_AreaTravelTime(1, nullptr, 5, kWalk), t15);
  EXPECT_EQ(AAS_AreaTravelTime(5, nullptr, 1, kWalk), t51);
  EXPECT_EQ(aasroute.numareacacheupdates + aasroute.numportalcacheupdates, updates);
}

TEST_F(AASRouteCacheTest, ForeignOrDamagedFilesAreRebuilt) {
  Start();
  AAS_AreaTravelTime(1, nullptr, 5, kWalk);
  AAS_WriteRouteCache();
  const std::vector<uint8_t> good = File();
  const int firstRecord = 36;
  // Exactly one portal cache means the first record is a portal record, which the offset case
  // below relies on.
  ASSERT_EQ(good[28], 1);  // numportalcache
  struct {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> damage;
    const char *message;
  } cases[] = {
      {"ident", [](std::vector<uint8_t> &f) { f[0] = 'X'; }, "maps/c.rcd is not a route cache dump"},
      {"version", [](std::vector<uint8_t> &f) { f[4] = 15; }, "wrong version 15, should be 16"},
      {"other world", [](std::vector<uint8_t> &f) { f[24] ^= 1; }, ""},
      {"record size", [=](std::vector<uint8_t> &f) { f[firstRecord] = 7; }, "damaged"},
      {"goal area", [=](std::vector<uint8_t> &f) { f[firstRecord + 12] = 99; }, "damaged"},
      {"offset", [=](std::vector<uint8_t> &f) {
         // A portal record has one entry per portal. Its times start at byte 52 and take 2 bytes
         // each, so the offsets start at 52 + 2 * n. The count comes from the world left loaded by
         // the previous Start().
         const int n = aasworld->numportals;
         for (int i = 0; i < n; i++) f[firstRecord + 52 + 2 * n + i] = 200;
       }, "damaged"},
      {"cache count", [](std::vector<uint8_t> &f) { f[32] = 0xff; f[35] = 0x7f; }, "damaged"},
      {"truncated", [](std::vector<uint8_t> &f) { f.resize(RowStart(f) + 12); }, "damaged"},
      // area 0 has no row (4 bytes), area 1 its length, then its first pair
      {"zero run", [](std::vector<uint8_t> &f) { f[RowStart(f) + 9] = 0; }, "damaged"},
  };
  for (const auto &c : cases) {
    // Each case starts from the good bytes, so damage does not add up and the file rewritten by
    // the previous case is replaced.
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    File() = bad;
    const std::string printed = Start();
    EXPECT_THAT(printed, HasSubstr(c.message)) << c.what;
    EXPECT_THAT(printed, HasSubstr("route cache written to maps/c.rcd")) << c.what;
    // This holds even when the records themselves are whole, as in the zero run case, where only a
    // visibility row is bad.
    EXPECT_TRUE(Caches().empty()) << c.what;
  }
  // a changed area file: the reachability CRC differs
  File() = good;
  Start();
  // Changes the loaded world instead of the file, then calls the reader directly; 0 means the dump
  // was refused.
  aasworld->reachability[1].traveltime++;
  EXPECT_EQ(AAS_ReadRouteCache(), 0);
}

TEST_F(AASRouteCacheTest, RunLengthRows) {
  std::vector<uint8_t> row(300, 1), coded(600), back(300);
  // Pairs are value then count, and a count fits one byte: 300 ones become 1, 255, 1, 45, which is
  // 4 bytes.
  ASSERT_EQ(AAS_CompressVis(row.data(), 300, coded.data()), 4);
  EXPECT_EQ(coded[1], 255);
  EXPECT_EQ(coded[3], 45);
  // The first pair repeats 0 times and adds nothing; the second fills all 5 bytes, so back[4] is
  // 1. Called directly, the decoder reports the zero run and carries on, while a dump containing
  // one is dropped.
  const uint8_t zeroRun[] = {1, 0, 1, 5};
  DecompressVis(zeroRun, 4, 5, back.data());
  EXPECT_THAT(aastest::TakePrints(), HasSubstr("DecompressVis: 0 repeat"));
  EXPECT_EQ(back[4], 1);
}

TEST_F(AASRouteCacheTest, NoFileWithNoRcd) {
  LibVarSet("bot_norcd", "1");
  Start();
  EXPECT_FALSE(aastest::Fake().files.count(kFile));
  float w[3];
  EXPECT_EQ(AAS_AreaWaypoint(2, w), 1);
  // Area 1 has no visibility data here, and the query then answers visible rather than hidden.
  EXPECT_EQ(AAS_AreaVisible(1, 4), 1);
  EXPECT_EQ(AAS_AreaHasVisibility(1), 0);
}

}  // namespace
