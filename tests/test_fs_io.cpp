// File handles: opening through the search path, reading, seeking and
// writing, whole-file reads with the journal, root-relative files, renames.
#include "core/strings.h"
#include "support/fs_fixture.h"
#include "tools/pk3writer/pk3writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fstest;

namespace {

// Each run of 26 bytes is shifted by one letter: index 0 gives A, index 1 gives H, index 26 gives
// B. The pattern repeats only after 676 bytes, so a read from a slightly wrong offset does not
// match.
std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = (char)('A' + (i * 7 + i / 26) % 26);
  return s;
}

// The string is cut to the count FS_Read reports, so a short read gives a shorter string and a
// zero or negative result an empty one.
std::string ReadHandle(fileHandle_t f, int n) {
  std::string s((size_t)n, '\0');
  int got = FS_Read(&s[0], n, f);
  s.resize(got > 0 ? (size_t)got : 0);
  return s;
}

// Returns the kind of the comError_t that f throws. If f returns normally the result is -1, which
// makes a comparison with ERRK_DROP fail.
template <typename F>
errorKind_t DropOf(F f) {
  Capture quiet;
  try {
    f();
  } catch (const comError_t &e) {
    return e.kind;
  }
  return (errorKind_t)-1;
}

class FsIo : public FsTest {
 protected:
  // The tree is filled before Start so that the search path is built over finished files. The flag
  // in each pak entry selects deflated (true) or stored (false), which gives the tests both ways
  // of reading.
  void SetUp() override {
    FsTest::SetUp();
    data = Bytes(90000);
    ASSERT_TRUE(WriteZipPython(tree.base + "/qzmain/pak0.pk3",
                               {{"maps/foo.bsp", data, true},
                                {"sound/raw.wav", data, false},
                                {"scripts/x.shader", "shader text", true}}));
    tree.Write("base/qzmain/Textures/Wall.TGA", "loose texture");
    tree.Write("base/qzmain/autoexec.cfg", "exec me");
    tree.Write("base/qzmain/demos/one.dm_84", "demo");
    tree.Write("base/qzmain/scripts/y.shader", "loose shader");
    tree.Write("base/qzmain/empty.txt", "");
    Start(tree);
  }
  std::string data;
};

TEST_F(FsIo, NamesResolveIgnoringCaseAndLeadingSlash) {
  struct Case {
    const char *name;
    int length;
  } cases[] = {
      {"maps/foo.bsp", 90000},         {"/maps/foo.bsp", 90000}, {"Maps\\Foo.BSP", 90000},
      {"textures/wall.tga", 13},       {"TEXTURES/WALL.tga", 13}, {"\\Textures/Wall.TGA", 13},
      {"maps/missing.bsp", -1},        {"textures", -1},         {"../x.cfg", -1},
      {"a::b", -1},
  };
  for (const Case &c : cases) {
    // Preset to a non-zero value so that a failed open has to clear the handle itself.
    fileHandle_t f = 99;
    EXPECT_EQ(FS_FOpenFileRead(c.name, &f, 0), c.length) << c.name;
    EXPECT_EQ(f != 0, c.length >= 0) << c.name;
    if (f) FS_FCloseFile(f);
    // Without a handle pointer the call only answers whether the file exists, 1 or 0, and leaves
    // nothing to close.
    EXPECT_EQ(FS_FOpenFileRead(c.name, nullptr, 0), c.length >= 0 ? 1 : 0) << c.name;
  }
  // The filter skips folders or paks for one open.
  fileHandle_t f;
  EXPECT_EQ(FS_FOpenFileRead_Filtered("maps/foo.bsp", &f, 0, FS_EXCLUDE_PK3), -1);
  EXPECT_EQ(FS_FOpenFileRead_Filtered("textures/wall.tga", &f, 0, FS_EXCLUDE_DIR), -1);
  // A plain open finds the loose file again, so the filter did not outlast its call.
  EXPECT_EQ(FS_FOpenFileRead("textures/wall.tga", nullptr, 0), 1);
}

