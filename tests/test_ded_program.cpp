// dedserver as a process with no display, on the sample content: it starts,
// loads the map, answers on its UDP port, runs what is typed on its standard
// input, runs bots of the stand-in game, survives a drop error during a map
// change and ends with quit.
#include "support/process.h"
#include "support/scripted_client.h"
#include "support/temp_install.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kWaitMs = 60000;

// A running dedserver on the sample content; the install gives it an empty
// home folder of its own.
class Server {
 public:
  explicit Server(const std::vector<std::string> &extra) {
    ProcessOptions opt;
    // A port the system picks: no other test can hold it.
    opt.args = {"+set", "fs_basepath", VUMA_SAMPLE_CONTENT_DIR, "+set", "fs_homepath", install.Home(),
                "+set", "net_port", "0"};
    opt.args.insert(opt.args.end(), extra.begin(), extra.end());
    opt.cwd = install.Root();
    opt.closeStdin = false;
    AddHeadlessEnv(opt);
    started = child.Start(VUMA_DEDSERVER_PATH, opt) && child.WaitForOutput("Working directory: ", kWaitMs);
    if (started) port = atoi(ConsoleCvarValue(child, "net_port", kWaitMs).c_str());
  }

  // Types the lines, then waits until they have all run.
  bool Type(const std::string &lines) {
    const std::string n = std::to_string(++typed);
    child.WriteStdin(lines + "set ded_typed " + n + "\nded_typed\n");
    return child.WaitForOutput("\"ded_typed\" is:\"" + n + "\"", kWaitMs);
  }

  // The port the server opened (0 when it could not be read).
  int Port() const { return port; }

  // Output printed since the mark.
  std::string Since(size_t mark) const { return child.Out().substr(mark); }
  size_t Mark() const { return child.Out().size(); }

  TempInstall install;
  ChildProcess child;
  bool started = false;
  int port = 0;
  int typed = 0;
};

// One connectionless request to 127.0.0.1:port and its reply ("" on timeout).
std::string Ask(int port, const std::string &request) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return "";
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons((uint16_t)port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string packet = std::string(4, '\xff') + request;
  std::string reply;
  // Datagrams may be lost; ask a few times.
  for (int attempt = 0; attempt < 5 && reply.empty(); attempt++) {
    sendto(s, packet.data(), packet.size(), 0, (const sockaddr *)&to, sizeof(to));
    pollfd pfd = {s, POLLIN, 0};
    if (poll(&pfd, 1, 2000) == 1) {
      char buf[4096];
      ssize_t n = recv(s, buf, sizeof(buf), 0);
      if (n > 0) reply.assign(buf, (size_t)n);
    }
  }
  close(s);
  return reply;
}

