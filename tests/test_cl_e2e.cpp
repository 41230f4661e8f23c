// The real client program with the empty renderer and sound under SDL's
// offscreen and dummy drivers: against a real dedserver on 127.0.0.1 it
// connects, becomes active, walks where a second player sees it, disconnects,
// and times out when the server falls silent; "map" starts a listen server in
// the same process that it joins over the loopback queues; the stand-in
// menus do both through their items.
#include "support/process.h"
#include "support/scripted_client.h"
#include "support/sv_net_server.h"
#include "support/temp_install.h"

#include <gtest/gtest.h>

#include <SDL2/SDL_net.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Passes datagrams between the client and the server; with serverSilent set
// the server's go nowhere, so to the client the server has stopped.
class Relay {
 public:
  explicit Relay(uint16_t serverPort) {
    SDLNet_Init();
    sock_ = SDLNet_UDP_Open(0);
    SDLNet_ResolveHost(&server_, "127.0.0.1", serverPort);
    packet_ = SDLNet_AllocPacket(65536);
  }
  ~Relay() {
    SDLNet_FreePacket(packet_);
    if (sock_) SDLNet_UDP_Close(sock_);
  }
  uint16_t Port() const {
    const IPaddress *self = SDLNet_UDP_GetPeerAddress(sock_, -1);
    return self ? SDL_SwapBE16(self->port) : 0;
  }
  // Moves every datagram waiting now.
  void Pump() {
    while (SDLNet_UDP_Recv(sock_, packet_) > 0) {
      const bool fromServer =
          packet_->address.host == server_.host && packet_->address.port == server_.port;
      if (fromServer) {
        if (serverSilent || !haveClient_) continue;
        packet_->address = client_;
      } else {
        client_ = packet_->address;
        haveClient_ = true;
        packet_->address = server_;
      }
      SDLNet_UDP_Send(sock_, -1, packet_);
    }
  }

  bool serverSilent = false;

 private:
  UDPsocket sock_ = nullptr;
  UDPpacket *packet_ = nullptr;
  IPaddress server_ = {}, client_ = {};
  bool haveClient_ = false;
};

class ClientEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    clientInstall.WriteBase("default.cfg", "set test_default 1\n");
    InstallClientModules(clientInstall);
    // What the client runs once active (a script: the command line cuts at
    // '+', and autoexec.cfg runs before the client registers its buttons).
    clientInstall.WriteBase("active.cfg", "clientinfo\n");
    clientInstall.WriteBase("walk.cfg", "clientinfo\n+forward\n");
    clientInstall.WriteBase("leave.cfg", "clientinfo\ndisconnect\n");
  }

  void StartServer() {
    TestServerSetup setup;
    setup.cvars = {{"sv_maxclients", "4"}};
    ASSERT_TRUE(server.Start(setup)) << server.Out();
    serverStarted = true;
  }

  // The client with its command-line commands after the common ones.
  bool StartClient(const std::string &activeScript, const std::vector<std::string> &commands) {
    ProcessOptions opt;
    opt.args = clientInstall.PathArgs();
    opt.args.insert(opt.args.end(), {"+set", "net_port", "0", "+set", "cl_timeout", "2", "+set",
                                     "activeAction", "exec", activeScript});
    opt.args.insert(opt.args.end(), commands.begin(), commands.end());
    opt.cwd = clientInstall.Root();
    opt.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    opt.setEnv = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}};
    return client.Start(VUMA_CLIENT_PATH, opt);
  }
  bool ConnectClient(const std::string &activeScript, uint16_t port) {
    return StartClient(activeScript, {"+connect", "127.0.0.1:" + std::to_string(port)});
  }

  // Keeps both outputs flowing (and the relay moving) while waiting.
  void Idle() {
    if (relay) relay->Pump();
    if (serverStarted) server.Drain(0);
    client.WaitForOutput("\x01", 0);
  }
  // Pumps until the client printed text (generous bound for a loaded machine).
  bool ClientPrinted(const std::string &text, size_t from = 0, int timeoutMs = 60000) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      if (client.Out().find(text, from) != std::string::npos) return true;
      if (!client.Running()) return false;
      Idle();
      if (serverStarted) server.Drain(5);
      client.WaitForOutput(text, 5);
    }
    return false;
  }
  bool ServerPrinted(const std::string &text, size_t from = 0, int timeoutMs = 60000) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      if (server.Out().find(text, from) != std::string::npos) return true;
      Idle();
      server.Drain(5);
      client.WaitForOutput("\x01", 5);
    }
    return false;
  }

  // SIGTERM runs quit: the client ends cleanly.
  void Quit() {
    client.Signal(SIGTERM);
    ProcessResult r = client.Wait(30000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }

  TestServer server;
  bool serverStarted = false;
  TempInstall clientInstall;
  ChildProcess client;
  Relay *relay = nullptr;
};

