// Packet send: loopback queues, simulated loss and delay, out-of-band senders.
#include "support/core_text_support.h"
#include "support/net_support.h"

#include "core/huffman.h"
#include "platform/sys.h"

#include <gtest/gtest.h>

#include <string>

using nettest::DrainLoop;
using nettest::LoopbackAdr;
using nettest::SetCvar;

namespace {

// Time in milliseconds for the delay test, which sets it by hand, even backwards.
int fakeNow;
int FakeClock() { return fakeNow; }

class NetSend : public ::testing::Test {
 protected:
  void SetUp() override {
    nettest::InitCore();
    // Cvars outlast a single test, so Cvar_Get makes sure that each one exists and SetCvar then
    // clears what an earlier test left in it.
    for (const char *name : {"cl_packetloss", "cl_packetdelay", "sv_packetloss", "sv_packetdelay"}) {
      Cvar_Get(name, "0", 0);
      SetCvar(name, "0");
    }
    SetCvar("showpackets", "0");
    // The loopback queues outlast a test too; a leftover packet would turn up in the next one's
    // results.
    DrainLoop(NS_CLIENT);
    DrainLoop(NS_SERVER);
  }
  void TearDown() override {
    Sys_SetClock(nullptr);
    DrainLoop(NS_CLIENT);
    DrainLoop(NS_SERVER);
  }
};

// Sends over loopback, so the packet ends up in the queue of the opposite side. The length comes
// from the string and no terminator is sent.
void SendText(netsrc_t side, const std::string &text) {
  NET_SendPacket(side, static_cast<int>(text.size()), text.data(), LoopbackAdr());
}

TEST_F(NetSend, LoopbackGoesToTheOtherSide) {
  SendText(NS_CLIENT, "to server");
  SendText(NS_SERVER, "to client");
  EXPECT_EQ(DrainLoop(NS_SERVER), std::vector<std::string>{"to server"});
  EXPECT_EQ(DrainLoop(NS_CLIENT), std::vector<std::string>{"to client"});

  byte buf[64];
  msg_t msg;
  MSG_InitOOB(&msg, buf, sizeof(buf));
  netadr_t from;
  // Both queues were drained above, so the call reports that there is nothing to fetch.
  EXPECT_EQ(NET_GetLoopPacket(NS_SERVER, &from, &msg), 0);

  SendText(NS_CLIENT, "x");
  // Junk in the sender's address shows that fetching a packet fills in all of it.
  std::memset(&from, 0xee, sizeof(from));
  ASSERT_EQ(NET_GetLoopPacket(NS_SERVER, &from, &msg), 1);
  netadr_t loop = LoopbackAdr();
  EXPECT_EQ(0, std::memcmp(&from, &loop, sizeof(from)));
  EXPECT_EQ(msg.cursize, 1);
}

TEST_F(NetSend, ReaderBehindLosesTheOldest) {
  // The queue holds 16 packets. The seventeenth pushes out "1", so the reader starts at "2".
  for (int i = 1; i <= 17; i++) SendText(NS_CLIENT, std::to_string(i));
  std::vector<std::string> got = DrainLoop(NS_SERVER);
  ASSERT_EQ(got.size(), 16u);
  EXPECT_EQ(got.front(), "2");
  EXPECT_EQ(got.back(), "17");
}

TEST_F(NetSend, LoopbackCarriesLargePacketsWholeAndRefusesTooLong) {
  std::string big(20000, 'a');
  // Consecutive bytes differ and the pattern repeats only after 256, so most misplaced or missing
  // pieces would show. It also contains zero bytes, which must not end the packet.
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7);
  SendText(NS_SERVER, big);
  EXPECT_EQ(DrainLoop(NS_CLIENT), std::vector<std::string>{big});

  // A packet of exactly MAX_MSGLEN still passes; one byte more gives a warning and queues nothing.
  std::string most(MAX_MSGLEN, 'm');
  SendText(NS_SERVER, most);
  EXPECT_EQ(DrainLoop(NS_CLIENT), std::vector<std::string>{most});

  coretest::PrintCapture cap;
  SendText(NS_SERVER, std::string(MAX_MSGLEN + 1, 'z'));
  EXPECT_NE(cap.Text().find("WARNING"), std::string::npos);
  EXPECT_TRUE(DrainLoop(NS_CLIENT).empty());
}

