// The UDP socket on 127.0.0.1: start-up, out-of-band round trips, the port
// search, oversize datagrams, net_noudp and the address types it refuses.
// Ports come from the system (port 0) or were just found free.
#include "support/core_text_support.h"
#include "support/net_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using nettest::Peer;
using nettest::SetCvar;

namespace {

class NetUdp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    nettest::InitCore();
    Cvar_Get("net_port", "0", CVF_LATCH);
    SetCvar("net_port", "0");
    coretest::PrintCapture cap;
    NET_Init();
    startup_ = cap.Text();
  }
  void SetUp() override {
    for (const char *name : {"cl_packetloss", "cl_packetdelay", "sv_packetloss", "sv_packetdelay"}) {
      Cvar_Get(name, "0", 0);
      SetCvar(name, "0");
    }
    // Each test starts with a socket on a port the system picks.
    SetCvar("net_noudp", "0");
    // After an open, net_port holds the port really taken. Without this reset the next open would
    // ask for the previous test's port instead of a free one.
    SetCvar("net_port", "0");
    coretest::PrintCapture cap;
    UDP_OpenSocket();
    port_ = static_cast<uint16_t>(Cvar_IntegerValue("net_port"));
    ASSERT_NE(port_, 0) << cap.Text();
  }

  static netadr_t Local(uint16_t port) { return nettest::IpAdr(127, 0, 0, 1, port); }

  static std::string startup_;
  uint16_t port_ = 0;
  byte buf_[MAX_MSGLEN];
};
std::string NetUdp::startup_;

TEST_F(NetUdp, StartUpOpensTheSocketAndListsAddresses) {
  EXPECT_NE(startup_.find("SDL_net initialized.\n"), std::string::npos);
  EXPECT_NE(startup_.find("Opening IP socket: localhost:0\n"), std::string::npos);
  EXPECT_NE(startup_.find("Hostname: "), std::string::npos);
  EXPECT_NE(startup_.find("IP: "), std::string::npos);

  coretest::PrintCapture cap;
  Sys_ShowIP();
  const std::string shown = cap.Text();
  EXPECT_NE(shown.find("IP: "), std::string::npos);
  // The whole listing must stand in the start-up text as one unbroken piece, so Sys_ShowIP and
  // start-up have to print the same lines in the same order.
  EXPECT_NE(startup_.find(shown), std::string::npos);
}

TEST_F(NetUdp, OutOfBandRoundTripWithAPeer) {
  Peer peer;
  ASSERT_TRUE(peer.ok());
  // Four 0xff bytes mark an out-of-band packet. The hex escape ends by itself at the g, which is
  // no hex digit; a text starting with a to f would need the literal split.
  ASSERT_TRUE(peer.SendToLocal(port_, "\xff\xff\xff\xffgetinfo xxx"));

  msg_t msg;
  MSG_InitOOB(&msg, buf_, sizeof(buf_));
  netadr_t from;
  ASSERT_TRUE(nettest::WaitForPacket(&from, &msg));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buf_), msg.cursize), "\xff\xff\xff\xffgetinfo xxx");
  EXPECT_EQ(msg.readcount, 0);
  EXPECT_EQ(from.type, NA_IP);
  EXPECT_STREQ(NET_AdrToString(from), ("127.0.0.1:" + std::to_string(peer.port())).c_str());
  EXPECT_TRUE(Sys_IsLANAddress(from));

  NET_OutOfBandPrint(NS_SERVER, from, "infoResponse\n\\hostname\\%s", "test");
  std::string reply;
  uint16_t replyPort = 0;
  ASSERT_TRUE(peer.Receive(&reply, &replyPort));
  EXPECT_EQ(reply, "\xff\xff\xff\xffinfoResponse\n\\hostname\\test");
  EXPECT_EQ(replyPort, port_);
}

TEST_F(NetUdp, PacketToItselfThroughTheNetworkLayer) {
  netadr_t self;
  ASSERT_TRUE(NET_StringToAdr(("127.0.0.1:" + std::to_string(port_)).c_str(), &self));
  NET_OutOfBandPrint(NS_CLIENT, self, "getchallenge");
  msg_t msg;
  MSG_InitOOB(&msg, buf_, sizeof(buf_));
  netadr_t from;
  ASSERT_TRUE(nettest::WaitForPacket(&from, &msg));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buf_), msg.cursize), "\xff\xff\xff\xffgetchallenge");
  EXPECT_TRUE(NET_CompareAdr(from, self));
}