TEST_F(ClientEndToEnd, ConnectsBecomesActiveAndQuits) {
  StartServer();
  ASSERT_TRUE(ConnectClient("active.cfg", server.Port()));
  ASSERT_TRUE(ClientPrinted("state: 8")) << client.Out() << client.Err();
  ASSERT_TRUE(ServerPrinted("xvgame: client 0 enters")) << server.Out();

  // quit leaves with a disconnect the server sees
  const size_t mark = server.Mark();
  Quit();
  EXPECT_TRUE(ServerPrinted("xvgame: client 0 leaves", mark)) << server.Out();
}

TEST_F(ClientEndToEnd, HeldForwardMovesThePlayer) {
  StartServer();
  // A second player, there first, watches the client's entity: it appears
  // where the player spawned, and walks once the client is active.
  sclient::InitEngineCore();
  sclient::ScriptedClient watcher(server.Port());
  watcher.idle = [&] { Idle(); };
  ASSERT_TRUE(watcher.JoinRetrying()) << server.Out();
  const int player = watcher.ClientNum() == 0 ? 1 : 0;

  ASSERT_TRUE(ConnectClient("walk.cfg", server.Port()));
  float start[3] = {};
  bool seen = false;
  ASSERT_TRUE(watcher.WaitFor(
      [&] {
        const sclient::Snapshot *s = watcher.Latest();
        const entityState_t *e = s ? s->Entity(player) : nullptr;
        if (!e) return false;
        if (!seen) {
          std::memcpy(start, e->pos.trBase, sizeof(start));
          seen = true;
          return false;
        }
        const float dx = e->pos.trBase[0] - start[0], dy = e->pos.trBase[1] - start[1];
        return std::sqrt(dx * dx + dy * dy) > 32;
      },
      60000))
      << server.Out() << client.Out();
  EXPECT_TRUE(ClientPrinted("state: 8")) << client.Out();
  Quit();
}

TEST_F(ClientEndToEnd, DisconnectCommandLeavesTheServer) {
  StartServer();
  ASSERT_TRUE(ConnectClient("leave.cfg", server.Port()));
  ASSERT_TRUE(ClientPrinted("state: 8")) << client.Out() << client.Err();
  EXPECT_TRUE(ClientPrinted("ERROR: Disconnected from server")) << client.Out();
  EXPECT_TRUE(ServerPrinted("xvgame: client 0 leaves")) << server.Out();
  EXPECT_TRUE(client.Running());
  Quit();
}

TEST_F(ClientEndToEnd, SilentServerTimesOut) {
  StartServer();
  Relay r(server.Port());
  relay = &r;
  ASSERT_TRUE(ConnectClient("active.cfg", r.Port()));
  ASSERT_TRUE(ClientPrinted("state: 8")) << client.Out() << client.Err();

  // Nothing more reaches the client; after cl_timeout it gives up, and the
  // disconnect it sends on leaving reaches the server.
  const size_t mark = server.Mark();
  r.serverSilent = true;
  EXPECT_TRUE(ServerPrinted("xvgame: client 0 leaves", mark)) << server.Out() << client.Out();
  EXPECT_TRUE(client.Running());
  Quit();
  relay = nullptr;
}

TEST_F(ClientEndToEnd, MapStartsAListenServerJoinedOverLoopback) {
  InstallGameContent(clientInstall);
  ASSERT_TRUE(StartClient("active.cfg", {"+set", "sv_pure", "0", "+map", "rooms"}));
  ASSERT_TRUE(ClientPrinted("state: 8")) << client.Out() << client.Err();
  EXPECT_TRUE(ClientPrinted("Server: localhost")) << client.Out();
  EXPECT_NE(client.Out().find("xvgame: client 0 enters"), std::string::npos) << client.Out();
  Quit();
}

// The stand-in menus' "start a local map" item: the menu runs "map", the
// listen server starts and the client joins it.
TEST_F(ClientEndToEnd, MenuStartsAListenServerAndJoinsIt) {
  InstallGameContent(clientInstall);
  ASSERT_TRUE(StartClient("active.cfg", {"+set", "sv_pure", "0", "+ui_startmap", "rooms"}));
  ASSERT_TRUE(ClientPrinted("state: 8")) << client.Out() << client.Err();
  EXPECT_TRUE(ClientPrinted("Server: localhost")) << client.Out();
  EXPECT_NE(client.Out().find("xvgame: client 0 enters"), std::string::npos) << client.Out();
  EXPECT_EQ(client.Out().find("Unknown command \"ui_startmap\""), std::string::npos) << client.Out();
  Quit();
}

// The menu's "connect to an address" item reaches a dedicated server.
TEST_F(ClientEndToEnd, MenuConnectsToAnAddress) {
  StartServer();
  ASSERT_TRUE(StartClient("active.cfg", {"+ui_connect", "127.0.0.1:" + std::to_string(server.Port())}));
  ASSERT_TRUE(ClientPrinted("state: 8")) << client.Out() << client.Err();
  EXPECT_TRUE(ServerPrinted("xvgame: client 0 enters")) << server.Out();
  Quit();
}

}  // namespace
