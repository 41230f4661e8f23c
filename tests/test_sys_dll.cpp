// Module libraries: file names, search order, missing exports and the
// pure-server extraction with its origin check.
#include "core/vm.h"
#include "platform/sys_dll.h"
#include "sample/vmprobe/probe.h"
#include "support/temp_install.h"
#include "support/vm_support.h"

#include <cstdarg>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Loads small built probe modules through Sys_LoadDll from throwaway folder trees and checks which
// file was picked, what path came back and whether the library stayed loaded. Tests place copies
// of the probes as loose files or inside pk3 archives, set the fs_ cvars or start the file system
// on the tree, and call Load, which fills a Loaded that unloads itself. Global state outlives a
// test, so SetUp sets the folder cvars afresh and TearDown stops the file system and clears the
// pure-server flags.
std::vector<intptr_t> g_words;  // words of the last call into TestSyscall

// Returns 42 so that the value can be recognised after going through the module. Reads exactly one
// argument after the number, so a caller has to pass at least one of pointer size.
intptr_t TestSyscall(intptr_t number, ...) {
  va_list ap;
  va_start(ap, number);
  g_words = {number, va_arg(ap, intptr_t)};
  va_end(ap);
  return 42;
}

std::string ModuleBytes(const std::string &name) {
  return ReadTextFile(std::string(VUMA_MODULE_DIR) + "/vmtest/" + name + "_mp_x64.dll");
}

// The path starts as "unset" so that an empty one proves the loader wrote it on failure. The
// destructor also runs when an ASSERT leaves the test early, with a null handle if nothing was
// loaded.
struct Loaded {
  void *handle = nullptr;
  char path[MAX_DLL_PATH] = "unset";
  vmMain_t entry = nullptr;
  ~Loaded() { Sys_UnloadDll(handle); }
};

void Load(const char *name, Loaded &out) {
  out.handle = Sys_LoadDll(name, out.path, &out.entry, TestSyscall);
}

class SysDllTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vmtest::Boot(); }
  void SetUp() override {
    Cvar_ForceSet("fs_basepath", t.base.c_str());
    Cvar_ForceSet("fs_homepath", t.base.c_str());
    Cvar_ForceSet("fs_cdpath", "");
    Cvar_ForceSet("fs_game", "");
    g_words.clear();
  }
  void TearDown() override {
    fstest::Stop();
    cl_connectedToPureServer = 0;
    vm_homePakModulesAllowed = 0;
  }

  // Puts a copy of a built probe at root-relative path.
  std::string Place(const std::string &path, const std::string &probe = "vmprobe") {
    return t.Write(path, ModuleBytes(probe));
  }
  // Starts the file system on the tree and joins a pure server that has
  // every archive loaded.
  void JoinPureServer(const std::string &home) {
    // The archives have to be written before this, since the sums and names given back as the
    // server's list are those the file system has just loaded.
    fstest::Start(fstest::Roots{t.base, home, "", "", ""});
    std::string sums = FS_LoadedPakChecksums(), names = FS_LoadedPakNames();
    FS_PureServerSetLoadedPaks(sums.c_str(), names.c_str());
    cl_connectedToPureServer = 1;
  }

  fstest::Tree t;
};

TEST_F(SysDllTest, FileNameIsModulePlusSuffix) {
  const char *name = Sys_GetDllName("cgame");
  EXPECT_STREQ(name, "cgame_mp_x64.dll");
  // The first pointer now shows the second name, so a caller that needs a name past the next call
  // must copy it.
  Sys_GetDllName("xvgame");
  EXPECT_STREQ(name, "xvgame_mp_x64.dll");  // one static buffer
}

