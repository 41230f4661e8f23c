// Common start-up in the test process: command-line sets, the core cvars and
// commands, the game info file and the profile pid file.
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "support/com_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Starts the engine with two sets on its command line and checks what start-up leaves behind:
// cvars, commands, the parsed game info and the pid file of a profile. The engine lives on for the
// whole process, so tests that change shared state, such as com_gameInfo or files in the test
// install, put it back themselves or in their fixture's TearDown. Fatal paths run in a child
// process through EXPECT_EXIT: memory changed there is lost, but files changed there stay changed.
class Startup : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { comtest::StartEngine("+set t_first 1 +set t_second two"); }
};

// A set on the command line takes effect twice: once during start-up, so that the cvar already has
// its value when code first reads it, and again as an ordinary command in the first frame.
TEST_F(Startup, CommandLineSetsAreUserCreatedAndRunAgainInTheFirstFrame) {
  EXPECT_EQ(Com_ConsoleLineCount(), 5);  // "", the two path sets, the two test sets
  EXPECT_STREQ(Com_ConsoleLine(0), "");
  cvar_t *first = Cvar_FindVar("t_first");
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->string, "1");
  EXPECT_TRUE(first->flags & CVF_USER_CREATED);
  EXPECT_STREQ(Cvar_StringValue("t_second"), "two");

  // The second run can be seen only while no frame has passed. If another test in this process has
  // already run one, the set has been used up and this part is skipped.
  if (com_frameNumber == 0) {
    // The value is already "1", so without this change a second run would leave no trace.
    Cvar_Set2("t_first", "changed", 0);
    Com_RunFrame();
    EXPECT_STREQ(Cvar_StringValue("t_first"), "1") << "the set line ran again as a command";
  }
}

TEST_F(Startup, CoreCvarsHaveTheirValuesAndFlags) {
  // Values after start-up: the defaults, but for the few start-up forces.
  struct Case {
    const char *name, *value;
    int flags;
  } cases[] = {
      {"com_zoneMegs", "24", CVF_ARCHIVE | CVF_LATCH},
      {"com_ignorecrash", "0", 0},
      {"com_crashed", "0", CVF_TEMP},
      {"com_pid", "0", CVF_READONLY},
      {"journal", "0", CVF_INIT},
      {"dedicated", "0", CVF_LATCH},
      {"com_hunkMegs", "56", CVF_ARCHIVE | CVF_LATCH},
      {"com_maxfps", "85", CVF_ARCHIVE},
      {"developer", "0", CVF_TEMP},
      {"logfile", "0", CVF_TEMP},
      {"timescale", "1", CVF_CHEAT | CVF_SYSTEMINFO},
      {"fixedtime", "0", CVF_CHEAT},
      {"com_showtrace", "0", CVF_CHEAT},
      {"com_dropsim", "0", CVF_CHEAT},
      {"viewlog", "0", CVF_CHEAT},
      {"com_speeds", "0", 0},
      {"timedemo", "0", CVF_CHEAT},
      {"com_cameraMode", "0", CVF_CHEAT},
      {"com_watchdog", "60", CVF_ARCHIVE},
      {"com_watchdog_cmd", "", CVF_ARCHIVE},
      {"cl_paused", "0", CVF_READONLY},
      {"sv_paused", "0", CVF_READONLY},
      {"sv_running", "0", CVF_READONLY},
      {"cl_running", "1", CVF_READONLY},  // the client has started
      {"com_buildScript", "0", 0},
      {"con_drawnotify", "0", CVF_CHEAT},
      {"com_introplayed", "0", CVF_ARCHIVE},
      {"com_logosPlaying", "0", CVF_READONLY},
      {"com_recommendedSet", "1", CVF_ARCHIVE},  // set once start-up is over
      {"savegame_loading", "0", CVF_READONLY},
      {"version", "VUMA-QZ 0.99b (2.60d) Linux Jan  1 2021", CVF_READONLY | CVF_SERVERINFO},
      {"arch", "Linux", 0},
      {"sys_cpustring", "generic", 0},
      {"username", "player", 0},
      {"r_uiFullScreen", "1", 0},
  };
  for (const Case &c : cases) {
    cvar_t *v = Cvar_FindVar(c.name);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_STREQ(v->string, c.value) << c.name;
    // Flags are compared exactly, so an extra one fails as well as a lost one. Only the
    // user-created bit is masked out, because it tells how a cvar came into being and not how the
    // engine registered it.
    EXPECT_EQ(v->flags & ~CVF_USER_CREATED, c.flags) << c.name;
  }
}

