// The server's network code inside one process on a spawned map: the
// reliable ring at its limit, messages queued behind fragments, the
// acknowledgements a client message may carry, rate arithmetic, user-info
// rules, flood protection, user-command counts, frame steps, time-outs and
// pause, and the entity choice of a snapshot with server flags and portal views.
#include "core/net_scramble.h"
#include "server/sv_net_local.h"
#include "support/net_support.h"
#include "support/sv_fixture.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/mathlib.h"
#include "core/strings.h"
#include "core/vm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

class SvNetInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    svtest::Boot();
    svtest::Spawn();
    nettest::DrainLoop(NS_CLIENT);
  }
  void TearDown() override { svtest::Shutdown(); }
};

TEST_F(SvNetInProcess, AFullReliableRingDropsTheClientWithoutAdvancing) {
  client_t *cl = svtest::AddClient(0, CS_ACTIVE);
  for (int i = 1; i <= MAX_RELIABLE_COMMANDS; i++) {
    SV_QueueServerCommand(cl, va("print \"line %i\"", i));
  }
  ASSERT_EQ(cl->state, CS_ACTIVE);
  ASSERT_EQ(cl->reliableSequence, MAX_RELIABLE_COMMANDS);

  const std::string printed = svtest::Prints([&] { SV_QueueServerCommand(cl, "one too many"); });
  EXPECT_NE(printed.find("===== pending server commands =====\n"), std::string::npos);
  EXPECT_NE(printed.find("cmd   257: one too many\n"), std::string::npos);
  EXPECT_EQ(cl->state, CS_ZOMBIE);
  // the sequence names only stored slots: the oldest unacknowledged one is intact
  EXPECT_EQ(cl->reliableSequence, MAX_RELIABLE_COMMANDS);
  EXPECT_STREQ(cl->reliableCommands[1], "print \"line 1\"");
}

// A message built in byte mode with n bytes of a pattern.
struct Message {
  byte data[MAX_MSGLEN];
  msg_t msg;
  explicit Message(int n, int seed) {
    MSG_InitOOB(&msg, data, sizeof(data));
    for (int i = 0; i < n; i++) MSG_WriteByte(&msg, (i * 31 + seed) & 0xff);
  }
  std::string Bytes() const { return std::string(reinterpret_cast<const char *>(data), msg.cursize); }
};

// The client's side of the channel: joins fragments; each completed message
// is unscrambled with the text given for its sequence.
struct Receiver {
  netchan_t chan;
  Receiver() {
    netadr_t loop = {};
    loop.type = NA_LOOPBACK;
    Netchan_Setup(NS_CLIENT, &chan, loop, 0);
  }
  // sequence and payload of every message completed by the packets
  std::vector<std::pair<int, std::string>> Take(const std::vector<std::string> &packets,
                                                const std::vector<const char *> &keys, int challenge) {
    std::vector<std::pair<int, std::string>> out;
    for (const std::string &p : packets) {
      static byte buf[MAX_MSGLEN + 16];
      std::memcpy(buf, p.data(), p.size());
      msg_t msg;
      MSG_InitOOB(&msg, buf, sizeof(buf));
      msg.cursize = static_cast<int>(p.size());
      if (!Netchan_Process(&chan, &msg)) continue;
      char slot[MAX_STRING_CHARS] = {};
      Xs_strncpyz(slot, keys[std::min(out.size(), keys.size() - 1)], sizeof(slot));
      Netchan_ScrambleBytes(buf, msg.readcount + SCRAMBLE_SERVER_HEADER, msg.cursize,
                            Netchan_ServerMessageKey(buf[0], challenge), slot);
      out.emplace_back(chan.incomingSequence,
                       std::string(reinterpret_cast<const char *>(buf + msg.readcount),
                                   msg.cursize - msg.readcount));
    }
    return out;
  }
};

std::string WithEnd(const Message &m) { return m.Bytes() + std::string(1, svc_EOF); }

TEST_F(SvNetInProcess, MessagesWaitBehindFragmentsWithTheirOwnKey) {
  client_t *cl = svtest::AddClient(0, CS_ACTIVE, NA_LOOPBACK);
  cl->challenge = 0x1234;
  Message big(3000, 1);  // fragments of 1300, 1300 and 401 with the end marker
  Message small(100, 2);
  const std::string bigSent = WithEnd(big), smallSent = WithEnd(small);

  Xs_strncpyz(cl->lastClientCommandString, "first key", MAX_STRING_CHARS);
  SV_Netchan_Transmit(cl, &big.msg);
  Xs_strncpyz(cl->lastClientCommandString, "second key", MAX_STRING_CHARS);
  SV_Netchan_Transmit(cl, &small.msg);
  EXPECT_NE(cl->netchan_start_queue, nullptr) << "the small message waits";
  Xs_strncpyz(cl->lastClientCommandString, "third key", MAX_STRING_CHARS);
  std::vector<std::string> packets = nettest::DrainLoop(NS_CLIENT);
  EXPECT_EQ(packets.size(), 2u);  // two fragments, no whole message yet

  SV_Netchan_TransmitNextFragment(cl);
  EXPECT_EQ(cl->netchan_start_queue, nullptr);
  EXPECT_EQ(cl->netchan.unsentFragments, 0);
  for (const std::string &p : nettest::DrainLoop(NS_CLIENT)) packets.push_back(p);
  ASSERT_EQ(packets.size(), 4u);

  // each was scrambled with the text of the moment it was built
  Receiver rx;
  std::vector<std::pair<int, std::string>> got = rx.Take(packets, {"first key", "second key"}, 0x1234);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, 1);
  EXPECT_EQ(got[0].second, bigSent);
  EXPECT_EQ(got[1].first, 2);
  EXPECT_EQ(got[1].second, smallSent);
}

