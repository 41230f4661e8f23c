// Network channel: packet layout, sequencing, fragments, refusals, and two
// channels talking through a fault injector.
#include "support/core_text_support.h"
#include "support/net_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

using nettest::DrainLoop;
using nettest::LoopbackAdr;
using nettest::SetCvar;

namespace {

// Drives two channels, one for each end of a connection, and looks at the raw packets between
// them. SendWhole transmits a message and drains the loopback queue into byte strings; Process
// hands such a string to the receiving channel and reports the result. Since packets pass through
// the test as plain strings, they can be checked, built by hand, left out, cut or reordered on the
// way. Both channels are shared by the whole file, so set-up starts them afresh and empties the
// queues. Client packets carry a qport after the sequence and server packets do not.
const int kQport = 0x1234;  // the net_qport default the support code registers

netchan_t clientChan;  // client's channel to the server
netchan_t serverChan;  // server's channel to the client

class Netchan : public ::testing::Test {
 protected:
  void SetUp() override {
    nettest::InitCore();
    Sys_SetClock(coretest::SpacedClock);
    for (const char *name : {"cl_packetloss", "cl_packetdelay", "sv_packetloss", "sv_packetdelay"}) {
      Cvar_Get(name, "0", 0);
      SetCvar(name, "0");
    }
    SetCvar("showpackets", "0");
    SetCvar("showdrop", "0");
    DrainLoop(NS_CLIENT);
    DrainLoop(NS_SERVER);
    // Setup starts a channel with 1 as the next sequence to send and 0 as the last one received;
    // the numbers expected in the tests count on this.
    Netchan_Setup(NS_CLIENT, &clientChan, LoopbackAdr(), kQport);
    Netchan_Setup(NS_SERVER, &serverChan, LoopbackAdr(), kQport);
  }
  void TearDown() override {
    Sys_SetClock(nullptr);
    DrainLoop(NS_CLIENT);
    DrainLoop(NS_SERVER);
  }
};

netsrc_t Peer(const netchan_t *chan) { return chan->sock == NS_CLIENT ? NS_SERVER : NS_CLIENT; }

// Sends one whole message, fragments included; returns its packets in order.
std::vector<std::string> SendWhole(netchan_t *chan, const std::string &data) {
  std::vector<std::string> packets;
  Netchan_Transmit(chan, static_cast<int>(data.size()), reinterpret_cast<const byte *>(data.data()));
  for (;;) {
    std::vector<std::string> got = DrainLoop(Peer(chan));
    packets.insert(packets.end(), got.begin(), got.end());
    // The queue is emptied before this check, so the last fragment is collected too. Transmit
    // sends just the first fragment of a long message, and unsentFragments stays set until the
    // closing one is out.
    if (!chan->unsentFragments) break;
    Netchan_TransmitNextFragment(chan);
  }
  return packets;
}

struct Received {
  int accepted;
  std::string payload;  // from the read position on
  int readcount;
};

byte rxBuffer[MAX_MSGLEN + 16];

// Copies a raw packet into rxBuffer and runs it through Netchan_Process as if just received.
// maxsize is only what the channel is told: a smaller value tests its limit while the real buffer
// still holds the packet. When fragments complete a message, the channel writes it over the packet
// in rxBuffer, so the payload is read from there and not from the argument. A refused packet gives
// an empty payload.
Received Process(netchan_t *chan, const std::string &packet, int maxsize = sizeof(rxBuffer)) {
  msg_t msg;
  MSG_InitOOB(&msg, rxBuffer, maxsize);
  std::memcpy(rxBuffer, packet.data(), packet.size());
  msg.cursize = static_cast<int>(packet.size());
  Received r;
  r.accepted = Netchan_Process(chan, &msg);
  r.readcount = msg.readcount;
  if (r.accepted) {
    r.payload.assign(reinterpret_cast<char *>(rxBuffer) + msg.readcount, msg.cursize - msg.readcount);
  }
  return r;
}

std::string Pattern(int length, int seed) {
  std::string s(length, '\0');
  // The last term keeps the pattern from repeating every 256 bytes: with it s[256] is one more
  // than s[0], without it they would be equal. Misplaced or repeated fragments therefore show up
  // in a comparison.
  for (int i = 0; i < length; i++) s[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 8)) & 0xff);
  return s;
}

