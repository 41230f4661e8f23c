// Search paths: order across roots and game folders, pak sorting, the pure
// reorder, restart with fallback, shutdown and the path / touchFile commands.
#include "core/strings.h"
#include "support/fs_fixture.h"
#include "tools/pk3writer/pk3writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fstest;
using Order = std::vector<std::string>;

namespace {

class FsPaths : public FsTest {
 protected:
  // The path is relative to the tree's root, not to its base folder, so callers spell out
  // "base/...". A failed ASSERT_TRUE in a void helper returns only from the helper: the test
  // records the failure and runs on without the pak.
  void Pak(const std::string &rel, const std::string &file, const std::string &data) {
    ASSERT_TRUE(PW_Write(tree.root + "/" + rel, {{file, data}}));
  }
};

TEST_F(FsPaths, DefaultOrderPaksBeforeFoldersLaterSortedFirst) {
  Pak("base/qzmain/pak0.pk3", "a.txt", "pak0");
  Pak("base/qzmain/pak1.pk3", "a.txt", "pak1");
  Pak("base/qzmain/pak10.pk3", "b.txt", "x");
  Pak("base/qzmain/PAK2.pk3", "b.txt", "PAK2");
  Pak("base/vuma/sys.pk3", "c.txt", "sys");
  Start(tree);
  const std::string b = tree.base;
  // Names compare as text without regard to case, and the greatest comes first: "PAK2" beats
  // "pak10" because '2' is above '1', and "pak10" beats "pak1". Numbers are not compared by value,
  // or pak10 would lead. The same rule holds per folder, so sys.pk3 still comes after all of
  // qzmain.
  EXPECT_EQ(SearchOrder(), (Order{b + "/qzmain/PAK2.pk3", b + "/qzmain/pak10.pk3",
                                  b + "/qzmain/pak1.pk3", b + "/qzmain/pak0.pk3", b + "/qzmain",
                                  b + "/vuma/sys.pk3", b + "/vuma"}));
  // Both pak0 and pak1 hold a.txt; the pak searched first wins.
  EXPECT_EQ(ReadAll("a.txt"), "pak1");
  EXPECT_EQ(ReadAll("b.txt"), "PAK2");
  EXPECT_EQ(ReadAll("c.txt"), "sys");
}

TEST_F(FsPaths, ModAndSeparateHomeAndCdRoots) {
  // Each file holds its own path as content, so reading "x" tells which folder answered. home/vuma
  // and cd/vuma are not created, and the expected order has no entry for them.
  for (const char *f : {"home/M/x", "base/M/x", "home/qzmain/x", "base/qzmain/x", "cd/qzmain/x",
                        "cd/M/x", "base/vuma/x"})
    tree.Write(f, f);
  Start(Roots{tree.base, tree.home, tree.cd, "M", ""});
  // The game folder outranks the root: all three M folders come before any qzmain. Within one game
  // folder the order is home, base, cd.
  EXPECT_EQ(SearchOrder(),
            (Order{tree.home + "/M", tree.base + "/M", tree.cd + "/M", tree.home + "/qzmain",
                   tree.base + "/qzmain", tree.cd + "/qzmain", tree.base + "/vuma"}));
  EXPECT_EQ(ReadAll("x"), "home/M/x");
  // Writes go to the last game folder added, under the home path.
  EXPECT_EQ(std::string(FS_BuildOSPath(tree.home.c_str(), "", "y")), tree.home + "/M/y");
}

TEST_F(FsPaths, BaseGameOverrideSitsBetweenBaseAndMod) {
  tree.Mkdir("base/B");
  tree.Mkdir("base/M");
  Start(Roots{tree.base, "", "", "M", "B"});
  // Folders are searched in the reverse of the order they were added: vuma, qzmain, B, then M, so
  // the mod overrides all others.
  EXPECT_EQ(SearchOrder(), (Order{tree.base + "/M", tree.base + "/B", tree.base + "/qzmain",
                                  tree.base + "/vuma"}));
}

TEST_F(FsPaths, DuplicateGameDirectoryIsIgnored) {
  Start(tree);  // home = base: each game folder once
  EXPECT_EQ(SearchOrder(), (Order{tree.base + "/qzmain", tree.base + "/vuma"}));
  FS_AddGameDirectory(tree.base.c_str(), "other");
  // This is the qzmain folder already present, since the comparison ignores case. Were it added
  // again, it would stand before "other" in the list below.
  FS_AddGameDirectory(tree.base.c_str(), "QZMAIN");
  EXPECT_EQ(SearchOrder(),
            (Order{tree.base + "/other", tree.base + "/qzmain", tree.base + "/vuma"}));
  // A null game name, like the empty one in the test above, means the last game folder added. It
  // is still "other", so the ignored duplicate did not change it either.
  EXPECT_EQ(std::string(FS_BuildOSPath("r", nullptr, "f")), "r/other/f");
}

TEST_F(FsPaths, AtMost1024PaksFromOneFolder) {
  // The archive is built once in memory and written 1500 times, which is much cheaper than
  // building each pak anew.
  std::string bytes = PW_Build({{"f.txt", "x"}});
  for (int i = 0; i < 1500; i++) tree.Write(va("base/qzmain/p%04d.pk3", i), bytes);
  Start(tree);
  // The cap drops paks only; both plain folders are still added behind them, giving 1026 entries.
  EXPECT_EQ(SearchOrder().size(), 1024u + 2u);  // paks, qzmain and vuma folders
}

TEST_F(FsPaths, PakFileCountIsThatOfTheLoadedPaks) {
  ASSERT_TRUE(PW_Write(tree.base + "/qzmain/pak0.pk3", {{"a.txt", "a"}, {"b.txt", "b"}}));
  Pak("base/vuma/sys.pk3", "c.txt", "c");
  Start(tree);
  // Two paks' worth of files, 2 + 1, must give 3 after every restart. A count carried over from
  // the start would print 6 and then 9. The newline before the 3 in the searched text keeps a
  // number such as 13 from matching.
  for (int restart = 0; restart < 2; restart++) {
    Capture cap;
    FS_Restart(0);
    EXPECT_NE(cap.End().find("\n3 files in pk3 files\n"), std::string::npos) << restart;
  }
}

TEST_F(FsPaths, OsPathsAndTheirBuffers) {
  Start(tree);
  const char *a = FS_BuildOSPath("/r", "g", "maps\\x.bsp");
  // Backslashes become slashes in the file name but not in the root, where they are kept as given.
  // An empty file name leaves the trailing slash.
  const char *b = FS_BuildOSPath("/r\\oot", "g", "");
  EXPECT_STREQ(a, "/r/g/maps/x.bsp");  // both results held at once
  EXPECT_STREQ(b, "/r\\oot/g/");
  std::string longName(400, 'n');
  // A path that is too long is cut to fit its buffer, with room for the terminating zero, and
  // raises no error.
  EXPECT_EQ(strlen(FS_BuildOSPath("/r", "g", longName.c_str())), (size_t)MAX_OSPATH - 1);
}

TEST_F(FsPaths, PureListReordersPaksAtRestart) {
  Pak("base/qzmain/pakA.pk3", "a.txt", "A");
  Pak("base/qzmain/pakB.pk3", "b.txt", "B");
  Pak("base/qzmain/pakC.pk3", "c.txt", "C");
  Start(tree);
  // Search order C, B, A: the checksums come out in that order.
  std::string sums = FS_LoadedPakChecksums();
  int c, b, a;
  ASSERT_EQ(sscanf(sums.c_str(), "%d %d %d", &c, &b, &a), 3);

  Capture quiet;
  // The list names B before A and leaves C out, so it differs from the normal order C, B, A both
  // in sequence and in content.
  FS_PureServerSetLoadedPaks(va("%d %d", b, a), "qzmain/pakB qzmain/pakA");
  FS_Restart(0);
  const std::string q = tree.base + "/qzmain/";
  // Listed paks move to the front in the order of the list. An unlisted pak keeps an entry behind
  // them, although its files can no longer be opened.
  EXPECT_EQ(SearchOrder(),
            (Order{q + "pakB.pk3", q + "pakA.pk3", q + "pakC.pk3", tree.base + "/qzmain",
                   tree.base + "/vuma"}));
  // Off the pure list: pakC's file is not found, A's is.
  EXPECT_EQ(ReadAll("c.txt"), "<missing>");
  EXPECT_EQ(ReadAll("a.txt"), "A");

  // Leaving the pure server restores the normal order at once.
  FS_PureServerSetLoadedPaks("", "");
  // No FS_Restart is called here: clearing the list is enough to undo the reorder.
  EXPECT_EQ(SearchOrder()[0], q + "pakC.pk3");
  EXPECT_EQ(ReadAll("c.txt"), "C");
}

TEST_F(FsPaths, PathCommandMarksPureListMembersAndOpenHandles) {
  Pak("base/qzmain/pak0.pk3", "a.txt", "A");
  tree.Write("base/qzmain/loose.txt", "L");
  Start(tree);
  Capture quiet;
  // A single checksum that is not pak0's turns the pure rules on while leaving pak0 off the list.
  FS_PureServerSetLoadedPaks("1", "");
  fileHandle_t f;
  ASSERT_EQ(FS_FOpenFileRead("loose.txt", &f, 0), -1);  // loose .txt refused on pure
  // The loose file opens only while no pure list is set. The list then goes back on with the
  // handle still open, so that FS_Path_f has both a pak off the list and an open handle to report.
  FS_PureServerSetLoadedPaks("", "");
  ASSERT_EQ(FS_FOpenFileRead("loose.txt", &f, 0), 1);
  FS_PureServerSetLoadedPaks("1", "");
  quiet.End();

  Capture cap;
  FS_Path_f();
  std::string text = cap.End();
  EXPECT_NE(text.find("pak0.pk3 (1 files)\n    not on the pure list\n"), std::string::npos);
  EXPECT_NE(text.find(va("handle %i: loose.txt\n", f)), std::string::npos) << text;
  FS_FCloseFile(f);
}

TEST_F(FsPaths, RestartToABrokenGameFolderFallsBack) {
  Pak("base/qzmain/pakA.pk3", "a.txt", "A");
  Pak("base/qzmain/pakB.pk3", "b.txt", "B");
  Cvar_ForceSet("fs_basepath", tree.base.c_str());
  Cvar_ForceSet("fs_homepath", tree.base.c_str());
  Cvar_ForceSet("fs_game", "");
  {
    Capture quiet;
    FS_InitFilesystem();  // saves the last good base path
    // A reordered pure list must not make the fallback restart loop.
    std::string sums = FS_LoadedPakChecksums();
    // pakB sorts later and is searched first, so its checksum is the first number and pakA's
    // follows the space. Passing them back as a, b reverses the normal order.
    int b = atoi(sums.c_str());
    int a = atoi(strchr(sums.c_str(), ' ') + 1);
    FS_PureServerSetLoadedPaks(va("%d %d", a, b), "");
    FS_Restart(0);
  }
  // An empty folder has no default.cfg, so a restart on it cannot succeed and has to fall back.
  std::string empty = tree.Mkdir("empty");
  Cvar_ForceSet("fs_basepath", empty.c_str());
  Cvar_ForceSet("fs_homepath", empty.c_str());
  Capture quiet;
  EXPECT_ENGINE_ERROR(FS_Restart(7), ERRK_DROP);
  EXPECT_STREQ(Com_LastErrorMessage(), "Invalid game folder\n");
  EXPECT_STREQ(Cvar_StringValue("fs_basepath"), tree.base.c_str());
  EXPECT_EQ(ReadAll("a.txt"), "A");  // the old tree is back, without the pure list
  EXPECT_EQ(ReadAll("default.cfg"), "// defaults\n");
}

TEST_F(FsPaths, NewGameFolderQueuesItsConfiguration) {
  tree.Write("base/mymod/qzconfig.cfg", "set fs_test_marker from_mod\n");
  Start(tree);
  Cvar_ForceSet("fs_game", "mymod");
  Capture quiet;
  // The restart only queues the mod's configuration in the command buffer; the marker is set once
  // Cbuf_ExecutePending has run it.
  EXPECT_EQ(FS_ConditionalRestart(0), 1);  // fs_game modified
  Cbuf_ExecutePending();
  EXPECT_STREQ(Cvar_StringValue("fs_test_marker"), "from_mod");
  EXPECT_EQ(ReadAll("default.cfg"), "// defaults\n");  // still from the base game
  // The earlier restart used up the change to fs_game, so the same feed now does nothing. The next
  // call restarts for its different feed number alone.
  EXPECT_EQ(FS_ConditionalRestart(0), 0);
  EXPECT_EQ(FS_ConditionalRestart(5), 1);  // a new feed
}

TEST_F(FsPaths, NewGameFolderTakesOnlyAPlainProfileName) {
  tree.Write("base/mymod/qzconfig.cfg", "set fs_test_marker from_mod\n");
  Start(tree);
  com_gameInfo.usesProfiles = 1;
  // A semicolon separates console commands, so this name pasted into command text would run the
  // set in its middle.
  Cvar_ForceSet("cl_profile", "p;set fs_test_injected 1;x");
  Cvar_ForceSet("fs_game", "mymod");
  {
    Capture quiet;
    EXPECT_EQ(FS_ConditionalRestart(0), 1);
    Cbuf_ExecutePending();
  }
  EXPECT_STREQ(Cvar_StringValue("fs_test_marker"), "from_mod");  // the plain configuration
  EXPECT_STREQ(Cvar_StringValue("fs_test_injected"), "");
  // com_gameInfo and the cvars are global and outlive the test, so both are put back for the tests
  // that follow.
  com_gameInfo.usesProfiles = 0;
  Cvar_ForceSet("cl_profile", "");
}

TEST_F(FsPaths, FolderCvarsMustBePlainNames) {
  // The folder lies beside base, just where "../secret" would lead from there.
  tree.Write("secret/x.cfg", "outside");
  for (const char *bad : {"../secret", "a/b", "..", "c:x", "\\secret"}) {
    Capture cap;
    Start(Roots{tree.base, "", "", bad, ""});
    EXPECT_NE(cap.End().find("is not a plain folder name"), std::string::npos) << bad;
    // The bad value is cleared and the start goes on without a mod, which leaves two search
    // entries: qzmain and vuma.
    EXPECT_STREQ(Cvar_StringValue("fs_game"), "") << bad;
    EXPECT_EQ(SearchOrder().size(), 2u) << bad;
    Stop();
  }
}

TEST_F(FsPaths, ShutdownClosesHandlesOnDestroyedArchives) {
  Pak("base/qzmain/pak0.pk3", "a.txt", "AAAA");
  Start(tree);
  // Two readers opened through different calls and one writer: the restart must treat them
  // differently.
  fileHandle_t shared, module, write;
  ASSERT_EQ(FS_FOpenFileRead("a.txt", &shared, 0), 4);
  ASSERT_EQ(FSH_FOpenFile("a.txt", &module, FS_READ), 4);
  ASSERT_EQ(FSH_FOpenFile("out.txt", &write, FS_WRITE), 0);
  {
    Capture quiet;
    FS_Restart(0);
  }
  // Both closed: neither keeps a reader on a destroyed archive.
  for (fileHandle_t f : {shared, module}) {
    EXPECT_EQ(fsh[f].reader, nullptr);
    EXPECT_EQ(fsh[f].archive, nullptr);
  }
  EXPECT_EQ(FS_Write("ok", 2, write), 2);  // writes survive a restart
  FS_FCloseFile(write);
  EXPECT_EQ(tree.Read("base/qzmain/out.txt"), "ok");
}

TEST_F(FsPaths, TouchFileMarksThePak) {
  Pak("base/qzmain/pak0.pk3", "maps/x.bsp", "m");
  Start(tree);
  EXPECT_EQ(std::string(FS_ReferencedPakChecksums()), "");
  Cmd_ExecuteString("touchFile maps/x.bsp");
  // The one loaded pak is also the one referenced, so the two lists are equal as text.
  EXPECT_EQ(std::string(FS_ReferencedPakChecksums()), FS_LoadedPakChecksums());
  Capture cap;
  Cmd_ExecuteString("touchFile");
  EXPECT_EQ(cap.End(), "Usage: touchFile <file>\n");
}

TEST(FsPathsDeath, CallsBeforeStartAndMissingDefaultsAreFatal) {
  Boot();
  // The death tests run the statement in a child process, so the fatal error does not end this
  // test and the filesystem here stays unstarted for the next check.
  EXPECT_DEATH(FS_FOpenFileRead("x", nullptr, 0), "Filesystem call made without initialization");
  int n;
  EXPECT_DEATH(FS_ListFiles("", "", &n), "Filesystem call made without initialization");
  Tree t;
  Cvar_ForceSet("fs_basepath", t.base.c_str());
  Cvar_ForceSet("fs_homepath", t.base.c_str());
  EXPECT_DEATH(FS_InitFilesystem(), "Couldn't load default.cfg");
}

}  // namespace