TEST_F(FsIo, PakEntriesReadAndSeekFromTheStart) {
  for (const char *name : {"maps/foo.bsp", "sound/raw.wav"}) {  // deflated, stored
    fileHandle_t f;
    ASSERT_EQ(FS_FOpenFileRead(name, &f, 0), 90000);
    EXPECT_EQ(ReadHandle(f, 50), data.substr(0, 50)) << name;
    EXPECT_EQ(FS_Seek(f, 150, FS_SEEK_SET), 0);  // skips 100 forward
    EXPECT_EQ(FS_FTell(f), 150);
    EXPECT_EQ(ReadHandle(f, 20), data.substr(150, 20)) << name;
    EXPECT_EQ(FS_Seek(f, 10, FS_SEEK_SET), 0);  // back: reopened
    EXPECT_EQ(ReadHandle(f, 5), data.substr(10, 5)) << name;
    EXPECT_EQ(FS_Seek(f, 0, FS_SEEK_SET), 0);
    // Asks for one byte more than the entry holds; exactly 90000 must come back, and the next read
    // finds the end.
    EXPECT_EQ(ReadHandle(f, 90001), data) << name;
    EXPECT_EQ(ReadHandle(f, 10), "");

    // Beyond what is skipped cheaply: a drop error for the caller.
    EXPECT_EQ(DropOf([&] { FS_Seek(f, 70000, FS_SEEK_SET); }), ERRK_DROP);
    // Pak entries cannot seek from the end, nor does FS_FileForHandle accept them. Both raise a
    // drop error and leave the handle open, so it is still closed below.
    EXPECT_EQ(DropOf([&] { FS_Seek(f, 0, FS_SEEK_END); }), ERRK_DROP);
    EXPECT_EQ(DropOf([&] { FS_FileForHandle(f); }), ERRK_DROP);
    FS_FCloseFile(f);
  }
}

// Each handle owns its archive, so the reads can interleave without moving each other's position.
// Handle a takes 90 reads of 1000 bytes and b takes 45 reads of 2000 on the odd turns, 90000 bytes
// each.
TEST_F(FsIo, UniqueHandlesReadIndependently) {
  fileHandle_t a, b;
  ASSERT_EQ(FSH_FOpenFile("maps/foo.bsp", &a, FS_READ), 90000);
  ASSERT_EQ(FSH_FOpenFile("maps/foo.bsp", &b, FS_READ), 90000);
  EXPECT_TRUE(fsh[a].ownArchive && fsh[b].ownArchive);
  EXPECT_NE(fsh[a].archive, fsh[b].archive);
  std::string ra, rb;
  for (int i = 0; i < 90; i++) {
    ra += ReadHandle(a, 1000);
    if (i % 2) rb += ReadHandle(b, 2000);
  }
  EXPECT_EQ(ra, data);
  EXPECT_EQ(rb, data);
  FS_FCloseFile(a);
  FS_FCloseFile(b);
}

TEST_F(FsIo, OsFilesWriteAppendSeekAndTell) {
  // Neither out nor out/deep exists yet; opening for writing creates them.
  fileHandle_t w = FS_FOpenFileWrite("out/deep/file.txt");
  ASSERT_NE(w, 0);
  EXPECT_EQ(FS_Write("hello ", 6, w), 6);
  FS_Printf(w, "%s %d", "world", 42);
  FS_FCloseFile(w);
  EXPECT_EQ(tree.Read("base/qzmain/out/deep/file.txt"), "hello world 42");

  fileHandle_t ap;
  // A successful append open returns 0, not the length of the existing file. The sync mode is what
  // makes the byte visible on disk before the handle is closed.
  EXPECT_EQ(FSH_FOpenFile("out/deep/file.txt", &ap, FS_APPEND_SYNC), 0);
  EXPECT_TRUE(fsh[ap].handleSync);
  EXPECT_EQ(FS_Write("!", 1, ap), 1);
  EXPECT_EQ(tree.Read("base/qzmain/out/deep/file.txt"), "hello world 42!");  // flushed
  FS_FCloseFile(ap);

  fileHandle_t r;
  ASSERT_EQ(FS_FOpenFileRead("out/deep/file.txt", &r, 0), 15);
  EXPECT_EQ(FS_Seek(r, 6, FS_SEEK_SET), 0);
  EXPECT_EQ(ReadHandle(r, 5), "world");
  // Position 6 plus the 5 bytes read is 11, and one more skips the space to 12. FS_filelength must
  // put that position back after measuring.
  EXPECT_EQ(FS_Seek(r, 1, FS_SEEK_CUR), 0);
  EXPECT_EQ(FS_FTell(r), 12);
  EXPECT_EQ(FS_filelength(r), 15);
  EXPECT_EQ(FS_FTell(r), 12);
  EXPECT_EQ(FS_Seek(r, -3, FS_SEEK_END), 0);
  EXPECT_EQ(ReadHandle(r, 100), "42!");  // short read returns what came
  // Handle 0 means no file: reads and writes on it do nothing and return 0, whereas a negative
  // handle raises a drop error.
  EXPECT_EQ(FS_Write("x", 1, 0), 0);
  EXPECT_EQ(FS_Read(nullptr, 1, 0), 0);
  FS_FCloseFile(r);

  fileHandle_t bad;
  EXPECT_EQ(FSH_FOpenFile("missing.txt", &bad, FS_READ), -1);
  EXPECT_EQ(bad, 0);
}