std::vector<std::string> commandNames;
// Cmd_ForEachName takes a plain function without a context argument, so the names have to go into
// a variable outside the test. The test clears it first.
void CollectName(const char *name) { commandNames.push_back(name); }

TEST_F(Startup, CoreCommandsAndTheDeveloperOnesOnlyInDeveloperMode) {
  commandNames.clear();
  Cmd_ForEachName(CollectName);
  auto has = [](const char *n) { return std::find(commandNames.begin(), commandNames.end(), n) != commandNames.end(); };
  for (const char *n : {"meminfo", "quit", "changeVectors", "writeconfig", "in_restart", "net_restart", "clearviewlog"}) {
    EXPECT_TRUE(has(n)) << n;
  }
  // The developer cvar is 0 in this process, so these commands must not exist at all.
  for (const char *n : {"error", "crash", "freeze", "cpuspeed"}) EXPECT_FALSE(has(n)) << n;
}

class GameInfo : public Startup {
 protected:
  // Reading again after the file is gone brings com_gameInfo back to its state without a game info
  // file. Removing the file alone would leave the last case's values in memory.
  void TearDown() override {
    std::filesystem::remove(comtest::Install().Base() + "/qzmain/gameinfo.dat");
    Com_GetGameInfo();
  }
};

// Game type lists become bit masks: "1 3" sets bits 1 and 3, which is 0xA, and a lone 2 gives 0x4.
// Bit numbers wrap at 32, so in "33 -1 0" the 33 sets bit 1, -1 sets bit 31 and 0 sets bit 0,
// together 0x80000003. A list may be empty and ends with its line, so usesProfiles on the next
// line is read as a key. Text that is no number counts as 0, and a number too large stops at
// INT_MAX.
TEST_F(GameInfo, KeysAndValues) {
  struct Case {
    const char *text;
    gameInfo_t expected;
  } cases[] = {
      {"spEnabled\nspGameTypes 1 3\ncoopGameTypes 2\ndefaultSPGameType 2\n"
       "defaultCoopGameType 3\nDEFAULTGAMETYPE 4\nusesProfiles 1\n",
       {1, 0xA, 2, 0x4, 3, 4, 1}},
      {"", {0, 0, 0, 0, 0, 0, 0}},
      {"spGameTypes\nusesProfiles 1", {0, 0, 0, 0, 0, 0, 1}},
      {"spGameTypes 33 -1 0", {0, (int32_t)0x80000003, 0, 0, 0, 0, 0}},
      {"defaultGameType many", {0, 0, 0, 0, 0, 0, 0}},
      {"defaultGameType 99999999999", {0, 0, 0, 0, 0, INT_MAX, 0}},
      {"// comment\nusesProfiles 7 // trailing", {0, 0, 0, 0, 0, 0, 7}},
  };
  for (const Case &c : cases) {
    comtest::Install().WriteBase("gameinfo.dat", c.text);
    // The empty text comes right after a case that fills every field, and it expects zeros: each
    // read has to start from a cleared structure.
    Com_GetGameInfo();
    const gameInfo_t &g = com_gameInfo;
    const gameInfo_t &e = c.expected;
    EXPECT_EQ(g.spEnabled, e.spEnabled) << c.text;
    EXPECT_EQ(g.spGameTypes, e.spGameTypes) << c.text;
    EXPECT_EQ(g.defaultSPGameType, e.defaultSPGameType) << c.text;
    EXPECT_EQ(g.coopGameTypes, e.coopGameTypes) << c.text;
    EXPECT_EQ(g.defaultCoopGameType, e.defaultCoopGameType) << c.text;
    EXPECT_EQ(g.defaultGameType, e.defaultGameType) << c.text;
    EXPECT_EQ(g.usesProfiles, e.usesProfiles) << c.text;
  }
}

