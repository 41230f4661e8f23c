// The real client program at the edges of a session, everything on
// 127.0.0.1: a stand-in master's list, pings and status answers of a real
// dedserver; a demo recorded from a real session and played back (also as a
// timedemo); a missing archive fetched in-band and over HTTP from python's
// http.server, then the join; and the mixed sound captured to a WAV file.
#include "support/cl_shownet.h"
#include "support/process.h"
#include "support/sv_content.h"
#include "support/sv_net_server.h"
#include "support/temp_install.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

// A UDP socket bound to 127.0.0.1 at a port the system picks.
class LocalUdp {
 public:
  LocalUdp() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, which lets the system choose one. The real number is only known
    // from getsockname afterwards.
    bind(fd_, (sockaddr *)&a, sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd_, (sockaddr *)&a, &len);
    port_ = ntohs(a.sin_port);
  }
  ~LocalUdp() { close(fd_); }
  uint16_t Port() const { return port_; }
  // A datagram if one is waiting within ms.
  bool Receive(std::string *data, sockaddr_in *from, int ms) {
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    // No UDP datagram is larger than this, so none is cut off.
    char buf[65536];
    socklen_t len = sizeof(*from);
    ssize_t n = recvfrom(fd_, buf, sizeof(buf), 0, (sockaddr *)from, &len);
    if (n < 0) return false;
    data->assign(buf, (size_t)n);
    return true;
  }
  void Send(const std::string &data, const sockaddr_in &to) {
    sendto(fd_, data.data(), data.size(), 0, (const sockaddr *)&to, sizeof(to));
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// One entry of a server list: a backslash, four address bytes and the port with its high byte
// first. Port 27960 is 0x6D38 and becomes the bytes 6D 38.
std::string Entry(uint16_t port) {
  std::string e = "\\";
  // The length is given because the address contains zero bytes, at which a plain C string would
  // end.
  e += std::string("\x7f\x00\x00\x01", 4);
  e += (char)(port >> 8);
  e += (char)(port & 0xff);
  return e;
}

class PeripheryEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    clientInstall.WriteBase("default.cfg", "set test_default 1\n");
    InstallClientModules(clientInstall);
  }

  bool StartServer(TestServerSetup setup = TestServerSetup()) {
    setup.cvars.push_back({"sv_maxclients", "4"});
    // Printed drains the server's output only when this is set.
    serverStarted = server.Start(setup);
    return serverStarted;
  }

  // A client on the client install with the commands after the common ones.
  bool StartClient(ChildProcess &c, const std::vector<std::string> &commands,
                   const std::vector<std::pair<std::string, std::string>> &env = {}) {
    ProcessOptions opt;
    opt.args = clientInstall.PathArgs();
    opt.args.insert(opt.args.end(), {"+set", "net_port", "0", "+set", "developer", "1"});
    // The test's commands come after the common ones, so a test can set the same variable again.
    opt.args.insert(opt.args.end(), commands.begin(), commands.end());
    opt.cwd = clientInstall.Root();
    opt.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    opt.setEnv = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}};
    // Extra variables follow the defaults. The sound capture test passes a second SDL_AUDIODRIVER
    // this way and relies on the later one taking effect.
    for (const auto &e : env) opt.setEnv.push_back(e);
    return c.Start(VUMA_CLIENT_PATH, opt);
  }

  // Waits (keeping the server's pipe drained) until the client printed text.
  bool Printed(ChildProcess &c, const std::string &text, size_t from = 0, int timeoutMs = 90000) {
    // The time is counted in steps of 10 ms, so the limit is approximate: 90000 allows 9000
    // rounds.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      // The text is looked for before the process is checked, so a client that printed it and then
      // ended still counts.
      if (c.Out().find(text, from) != std::string::npos) return true;
      if (!c.Running()) return false;
      if (serverStarted) server.Drain(0);
      c.WaitForOutput(text, 10, false, from);
    }
    return false;
  }

  void Quit(ChildProcess &c) {
    // A client that has already ended is left alone, and its exit code is not looked at here.
    if (!c.Running()) return;
    // The client has to turn this signal into an orderly exit with code 0.
    c.Signal(SIGTERM);
    ProcessResult r = c.Wait(30000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }

  // python's http.server on a folder; its port.
  uint16_t StartHttp(const std::string &folder) {
    ProcessOptions opt;
    opt.args = {std::string(VUMA_SOURCE_DIR) + "/tests/support/http_stub.py", folder};
    // Port 0 tells the caller that the server did not start.
    if (!http.Start("/usr/bin/python3", opt) || !http.WaitForOutput("port ", 30000)) return 0;
    EXPECT_TRUE(http.WaitForOutput("\n", 30000, false, http.Out().find("port ")));
    // The conversion stops at the first character that is not a digit, so the line end does no
    // harm.
    return (uint16_t)std::stoi(http.Out().substr(http.Out().find("port ") + 5));
  }

  TestServer server;
  bool serverStarted = false;
  // Members are destroyed in reverse order, so the client and http objects go before the folder
  // they use.
  TempInstall clientInstall;
  ChildProcess client, http;
};

