// A connection to a real dedserver over 127.0.0.1, from challenge to
// disconnect: the game state (in fragments when large), moves, delta-coded
// snapshots, reliable commands both ways, rate delay, ports, reconnects,
// time-outs and zombies.
#include "support/net_support.h"
#include "support/scripted_client.h"
#include "support/sv_net_server.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using sclient::ScriptedClient;
using sclient::Snapshot;

enum { SNAPF_RATE_DELAYED = 0x1, SNAPF_NOT_ACTIVE = 0x2 };

class NetSession : public ::testing::Test {
 protected:
  void Boot(const std::vector<std::pair<std::string, std::string>> &cvars = {},
            const std::vector<std::vector<std::string>> &commands = {}) {
    TestServerSetup setup;
    setup.cvars = cvars;
    setup.commands = commands;
    ASSERT_TRUE(server.Start(setup)) << server.Out();
  }

  std::unique_ptr<ScriptedClient> Client(const std::string &name = "tester") {
    auto c = std::make_unique<ScriptedClient>(server.Port());
    c->idle = [this] { server.Drain(1); };
    c->name = name;
    return c;
  }

  std::unique_ptr<ScriptedClient> Joined(const std::string &name = "tester") {
    auto c = Client(name);
    EXPECT_TRUE(c->Join()) << server.Out();
    return c;
  }

  static void NoErrors(const ScriptedClient &c) {
    for (const std::string &e : c.Errors()) ADD_FAILURE() << e;
  }

  // Text a server command carries for a chat line.
  static std::string Chat(const std::string &name, const std::string &text) {
    return "chat \"" + name + "^7: " + text + "\n\"";
  }

  TestServer server;
};

// A serverinfo long enough to make the game state go out in fragments.
std::string Padding(size_t n) {
  std::string s;
  unsigned x = 7;
  for (size_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    // characters the message coder gives long codes
    // no '+' (it splits the command line), no '/' or '*' (comments)
    s += "!#$&'(),-.:<=>?@[]^_`{|}~"[(x >> 16) % 25];
  }
  return s;
}

int LittleLong(const std::string &p, size_t at) {
  return static_cast<int>(static_cast<uint32_t>(static_cast<byte>(p[at])) |
                          static_cast<uint32_t>(static_cast<byte>(p[at + 1])) << 8 |
                          static_cast<uint32_t>(static_cast<byte>(p[at + 2])) << 16 |
                          static_cast<uint32_t>(static_cast<byte>(p[at + 3])) << 24);
}
int LittleShort(const std::string &p, size_t at) {
  return static_cast<byte>(p[at]) | static_cast<byte>(p[at + 1]) << 8;
}

TEST_F(NetSession, LargeGamestateArrivesInFragments) {
  std::vector<std::vector<std::string>> pads;
  for (int i = 0; i < 4; i++) pads.push_back({"sets", "pad" + std::to_string(i), Padding(200 + i)});
  Boot({}, pads);
  auto c = Client();
  // The channel's fragment headers, read byte by byte from the wire.
  struct Fragment {
    uint32_t sequence;
    int start, length;
    size_t bytes;
  };
  std::vector<Fragment> fragments;
  c->onRawPacket = [&](const std::string &p) {
    const uint32_t sequence = static_cast<uint32_t>(LittleLong(p, 0));
    if (p.size() >= 8 && sequence != 0xffffffffu && (sequence & 0x80000000u)) {
      fragments.push_back({static_cast<uint32_t>(LittleLong(p, 0)) & 0x7fffffffu, LittleShort(p, 4),
                           LittleShort(p, 6), p.size()});
    }
  };
  ASSERT_TRUE(c->Join()) << server.Out();
  NoErrors(*c);

  ASSERT_GE(fragments.size(), 2u) << c->GamestateBytes();
  int gathered = 0;
  for (size_t i = 0; i < fragments.size(); i++) {
    EXPECT_EQ(fragments[i].sequence, fragments[0].sequence);
    EXPECT_EQ(fragments[i].start, gathered);
    EXPECT_EQ(fragments[i].bytes, 8u + fragments[i].length);  // no qport from the server
    const bool last = i + 1 == fragments.size();
    EXPECT_EQ(fragments[i].length == 1300, !last) << i;
    gathered += fragments[i].length;
  }
  EXPECT_EQ(c->GamestateBytes(), 4 + gathered);
  EXPECT_EQ(c->GamestateCount(), 1);

  EXPECT_NE(c->Configstring(0).find("\\pad3\\" + Padding(203)), std::string::npos);
  EXPECT_NE(c->Configstring(1).find("\\sv_serverid\\"), std::string::npos);
  EXPECT_EQ(c->ClientNum(), 0);
  // the door is in the game from the start, with a baseline
  EXPECT_FALSE(c->Baselines().empty());
  EXPECT_EQ(c->Baselines().count(0), 0u);
}