TEST_F(NetSend, LoopPacketLargerThanTheMessageIsDropped) {
  SendText(NS_CLIENT, std::string(100, 'L'));
  SendText(NS_CLIENT, "short");
  // The message is told of 64 bytes; the other 8 are a guard that must keep its fill.
  byte buf[64 + 8];
  std::memset(buf, 0xcd, sizeof(buf));
  msg_t msg;
  MSG_InitOOB(&msg, buf, 64);
  netadr_t from;
  coretest::PrintCapture cap;
  // A single call drops the oversize packet with a message and goes on to the next, so the caller
  // gets "short" at once.
  ASSERT_EQ(NET_GetLoopPacket(NS_SERVER, &from, &msg), 1);
  EXPECT_EQ(cap.Text(), "Oversize packet from loopback\n");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), msg.cursize), "short");
  for (int i = 64; i < 72; i++) EXPECT_EQ(buf[i], 0xcd);
}

TEST_F(NetSend, FullLossDropsEveryPacketOfThatSide) {
  SetCvar("cl_packetloss", "100");
  SetCvar("showpackets", "1");
  {
    coretest::PrintCapture cap;
    for (int i = 0; i < 200; i++) SendText(NS_CLIENT, "abc");
    EXPECT_NE(cap.Text().find("drop packet    3\n"), std::string::npos);
  }
  // The loss setting belongs to the client's sends, so a packet from the server still arrives.
  SendText(NS_SERVER, "kept");
  EXPECT_TRUE(DrainLoop(NS_SERVER).empty());
  EXPECT_EQ(DrainLoop(NS_CLIENT).size(), 1u);
}

TEST_F(NetSend, PartialLossDropsSomeAndKeepsSome) {
  SetCvar("sv_packetloss", "50");
  // A fixed seed lets a given C library replay the same run. The bounds below lie far on either
  // side of the 80 packets that 50 percent of 160 would leave.
  std::srand(7);
  int kept = 0;
  for (int i = 0; i < 160; i++) {
    SendText(NS_SERVER, "p");
    // The queue is emptied after each send. Left to fill, it would lose packets beyond 16 by
    // itself and spoil the count.
    kept += static_cast<int>(DrainLoop(NS_CLIENT).size());
  }
  EXPECT_GT(kept, 20);
  EXPECT_LT(kept, 140);
}

TEST_F(NetSend, DelayHoldsPacketsUntilALaterSendFindsThemDue) {
  Sys_SetClock(FakeClock);
  SetCvar("sv_packetdelay", "100");
  fakeNow = 100000;
  // Sent at 100000 with a delay of 100, so it is due at 100100. The next send, at 100099, comes
  // one millisecond too early to release it.
  SendText(NS_SERVER, "first");
  EXPECT_TRUE(DrainLoop(NS_CLIENT).empty());

  fakeNow = 100099;
  SendText(NS_SERVER, "second");
  EXPECT_TRUE(DrainLoop(NS_CLIENT).empty());

  // A due packet leaves only with a later send on the same side.
  fakeNow = 100500;
  SendText(NS_CLIENT, "other side");
  EXPECT_TRUE(DrainLoop(NS_CLIENT).empty());

  SetCvar("showpackets", "1");
  {
    coretest::PrintCapture cap;
    // The clock steps back to the exact moment at which "second" is due, 100099 + 100, so being
    // due includes that millisecond. "third" is queued by this same send and has to wait until
    // 100299.
    fakeNow = 100199;
    SendText(NS_SERVER, "third");
    // The times shown run from the send to now: 100000 - 100199 = -199 and 100099 - 100199 = -100.
    // The last number is the packet's length.
    EXPECT_EQ(cap.Text(), "delayed packet(-199ms)    5\ndelayed packet(-100ms)    6\n");
  }
  EXPECT_EQ(DrainLoop(NS_CLIENT), (std::vector<std::string>{"first", "second"}));

  // Bot and bad destinations are discarded when they leave the queue.
  netadr_t bot;
  std::memset(&bot, 0, sizeof(bot));
  bot.type = NA_BOT;
  fakeNow = 100300;
  // This send releases "third", due at 100299. The bot packet itself waits and is discarded by the
  // next send, at 100400.
  NET_SendPacket(NS_SERVER, 3, "bot", bot);
  fakeNow = 100400;
  NET_SendPacket(NS_SERVER, 3, "bot", bot);
  EXPECT_EQ(DrainLoop(NS_CLIENT), std::vector<std::string>{"third"});
  fakeNow = 200000;
  NET_SendPacket(NS_SERVER, 3, "bot", bot);
  EXPECT_TRUE(DrainLoop(NS_CLIENT).empty());
}

TEST_F(NetSend, ShowPacketsTracesConnectionlessSendsOnly) {
  SetCvar("showpackets", "1");
  coretest::PrintCapture cap;
  SendText(NS_CLIENT, "\xff\xff\xff\xffgetinfo");
  SendText(NS_CLIENT, "\x01\x00\x00\x00data");
  SendText(NS_CLIENT, "\xff\xff");
  // Only the first packet is traced: four marker bytes plus the seven of "getinfo". The last one
  // is too short to hold the marker.
  EXPECT_EQ(cap.Text(), "send packet   11\n");
}

