// Names that climb out of the game folders, absolute names and drive
// prefixes are refused by every entry point before the disk is touched.
#include "support/fs_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace fstest;

namespace {

// Every form below would reach tree/secret.cfg (or outside the tree) if it
// were taken as a path.
const char *const kRefused[] = {
    "../secret.cfg",       "../../secret.cfg",  "qzmain/../../secret.cfg",
    "..\\secret.cfg",      "a::b",              "//tmp/secret.cfg",
    "\\\\tmp\\secret.cfg", "C:/secret.cfg",     "c:secret.cfg",
    "save/../../secret.cfg",
};

class FsRefuse : public FsTest {
 protected:
  void SetUp() override {
    FsTest::SetUp();
    // Two decoys, one for each depth: from base/qzmain, "../secret.cfg" leads to base/secret.cfg
    // and "../../secret.cfg" to the one in the tree's root.
    tree.Write("secret.cfg", "secret");
    tree.Write("base/secret.cfg", "secret");
    // Made ahead of the baseline count, because the rename check below writes victim.txt here.
    // Created only then, the folder itself would raise the count.
    tree.Mkdir("home/qzmain");
    Start(Roots{tree.base, tree.home, "", "", ""});
  }
  // Nothing new anywhere in the tree, and the secrets intact.
  void ExpectUntouched(const std::string &what) {
    EXPECT_EQ(tree.Read("secret.cfg"), "secret") << what;
    EXPECT_EQ(tree.Read("base/secret.cfg"), "secret") << what;
    // Files and folders both count, so a stray new file or a removed one shows as a difference
    // from the baseline. A secret that was moved within the tree would leave the count equal,
    // which is why the contents are read first.
    size_t count = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(tree.root);
         it != std::filesystem::recursive_directory_iterator(); ++it)
      count++;
    EXPECT_EQ(count, baseline) << what;
  }
  // Filled at the start of the test body, after SetUp, so that whatever the start itself creates
  // is included.
  size_t baseline = 0;
};