TEST_F(NetSession, UserCommandsMoveThePlayer) {
  Boot();
  auto c = Joined();
  const float startX = c->Latest()->ps.origin[0];
  const float startY = c->Latest()->ps.origin[1];
  for (int i = 0; i < 30; i++) {
    c->SendMove(127, 0, 0);
    c->Pump(10, false);
  }
  ASSERT_TRUE(c->WaitFor([&] { return c->Latest()->ps.origin[0] > startX + 100; }, 3000, false));
  EXPECT_NEAR(c->Latest()->ps.origin[1], startY, 1.0f);
  NoErrors(*c);
}

TEST_F(NetSession, SnapshotsAreDeltasOfTheAcknowledgedMessage) {
  Boot({{"sv_fps", "40"}});
  auto c = Joined();
  auto deltaCount = [&] {
    size_t n = 0;
    for (const Snapshot &s : c->Snapshots()) n += s.deltaNum >= 0;
    return n;
  };
  ASSERT_TRUE(c->WaitFor([&] { return deltaCount() >= 5; }, 10000));
  std::set<int> received;
  for (const Snapshot &s : c->Snapshots()) received.insert(s.messageNum);
  size_t deltas = 0;
  for (const Snapshot &s : c->Snapshots()) {
    if (s.deltaNum < 0) continue;
    deltas++;
    EXPECT_EQ(received.count(s.deltaNum), 1u) << "delta from a message never received";
  }
  EXPECT_GE(deltas, 5u);

  // Acknowledging one old message: deltas of it until it is 29 messages old,
  // then full snapshots.
  const int held = c->Latest()->messageNum;
  c->ackOverride = held;
  ASSERT_TRUE(c->WaitFor([&] { return c->Latest()->messageNum >= held + 34; }, 5000));
  int deltaOfHeld = 0, full = 0;
  int fullBytes = 0, deltaBytes = 0;
  for (const Snapshot &s : c->Snapshots()) {
    if (s.messageNum < held + 4) continue;
    if (s.messageNum - held < 29) {
      EXPECT_EQ(s.deltaNum, held) << s.messageNum;
      deltaOfHeld++;
      deltaBytes = std::max(deltaBytes, s.messageBytes);
    } else {
      EXPECT_EQ(s.deltaNum, -1) << s.messageNum;
      full++;
      fullBytes = s.messageBytes;
    }
  }
  EXPECT_GE(deltaOfHeld, 10);
  EXPECT_GE(full, 3);

  // acknowledging again brings the deltas back
  c->ackOverride = -1;
  const size_t before = c->Snapshots().size();
  ASSERT_TRUE(c->WaitFor([&] { return c->Snapshots().size() > before + 5; }, 3000));
  EXPECT_GE(c->Latest()->deltaNum, 0);
  EXPECT_EQ(c->InvalidSnapshots(), 0);
  NoErrors(*c);
  (void)fullBytes;
  (void)deltaBytes;
}

