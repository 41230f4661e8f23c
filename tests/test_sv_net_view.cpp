// What clients of a real dedserver see: entities culled by the PVS and by
// closed area portals, and several clients, one of them losing packets,
// that all end with the same view of the world.
#include "support/scripted_client.h"
#include "support/sv_net_server.h"
#include "tools/bspwriter/bspwriter.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using sclient::ScriptedClient;
using sclient::Snapshot;

// Values the maps and checks are written against: CONTENTS_SOLID goes into the wall shader's
// contents, and the two ET_ values are compared with eType in received entities, so they have to
// agree with what the server sends.
enum { CONTENTS_SOLID = 1, ET_GENERAL = 0, ET_PLAYER = 1 };

bwVec3_t V(double x, double y, double z) { return {x, y, z}; }

// Coordinates are cut to whole numbers and the height is fixed, so AddSpawn(m, 128, 128) writes
// the origin "128 128 24".
void AddSpawn(bwMap_t &m, double x, double y) {
  BW_AddEntity(m, {{"classname", "info_player_deathmatch"},
                   {"origin", std::to_string((int)x) + " " + std::to_string((int)y) + " 24"}});
}

// The origin is written in whole units. Marker positions must therefore have no fraction, because
// At() later looks for them by exact comparison.
void AddMarker(bwMap_t &m, const vector3_t at) {
  BW_AddEntity(m, {{"classname", "misc_marker"},
                   {"origin", std::to_string((int)at[0]) + " " + std::to_string((int)at[1]) + " " +
                                  std::to_string((int)at[2])}});
}

// Three rooms in a row, each behind a solid wall. A (cluster 0, area 0) and
// B (cluster 1, area 0) share an area but not their PVS; C (cluster 2,
// area 1) is in A's PVS but in another area, whose portal is never open.
const vector3_t kMarkerA = {192, 192, 64};
// Each marker stands inside its own room along x: 192 lies in 0 to 256, 400 in 272 to 528, and 680
// in 544 to 816.
const vector3_t kMarkerB = {400, 128, 64};
const vector3_t kMarkerC = {680, 128, 64};

// Builds one 816 unit long shell and cuts it with two 16 unit slabs. Visibility comes from the
// regions and rows given here by hand, so the two culling rules can be tested separately.
std::vector<uint8_t> ThreeRooms() {
  bwMap_t m;
  const int wall = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
  BW_AddWalledRoom(m, V(0, 0, 0), V(816, 256, 256), wall);
  BW_AddBox(m, V(256, 0, 0), V(272, 256, 256), wall);
  BW_AddBox(m, V(528, 0, 0), V(544, 256, 256), wall);
  // The last two arguments are cluster and area. Neighbouring regions meet at x 264 and 536, the
  // middle of the slabs, so the open space of a room belongs to one region only.
  BW_AddRegion(m, V(-16, -16, -16), V(264, 272, 272), 0, 0);
  BW_AddRegion(m, V(264, -16, -16), V(536, 272, 272), 1, 0);
  BW_AddRegion(m, V(536, -16, -16), V(832, 272, 272), 2, 1);
  m.vis = BW_VIS_ROWS;
  // Row i lists the clusters seen from cluster i. A and C see each other, so only the area can
  // hide them from one another; B sees just itself, so from A only the PVS can hide it.
  m.visRows = {{0, 2}, {1}, {2, 0}};
  // One spawn point per room. The culling test needs its three clients spread over the three
  // rooms.
  AddSpawn(m, 128, 128);
  AddSpawn(m, 400, 200);
  AddSpawn(m, 680, 200);
  AddMarker(m, kMarkerA);
  AddMarker(m, kMarkerB);
  AddMarker(m, kMarkerC);
  return BW_Build(m);
}

// One open hall: everything sees everything.
std::vector<uint8_t> Hall() {
  bwMap_t m;
  const int wall = BW_AddShader(m, "textures/base/wall", 0, CONTENTS_SOLID);
  BW_AddWalledRoom(m, V(0, 0, 0), V(1024, 1024, 256), wall);
  AddSpawn(m, 300, 300);
  AddSpawn(m, 700, 700);
  AddSpawn(m, 300, 700);
  AddSpawn(m, 700, 300);
  const vector3_t marker = {512, 512, 64};
  AddMarker(m, marker);
  return BW_Build(m);
}

