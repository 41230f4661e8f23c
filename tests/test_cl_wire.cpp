// The client's message code against the scripted test client's, on one
// dedserver with the same moves: the scripted client holds the connection;
// the client, given that connection's state (game state, acknowledgements,
// server commands, channel), builds its user commands from a held +forward
// and writes its packets. Both streams of datagrams are recorded and must be
// the same byte for byte; the server plays the stream and the player moves.
#include "client/client.h"
#include "support/com_engine.h"
#include "support/scripted_client.h"
#include "support/sv_net_server.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Where two streams first differ, for the failure message.
std::string FirstDifference(const std::vector<std::string> &a, const std::vector<std::string> &b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); i++) {
    if (a[i] == b[i]) continue;
    size_t at = 0;
    while (at < a[i].size() && at < b[i].size() && a[i][at] == b[i][at]) at++;
    char text[128];
    std::snprintf(text, sizeof(text), "packet %zu (%zu vs %zu bytes) differs at byte %zu", i,
                  a[i].size(), b[i].size(), at);
    return text;
  }
  return "streams of " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + " packets";
}

// The connection state the client's message code reads, from the scripted
// client that holds the connection.
void MirrorConnection(const sclient::ScriptedClient &sc) {
  cls.state = CLS_ACTIVE;
  cl.serverId = sc.ServerId();
  clc.challenge = sc.ConnectionChallenge();
  clc.checksumFeed = sc.ChecksumFeed();
  clc.serverMessageSequence = sc.ServerMessageSequence();
  clc.serverCommandSequence = sc.ServerCommandSequence();
  for (const sclient::ServerCommand &c : sc.ServerCommands()) {
    Xs_strncpyz(clc.serverCommands[c.sequence & (MAX_RELIABLE_COMMANDS - 1)], c.text.c_str(),
                MAX_STRING_CHARS);
  }
  clc.reliableAcknowledge = sc.ReliableAcknowledge();
  clc.netchan = sc.Channel();
  const sclient::Snapshot *snap = sc.Latest();
  cl.snap.valid = snap != nullptr;
  cl.snap.messageNum = snap ? snap->messageNum : 0;
  cl.serverTime = snap ? snap->serverTime : 0;
}

TEST(ClientWire, ClientAndScriptedClientWriteTheSameMessages) {
  comtest::StartEngine("+set developer 0");
  nettest::CoreStarted() = true;  // the engine's start-up did the scripted client's set-up

  TestServer server;
  TestServerSetup setup;
  setup.cvars = {{"sv_maxclients", "4"}};
  ASSERT_TRUE(server.Start(setup)) << server.Out();
  sclient::ScriptedClient sc(server.Port());
  sc.idle = [&] { server.Drain(0); };
  ASSERT_TRUE(sc.JoinRetrying()) << server.Out();
  const float start[2] = {sc.Latest()->ps.origin[0], sc.Latest()->ps.origin[1]};

  std::vector<std::string> scripted;
  sc.onRawSend = [&](const std::string &bytes) { scripted.push_back(bytes); };
  std::vector<std::string> client;

  Cbuf_ExecuteText(EXEC_NOW, "+forward");
  const int steps = 40;
  for (int step = 0; step < steps; step++) {
    MirrorConnection(sc);
    if (step == 5) {  // one reliable command on both sides
      CL_AddReliableCommand("say over the wire");
      sc.AddReliableCommand("say over the wire");
    }
    com_frameTime += 16;
    cls.realtime += 16;
    CL_SendUserCmds();
    std::vector<std::string> sent = nettest::DrainLoop(NS_SERVER);
    ASSERT_EQ(sent.size(), 1u) << "step " << step;
    client.push_back(sent[0]);

    // Every command goes out twice (cl_packetdup 1): the scripted client
    // sends the same ones.
    std::vector<usercmd_t> cmds;
    for (int n = std::max(1, cl.cmdNumber - 1); n <= cl.cmdNumber; n++) {
      cmds.push_back(cl.cmds[n & CMD_MASK]);
    }
    sc.SendPacket(cmds);
    // The next server message, so that acknowledgements move on as they do.
    const int seen = sc.ServerMessageSequence();
    sc.WaitFor([&] { return sc.ServerMessageSequence() != seen; }, 30000, false);
  }
  Cbuf_ExecuteText(EXEC_NOW, "-forward");

  ASSERT_EQ(client.size(), scripted.size());
  EXPECT_TRUE(client == scripted) << FirstDifference(client, scripted);
  EXPECT_TRUE(sc.Errors().empty()) << sc.Errors().front();

  // The server took the stream: the reliable command reached its game, and
  // the held +forward moved the player.
  EXPECT_TRUE(server.WaitForOutput("tester: over the wire", 30000)) << server.Out();
  ASSERT_TRUE(sc.WaitFor(
      [&] {
        const playerState_t &ps = sc.Latest()->ps;
        return std::hypot(ps.origin[0] - start[0], ps.origin[1] - start[1]) > 32;
      },
      30000, false));
}

}  // namespace