TEST_F(NetSession, SayComesBackAsAReliableCommand) {
  Boot();
  auto alice = Joined("alice");
  auto bob = Joined("bob");
  auto both = [&](const std::string &text) {
    return alice->HasCommand(text) && bob->HasCommand(text);
  };
  auto pumpBoth = [&](const std::function<bool()> &cond, int ms) {
    const Uint32 start = SDL_GetTicks();
    while (!cond() && static_cast<int>(SDL_GetTicks() - start) < ms) {
      alice->Pump(5);
      bob->Pump(5);
    }
    return cond();
  };

  alice->AddReliableCommand("say hello there");
  alice->AddReliableCommand("say flooding");  // within 800 ms of the first: not passed on
  ASSERT_TRUE(pumpBoth([&] { return both(Chat("alice", "hello there")); }, 3000));
  // the first say ran at this server time or before
  const int firstSay = alice->Latest()->serverTime;
  EXPECT_TRUE(pumpBoth([&] { return alice->ReliableAcknowledge() == alice->ReliableSequence(); }, 2000));
  // the next one runs 800 ms of server time later or more, however slowly
  // either process runs
  ASSERT_TRUE(pumpBoth([&] { return alice->Latest()->serverTime >= firstSay + 800; }, 5000));
  EXPECT_FALSE(alice->HasCommand(Chat("alice", "flooding")));
  alice->AddReliableCommand("say later");
  EXPECT_TRUE(pumpBoth([&] { return both(Chat("alice", "later")); }, 3000));

  // commands the game does not know are answered to the sender alone
  bob->AddReliableCommand("dance");
  EXPECT_TRUE(pumpBoth([&] { return bob->HasCommand("print \"unknown command dance"); }, 3000));
  EXPECT_FALSE(alice->HasCommand("print \"unknown command dance"));
  NoErrors(*alice);
  NoErrors(*bob);
}

TEST_F(NetSession, RateDelaysSnapshotsWithoutLanForceRate) {
  Boot({{"sv_lanForceRate", "0"}});
  auto slow = Client("slow");
  slow->rate = 1000;
  auto fast = Client("fast");
  ASSERT_TRUE(slow->Join()) << server.Out();
  ASSERT_TRUE(fast->Join()) << server.Out();
  const size_t slowFrom = slow->Snapshots().size();
  const size_t fastFrom = fast->Snapshots().size();
  // Enough snapshots for both medians; the gaps are server time, which a
  // slow run does not change.
  const Uint32 start = SDL_GetTicks();
  while ((slow->Snapshots().size() < slowFrom + 8 || fast->Snapshots().size() < fastFrom + 20) &&
         SDL_GetTicks() - start < 20000) {
    slow->Pump(5);
    fast->Pump(5);
  }
  auto gaps = [](const std::vector<Snapshot> &s, size_t from) {
    std::vector<int> g;
    for (size_t i = from + 1; i < s.size(); i++) g.push_back(s[i].serverTime - s[i - 1].serverTime);
    std::sort(g.begin(), g.end());
    return g;
  };
  const std::vector<int> slowGaps = gaps(slow->Snapshots(), slowFrom);
  const std::vector<int> fastGaps = gaps(fast->Snapshots(), fastFrom);
  ASSERT_GE(slowGaps.size(), 3u);
  ASSERT_GE(fastGaps.size(), 10u);
  // (bytes + 48) * 1000 / 1000 ms for a message of some 60 bytes and more
  const int slowMedian = slowGaps[slowGaps.size() / 2], fastMedian = fastGaps[fastGaps.size() / 2];
  EXPECT_GE(slowMedian, 100);
  EXPECT_LT(fastMedian, slowMedian);
  for (size_t i = slowFrom; i < slow->Snapshots().size(); i++) {
    EXPECT_TRUE(slow->Snapshots()[i].snapFlags & SNAPF_RATE_DELAYED);
  }
  EXPECT_FALSE(fast->Latest()->snapFlags & SNAPF_RATE_DELAYED);
}

TEST_F(NetSession, AcknowledgementAheadOfTheServerIsIgnored) {
  Boot();
  auto c = Joined();
  c->Pump(100);
  const float x = c->Latest()->ps.origin[0];
  c->ackOverride = c->ServerMessageSequence() + 1000;
  for (int i = 0; i < 20; i++) {
    c->SendMove(127, 0, 0);
    c->Pump(10, false);
  }
  EXPECT_EQ(c->Latest()->ps.origin[0], x);
  c->ackOverride = -1;
  EXPECT_TRUE(c->WaitFor([&] {
    c->SendMove(127, 0, 0);
    return c->Latest()->ps.origin[0] > x + 20;
  }, 3000, false));
  NoErrors(*c);
}

