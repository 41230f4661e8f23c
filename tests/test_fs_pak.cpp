// pk3 archives: the archive reader, pak loading and checksums, reference
// marks, pure lists, download comparison and damaged archives.
#include "core/pk3_archive.h"
#include "core/md4.h"
#include "core/strings.h"
#include "support/fs_fixture.h"
#include "tools/pk3writer/pk3writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fstest;

namespace {

// Builds repeatable test data: the same n and seed give the same bytes. Every seventh byte is
// pseudo-random and the rest cycle through 'a' to 'm', so the data deflates well without being
// trivial. The seed is unsigned, so its overflow wraps in a defined way.
std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    s[i] = (char)((i % 7 == 0) ? (seed >> 16) : 'a' + (i % 13));
  }
  return s;
}

// Drops bytes from the end, where a zip keeps its directory and end record. cut must not exceed
// the size, or the unsigned subtraction wraps and resize throws.
std::string Truncated(std::string bytes, size_t cut) {
  bytes.resize(bytes.size() - cut);
  return bytes;
}

class FsPak : public FsTest {};

// ----------------------------------------------------------- the reader

TEST_F(FsPak, ArchiveListsEntriesInDirectoryOrderAndStreamsThem) {
  std::string big = Pattern(300000, 7);
  std::string path = tree.root + "/a.pk3";
  // The names are deliberately not in alphabetical order, so a reader that sorted them would fail.
  // The flag after the data selects deflate, and the last entry is empty.
  ASSERT_TRUE(WriteZipPython(path, {{"zeta.txt", "last name first", false},
                                    {"dir/big.bin", big, true},
                                    {"alpha.txt", "", false}}));
  PakArchive *ar = PakArchive_Create();
  ASSERT_TRUE(ar->Open(path.c_str()));
  ASSERT_EQ(ar->count, 3);
  const char *names[] = {"zeta.txt", "dir/big.bin", "alpha.txt"};
  for (int i = 0; i < 3; i++) EXPECT_STREQ(ar->GetEntryInfo(i).name, names[i]);

  PakEntryInfo info = ar->GetEntryInfo(1);
  EXPECT_EQ(info.uncompressedSize, big.size());
  // Shows that the entry really was deflated, so the reads below go through decompression and not
  // a plain copy.
  EXPECT_LT(info.compressedSize, big.size());
  EXPECT_EQ(info.crc32, PW_Crc32(big));
  EXPECT_TRUE(info.isSupported);
  EXPECT_FALSE(info.isDirectory);

  // Two readers on one archive, interleaved in odd-sized chunks.
  PakEntryReader *r1 = ar->OpenEntry(1);
  PakEntryReader *r2 = ar->OpenEntry(0);
  ASSERT_TRUE(r1 && r2);
  std::string out, small;
  char buf[777];
  int n;
  // The second reader takes one byte for each chunk of the first. 300000 bytes in chunks of at
  // most 777 need at least 387 rounds, far more than the 15 bytes of the small entry, so that
  // reader also meets its end and must keep answering without data.
  while ((n = r1->Read(buf, sizeof(buf))) > 0) {
    out.append(buf, (size_t)n);
    char c;
    if (r2->Read(&c, 1) == 1) small += c;
  }
  EXPECT_EQ(out, big);
  EXPECT_EQ(small, "last name first");
  EXPECT_FALSE(r1->failed);
  EXPECT_EQ(r1->bytesRead, (int)big.size());
  // The readers go before the archive they were opened on.
  PakEntryReader_Destroy(r1);
  PakEntryReader_Destroy(r2);

  // Bad indexes describe nothing and open nothing.
  EXPECT_STREQ(ar->GetEntryInfo(3).name, "");
  EXPECT_EQ(ar->GetEntryInfo(-1).uncompressedSize, 0u);
  EXPECT_EQ(ar->OpenEntry(3), nullptr);
  PakArchive_Destroy(ar);
}