TEST_F(FsIo, HandleErrors) {
  // Two separate checks: 64 lies outside the handle table, while 5 is a valid slot with no file
  // open in it.
  EXPECT_EQ(DropOf([] { FS_FileForHandle(64); }), ERRK_DROP);
  EXPECT_STREQ(Com_LastErrorMessage(), "FS_FileForHandle: 64 out of range");
  EXPECT_EQ(DropOf([] { FS_FileForHandle(5); }), ERRK_DROP);
  EXPECT_STREQ(Com_LastErrorMessage(), "FS_FileForHandle: NULL");
  EXPECT_EQ(DropOf([] { FS_Read(nullptr, 1, -1); }), ERRK_DROP);

  std::vector<fileHandle_t> open;
  // Counts from 1 because handle 0 stands for no file and is not given out. MAX_FILE_HANDLES - 1
  // opens therefore use up the table, and the next one must drop.
  for (int i = 1; i < MAX_FILE_HANDLES; i++) {
    fileHandle_t f;
    ASSERT_EQ(FS_FOpenFileRead("autoexec.cfg", &f, 0), 7);
    open.push_back(f);
  }
  EXPECT_EQ(DropOf([] {
              fileHandle_t f;
              FS_FOpenFileRead("autoexec.cfg", &f, 0);
            }),
            ERRK_DROP);
  EXPECT_STREQ(Com_LastErrorMessage(), "FS_HandleForFile: none free");
  for (fileHandle_t f : open) FS_FCloseFile(f);
}

// EXPECT_DEATH runs its statement in a child process, so the parent's file system survives each
// fatal error. The test doesn't use the fixture, so it has to boot, start and stop everything
// itself.
TEST(FsIoDeath, MisusesAreFatal) {
  Boot();
  Tree t;
  t.Write("base/qzmain/a.txt", "a");
  Start(t);
  fileHandle_t f;
  FS_FOpenFileRead("a.txt", &f, 0);
  EXPECT_DEATH(FS_Seek(f, 0, 7), "Bad origin in FS_Seek");
  EXPECT_DEATH(FSH_FOpenFile("a.txt", &f, 9), "FSH_FOpenFile: bad mode");
  EXPECT_DEATH(FS_ReadFile("", nullptr), "FS_ReadFile with empty name");
  EXPECT_DEATH(FS_FreeFile(nullptr), "FS_FreeFile\\( NULL \\)");
  EXPECT_DEATH(FS_FOpenFileRead(nullptr, &f, 0), "NULL 'filename' parameter");
  Stop();
}

// Once the server's pak list is set, loose files open only for some kinds, here the config and the
// demo. The loose shader and texture count as missing although they are on disk, while the shader
// inside the listed pak still reads.
TEST_F(FsIo, PureServerLimitsLooseFiles) {
  Capture quiet;
  FS_PureServerSetLoadedPaks(FS_LoadedPakChecksums(), "qzmain/pak0");
  fileHandle_t f;
  struct Case {
    const char *name;
    const char *expect;
  } cases[] = {{"autoexec.cfg", "exec me"},
               {"demos/one.dm_84", "demo"},
               {"scripts/y.shader", "<missing>"},
               {"scripts/x.shader", "shader text"},
               {"textures/wall.tga", "<missing>"}};
  for (const Case &c : cases) EXPECT_EQ(ReadAll(c.name), c.expect) << c.name;
  EXPECT_EQ(FS_FOpenFileRead("textures/wall.tga", &f, 0), -1);
}

