// The error path: unwinding to the frame, bursts, recursive errors, fatal
// errors and what each kind leaves behind.
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "support/com_engine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

errorKind_t raiseKind = ERRK_DROP;
void RaiseTestError_f(void) { Com_RaiseError(raiseKind, "%s", Cmd_Arg(1)); }

class ErrorPath : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    comtest::StartEngine();
    Cmd_AddCommand("raise_test_error", RaiseTestError_f);
  }
  void SetUp() override {
    // Far from the last error: no burst carries over between tests.
    comtest::Advance(1000);
    raiseKind = ERRK_DROP;
  }
};

// Raises and catches one unwinding error; returns what it printed.
std::string RaiseCaught(errorKind_t kind, const char *text) {
  return comtest::CapturePrints([&] {
    try {
      Com_RaiseError(kind, "%s", text);
    } catch (const comError_t &e) {
      EXPECT_EQ(e.kind, kind);
    }
  });
}

TEST_F(ErrorPath, DropInsideFrameUnwindsAndTheNextFrameRuns) {
  Com_RunFrame();
  int frames = com_frameNumber;
  Cbuf_AddText("raise_test_error \"bad map\"\nset after_drop 1\n");
  std::string out = comtest::CapturePrints([] { Com_RunFrame(); });

  EXPECT_NE(out.find("********************\nERROR: bad map\n********************\n"), std::string::npos) << out;
  EXPECT_EQ(com_frameNumber, frames) << "the rest of the frame is skipped";
  EXPECT_STREQ(Cvar_StringValue("com_errorMessage"), "bad map");
  EXPECT_FALSE(Com_ErrorEntered());
  EXPECT_STREQ(Cvar_StringValue("after_drop"), "");

  Com_RunFrame();
  EXPECT_EQ(com_frameNumber, frames + 1);
  EXPECT_STREQ(Cvar_StringValue("after_drop"), "1") << "the buffer goes on in the next frame";
}

TEST_F(ErrorPath, KindsDecideBannerAndErrorMessage) {
  RaiseCaught(ERRK_DROP, "first");
  comtest::Advance(200);
  std::string out = RaiseCaught(ERRK_DISCONNECT, "second");
  EXPECT_NE(out.find("ERROR: second"), std::string::npos);
  EXPECT_STREQ(Cvar_StringValue("com_errorMessage"), "first") << "a disconnect keeps the previous text";
  EXPECT_STREQ(Com_LastErrorMessage(), "second");

  comtest::Advance(200);
  out = RaiseCaught(ERRK_SERVER_DISCONNECT, "third");
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << "no banner for a server disconnect: " << out;
  EXPECT_STREQ(Cvar_StringValue("com_errorMessage"), "third");
}

TEST_F(ErrorPath, AutoUpdateErrorDisconnectsAndUnwindsWithoutBanner) {
  std::string out = RaiseCaught(ERRK_AUTOUPDATE, "Server is full");
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_STREQ(Cvar_StringValue("com_errorMessage"), "Server is full");
  EXPECT_FALSE(Com_ErrorEntered());
}

// An error after a quiet time starts a burst; the fourth error that follows
// its predecessor within 100 ms is fatal.
TEST_F(ErrorPath, FourthQuickErrorIsFatal) {
  RaiseCaught(ERRK_DROP, "first");
  for (int i = 0; i < 3; i++) {
    comtest::Advance(50);
    RaiseCaught(ERRK_DROP, "quick");
  }
  comtest::Advance(50);
  EXPECT_EXIT(Com_RaiseError(ERRK_DROP, "fourth quick error"), ::testing::ExitedWithCode(1), "fourth quick error");
}

TEST_F(ErrorPath, PauseOfAHundredMillisecondsResetsTheBurst) {
  for (int round = 0; round < 2; round++) {
    RaiseCaught(ERRK_DROP, "first");
    for (int i = 0; i < 3; i++) {
      comtest::Advance(50);
      RaiseCaught(ERRK_DROP, "quick");
    }
    comtest::Advance(150);  // without the reset, the next error would be fatal
  }
  SUCCEED();
}