int32_t Le32(const std::string &p, int at) {
  // Going through byte first keeps a negative char from filling the higher bits with ones. The
  // result is signed, so the check for FRAGMENT_BIT compares it as unsigned.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<byte>(p[at])) |
                              static_cast<uint32_t>(static_cast<byte>(p[at + 1])) << 8 |
                              static_cast<uint32_t>(static_cast<byte>(p[at + 2])) << 16 |
                              static_cast<uint32_t>(static_cast<byte>(p[at + 3])) << 24);
}
int Le16(const std::string &p, int at) {
  return static_cast<int16_t>(static_cast<byte>(p[at]) | static_cast<byte>(p[at + 1]) << 8);
}

std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; i++) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// A hand-built packet as the client would send it (with qport).
std::string ClientPacket(uint32_t seq, const std::string &payload) {
  return Le(seq, 4) + Le(kQport, 2) + payload;
}
std::string ClientFragment(uint32_t seq, int start, int length, const std::string &payload) {
  // The header takes ten bytes: four for the sequence, then two each for qport, start and length.
  // length is passed apart from the payload so that a test can make the two disagree.
  return Le(seq | FRAGMENT_BIT, 4) + Le(kQport, 2) + Le(start, 2) + Le(length, 2) + payload;
}

TEST_F(Netchan, PacketLayoutAndReassembly) {
  struct {
    int length;
    // A fragment of 1300 bytes means that more follow, and a shorter one ends the message. That is
    // why 1300 bytes need an empty second fragment, while 1299 still go as a plain packet.
    std::vector<int> fragments;  // empty: one plain packet
  } cases[] = {
      {0, {}},
      {1, {}},
      {1299, {}},
      {1300, {1300, 0}},
      {2600, {1300, 1300, 0}},
      {2700, {1300, 1300, 100}},
      {MAX_MSGLEN, {}},
  };
  cases[6].fragments.assign(25, 1300);
  cases[6].fragments.push_back(MAX_MSGLEN - 25 * 1300);

  for (netchan_t *from : {&clientChan, &serverChan}) {
    netchan_t *to = from == &clientChan ? &serverChan : &clientChan;
    const int qportBytes = from->sock == NS_CLIENT ? 2 : 0;
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << (from->sock == NS_CLIENT ? "client " : "server ") << c.length);
      const std::string data = Pattern(c.length, c.length);
      const int seq = from->outgoingSequence;
      std::vector<std::string> packets = SendWhole(from, data);
      EXPECT_EQ(from->outgoingSequence, seq + 1);
      EXPECT_EQ(from->unsentFragments, 0);

      if (c.fragments.empty()) {
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].size(), static_cast<size_t>(4 + qportBytes + c.length));
        EXPECT_EQ(Le32(packets[0], 0), seq);
        if (qportBytes) {
          EXPECT_EQ(Le16(packets[0], 4), kQport);
        }
        Received r = Process(to, packets[0]);
        ASSERT_EQ(r.accepted, 1);
        EXPECT_EQ(r.readcount, 4 + (to->sock == NS_SERVER ? 2 : 0));
        EXPECT_TRUE(r.payload == data);
        continue;
      }

      ASSERT_EQ(packets.size(), c.fragments.size());
      int start = 0;
      for (size_t i = 0; i < packets.size(); i++) {
        const std::string &p = packets[i];
        const int hdr = 4 + qportBytes;
        EXPECT_EQ(static_cast<uint32_t>(Le32(p, 0)), static_cast<uint32_t>(seq) | FRAGMENT_BIT);
        EXPECT_EQ(Le16(p, hdr), start);
        EXPECT_EQ(Le16(p, hdr + 2), c.fragments[i]);
        EXPECT_EQ(p.size(), static_cast<size_t>(hdr + 4 + c.fragments[i]));
        start += c.fragments[i];

        Received r = Process(to, p);
        if (i + 1 < packets.size()) {
          EXPECT_EQ(r.accepted, 0);
          continue;
        }
        ASSERT_EQ(r.accepted, 1);
        EXPECT_EQ(r.readcount, 4);  // the sequence comes first
        // The number in the rebuilt message has no FRAGMENT_BIT, and the qport is not put back, so
        // the payload starts at 4 in both directions.
        EXPECT_EQ(Le32(std::string(reinterpret_cast<char *>(rxBuffer), 4), 0), seq);
        EXPECT_TRUE(r.payload == data);
        EXPECT_EQ(to->incomingSequence, seq);
        EXPECT_EQ(to->fragmentLength, 0);
      }
    }
  }
}

