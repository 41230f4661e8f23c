// The real client program against a real dedserver on 127.0.0.1, with the
// empty renderer and sound under SDL's offscreen and dummy drivers: it
// connects, becomes active (its server game begins the player), and it leaves
// with a disconnect the server sees.
#include "support/process.h"
#include "support/sv_net_server.h"
#include "support/temp_install.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

class ClientEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    TestServerSetup setup;
    setup.cvars = {{"sv_maxclients", "4"}};
    ASSERT_TRUE(server.Start(setup)) << server.Out();
    // +forward held from the start (the command line cuts at '+', a script does not)
    clientInstall.WriteBase("default.cfg", "set test_default 1\n");
    clientInstall.WriteBase("autoexec.cfg", "+forward\n");
  }

  bool StartClient() {
    ProcessOptions opt;
    opt.args = clientInstall.PathArgs();
    opt.args.insert(opt.args.end(),
                    {"+set", "net_port", "0", "+set", "cl_timeout", "2", "+set", "activeAction",
                     "clientinfo", "+connect",
                     "127.0.0.1:" + std::to_string(server.Port())});
    opt.cwd = clientInstall.Root();
    opt.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    opt.setEnv = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}};
    return client.Start(VUMA_CLIENT_PATH, opt);
  }

  // Pumps both outputs until the client printed text.
  bool ClientPrinted(const std::string &text, int timeoutMs = 30000) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
      if (client.Out().find(text) != std::string::npos) return true;
      if (!client.Running()) return false;
      server.Drain(10);
      client.WaitForOutput(text, 10);
    }
    return false;
  }

  TestServer server;
  TempInstall clientInstall;
  ChildProcess client;
};

TEST_F(ClientEndToEnd, ConnectsBecomesActiveAndDisconnects) {
  ASSERT_TRUE(StartClient());
  ASSERT_TRUE(ClientPrinted("state: 8")) << client.Out() << client.Err();
  ASSERT_TRUE(server.WaitForOutput("ClientBegin: 0", 10000)) << server.Out();

  // SIGTERM runs quit: the client leaves with a disconnect the server sees.
  const size_t mark = server.Mark();
  client.Signal(SIGTERM);
  ProcessResult r = client.Wait(30000);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(server.WaitForOutput("ClientDisconnect: 0", 10000, mark)) << server.Out();
}

}  // namespace
