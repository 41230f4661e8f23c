// dedserver's module loader: fs_game counts only as one plain folder name,
// and every library is opened by an absolute path.
#include "core/cvar.h"
#include "platform/sys_dll.h"
#include "support/com_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

intptr_t NoSyscall(intptr_t, ...) { return 0; }

// Puts the probe module at root/rel.
void PlaceProbe(const std::string &root, const std::string &rel) {
  fs::create_directories(fs::path(root + "/" + rel).parent_path());
  fs::copy_file(std::string(VUMA_MODULE_DIR) + "/vmtest/vmprobe_mp_x64.dll", root + "/" + rel,
                fs::copy_options::overwrite_existing);
}

TEST(DedicatedModules, FsGameIsUsedOnlyAsOnePlainFolderName) {
  comtest::StartEngine();
  struct Case {
    const char *game;
    const char *placedAt;  // relative to the install root
    const char *loadedFrom;  // relative to the install root, "" for none
  } cases[] = {
      {"mymod", "base/mymod", "base/mymod"},
      {"../outside", "outside", ""},
      {"../outside", "outside base/qzmain", "base/qzmain"},
      {"mymod/../../outside", "outside", ""},
  };
  for (const Case &c : cases) {
    TempInstall inst;
    std::string places = c.placedAt;
    for (size_t at = 0; at <= places.size();) {
      size_t end = places.find(' ', at);
      if (end == std::string::npos) end = places.size();
      PlaceProbe(inst.Root(), places.substr(at, end - at) + "/vmprobe_mp_x64.dll");
      at = end + 1;
    }
    Cvar_ForceSet("fs_basepath", inst.Base().c_str());
    Cvar_ForceSet("fs_cdpath", "");
    Cvar_ForceSet("fs_game", c.game);

    char path[MAX_DLL_PATH] = "unset";
    vmMain_t entry = nullptr;
    void *handle = Sys_LoadDll("vmprobe", path, &entry, NoSyscall);
    const std::string want = c.loadedFrom[0] ? inst.Root() + "/" + c.loadedFrom + "/vmprobe_mp_x64.dll" : "";
    EXPECT_EQ(path, want) << c.game;
    EXPECT_EQ(handle != nullptr, c.loadedFrom[0] != 0) << c.game;
    Sys_UnloadDll(handle);
  }
  Cvar_ForceSet("fs_game", "");
}

}  // namespace
