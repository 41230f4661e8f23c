// Heartbeats of a real dedserver to a master server stand-in on 127.0.0.1:
// at the map start, for a first client, on the operator's command, and the
// flatline at the end; names that do not resolve are blanked.
#include "support/net_support.h"
#include "support/scripted_client.h"
#include "support/sv_net_server.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The next heartbeat text the master stand-in receives ("" when none came).
std::string NextHeartbeat(nettest::Peer &master, TestServer &server) {
  std::string data;
  for (int tries = 0; tries < 300; tries++) {
    server.Drain(5);
    if (master.Receive(&data)) return data.rfind("\xff\xff\xff\xff", 0) == 0 ? data.substr(4) : "?";
  }
  return "";
}

TEST(NetMaster, HeartbeatsAndFlatline) {
  SDLNet_Init();
  nettest::Peer master;
  ASSERT_TRUE(master.ok());
  TestServer server;
  TestServerSetup setup;
  setup.cvars = {{"sv_master1", "127.0.0.1:" + std::to_string(master.port())},
                 {"sv_master3", "255.255.255.255"}};
  ASSERT_TRUE(server.Start(setup)) << server.Out();

  EXPECT_EQ(NextHeartbeat(master, server), "heartbeat Sorvane-1\n");
  // The packet can arrive before the server's output is read: wait for the text.
  EXPECT_TRUE(server.WaitForOutput("Resolving 127.0.0.1:" + std::to_string(master.port()) + "\n", 60000));
  EXPECT_TRUE(server.WaitForOutput("Sending heartbeat to 127.0.0.1:", 60000));
  EXPECT_TRUE(server.WaitForOutput("Couldn't resolve address: 255.255.255.255\n", 60000));
  EXPECT_EQ(server.CvarValue("sv_master3"), "");

  // the first client
  sclient::ScriptedClient c(server.Port());
  c.idle = [&] { server.Drain(1); };
  ASSERT_TRUE(c.Join());
  EXPECT_EQ(NextHeartbeat(master, server), "heartbeat Sorvane-1\n");

  // the operator's command
  server.Type("heartbeat");
  EXPECT_EQ(NextHeartbeat(master, server), "heartbeat Sorvane-1\n");

  // a master named without a port is told on the master port
  const size_t mark = server.Mark();
  server.Type("set sv_master2 127.0.0.1");
  server.Type("heartbeat");
  EXPECT_TRUE(server.WaitForOutput("127.0.0.1 resolved to 127.0.0.1:27950\n", 3000, mark));
  EXPECT_EQ(NextHeartbeat(master, server), "heartbeat Sorvane-1\n");

  ProcessResult r = server.Quit();
  EXPECT_EQ(r.exitCode, 0);
  std::string data;
  ASSERT_TRUE(master.Receive(&data));
  EXPECT_EQ(data, "\xff\xff\xff\xffheartbeat QZFlatline-1\n");
}

}  // namespace
