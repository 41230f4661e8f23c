// dedserver has no client side: only server packets are dropped or delayed.
#include "support/net_support.h"

#include "core/common.h"

#include <gtest/gtest.h>

using nettest::DrainLoop;
using nettest::LoopbackAdr;
using nettest::SetCvar;

namespace {

TEST(DedicatedNetSend, OnlyServerPacketsAreSimulated) {
  ASSERT_TRUE(com_dedicatedBuild);
  nettest::InitCore();
  for (const char *name : {"cl_packetloss", "sv_packetloss"}) {
    Cvar_Get(name, "0", 0);
    SetCvar(name, "100");
  }
  NET_SendPacket(NS_CLIENT, 6, "client", LoopbackAdr());
  NET_SendPacket(NS_SERVER, 6, "server", LoopbackAdr());
  EXPECT_EQ(DrainLoop(NS_SERVER), std::vector<std::string>{"client"});
  EXPECT_TRUE(DrainLoop(NS_CLIENT).empty());
}

}  // namespace
