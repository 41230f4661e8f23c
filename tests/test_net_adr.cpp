// Address text forms, parsing, comparison and the LAN rule.
#include "support/core_text_support.h"
#include "support/net_support.h"

#include <gtest/gtest.h>

using nettest::IpAdr;

namespace {

class NetAdr : public ::testing::Test {
 protected:
  // Runs before each test, so no test depends on another having set up the core.
  void SetUp() override { nettest::InitCore(); }
};

// Names here never reach a name server: dotted forms, "localhost" from the
// hosts file, and texts the resolver refuses on their own.
struct ParseCase {
  const char *text;
  // The expected return value. Where it is 0, only the type of the result is checked, and ip and
  // port in the row are fillers.
  int ok;
  int type;
  byte ip[4];
  // In host order; the test converts the parsed port before it compares.
  uint16_t port;
};

TEST_F(NetAdr, StringToAdrTable) {
  // Without a colon the port is 27960. After one, the text is read as a number that may have a
  // leading space and a sign and ends at the first other character, so "+80x" gives 80 and "abc"
  // gives 0. The result is cut to 16 bits: 70000 becomes 4464 and -1 becomes 65535. The bare name
  // "localhost" is the loopback type, while the same name with a port resolves to 127.0.0.1.
  const ParseCase cases[] = {
      {"localhost", 1, NA_LOOPBACK, {0, 0, 0, 0}, 0},
      {"localhost:27961", 1, NA_IP, {127, 0, 0, 1}, 27961},
      {"127.0.0.1", 1, NA_IP, {127, 0, 0, 1}, 27960},
      {"1.2.3.4", 1, NA_IP, {1, 2, 3, 4}, 27960},
      {"1.2.3.4:0", 1, NA_IP, {1, 2, 3, 4}, 0},
      {"1.2.3.4:27950", 1, NA_IP, {1, 2, 3, 4}, 27950},
      {"1.2.3.4:70000", 1, NA_IP, {1, 2, 3, 4}, 70000 & 0xffff},
      {"1.2.3.4: -1", 1, NA_IP, {1, 2, 3, 4}, 0xffff},
      {"1.2.3.4:+80x", 1, NA_IP, {1, 2, 3, 4}, 80},
      {"1.2.3.4:abc", 1, NA_IP, {1, 2, 3, 4}, 0},
      {"1.2.3.4:", 1, NA_IP, {1, 2, 3, 4}, 0},
      {"10.0.0.1:5:6", 1, NA_IP, {10, 0, 0, 1}, 5},
      {"255.255.255.255", 0, NA_BAD, {0, 0, 0, 0}, 0},
      {"255.255.255.255:27960", 0, NA_BAD, {0, 0, 0, 0}, 0},
      {"", 0, NA_BAD, {0, 0, 0, 0}, 0},
      {":27960", 0, NA_BAD, {0, 0, 0, 0}, 0},
      {"1.2.3.4.5", 0, NA_BAD, {0, 0, 0, 0}, 0},
  };
  for (const ParseCase &c : cases) {
    SCOPED_TRACE(c.text);
    netadr_t a;
    // Fills the result with junk first, so a field that the parser forgot to set cannot pass by
    // luck.
    std::memset(&a, 0xee, sizeof(a));
    EXPECT_EQ(NET_StringToAdr(c.text, &a), c.ok);
    EXPECT_EQ(a.type, c.type);
    if (!c.ok) continue;
    EXPECT_EQ(0, std::memcmp(a.ip, c.ip, 4));
    EXPECT_EQ(nettest::HostPort(a), c.port);
    // The port is kept in network order.
    EXPECT_EQ(reinterpret_cast<const byte *>(&a.port)[0], c.port >> 8);
  }
}

TEST_F(NetAdr, LoopbackNameIsExactAndZeroed) {
  netadr_t a;
  std::memset(&a, 0xee, sizeof(a));
  ASSERT_EQ(NET_StringToAdr("localhost", &a), 1);
  netadr_t zero = nettest::LoopbackAdr();
  // Compares the whole struct, so the parser must also overwrite the fields that a loopback
  // address does not use.
  EXPECT_EQ(0, std::memcmp(&a, &zero, sizeof(a)));
}

TEST_F(NetAdr, AdrToStringTable) {
  netadr_t ipx;
  std::memset(&ipx, 0, sizeof(ipx));
  ipx.type = NA_IPX;
  // Ten different bytes, a0 to a9, show the order in the text: four, a dot, then the other six.
  for (int i = 0; i < 10; i++) ipx.ipx[i] = static_cast<byte>(0xa0 + i);
  // 513 is 0x0201. Its two bytes differ, so a forgotten swap would print 258.
  ipx.port = SDL_SwapBE16(513);
  netadr_t bot;
  // The other fields are junk, so the text "bot" can come only from the type.
  std::memset(&bot, 0xff, sizeof(bot));
  bot.type = NA_BOT;
  netadr_t bad = ipx;
  // A bad address has no text form of its own and is printed like an IPX one.
  bad.type = NA_BAD;

  struct {
    netadr_t adr;
    const char *text;
  } cases[] = {
      {nettest::LoopbackAdr(), "loopback"},
      {bot, "bot"},
      {IpAdr(192, 168, 1, 20, 27960), "192.168.1.20:27960"},
      {IpAdr(255, 0, 0, 1, 65535), "255.0.0.1:65535"},
      {IpAdr(0, 0, 0, 0, 0), "0.0.0.0:0"},
      {ipx, "a0a1a2a3.a4a5a6a7a8a9:513"},
      {bad, "a0a1a2a3.a4a5a6a7a8a9:513"},
  };
  for (const auto &c : cases) EXPECT_STREQ(NET_AdrToString(c.adr), c.text);
}

TEST_F(NetAdr, Compare) {
  netadr_t loopA = nettest::LoopbackAdr();
  netadr_t loopB = loopA;
  // Loopback addresses are equal whatever their other fields hold, so the two are made to differ
  // in ip and port.
  loopB.ip[0] = 9;
  loopB.port = 77;
  netadr_t ipx1;
  std::memset(&ipx1, 0, sizeof(ipx1));
  ipx1.type = NA_IPX;
  ipx1.ipx[9] = 1;
  ipx1.port = 5;
  netadr_t ipx2 = ipx1;
  ipx2.port = 6;
  netadr_t ipx3 = ipx1;
  ipx3.ipx[0] = 1;

  struct {
    netadr_t a, b;
    // The result with the port and the result without it. They differ where only the port does, as
    // in ports 10 and 11 of the same host.
    int full, base;
  } cases[] = {
      {loopA, loopB, 1, 1},
      {IpAdr(1, 2, 3, 4, 10), IpAdr(1, 2, 3, 4, 10), 1, 1},
      {IpAdr(1, 2, 3, 4, 10), IpAdr(1, 2, 3, 4, 11), 0, 1},
      {IpAdr(1, 2, 3, 4, 10), IpAdr(1, 2, 3, 5, 10), 0, 0},
      {IpAdr(1, 2, 3, 4, 10), loopA, 0, 0},
      {ipx1, ipx1, 1, 1},
      {ipx1, ipx2, 0, 1},
      {ipx1, ipx3, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(NET_AdrToString(c.a));
    EXPECT_EQ(NET_CompareAdr(c.a, c.b), c.full);
    EXPECT_EQ(NET_CompareBaseAdr(c.a, c.b), c.base);
  }
  EXPECT_TRUE(NET_IsLocalAddress(loopB));
  EXPECT_FALSE(NET_IsLocalAddress(IpAdr(127, 0, 0, 1, 27960)));
}

TEST_F(NetAdr, CompareRefusesOtherTypesWithMessage) {
  netadr_t bot;
  std::memset(&bot, 0, sizeof(bot));
  bot.type = NA_BOT;
  netadr_t bcast = bot;
  bcast.type = NA_BROADCAST;
  {
    coretest::PrintCapture cap;
    // The address is compared with itself, so the 0 can come only from the refusal of its type.
    EXPECT_EQ(NET_CompareAdr(bot, bot), 0);
    EXPECT_EQ(cap.Text(), "NET_CompareAdr: bad address type\n");
  }
  {
    coretest::PrintCapture cap;
    EXPECT_EQ(NET_CompareBaseAdr(bcast, bcast), 0);
    EXPECT_EQ(cap.Text(), "NET_CompareBaseAdr: bad address type\n");
  }
  {
    // Different types are simply unequal.
    coretest::PrintCapture cap;
    // Neither type can be compared, yet no message appears: the types are checked against each
    // other first.
    EXPECT_EQ(NET_CompareAdr(bot, bcast), 0);
    EXPECT_EQ(cap.Text(), "");
  }
}

TEST_F(NetAdr, LanRule) {
  // One local address for each rule: the private 172.16/12 block, 192.168, and classes A, B and C.
  const byte locals[][4] = {{172, 31, 0, 5}, {192, 168, 1, 10}, {10, 9, 9, 9}, {150, 20, 3, 4},
                            {200, 1, 2, 3}};
  // In the /12 block the top four bits of the second byte decide: 20 and 31 both give 16 under the
  // mask 0xF0, while 32 gives 32.
  struct {
    netadr_t adr;
    int lan;
  } cases[] = {
      {IpAdr(172, 20, 1, 1, 1), 1},    // same private /12
      {IpAdr(172, 32, 1, 1, 1), 0},    // outside it
      {IpAdr(172, 16, 0, 1, 1), 1},
      {IpAdr(192, 168, 7, 1, 1), 1},   // both 192.168
      {IpAdr(192, 169, 1, 10, 1), 0},
      {IpAdr(10, 1, 2, 3, 1), 1},      // class A: first byte
      {IpAdr(11, 9, 9, 9, 1), 0},
      {IpAdr(127, 0, 0, 1, 1), 1},     // always
      {IpAdr(127, 0, 0, 2, 1), 0},     // no local address starts with 127
      {IpAdr(150, 20, 99, 1, 1), 1},   // class B: two bytes
      {IpAdr(150, 21, 3, 4, 1), 0},
      {IpAdr(200, 1, 2, 99, 1), 1},    // class C: three bytes
      {IpAdr(200, 1, 3, 3, 1), 0},
      {nettest::LoopbackAdr(), 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(NET_AdrToString(c.adr));
    EXPECT_EQ(NET_IsLANAddressOf(c.adr, locals, 5), c.lan);
  }
  netadr_t ipx;
  std::memset(&ipx, 0, sizeof(ipx));
  ipx.type = NA_IPX;
  EXPECT_EQ(NET_IsLANAddressOf(ipx, locals, 5), 0);
  // Loopback network addresses count when a local address is on 127.
  const byte lo[][4] = {{127, 0, 0, 1}};
  // 127 falls in class A, so the first byte alone has to match.
  EXPECT_EQ(NET_IsLANAddressOf(IpAdr(127, 5, 5, 5, 1), lo, 1), 1);
  // A count of 0 means no local address to compare with, so a private address is not enough by
  // itself.
  EXPECT_EQ(NET_IsLANAddressOf(IpAdr(10, 1, 1, 1, 1), lo, 0), 0);
}

}  // namespace
