// The command line: joining the program arguments and cutting the text into
// console lines; the small platform services.
#include "core/common.h"
#include "platform/sys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// The text is copied because parsing needs a writable buffer that outlives the call. The next call
// replaces that buffer, but the returned strings are copies and stay valid.
std::vector<std::string> Lines(std::string text) {
  static std::string keep;  // the console lines point into it
  keep = text;
  Com_ParseCommandLine(&keep[0]);
  std::vector<std::string> out;
  for (int i = 0; i < Com_ConsoleLineCount(); i++) out.push_back(Com_ConsoleLine(i));
  return out;
}

TEST(CommandLine, CutIntoConsoleLines) {
  struct Case {
    const char *text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {""}},
      {"map svtest", {"map svtest"}},
      {"+set a 1 +set b 2", {"", "set a 1 ", "set b 2"}},
      {"safe+map x", {"safe", "map x"}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"++", {"", "", ""}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Lines(c.text), c.lines) << "command line \"" << c.text << "\"";
  }
}

TEST(CommandLine, ThirtySecondLineKeepsTheRest) {
  std::string text;
  for (int i = 0; i < 40; i++) text += "+l" + std::to_string(i);
  std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 32u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[30], "l29");
  std::string rest;
  for (int i = 30; i < 40; i++) rest += (i > 30 ? "+l" : "l") + std::to_string(i);
  EXPECT_EQ(lines[31], rest);
}

TEST(CommandLine, ArgumentsJoinedWithBlanks) {
  char prog[] = "dedserver", a[] = "+set", b[] = "fs_game", c[] = "my mod", d[] = "+map";
  char *none[] = {prog};
  EXPECT_EQ(Sys_JoinArguments(1, none), "");
  char *args[] = {prog, a, b, c, d};
  // No quotes are added, so the blank inside "my mod" looks like the ones between arguments. An
  // empty argument still gets its separating blank, as the last case shows.
  EXPECT_EQ(Sys_JoinArguments(5, args), "+set fs_game my mod +map");
  char empty[] = "";
  char *leadingEmpty[] = {prog, empty, d};
  EXPECT_EQ(Sys_JoinArguments(3, leadingEmpty), " +map");
}

TEST(SysServices, SnapVectorTruncatesTowardZero) {
  // Rounding to the nearest integer would give 2 and -2 for the first two values.
  float v[3] = {1.7f, -1.7f, 0.4f};
  Sys_SnapVector(v);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], -1.0f);
  EXPECT_EQ(v[2], 0.0f);

  // Values out of int range from a module stay defined (UBSan checks this).
  float big[3] = {3e9f, -3e9f, 1e30f};
  Sys_SnapVector(big);
  EXPECT_EQ(big[0], 3e9f);
  EXPECT_EQ(big[1], -3e9f);
  EXPECT_EQ(big[2], 1e30f);
}

TEST(SysServices, ClockStartsAtZeroAndCanBeReplaced) {
  EXPECT_EQ(Sys_Milliseconds(), 0);
  EXPECT_GE(Sys_Milliseconds(), 0);
  Sys_SetClock([] { return 123456; });
  EXPECT_EQ(Sys_Milliseconds(), 123456);
  Sys_SetClock(nullptr);
  // Null brings the real clock back. Its reading stays below 123456 as long as the test process is
  // younger than about two minutes.
  EXPECT_LT(Sys_Milliseconds(), 123456);
}

TEST(SysServices, MkdirMakesOneFolderAndAcceptsAnExistingOne) {
  // The process id keeps test programs that run side by side out of each other's folder.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vuma-mkdir-" + std::to_string(getpid()));
  Sys_Mkdir(dir.string().c_str());
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  Sys_Mkdir(dir.string().c_str());
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  std::filesystem::remove(dir);
}

}  // namespace