TEST_F(Netchan, TransmitRefusesTooLongMessage) {
  static byte data[MAX_MSGLEN + 1];
  EXPECT_ENGINE_ERROR(Netchan_Transmit(&clientChan, MAX_MSGLEN + 1, data), ERRK_DROP);
  EXPECT_TRUE(DrainLoop(NS_SERVER).empty());
}

TEST_F(Netchan, SequencingDropsStaleAndCountsGaps) {
  SetCvar("showdrop", "1");
  ASSERT_EQ(Process(&serverChan, ClientPacket(1, "a")).accepted, 1);
  EXPECT_EQ(serverChan.dropped, 0);
  {
    coretest::PrintCapture cap;
    EXPECT_EQ(Process(&serverChan, ClientPacket(1, "a")).accepted, 0);
    EXPECT_EQ(cap.Text(), "loopback:Out of order packet 1 at 1\n");
  }
  {
    coretest::PrintCapture cap;
    Received r = Process(&serverChan, ClientPacket(4, "d"));
    EXPECT_EQ(r.accepted, 1);
    EXPECT_EQ(r.payload, "d");
    // The gap counts the numbers skipped: 4 arrives after 1, so 4 - (1 + 1) = 2. A number equal to
    // the last one is stale too, as the repeated 1 above shows.
    EXPECT_EQ(serverChan.dropped, 2);
    EXPECT_EQ(cap.Text(), "loopback:Dropped 2 packets at 4\n");
  }
  EXPECT_EQ(Process(&serverChan, ClientPacket(3, "c")).accepted, 0);
  EXPECT_EQ(serverChan.incomingSequence, 4);

  // Quiet without the cvars.
  SetCvar("showdrop", "0");
  coretest::PrintCapture cap;
  EXPECT_EQ(Process(&serverChan, ClientPacket(2, "b")).accepted, 0);
  EXPECT_EQ(Process(&serverChan, ClientPacket(9, "i")).accepted, 1);
  EXPECT_EQ(cap.Text(), "");
}

// A forged sequence far ahead must not become the channel's: the real
// peer's next packets would all look stale.
TEST_F(Netchan, JumpsPastTheWindowAreRefusedAndChangeNothing) {
  const std::string part(1300, 'f');
  // a fragment in progress at sequence 11 after message 10
  ASSERT_EQ(Process(&serverChan, ClientPacket(10, "j")).accepted, 1);
  ASSERT_EQ(Process(&serverChan, ClientFragment(11, 0, 1300, part)).accepted, 0);
  const struct {
    const char *what;
    std::string packet;
  } refused[] = {
      {"one past the window", ClientPacket(10 + MAX_SEQUENCE_JUMP + 1, "x")},
      {"a quarter of the range", ClientPacket(0x40000000, "x")},
      {"the top", ClientPacket(0x7fffffff, "x")},
      {"a fragment far ahead", ClientFragment(0x40000000, 0, 3, "xyz")},
      {"a continuing fragment far ahead", ClientFragment(0x40000000, 1300, 3, "xyz")},
  };
  SetCvar("showdrop", "1");
  for (const auto &c : refused) {
    coretest::PrintCapture cap;
    EXPECT_EQ(Process(&serverChan, c.packet).accepted, 0) << c.what;
    EXPECT_NE(cap.Text().find("loopback:Implausible sequence "), std::string::npos) << cap.Text();
    // The window is measured from the last complete message, 10, and not from the fragment
    // sequence 11. A refusal must come before any field is written, so that the counters and the
    // half-built message keep their values.
    EXPECT_EQ(serverChan.incomingSequence, 10) << c.what;
    EXPECT_EQ(serverChan.dropped, 0) << c.what;
    EXPECT_EQ(serverChan.fragmentSequence, 11) << c.what;
    EXPECT_EQ(serverChan.fragmentLength, 1300) << c.what;
  }
  SetCvar("showdrop", "0");

  // the message in progress still completes, and the edge of the window is taken
  Received r = Process(&serverChan, ClientFragment(11, 1300, 3, "end"));
  ASSERT_EQ(r.accepted, 1);
  EXPECT_TRUE(r.payload == part + "end");
  r = Process(&serverChan, ClientPacket(11 + MAX_SEQUENCE_JUMP, "edge"));
  EXPECT_EQ(r.accepted, 1);
  // With 11 complete, the gap is (11 + MAX_SEQUENCE_JUMP) - (11 + 1), which is MAX_SEQUENCE_JUMP -
  // 1.
  EXPECT_EQ(serverChan.dropped, MAX_SEQUENCE_JUMP - 1);
}