// Runs one server and a set of scripted clients against it. Members are destroyed in reverse
// order, so the clients, whose idle hooks use the server, go before it does.
class NetView : public ::testing::Test {
 protected:
  // Must stay a void function, since ASSERT_TRUE returns without a value. Join() returns a pointer
  // and so uses EXPECT_TRUE.
  void Boot(const std::string &map, const std::vector<uint8_t> &bytes) {
    TestServerSetup setup;
    setup.map = map;
    setup.maps = {{map, bytes}};
    ASSERT_TRUE(server.Start(setup)) << server.Out();
  }

  // Clients are held by unique_ptr, so the returned pointer stays valid when later joins make the
  // vector grow.
  ScriptedClient *Join(const std::string &name, int loss = 0) {
    clients.push_back(std::make_unique<ScriptedClient>(server.Port()));
    ScriptedClient *c = clients.back().get();
    // Set before the join, so that the server's output can already be drained while the client is
    // waiting for an answer.
    c->idle = [this] { server.Drain(1); };
    c->name = name;
    bool joined = c->Join();
    EXPECT_TRUE(joined) << name << server.Out();
    // Loss begins only after the join, which keeps the connection handshake itself free of dropped
    // packets.
    c->lossPercent = loss;
    return c;
  }

  // Every client in turn processes packets and sends its move.
  void PumpAll(int ms) {
    // The unsigned difference stays right when the tick counter wraps. Time is checked once per
    // round, so a call may overrun ms by one pass over all clients.
    const Uint32 start = SDL_GetTicks();
    while (static_cast<int>(SDL_GetTicks() - start) < ms) {
      for (auto &c : clients) c->Pump(2);
    }
  }

  // Finds a marker by its exact position. The type check keeps a player who happens to stand there
  // from matching. The result points into s and must not outlive it; nullptr means the marker was
  // not sent.
  static const entityState_t *At(const Snapshot &s, const vector3_t where) {
    for (const entityState_t &e : s.entities) {
      if (e.eType == ET_GENERAL && e.pos.trBase[0] == where[0] && e.pos.trBase[1] == where[1] &&
          e.pos.trBase[2] == where[2]) {
        return &e;
      }
    }
    return nullptr;
  }

  // A set bit means the area is hidden. Area 9, for example, is bit 1 of byte 1. An area beyond
  // the bytes received counts as not hidden.
  static bool AreaHidden(const Snapshot &s, int area) {
    return area / 8 < s.areabytes && (s.areamask[area / 8] & (1 << (area % 8)));
  }

  TestServer server;
  std::vector<std::unique_ptr<ScriptedClient>> clients;
};

TEST_F(NetView, EntitiesOutsideThePvsOrBehindAClosedPortalAreNotSent) {
  Boot("three", ThreeRooms());
  ScriptedClient *a = Join("a");
  ScriptedClient *b = Join("b");
  ScriptedClient *c = Join("c");
  PumpAll(300);
  for (auto &cl : clients) {
    for (const std::string &e : cl->Errors()) ADD_FAILURE() << e;
  }

  const Snapshot &sa = *a->Latest();
  // The checks below only make sense if this client spawned in room A, which ends at x 256.
  EXPECT_LT(sa.ps.origin[0], 256);
  EXPECT_NE(At(sa, kMarkerA), nullptr) << "same cluster and area";
  EXPECT_EQ(At(sa, kMarkerB), nullptr) << "outside the PVS";
  EXPECT_EQ(At(sa, kMarkerC), nullptr) << "in the PVS, behind a closed portal";
  // The other players are culled like the markers: b by the PVS, c by the closed portal.
  EXPECT_EQ(sa.Entity(b->ClientNum()), nullptr);
  EXPECT_EQ(sa.Entity(c->ClientNum()), nullptr);
  EXPECT_FALSE(AreaHidden(sa, 0));
  EXPECT_TRUE(AreaHidden(sa, 1));

  const Snapshot &sb = *b->Latest();
  EXPECT_NE(At(sb, kMarkerB), nullptr);
  // A and B share area 0, so it is the PVS alone that keeps this marker out.
  EXPECT_EQ(At(sb, kMarkerA), nullptr);
  EXPECT_EQ(sb.Entity(a->ClientNum()), nullptr);

  // The mirror image of A's view: cluster 2 sees cluster 0, yet area 0 is closed off from area 1.
  const Snapshot &sc = *c->Latest();
  EXPECT_NE(At(sc, kMarkerC), nullptr);
  EXPECT_EQ(At(sc, kMarkerA), nullptr);
  EXPECT_EQ(sc.Entity(a->ClientNum()), nullptr);
  EXPECT_TRUE(AreaHidden(sc, 0));
  EXPECT_FALSE(AreaHidden(sc, 1));
}

