// The print paths: redirect buffer, developer prints, message length and the
// console log in its two modes.
#include "core/common.h"
#include "core/cvar.h"
#include "support/com_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks where a printed line ends up: in a redirect buffer, in the console output or in the log
// file. The suite starts the engine once, so its cvars, redirect and open log are shared by the
// tests, and TearDown has to put them back. The log is closed there after logfile goes to 0, so
// the next test opens a fresh one with its own heading line.
class PrintPath : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { comtest::StartEngine(); }
  void TearDown() override {
    Cvar_ForceSet("logfile", "0");
    Com_CloseLogFile();
    Cvar_ForceSet("developer", "0");
  }
};

std::vector<std::string> flushed;
void RecordFlush(const char *text) { flushed.push_back(text); }

// The buffer holds 100 bytes. The 60 a's stay in it, but 50 b's more would make 110, so the a's
// are flushed first and the b's start the buffer anew. Com_RedirectEnd hands over what is left,
// which gives the second flush.
TEST_F(PrintPath, RedirectFlushesBeforeItWouldOverflow) {
  flushed.clear();
  char buffer[100];
  Com_RedirectBegin(buffer, sizeof(buffer), RecordFlush);
  Com_Print("%s", std::string(60, 'a').c_str());
  EXPECT_TRUE(flushed.empty());
  Com_Print("%s", std::string(50, 'b').c_str());
  ASSERT_EQ(flushed.size(), 1u);
  EXPECT_EQ(flushed[0], std::string(60, 'a'));
  EXPECT_EQ(std::string(buffer), std::string(50, 'b'));
  Com_RedirectEnd();
  ASSERT_EQ(flushed.size(), 2u);
  EXPECT_EQ(flushed[1], std::string(50, 'b'));

  // Without a flush callback nothing is redirected.
  Com_RedirectBegin(buffer, sizeof(buffer), nullptr);
  std::string out = comtest::CapturePrints([] { Com_Print("to the console\n"); });
  EXPECT_EQ(out, "to the console\n");
}

// The value must be exactly 1: at 2 the developer print is silent, so a plain test for non-zero
// would fail here.
TEST_F(PrintPath, DeveloperPrintsOnlyAtOne) {
  struct Case {
    const char *developer;
    bool printed;
  } cases[] = {{"0", false}, {"1", true}, {"2", false}};
  for (const Case &c : cases) {
    Cvar_ForceSet("developer", c.developer);
    std::string out = comtest::CapturePrints([] { Com_DevPrint("dev %d\n", 7); });
    EXPECT_EQ(out, c.printed ? "dev 7\n" : "") << "developer " << c.developer;
  }
}

TEST_F(PrintPath, TextIsCutAt4094Characters) {
  std::string longText(5000, 'z');
  std::string out = comtest::CapturePrints([&] { Com_Print("%s", longText.c_str()); });
  EXPECT_EQ(out.size(), 4094u);
}

// A find or rfind that returns 0 means the heading stands at the very start of the file.
TEST_F(PrintPath, LogFileFlushedPerLineInModeTwo) {
  Cvar_ForceSet("logfile", "2");
  Com_Print("first ^1coloured^7 line\n");
  Com_Print("second line\n");
  // Still open: mode 2 writes through at once.
  std::string log = comtest::Install().ReadHome("qzconsole.log");
  EXPECT_EQ(log.rfind("logfile opened on ", 0), 0u) << log;
  EXPECT_NE(log.find("\nfirst ^1coloured^7 line\nsecond line\n"), std::string::npos) << log;
}

TEST_F(PrintPath, LogFileHoldsEverythingInModeOneAndStopsAtZero) {
  Cvar_ForceSet("logfile", "1");
  Com_Print("buffered line\n");
  Cvar_ForceSet("logfile", "0");
  Com_Print("not logged\n");
  // Mode 1 may still hold text in memory, so the file is closed before it is read back.
  Com_CloseLogFile();
  std::string log = comtest::Install().ReadHome("qzconsole.log");
  EXPECT_EQ(log.rfind("logfile opened on ", 0), 0u) << log;
  EXPECT_NE(log.find("buffered line\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("not logged"), std::string::npos) << log;
}

TEST_F(PrintPath, RedirectedTextDoesNotReachTheLog) {
  Cvar_ForceSet("logfile", "2");
  Com_Print("opens the log\n");
  comtest::CapturePrints([] { Com_Print("answer to a remote command\n"); });
  std::string log = comtest::Install().ReadHome("qzconsole.log");
  EXPECT_NE(log.find("opens the log"), std::string::npos);
  EXPECT_EQ(log.find("answer to a remote command"), std::string::npos);
}

}  // namespace