TEST_F(SvNetInProcess, AMessageWaitingForTheLastFragmentGoesRightAfterIt) {
  client_t *cl = svtest::AddClient(0, CS_ACTIVE, NA_LOOPBACK);
  cl->challenge = 0x55;
  Xs_strncpyz(cl->lastClientCommandString, "key", MAX_STRING_CHARS);
  Message big(1400, 3);  // fragments of 1300 and 101
  Message small(50, 4);
  const std::string bigSent = WithEnd(big), smallSent = WithEnd(small);
  SV_Netchan_Transmit(cl, &big.msg);
  SV_Netchan_Transmit(cl, &small.msg);  // sends the last fragment, and then itself
  EXPECT_EQ(cl->netchan_start_queue, nullptr);
  EXPECT_EQ(cl->netchan.unsentFragments, 0);
  Receiver rx;
  std::vector<std::pair<int, std::string>> got = rx.Take(nettest::DrainLoop(NS_CLIENT), {"key"}, 0x55);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].second, bigSent);
  EXPECT_EQ(got[1].first, 2);
  EXPECT_EQ(got[1].second, smallSent);
}

TEST_F(SvNetInProcess, TinyMessagesStayPlain) {
  client_t *cl = svtest::AddClient(0, CS_ACTIVE, NA_LOOPBACK);
  cl->challenge = 0x77;
  Xs_strncpyz(cl->lastClientCommandString, "key", MAX_STRING_CHARS);
  Message big(1400, 5);
  Message tiny(2, 6);  // three bytes with the end marker
  Message tinyDirect(2, 7);
  const std::string tinySent = WithEnd(tiny), directSent = WithEnd(tinyDirect);
  SV_Netchan_Transmit(cl, &big.msg);
  // waiting behind the fragments, then sent unscrambled
  SV_Netchan_Transmit(cl, &tiny.msg);
  SV_Netchan_Transmit(cl, &tinyDirect.msg);
  std::vector<std::string> packets = nettest::DrainLoop(NS_CLIENT);
  ASSERT_EQ(packets.size(), 4u);
  EXPECT_EQ(packets[2].substr(4), tinySent);
  EXPECT_EQ(packets[3].substr(4), directSent);
}

// A client message as the channel hands it over: bit-stream body from the start.
struct ClientMessage {
  byte data[MAX_MSGLEN];
  msg_t msg;
  ClientMessage(int serverId, int messageAck, int reliableAck, int commandSeq, const char *command) {
    MSG_Init(&msg, data, sizeof(data));
    MSG_WriteLong(&msg, serverId);
    MSG_WriteLong(&msg, messageAck);
    MSG_WriteLong(&msg, reliableAck);
    MSG_WriteByte(&msg, clc_clientCommand);
    MSG_WriteLong(&msg, commandSeq);
    MSG_WriteString(&msg, command);
    MSG_WriteByte(&msg, clc_EOF);
    msg.readcount = 0;
    msg.bit = 0;
  }
};

TEST_F(SvNetInProcess, AcknowledgementsOutsideWhatWasSentAreIgnored) {
  struct Case {
    const char *what;
    int messageAck, reliableAck;
    bool applied;
    int reliableAckAfter;
  };
  const Case cases[] = {
      {"in range", 9, 5, true, 5},
      {"message not sent yet", 10, 5, false, 2},
      {"message far ahead", 100000, 5, false, 2},
      {"negative message", -1, 5, false, 2},
      {"command not queued yet", 9, 6, false, 2},
      {"command far behind", 9, -300, false, 5},
  };
  for (const Case &c : cases) {
    client_t *cl = svtest::AddClient(0, CS_ACTIVE, NA_IP, "\\name\\before");
    cl->netchan.outgoingSequence = 10;
    for (int i = 0; i < 5; i++) SV_QueueServerCommand(cl, "print \"x\"");
    cl->reliableAcknowledge = 2;
    ClientMessage m(sv.serverId, c.messageAck, c.reliableAck, 1, "userinfo \\name\\after");
    svtest::Prints([&] { SV_ParseClientMessage(cl, &m.msg); });
    EXPECT_EQ(cl->lastClientCommand, c.applied ? 1 : 0) << c.what;
    EXPECT_STREQ(cl->name, c.applied ? "after" : "before") << c.what;
    EXPECT_EQ(cl->reliableAcknowledge, c.reliableAckAfter) << c.what;
  }
}

