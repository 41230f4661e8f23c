// Info strings: reading, setting, removing and printing pairs.
#include "core/strings.h"

#include "support/core_text_support.h"

#include <cstring>
#include <string>

namespace {

// Checks the info-string functions on text made of backslash-separated keys and values, mostly
// through tables of input and expected result. The tests build a string, call the function and
// compare the changed buffer, the returned text, the captured print or the raised engine error.
// The limits MAX_INFO_STRING and BIG_INFO_STRING are both tried right at their edge. The
// environment registered here belongs to googletest from then on, which sets it up before the
// first test runs.
const ::testing::Environment *const clockEnv =
    ::testing::AddGlobalTestEnvironment(new coretest::CoreEnvironment);

// Keys match as a whole and without regard to case, and the first of two equal keys wins. A key
// that is missing or has no value, and a null argument, give an empty string rather than null, so
// callers can compare the result directly.
TEST(InfoValueForKey, LookupTable) {
  struct Case {
    const char *info, *key, *value;
  } cases[] = {
      {"\\name\\player\\rate\\25000", "rate", "25000"},
      {"name\\player\\rate\\25000", "name", "player"},  // no leading backslash
      {"\\Name\\player", "nAME", "player"},
      {"\\name\\player", "nam", ""},
      {"\\name\\player\\lonely", "lonely", ""},  // key without a value
      {"\\a\\\\b\\2", "a", ""},
      {"\\a\\\\b\\2", "b", "2"},
      {"\\dup\\1\\dup\\2", "dup", "1"},
      {"", "x", ""},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(Info_ValueForKey(c.info, c.key), c.value) << c.info << " " << c.key;
  }
  EXPECT_STREQ(Info_ValueForKey(nullptr, "a"), "");
  EXPECT_STREQ(Info_ValueForKey("\\a\\1", nullptr), "");

  // Two results in a row are both valid.
  const char *info = "\\a\\first\\b\\second";
  const char *a = Info_ValueForKey(info, "a");
  const char *b = Info_ValueForKey(info, "b");
  EXPECT_STREQ(a, "first");
  EXPECT_STREQ(b, "second");

  std::string big = "\\k\\" + std::string(BIG_INFO_STRING - 4, 'v');  // 8191 characters
  EXPECT_EQ(strlen(Info_ValueForKey(big.c_str(), "k")), (size_t)BIG_INFO_STRING - 4);
  // One more character makes the length 8192, equal to BIG_INFO_STRING, which leaves no room for
  // the terminator. The lookup then raises a drop error instead of cutting the value.
  big += "v";
  EXPECT_ENGINE_ERROR(Info_ValueForKey(big.c_str(), "k"), ERRK_DROP);
}

TEST(InfoSetValueForKey, ReplaceRemoveAndRefuse) {
  char info[MAX_INFO_STRING] = "\\a\\1\\b\\2";
  Info_SetValueForKey(info, "A", "3");  // replacing moves the pair to the end
  EXPECT_STREQ(info, "\\b\\2\\A\\3");
  // An empty value removes the key, and so does a null one. Removing a key that is not there, as
  // with c below, leaves the string as it was.
  Info_SetValueForKey(info, "b", "");
  EXPECT_STREQ(info, "\\A\\3");
  Info_SetValueForKey(info, "c", nullptr);
  EXPECT_STREQ(info, "\\A\\3");

  struct Refused {
    const char *key, *value, *message;
  } refused[] = {
      {"k\\", "v", "Can't use keys or values with a \\\n"},
      {"k", "v;quit", "Can't use keys or values with a semicolon\n"},
      {"k", "say \"hi\"", "Can't use keys or values with a \"\n"},
      {"A", "x\\y", "Can't use keys or values with a \\\n"},
  };
  for (const Refused &r : refused) {
    coretest::PrintCapture cap;
    Info_SetValueForKey(info, r.key, r.value);
    // The characters are checked before the old pair is removed: setting A to x\y prints the
    // message and \A\3 is still there. A pair refused for its length does lose the old value, as
    // LengthLimit shows.
    EXPECT_EQ(cap.Text(), r.message);
    EXPECT_STREQ(info, "\\A\\3");
  }
}

TEST(InfoSetValueForKey, LengthLimit) {
  // 1015 characters: a pair of 8 fits, a pair of 9 would reach 1024.
  std::string base = "\\k\\" + std::string(1015 - 3, 'v');
  char info[MAX_INFO_STRING];
  strcpy(info, base.c_str());
  Info_SetValueForKey(info, "abc", "def");  // "\abc\def" = 8
  EXPECT_EQ(strlen(info), 1023u);

  // The same with the key already there: it is removed, the new pair
  // refused, and the key is gone.
  strcpy(info, (base + "\\old\\x").c_str());
  coretest::PrintCapture cap;
  // With \old\x the string has 1015 + 6 = 1021 characters. Removing that pair goes back to 1015,
  // and 1015 + 9 = 1024 would leave no room for the terminator.
  Info_SetValueForKey(info, "old", "abcd");  // "\old\abcd" = 9
  EXPECT_EQ(cap.Text(), "Info string length exceeded\n");
  EXPECT_EQ(std::string(info), base);

  // A pair longer than a whole info string is refused, not cut.
  char empty[MAX_INFO_STRING] = "";
  std::string huge(2000, 'h');
  Info_SetValueForKey(empty, "key", huge.c_str());
  EXPECT_STREQ(empty, "");

  std::string oversize(MAX_INFO_STRING, 'o');
  char bigBuf[BIG_INFO_STRING];
  // The 1024 characters need the big buffer, since they alone already reach MAX_INFO_STRING. The
  // error is about the string passed in, before any pair is added.
  strcpy(bigBuf, oversize.c_str());
  EXPECT_ENGINE_ERROR(Info_SetValueForKey(bigBuf, "a", "b"), ERRK_DROP);

  // The big variant takes it.
  strcpy(bigBuf, ("\\k\\" + oversize).c_str());
  Info_SetValueForKey_Big(bigBuf, "a", "b");
  EXPECT_STREQ(Info_ValueForKey(bigBuf, "a"), "b");
  // The string starts at 3 + 8181 = 8184 characters, so a pair of 7 brings it to exactly 8191. The
  // pair \x\y after that would need 4 more and is refused with the message of the big variant.
  std::string nearBig = "\\k\\" + std::string(BIG_INFO_STRING - 1 - 3 - 7, 'v');
  strcpy(bigBuf, nearBig.c_str());
  Info_SetValueForKey_Big(bigBuf, "ab", "cde");  // 7: reaches 8191 and fits
  EXPECT_EQ(strlen(bigBuf), (size_t)BIG_INFO_STRING - 1);
  coretest::PrintCapture bigCap;
  Info_SetValueForKey_Big(bigBuf, "x", "y");
  EXPECT_EQ(bigCap.Text(), "BIG Info string length exceeded\n");
}

// Removal takes the key, its value and the backslash before them, ignores case and stops after the
// first match. A last key without a value is not taken as a pair and stays.
TEST(InfoRemoveKey, FirstMatchOnly) {
  struct Case {
    const char *info, *key, *result;
  } cases[] = {
      {"\\a\\1\\b\\2\\c\\3", "B", "\\a\\1\\c\\3"},
      {"\\a\\1\\b\\2", "a", "\\b\\2"},
      {"a\\1\\b\\2", "a", "\\b\\2"},
      {"\\a\\1\\b\\2", "b", "\\a\\1"},
      {"\\d\\1\\d\\2", "d", "\\d\\2"},
      {"\\a\\1", "a\\1", "\\a\\1"},  // a key with a backslash changes nothing
      {"\\a\\1\\b", "b", "\\a\\1\\b"},
  };
  for (const Case &c : cases) {
    char info[MAX_INFO_STRING];
    strcpy(info, c.info);
    Info_RemoveKey(info, c.key);
    EXPECT_STREQ(info, c.result) << c.info << " - " << c.key;
  }
  std::string oversize(MAX_INFO_STRING, 'o');
  char buf[BIG_INFO_STRING];
  strcpy(buf, oversize.c_str());
  EXPECT_ENGINE_ERROR(Info_RemoveKey(buf, "a"), ERRK_DROP);
  Info_RemoveKey_Big(buf, "a");  // within the big limit
}

TEST(InfoNextPair, BoundedBuffers) {
  const char *cursor = "\\name\\longvalue\\k2\\v2";
  char key[5], value[6];
  // A buffer of 5 holds 4 characters and the terminator, one of 6 holds 5. The cursor still moves
  // past the whole value, so the next call starts at k2 and not at the cut-off rest.
  Info_NextPair(&cursor, key, sizeof(key), value, sizeof(value));
  EXPECT_STREQ(key, "name");
  EXPECT_STREQ(value, "longv");  // cut to the buffer
  Info_NextPair(&cursor, key, sizeof(key), value, sizeof(value));
  EXPECT_STREQ(key, "k2");
  EXPECT_STREQ(value, "v2");
  EXPECT_STREQ(cursor, "");
  // At the end of the string the key comes back empty, which is how a loop over the pairs knows to
  // stop.
  Info_NextPair(&cursor, key, sizeof(key), value, sizeof(value));
  EXPECT_STREQ(key, "");

  cursor = "\\lonely";
  Info_NextPair(&cursor, key, sizeof(key), value, sizeof(value));
  EXPECT_STREQ(key, "lone");
  EXPECT_STREQ(value, "");
  EXPECT_STREQ(cursor, "");
}

TEST(InfoPrint, PaddedKeysAndMissingValue) {
  coretest::PrintCapture cap;
  // Keys are padded to 20 columns. A longer key, here 24 characters, is printed whole with no
  // space before its value.
  Info_Print("\\name\\player\\averyveryverylongkeyname\\1\\tail");
  EXPECT_EQ(cap.Text(),
            "name                player\n"
            "averyveryverylongkeyname1\n"
            "tail                MISSING VALUE\n");
}

}  // namespace