TEST_F(FsIo, LooseFileMarkerOnlyForGameData) {
  // A seed whose first draw makes the marker 1.
  unsigned seed = 1;
  // Tries seeds until the first draw, cut to 15 bits, is 32767. The search has used up that draw,
  // so the same seed is set again afterwards.
  for (;; seed++) {
    srand(seed);
    if ((rand() & 0x7FFF) == 32767) break;
  }
  srand(seed);
  EXPECT_EQ(ReadAll("autoexec.cfg"), "exec me");  // configs and demos draw nothing
  EXPECT_EQ(ReadAll("demos/one.dm_84"), "demo");
  EXPECT_EQ(std::string(FS_ReferencedPakPureChecksums()), "@ 0 ");
  // This must be the first read to draw a number. Had the config or demo drawn one, the marker
  // would come from a later draw and not be 1.
  EXPECT_EQ(ReadAll("textures/wall.tga"), "loose texture");
  EXPECT_EQ(fs_fakeChkSum, 1);
  // The marker follows each pass of the pure answer.
  EXPECT_EQ(std::string(FS_ReferencedPakPureChecksums()), "1 1 @ 1 0 ");
}

TEST_F(FsIo, ReadFileWholeAndLengthOnly) {
  // A non-null start value shows that a failed read sets the pointer to null.
  void *buf = (void *)1;
  EXPECT_EQ(FS_ReadFile("missing.cfg", nullptr), -1);
  EXPECT_EQ(FS_ReadFile("missing.cfg", &buf), -1);
  EXPECT_EQ(buf, nullptr);
  // With a null buffer only the length is returned. Nothing is loaded, so the load stack stays at
  // 0.
  EXPECT_EQ(FS_ReadFile("maps/foo.bsp", nullptr), 90000);
  EXPECT_EQ(FS_LoadStack(), 0);

  // An empty file returns 0 but still yields a buffer holding the terminator. It counts on the
  // load stack and must be freed like any other.
  ASSERT_EQ(FS_ReadFile("empty.txt", &buf), 0);
  EXPECT_EQ(((char *)buf)[0], 0);
  void *second;
  ASSERT_EQ(FS_ReadFile("maps/foo.bsp", &second), 90000);
  EXPECT_EQ(FS_LoadStack(), 2);
  EXPECT_EQ(std::string((char *)second, 90000), data);
  // The buffer has one extra zero byte after the data, not included in the returned length, so
  // text can be used as a C string.
  EXPECT_EQ(((char *)second)[90000], 0);
  FS_FreeFile(second);
  FS_FreeFile(buf);
  EXPECT_EQ(FS_LoadStack(), 0);

  FS_WriteFile("written.dat", "abc", 3);
  EXPECT_EQ(tree.Read("base/qzmain/written.dat"), "abc");
  EXPECT_EQ(FS_FileExists("written.dat"), 1);
  EXPECT_EQ(FS_FileExists("WRITTEN.DAT"), 1);
  EXPECT_EQ(FS_FileExists("maps/foo.bsp"), 0);  // only files under the home path
}