TEST_F(SvNetInProcess, LostClientCommandsDropTheClient) {
  const struct {
    int seq;
    const char *line;
  } cases[] = {
      {3, "Client player lost 4 clientCommands\n"},
      {INT_MAX, "Client player lost 2147483648 clientCommands\n"},  // no overflow
  };
  for (const auto &c : cases) {
    client_t *cl = svtest::AddClient(0, CS_ACTIVE);
    cl->netchan.outgoingSequence = 10;
    ClientMessage m(sv.serverId, 9, 0, c.seq, "say skipped two");
    const std::string printed = svtest::Prints([&] { SV_ParseClientMessage(cl, &m.msg); });
    EXPECT_NE(printed.find(c.line), std::string::npos) << printed;
    EXPECT_EQ(cl->state, CS_ZOMBIE);
  }
}

// One address asking from ever new ports takes the place of the table's
// oldest entries only until it holds its share; then it recycles its own.
TEST_F(SvNetInProcess, AChallengeFloodFromOneAddressRecyclesItsOwnEntries) {
  std::memset(svs.challenges, 0, sizeof(svs.challenges));
  const int start = svs.time;
  auto at = [](int n, uint16_t port) { return nettest::IpAdr(10, 0, n >> 8, n & 255, port); };
  auto holds = [](netadr_t adr) {
    int n = 0;
    for (const challenge_t &c : svs.challenges) n += NET_CompareBaseAdr(adr, c.adr);
    return n;
  };
  // a table of different senders, one entry each; the player's is not among the oldest
  const int playerIndex = 100;
  for (int i = 0; i < MAX_CHALLENGES; i++) {
    svs.time = start + i;
    SV_ChallengeEntry(at(i, 27960));
  }
  const netadr_t player = at(playerIndex, 27960);
  challenge_t *playerEntry = SV_ChallengeEntry(player);
  EXPECT_EQ(playerEntry->time, start + playerIndex);  // asked again: the same entry
  const int playerChallenge = playerEntry->challenge;

  const netadr_t flooder = at(4000, 0);
  for (int port = 1; port <= 2000; port++) {
    svs.time = start + MAX_CHALLENGES + port;
    netadr_t from = flooder;
    from.port = static_cast<uint16_t>(port);
    SV_ChallengeEntry(from);
  }
  EXPECT_EQ(holds(flooder), MAX_CHALLENGES_PER_ADDRESS);
  EXPECT_TRUE(NET_CompareAdr(playerEntry->adr, player));
  EXPECT_EQ(playerEntry->challenge, playerChallenge);
  // what it pushed out were the table's oldest, and only as many as its share
  for (int i = 0; i < 2 * MAX_CHALLENGES_PER_ADDRESS; i++) {
    EXPECT_EQ(holds(at(i, 27960)), i < MAX_CHALLENGES_PER_ADDRESS ? 0 : 1) << i;
  }

  // any other sender still takes the oldest entry of the table
  svs.time++;
  SV_ChallengeEntry(at(5000, 1));
  EXPECT_EQ(holds(at(MAX_CHALLENGES_PER_ADDRESS, 27960)), 0);
  EXPECT_EQ(holds(flooder), MAX_CHALLENGES_PER_ADDRESS);
  svs.time = start;
}

// Challenge numbers are non-negative, unrelated from entry to entry (a
// repeated sender included), and kept while the entry is asked again.
TEST_F(SvNetInProcess, ChallengeNumbersDifferPerEntry) {
  std::memset(svs.challenges, 0, sizeof(svs.challenges));
  const int start = svs.time;
  std::vector<int> values;
  for (int i = 0; i < MAX_CHALLENGES; i++) {
    svs.time = start + i;
    // a quarter of the entries come from one address on ever new ports
    const netadr_t from = i % 4 ? nettest::IpAdr(10, 1, i >> 8, i & 255, 27960)
                                : nettest::IpAdr(10, 2, 0, 1, static_cast<uint16_t>(i + 1));
    const challenge_t *c = SV_ChallengeEntry(from);
    EXPECT_GE(c->challenge, 0);
    EXPECT_EQ(SV_ChallengeEntry(from)->challenge, c->challenge) << i;
    values.push_back(c->challenge);
  }
  std::sort(values.begin(), values.end());
  const long distinct = std::unique(values.begin(), values.end()) - values.begin();
  EXPECT_GE(distinct, MAX_CHALLENGES - 4);  // 31-bit values: a collision is rare, four never
  svs.time = start;
}

