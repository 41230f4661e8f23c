// Hostile peers against a real dedserver over loopback: request floods,
// a guessed port value, challenge and slot exhaustion from one address,
// warnings caused by a client, and commands that ask for game states.
// A second address of this machine (127.0.0.2) plays the attacker where
// the server must tell it apart from a real client on 127.0.0.1.
#include "support/net_support.h"
#include "support/scripted_client.h"
#include "support/sv_net_server.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using sclient::ScriptedClient;

const char kAttackerIp[] = "127.0.0.2";

enum { SNAPF_NOT_ACTIVE = 0x2 };

// Per-address limit of every connectionless request: a burst of 10, then one per 100 ms.
enum { REQUEST_BURST = 10, REQUEST_PERIOD_MS = 100 };

class NetHostile : public ::testing::Test {
 protected:
  void Boot() { ASSERT_TRUE(server.Start()) << server.Out(); }

  std::unique_ptr<ScriptedClient> Client(const char *localIp = "127.0.0.1") {
    auto c = std::make_unique<ScriptedClient>(server.Port(), 0, localIp);
    c->idle = [this] { server.Drain(1); };
    return c;
  }

  // A client in the game under that name; null when it did not get in.
  std::unique_ptr<ScriptedClient> Joined(const std::string &name) {
    auto c = Client();
    c->name = name;
    if (c->Join()) return c;
    ADD_FAILURE() << name << " did not get in:\n" << server.Out();
    return nullptr;
  }

  // Sends the datagram count times, from ports sockets of 127.0.0.1 in turn,
  // and counts every reply until none came for 300 ms. *windowMs is the time
  // from the first send to the end of counting: the server cannot have
  // answered anything counted outside it.
  int FloodReplies(const std::string &datagram, int count, int ports, int *windowMs) {
    std::vector<std::unique_ptr<nettest::LoopbackSocket>> socks;
    for (int i = 0; i < ports; i++) {
      socks.push_back(std::make_unique<nettest::LoopbackSocket>());
      EXPECT_TRUE(socks.back()->ok());
    }
    int replies = 0;
    auto drain = [&] {
      std::string reply;
      bool any = false;
      for (auto &s : socks) {
        while (s->TryReceive(&reply)) {
          replies++;
          any = true;
        }
      }
      return any;
    };
    const Uint32 start = SDL_GetTicks();
    for (int i = 0; i < count; i++) {
      socks[i % ports]->SendToLocal(server.Port(), datagram);
      if (i % ports == ports - 1) drain();
    }
    Uint32 last = SDL_GetTicks();
    for (;;) {
      if (drain()) last = SDL_GetTicks();
      const int quiet = static_cast<int>(SDL_GetTicks() - last);
      if (quiet >= (replies ? 300 : 3000)) break;
      server.Drain(1);
    }
    *windowMs = static_cast<int>(SDL_GetTicks() - start);
    return replies;
  }

  TestServer server;
};

std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; i++) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// How many times text occurs in out from the position given.
size_t Count(const std::string &out, const std::string &text, size_t from) {
  size_t n = 0;
  for (size_t at = out.find(text, from); at != std::string::npos; at = out.find(text, at + 1)) n++;
  return n;
}

std::string Chat(const std::string &name, const std::string &text) {
  return "chat \"" + name + "^7: " + text + "\n\"";
}

TEST_F(NetHostile, RequestFloodsFromOneAddressGetBoundedReplies) {
  Boot();
  const struct {
    const char *what;
    std::string datagram;
  } cases[] = {
      {"bare connect", std::string("\xff\xff\xff\xff" "connect")},
      {"getchallenge", std::string("\xff\xff\xff\xff" "getchallenge")},
      {"packet of no known client", std::string("\x05\x00\x00\x00\x34\x12payload", 13)},
  };
  for (const auto &c : cases) {
    int windowMs = 0;
    const int replies = FloodReplies(c.datagram, 500, 50, &windowMs);
    EXPECT_GE(replies, 1) << c.what;
    EXPECT_LE(replies, REQUEST_BURST + windowMs / REQUEST_PERIOD_MS + 1)
        << c.what << ": " << replies << " replies in " << windowMs << " ms";
  }
}

TEST_F(NetHostile, AGuessedQportCannotMoveTheSession) {
  Boot();
  auto victim = Joined("victim");
  ASSERT_TRUE(victim != nullptr);
  const size_t mark = server.Mark();

  // from the victim's address but another port: its port value and a
  // sequence far ahead, as a sweep of every port value would send it
  nettest::LoopbackSocket attacker;
  ASSERT_TRUE(attacker.ok());
  attacker.SendToLocal(server.Port(), Le(0x40000000, 4) + Le(victim->QPort(), 2) + std::string(40, 'U'));

  // the victim's next packets are still taken and its stream stays with it
  victim->AddReliableCommand("say still here");
  ASSERT_TRUE(victim->WaitFor([&] { return victim->HasCommand(Chat("victim", "still here")); }))
      << server.Out().substr(mark);
  const size_t snapshots = victim->Snapshots().size();
  ASSERT_TRUE(victim->WaitFor([&] { return victim->Snapshots().size() > snapshots + 5; }));
  std::string stolen;
  EXPECT_FALSE(attacker.TryReceive(&stolen)) << stolen.size() << " bytes went to the attacker";
  EXPECT_EQ(server.Out().find("fixing up a translated port", mark), std::string::npos);
  for (const std::string &e : victim->Errors()) ADD_FAILURE() << e;
}

