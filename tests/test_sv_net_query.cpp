// Connectionless requests to a real dedserver over 127.0.0.1: info and
// status replies, their limits, the remote console, challenges and every
// rejection of a bad connect.
#include "core/strings.h"
#include "support/scripted_client.h"
#include "support/sv_net_server.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using sclient::ScriptedClient;

const char kProtocolMismatch[] =
    "print\n[err_prot]ERROR: Protocol Mismatch Between Client and Server.The server you are "
    "attempting to join is running an incompatible version of the game.";
const char kBadChallenge[] = "print\n[err_dialog]No or bad challenge for address.\n";
const char kFull[] = "print\nServer is full.\n";

class NetQuery : public ::testing::Test {
 protected:
  void Boot(const std::vector<std::pair<std::string, std::string>> &cvars) {
    TestServerSetup setup;
    setup.cvars = cvars;
    ASSERT_TRUE(server.Start(setup)) << server.Out();
  }

  std::unique_ptr<ScriptedClient> Client() {
    auto c = std::make_unique<ScriptedClient>(server.Port());
    c->idle = [this] { server.Drain(1); };
    return c;
  }

  // The keys of an info string, in order.
  static std::vector<std::string> Keys(const std::string &info) {
    std::vector<std::string> keys;
    const char *cursor = info.c_str();
    while (*cursor) {
      char key[MAX_INFO_KEY], value[MAX_INFO_VALUE];
      Info_NextPair(&cursor, key, sizeof(key), value, sizeof(value));
      if (!key[0]) break;
      keys.push_back(key);
    }
    return keys;
  }
  static std::string Value(const std::string &info, const char *key) {
    return Info_ValueForKey(info.c_str(), key);
  }

  // Every connectionless reply until ms pass without one; the first may
  // take up to firstMs.
  static std::vector<std::string> Replies(ScriptedClient &c, int ms, int firstMs = 2000) {
    std::vector<std::string> out;
    std::string text;
    while (c.ReceiveOOB(&text, out.empty() ? firstMs : ms)) out.push_back(text);
    return out;
  }

  void Wait(int ms) {
    const Uint32 start = SDL_GetTicks();
    while (static_cast<int>(SDL_GetTicks() - start) < ms) server.Drain(5);
  }

  // The game reads its cvars once a frame. The server answers a joined
  // client's command in the first message after a game frame, so once the
  // answer is back the game has seen every cvar set before the command.
  static bool GameFrameRan(ScriptedClient &joined) {
    static int n;
    const std::string command = "frame_probe" + std::to_string(++n);
    joined.AddReliableCommand(command);
    return joined.WaitFor([&] { return joined.HasCommand("print \"unknown command " + command); });
  }

  TestServer server;
};