// Only the exact word "connect" marks a Huffman-coded user info; the command
// itself is matched in any case.
TEST_F(SvNetInProcess, UppercaseConnectIsReadAsPlainText) {
  static byte buf[MAX_MSGLEN];
  const char text[] = "\xff\xff\xff\xff" "CONNECT \"\\protocol\\84\\qport\\7\\name\\up\"";
  std::memcpy(buf, text, sizeof(text));
  msg_t msg;
  MSG_InitOOB(&msg, buf, sizeof(buf));
  msg.cursize = static_cast<int>(sizeof(text)) - 1;
  svtest::Prints([&] { SV_PacketEvent(nettest::LoopbackAdr(), &msg); });
  const std::vector<std::string> replies = nettest::DrainLoop(NS_CLIENT);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].substr(4), "connectResponse");
  EXPECT_STREQ(svs.clients[0].name, "up");
}

TEST_F(SvNetInProcess, RateDelay) {
  client_t *cl = svtest::AddClient(0, CS_ACTIVE);
  struct Case {
    int rate;
    const char *maxRate;
    int size;
    int msec;
  };
  const Case cases[] = {
      {25000, "0", 100, 5},     // (100 + 48) * 1000 / 25000
      {25000, "0", 5000, 61},   // sizes count up to 1500 bytes
      {25000, "500", 100, 148},  // sv_maxRate below 1000 becomes 1000
      {0, "0", 100, 29},        // a slot without a rate gets the default 5000
  };
  for (const Case &c : cases) {
    cl->rate = c.rate;
    Cvar_Set2("sv_maxRate", c.maxRate, 1);
    EXPECT_EQ(SV_RateDelayMsec(cl, c.size), c.msec) << c.rate << " " << c.maxRate << " " << c.size;
    if (!strcmp(c.maxRate, "500")) {
      EXPECT_EQ(Cvar_IntegerValue("sv_maxRate"), 1000);
    }
  }
  Cvar_Set2("sv_maxRate", "0", 1);
}

TEST_F(SvNetInProcess, UserinfoRules) {
  struct Case {
    const char *userinfo;
    int lanForceRate;
    int rate, snapshotMsec;
    const char *handicap;
    int wantsWww;
  };
  const Case cases[] = {
      {"\\name\\a", 0, 5000, 50, "", 0},
      {"\\rate\\500\\snaps\\100", 0, 1000, 33, "", 0},
      {"\\rate\\250000\\snaps\\0", 0, 90000, 1000, "", 0},
      {"\\rate\\25000\\snaps\\-5", 0, 25000, 1000, "", 0},
      {"\\rate\\25000", 1, 99999, 50, "", 0},  // 127.0.0.x is a LAN address
      {"\\handicap\\-100\\snaps\\20", 0, 5000, 50, "0", 0},
      {"\\handicap\\-99", 0, 5000, 50, "-99", 0},
      {"\\handicap\\100", 0, 5000, 50, "100", 0},
      {"\\handicap\\101", 0, 5000, 50, "0", 0},
      {"\\handicap\\00050", 0, 5000, 50, "0", 0},  // longer than 4 characters
      {"\\cl_wwwDownload\\1", 0, 5000, 50, "", 1},
      {"\\cl_wwwDownload\\0", 0, 5000, 50, "", 0},
  };
  for (const Case &c : cases) {
    Cvar_Set2("sv_lanForceRate", c.lanForceRate ? "1" : "0", 1);
    client_t *cl = svtest::AddClient(0, CS_ACTIVE, NA_IP, c.userinfo);
    SV_ApplyUserinfo(cl);
    EXPECT_EQ(cl->rate, c.rate) << c.userinfo;
    EXPECT_EQ(cl->snapshotMsec, c.snapshotMsec) << c.userinfo;
    EXPECT_STREQ(Info_ValueForKey(cl->userinfo, "handicap"), c.handicap) << c.userinfo;
    EXPECT_EQ(cl->wantsWwwDownload, c.wantsWww) << c.userinfo;
    EXPECT_STREQ(Info_ValueForKey(cl->userinfo, "ip"), NET_AdrToString(cl->netchan.remoteAddress));
  }
  Cvar_Set2("sv_lanForceRate", "1", 1);
}

// A client packet of this map: header, then what fill writes.
struct ClientPacket {
  byte data[MAX_MSGLEN];
  msg_t msg;
  ClientPacket(client_t *cl, const std::function<void(msg_t *)> &fill) {
    MSG_Init(&msg, data, sizeof(data));
    MSG_WriteLong(&msg, sv.serverId);
    MSG_WriteLong(&msg, cl->netchan.outgoingSequence - 1);
    MSG_WriteLong(&msg, cl->reliableAcknowledge);
    fill(&msg);
    MSG_WriteByte(&msg, clc_EOF);
    msg.readcount = 0;
    msg.bit = 0;
  }
};

// A client the stand-in game knows, in the given state.
client_t *GameClient(clientState_t state) {
  client_t *cl = svtest::AddClient(0, state);
  cl->netchan.outgoingSequence = 10;
  EXPECT_EQ(VM_CallWord(gvm, GAME_CLIENT_CONNECT, 0, 1, 0), 0);
  if (state == CS_ACTIVE) {
    cl->gentity = SV_GentityNum(0);
    VM_Call(gvm, GAME_CLIENT_BEGIN, 0);
  }
  return cl;
}