TEST_F(FsRefuse, EveryEntryPointRefuses) {
  for (auto it = std::filesystem::recursive_directory_iterator(tree.root);
       it != std::filesystem::recursive_directory_iterator(); ++it)
    baseline++;

  using Check = std::function<bool(const char *)>;  // true when refused
  // The name labels failures and also selects the calls that skip a leading slash, so renaming an
  // entry here means changing the comparisons in the loop below.
  struct EntryPoint {
    const char *name;
    Check refused;
  } points[] = {
      {"FS_FOpenFileRead",
       [](const char *n) {
         // Starting from 7 proves that the refusal itself sets the handle to 0; a handle left
         // untouched would fail the check.
         fileHandle_t f = 7;
         return FS_FOpenFileRead(n, &f, 0) == -1 && f == 0;
       }},
      {"FS_FOpenFileRead exists", [](const char *n) { return FS_FOpenFileRead(n, nullptr, 0) == 0; }},
      {"FSH_FOpenFile read",
       [](const char *n) {
         fileHandle_t f = 7;
         return FSH_FOpenFile(n, &f, FS_READ) == -1 && f == 0;
       }},
      {"FSH_FOpenFile write",
       [](const char *n) {
         fileHandle_t f = 7;
         return FSH_FOpenFile(n, &f, FS_WRITE) == -1 && f == 0;
       }},
      {"FSH_FOpenFile append",
       [](const char *n) {
         fileHandle_t f = 7;
         return FSH_FOpenFile(n, &f, FS_APPEND) == -1 && f == 0;
       }},
      {"FS_FOpenFileWrite", [](const char *n) { return FS_FOpenFileWrite(n) == 0; }},
      {"FS_FOpenFileAppend", [](const char *n) { return FS_FOpenFileAppend(n) == 0; }},
      {"FS_ReadFile", [](const char *n) { return ReadAll(n) == "<missing>"; }},
      {"FS_ReadFile length", [](const char *n) { return FS_ReadFile(n, nullptr) == -1; }},
      {"FS_WriteFile",
       [](const char *n) {
         FS_WriteFile(n, "x", 1);
         return true;  // judged by the untouched tree
       }},
      {"FS_FileExists", [](const char *n) { return FS_FileExists(n) == 0; }},
      {"FS_FileIsInPAK", [](const char *n) { return FS_FileIsInPAK(n, nullptr) == -1; }},
      {"FS_SV_FOpenFileRead",
       [](const char *n) {
         fileHandle_t f = 7;
         // The server calls report a refusal as 0, not as -1 like FS_FOpenFileRead, so the preset
         // handle is what tells a cleared result apart.
         return FS_SV_FOpenFileRead(n, &f) == 0 && f == 0;
       }},
      {"FS_SV_FOpenFileWrite", [](const char *n) { return FS_SV_FOpenFileWrite(n) == 0; }},
      {"FS_SV_FileExists", [](const char *n) { return FS_SV_FileExists(n) == 0; }},
      {"FS_Rename from",
       [](const char *n) {
         // The result is not looked at: a rename that went through would take a secret from its
         // place, and ExpectUntouched would miss its content.
         FS_Rename(n, "stolen.cfg");
         return true;
       }},
      {"FS_Rename to",
       [](const char *n) {
         // The source must exist, or the rename would fail for that reason and prove nothing. It
         // is written afresh for each name.
         FS_WriteFile("victim.txt", "v", 1);
         FS_Rename("victim.txt", n);
         // Read before the file is removed. The removal then brings the tree back to its baseline
         // count, which ExpectUntouched relies on.
         bool kept = FS_FileExists("victim.txt");
         std::filesystem::remove(std::string(Cvar_StringValue("fs_homepath")) +
                                 "/qzmain/victim.txt");
         return kept;
       }},
      {"FS_SV_Rename",
       [](const char *n) {
         // The refused name is tried as source and then as target; the tree check judges both.
         FS_SV_Rename(n, "qzmain/stolen.cfg");
         FS_SV_Rename("qzmain/nothing", n);
         return true;
       }},
      {"FS_Delete", [](const char *n) { return FS_Delete(n) == 0; }},
      {"FS_DeleteDir", [](const char *n) { return FS_DeleteDir(n, 1, 1) == 0; }},
      {"FS_ListFiles",
       [](const char *n) {
         // The preset 9 shows that a refused listing sets the count to 0. The list is null then,
         // so FS_FreeFileList is called with null here.
         int count = 9;
         char **l = FS_ListFiles(n, "", &count);
         FS_FreeFileList(l);
         return l == nullptr && count == 0;
       }},
      {"FS_GetFileList",
       [](const char *n) {
         char buf[256];
         return FS_GetFileList(n, "", buf, sizeof(buf)) == 0;
       }},
      {"FS_ExtractFromPakFile",
       [](const char *n) { return FS_ExtractFromPakFile("/tmp/unused", "qzmain", n) == 0; }},
  };

  Capture quiet;
  for (const EntryPoint &p : points) {
    for (const char *name : kRefused) {
      // A failure is reported but does not stop the loop, so one run shows every pair of call and
      // name that got through.
      EXPECT_TRUE(p.refused(name)) << p.name << "(\"" << name << "\")";
    }
    // Names that only the read open and the pak lookup take with a leading
    // separator skipped; everywhere else an absolute name is refused.
    bool skipsOneSlash = !strcmp(p.name, "FS_FOpenFileRead") ||
                         !strcmp(p.name, "FS_FOpenFileRead exists") ||
                         !strcmp(p.name, "FSH_FOpenFile read") ||
                         !strcmp(p.name, "FS_ReadFile") || !strcmp(p.name, "FS_ReadFile length") ||
                         !strcmp(p.name, "FS_FileIsInPAK") ||
                         !strcmp(p.name, "FS_ExtractFromPakFile");
    // With its slash skipped, "/secret.cfg" is the plain name "secret.cfg" inside the game
    // folders, which is a valid request, so those calls are not asked to refuse it.
    if (!skipsOneSlash) {
      EXPECT_TRUE(p.refused("/secret.cfg")) << p.name << "(\"/secret.cfg\")";
    }
    // Checked once per entry point, after all its names, so a changed tree is pinned on the call
    // that changed it.
    ExpectUntouched(p.name);
  }
}

}  // namespace