TEST_F(NetUdp, PortSearchMovesPastATakenPort) {
  Peer taken;
  ASSERT_TRUE(taken.ok());
  const uint16_t busy = taken.port();
  SetCvar("net_port", std::to_string(busy).c_str());
  coretest::PrintCapture cap;
  UDP_OpenSocket();
  const std::string text = cap.Text();
  // The search starts at the port asked for and covers ten ports in all. With 40000 taken, the
  // result lies between 40001 and 40009, and net_port is rewritten to the number found.
  const int opened = Cvar_IntegerValue("net_port");
  EXPECT_NE(text.find("Opening IP socket: localhost:" + std::to_string(busy) + "\n"), std::string::npos);
  EXPECT_NE(text.find("WARNING: UDP_OpenSocket: socket: "), std::string::npos);
  EXPECT_GT(opened, busy);
  EXPECT_LE(opened, busy + 9);
  EXPECT_STREQ(Cvar_StringValue("net_port"), std::to_string(opened).c_str());

  // The socket works on the new port.
  ASSERT_TRUE(taken.SendToLocal(static_cast<uint16_t>(opened), "hello"));
  msg_t msg;
  MSG_InitOOB(&msg, buf_, sizeof(buf_));
  netadr_t from;
  ASSERT_TRUE(nettest::WaitForPacket(&from, &msg));
  EXPECT_EQ(nettest::HostPort(from), busy);
}

TEST_F(NetUdp, NoSocketWhenAllTenPortsAreTaken) {
  // Hold ten consecutive ports: one picked by the system and the nine after it.
  std::vector<std::unique_ptr<Peer>> held;
  uint16_t base = 0;
  for (int attempt = 0; attempt < 50 && held.size() < 10; attempt++) {
    held.clear();
    held.push_back(std::make_unique<Peer>());
    if (!held[0]->ok()) continue;
    base = held[0]->port();
    // The largest base accepted is 65525, so the last port held is at most 65534 and the cast to
    // 16 bits below cannot wrap.
    if (base > 65525) continue;
    for (int i = 1; i < 10; i++) {
      held.push_back(std::make_unique<Peer>(static_cast<uint16_t>(base + i)));
      if (!held.back()->ok()) break;
    }
    // Dropping the set after a failure keeps the loop going. If the tenth bind failed, held would
    // already have ten entries and would pass for a full set.
    if (!held.back()->ok()) held.clear();
  }
  ASSERT_EQ(held.size(), 10u);

  SetCvar("net_port", std::to_string(base).c_str());
  coretest::PrintCapture cap;
  UDP_OpenSocket();
  const std::string text = cap.Text();
  EXPECT_NE(text.find("WARNING: Couldn't allocate IP port\n"), std::string::npos);
  EXPECT_NE(text.find("Opening IP socket: localhost:" + std::to_string(base + 9) + "\n"),
            std::string::npos);

  msg_t msg;
  MSG_InitOOB(&msg, buf_, sizeof(buf_));
  netadr_t from;
  // port_ still has the number from SetUp. The old socket is given up even when the search finds
  // no port, so nothing is read from there and a send goes nowhere without an error.
  ASSERT_TRUE(held[0]->SendToLocal(port_, "to the old socket"));
  EXPECT_FALSE(NET_GetPacket(&from, &msg));
  Sys_SendPacket(5, "lost!", Local(held[1]->port()));
  EXPECT_TRUE(held[1]->Silent());
}

// Polls until a datagram is taken or refused; returns what NET_GetPacket
// said and what it printed.
int PollOnce(msg_t *msg, byte *storage, int maxsize, std::string *printed) {
  netadr_t from;
  for (int tries = 0; tries < 2000; tries++) {
    MSG_InitOOB(msg, storage, maxsize);
    coretest::PrintCapture cap;
    const int got = NET_GetPacket(&from, msg);
    *printed = cap.Text();
    // A refused datagram also returns 0, so the printed text is what tells it from an empty queue.
    // A result of 0 with empty text means that 2000 tries, about two seconds, brought nothing.
    if (got || !printed->empty()) return got;
    SDL_Delay(1);
  }
  return 0;
}