TEST_F(SvNetInProcess, FloodableCommandsWaitTheirTurn) {
  client_t *cl = GameClient(CS_ACTIVE);
  Cvar_Set2("sv_floodProtect", "1", 1);
  svtest::AcknowledgeCommands(cl);
  const struct {
    int after;  // ms since the first command
    const char *command;
    bool reachesGame;
  } cases[] = {
      {0, "hello", true},    {500, "hello", false}, {500, "score", true},
      {500, "teamx", true},  {500, "FORCETAPOUT", true}, {799, "hello", false},
      {800, "hello", true},
  };
  const int start = svs.time;
  int seq = 0;
  for (const auto &c : cases) {
    svs.time = start + c.after;
    ClientPacket p(cl, [&](msg_t *m) {
      MSG_WriteByte(m, clc_clientCommand);
      MSG_WriteLong(m, ++seq);
      MSG_WriteString(m, c.command);
    });
    svtest::Prints([&] { SV_ParseClientMessage(cl, &p.msg); });
    const std::vector<std::string> replies = svtest::PendingCommands(cl);
    EXPECT_EQ(replies.size(), c.reachesGame ? 1u : 0u) << c.after << " " << c.command;
    EXPECT_EQ(cl->lastClientCommand, seq);
    svtest::AcknowledgeCommands(cl);
  }
  svs.time = start;
}

TEST_F(SvNetInProcess, UserCommandsInOnePacket) {
  client_t *cl = GameClient(CS_PRIMED);
  auto send = [&](const std::vector<int> &times, int count) {
    const int key = sv.checksumFeed ^ (cl->netchan.outgoingSequence - 1) ^
                    static_cast<int>(Com_StringHash(
                        cl->reliableCommands[cl->reliableAcknowledge & (MAX_RELIABLE_COMMANDS - 1)], 32));
    ClientPacket p(cl, [&](msg_t *m) {
      MSG_WriteByte(m, clc_moveNoDelta);
      MSG_WriteByte(m, count);
      usercmd_t from = {}, to = {};
      for (int t : times) {
        to.serverTime = t;
        MSG_WriteDeltaUsercmdKey(m, key, &from, &to);
        from = to;
      }
    });
    return svtest::Prints([&] { SV_ParseClientMessage(cl, &p.msg); });
  };

  EXPECT_NE(send({}, 0).find("cmdCount < 1\n"), std::string::npos);
  svs.time += 1000;  // warnings of one client come once a second
  EXPECT_NE(send(std::vector<int>(33, 5), 33).find("cmdCount > MAX_PACKET_USERCMDS\n"), std::string::npos);
  svs.time -= 1000;
  EXPECT_EQ(cl->state, CS_PRIMED);

  send({10}, 1);
  ASSERT_EQ(cl->state, CS_ACTIVE);
  EXPECT_EQ(cl->lastUsercmd.serverTime, 10);
  // times not newer than the last one run are skipped
  send({5, 110, 110, 120}, 4);
  EXPECT_EQ(cl->lastUsercmd.serverTime, 120);
  send({90}, 1);
  EXPECT_EQ(cl->lastUsercmd.serverTime, 120);
}

TEST_F(SvNetInProcess, WarningsOfOneClientComeOnceASecondWithACount) {
  client_t *noisy = svtest::AddClient(0, CS_ACTIVE);
  client_t *other = svtest::AddClient(1, CS_ACTIVE);
  const struct {
    int after;  // ms since the first warning
    client_t *cl;
    const char *printed;
  } cases[] = {
      {0, noisy, "WARNING: a\n"},
      {500, noisy, ""},
      {500, other, "WARNING: a\n"},  // each client its own second
      {999, noisy, ""},
      {1000, noisy, "WARNING: a (2 more left out)\n"},
      {2100, noisy, "WARNING: a\n"},
  };
  const int start = svs.time;
  for (const auto &c : cases) {
    svs.time = start + c.after;
    EXPECT_EQ(svtest::Prints([&] { SV_ClientWarning(c.cl, "WARNING: %c\n", 'a'); }), c.printed) << c.after;
  }
  svs.time = start;
}

TEST_F(SvNetInProcess, FrameSteps) {
  const int start = svs.time;
  sv.timeResidual = 0;
  Cvar_Set2("sv_fps", "20", 1);
  const struct {
    int msec, time, residual;
  } steps[] = {{30, 0, 30}, {30, 50, 10}, {30, 50, 40}, {60, 150, 0}};
  for (const auto &s : steps) {
    svtest::Prints([&] { SV_Frame(s.msec); });
    EXPECT_EQ(svs.time - start, s.time) << s.msec;
    EXPECT_EQ(sv.timeResidual, s.residual) << s.msec;
  }

  Cvar_Set2("sv_fps", "0", 1);
  svtest::Prints([&] { SV_Frame(100); });
  EXPECT_EQ(Cvar_IntegerValue("sv_fps"), 10);
  EXPECT_EQ(svs.time - start, 250);
  Cvar_Set2("sv_fps", "20", 1);
}