TEST_F(PeripheryEndToEnd, MasterListPingsAndStatus) {
  ASSERT_TRUE(StartServer()) << server.Out();
  LocalUdp master, forger;
  const std::string serverAdr = "127.0.0.1:" + std::to_string(server.Port());
  ASSERT_TRUE(StartClient(client, {"+set", "cl_masterServer",
                                   "127.0.0.1:" + std::to_string(master.Port()), "+globalservers",
                                   "0", "84", "full", "empty"}));
  std::string request;
  sockaddr_in from;
  bool asked = false;
  // 9000 rounds of 10 ms give the client about 90 seconds to start up and ask.
  for (int i = 0; i < 9000 && !asked; i++) {
    asked = master.Receive(&request, &from, 10);
    client.WaitForOutput("\x01", 0);
  }
  ASSERT_TRUE(asked) << client.Out();
  // The 28 bytes are the four 0xff bytes of a connectionless packet and 24 characters of text.
  EXPECT_EQ(request, std::string("\xff\xff\xff\xffgetservers 84 full empty", 28));

  // A list from anyone but the master asked is not taken.
  forger.Send("\xff\xff\xff\xffgetserversResponse" + Entry(1) + Entry(2) + "\\EOT", from);
  // Waiting for the refusal before the real list is sent fixes the order in which the client
  // handles them.
  ASSERT_TRUE(Printed(client, "not the master asked")) << client.Out();
  master.Send("\xff\xff\xff\xffgetserversResponse" + Entry(server.Port()) + "\\EOT", from);
  ASSERT_TRUE(Printed(client, "1 servers parsed (total 1)")) << client.Out();
  EXPECT_EQ(client.Out().find("2 servers parsed"), std::string::npos) << client.Out();
  Quit(client);

  // The server answers a ping and a status request.
  ChildProcess c2;
  ASSERT_TRUE(StartClient(c2, {"+ping", serverAdr, "+serverstatus", serverAdr}));
  EXPECT_TRUE(Printed(c2, "ms from " + serverAdr)) << c2.Out();
  EXPECT_TRUE(Printed(c2, "Server settings:")) << c2.Out();
  EXPECT_TRUE(Printed(c2, "num: score: ping: name:")) << c2.Out();
  EXPECT_TRUE(Printed(c2, "mapname                 rooms")) << c2.Out();
  Quit(c2);
}