// Unlike a list, a single-value key needs its value on the same line. A 4 on the next line does
// not count, and neither does the end of the file.
TEST_F(GameInfo, BadSyntaxIsFatal) {
  for (const char *text : {"unknownKey 1", "defaultGameType\n4", "usesProfiles"}) {
    comtest::Install().WriteBase("gameinfo.dat", text);
    EXPECT_EXIT(Com_GetGameInfo(), ::testing::ExitedWithCode(1), "Com_GetGameInfo: bad syntax.") << text;
  }
}

class ProfilePid : public Startup {
 protected:
  void TearDown() override {
    Cvar_ForceSet("com_ignorecrash", "0");
    std::filesystem::remove_all(comtest::Install().HomePath("profiles"));
  }
};

// com_pid is 0 in this process, so "0" is our own number and 4242 looks like a run that never
// cleaned up. A missing file counts as fine, since a normal exit deletes it. With com_ignorecrash
// set, the same foreign file passes.
TEST_F(ProfilePid, CheckTellsOwnFromForeignPidFiles) {
  const char *path = "profiles/p/profile.pid";
  EXPECT_EQ(Com_CheckProfilePid(path), 1) << "missing";
  comtest::Install().WriteHome(path, "0");
  EXPECT_EQ(Com_CheckProfilePid(path), 1) << "our own number";
  comtest::Install().WriteHome(path, "4242");
  EXPECT_EQ(Com_CheckProfilePid(path), 0) << "another run's number";
  Cvar_ForceSet("com_ignorecrash", "1");
  EXPECT_EQ(Com_CheckProfilePid(path), 1) << "crash check off";
}

TEST_F(ProfilePid, WriteReplacesTheFileWithOurNumber) {
  const char *path = "profiles/q/profile.pid";
  // The old number is longer than ours on purpose: writing over it without cutting the file would
  // leave "099999".
  comtest::Install().WriteHome(path, "999999");
  EXPECT_EQ(Com_WriteProfile(path), 1);
  EXPECT_EQ(comtest::Install().ReadHome(path), "0");
  EXPECT_EQ(Com_CheckProfilePid(path), 1);
}

TEST_F(ProfilePid, FatalErrorDeletesThePidFileButACrashKeepsIt) {
  // The fatal path needs both the profile switch and a profile name to find the pid file. Both are
  // put back at the end of the test, because this fixture's TearDown does not reset them.
  com_gameInfo.usesProfiles = 1;
  Cvar_ForceSet("cl_profile", "zed");
  const char *path = "profiles/zed/profile.pid";
  ASSERT_EQ(Com_WriteProfile(path), 1);
  // The crash goes first because the plain fatal error deletes the file. Both run in child
  // processes but work on the same folder, so this process sees the result.
  EXPECT_EXIT(Com_RaiseError(ERRK_FATAL_CRASH, "crashed"), ::testing::ExitedWithCode(1), "crashed");
  EXPECT_TRUE(comtest::Install().HomeExists(path)) << "left for the next start to notice";
  EXPECT_EXIT(Com_RaiseError(ERRK_FATAL, "plain fatal"), ::testing::ExitedWithCode(1), "plain fatal");
  EXPECT_FALSE(comtest::Install().HomeExists(path));
  com_gameInfo.usesProfiles = 0;
  Cvar_ForceSet("cl_profile", "");
}

// A profile name becomes a folder in a path and may appear in command text. That rules out
// slashes, backslashes and colons, and also semicolons, line breaks and quotes, which would end or
// split a command. Spaces, dashes, underscores and a dot inside the name are fine; an empty name
// is not. The check needs no running engine, so there is no fixture.
TEST(ProfileName, OnlyPlainNamesAreUsed) {
  for (const char *ok : {"alice", "Player One", "x-1_b.c"}) EXPECT_TRUE(Com_IsPlainProfileName(ok)) << ok;
  for (const char *bad : {"", "a;quit", "a\nquit", "a\rb", "\"q\"", "../x", "a/b", "a\\b", "c:x"}) {
    EXPECT_FALSE(Com_IsPlainProfileName(bad)) << bad;
  }
}

}  // namespace