TEST_F(NetUdp, OversizeDatagramsAreDroppedNotCut) {
  Peer peer;
  ASSERT_TRUE(peer.ok());
  const std::string oversize = "Oversize packet from 127.0.0.1:" + std::to_string(peer.port()) + "\n";
  static byte roomy[MAX_MSGLEN + 4096];
  // The engine is told of 1000 bytes; the 16 behind them are guard bytes that show a write past
  // the end.
  static byte small[1000 + 16];
  std::memset(small, 0xcd, sizeof(small));
  msg_t msg;
  std::string printed;

  // Longer than any datagram the engine accepts, even with room to spare.
  ASSERT_TRUE(peer.SendToLocal(port_, std::string(MAX_MSGLEN + 1, 'o')));
  EXPECT_EQ(PollOnce(&msg, roomy, sizeof(roomy), &printed), 0);
  EXPECT_EQ(printed, oversize);

  // Longer than this receive buffer.
  ASSERT_TRUE(peer.SendToLocal(port_, std::string(1001, 'p')));
  EXPECT_EQ(PollOnce(&msg, small, 1000, &printed), 0);
  EXPECT_EQ(printed, oversize);
  // Even the 1000 usable bytes must keep the fill, so a refused datagram leaves no part of itself
  // in the caller's buffer.
  for (int i = 0; i < 1016; i++) ASSERT_EQ(small[i], 0xcd);

  // Fits exactly.
  ASSERT_TRUE(peer.SendToLocal(port_, std::string(1000, 'q')));
  EXPECT_EQ(PollOnce(&msg, small, 1000, &printed), 1);
  EXPECT_EQ(msg.cursize, 1000);
  EXPECT_EQ(small[999], 'q');
  EXPECT_EQ(small[1000], 0xcd);

  // The largest accepted datagram arrives whole.
  ASSERT_TRUE(peer.SendToLocal(port_, std::string(MAX_MSGLEN, 'r')));
  EXPECT_EQ(PollOnce(&msg, roomy, sizeof(roomy), &printed), 1);
  EXPECT_EQ(msg.cursize, MAX_MSGLEN);
}

TEST_F(NetUdp, NoUdpClosesAndReopensAtRestart) {
  const std::string portText = std::to_string(port_);
  SetCvar("net_noudp", "1");
  NET_Restart();
  {
    // The port is free again and nothing is received.
    Peer onOldPort(port_);
    // The bind works only if the engine has let the port go. The braces matter too: this peer must
    // release the port before the restart below asks for the same one.
    EXPECT_TRUE(onOldPort.ok());
  }
  msg_t msg;
  MSG_InitOOB(&msg, buf_, sizeof(buf_));
  netadr_t from;
  EXPECT_FALSE(NET_GetPacket(&from, &msg));

  SetCvar("net_noudp", "0");
  coretest::PrintCapture cap;
  NET_Restart();
  // net_port still holds the number of the closed socket, so the restart asks for that port and
  // port_ stays valid for the send below.
  EXPECT_NE(cap.Text().find("Opening IP socket: localhost:" + portText + "\n"), std::string::npos);
  Peer peer;
  ASSERT_TRUE(peer.SendToLocal(port_, "back"));
  ASSERT_TRUE(nettest::WaitForPacket(&from, &msg));
  EXPECT_EQ(msg.cursize, 4);

  // A restart with nothing changed leaves the socket alone.
  coretest::PrintCapture quiet;
  NET_Restart();
  EXPECT_EQ(quiet.Text(), "");
}

TEST_F(NetUdp, IpxSendsDoNothingAndLocalKindsAreFatal) {
  Peer peer;
  netadr_t ipx;
  std::memset(&ipx, 0, sizeof(ipx));
  ipx.port = nettest::IpAdr(0, 0, 0, 0, peer.port()).port;
  for (int type : {NA_IPX, NA_BROADCAST_IPX}) {
    ipx.type = type;
    Sys_SendPacket(4, "ipx!", ipx);
  }
  EXPECT_TRUE(peer.Silent());

  for (int type : {NA_BOT, NA_BAD, NA_LOOPBACK}) {
    // The address is good apart from its type, so the error can come from the type alone.
    netadr_t adr = Local(peer.port());
    adr.type = type;
    EXPECT_FATAL(Sys_SendPacket(4, "bad!", adr), "Sys_SendPacket: bad address type");
  }
}

}  // namespace