TEST_F(PeripheryEndToEnd, DemoPlaysBackToTheRecordedSnapshots) {
  InstallGameContent(clientInstall);
  ASSERT_TRUE(StartServer()) << server.Out();
  // The script runs as activeAction, once the client has entered the game, so the recording starts
  // in the middle of a live session.
  clientInstall.WriteBase("rec.cfg", "record take1\nwait 200\nstoprecord\n");
  ASSERT_TRUE(StartClient(client, {"+set", "cl_shownet", "3", "+set", "activeAction", "exec rec.cfg",
                                   "+connect", "127.0.0.1:" + std::to_string(server.Port())}));
  ASSERT_TRUE(Printed(client, "Stopped demo.")) << client.Out();
  // The output is kept because the live snapshots in it are what the playback is measured against.
  const std::string live = client.Out();
  Quit(client);
  ASSERT_TRUE(clientInstall.HomeExists("demos/take1.dm_84"));

  // Live: from the first full snapshot after the recording started.
  const std::vector<std::string> recorded = RecordedSnapshots(live, "demos/take1.dm_84");
  // Without a minimum, two empty lists would compare equal and the playback check would pass on
  // nothing.
  ASSERT_GT(recorded.size(), 5u) << live;

  ChildProcess player;
  ASSERT_TRUE(StartClient(player, {"+set", "cl_shownet", "3", "+demo", "take1"}));
  // The client prints this when the demo has run out, so every snapshot has been logged by then.
  ASSERT_TRUE(Printed(player, "CL_NextDemo:")) << player.Out();
  EXPECT_EQ(ShownetSnapshots(player.Out()), recorded);
  Quit(player);

  ChildProcess timed;
  ASSERT_TRUE(StartClient(timed, {"+set", "timedemo", "1", "+demo", "take1"}));
  ASSERT_TRUE(Printed(timed, " fps\n")) << timed.Out();
  EXPECT_TRUE(std::regex_search(timed.Out(), std::regex("\\d+ frames, \\d+\\.\\d seconds: \\d+\\.\\d fps")))
      << timed.Out();
  Quit(timed);

  // With cl_wavefilerecord the playback's sound goes to wav/<demo>.wav, across
  // the map load, until the demo ends.
  ChildProcess captured;
  ASSERT_TRUE(StartClient(captured, {"+set", "cl_wavefilerecord", "1", "+demo", "take1"}));
  ASSERT_TRUE(Printed(captured, "CL_NextDemo:")) << captured.Out();
  Quit(captured);
  const std::string wav = ReadTextFile(clientInstall.HomePath("wav/take1.wav"));
  // A WAV header of this layout takes 44 bytes, and beyond it there must be more than 4096 bytes
  // of sound.
  ASSERT_GT(wav.size(), 44u + 4096u) << captured.Out();
  uint32_t dataBytes;
  // The length of the data chunk is at offset 40. It is filled in properly only if the recording
  // was closed, so it must match the file's real size.
  std::memcpy(&dataBytes, wav.data() + 40, 4);
  EXPECT_EQ(dataBytes, wav.size() - 44);
}

// A server in the mod folder "zmod" whose archive the client lacks.
class DownloadEndToEnd : public PeripheryEndToEnd {
 protected:
  void SetUp() override {
    PeripheryEndToEnd::SetUp();
    InstallGameContent(clientInstall);
    archive = svcontent::Pk3OfSize(70000, 3);
    // The archive goes only into the server's folder, so the client has to fetch it before it can
    // join.
    svcontent::WriteFile(server.Install().Base() + "/zmod/zdl.pk3", archive);
    // This script makes the client print its state once it is in the game, and Join waits for that
    // text.
    clientInstall.WriteBase("active.cfg", "clientinfo\n");
  }
  // Runs a whole download and join with the given server settings. A failed ASSERT returns only
  // from Join, so the calling test still goes on to its own checks.
  void Join(const std::vector<std::pair<std::string, std::string>> &cvars) {
    TestServerSetup setup;
    setup.cvars = cvars;
    setup.cvars.push_back({"fs_game", "zmod"});
    ASSERT_TRUE(StartServer(setup)) << server.Out();
    ASSERT_TRUE(StartClient(client, {"+set", "activeAction", "exec active.cfg", "+connect",
                                     "127.0.0.1:" + std::to_string(server.Port())}));
    ASSERT_TRUE(Printed(client, "state: 8")) << client.Out() << client.Err();
    EXPECT_EQ(ReadTextFile(clientInstall.HomePath("zdl.pk3", "zmod")), archive);
    // The temporary name must be gone, which shows that the finished file was moved into place and
    // not copied.
    EXPECT_FALSE(clientInstall.HomeExists("zdl.pk3.tmp", "zmod"));
    Quit(client);
  }
  std::string archive;
};