TEST_F(NetHostile, AChallengeFloodFromOneAddressLeavesOthersTheirs) {
  Boot();
  auto flood = [&](int ports) {
    for (int i = 0; i < ports; i++) {
      nettest::LoopbackSocket s(kAttackerIp);
      ASSERT_TRUE(s.ok());
      s.SendToLocal(server.Port(), "\xff\xff\xff\xffgetchallenge");
    }
  };
  // the player asks again, as a real client does, when the flood has
  // crowded its packet out of the server's socket; the connect keeps the
  // challenge it got in the middle of the flood
  auto player = Client();
  flood(550);
  ASSERT_TRUE(player->GetChallengeRetrying());
  flood(550);
  std::string reply;
  for (int attempt = 0; attempt < 5 && reply.empty(); attempt++) reply = player->Connect(player->Userinfo());
  EXPECT_EQ(reply, "connectResponse");
  EXPECT_TRUE(player->WaitForGamestate()) << server.Out();
}

TEST_F(NetHostile, OneAddressHoldsAtMostThreeSlotsNotYetInTheGame) {
  Boot();
  std::vector<std::unique_ptr<ScriptedClient>> pending;
  for (int i = 0; i < 4; i++) {
    pending.push_back(Client(kAttackerIp));
    ASSERT_TRUE(pending.back()->GetChallenge());
    const std::string reply = pending.back()->Connect(pending.back()->Userinfo());
    if (i < 3) {
      EXPECT_EQ(reply, "connectResponse") << i;
    } else {
      EXPECT_EQ(reply,
                "print\n[err_dialog]Too many connections from your address are still joining the "
                "game. Try again later.\n");
    }
  }

  // others still get in, and players in the game behind one address are not counted
  std::vector<std::unique_ptr<ScriptedClient>> players;
  for (int i = 0; i < 4; i++) {
    players.push_back(Client());
    players.back()->name = "player" + std::to_string(i);
    EXPECT_TRUE(players.back()->Join()) << i << server.Out();
  }
  // one of the address's own reaching the game makes room for another
  ASSERT_TRUE(pending[0]->WaitForGamestate());
  ASSERT_TRUE(pending[0]->WaitFor(
      [&] { return pending[0]->Latest() && !(pending[0]->Latest()->snapFlags & SNAPF_NOT_ACTIVE); }));
  ASSERT_TRUE(pending[3]->GetChallenge());
  EXPECT_EQ(pending[3]->Connect(pending[3]->Userinfo()), "connectResponse");
}

TEST_F(NetHostile, WarningsOfAClientArePrintedOnceASecondWithACount) {
  Boot();
  auto c = Joined("noisy");
  ASSERT_TRUE(c != nullptr);
  const size_t mark = server.Mark();
  const std::string warning = "WARNING: bad command byte for client " + std::to_string(c->ClientNum());
  const std::string bad(1, '\x77');

  const Uint32 start = SDL_GetTicks();
  for (int i = 0; i < 5000; i++) {
    c->SendOperations(bad);
    if (i % 100 == 99) c->Poll(0);
  }
  // on until a line tells how many were left out
  ASSERT_TRUE(c->WaitFor(
      [&] {
        c->SendOperations(bad);
        return server.Out().find(" more left out)\n", mark) != std::string::npos;
      },
      20000, false))
      << server.Out().substr(mark);
  // a command after the flood has come back: every bad packet was read
  c->AddReliableCommand("say after the flood");
  ASSERT_TRUE(c->WaitFor([&] { return c->HasCommand(Chat("noisy", "after the flood")); }));
  const int elapsedMs = static_cast<int>(SDL_GetTicks() - start);

  const size_t lines = Count(server.Out(), warning, mark);
  EXPECT_GE(lines, 2u);
  EXPECT_LE(lines, static_cast<size_t>(elapsedMs / 1000 + 1)) << lines << " lines in " << elapsedMs << " ms";
  const size_t counted = server.Out().find(warning + " (", mark);
  ASSERT_NE(counted, std::string::npos);
  EXPECT_GT(atoi(server.Out().c_str() + counted + warning.size() + 2), 0);
}

TEST_F(NetHostile, ManyGameStateRequestsInOneMessageGetOne) {
  Boot();
  auto c = Joined("greedy");
  ASSERT_TRUE(c != nullptr);
  const int before = c->GamestateCount();
  for (int i = 0; i < 250; i++) c->AddReliableCommand("donedl");
  c->SendPacket({});  // all of them in one message
  ASSERT_TRUE(c->WaitFor([&] { return c->GamestateCount() > before; }));
  // a command after them has been answered: all of them were run (one the
  // flood protection lets through: the requests were floodable)
  c->AddReliableCommand("scoreprobe");
  ASSERT_TRUE(c->WaitFor([&] { return c->HasCommand("print \"unknown command scoreprobe"); }))
      << server.Out();
  EXPECT_EQ(c->GamestateCount(), before + 1);
  for (const std::string &e : c->Errors()) ADD_FAILURE() << e;
}

}  // namespace