TEST_F(Netchan, LostFragmentSpoilsItsMessageOnly) {
  SetCvar("showdrop", "1");
  const std::string part(1300, 'f');
  {
    coretest::PrintCapture cap;
    // A fragment must start where the gathered bytes end. Nothing is gathered for 5 yet, so start
    // 1300 shows that the first piece is missing. The count of 4 is 5 - (0 + 1).
    EXPECT_EQ(Process(&serverChan, ClientFragment(5, 1300, 1300, part)).accepted, 0);
    EXPECT_EQ(cap.Text(), "loopback:Dropped 4 packets at 5\n"
                          "loopback:Dropped a message fragment, sequence 5\n");
  }
  EXPECT_EQ(Process(&serverChan, ClientFragment(5, 2600, 10, std::string(10, 'g'))).accepted, 0);
  EXPECT_EQ(serverChan.incomingSequence, 0);

  // A new sequence starts a new message.
  EXPECT_EQ(Process(&serverChan, ClientFragment(6, 0, 1300, part)).accepted, 0);
  Received r = Process(&serverChan, ClientFragment(6, 1300, 3, "xyz"));
  ASSERT_EQ(r.accepted, 1);
  EXPECT_TRUE(r.payload == part + "xyz");
  EXPECT_EQ(serverChan.incomingSequence, 6);
}

TEST_F(Netchan, IllegalFragmentLengthsAreRefused) {
  SetCvar("showdrop", "1");
  struct {
    const char *what;
    std::string packet;
  } cases[] = {
      {"beyond the packet", ClientFragment(2, 0, 20, std::string(19, 'x'))},
      {"negative", ClientFragment(2, 0, 0xffff, std::string(8, 'x'))},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    coretest::PrintCapture cap;
    EXPECT_EQ(Process(&serverChan, c.packet).accepted, 0);
    // Both cases print a gap of 1 because a refused packet leaves incomingSequence at 0. In the
    // first, 20 bytes are claimed and 19 are present; in the second, 0xffff is read as the signed
    // value -1.
    EXPECT_EQ(cap.Text(), "loopback:Dropped 1 packets at 2\nloopback:illegal fragment length\n");
  }

  // Fragments that would grow the message past the largest one.
  const std::string part(1300, 'p');
  int start = 0;
  for (; start + 1300 <= MAX_MSGLEN; start += 1300) {
    ASSERT_EQ(Process(&serverChan, ClientFragment(3, start, 1300, part)).accepted, 0);
  }
  coretest::PrintCapture cap;
  EXPECT_EQ(Process(&serverChan, ClientFragment(3, start, 1300, part)).accepted, 0);
  EXPECT_EQ(cap.Text(), "loopback:Dropped 2 packets at 3\nloopback:illegal fragment length\n");
}