TEST_F(FsPak, ReadCallbackSeeksOnlyWhenNeededAndForgetsOnFailure) {
  std::string path = tree.Write("raw.bin", "0123456789");
  PakArchive *ar = PakArchive_Create();
  // The file is set by hand without Open, so the callback runs on plain bytes and no zip structure
  // is needed.
  ar->file = fopen(path.c_str(), "rb");
  char buf[8] = {0};
  EXPECT_EQ(PakArchive_ReadCallback(ar, 2, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "234");
  // position follows the file offset: 3 bytes read from offset 2 leave it at 5. The next read
  // starts exactly there and needs no seek; the one at offset 0 after it does.
  EXPECT_EQ(ar->position, 5);
  EXPECT_EQ(PakArchive_ReadCallback(ar, 5, buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "56");
  EXPECT_EQ(PakArchive_ReadCallback(ar, 0, buf, 1), 1);
  EXPECT_EQ(buf[0], '0');
  EXPECT_EQ(PakArchive_ReadCallback(ar, 100, buf, 4), 0);  // beyond the end
  // -1 equals no valid offset, so the next read has to seek instead of relying on a file position
  // left by a failed one.
  EXPECT_EQ(ar->position, -1);
  EXPECT_EQ(PakArchive_ReadCallback(ar, 0, buf, 0), 0);
  EXPECT_EQ(PakArchive_ReadCallback(ar, 0, nullptr, 4), 0);
  EXPECT_EQ(PakArchive_ReadCallback(nullptr, 0, buf, 4), 0);
  PakArchive_Destroy(ar);
}

// Entries whose data does not match what the headers declare.
TEST_F(FsPak, ReaderFlagsEntriesThatAreNotTheirDeclaredSize) {
  // The data is 5000 bytes long, and the cases declare 6000 or 4000, deflated and stored. The last
  // one leaves the declared size alone and shortens the data instead.
  std::string data = Pattern(5000, 3);
  struct Case {
    const char *what;
    PW_Entry entry;
  } cases[] = {
      {"deflated, declared larger", {"a", data, true, 6000}},
      {"deflated, declared smaller", {"a", data, true, 4000}},
      {"stored, declared larger", {"a", data, false, 6000}},
      {"stored, declared smaller", {"a", data, false, 4000}},
      {"deflated, data cut short", {"a", data, true, -1, -1, 100}},
  };
  for (const Case &c : cases) {
    std::string path = tree.root + "/bad.pk3";
    ASSERT_TRUE(PW_Write(path, {c.entry}));
    PakArchive *ar = PakArchive_Create();
    // Opening the archive and the entry both succeed; the mismatch comes to light only while
    // reading.
    ASSERT_TRUE(ar->Open(path.c_str())) << c.what;
    PakEntryReader *r = ar->OpenEntry(0);
    ASSERT_NE(r, nullptr) << c.what;
    // Reads go in steps of 1000 into room for 10000, so even the largest declared size, 6000,
    // leaves space to spare.
    std::vector<char> buf(10000);
    int total = 0, n;
    while ((n = r->Read(buf.data() + total, 1000)) > 0) total += n;
    // Read ends its loop in the same way at the end of data and on an error, so failed is what
    // tells the two apart. Data already handed out stays within the declared size: at most 4000
    // bytes where 5000 are stored.
    EXPECT_TRUE(r->failed) << c.what;
    EXPECT_LE(total, (int)ar->GetEntryInfo(0).uncompressedSize) << c.what;
    PakEntryReader_Destroy(r);
    PakArchive_Destroy(ar);
  }
}

// -------------------------------------------------- loading and checksums

TEST_F(FsPak, ChecksumsAreMd4OfTheEntryCrcs) {
  // A real zip tool: stored and deflated entries, one empty file.
  std::vector<ZipItem> items = {{"maps/x.bsp", Pattern(4000, 1), true},
                                {"scripts/x.shader", "textures/x { }\n", false},
                                {"empty.txt", "", false},
                                {"gfx/y.tga", Pattern(100, 2), true}};
  ASSERT_TRUE(WriteZipPython(tree.base + "/qzmain/pak0.pk3", items));
  std::vector<std::string> contents;
  // The checksum input is rebuilt from the contents in entry order, independently of the pak
  // loader.
  for (const ZipItem &i : items) contents.push_back(i.data);
  std::string crcs = CrcBytes(contents);
  // Three entries with data at 4 bytes per CRC make 12.
  ASSERT_EQ(crcs.size(), 12u);  // the empty entry is not counted

  Start(tree);
  int expected = Com_BlockChecksum(crcs.data(), (int)crcs.size());
  // Checksum lists hold signed decimal numbers, each followed by a space, the last one included.
  EXPECT_EQ(std::string(FS_LoadedPakChecksums()), std::to_string(expected) + " ");
  EXPECT_EQ(std::string(FS_LoadedPakNames()), "qzmain/pak0");

  // The pure checksum is keyed with the feed of the last restart.
  {
    Capture quiet;
    FS_Restart(12345);
  }
  // The same CRC bytes give another sum once the feed 12345 is mixed in, so a client cannot reuse
  // the plain checksum as the pure one.
  int pure = Com_BlockChecksumKey(crcs.data(), (int)crcs.size(), 12345);
  EXPECT_EQ(std::string(FS_LoadedPakPureChecksums()), std::to_string(pure) + " ");
  int inPak = 0;
  // The lookup ignores case and accepts backslashes; the pure checksum comes back through the
  // pointer.
  EXPECT_EQ(FS_FileIsInPAK("Maps\\X.BSP", &inPak), 1);
  EXPECT_EQ(inPak, pure);
  // A miss is -1, and the pointer may be null.
  EXPECT_EQ(FS_FileIsInPAK("maps/missing.bsp", nullptr), -1);
}

TEST_F(FsPak, LoadZipFileBaseNamesAndEmptyArchive) {
  std::string empty = tree.root + "/e.pk3";
  ASSERT_TRUE(PW_Write(empty, {}));
  Start(tree);
  // The same empty archive is loaded each time; the second argument only names the pack. A .pk3
  // ending is removed whatever its case, unless nothing would remain, and other endings stay.
  struct Case {
    const char *file, *base;
  } cases[] = {{"a.pk3", "a"}, {".pk3", ".pk3"}, {"B.PK3", "B"}, {"x.zip", "x.zip"}};
  for (const Case &c : cases) {
    pack_t *p = FS_LoadZipFile(empty.c_str(), c.file);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->pakBasename, c.base) << c.file;
    EXPECT_EQ(p->numfiles, 0);
    // Even without files the table has one slot, so a hash always has an index to land on.
    EXPECT_EQ(p->hashSize, 1);
    EXPECT_EQ(p->checksum, Com_BlockChecksum(nullptr, 0));
    FS_FreePak(p);
  }
}

TEST_F(FsPak, EveryEntryOfALargePakIsFound) {
  // Sizes around the hash-table steps: 1023 entries, then 1500.
  for (int n : {1023, 1500}) {
    std::vector<PW_Entry> entries;
    // Five folders share the entries while the file number keeps each name unique.
    for (int i = 0; i < n; i++)
      entries.push_back({"dir" + std::to_string(i % 5) + "/file" + std::to_string(i) + ".dat",
                         std::to_string(i)});
    std::string path = tree.root + "/big.pk3";
    ASSERT_TRUE(PW_Write(path, entries));
    Start(tree);
    pack_t *p = FS_LoadZipFile(path.c_str(), "big.pk3");
    ASSERT_NE(p, nullptr);
    // The table size is a power of two above the entry count: 1023 entries get 1024 slots and 1500
    // get 2048.
    EXPECT_EQ(p->hashSize, n < 1024 ? 1024 : 2048);
    for (const PW_Entry &e : entries) {
      fileInPack_t *f = FS_FindInPak(p, e.name.c_str());
      ASSERT_NE(f, nullptr) << e.name;
      // Entries can share a slot, so a hit must also be the right name and not merely the right
      // hash.
      EXPECT_STREQ(f->name, e.name.c_str());
    }
    FS_FreePak(p);
    // The next round starts the file system again and rewrites the same pak.
    Stop();
  }
}

TEST(FsPakNames, CompareAndHashIgnoreCaseAndSeparators) {
  EXPECT_EQ(FS_FilenameCompare("maps/foo.bsp", "Maps\\Foo.BSP"), 0);
  EXPECT_EQ(FS_FilenameCompare("a:b", "a/b"), 0);
  // This compare only tells equal from different, with 0 or -1. FS_PathCmp below gives an order.
  EXPECT_EQ(FS_FilenameCompare("a/b", "a/c"), -1);
  EXPECT_EQ(FS_FilenameCompare("a", "ab"), -1);
  // Names compare by character, not by number: '2' is greater than '1', so pak2 comes after pak10.
  EXPECT_EQ(FS_PathCmp("pak2.pk3", "pak10.pk3"), 1);
  EXPECT_EQ(FS_PathCmp("PAK0.pk3", "pak1.pk3"), -1);
  EXPECT_EQ(FS_PathCmp("a\\b", "A/B"), 0);
  EXPECT_EQ(FS_PathCmp("\xe9", "a"), -1);  // signed bytes
  EXPECT_EQ(FS_HashFileName("Maps\\Foo.BSP", 1024), FS_HashFileName("maps/foo.bsp", 1024));
  // The hash stops at the extension, so maps/foo.bsp and maps/foo.aas share a slot and the name
  // compare has to separate them.
  EXPECT_EQ(FS_HashFileName("maps/foo.bsp", 1024), FS_HashFileName("maps/foo.aas", 1024));
  EXPECT_EQ(FS_HashFileName("anything", 1), 0);
}

// ---------------------------------------------------- damaged archives

TEST_F(FsPak, DamagedArchivesAreSkippedWithAWarning) {
  std::vector<PW_Entry> good = {{"maps/ok.bsp", "fine"}};
  std::string longName(300, 'n');
  // Each case breaks one thing: no zip at all, a cut end record, a cut that reaches into the
  // directory, false directory data, a name of 300 characters, or no bytes. 0x80000000 is one more
  // than a signed 32-bit size can hold.
  struct Case {
    const char *file;
    std::string bytes;
  } cases[] = {
      {"pak1.pk3", "this is not a zip file at all"},
      {"pak2.pk3", Truncated(PW_Build({{"a.txt", Pattern(2000, 1), true}}), 10)},
      {"pak8.pk3", Truncated(PW_Build({{"a.txt", "x"}, {"b.txt", "y"}}), 40)},
      {"pak3.pk3", PW_Build({{"a.txt", "x"}}, {60000})},
      {"pak4.pk3", PW_Build({{"a.txt", "x"}, {"b.txt", "y"}}, {-1, true})},
      {"pak5.pk3", PW_Build({{longName, "x"}})},
      {"pak6.pk3", PW_Build({{"huge.bin", "x", false, 0x80000000LL}})},
      {"pak7.pk3", ""},
  };
  // One sound pak sits among the damaged ones to prove that a bad archive does not stop the rest
  // from loading.
  ASSERT_TRUE(PW_Write(tree.base + "/qzmain/pak0.pk3", good));
  for (const Case &c : cases) tree.Write(std::string("base/qzmain/") + c.file, c.bytes);
  tree.Write("base/qzmain/loose.cfg", "loose");

  // Capture begins before Start because the warnings are printed while the paks load.
  Capture cap;
  Start(tree);
  std::string text = cap.End();
  for (const Case &c : cases)
    EXPECT_NE(text.find(std::string("WARNING: ") + tree.base + "/qzmain/" + c.file + " skipped"),
              std::string::npos)
        << c.file << "\n"
        << text;

  // The good pak and the loose files still work.
  EXPECT_EQ(std::string(FS_LoadedPakNames()), "qzmain/pak0");
  EXPECT_EQ(ReadAll("maps/ok.bsp"), "fine");
  EXPECT_EQ(ReadAll("loose.cfg"), "loose");
}

TEST_F(FsPak, EntryWithWrongDeclaredSizeIsNotReadAsWhole) {
  std::string data = Pattern(3000, 5);
  // All three entries hold 3000 bytes; only right.dat declares its true size.
  ASSERT_TRUE(PW_Write(tree.base + "/qzmain/pak0.pk3",
                       {{"long.dat", data, true, 4000}, {"short.dat", data, true, 2000},
                        {"right.dat", data, true}}));
  Start(tree);
  for (const char *name : {"long.dat", "short.dat"}) {
    Capture cap;
    // A file of the wrong size counts as missing; neither a shortened nor a padded copy is
    // returned.
    EXPECT_EQ(ReadAll(name), "<missing>") << name;
    EXPECT_NE(cap.End().find("WARNING"), std::string::npos) << name;
  }
  EXPECT_EQ(ReadAll("right.dat"), data);
  // The failed reads must have given back their buffers too.
  EXPECT_EQ(FS_LoadStack(), 0);
}

// ------------------------------------------------------ reference marks

TEST_F(FsPak, ReferenceMarksFollowTheOpenedNames) {
  ASSERT_TRUE(WriteZip(tree.base + "/qzmain/pak0.pk3",
                       {{"scripts/x.shader", "s"}, {"maps/x.bsp", "m"},
                        {"levelshots/x.tga", "l"}, {"cgame_mp_x64.dll", "c"},
                        {"ui_mp_x64.dll", "u"}}));
  Start(tree);
  // Nothing referenced yet: the answer is "@ ", then the feed folded with 0.
  EXPECT_EQ(std::string(FS_ReferencedPakPureChecksums()), "@ 0 ");
  EXPECT_EQ(std::string(FS_ReferencedPakChecksums()), "");
  EXPECT_EQ(std::string(FS_ReferencedPakNames()), "");

  // Opening a file is what sets the marks, and closing it does not remove them. An ASSERT inside
  // the lambda leaves only the lambda, so the test itself goes on after a failure.
  auto touch = [](const char *name) {
    fileHandle_t f;
    ASSERT_GT(FS_FOpenFileRead(name, &f, 0), 0) << name;
    FS_FCloseFile(f);
  };
  // Shaders and level shots can be opened without marking their pak.
  touch("scripts/x.shader");
  touch("levelshots/x.tga");
  EXPECT_EQ(std::string(FS_ReferencedPakChecksums()), "");  // exempt kinds

  // With a single pak loaded, the loaded list is also the expected referenced list.
  const std::string sum = FS_LoadedPakChecksums();
  touch("maps/x.bsp");
  EXPECT_EQ(std::string(FS_ReferencedPakChecksums()), sum);
  EXPECT_EQ(std::string(FS_ReferencedPakNames()), "qzmain/pak0");

  // The two modules set marks of their own, so the same pak appears once in each pass.
  touch("cgame_mp_x64.dll");
  touch("ui_mp_x64.dll");
  int pure = atoi(FS_LoadedPakPureChecksums());
  // cgame pass, ui pass, then the general pass with the folded sum.
  std::string expected = std::to_string(pure) + " " + std::to_string(pure) + " @ " +
                         std::to_string(pure) + " " + std::to_string((0 ^ pure) ^ 1) + " ";
  EXPECT_EQ(std::string(FS_ReferencedPakPureChecksums()), expected);

  // Only the named marks go. The general one set by the map stays, so the part from "@" on is
  // unchanged.
  FS_ClearPakReferences(FS_CGAME_REF | FS_UI_REF);
  expected = "@ " + std::to_string(pure) + " " + std::to_string(pure ^ 1) + " ";
  EXPECT_EQ(std::string(FS_ReferencedPakPureChecksums()), expected);
  // Zero stands for every mark, not for none.
  FS_ClearPakReferences(0);
  EXPECT_EQ(std::string(FS_ReferencedPakPureChecksums()), "@ 0 ");
}

TEST_F(FsPak, ReferencedNamesListModPaksAndKeepBlanks) {
  // No file is opened in this test, so the names listed come from the pak's folder and not from
  // reference marks.
  ASSERT_TRUE(WriteZip(tree.base + "/qzmain/pak0.pk3", {{"a.txt", "a"}}));
  ASSERT_TRUE(WriteZip(tree.base + "/mod/m1.pk3", {{"b.txt", "b"}}));
  ASSERT_TRUE(WriteZip(tree.base + "/vuma/v.pk3", {{"v.txt", "v"}}));
  ASSERT_TRUE(WriteZip(tree.base + "/mod/m0.pk3", {{"c.txt", "c"}}));
  Start(Roots{tree.base, "", "", "mod", ""});
  // Search order: mod/m1, mod/m0, qzmain/pak0, vuma/v. The unreferenced base
  // pak leaves its blank; the vuma folder is not the base game.
  EXPECT_EQ(std::string(FS_ReferencedPakNames()), "mod/m1 mod/m0  vuma/v");
  // The loaded list includes the base pak, so here no gap appears between the names.
  EXPECT_EQ(std::string(FS_LoadedPakNames()), "mod/m1 mod/m0 qzmain/pak0 vuma/v");
}

// ------------------------------------------------ pure lists and downloads

TEST_F(FsPak, PureListsDropOldNamesAndVerifyOfficialPaks) {
  ASSERT_TRUE(WriteZip(tree.base + "/qzmain/pak0.pk3", {{"a.txt", "a"}}));
  Start(tree);
  std::string sum = FS_LoadedPakChecksums();
  Capture quiet;

  // sum ends with a space, so 777 becomes a second checksum. It pairs with qzmain/pak1, which is
  // not loaded, and the check fails for that name.
  FS_PureServerSetLoadedPaks((sum + "777").c_str(), "qzmain/pak0 qzmain/pak1");
  EXPECT_EQ(FS_VerifyOfficialPaks(), 0);
  EXPECT_NE(quiet.End().find("ERROR: Missing/corrupt official pak file qzmain/pak1"),
            std::string::npos);

  FS_PureServerSetLoadedPaks(sum.c_str(), "qzmain/pak0");
  EXPECT_EQ(FS_VerifyOfficialPaks(), 1);

  // New checksums without names: no slot may keep an old, freed name.
  FS_PureServerSetLoadedPaks((sum + "1 2").c_str(), "");
  // All slots are checked, not just the two in use, since a name left from the earlier list could
  // sit in any of them.
  for (int i = 0; i < MAX_PURE_PAKS; i++) EXPECT_EQ(fs_serverPakNames[i], nullptr) << i;
  // Checksums are set but names are null here; the call only has to cope with that, and its result
  // is not tested.
  FS_VerifyOfficialPaks();

  FS_PureServerSetReferencedPaks("5 6", "mod/a mod/b");
  // Setting empty lists after filled ones must clear the names, and with nothing referenced there
  // is nothing to download.
  FS_PureServerSetReferencedPaks("", "");
  for (int i = 0; i < MAX_PURE_PAKS; i++)
    EXPECT_EQ(fs_serverReferencedPakNames[i], nullptr) << i;
  char need[256];
  EXPECT_EQ(FS_ComparePaks(need, sizeof(need), 1), 0);
}

TEST_F(FsPak, ComparePaksNamesMissingDownloadsOnly) {
  ASSERT_TRUE(WriteZip(tree.base + "/qzmain/pak0.pk3", {{"a.txt", "a"}}));
  ASSERT_TRUE(WriteZip(tree.base + "/mod/have.pk3", {{"h.txt", "h"}}));
  // Plain text, so it is not loaded as a pak, yet its name is taken on disk.
  tree.Write("base/mod/stale.pk3", "an older stale.pk3");
  Start(Roots{tree.base, "", "", "mod", ""});
  int have = atoi(FS_LoadedPakChecksums());  // mod/have leads the list

  Capture quiet;
  // Checksums and names pair up by position: 11 goes with qzmain/pak3, 12 with mod/new, 13 with
  // mod/stale, and 14 to 17 with the four names that must be refused.
  FS_PureServerSetReferencedPaks(
      va("%d 11 12 13 14 15 16 17", have),
      "mod/have qzmain/pak3 mod/new mod/stale ../evil qzmain/../../x other/p mod/.hidden");
  char need[1024];
  // With the last argument 1 the result is pairs of remote and local name, each led by "@".
  // mod/stale has checksum 13, which gives 0000000d in its local name.
  EXPECT_EQ(FS_ComparePaks(need, sizeof(need), 1), 1);
  // Stock, present and refused names are left out; an existing file with
  // another checksum is downloaded under a checksum-qualified name.
  EXPECT_EQ(std::string(need), "@mod/new.pk3@mod/new.pk3@mod/stale.pk3@mod/stale.0000000d.pk3");

  // With 0 the result is text for the player, one pak per line.
  EXPECT_EQ(FS_ComparePaks(need, sizeof(need), 0), 1);
  EXPECT_EQ(std::string(need),
            "mod/new.pk3\nmod/stale.pk3 (local file exists with wrong checksum)\n");
  std::string text = quiet.End();
  for (const char *refused : {"../evil", "qzmain/../../x", "other/p", "mod/.hidden"})
    EXPECT_NE(text.find(std::string("refusing to download \"") + refused), std::string::npos)
        << refused;
  EXPECT_TRUE(tree.Exists("base/mod/stale.pk3"));  // no redirect reported it
}

TEST(FsPakNames, StockPaks) {
  // Stock names are given without extension and compared without case. PAK8 of the base game
  // counts and pak9 does not; the same pak0 in a mod folder is not stock.
  struct Case {
    const char *name;
    int stock;
  } cases[] = {{"qzmain/pak0", 1}, {"QZMAIN/PAK8", 1}, {"qzmain/mp_bin", 1},
               {"qzmain/pak9", 0}, {"mod/pak0", 0},    {"qzmain/pak0.pk3", 0}};
  for (const Case &c : cases) EXPECT_EQ(FS_IsStockPak(c.name, "qzmain"), c.stock) << c.name;
}

TEST_F(FsPak, VerifyPakAndExtractFromPak) {
  ASSERT_TRUE(WriteZip(tree.base + "/qzmain/pak0.pk3", {{"lib.so", "module bytes"}}));
  Start(tree);
  EXPECT_EQ(FS_VerifyPak("qzmain/pak0.pk3"), 1);
  // The pak name, given here with its extension, also matches without regard to case.
  EXPECT_EQ(FS_VerifyPak("QZMAIN/PAK0.PK3"), 1);
  EXPECT_EQ(FS_VerifyPak("qzmain/pak1.pk3"), 0);

  std::string out = tree.base + "/qzmain/lib.so";
  // The target does not exist yet, so the first call has to create it.
  EXPECT_EQ(FS_ExtractFromPakFile(out.c_str(), "qzmain", "lib.so"), 1);
  EXPECT_EQ(tree.Read("base/qzmain/lib.so"), "module bytes");
  // The false content has the same 12 bytes of length as the real one, so comparing sizes would
  // not notice it; the file must be replaced all the same.
  tree.Write("base/qzmain/lib.so", "tampered!!!!");
  EXPECT_EQ(FS_ExtractFromPakFile(out.c_str(), "qzmain", "lib.so"), 1);
  EXPECT_EQ(tree.Read("base/qzmain/lib.so"), "module bytes");
  EXPECT_EQ(FS_ExtractFromPakFile(out.c_str(), "qzmain", "missing.so"), 0);
  // Both the successful extractions and the failed one must leave no loaded buffer behind.
  EXPECT_EQ(FS_LoadStack(), 0);
}

}  // namespace
