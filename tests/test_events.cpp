// System event queue: order, overflow, counters that wrap, the empty event
// and packet events from the UDP socket on 127.0.0.1.
#include "platform/events.h"

#include "platform/sys.h"
#include "support/core_text_support.h"
#include "support/net_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Time stands still unless a test assigns this, so event stamps can be compared exactly.
int fakeNow;
int FakeClock() { return fakeNow; }

class SysEvents : public ::testing::Test {
 protected:
  // The core must be up before the queue is used. Draining last throws away whatever start-up
  // queued, so each test begins with an empty queue.
  void SetUp() override {
    nettest::InitCore();
    Sys_SetClock(FakeClock);
    fakeNow = 4242;
    Drain();
  }
  void TearDown() override {
    Drain();
    Sys_SetClock(nullptr);
  }
  // Takes every queued event, freeing payloads.
  static void Drain() {
    for (;;) {
      engineEvent_t ev = Sys_GetEvent();
      if (ev.type == EVT_NONE) return;
      if (ev.payload) Z_Free(ev.payload);
    }
  }
  // Allocated with Z_TagMalloc because whoever takes the event releases it with Z_Free.
  static void *Payload(int tag) {
    int *p = (int *)Z_TagMalloc(sizeof(int), MEMTAG_GENERAL);
    *p = tag;
    return p;
  }
};

TEST_F(SysEvents, EmptyQueueGivesNoneStampedWithTheClock) {
  // Differs from the 4242 set in SetUp, so a stamp taken earlier than the call would show.
  fakeNow = 98765;
  const engineEvent_t ev = Sys_GetEvent();
  EXPECT_EQ(ev.type, EVT_NONE);
  EXPECT_EQ(ev.time, 98765);
  EXPECT_EQ(ev.value, 0);
  EXPECT_EQ(ev.value2, 0);
  EXPECT_EQ(ev.payloadLength, 0);
  EXPECT_EQ(ev.payload, nullptr);
}

TEST_F(SysEvents, EventsComeOutInOrderAndTimeZeroMeansNow) {
  fakeNow = 500;
  Sys_QueEvent(0, EVT_KEY, 13, 1, 0, nullptr);
  Sys_QueEvent(77, EVT_CHAR, 'x', 0, 0, nullptr);
  Sys_QueEvent(0, EVT_MOUSE, -3, 4, 0, nullptr);
  // The clock moves on before the first read. Event a must still carry 500, which proves that time
  // 0 is replaced when the event is queued, not when it is taken.
  fakeNow = 900;
  engineEvent_t a = Sys_GetEvent(), b = Sys_GetEvent(), c = Sys_GetEvent();
  EXPECT_EQ(a.type, EVT_KEY);
  EXPECT_EQ(a.time, 500);
  EXPECT_EQ(a.value, 13);
  EXPECT_EQ(a.value2, 1);
  EXPECT_EQ(b.type, EVT_CHAR);
  EXPECT_EQ(b.time, 77);
  EXPECT_EQ(c.type, EVT_MOUSE);
  EXPECT_EQ(c.value, -3);
  EXPECT_EQ(c.value2, 4);
  EXPECT_EQ(Sys_GetEvent().type, EVT_NONE);
}

TEST_F(SysEvents, OverflowDropsTheOldestAndItsPayload) {
  // Fills the queue exactly to its capacity. Value and payload both hold i, so an event paired
  // with the wrong payload is caught.
  for (int i = 0; i < SYS_EVENT_QUEUE_SIZE; i++) Sys_QueEvent(1, EVT_KEY, i, 1, 4, Payload(i));
  std::string printed;
  {
    coretest::PrintCapture cap;
    // One event too many. The literal 256 has to equal SYS_EVENT_QUEUE_SIZE, because the loop
    // below expects that number as the last value.
    Sys_QueEvent(1, EVT_KEY, 256, 1, 4, Payload(256));
    printed = cap.Text();
  }
  EXPECT_EQ(printed, "Sys_QueEvent: overflow\n");
  // Starts at 1 because event 0 was the one dropped.
  for (int i = 1; i <= SYS_EVENT_QUEUE_SIZE; i++) {
    engineEvent_t ev = Sys_GetEvent();
    ASSERT_EQ(ev.value, i);
    ASSERT_EQ(*(int *)ev.payload, i);
    Z_Free(ev.payload);
  }
  EXPECT_EQ(Sys_GetEvent().type, EVT_NONE);
}

