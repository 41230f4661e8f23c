// Tag files: registration, refusal of bad files, the table limits and lookup.
#include "support/fs_fixture.h"

#include "server/server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct TagEntry {
  std::string name;  // written into the 64-byte field (cut to 64 bytes)
  float first;       // origin[0]; the other 11 floats are first + k
};

void Put32(std::string &s, uint32_t v) {
  for (int i = 0; i < 4; i++) s += (char)((v >> (8 * i)) & 0xff);
}

// A tag file; count < -1 in the header is written as given, -1 means "the real count".
std::string TagFile(const std::vector<TagEntry> &tags, int version = 1, int count = -1) {
  std::string s;
  Put32(s, 0x47415455);
  Put32(s, (uint32_t)version);
  Put32(s, (uint32_t)(count == -1 ? (int)tags.size() : count));
  Put32(s, 0);
  for (const TagEntry &t : tags) {
    std::string name = t.name.substr(0, 64);
    name.resize(64, '\0');
    s += name;
    for (int k = 0; k < 12; k++) {
      float f = t.first + (float)k;
      uint32_t bits;
      memcpy(&bits, &f, 4);
      Put32(s, bits);
    }
  }
  return s;
}

std::vector<TagEntry> ManyTags(int n, const std::string &prefix) {
  std::vector<TagEntry> v;
  for (int i = 0; i < n; i++) v.push_back({prefix + std::to_string(i), (float)i});
  return v;
}

class TagFiles : public fstest::FsTest {
 protected:
  void SetUp() override {
    FsTest::SetUp();
    ResetTables();
  }
  void TearDown() override {
    ResetTables();
    FsTest::TearDown();
  }
  static void ResetTables() {
    memset(sv.tagFiles, 0, sizeof(sv.tagFiles));
    memset(sv.tags, 0, sizeof(sv.tags));
    sv.numTagFiles = 0;
    sv.numTags = 0;
  }
  void Write(const std::string &name, const std::string &data) {
    tree.Write("base/qzmain/" + name, data);
  }
  void StartFs() { fstest::Start(tree); }
  // The error text of a drop raised by fn, or "" when none.
  static std::string DropText(int (*fn)(const char *), const char *arg) {
    try {
      fn(arg);
    } catch (const comError_t &e) {
      EXPECT_EQ(e.kind, ERRK_DROP);
      return Com_LastErrorMessage();
    }
    return "";
  }
};

TEST_F(TagFiles, RegistersOnceAndLooksUpIgnoringCase) {
  Write("tags/a.tag", TagFile({{"tag_head", 10.f}, {"tag_hand", 20.f}}));
  Write("tags/b.tag", TagFile({{"tag_hand", 30.f}}));
  StartFs();

  EXPECT_EQ(SV_LoadTag("tags/a.tag"), 1);
  EXPECT_EQ(SV_LoadTag("tags/b.tag"), 2);
  EXPECT_EQ(SV_LoadTag("TAGS/A.TAG"), 1);  // same file, any case: stored once
  EXPECT_EQ(sv.numTagFiles, 2);
  EXPECT_EQ(sv.numTags, 3);

  float o[12];
  ASSERT_EQ(SV_GetTag(1, "TAG_HAND", o), 1);
  for (int k = 0; k < 12; k++) EXPECT_FLOAT_EQ(o[k], 20.f + k);
  ASSERT_EQ(SV_GetTag(2, "tag_hand", o), 1);
  EXPECT_FLOAT_EQ(o[0], 30.f);
  EXPECT_EQ(SV_GetTag(2, "tag_head", o), 0);  // only that file's tags
  EXPECT_EQ(SV_GetTag(0, "tag_head", o), 0);
  EXPECT_EQ(SV_GetTag(3, "tag_head", o), 0);
  EXPECT_EQ(SV_GetTag(-1, "tag_head", o), 0);
}

TEST_F(TagFiles, RefusesBadFilesWithoutStoringAnything) {
  struct Case {
    const char *name;
    std::string data;
    const char *warning;  // "" for a silent refusal
  } cases[] = {
      {"tags/v2.tag", TagFile({{"t", 1.f}}, 2),
       "^3WARNING: SV_LoadTag: tags/v2.tag has wrong version (2 should be 1)\n"},
      {"tags/short.tag", std::string("\0\0\0\0\1\0\0", 7), "too short"},
      {"tags/negative.tag", TagFile({{"t", 1.f}}, 1, -5), "bad tag count (-5)"},
      {"tags/overlong.tag", TagFile({{"t", 1.f}, {"u", 2.f}}, 1, 3), "bad tag count (3)"},
      {"tags/huge.tag", TagFile({}, 1, 0x7fffffff), "bad tag count"},
      {"tags/missing.tag", "", ""},
  };
  for (const Case &c : cases)
    if (c.data.size()) Write(c.name, c.data);
  StartFs();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fstest::Capture cap;
    EXPECT_EQ(SV_LoadTag(c.name), 0);
    EXPECT_NE(cap.End().find(c.warning), std::string::npos) << cap.End();
  }
  EXPECT_EQ(sv.numTagFiles, 0);
  EXPECT_EQ(sv.numTags, 0);
  EXPECT_EQ(FS_LoadStack(), 0);  // every read buffer released
}

TEST_F(TagFiles, LongNamesAreCutAndTerminated) {
  std::string longName(64, 'x');  // fills the field with no terminator
  Write("tags/long.tag", TagFile({{longName, 1.f}, {"next", 2.f}}));
  StartFs();
  ASSERT_EQ(SV_LoadTag("tags/long.tag"), 1);
  EXPECT_EQ(strlen(sv.tags[0].name), 63u);
  float o[12];
  EXPECT_EQ(SV_GetTag(1, std::string(63, 'x').c_str(), o), 1);
  EXPECT_EQ(SV_GetTag(1, "next", o), 1);
}

TEST_F(TagFiles, TableLimitsAreDropErrors) {
  // 255 tags fit; one more file that would reach 256 is refused.
  Write("tags/big.tag", TagFile(ManyTags(250, "b")));
  Write("tags/five.tag", TagFile(ManyTags(5, "f")));
  Write("tags/one.tag", TagFile(ManyTags(1, "o")));
  Write("tags/empty.tag", TagFile({}));
  StartFs();
  EXPECT_EQ(SV_LoadTag("tags/big.tag"), 1);
  EXPECT_EQ(DropText(SV_LoadTag, "tags/one.tag"), "");  // 251
  EXPECT_EQ(DropText(SV_LoadTag, "tags/five.tag"), "MAX_SERVER_TAGS reached\n");  // 256
  EXPECT_EQ(sv.numTagFiles, 2);
  EXPECT_EQ(sv.numTags, 251);

  // 64 files: the 65th is refused even when it holds no tags.
  ResetTables();
  for (int i = 0; i < MAX_TAG_FILES; i++) {
    Write("tags/e" + std::to_string(i) + ".tag", TagFile({}));
  }
  fstest::Stop();
  StartFs();
  for (int i = 0; i < MAX_TAG_FILES; i++)
    ASSERT_EQ(SV_LoadTag(("tags/e" + std::to_string(i) + ".tag").c_str()), i + 1);
  EXPECT_EQ(DropText(SV_LoadTag, "tags/empty.tag"), "MAX_TAG_FILES reached\n");
  EXPECT_EQ(SV_LoadTag("tags/e7.tag"), 8);  // a registered one is still found
  EXPECT_EQ(FS_LoadStack(), 0);
}

}  // namespace
