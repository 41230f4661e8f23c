// dedserver's terminal console, as a process: with SDL's dummy and offscreen
// drivers (no display, so no console window) and under Xvfb (a hidden
// console window beside the terminal) what it prints reaches standard output
// and lines on standard input are console commands. Text from peers reaches
// the terminal without control bytes; colour escapes never reach it, and the
// bot library's progress lines keep their carriage returns.
#include "platform/sys.h"
#include "support/process.h"
#include "support/scripted_client.h"
#include "support/sv_content.h"
#include "support/sv_net_server.h"
#include "support/temp_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kNoWindow[] = "SDL: Failed to initialize video subsystem.";

class DedserverTerminal : public ::testing::TestWithParam<const char *> {};

TEST_P(DedserverTerminal, PrintsToStandardOutputAndRunsStandardInput) {
  const std::string driver = GetParam();
  const bool window = driver == "x11";
  TestServerSetup setup;
  setup.env = {{"SDL_VIDEODRIVER", driver}};
  if (window) {
    const char *display = getenv("DISPLAY");
    if (!display) GTEST_SKIP() << "no display";
    setup.env.push_back({"DISPLAY", display});
  }
  // Start waits for the working-directory line and reads cvars typed on
  // standard input.
  TestServer server;
  ASSERT_TRUE(server.Start(setup)) << server.Out();
  for (const char *line : {"VUMA-QZ 0.99b (2.60d) Linux", "--- Common Initialization Complete ---", "Working directory: "})
    EXPECT_NE(FindLine(server.Out(), line), std::string::npos) << line;

  const size_t mark = server.Mark();
  server.Type("status");
  EXPECT_TRUE(server.WaitForOutput("map: rooms\n", 30000, mark)) << server.Out();

  ProcessResult r = server.Quit();
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Without a display the terminal is the console, and nothing says otherwise.
  EXPECT_EQ(r.err.find(kNoWindow), std::string::npos) << r.err;
  if (!window) EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Drivers, DedserverTerminal, ::testing::Values("dummy", "offscreen", "x11"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

// The first byte of text that a terminal would take as a control, or npos.
size_t FirstControlByte(const std::string &text) {
  for (size_t i = 0; i < text.size(); i++) {
    const unsigned char ch = (unsigned char)text[i];
    if ((ch < 0x20 && ch != '\n' && ch != '\t') || ch == 0x7f) return i;
  }
  return std::string::npos;
}

TEST(DedserverTerminalText, PeerControlBytesNeverReachStandardOutput) {
  TestServer server;
  ASSERT_TRUE(server.Start()) << server.Out();
  sclient::ScriptedClient client(server.Port());
  ASSERT_TRUE(client.Ok());
  client.idle = [&] { server.Drain(1); };
  client.name = "\x1b[2J\x1b[31mevil\x07\x08\x7f\r";
  ASSERT_TRUE(client.JoinRetrying()) << server.Out();
  // The name in the status table, and a chat line the game prints.
  const size_t mark = server.Mark();
  server.Type("status");
  client.AddReliableCommand("say \"\x1b]0;title\x07hello\"");
  const auto printed = [&](const char *text) { return server.Out().find(text, mark) != std::string::npos; };
  ASSERT_TRUE(client.WaitFor([&] { return printed("evil") && printed("hello"); }, 30000)) << server.Out();
  // Peer text arrives, its control bytes replaced.
  EXPECT_TRUE(printed("?[2J?[31mevil????")) << server.Out();
  EXPECT_TRUE(printed("?]0;title?hello")) << server.Out();
  const size_t bad = FirstControlByte(server.Out());
  EXPECT_EQ(bad, std::string::npos) << "byte " << (int)(unsigned char)server.Out()[bad] << " at " << bad;

  client.Disconnect();
  EXPECT_EQ(server.Quit().exitCode, 0);
}

TEST(DedserverTerminalText, ColoursProgressAndControlBytes) {
  struct Case {
    const char *what, *text, *plain, *ansi;
  };
  const Case cases[] = {
      {"escapes", "^1Error: ^7x ^^ [^2+^7]\n", "Error: x ^ [+]\n",
       "\x1b[31mError: \x1b[0mx ^ [\x1b[32m+\x1b[0m]\n"},
      {"colour reset at the line end", "^3warn\nnext", "warn\nnext", "\x1b[33mwarn\x1b[0m\nnext"},
      {"colour reset at the end", "^5cyan", "cyan", "\x1b[36mcyan\x1b[0m"},
      {"a caret at the end stays", "100%^", "100%^", "100%^"},
      {"a progress line", "\r  15.0%", "\r  15.0%", "\r  15.0%"},
      {"returns and controls inside", "a\rb\x1b[2J\x07\x7f\tc", "a?b?[2J??\tc", "a?b?[2J??\tc"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Sys_TerminalText(c.text, false), c.plain) << c.what;
    EXPECT_EQ(Sys_TerminalText(c.text, true), c.ansi) << c.what;
  }
}

// A first start with bots where nothing names a display: the library
// computes the map's reachabilities with its progress line, and the terminal
// shows neither colour escapes nor replaced carriage returns, and standard
// error stays empty.
TEST(DedserverTerminalText, FirstStartWithBotsPrintsPlainText) {
  TempInstall inst;
  svcontent::InstallSample(inst.Base() + "/qzmain");
  ProcessOptions opt;
  opt.args = inst.PathArgs();
  opt.args.insert(opt.args.end(), {"+set", "net_port", "0", "+set", "bot_enable", "1", "+map", "rooms"});
  opt.cwd = inst.Root();
  opt.closeStdin = false;
  opt.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  opt.setEnv = {{"SDL_AUDIODRIVER", "dummy"}};
  ChildProcess server;
  ASSERT_TRUE(server.Start(VUMA_DEDSERVER_PATH, opt));
  ASSERT_TRUE(server.WaitForOutput("AAS initialized.", 120000)) << server.Out();
  server.WriteStdin("quit\n");
  const ProcessResult r = server.Wait(60000);
  EXPECT_EQ(r.exitCode, 0);
  for (const char *progress : {"\r  10.0%", "\r 100.0%"}) EXPECT_NE(r.out.find(progress), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('^'), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('?'), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

// The target of one of the process's open files ("" when it has none).
std::string FdTarget(int pid, int fd) {
  std::error_code ec;
  const auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
  return ec ? std::string() : target.string();
}

// Whether the process has installed a handler for the signal.
bool CatchesSignal(int pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  }
  return false;
}

// Whether the process has opened a UDP socket: its game port opens after
// start-up, and so after the engine's own signal handlers (a failed SDL video
// start before them sets handlers of SDL's for a moment, and opens a netlink
// socket, then takes the handlers back).
bool HasUdpSocket(int pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::vector<std::string> inodes;
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(proc + "/fd", ec)) {
    std::error_code readError;
    const std::string target = std::filesystem::read_symlink(entry.path(), readError).string();
    if (!readError && target.rfind("socket:[", 0) == 0) inodes.push_back(target.substr(8, target.size() - 9));
  }
  std::ifstream udp(proc + "/net/udp");
  std::string line;
  std::getline(udp, line);  // the heading
  while (std::getline(udp, line)) {
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 10 && fields >> field; i++) {
    }
    if (std::find(inodes.begin(), inodes.end(), field) != inodes.end()) return true;
  }
  return false;
}

// Started with standard input and output closed: both are /dev/null before
// anything else is opened, so no archive or socket is read as console lines
// and nothing printed lands in a file.
TEST(DedserverTerminalStreams, ClosedStandardStreamsBecomeTheNullDevice) {
  TempInstall install;
  install.WriteBase("default.cfg", "set sv_hostname streams\n");
  ProcessOptions opt;
  opt.args = {"-c", "exec \"$0\" \"$@\" <&- >&-", VUMA_DEDSERVER_PATH};
  for (const std::string &a : install.PathArgs()) opt.args.push_back(a);
  opt.args.insert(opt.args.end(), {"+set", "net_port", "0"});
  opt.cwd = install.Root();
  AddHeadlessEnv(opt);
  ChildProcess child;
  ASSERT_TRUE(child.Start("/bin/sh", opt));
  // Nothing to read its output by: its SIGTERM handler comes after the
  // streams are settled, and its socket after the handler.
  for (int i = 0; i < 60000 && !(CatchesSignal(child.Pid(), SIGTERM) && HasUdpSocket(child.Pid())); i++) {
    child.WaitForOutput("\x7f", 1, true);
  }
  EXPECT_EQ(FdTarget(child.Pid(), 0), "/dev/null");
  EXPECT_EQ(FdTarget(child.Pid(), 1), "/dev/null");
  child.Signal(SIGTERM);
  ProcessResult r = child.Wait(60000);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