TEST_F(NetSession, DisconnectLeavesAZombieThatIsFreedLater) {
  Boot({{"sv_zombietime", "1"}, {"developer", "1"}});
  auto c = Joined();
  const size_t mark = server.Mark();
  c->Disconnect();
  EXPECT_TRUE(server.WaitForOutput("xvgame: client 0 leaves", 3000, mark));
  EXPECT_TRUE(server.WaitForOutput("Going to CS_ZOMBIE for tester", 3000, mark));
  EXPECT_TRUE(server.WaitForOutput("Going from CS_ZOMBIE to CS_FREE for client 0", 4000, mark));
}

TEST_F(NetSession, TimeoutGoesThroughZombieToFree) {
  Boot({{"sv_timeout", "1"}, {"sv_zombietime", "1"}, {"developer", "1"}});
  auto c = Joined();
  const size_t mark = server.Mark();
  // still listening, no longer talking
  ASSERT_TRUE(c->WaitFor([&] { return c->HasCommand("disconnect \"timed out\""); }, 5000, false))
      << server.Out().substr(mark);
  EXPECT_TRUE(server.WaitForOutput("Going to CS_ZOMBIE for tester", 1000, mark));
  EXPECT_TRUE(server.WaitForOutput("Going from CS_ZOMBIE to CS_FREE for client 0", 3000, mark));
  EXPECT_LT(server.Out().find("Going to CS_ZOMBIE", mark), server.Out().find("Going from CS_ZOMBIE", mark));
  EXPECT_NE(server.Out().find("xvgame: client 0 leaves", mark), std::string::npos);
}

TEST_F(NetSession, PacketsFromUnknownSendersAreToldToDisconnect) {
  Boot();
  auto stranger = Client();
  // a channel header (sequence, qport) and a little payload
  stranger->SendRaw(std::string("\x05\x00\x00\x00\x34\x12payload", 13));
  std::string reply;
  ASSERT_TRUE(stranger->ReceiveOOB(&reply));
  EXPECT_EQ(reply, "disconnect");
}

TEST_F(NetSession, ANewPortIsTakenOnlyFromAnAcceptedPacket) {
  Boot();
  auto c = Joined();
  std::string old;
  c->onRawSend = [&](const std::string &p) {
    if (old.empty()) old = p;
  };
  c->Pump(200);
  ASSERT_FALSE(old.empty());

  // the stale packet from another port is refused by the channel
  size_t mark = server.Mark();
  nettest::Peer spoof;
  ASSERT_TRUE(spoof.ok());
  spoof.SendToLocal(server.Port(), old);
  size_t before = c->Snapshots().size();
  ASSERT_TRUE(c->WaitFor([&] { return c->Snapshots().size() > before + 10; }, 3000));
  EXPECT_EQ(server.Out().find("fixing up a translated port", mark), std::string::npos);

  // the client itself moving to a new port is followed
  mark = server.Mark();
  ASSERT_TRUE(c->Rebind());
  before = c->Snapshots().size();
  ASSERT_TRUE(c->WaitFor([&] { return c->Snapshots().size() > before + 10; }, 3000));
  EXPECT_TRUE(server.WaitForOutput("SV_PacketEvent: fixing up a translated port", 1000, mark));
  NoErrors(*c);
}

TEST_F(NetSession, ReconnectCleansUpTheLiveSlot) {
  Boot({{"sv_reconnectlimit", "0"}});
  auto c = Joined();
  const size_t mark = server.Mark();
  ASSERT_TRUE(c->GetChallenge());
  ASSERT_EQ(c->Connect(c->Userinfo()), "connectResponse");
  ASSERT_TRUE(server.WaitForOutput(":reconnect", 2000, mark));
  // the game hears of the old connection's end before the new one
  ASSERT_TRUE(server.WaitForOutput("xvgame: client 0 leaves", 2000, mark));
  EXPECT_LT(server.Out().find(":reconnect", mark), server.Out().find("xvgame: client 0 leaves", mark));
  ASSERT_TRUE(c->WaitForGamestate());
  EXPECT_EQ(c->ClientNum(), 0);
  EXPECT_TRUE(c->WaitFor([&] { return c->Latest() && !(c->Latest()->snapFlags & SNAPF_NOT_ACTIVE); }));
  NoErrors(*c);
}

}  // namespace