TEST_F(ErrorPath, BuildScriptMakesEveryErrorFatal) {
  Cvar_ForceSet("com_buildScript", "1");
  EXPECT_EXIT(Com_RaiseError(ERRK_DROP, "drop in a build script"), ::testing::ExitedWithCode(1),
              "drop in a build script");
  Cvar_ForceSet("com_buildScript", "0");
}

TEST_F(ErrorPath, FatalErrorShowsTheTextOnStandardErrorAndExitsWithOne) {
  EXPECT_EXIT(Com_RaiseError(ERRK_FATAL, "fatal %d", 42), ::testing::ExitedWithCode(1), "fatal 42");
  EXPECT_EXIT(Com_RaiseError(ERRK_FATAL_CRASH, "crash kind"), ::testing::ExitedWithCode(1), "crash kind");
}

// A redirect whose flush raises a second error. A drop prints its banner
// into the redirect, so the second error comes while the first is handled:
// fatal with both texts. A fatal error's own path never flushes the
// redirect. Either way the program ends once, with one line on standard
// error.
void FlushThatRaises(const char *) { Com_RaiseError(ERRK_DROP, "inner problem"); }

TEST_F(ErrorPath, ErrorDuringErrorHandlingIsFatalWithBothTexts) {
  // The drop's banner overflows a tiny redirect at once. On the fatal path
  // the client's shutdown prints fit the larger one: only a flush from
  // Sys_Error would raise there.
  const struct {
    errorKind_t kind;
    int redirectSize;
    const char *stderrText;
  } cases[] = {
      {ERRK_DROP, 8, "^recursive error 'inner problem' after: outer problem\n$"},
      {ERRK_FATAL, 16384, "^outer problem\n$"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stderrText);
    EXPECT_EXIT(
        {
          static char redirect[16384];
          Com_RedirectBegin(redirect, c.redirectSize, FlushThatRaises);
          Com_RaiseError(c.kind, "outer problem");
        },
        ::testing::ExitedWithCode(1), c.stderrText);
  }
}

// Once the fatal path has begun, an error raised on the way out (by a
// shutdown step) ends the program at once instead of entering it again.
TEST_F(ErrorPath, ErrorAfterTheFatalPathBeganEndsTheProgramAtOnce) {
  EXPECT_EXIT(
      {
        Com_BeginFatalExit("first fatal");
        Com_RaiseError(ERRK_DROP, "raised while leaving");
      },
      ::testing::ExitedWithCode(1), "^recursive error 'raised while leaving' after: first fatal\n$");
}

// A remote command that raises: its redirect ends with the error, what it
// collected (the banner too) going to its receiver, and what is printed next
// reaches the local consoles again.
std::string redirected;
void RecordRedirect(const char *text) { redirected += text; }

TEST_F(ErrorPath, UnwindingErrorEndsTheRedirect) {
  static char buffer[256];
  for (errorKind_t kind : {ERRK_SERVER_DISCONNECT, ERRK_DROP}) {
    SCOPED_TRACE(kind);
    comtest::Advance(1000);
    redirected.clear();
    Com_RedirectBegin(buffer, sizeof(buffer), RecordRedirect);
    Com_Print("before\n");
    EXPECT_THROW(Com_RaiseError(kind, "remote command failed"), comError_t);
    EXPECT_EQ(redirected.rfind("before\n", 0), 0u) << redirected;
    EXPECT_EQ(redirected.find("ERROR: remote command failed") != std::string::npos, kind == ERRK_DROP)
        << redirected;

    const std::string sent = redirected;
    Com_Print("after\n");
    Com_RedirectEnd();  // nothing left to flush
    EXPECT_EQ(redirected, sent);
  }
}

TEST_F(ErrorPath, LongMessagesAreCut) {
  std::string text(6000, 'x');
  RaiseCaught(ERRK_SERVER_DISCONNECT, text.c_str());
  EXPECT_EQ(std::string(Com_LastErrorMessage()).size(), 4095u);
}

}  // namespace