TEST_F(SysDllTest, SearchOrderIsGameFolderThenCdThenBaseGame) {
  struct Case {
    std::vector<std::string> present;
    const char *expect;  // root-relative, or null when nothing loads
  };
  // The first three cases drop the winner each time, which bares the next folder in the order. The
  // fourth fills folders that are not searched, so it must fail like the empty one.
  const Case cases[] = {
      {{"base/mymod", "cd/mymod", "base/qzmain"}, "base/mymod"},
      {{"cd/mymod", "base/qzmain"}, "cd/mymod"},
      {{"base/qzmain"}, "base/qzmain"},
      {{"home/mymod", "home/qzmain", "cd/qzmain"}, nullptr},  // no home or other folders
      {{}, nullptr},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(n);
    // Each case gets its own folders so that every file is a fresh library.
    std::string sub = "case" + std::to_string(n++);
    Cvar_ForceSet("fs_basepath", (t.root + "/" + sub + "/base").c_str());
    Cvar_ForceSet("fs_cdpath", (t.root + "/" + sub + "/cd").c_str());
    Cvar_ForceSet("fs_homepath", (t.root + "/" + sub + "/home").c_str());
    Cvar_ForceSet("fs_game", "mymod");
    for (const std::string &dir : c.present) Place(sub + "/" + dir + "/vmprobe_mp_x64.dll");

    Loaded lib;
    Load("vmprobe", lib);
    if (!c.expect) {
      EXPECT_EQ(lib.handle, nullptr);
      EXPECT_STREQ(lib.path, "");
      EXPECT_EQ(lib.entry, nullptr);
      continue;
    }
    ASSERT_NE(lib.handle, nullptr);
    EXPECT_EQ(std::string(lib.path), t.root + "/" + sub + "/" + c.expect + "/vmprobe_mp_x64.dll");
    // dllEntry received the entry we passed: a system call from the module
    // reaches it.
    ASSERT_NE(lib.entry, nullptr);
    // The probe passes 7 and 99 on to TestSyscall and hands back its 42, so one call checks both
    // directions.
    EXPECT_EQ(lib.entry(PROBE_CALL_SHORT, 7, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 42);
    EXPECT_EQ(g_words, (std::vector<intptr_t>{7, 99}));
  }
}

TEST_F(SysDllTest, LoadsByAbsolutePathAndCutsThePathTo63Characters) {
  // A relative base path is taken from the working folder.
  std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(t.root);
  Place("base/qzmain/vmprobe_mp_x64.dll");
  Cvar_ForceSet("fs_basepath", "base");
  {
    Loaded lib;
    Load("vmprobe", lib);
    // EXPECT and not ASSERT: returning here would skip the line that restores the working folder.
    EXPECT_NE(lib.handle, nullptr);
    EXPECT_EQ(std::string(lib.path),
              (t.root + "/base/qzmain/vmprobe_mp_x64.dll").substr(0, MAX_DLL_PATH - 1));
  }
  std::filesystem::current_path(cwd);

  // With 57 characters, a slash and the 18 of the file name, this passes 63 whatever the root is.
  // Loading still works, so only the reported path is cut, not the one that is opened.
  std::string folder = "a_mod_folder_with_a_name_long_enough_to_overflow_the_slot";
  std::string full = Place("base/" + folder + "/vmprobe_mp_x64.dll");
  Cvar_ForceSet("fs_basepath", t.base.c_str());
  Cvar_ForceSet("fs_game", folder.c_str());
  Loaded lib;
  Load("vmprobe", lib);
  ASSERT_NE(lib.handle, nullptr);
  EXPECT_EQ(std::string(lib.path), full.substr(0, MAX_DLL_PATH - 1));
}

TEST_F(SysDllTest, LibraryLackingAnExportIsUnloadedAndFails) {
  for (const char *probe : {"vmnoentry", "vmnomain"}) {
    SCOPED_TRACE(probe);
    std::string path = Place(std::string("base/qzmain/") + probe + "_mp_x64.dll", probe);
    Loaded lib;
    Load(probe, lib);
    EXPECT_EQ(lib.handle, nullptr);
    EXPECT_STREQ(lib.path, "");
    EXPECT_EQ(lib.entry, nullptr);
    // The null handle does not show whether the library was let go again, so that is checked
    // separately.
    EXPECT_FALSE(vmtest::LibraryIsLoaded(path));
  }
}

TEST_F(SysDllTest, PureServerExtractsClientModulesButNeverTheServerGame) {
  fstest::WriteZip(t.base + "/qzmain/modules.pk3",
                   {{"ui_mp_x64.dll", ModuleBytes("vmprobe")},
                    {"xvgame_mp_x64.dll", ModuleBytes("vmprobe2")}});
  std::string loose = Place("base/qzmain/xvgame_mp_x64.dll");
  JoinPureServer(t.root + "/home");

  Loaded ui;
  Load("ui", ui);
  ASSERT_NE(ui.handle, nullptr);
  // Written out under the home path, and that copy is the one loaded.
  EXPECT_EQ(std::string(ui.path), (t.home + "/qzmain/ui_mp_x64.dll").substr(0, 63));
  EXPECT_EQ(t.Read("home/qzmain/ui_mp_x64.dll"), ModuleBytes("vmprobe"));

  Loaded game;
  Load("xvgame", game);
  ASSERT_NE(game.handle, nullptr);
  // The archive holds vmprobe2 under this name and the loose file is vmprobe; the path shows that
  // the loose one won.
  EXPECT_EQ(std::string(game.path), loose.substr(0, 63));
  EXPECT_FALSE(t.Exists("home/qzmain/xvgame_mp_x64.dll"));
}

TEST_F(SysDllTest, PureServerWithoutTheLibraryInItsPaksIsADropError) {
  fstest::WriteZip(t.base + "/qzmain/data.pk3", {{"maps/x.bsp", "map"}});
  Place("base/qzmain/cgame_mp_x64.dll");  // loose copies do not count
  JoinPureServer("");
  Loaded lib;
  EXPECT_THROW(Load("cgame", lib), comError_t);
  EXPECT_STREQ(Com_LastErrorMessage(), "Game code(cgame_mp_x64.dll) failed Pure Server check");
}

TEST_F(SysDllTest, ExtractedModulesLoadOnlyFromInstalledArchives) {
  struct Case {
    const char *name;
    const char *pak;   // root-relative
    bool separateHome;
    bool allowed;      // vm_homePakModulesAllowed
    bool loads;
  };
  // With a separate home, the folder of the archive decides. When home is base the folder says
  // nothing, so the archive's name does: mp_bin.pk3 passes and zz_mods.pk3 does not.
  // vm_homePakModulesAllowed turns both refusals into loads.
  const Case cases[] = {
      {"installed under base", "base/qzmain/zz_mods.pk3", true, false, true},
      {"under the home path", "home/qzmain/zz_mods.pk3", true, false, false},
      {"under the home path, allowed", "home/qzmain/zz_mods.pk3", true, true, true},
      {"home is base, not stock", "base/qzmain/zz_mods.pk3", false, false, false},
      {"home is base, stock pak", "base/qzmain/mp_bin.pk3", false, false, true},
      {"home is base, allowed", "base/qzmain/zz_mods.pk3", false, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fstest::Tree tree;
    fstest::WriteZip(tree.root + "/" + c.pak, {{"cgame_mp_x64.dll", ModuleBytes("vmprobe")}});
    fstest::Start(fstest::Roots{tree.base, c.separateHome ? tree.home : "", "", "", ""});
    cl_connectedToPureServer = 1;
    vm_homePakModulesAllowed = c.allowed;
    // A server's system information force-sets cvars: that must not count.
    Cvar_ForceSet("vm_allowHomePakModules", "1");

    std::string extracted = c.separateHome ? "home/qzmain/cgame_mp_x64.dll"
                                           : "base/qzmain/cgame_mp_x64.dll";
    fstest::Capture cap;
    Loaded lib;
    Load("cgame", lib);
    std::string printed = cap.End();
    EXPECT_EQ(lib.handle != nullptr, c.loads);
    EXPECT_EQ(tree.Exists(extracted), c.loads);  // nothing written when refused
    if (!c.loads) {
      EXPECT_STREQ(lib.path, "");
      EXPECT_NE(printed.find("cgame_mp_x64.dll not loaded"), std::string::npos) << printed;
      EXPECT_NE(printed.find("vm_allowHomePakModules"), std::string::npos) << printed;
    }
    // TearDown does not touch this cvar, so it is put back here.
    Cvar_ForceSet("vm_allowHomePakModules", "0");
    fstest::Stop();
  }
}

}  // namespace
