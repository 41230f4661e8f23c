// Listings: the directory lister, merged search-path listings, the mod
// list, dir / fdir, folder creation and confined deletion.
#include "core/strings.h"
#include "platform/sys_files.h"
#include "support/fs_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace fstest;
using Names = std::vector<std::string>;

namespace {

// Copies the names out so the caller can free the list straight away. A list that is not null must
// also hold a null pointer at index n, and a null list with n = 0 gives an empty result.
Names Take(char **list, int n) {
  Names out;
  for (int i = 0; i < n; i++) out.push_back(list[i]);
  if (list) {
    EXPECT_EQ(list[n], nullptr);
  }
  return out;
}

// The count starts at -1, so a lister that leaves it unset fails the check on the null list
// instead of passing for an empty folder.
Names SysList(const std::string &dir, const char *ext, const char *filter, int recursive) {
  int n = -1;
  char **list = Sys_ListFiles(dir.c_str(), ext, filter, &n, recursive);
  Names out = Take(list, n);
  // An empty result has a single form here: a null list together with a zero count.
  EXPECT_EQ(list == nullptr, n == 0);
  Sys_FreeFileList(list);
  return out;
}

Names FsList(const char *path, const char *ext, const char *filter = nullptr) {
  int n = -1;
  char **list = FS_ListFilteredFiles(path, ext, filter, &n);
  Names out = Take(list, n);
  FS_FreeFileList(list);
  return out;
}

// Names from a buffer of zero-terminated texts.
Names Split(const char *buf, int count) {
  // Each step moves strlen + 1 bytes to reach the next text. The count is of texts, not of
  // entries: a mod takes two texts, its folder and its description.
  Names out;
  for (int i = 0; i < count; i++) {
    out.push_back(buf);
    buf += strlen(buf) + 1;
  }
  return out;
}

class FsListing : public FsTest {};

TEST_F(FsListing, SysListFilesFilters) {
  // b.pk3 is written before a.pk3, so the sorted results below must come from the lister. The name
  // .pk3 is an extension with nothing in front of it.
  for (const char *f : {"d/b.pk3", "d/a.pk3", "d/AUTOEXEC.CFG", "d/x.cfg", "d/.hidden/h.txt",
                        "d/sub/inner/file.txt", "d/noext", "d/.pk3"})
    tree.Write(f, "x");
  const std::string d = tree.root + "/d";
  EXPECT_EQ(SysList(d, "pk3", nullptr, 0), (Names{"a.pk3", "b.pk3"}));
  EXPECT_EQ(SysList(d + "/", ".pk3", nullptr, 0), (Names{"a.pk3", "b.pk3"}));
  // Extensions match by exact case, so AUTOEXEC.CFG stays out; the wildcard filter further down
  // ignores case.
  EXPECT_EQ(SysList(d, "cfg", nullptr, 0), (Names{"x.cfg"}));
  EXPECT_EQ(SysList(d, "/", nullptr, 0), (Names{".hidden", "sub"}));
  // The order is by byte value: the dot first, then capitals, then small letters. Folders are left
  // out unless the extension is "/".
  EXPECT_EQ(SysList(d, "", nullptr, 0), (Names{".pk3", "AUTOEXEC.CFG", "a.pk3", "b.pk3", "noext",
                                               "x.cfg"}));
  // Unlike the extension search for pk3, the filter also accepts the bare name .pk3.
  EXPECT_EQ(SysList(d, nullptr, "*.PK3", 0), (Names{".pk3", "a.pk3", "b.pk3"}));
  // Recursive results are relative to the folder asked for, hence inner/file.txt and not
  // sub/inner/file.txt.
  EXPECT_EQ(SysList(d + "/sub", "txt", nullptr, 1), (Names{"inner/file.txt"}));
  EXPECT_EQ(SysList(d + "/sub", "/", nullptr, 1), (Names{"inner"}));
  EXPECT_EQ(SysList(tree.root + "/none", "", nullptr, 0), Names{});
  // Without a place to store the count the lister returns null, even though the folder has files.
  EXPECT_EQ(Sys_ListFiles(d.c_str(), "", nullptr, nullptr, 0), nullptr);
}

TEST(SysListFiles, SignedBytesAndPrefixes) {
  // Bytes compare as signed: 0xc3 is -61 and sorts before 'a' (97), while an unsigned compare
  // would put it after.
  EXPECT_LT(Sys_CompareFileNames("\xc3\xa9", "a"), 0);
  EXPECT_LT(Sys_CompareFileNames("B", "a"), 0);
  EXPECT_LT(Sys_CompareFileNames("ab", "abc"), 0);
  EXPECT_GT(Sys_CompareFileNames("abc", "ab"), 0);
  EXPECT_EQ(Sys_CompareFileNames("ab", "ab"), 0);
}

TEST_F(FsListing, ListingsMergeAndDepthRules) {
  // maps/sub/y.bsp lies one folder below maps and is listed; maps/a/b/z.bsp lies two below and is
  // not. mapsextra shares only the leading letters of the path, so it must not match either.
  ASSERT_TRUE(WriteZip(tree.base + "/qzmain/pak0.pk3",
                       {{"maps/x.bsp", "1"}, {"maps/sub/y.bsp", "2"}, {"maps/a/b/z.bsp", "3"},
                        {"mapsextra/w.bsp", "4"}, {"Maps/Dup.bsp", "5"}, {"a/b.cfg", "c"},
                        {"a/b/c/d.cfg", "too deep"}}));
  // This pak is searched before pak0, which is why dup.bsp leads the merged list although pak0
  // holds x.bsp ahead of its own copy.
  ASSERT_TRUE(WriteZip(tree.base + "/qzmain/pak1.pk3", {{"maps/DUP.BSP", "6"}}));
  tree.Write("base/qzmain/maps/dup.bsp", "7");
  tree.Write("base/qzmain/maps/loose.bsp", "8");
  tree.Write("base/vuma/maps/sys.bsp", "9");
  Start(tree);
  // Pak names are stored in lower case; the first found wins.
  EXPECT_EQ(FsList("maps", ".bsp"), (Names{"dup.bsp", "x.bsp", "sub/y.bsp", "loose.bsp", "sys.bsp"}));
  // From the root, too, one folder level is shown: a/b.cfg appears and a/b/c/d.cfg does not.
  EXPECT_EQ(FsList("", ".cfg"), (Names{"a/b.cfg", "default.cfg"}));
  EXPECT_EQ(FsList("nothing", ""), Names{});
  EXPECT_EQ(FsList(nullptr, ""), Names{});
  EXPECT_EQ(FsList("", "", "*sub*"), (Names{"maps/sub/y.bsp"}));

  // A pure server hides the loose folders.
  Capture quiet;
  // Both paks pass because their own checksums form the pure list; only loose.bsp and sys.bsp drop
  // out.
  FS_PureServerSetLoadedPaks(FS_LoadedPakChecksums(), "");
  EXPECT_EQ(FsList("maps", ".bsp"), (Names{"dup.bsp", "x.bsp", "sub/y.bsp"}));
}

TEST_F(FsListing, FileListIntoABuffer) {
  ASSERT_TRUE(WriteZip(tree.base + "/qzmain/pak0.pk3", {{"l/abc", "1"}, {"l/defgh", "2"}}));
  Start(tree);
  char buf[64];
  // The fill byte is not zero, so every zero found later was written by the call.
  memset(buf, 'z', sizeof(buf));
  EXPECT_EQ(FS_GetFileList("l", "", buf, 10), 1);  // 3+0+2 < 10, then 4+5+2 is not
  EXPECT_EQ(Split(buf, 1), (Names{"abc"}));
  // The name takes bytes 0 to 3 with its terminator; one more zero closes the list.
  EXPECT_EQ(buf[4], 0);
  EXPECT_EQ(buf[10], 'z');  // nothing past the size
  EXPECT_EQ(FS_GetFileList("l", "", buf, sizeof(buf)), 2);
  EXPECT_EQ(Split(buf, 2), (Names{"abc", "defgh"}));
}

TEST_F(FsListing, ModListDedupedWithDescriptions) {
  // The pak files here are plain text, so a folder counts as a mod by the file name, not by a
  // valid archive. nopaks has no pk3, .git is hidden, and alpha sits in both roots but may appear
  // once.
  tree.Write("base/qzmain/pak9.pk3", "base game is no mod");
  tree.Write("base/alpha/a.pk3", "x");
  tree.Write("base/alpha/description.txt", std::string(60, 'D'));
  tree.Write("home/alpha/b.pk3", "x");
  tree.Write("home/beta/b.pk3", "x");
  tree.Write("base/nopaks/readme.txt", "x");
  tree.Write("base/.git/x.pk3", "x");
  Start(Roots{tree.base, tree.home, "", "", ""});
  char buf[512];
  int n = FS_GetFileList("$MODLIST", "", buf, sizeof(buf));
  ASSERT_EQ(n, 2);
  // Home first: beta has no description; alpha's description is read from the
  // home root first, then the base root, cut at 48 bytes.
  EXPECT_EQ(Split(buf, 4), (Names{"alpha", std::string(48, 'D'), "beta", "beta"}));
  EXPECT_EQ(FS_GetModList(buf, 60), 1);  // 5 + 48 + 4 < 60; beta no longer fits
}

TEST_F(FsListing, DirAndFdirCommands) {
  ASSERT_TRUE(WriteZip(tree.base + "/qzmain/pak0.pk3",
                       {{"maps/b.bsp", "1"}, {"maps/a.bsp", "2"}, {"maps/A/c.bsp", "3"}}));
  Start(tree);
  Capture cap;
  // dir keeps the order of the archive, b.bsp before a.bsp, and prints names relative to the
  // folder.
  Cmd_ExecuteString("dir maps .bsp");
  EXPECT_EQ(cap.End(), "Directory of maps .bsp\n---------------\nb.bsp\na.bsp\na/c.bsp\n");
  Capture fdir;
  // fdir prints full names and sorts them. a.bsp precedes a/c.bsp because '.' (46) is less than
  // '/' (47).
  Cmd_ExecuteString("fdir *.bsp");
  EXPECT_EQ(fdir.End(), "---------------\nmaps/a.bsp\nmaps/a/c.bsp\nmaps/b.bsp\n3 files listed\n");
  Capture usage;
  Cmd_ExecuteString("dir");
  Cmd_ExecuteString("fdir");
  EXPECT_EQ(usage.End(),
            "usage: dir <directory> [extension]\nusage: fdir <filter>\nexample: fdir *xjdm*.bsp\n");
}

TEST_F(FsListing, DeletionConfinedToSaveProfilesAndDemos) {
  Start(tree);
  tree.Write("base/qzmain/save/game.sav", "s");
  tree.Write("base/qzmain/save/slot/a.sav", "a");
  tree.Write("base/qzmain/save/slot/deeper/b.sav", "b");
  tree.Write("base/qzmain/qzconfig.cfg", "keep");
  tree.Write("base/qzmain/Save/x", "keep");
  tree.Write("outside/precious.txt", "keep");
  // demos is one of the folders where deletion is allowed, but here it is a link to a folder
  // outside the game tree.
  std::filesystem::create_directory_symlink(tree.root + "/outside",
                                            tree.base + "/qzmain/demos");
  std::filesystem::create_directories(tree.base + "/qzmain/profiles/p");
  std::filesystem::create_directory_symlink(tree.root + "/outside",
                                            tree.base + "/qzmain/profiles/p/link");

  EXPECT_EQ(FS_Delete("save/game.sav"), 1);
  EXPECT_FALSE(tree.Exists("base/qzmain/save/game.sav"));
  EXPECT_EQ(FS_Delete("qzconfig.cfg"), 0);
  // The folder name must match by exact case: Save is not save.
  EXPECT_EQ(FS_Delete("Save/x"), 0);
  EXPECT_EQ(FS_Delete(""), 0);
  // The path starts with an allowed folder but climbs out of it, so the prefix alone must not
  // decide.
  EXPECT_EQ(FS_Delete("save/../qzconfig.cfg"), 0);
  EXPECT_TRUE(tree.Exists("base/qzmain/qzconfig.cfg"));
  EXPECT_TRUE(tree.Exists("base/qzmain/Save/x"));

  EXPECT_EQ(FS_Delete("save/slot"), 1);  // a folder: recursively
  EXPECT_FALSE(tree.Exists("base/qzmain/save/slot"));
  tree.Mkdir("base/qzmain/save/empty");
  tree.Write("base/qzmain/save/full/f.sav", "f");
  EXPECT_EQ(FS_DeleteDir("save/empty", 0, 0), 1);
  EXPECT_EQ(FS_DeleteDir("save/full", 0, 0), 0);  // files left without the non-empty flag
  EXPECT_FALSE(tree.Exists("base/qzmain/save/empty"));
  EXPECT_TRUE(tree.Exists("base/qzmain/save/full/f.sav"));

  // Links are never followed: neither a linked folder nor one below.
  EXPECT_EQ(FS_Delete("demos/precious.txt"), 0);
  // Even with both flags set, the link below makes the whole call report failure.
  EXPECT_EQ(FS_DeleteDir("profiles/p", 1, 1), 0);
  EXPECT_EQ(FS_Delete("profiles/p/link/precious.txt"), 0);
  EXPECT_EQ(tree.Read("outside/precious.txt"), "keep");
}

TEST_F(FsListing, CreatePathAndOsPathQueries) {
  Capture cap;
  // The folders up to the last slash are made and the last part is taken as a file name. Success
  // is 0 here, the reverse of the delete and rename calls.
  EXPECT_EQ(FS_CreatePath((tree.root + "/a/b/c/file.txt").c_str()), 0);
  EXPECT_TRUE(tree.Exists("a/b/c"));
  EXPECT_FALSE(tree.Exists("a/b/c/file.txt"));
  // The path is refused before a folder is made, so x must not appear.
  EXPECT_EQ(FS_CreatePath((tree.root + "/a/../x/f").c_str()), 1);
  EXPECT_FALSE(tree.Exists("x"));
  EXPECT_NE(cap.End().find("WARNING: refusing to create relative path"), std::string::npos);

  std::string file = tree.Write("f.txt", "x");
  EXPECT_EQ(FS_OSPathIsDirectory((tree.root + "/a").c_str()), 1);
  EXPECT_EQ(FS_OSPathIsDirectory(file.c_str()), 0);
  EXPECT_EQ(FS_OSPathIsDirectory((tree.root + "/none").c_str()), 0);
  // Removing a path that does not exist counts as success here, while FS_Remove reports 0 for a
  // file already gone.
  EXPECT_EQ(FS_RemoveOSPath((tree.root + "/none").c_str()), 1);
  EXPECT_EQ(FS_RemoveOSPath((tree.root + "/a").c_str()), 0);  // not empty
  EXPECT_EQ(FS_RenameOSPath(file.c_str(), (tree.root + "/g.txt").c_str()), 1);
  EXPECT_EQ(FS_Remove((tree.root + "/g.txt").c_str()), 1);
  EXPECT_EQ(FS_Remove((tree.root + "/g.txt").c_str()), 0);
}

}  // namespace