TEST_F(NetQuery, InfoAndStatusReplies) {
  Boot({{"sv_hostname", "svnet host"}});
  auto c = Client();

  std::string reply = c->Query("getinfo abc");
  ASSERT_EQ(reply.rfind("infoResponse\n", 0), 0u) << reply;
  const std::string info = reply.substr(13);
  EXPECT_EQ(Keys(info), (std::vector<std::string>{"challenge", "protocol", "hostname", "serverload",
                                                 "mapname", "clients", "sv_maxclients", "gametype",
                                                 "pure", "sv_allowAnonymous", "friendlyFire",
                                                 "maxlives", "needpass", "gamename", "g_antilag"}));
  EXPECT_EQ(Value(info, "challenge"), "abc");
  EXPECT_EQ(Value(info, "protocol"), "84");
  EXPECT_EQ(Value(info, "hostname"), "svnet host");
  EXPECT_EQ(Value(info, "mapname"), "rooms");
  EXPECT_EQ(Value(info, "clients"), "0");
  EXPECT_EQ(Value(info, "sv_maxclients"), "20");
  EXPECT_EQ(Value(info, "pure"), "0");
  EXPECT_EQ(Value(info, "gamename"), "qz");

  // an empty challenge is answered without the key; a bad one not at all
  reply = c->Query("getinfo");
  EXPECT_EQ(reply.rfind("infoResponse\n", 0), 0u) << reply;
  EXPECT_EQ(Keys(reply.substr(13))[0], "protocol");
  c->SendOOB("getinfo " + std::string(65, 'x'));
  c->SendOOB("getinfo a/b");
  c->SendOOB("getstatus a;b");
  EXPECT_TRUE(c->Silent(300));

  auto player = Client();
  ASSERT_TRUE(player->Join()) << server.Out();
  reply = c->Query("getinfo x");
  EXPECT_EQ(Value(reply.substr(13), "clients"), "1");

  reply = c->Query("getstatus xyz");
  ASSERT_EQ(reply.rfind("statusResponse\n", 0), 0u) << reply;
  const size_t end = reply.find('\n', 15);
  ASSERT_NE(end, std::string::npos);
  const std::string serverinfo = reply.substr(15, end - 15);
  EXPECT_EQ(Value(serverinfo, "challenge"), "xyz");
  EXPECT_EQ(Value(serverinfo, "sv_hostname"), "svnet host");
  EXPECT_EQ(Value(serverinfo, "mapname"), "rooms");
  const std::string players = reply.substr(end + 1);
  EXPECT_EQ(players.rfind("0 ", 0), 0u) << players;
  EXPECT_NE(players.find(" \"tester\"\n"), std::string::npos) << players;
}

TEST_F(NetQuery, QueriesFromOneAddressAreLimited) {
  Boot({});
  auto c = Client();
  for (int i = 0; i < 40; i++) c->SendOOB("getinfo flood" + std::to_string(i));
  const size_t answered = Replies(*c, 300).size();  // a burst of 10, then one per 100 ms
  EXPECT_GE(answered, 10u);
  EXPECT_LT(answered, 20u);

  // after the burst a single query is answered again, status alike
  Wait(200);
  EXPECT_EQ(c->Query("getstatus later").rfind("statusResponse\n", 0), 0u);
}

TEST_F(NetQuery, RemoteConsole) {
  Boot({{"rconPassword", "sesame"}});
  auto c = Client();

  size_t mark = server.Mark();
  std::vector<std::string> replies;
  // the command keeps its quoting; its output comes back
  c->SendOOB("rcon sesame set svnet_text \"a  b\"");
  EXPECT_LE(Replies(*c, 300, 500).size(), 1u);
  EXPECT_TRUE(server.WaitForOutput("Rcon from 127.0.0.1:", 2000, mark));
  EXPECT_EQ(server.CvarValue("svnet_text"), "a  b");
  Wait(500);
  // a second remote command within 500 ms is ignored, good or bad (sent at
  // once, so that no delay of either process can stretch the gap)
  c->SendOOB("rcon sesame svnet_text");
  c->SendOOB("rcon wrong status");
  replies = Replies(*c, 300);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].rfind("print\n\"svnet_text\" is:\"a  b^7\"", 0), 0u) << replies[0];

  Wait(400);
  mark = server.Mark();
  c->SendOOB("rcon wrong status");
  replies = Replies(*c, 300);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], "print\nBad rconpassword.\n");
  EXPECT_TRUE(server.WaitForOutput("Bad rcon from 127.0.0.1:", 2000, mark));

  Wait(600);
  c->SendOOB("rcon sesame status");
  std::string all;
  for (const std::string &r : Replies(*c, 300)) {
    ASSERT_EQ(r.rfind("print\n", 0), 0u);
    all += r.substr(6);
  }
  EXPECT_NE(all.find("map: rooms\n"), std::string::npos) << all;

  server.Type("set rconPassword \"\"");
  EXPECT_EQ(server.CvarValue("rconPassword"), "");
  Wait(600);
  c->SendOOB("rcon sesame status");
  replies = Replies(*c, 300);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], "print\nNo rconpassword set on the server.\n");

  EXPECT_EQ(server.Out().find("sesame"), std::string::npos) << "the password was printed";
}