TEST_F(NetView, SeveralClientsAndALossyOneKeepOneView) {
  Boot("hall", Hall());
  ScriptedClient *east = Join("east");
  ScriptedClient *west = Join("west");
  ScriptedClient *south = Join("south");
  ScriptedClient *lossy = Join("lossy", 10);
  east->moveForward = 127;
  west->moveForward = -127;
  south->moveRight = 127;
  lossy->moveRight = -127;
  PumpAll(1000);
  // All players stop and get time to settle. The position checks below compare floats exactly,
  // across snapshots of different clients, which works only once nobody moves any more.
  for (auto &c : clients) c->moveForward = c->moveRight = 0;
  PumpAll(400);

  // everyone sees every player where that player's own state puts it
  for (auto &viewer : clients) {
    for (const std::string &e : viewer->Errors()) ADD_FAILURE() << viewer->name << ": " << e;
    EXPECT_EQ(viewer->InvalidSnapshots(), 0) << viewer->name;
    for (auto &other : clients) {
      // A viewer's own position is in its player state, so only the others are looked up as
      // entities.
      if (other == viewer) continue;
      const entityState_t *e = viewer->Latest()->Entity(other->ClientNum());
      ASSERT_NE(e, nullptr) << viewer->name << " sees " << other->name;
      EXPECT_EQ(e->eType, ET_PLAYER);
      for (int i = 0; i < 3; i++) {
        EXPECT_EQ(e->pos.trBase[i], other->Latest()->ps.origin[i]) << viewer->name << " sees " << other->name;
      }
    }
  }
  EXPECT_GT(east->Latest()->ps.origin[0], 400);
  EXPECT_LT(west->Latest()->ps.origin[0], 600);

  // the lossy client missed messages (a slow machine may need longer to see
  // one), yet its delta-built view equals a full one
  auto gaps = [&] {
    // Counts breaks in the message numbers, not the messages lost: 5, 6, 9 is one gap although two
    // messages are missing.
    int n = 0;
    const std::vector<Snapshot> &seen = lossy->Snapshots();
    for (size_t i = 1; i < seen.size(); i++) n += seen[i].messageNum != seen[i - 1].messageNum + 1;
    return n;
  };
  EXPECT_TRUE(lossy->WaitFor([&] { return gaps() > 0; }, 10000));
  // A copy, because the wait below takes in newer snapshots.
  const Snapshot built = *lossy->Latest();
  // Asks for snapshots without a delta base, which arrive with deltaNum -1. Without waiting for
  // one, the comparison would set one delta-built view against another.
  lossy->noDelta = true;
  ASSERT_TRUE(lossy->WaitFor([&] { return lossy->Latest()->deltaNum == -1; }, 3000));
  const Snapshot &full = *lossy->Latest();
  ASSERT_EQ(full.entities.size(), built.entities.size());
  for (size_t i = 0; i < full.entities.size(); i++) {
    // Comparing bytes covers every field of the entity at once. It relies on the world being at
    // rest between the two snapshots.
    EXPECT_EQ(std::memcmp(&full.entities[i], &built.entities[i], sizeof(entityState_t)), 0)
        << "entity " << full.entities[i].number;
  }
  // Loss stays on for the rest of the test; only the delta setting is put back.
  lossy->noDelta = false;

  // reliable commands get through the loss both ways
  lossy->AddReliableCommand("say through the loss");
  const std::string chat = "chat \"lossy^7: through the loss\n\"";
  const Uint32 start = SDL_GetTicks();
  // The sender has to hear its own line too. Its command must reach the server and the chat must
  // come back, both over the lossy link, so the loop below keeps pumping everyone for up to five
  // seconds.
  auto allHeard = [&] {
    for (auto &c : clients) {
      if (!c->HasCommand(chat)) return false;
    }
    return true;
  };
  while (!allHeard() && SDL_GetTicks() - start < 5000) PumpAll(20);
  EXPECT_TRUE(allHeard());
}

}  // namespace