TEST_F(SvNetInProcess, SilentClientsTimeOutOnTheSixthFrame) {
  Cvar_Set2("sv_timeout", "1", 1);
  client_t *cl = svtest::AddClient(0, CS_CONNECTED);
  cl->lastPacketTime = svs.time - 1001;
  for (int frame = 1; frame <= 5; frame++) {
    svtest::Prints([] { SV_Frame(0); });
    EXPECT_EQ(cl->state, CS_CONNECTED) << frame;
  }
  svtest::Prints([] { SV_Frame(0); });
  EXPECT_EQ(cl->state, CS_ZOMBIE);
  Cvar_Set2("sv_timeout", "240", 1);
}

TEST_F(SvNetInProcess, APausedListenServerStandsStill) {
  Cvar_ForceSet("cl_paused", "1");
  svtest::AddClient(0, CS_ACTIVE, NA_LOOPBACK);
  const int start = svs.time;
  svtest::Prints([] { SV_Frame(100); });
  EXPECT_EQ(svs.time, start);
  EXPECT_EQ(Cvar_IntegerValue("sv_paused"), 1);

  svtest::AddClient(1, CS_CONNECTED);
  svtest::Prints([] { SV_Frame(100); });
  EXPECT_GT(svs.time, start);
  EXPECT_EQ(Cvar_IntegerValue("sv_paused"), 0);
  Cvar_ForceSet("cl_paused", "0");
}

// ------------------------------------------------------------ snapshots

// Entities of our own in place of the game's, in the map's two rooms: A
// (x 0..512, area 0, cluster 0) and B (x 576..1088, area 1, cluster 1).
class SnapshotChoice : public SvNetInProcess {
 protected:
  enum { PLAYERS = 2, ENTITIES = 80 };

  void SetUp() override {
    SvNetInProcess::SetUp();
    savedEntities = sv.gentities;
    savedEntitySize = sv.gentitySize;
    savedNumEntities = sv.num_entities;
    savedClients = sv.gameClients;
    savedClientSize = sv.gameClientSize;
    std::memset(ents, 0, sizeof(ents));
    std::memset(states, 0, sizeof(states));
    sv.gentities = ents;
    sv.gentitySize = sizeof(sharedEntity_t);
    sv.num_entities = ENTITIES;
    sv.gameClients = states;
    sv.gameClientSize = sizeof(playerState_t);
    for (int i = 0; i < PLAYERS; i++) {
      client_t *cl = svtest::AddClient(i, CS_ACTIVE);
      cl->gentity = &ents[i];
      states[i].clientNum = i;
      states[i].origin[0] = 256;
      states[i].origin[1] = 100 + 200 * i;
      states[i].origin[2] = 24;
      states[i].viewheight = 26;
      Place(i, states[i].origin);
    }
  }
  void TearDown() override {
    for (int i = 0; i < ENTITIES; i++) {
      if (ents[i].r.linked) SV_UnlinkEntity(&ents[i]);
    }
    sv.gentities = savedEntities;
    sv.gentitySize = savedEntitySize;
    sv.num_entities = savedNumEntities;
    sv.gameClients = savedClients;
    sv.gameClientSize = savedClientSize;
    SvNetInProcess::TearDown();
  }

  sharedEntity_t *Place(int n, const vector3_t at, int flags = 0) {
    sharedEntity_t *e = &ents[n];
    e->s.number = n;
    for (int i = 0; i < 3; i++) {
      e->r.currentOrigin[i] = at[i];
      e->s.pos.trBase[i] = at[i];
      e->r.mins[i] = -8;
      e->r.maxs[i] = 8;
    }
    e->r.serverFlags = flags;
    e->r.ownerNum = ENTITYNUM_NONE;
    SV_LinkEntity(e);
    return e;
  }

  // Entity numbers in the snapshot built for client num, and its area bytes.
  std::vector<int> Build(int num, std::vector<byte> *areas = nullptr) {
    client_t *cl = &svs.clients[num];
    SV_BuildClientSnapshot(cl);
    const clientSnapshot_t *frame = &cl->frames[cl->netchan.outgoingSequence & PACKET_MASK];
    std::vector<int> out;
    for (int i = 0; i < frame->num_entities; i++) {
      out.push_back(svs.snapshotEntities[(frame->first_entity + i) % svs.numSnapshotEntities].number);
    }
    if (areas) areas->assign(frame->areabits, frame->areabits + frame->areabytes);
    return out;
  }

  sharedEntity_t *savedEntities;
  int savedEntitySize, savedNumEntities;
  playerState_t *savedClients;
  int savedClientSize;
  sharedEntity_t ents[ENTITIES];
  playerState_t states[PLAYERS];
};

const vector3_t kRoomA = {128, 256, 64};
const vector3_t kRoomA2 = {192, 300, 64};
const vector3_t kRoomB = {832, 256, 64};
const vector3_t kRoomB2 = {900, 300, 64};