TEST_F(NetQuery, ChallengeStaysUntilItConnects) {
  Boot({});
  auto a = Client();
  auto b = Client();
  ASSERT_TRUE(a->GetChallengeRetrying());
  const int first = a->Challenge();
  ASSERT_TRUE(a->GetChallengeRetrying());
  EXPECT_EQ(a->Challenge(), first);
  ASSERT_TRUE(b->GetChallengeRetrying());
  EXPECT_NE(b->Challenge(), first);

  ASSERT_TRUE(a->Join());
  ASSERT_TRUE(a->GetChallengeRetrying());
  EXPECT_NE(a->Challenge(), first);
}

TEST_F(NetQuery, BadConnectsAreRejected) {
  // A reconnect limit that a slow run cannot outlast (the last case), and no
  // flood limit on the commands that tell when a game frame ran.
  Boot({{"sv_maxclients", "3"},
        {"sv_privateClients", "1"},
        {"sv_reconnectlimit", "3600"},
        {"sv_floodProtect", "0"}});

  struct Case {
    const char *what;
    std::string (*userinfo)(ScriptedClient &self, ScriptedClient &other);
    const char *reply;
  };
  const Case cases[] = {
      {"old protocol",
       [](ScriptedClient &self, ScriptedClient &) {
         std::string u = self.Userinfo();
         return u.replace(u.find("\\protocol\\84"), 12, "\\protocol\\83");
       },
       kProtocolMismatch},
      {"wrong challenge",
       [](ScriptedClient &self, ScriptedClient &) {
         self.SetChallenge(self.Challenge() + 1);
         return self.Userinfo();
       },
       kBadChallenge},
      {"another sender's challenge",
       [](ScriptedClient &self, ScriptedClient &other) {
         self.SetChallenge(other.Challenge());
         return self.Userinfo();
       },
       kBadChallenge},
      {"no challenge",
       [](ScriptedClient &self, ScriptedClient &) {
         return std::string("\\protocol\\84\\qport\\") + std::to_string(self.QPort()) + "\\name\\x";
       },
       kBadChallenge},
  };
  for (const Case &k : cases) {
    auto self = Client();
    auto other = Client();
    ASSERT_TRUE(self->GetChallengeRetrying());
    ASSERT_TRUE(other->GetChallengeRetrying());
    EXPECT_EQ(self->Connect(k.userinfo(*self, *other)), k.reply) << k.what;
  }

  // the game's refusal
  auto first = Client();
  ASSERT_TRUE(first->Join());  // slot 1: slot 0 is reserved
  EXPECT_EQ(first->ClientNum(), 1);
  server.Type("set g_password secret");
  ASSERT_FALSE(server.CvarValue("g_password").empty());
  ASSERT_TRUE(GameFrameRan(*first));
  auto refused = Client();
  ASSERT_TRUE(refused->GetChallengeRetrying());
  EXPECT_EQ(refused->Connect(refused->Userinfo()), "print\n[err_dialog]Invalid password\n");
  server.Type("set g_password \"\"");
  ASSERT_EQ(server.CvarValue("g_password"), "");
  ASSERT_TRUE(GameFrameRan(*first));

  auto second = Client();
  ASSERT_TRUE(second->Join());
  EXPECT_EQ(second->ClientNum(), 2);

  // a reserved slot needs a private password that is set and given
  auto reserved = Client();
  ASSERT_TRUE(reserved->GetChallengeRetrying());
  EXPECT_EQ(reserved->Connect(reserved->Userinfo("\\password\\")), kFull);
  server.Type("set sv_privatePassword letmein");
  ASSERT_FALSE(server.CvarValue("sv_privatePassword").empty());
  EXPECT_EQ(reserved->Connect(reserved->Userinfo("\\password\\letme")), kFull);
  EXPECT_EQ(reserved->Connect(reserved->Userinfo("\\password\\letmein")), "connectResponse");

  // the same connection again within sv_reconnectlimit is ignored
  ASSERT_TRUE(first->GetChallengeRetrying());
  EXPECT_EQ(first->Connect(first->Userinfo(), 500), "");
}

}  // namespace