TEST_F(DownloadEndToEnd, MissingArchiveArrivesInBand) {
  Join({{"sv_allowDownload", "1"}});
  EXPECT_NE(client.Out().find("Need paks: @zmod/zdl.pk3@zmod/zdl.pk3"), std::string::npos)
      << client.Out();
}

TEST_F(DownloadEndToEnd, MissingArchiveArrivesOverHttp) {
  // The web root is the server's base folder, so the path /zmod/zdl.pk3 leads to the same archive
  // the game server announces.
  const uint16_t port = StartHttp(server.Install().Base());
  ASSERT_NE(port, 0) << http.Err();
  Join({{"sv_allowDownload", "1"},
        {"sv_wwwDownload", "1"},
        {"sv_wwwBaseURL", "http://127.0.0.1:" + std::to_string(port)}});
  EXPECT_NE(client.Out().find("Server redirected download: http://127.0.0.1:" +
                              std::to_string(port) + "/zmod/zdl.pk3"),
            std::string::npos)
      << client.Out();
  // Python's http.server logs its requests to the error output, which the last argument selects.
  // The entry proves that the file really came this way.
  EXPECT_TRUE(http.WaitForOutput("GET /zmod/zdl.pk3", 30000, true)) << http.Err();
}

TEST_F(PeripheryEndToEnd, SoundCaptureWritesTheMixedOutput) {
  const std::string disk = clientInstall.Root() + "/device.raw";
  // SDL's disk driver writes the sound meant for the device to a file, which gives a second copy
  // to compare the capture with.
  ASSERT_TRUE(StartClient(client,
                          {"+set", "s_testsound", "1", "+wav_record", "cap", "+wait", "120",
                           "+wav_stoprecord"},
                          {{"SDL_AUDIODRIVER", "disk"},
                           {"SDL_DISKAUDIOFILE", disk},
                           {"SDL_DISKAUDIODELAY", "0"}}));
  ASSERT_TRUE(Printed(client, "Stopped recording")) << client.Out();
  Quit(client);

  const std::string wav = ReadTextFile(clientInstall.HomePath("wav/cap.wav"));
  ASSERT_GT(wav.size(), 44u + 4096u) << client.Out();
  // Puts four bytes together with the lowest first. The step through uint8_t keeps a byte of 0x80
  // or more from being extended with sign bits.
  auto le32 = [&](size_t at) {
    return (uint32_t)(uint8_t)wav[at] | (uint32_t)(uint8_t)wav[at + 1] << 8 |
           (uint32_t)(uint8_t)wav[at + 2] << 16 | (uint32_t)(uint8_t)wav[at + 3] << 24;
  };
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(le32(40), wav.size() - 44);
  // The RIFF length leaves out its own 8 bytes of tag and size.
  EXPECT_EQ(le32(4), wav.size() - 8);
  EXPECT_EQ(le32(16), 16u);
  EXPECT_EQ(le32(20), 1u | 2u << 16);  // PCM, two channels
  // Two channels of two bytes make 4 bytes a frame, so the byte rate is four times the sample
  // rate.
  EXPECT_EQ(le32(28), le32(24) * 4);
  // One read covers two 16-bit fields: 4 bytes a frame in the low half and 16 bits a sample in the
  // high half.
  EXPECT_EQ(le32(32), 4u | 16u << 16);
  EXPECT_GT(le32(24), 0u);

  // The captured frames are the ones the device played.
  const std::string played = ReadTextFile(disk);
  // The window covers bytes 2048 to 3071 of the sound, which the size check above guarantees to
  // exist.
  const std::string window = wav.substr(44 + 2048, 1024);
  // A silent window would match silence anywhere in the device's file, so it must contain sound.
  EXPECT_NE(window, std::string(1024, '\0'));
  EXPECT_NE(played.find(window), std::string::npos);
}

}  // namespace
