// Helpers for the tests of the core services: printed-text capture, a clock
// that keeps Com_RaiseError's burst rule out of the way, the started core and
// error expectations.
#pragma once

#include "core/common.h"
#include "core/memory.h"
#include "platform/sys.h"
#include "support/core_start.h"

#include <gtest/gtest.h>

#include <string>

namespace coretest {

// Every read of the clock is a second later, so drop errors never come in a
// burst and never turn fatal.
inline int SpacedClock() {
  static int now = 1000000;
  return now += 1000;
}

// Collects everything printed between construction and Text().
class PrintCapture {
 public:
  PrintCapture() {
    Collected().clear();
    Com_RedirectBegin(buffer_, sizeof(buffer_), Flush);
  }
  ~PrintCapture() { Stop(); }
  const std::string &Text() {
    Stop();
    return Collected();
  }

 private:
  static std::string &Collected() {
    static std::string text;
    return text;
  }
  static void Flush(const char *text) { Collected() += text; }
  void Stop() {
    if (active_) {
      Com_RedirectEnd();
      active_ = false;
    }
  }
  char buffer_[65536];
  bool active_ = true;
};

// For every test of a file: the spaced clock, and the core that the error
// path needs (it keeps the message in a cvar). The zone is the size the
// command and cvar tests boot with (cmd_support.h).
class CoreEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Sys_SetClock(SpacedClock);
    StartCore(8);
  }
  void TearDown() override { Sys_SetClock(nullptr); }
};

}  // namespace coretest

// The statement raises the error kind (one that unwinds).
#define EXPECT_ENGINE_ERROR(statement, errorKind)                    \
  do {                                                               \
    bool raised_ = false;                                            \
    try {                                                            \
      statement;                                                     \
    } catch (const comError_t &e) {                                  \
      raised_ = true;                                                \
      EXPECT_EQ(e.kind, errorKind);                                  \
    }                                                                \
    EXPECT_TRUE(raised_) << "no error from: " #statement;            \
  } while (0)

// The statement ends the program with a fatal error whose text matches.
#define EXPECT_FATAL(statement, regex) EXPECT_EXIT(statement, ::testing::ExitedWithCode(1), regex)
