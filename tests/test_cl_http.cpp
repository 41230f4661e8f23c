// HTTP downloads in the test process against python's http.server on
// 127.0.0.1: a complete file arrives; a 404, a transfer cut short, a file
// longer than announced and a non-web address leave no file behind; a second
// request cannot start while one runs.
#include "client/client.h"
#include "support/com_engine.h"
#include "support/process.h"
#include "support/sv_content.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Downloads run against one local HTTP server that the suite starts once and all tests share,
// together with its folder and the expected archive bytes. Setup writes the archive, starts the
// server and builds the base address from the port it prints. Fetch starts a request and polls it
// until it is no longer in progress, and the tests then look at the status and at the local file.
// After each test the download code is shut down, so no request carries over.
class Http : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    comtest::StartEngine("+set developer 1 +set net_port 0");
    folder = new TempInstall();
    content = svcontent::Pk3OfSize(50000, 9);
    svcontent::WriteFile(folder->Root() + "/files/a.pk3", content);
    server = new ChildProcess();
    ProcessOptions opt;
    opt.args = {std::string(VUMA_SOURCE_DIR) + "/tests/support/http_stub.py", folder->Root()};
    ASSERT_TRUE(server->Start("/usr/bin/python3", opt));
    ASSERT_TRUE(server->WaitForOutput("port ", 30000));
    // The port line can arrive in pieces, so its line end is awaited too. The search starts at
    // "port ", which keeps an earlier line end from counting.
    ASSERT_TRUE(server->WaitForOutput("\n", 30000, false, server->Out().find("port ")));
    base = "http://127.0.0.1:" + server->Out().substr(server->Out().find("port ") + 5);
    base.pop_back();  // the line end
  }
  static void TearDownTestSuite() {
    delete server;
    delete folder;
  }
  // This also ends the request that OneRequestAtATime leaves running.
  void TearDown() override { DL_Shutdown(); }

  // Runs the request to its end.
  dlStatus_t Fetch(const std::string &url, const std::string &local, int64_t size) {
    // A request refused at the start and one that fails later give the same result.
    if (!DL_BeginDownload(local.c_str(), url.c_str(), size)) return DL_FAILED;
    for (;;) {
      const dlStatus_t s = DL_DownloadLoop();
      if (s != DL_CONTINUE) return s;
      server->WaitForOutput("\x01", 1, true);  // keeps its pipes flowing
    }
  }
  std::string Local(const char *name) { return folder->Root() + "/out/" + name; }

  static TempInstall *folder;
  static ChildProcess *server;
  static std::string base, content;
};
TempInstall *Http::folder;
ChildProcess *Http::server;
std::string Http::base, Http::content;

TEST_F(Http, CompleteFileArrives) {
  EXPECT_EQ(Fetch(base + "/files/a.pk3", Local("a.tmp"), (int64_t)content.size()), DL_DONE);
  EXPECT_EQ(ReadTextFile(Local("a.tmp")), content);
}

TEST_F(Http, FailuresLeaveNoFile) {
  const struct {
    const char *what;
    std::string url;
    int64_t size;
  } cases[] = {
      {"404", base + "/files/missing.pk3", 100},
      {"cut short", base + "/short/files/a.pk3", (int64_t)content.size()},
      {"longer than announced", base + "/files/a.pk3", (int64_t)content.size() - 1},
      {"shorter than announced", base + "/files/a.pk3", (int64_t)content.size() + 1},
      {"not a web address", "file://" + folder->Root() + "/files/a.pk3", 0},
  };
  // The cases share one local name, and the two wrong sizes miss the real length by a single byte
  // either way.
  for (const auto &c : cases) {
    EXPECT_EQ(Fetch(c.url, Local("f.tmp"), c.size), DL_FAILED) << c.what;
    EXPECT_FALSE(std::filesystem::exists(Local("f.tmp"))) << c.what;
  }
}

TEST_F(Http, OneRequestAtATime) {
  // Nothing polls this request, so it is still active when the second one is tried.
  ASSERT_EQ(DL_BeginDownload(Local("b.tmp").c_str(), (base + "/files/a.pk3").c_str(), 0), 1);
  const std::string out = comtest::CapturePrints([&] {
    EXPECT_EQ(DL_BeginDownload(Local("c.tmp").c_str(), (base + "/files/a.pk3").c_str(), 0), 0);
  });
  EXPECT_NE(out.find("ERROR: DL_BeginDownload called with a download request already active"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Local("c.tmp")));
}

}  // namespace