TEST_F(Netchan, ReassembledMessageMustFitTheReceiveBuffer) {
  const std::string data = Pattern(2000, 1);
  std::vector<std::string> packets = SendWhole(&clientChan, data);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(Process(&serverChan, packets[0], 1500).accepted, 0);
  coretest::PrintCapture cap;  // printed whatever the cvars say
  EXPECT_EQ(Process(&serverChan, packets[1], 1500).accepted, 0);
  EXPECT_EQ(cap.Text(), "loopback:fragmentLength 2000 > msg->maxsize\n");
}

TEST_F(Netchan, PacketShorterThanItsHeaderIsIgnored) {
  const std::string part(1300, 'h');
  ASSERT_EQ(Process(&serverChan, ClientFragment(7, 0, 1300, part)).accepted, 0);
  // The runts end inside the sequence, before the qport, inside the qport, and before the fragment
  // length. Sequence 8 would be new to the channel, so those two are refused for their size and
  // not as stale.
  for (const std::string &runt : {std::string("\x01\x02", 2), Le(8, 4), Le(8, 4) + "\x34",
                                  Le(7 | FRAGMENT_BIT, 4) + Le(kQport, 2) + Le(1300, 2)}) {
    EXPECT_EQ(Process(&serverChan, runt).accepted, 0);
  }
  // The reassembly under way is untouched.
  Received r = Process(&serverChan, ClientFragment(7, 1300, 1, "!"));
  ASSERT_EQ(r.accepted, 1);
  EXPECT_TRUE(r.payload == part + "!");
}

TEST_F(Netchan, TransmitWhileFragmentsAreUnsentSendsThemFirst) {
  const std::string big = Pattern(5000, 3);  // four fragments
  Netchan_Transmit(&serverChan, static_cast<int>(big.size()), reinterpret_cast<const byte *>(big.data()));
  ASSERT_EQ(serverChan.unsentFragments, 1);
  std::vector<std::string> packets = DrainLoop(NS_CLIENT);
  ASSERT_EQ(packets.size(), 1u);

  std::vector<std::string> rest = SendWhole(&serverChan, "small");
  packets.insert(packets.end(), rest.begin(), rest.end());
  ASSERT_EQ(packets.size(), 5u);

  std::vector<std::string> messages;
  for (const std::string &p : packets) {
    Received r = Process(&clientChan, p);
    if (r.accepted) messages.push_back(r.payload);
  }
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[0] == big);
  EXPECT_EQ(messages[1], "small");
  EXPECT_EQ(clientChan.incomingSequence, 2);
}

TEST_F(Netchan, ShowPacketsTraces) {
  SetCvar("showpackets", "1");
  coretest::PrintCapture cap;
  std::vector<std::string> p = SendWhole(&clientChan, std::string(1400, 's'));
  for (const std::string &packet : p) Process(&serverChan, packet);
  SendWhole(&serverChan, "ok");
  // A client fragment has 10 header bytes, so 1300 bytes make 1310. The server sends no qport, so
  // its two-byte message makes 4 + 2 = 6, and ack=1 is the message it has just taken in.
  EXPECT_EQ(cap.Text(),
            "client send 1310 : s=1 fragment=0,1300\n"
            "client send  110 : s=1 fragment=1300,100\n"
            "server recv 1310 : s=1 fragment=0,1300\n"
            "server recv  110 : s=1 fragment=1300,100\n"
            "server send    6 : s=1 ack=1\n");
}

// Two channels joined by a link that loses, duplicates, reorders and cuts
// packets. Every accepted message is the one sent with its sequence (a cut
// plain packet gives a prefix of it), sequences only grow, and every message
// not delivered is counted as dropped.
struct Link {
  // The seed fixes the run, as mt19937 gives the same numbers everywhere. Adding, removing or
  // moving a roll changes what happens to the later packets.
  std::mt19937 rng;
  int lossPct, dupPct, reorderPct, truncPct;
  std::vector<std::string> held;  // packets overtaken by later ones
  std::map<std::string, bool> cut;  // packets the link shortened