TEST_F(SnapshotChoice, AreasAndServerFlags) {
  Place(10, kRoomA);
  Place(11, kRoomB);
  Place(12, kRoomA, SVF_NEVER_SENT);
  Place(13, kRoomB, SVF_ALWAYS_SENT);
  Place(14, kRoomA, SVF_SINGLECLIENT_ONLY)->r.singleClient = 1;
  Place(15, kRoomA, SVF_NOT_SINGLECLIENT)->r.singleClient = 1;
  EXPECT_EQ(Build(0), (std::vector<int>{1, 10, 13, 15}));
  EXPECT_EQ(Build(1), (std::vector<int>{0, 10, 13, 14}));
}

TEST_F(SnapshotChoice, VisDummiesSendWhatTheyName) {
  Place(20, kRoomB);                                     // seen only through the dummies
  Place(21, kRoomA, SVF_VISDUMMY)->s.otherEntityNum = 20;
  Place(22, kRoomA2, SVF_VISDUMMY)->s.otherEntityNum = 20;
  Place(23, kRoomA, SVF_VISDUMMY)->s.otherEntityNum = 5000;  // no such entity
  Place(24, kRoomA, SVF_VISDUMMY)->s.otherEntityNum = -3;
  Place(25, kRoomA, SVF_VISDUMMY_MULTIPLE);
  Place(26, kRoomB)->s.otherEntityNum = 25;
  Place(27, kRoomB2)->s.otherEntityNum = 25;
  EXPECT_EQ(Build(0), (std::vector<int>{1, 20, 26, 27}));
}

TEST_F(SnapshotChoice, PortalViewsAddTheirAreas) {
  std::vector<byte> areas;
  Place(30, kRoomB);
  EXPECT_EQ(Build(0, &areas), (std::vector<int>{1}));
  ASSERT_FALSE(areas.empty());
  EXPECT_EQ(areas[0] & 3, 2) << "area 1 hidden, area 0 seen";

  // a portal in room A looking into room B
  sharedEntity_t *portal = Place(31, kRoomA, SVF_SEES_FROM_ORIGIN2);
  Vec3_Copy(kRoomB2, portal->s.origin2);
  EXPECT_EQ(Build(0, &areas), (std::vector<int>{1, 30, 31}));
  EXPECT_EQ(areas[0] & 3, 0) << "both areas seen";
  SV_UnlinkEntity(portal);

  // a client that also sees from its own second point, without looping
  ents[0].r.serverFlags = SVF_CLIENT_SEES_FROM_ORIGIN2;
  Vec3_Copy(kRoomB2, ents[0].s.origin2);
  EXPECT_EQ(Build(0, &areas), (std::vector<int>{1, 30}));
  EXPECT_EQ(areas[0] & 3, 0);
}

// The game module while it lives: a stand-in with only an entry point; the
// one before it comes back at its end, also when a test ends early.
class StandInGame {
 public:
  explicit StandInGame(vmMain_t entry) : saved_(gvm) {
    vm_.entryPoint = entry;
    gvm = &vm_;
  }
  ~StandInGame() { gvm = saved_; }
  StandInGame(const StandInGame &) = delete;
  StandInGame &operator=(const StandInGame &) = delete;

 private:
  vm_t vm_ = {};
  vm_t *saved_;
};

// Builds of one send round share one look at the entities, and take a new
// one once the game has run: a snapshot callback that links and unlinks an
// entity the walk has not reached yet.
sharedEntity_t *toggledByGame;
intptr_t ToggleOnSnapshotCallback(intptr_t command, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                  intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                  intptr_t, intptr_t, intptr_t) {
  if (command != GAME_SNAPSHOT_CALLBACK) return 0;
  if (toggledByGame->r.linked) {
    SV_UnlinkEntity(toggledByGame);
  } else {
    SV_LinkEntity(toggledByGame);
  }
  return 1;
}

TEST_F(SnapshotChoice, SendRoundsFollowTheGame) {
  const StandInGame game(ToggleOnSnapshotCallback);
  Place(10, kRoomA)->r.snapshotCallback = 1;
  toggledByGame = Place(11, kRoomA);
  Place(12, kRoomA2);
  SV_BeginSnapshotRound();
  EXPECT_EQ(Build(0), (std::vector<int>{1, 10, 12}));
  EXPECT_EQ(Build(1), (std::vector<int>{0, 10, 11, 12}));
  EXPECT_EQ(Build(0), (std::vector<int>{1, 10, 12}));
  SV_EndSnapshotRound();
}

// An error out of the send loop ends its round: later builds outside a round
// each look at the entities afresh.
intptr_t FailOnSnapshotCallback(intptr_t command, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                intptr_t, intptr_t, intptr_t) {
  if (command != GAME_SNAPSHOT_CALLBACK) return 0;
  static bool failed;
  if (!failed) {
    failed = true;
    throw comError_t(ERRK_DROP);
  }
  return 1;
}