// A long-running server: the counters pass 2^32 without losing or
// duplicating events, and the full check still holds there.
TEST_F(SysEvents, CountersWrapAround) {
  // 16 below 2^32, so the 17th event of the first round is queued at counter 0.
  Sys_SetEventCounters(0xFFFFFFF0u);
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 40; i++) Sys_QueEvent(1, EVT_KEY, round * 100 + i, 0, 0, nullptr);
    for (int i = 0; i < 40; i++) ASSERT_EQ(Sys_GetEvent().value, round * 100 + i);
    ASSERT_EQ(Sys_GetEvent().type, EVT_NONE);
  }
  // 128 below 2^32, so the counters wrap while the queue is filling. The queue is empty here, so
  // no event is lost by moving them.
  Sys_SetEventCounters(0xFFFFFF80u);
  std::string printed;
  {
    coretest::PrintCapture cap;
    for (int i = 0; i < SYS_EVENT_QUEUE_SIZE + 2; i++) Sys_QueEvent(1, EVT_KEY, i, 0, 0, nullptr);
    printed = cap.Text();
  }
  EXPECT_EQ(printed, "Sys_QueEvent: overflow\nSys_QueEvent: overflow\n");
  // Two events over capacity push out values 0 and 1. TearDown drains the rest.
  EXPECT_EQ(Sys_GetEvent().value, 2);
}

TEST_F(SysEvents, DatagramBecomesPacketEventWithSenderAddress) {
  Cvar_Get("net_port", "0", CVF_LATCH);
  nettest::SetCvar("net_port", "0");
  nettest::SetCvar("net_noudp", "0");
  {
    coretest::PrintCapture cap;
    NET_Init();
  }
  // Port 0 was requested, so the port really bound has to be read back from the cvar after
  // NET_Init.
  const uint16_t port = (uint16_t)Cvar_IntegerValue("net_port");
  ASSERT_NE(port, 0);
  nettest::Peer peer;
  ASSERT_TRUE(peer.ok());
  // The explicit length keeps the embedded zero: 4 marker bytes, 6 letters, the zero and the x
  // make 12.
  const std::string data("\xff\xff\xff\xffstatus\0x", 12);
  ASSERT_TRUE(peer.SendToLocal(port, data));

  engineEvent_t ev = {};
  // Delivery is not immediate, so this polls with a 1 ms pause, at most 2000 times, instead of
  // hanging if nothing arrives.
  for (int tries = 0; tries < 2000 && ev.type != EVT_PACKET; tries++) {
    ev = Sys_GetEvent();
    if (ev.type != EVT_PACKET) SDL_Delay(1);
  }
  ASSERT_EQ(ev.type, EVT_PACKET);
  // The payload is the sender's netadr_t followed directly by the datagram bytes.
  ASSERT_EQ(ev.payloadLength, (int)sizeof(netadr_t) + (int)data.size());
  netadr_t from;
  std::memcpy(&from, ev.payload, sizeof(from));
  EXPECT_EQ(from.type, NA_IP);
  EXPECT_EQ(from.ip[0], 127);
  EXPECT_EQ(nettest::HostPort(from), peer.port());
  EXPECT_EQ(std::string((const char *)ev.payload + sizeof(netadr_t), data.size()), data);
  Z_Free(ev.payload);
}

}  // namespace