  std::vector<std::string> Carry(const std::vector<std::string> &in) {
    std::vector<std::string> out;
    auto roll = [&](int pct) { return static_cast<int>(rng() % 100) < pct; };
    for (std::string p : in) {
      if (roll(lossPct)) continue;
      if (roll(truncPct) && p.size() > 1) {
        // The new length is from 0 to one less than the old, so a cut packet is really shorter and
        // may be empty.
        p.resize(rng() % p.size());
        cut[p] = true;
      }
      if (roll(reorderPct)) {
        held.push_back(p);
        continue;
      }
      out.push_back(p);
      if (roll(dupPct)) out.push_back(p);
      if (!held.empty() && roll(50)) {
        // A held packet comes out behind a later one, the newest held first. Those still held when
        // Carry returns wait for a later call and may never arrive.
        out.push_back(held.back());
        held.pop_back();
      }
    }
    return out;
  }
};

struct Tally {
  int delivered = 0;
  int droppedSum = 0;
  int lastSequence = 0;
  int bigDelivered = 0;
};

void RunLink(netchan_t *from, netchan_t *to, Link *link, int messages, Tally *t) {
  std::map<int, std::string> sent;
  std::mt19937 sizes(99);
  for (int m = 0; m < messages; m++) {
    int length = static_cast<int>(sizes() % 3000);
    if (m % 10 == 3) length = 30000;
    const std::string data = Pattern(length, m);
    sent[from->outgoingSequence] = data;
    std::vector<std::string> packets = link->Carry(SendWhole(from, data));
    for (const std::string &p : packets) {
      const int before = to->incomingSequence;
      Received r = Process(to, p);
      // Not accepted covers fragments stored for later as well as stale or damaged packets; none
      // of them may move the sequence.
      if (!r.accepted) {
        EXPECT_EQ(to->incomingSequence, before);
        continue;
      }
      const int seq = to->incomingSequence;
      ASSERT_GT(seq, before);
      ASSERT_TRUE(sent.count(seq));
      const std::string &orig = sent[seq];
      if (link->cut.count(p)) {
        // A plain packet has no length field, so the channel cannot notice the cut and passes on
        // the shorter text. A cut fragment fails its length check instead.
        EXPECT_TRUE(orig.compare(0, r.payload.size(), r.payload) == 0);
      } else {
        EXPECT_TRUE(r.payload == orig) << "sequence " << seq;
      }
      t->delivered++;
      // dropped counts the numbers skipped just before this message, so adding it once per
      // accepted message covers the gaps without overlap.
      t->droppedSum += to->dropped;
      t->lastSequence = seq;
      if (orig.size() == 30000 && r.payload == orig) t->bigDelivered++;
    }
  }
}

TEST_F(Netchan, FaultInjectorBothDirections) {
  for (netchan_t *from : {&clientChan, &serverChan}) {
    netchan_t *to = from == &clientChan ? &serverChan : &clientChan;
    SCOPED_TRACE(from->sock == NS_CLIENT ? "client to server" : "server to client");

    // A clean link delivers everything, the 30000-byte messages included.
    Link clean{std::mt19937(1), 0, 0, 0, 0, {}, {}};
    Tally t0;
    RunLink(from, to, &clean, 40, &t0);
    EXPECT_EQ(t0.delivered, 40);
    EXPECT_EQ(t0.droppedSum, 0);
    EXPECT_EQ(t0.bigDelivered, 4);

    // A bad one: what does not arrive whole is reported as dropped.
    Link bad{std::mt19937(from->sock == NS_CLIENT ? 5 : 6), 3, 5, 5, 3, {}, {}};
    Tally t;
    const int firstSeq = to->incomingSequence;
    RunLink(from, to, &bad, 300, &t);
    EXPECT_GT(t.delivered, 100);
    EXPECT_GT(t.bigDelivered, 0);
    // Numbers after firstSeq up to the last accepted one are either delivered or counted in a gap.
    // From 40, accepting 41 and 44 gives 2 delivered, 2 dropped and 44 - 40 = 4. Messages lost
    // after the last accepted one stay out of both sides.
    EXPECT_EQ(t.delivered + t.droppedSum, t.lastSequence - firstSeq);
  }
}

}  // namespace