TEST_F(NetSend, OutOfBandPrint) {
  NET_OutOfBandPrint(NS_SERVER, LoopbackAdr(), "print\n%s %i\n", "hello", 42);
  EXPECT_EQ(DrainLoop(NS_CLIENT), std::vector<std::string>{"\xff\xff\xff\xffprint\nhello 42\n"});

  // Cut to the buffer: 32763 characters of text after the marker.
  std::string longText(40000, 'q');
  NET_OutOfBandPrint(NS_SERVER, LoopbackAdr(), "%s", longText.c_str());
  std::vector<std::string> got = DrainLoop(NS_CLIENT);
  ASSERT_EQ(got.size(), 1u);
  // The marker, the text and a terminator together make 4 + 32763 + 1 = 32768 bytes.
  EXPECT_EQ(got[0].size(), 4u + 32763u);
  EXPECT_EQ(got[0].substr(4), std::string(32763, 'q'));
}

// Undoes the compression of a captured packet. It copies straight into the message's storage, so
// cursize has to be set by hand before Huff_Decompress works on the buffer in place. The packet
// must fit in MAX_OOB_DATA.
std::string Decompressed(const std::string &packet) {
  static byte buf[MAX_OOB_DATA];
  msg_t msg;
  MSG_InitOOB(&msg, buf, sizeof(buf));
  std::memcpy(buf, packet.data(), packet.size());
  msg.cursize = static_cast<int>(packet.size());
  // The first 12 bytes were sent plain: the four of the marker and eight of the text.
  Huff_Decompress(&msg, 12);
  return std::string(reinterpret_cast<char *>(buf), msg.cursize);
}

TEST_F(NetSend, OutOfBandDataCompressesAfterTheFirstTwelveBytes) {
  std::string text = "connect \"\\name\\player\\qport\\4660\\protocol\\84\\challenge\\123\"";
  NET_OutOfBandData(NS_CLIENT, LoopbackAdr(), reinterpret_cast<const byte *>(text.data()),
                    static_cast<int>(text.size()));
  std::vector<std::string> got = DrainLoop(NS_SERVER);
  ASSERT_EQ(got.size(), 1u);
  // Eight characters of text are "connect " with its space, so the command word can be read
  // without decompressing.
  EXPECT_EQ(got[0].substr(0, 12), "\xff\xff\xff\xff" + text.substr(0, 8));
  EXPECT_NE(got[0], "\xff\xff\xff\xff" + text);
  EXPECT_EQ(Decompressed(got[0]), "\xff\xff\xff\xff" + text);

  // Short data stays plain.
  NET_OutOfBandData(NS_CLIENT, LoopbackAdr(), reinterpret_cast<const byte *>("abc"), 3);
  // With the marker the packet has 7 bytes, so nothing lies beyond the first 12. The literal is
  // split because the a of "abc" would otherwise be read as part of the hex escape.
  EXPECT_EQ(DrainLoop(NS_SERVER), std::vector<std::string>{"\xff\xff\xff\xff" "abc"});
}

TEST_F(NetSend, OutOfBandDataRefusesWhatDoesNotFit) {
  // Large enough for the longest length tried below, so the test's own data covers each request.
  static byte data[MAX_OOB_DATA + 16];
  std::memset(data, 'd', sizeof(data));
  // The marker takes 4 bytes, so MAX_OOB_DATA - 3 is the first length that is one byte too long. A
  // negative length is refused as well.
  for (int len : {MAX_OOB_DATA - 3, MAX_OOB_DATA + 16, -1}) {
    SCOPED_TRACE(len);
    coretest::PrintCapture cap;
    NET_OutOfBandData(NS_CLIENT, LoopbackAdr(), data, len);
    EXPECT_NE(cap.Text().find("WARNING"), std::string::npos);
    EXPECT_TRUE(DrainLoop(NS_SERVER).empty());
  }
}

TEST_F(NetSend, BotAndBadAddressesAreDiscarded) {
  netadr_t adr;
  std::memset(&adr, 0, sizeof(adr));
  // Tried from both sides, since each side's sends would land in a different queue.
  for (int type : {NA_BOT, NA_BAD}) {
    adr.type = type;
    NET_SendPacket(NS_CLIENT, 4, "gone", adr);
    NET_SendPacket(NS_SERVER, 4, "gone", adr);
  }
  EXPECT_TRUE(DrainLoop(NS_CLIENT).empty());
  EXPECT_TRUE(DrainLoop(NS_SERVER).empty());
}

}  // namespace