TEST_F(SnapshotChoice, AnErrorInASendRoundEndsIt) {
  const StandInGame game(FailOnSnapshotCallback);
  Place(10, kRoomA)->r.snapshotCallback = 1;
  svs.clients[0].nextSnapshotTime = 0;
  svs.clients[1].nextSnapshotTime = INT_MAX;
  EXPECT_THROW(SV_SendClientMessages(), comError_t);
  EXPECT_EQ(Build(0), (std::vector<int>{1, 10}));
  Place(11, kRoomA);
  EXPECT_EQ(Build(0), (std::vector<int>{1, 10, 11}));
}

// The snapshot message read back field by field: header, player state, the
// entity walk against the acknowledged frame, the end marker and padding.
TEST_F(SnapshotChoice, SnapshotMessageLayout) {
  struct Read {
    int deltaNum = -1, flags = -1, clientNum = -1, nops = 0;
    std::vector<int> numbers;  // in message order; removals negated
    bool clean = false;        // nothing but the padding after the marker
  };
  static byte data[MAX_MSGLEN];
  auto writeAndRead = [&](client_t *cl, const clientSnapshot_t *base) {
    msg_t msg;
    MSG_Init(&msg, data, sizeof(data));
    SV_WriteSnapshot(cl, &msg);
    msg.readcount = 0;
    msg.bit = 0;
    Read r;
    if (MSG_ReadByte(&msg) != svc_snapshot || MSG_ReadLong(&msg) != svs.time) return r;
    r.deltaNum = MSG_ReadByte(&msg);
    r.flags = MSG_ReadByte(&msg);
    byte areas[MAX_MAP_AREA_BYTES];
    const int areabytes = MSG_ReadByte(&msg);
    if (areabytes > MAX_MAP_AREA_BYTES) return r;
    MSG_ReadData(&msg, areas, areabytes);
    playerState_t ps;
    MSG_ReadDeltaPlayerstate(&msg, base ? &base->ps : nullptr, &ps);
    r.clientNum = ps.clientNum;
    for (int guard = 0; guard < MAX_GENTITIES; guard++) {
      const int n = MSG_ReadBits(&msg, GENTITYNUM_BITS);
      if (n == ENTNUM_NONE) break;
      const entityState_t *from = &sv.svEntities[n].baseline;
      for (int i = 0; base && i < base->num_entities; i++) {
        const entityState_t *old = &svs.snapshotEntities[(base->first_entity + i) % svs.numSnapshotEntities];
        if (old->number == n) from = old;
      }
      entityState_t to;
      MSG_ReadDeltaEntity(&msg, from, &to, n);
      r.numbers.push_back(to.number == ENTNUM_NONE ? -n : n);
    }
    while (msg.readcount < msg.cursize && MSG_ReadByte(&msg) == svc_nop) r.nops++;
    r.clean = msg.readcount == msg.cursize && !msg.overflowed;
    return r;
  };

  Cvar_Set2("sv_padPackets", "3", 1);
  Place(10, kRoomA);
  Place(11, kRoomA2);
  client_t *cl = &svs.clients[0];
  cl->netchan.outgoingSequence = 40;
  cl->deltaMessage = -1;
  cl->rateDelayed = 1;
  SV_BuildClientSnapshot(cl);
  Read first = writeAndRead(cl, nullptr);
  EXPECT_EQ(first.deltaNum, 0);
  EXPECT_EQ(first.flags, svs.snapFlagServerBit | SNAPF_RATE_DELAYED);
  EXPECT_EQ(first.clientNum, 0);
  EXPECT_EQ(first.numbers, (std::vector<int>{1, 10, 11}));
  EXPECT_EQ(first.nops, 3);
  EXPECT_TRUE(first.clean);

  // the next one against it: a moved entity, a removed one, the rest unchanged
  ents[10].s.pos.trBase[0] += 16;
  SV_UnlinkEntity(&ents[11]);
  cl->netchan.outgoingSequence = 41;
  cl->deltaMessage = 40;
  cl->rateDelayed = 0;
  SV_BuildClientSnapshot(cl);
  Read second = writeAndRead(cl, &cl->frames[40 & PACKET_MASK]);
  EXPECT_EQ(second.deltaNum, 1);
  EXPECT_EQ(second.flags, svs.snapFlagServerBit);
  EXPECT_EQ(second.numbers, (std::vector<int>{10, -11}));
  EXPECT_TRUE(second.clean);

  // an acknowledgement 29 messages old, or a client not yet in the game: no base
  cl->netchan.outgoingSequence = 69;
  SV_BuildClientSnapshot(cl);
  Read stale = writeAndRead(cl, nullptr);
  EXPECT_EQ(stale.deltaNum, 0);
  EXPECT_EQ(stale.numbers, (std::vector<int>{1, 10}));
  cl->netchan.outgoingSequence = 42;
  cl->state = CS_PRIMED;
  Read primed = writeAndRead(cl, nullptr);
  EXPECT_EQ(primed.deltaNum, 0);
  EXPECT_EQ(primed.flags, svs.snapFlagServerBit | SNAPF_NOT_ACTIVE);
  cl->state = CS_ACTIVE;
  Cvar_Set2("sv_padPackets", "0", 1);
}

}  // namespace