TEST(DedserverProgram, ServesTheSampleMapAndEndsWithQuit) {
  Server server({"+map", "rooms"});
  ASSERT_TRUE(server.started) << server.child.Out() << server.child.Err();
  ASSERT_TRUE(server.Type("sv_running\nmapname\n")) << server.child.Out();
  EXPECT_NE(server.child.Out().find("\"sv_running\" is:\"1\""), std::string::npos) << server.child.Out();
  EXPECT_NE(server.child.Out().find("\"mapname\" is:\"rooms\""), std::string::npos);

  const int port = server.Port();
  ASSERT_GT(port, 0) << server.child.Out();
  const std::string info = Ask(port, "getinfo xyz");
  EXPECT_EQ(info.rfind(std::string(4, '\xff') + "infoResponse\n", 0), 0u) << info;
  for (const char *pair : {"\\challenge\\xyz", "\\protocol\\84", "\\mapname\\rooms", "\\hostname\\VUMA sample server"}) {
    EXPECT_NE(info.find(pair), std::string::npos) << pair << " in " << info;
  }

  size_t mark = server.Mark();
  ASSERT_TRUE(server.Type("status\n"));
  const std::string status = server.Since(mark);
  EXPECT_NE(status.find("map: rooms\n"), std::string::npos) << status;
  EXPECT_NE(status.find("num score ping name"), std::string::npos) << status;

  server.child.WriteStdin("quit\n");
  ProcessResult r = server.child.Wait(kWaitMs);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Programs started one after another on one machine pick their own channel
// ports: a client sends it to the server, which tells two clients of one
// address apart by it.
TEST(DedserverProgram, EachRunPicksItsOwnChannelPort) {
  std::vector<std::string> ports;
  for (int run = 0; run < 3; run++) {
    Server server({});
    ASSERT_TRUE(server.started) << server.child.Out() << server.child.Err();
    ports.push_back(ConsoleCvarValue(server.child, "net_qport", kWaitMs));
    server.child.WriteStdin("quit\n");
    EXPECT_EQ(server.child.Wait(kWaitMs).exitCode, 0);
  }
  EXPECT_FALSE(ports[0] == ports[1] && ports[1] == ports[2]) << ports[0];
}

TEST(DedserverProgram, BotsGreetPickItemGoalsAndAnswerOnTheSampleMap) {
  Server server({"+set", "bot_enable", "1", "+map", "rooms"});
  ASSERT_TRUE(server.started) << server.child.Out() << server.child.Err();
  ASSERT_TRUE(server.child.WaitForOutput("found 3 level items", kWaitMs)) << server.child.Out();
  const size_t mark = server.Mark();
  ASSERT_TRUE(server.Type("addbot bots/sparks_c.c 1\n")) << server.child.Out();
  for (const char *line : {"xvgame: bot Sparks joins", "Sparks: ", "xvgame: Sparks goes for the "})
    EXPECT_TRUE(server.child.WaitForOutput(line, kWaitMs, false, mark)) << line << server.Since(mark);
  const size_t said = server.Mark();
  server.child.WriteStdin("say bye now\n");
  EXPECT_TRUE(server.child.WaitForOutput("Sparks: see you", kWaitMs, false, said)) << server.Since(said);
  server.child.WriteStdin("quit\n");
  ProcessResult r = server.child.Wait(kWaitMs);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(DedserverProgram, AcceptsTheScriptedClient) {
  Server server({"+map", "rooms"});
  ASSERT_TRUE(server.started) << server.child.Out() << server.child.Err();
  ASSERT_TRUE(server.Type("sv_running\n"));
  ASSERT_NE(server.child.Out().find("\"sv_running\" is:\"1\""), std::string::npos) << server.child.Out();

  sclient::ScriptedClient client((uint16_t)server.Port());
  ASSERT_TRUE(client.Ok());
  // Keeps reading the server's output while the client waits.
  client.idle = [&] { server.child.WaitForOutput("\x7f", 1); };
  ASSERT_TRUE(client.Join()) << server.child.Out();
  EXPECT_TRUE(client.Errors().empty()) << client.Errors().front();

  size_t mark = server.Mark();
  ASSERT_TRUE(server.Type("status\n"));
  EXPECT_NE(server.Since(mark).find(" tester "), std::string::npos) << server.Since(mark);

  client.Disconnect();
  server.child.WriteStdin("quit\n");
  ProcessResult r = server.child.Wait(kWaitMs);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(DedserverProgram, DropErrorDuringAMapChangeLeavesItRunningWithoutAMap) {
  Server server({"+map", "rooms"});
  ASSERT_TRUE(server.started) << server.child.Out() << server.child.Err();
  server.install.WriteHome("maps/broken.bsp", "not a map at all");

  size_t mark = server.Mark();
  ASSERT_TRUE(server.Type("map broken\nsv_running\nstatus\n")) << server.child.Out();
  std::string out = server.Since(mark);
  const std::string banner = "********************\nERROR: ";
  size_t at = out.find(banner);
  ASSERT_NE(at, std::string::npos) << out;
  const std::string error = out.substr(at + banner.size(), out.find('\n', at + banner.size()) - at - banner.size());
  EXPECT_NE(error.find("broken"), std::string::npos) << "the error names the map: " << error;
  EXPECT_NE(out.find("\n********************\n", at + banner.size()), std::string::npos);
  EXPECT_NE(out.find("\"sv_running\" is:\"0\""), std::string::npos) << out;
  EXPECT_NE(out.find("Server is not running."), std::string::npos) << out;

  // Still an operator's server: a good map loads again.
  mark = server.Mark();
  ASSERT_TRUE(server.Type("map rooms\nsv_running\n"));
  EXPECT_NE(server.Since(mark).find("\"sv_running\" is:\"1\""), std::string::npos) << server.Since(mark);

  server.child.WriteStdin("quit\n");
  ProcessResult r = server.child.Wait(kWaitMs);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A test that dies without running its destructors (a crash, a kill on
// timeout) takes the servers it started with it.
TEST(DedserverProgram, ServerEndsWithATestThatDies) {
  TempInstall install;  // made and removed here: the dying test cannot
  ProcessOptions opt;
  opt.args = {"+set", "fs_basepath", VUMA_SAMPLE_CONTENT_DIR, "+set", "fs_homepath", install.Home(),
              "+set", "net_port", "0"};
  opt.cwd = install.Root();
  opt.closeStdin = false;
  AddHeadlessEnv(opt);

  // Orphans come back to this process, so the server's end can be seen.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (int death : {SIGSEGV, SIGKILL}) {
    SCOPED_TRACE(strsignal(death));
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
      close(report[0]);
      ChildProcess server;
      pid_t pid = server.Start(VUMA_DEDSERVER_PATH, opt) && server.WaitForOutput("Working directory: ", kWaitMs)
                      ? server.Pid()
                      : -1;
      if (write(report[1], &pid, sizeof(pid)) != (ssize_t)sizeof(pid)) _exit(1);
      // A plain crash: no sanitizer report, no core file.
      const rlimit noCore = {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      signal(death, SIG_DFL);
      raise(death);
      _exit(1);
    }
    close(report[1]);
    pid_t server = -1;
    EXPECT_EQ(read(report[0], &server, sizeof(server)), (ssize_t)sizeof(server));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(test, &status, 0), test);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == death);
    ASSERT_GT(server, 0) << "the server did not start";

    bool ended = false;
    for (int waited = 0; waited < 15000 && !ended; waited += 10) {
      ended = waitpid(server, &status, WNOHANG) == server;
      if (!ended) poll(nullptr, 0, 10);
    }
    if (!ended) {
      kill(server, SIGKILL);
      waitpid(server, &status, 0);
    }
    EXPECT_TRUE(ended) << "the server outlived the test that started it";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