// Recording writes one entry per .cfg read and replay consumes them in sequence, so the replay
// calls must follow the recorded order. The test swaps com_journal for its own cvar and has to put
// the old one back.
TEST_F(FsIo, JournalRecordsAndReplaysConfigReads) {
  cvar_t *journal = Cvar_Get("journal", "0", 0);
  cvar_t *savedVar = com_journal;
  com_journal = journal;

  Cvar_ForceSet("journal", "1");
  com_journalDataFile = FS_FOpenFileWrite("jd.dat");
  ASSERT_NE(com_journalDataFile, 0);
  Capture quiet;
  EXPECT_EQ(ReadAll("autoexec.cfg"), "exec me");
  EXPECT_EQ(FS_ReadFile("missing.cfg", nullptr), -1);
  EXPECT_EQ(FS_ReadFile("autoexec.cfg", nullptr), 7);
  EXPECT_EQ(ReadAll("maps/foo.bsp"), data);  // not a .cfg: not journaled
  FS_FCloseFile(com_journalDataFile);
  // Each entry is a 4-byte length, low byte first, then the contents if a buffer was wanted. The
  // full read gives 4 + 7 bytes, the missing file a bare 0 and the length-only read a bare 7: 19
  // bytes in all.
  EXPECT_EQ(tree.Read("base/qzmain/jd.dat"),
            std::string("\x07\0\0\0exec me\0\0\0\0\x07\0\0\0", 19));

  // Replay: the bytes come from the journal, not from the disk.
  tree.Write("base/qzmain/autoexec.cfg", "changed");
  Cvar_ForceSet("journal", "2");
  ASSERT_GT(FS_FOpenFileRead("jd.dat", &com_journalDataFile, 0), 0);
  EXPECT_EQ(ReadAll("autoexec.cfg"), "exec me");
  EXPECT_EQ(FS_ReadFile("autoexec.cfg", nullptr), 1);  // recorded as missing
  EXPECT_EQ(FS_ReadFile("autoexec.cfg", nullptr), 7);
  void *buf;
  EXPECT_EQ(FS_ReadFile("autoexec.cfg", &buf), -1);  // journal exhausted
  FS_FCloseFile(com_journalDataFile);

  // Cleared because the handle is closed; later reads must not reach a stale journal handle.
  com_journalDataFile = 0;
  Cvar_ForceSet("journal", "0");
  com_journal = savedVar;
}

// SetUp has already started the file system on other roots, so it is stopped, the tree extended
// and then started again. The FS_SV_ calls take names that include the game folder.
TEST_F(FsIo, RootRelativeFilesAndRenames) {
  Stop();
  tree.Write("cd/qzmain/only_cd.txt", "from cd");
  tree.Write("home/qzmain/x.txt", "home x");
  tree.Write("base/qzmain/x.txt", "base x");
  tree.Mkdir("home/qzmain");
  Start(Roots{tree.base, tree.home, tree.cd, "", ""});

  fileHandle_t f;
  EXPECT_EQ(FS_SV_FOpenFileRead("qzmain/only_cd.txt", &f), 7);
  EXPECT_EQ(ReadHandle(f, 7), "from cd");
  FS_FCloseFile(f);
  // Both copies are 6 bytes long, so only the contents prove that the home path is searched before
  // the base path.
  EXPECT_EQ(FS_SV_FOpenFileRead("qzmain/x.txt", &f), 6);
  EXPECT_EQ(ReadHandle(f, 6), "home x");
  FS_FCloseFile(f);
  // Here a missing file returns 0, not the -1 that FS_FOpenFileRead gives.
  EXPECT_EQ(FS_SV_FOpenFileRead("qzmain/none.txt", &f), 0);
  EXPECT_EQ(f, 0);

  f = FS_SV_FOpenFileWrite("downloads/new.pk3.tmp");
  ASSERT_NE(f, 0);
  FS_Write("zip", 3, f);
  FS_FCloseFile(f);
  EXPECT_EQ(FS_SV_FileExists("downloads/new.pk3.tmp"), 1);
  // The rename moves the file between folders under the home root, and the old name must be gone.
  FS_SV_Rename("downloads/new.pk3.tmp", "qzmain/new.pk3");
  EXPECT_EQ(tree.Read("home/qzmain/new.pk3"), "zip");
  EXPECT_FALSE(tree.Exists("home/downloads/new.pk3.tmp"));

  FS_Rename("new.pk3", "renamed.pk3");  // game-relative, under the home path
  EXPECT_EQ(tree.Read("home/qzmain/renamed.pk3"), "zip");
  EXPECT_FALSE(tree.Exists("home/qzmain/new.pk3"));
}

// The file exists only under the cd root. With fs_copyfiles set, reading it also leaves a copy at
// the same relative path under base.
TEST_F(FsIo, CopyFilesCopiesLooseReadsFromTheCdToBase) {
  Stop();
  tree.Write("cd/qzmain/cdonly.dat", "cd data");
  Start(Roots{tree.base, "", tree.cd, "", ""});
  Cvar_ForceSet("fs_copyfiles", "1");
  Capture quiet;
  EXPECT_EQ(ReadAll("cdonly.dat"), "cd data");
  EXPECT_EQ(tree.Read("base/qzmain/cdonly.dat"), "cd data");
  // Switched off again so that reads in later tests do not copy files.
  Cvar_ForceSet("fs_copyfiles", "0");
}

}  // namespace
