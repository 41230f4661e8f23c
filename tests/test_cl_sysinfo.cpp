// A server's system info sets the client's cvars, except the protected ones,
// and adds new cvars only up to a bound.
#include "client/client.h"
#include "support/com_engine.h"

#include "core/cvar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Config string 1 as a game state brings it, then applied.
void ApplySystemInfo(const std::string &info) {
  comtest::StartEngine("+set developer 0");
  CL_ClearState();
  cl.gameState.dataCount = 1;
  std::memcpy(cl.gameState.stringData + 1, info.c_str(), info.size() + 1);
  cl.gameState.stringOffsets[CFG_SYSTEMINFO] = 1;
  comtest::CapturePrints([] { CL_SystemInfoChanged(); });
}

TEST(ClSystemInfo, SetsOnlyWhatAServerMaySet) {
  comtest::StartEngine("+set developer 0");
  Cvar_Get("si_plain", "old", 0);
  Cvar_Get("si_readonly", "old", CVF_READONLY);
  Cvar_Get("si_init", "old", CVF_INIT);
  Cvar_Get("si_unsafe", "old", CVF_UNSAFE);
  Cvar_Get("si_cheat", "old", CVF_CHEAT);
  Cvar_Get("si_download", "old", 0);
  Cvar_Get("si_password", "old", 0);
  Cvar_Get("fs_sipath", "old", 0);
  const struct {
    const char *name;
    const char *sent;
    int cheats;
    const char *expected;
  } cases[] = {
      {"si_plain", "new", 0, "new"},
      {"si_readonly", "new", 0, "old"},
      {"si_init", "new", 0, "old"},
      {"si_unsafe", "new", 0, "old"},
      {"si_cheat", "new", 1, "new"},
      {"si_download", "new", 0, "old"},
      {"si_password", "new", 0, "old"},
      {"fs_sipath", "new", 0, "old"},
      {"si_created", "new", 0, "new"},
      {"fs_game", "../up", 0, ""},
      {"fs_game", "two/folders", 0, ""},
  };
  for (const auto &c : cases) {
    ApplySystemInfo(std::string("\\sv_cheats\\") + (c.cheats ? "1" : "0") + "\\" + c.name + "\\" +
                    c.sent);
    EXPECT_STREQ(Cvar_StringValue(c.name), c.expected) << c.name << " " << c.sent;
  }
  // Outside cheat mode a cheat cvar keeps (and returns to) its default.
  ApplySystemInfo("\\sv_cheats\\0\\si_cheat\\again");
  EXPECT_STREQ(Cvar_StringValue("si_cheat"), "old");
}

TEST(ClSystemInfo, NewCvarsAreBounded) {
  // Every cvar a server adds stays; a server sending ever new names would
  // otherwise fill the cvar table and the small zone and end the program.
  auto names = [](const char *prefix) {
    std::string info;
    for (int i = 0; i < 40; i++) info += std::string("\\") + prefix + std::to_string(i) + "\\1";
    return info;
  };
  auto created = [](const char *prefix) {
    int n = 0;
    for (int i = 0; i < 40; i++) n += Cvar_FindVar((prefix + std::to_string(i)).c_str()) != nullptr;
    return n;
  };
  ApplySystemInfo(names("sia"));
  const int first = created("sia");
  EXPECT_GT(first, 0);
  EXPECT_LT(first, 40);
  ApplySystemInfo(names("sib"));
  EXPECT_EQ(created("sib"), 0);
  // Cvars that exist are still the server's to set.
  ApplySystemInfo("\\sia0\\2");
  EXPECT_STREQ(Cvar_StringValue("sia0"), "2");
}

}  // namespace
