// An error that unwinds during common start-up ends the program through the
// fatal display, after the quit's shutdown of a half-started engine. Alone in
// its own program: the engine must not have been started before.
#include "core/common.h"
#include "platform/sys.h"
#include "support/temp_install.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The first event read at start-up (the channel's port seed) fails.
engineEvent_t FailingEventSource() { Com_RaiseError(ERRK_DROP, "event source failed"); }

TEST(StartupFailure, DropErrorDuringStartUpEndsTheProgram) {
  TempInstall inst;
  inst.WriteBase("default.cfg", "set from_default 1\n");
  static std::string commandLine;
  commandLine = inst.PathCommandLine();
  EXPECT_EXIT(
      {
        Sys_SetClock([] { return 5; });
        Com_SetEventSource(FailingEventSource);
        Com_Initialize(&commandLine[0]);
      },
      ::testing::ExitedWithCode(1), "Error during initialization");
}

}  // namespace
