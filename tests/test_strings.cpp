// Formatting, bounded copies, comparison, colours, paths, hash, wildcards.
#include "core/strings.h"

#include "support/core_text_support.h"

#include <cstring>
#include <string>

namespace {

const ::testing::Environment *const clockEnv =
    ::testing::AddGlobalTestEnvironment(new coretest::CoreEnvironment);

TEST(Va, ResultsFollowEachOtherAndWrapAtTheRingEnd) {
  std::string big(15000, 'x');
  va("%s", std::string(31000, 'p').c_str());  // leaves no room: the next result starts the ring
  char *first = va("%s", big.c_str());
  char *second = va("%s", big.c_str());
  char *third = va("%s", big.c_str());
  EXPECT_EQ(second, first + 15001);
  EXPECT_EQ(third, first);  // back at the ring's start
  EXPECT_EQ(strlen(third), 15000u);
  EXPECT_EQ(strlen(second), 15000u);

  // The longest result that fits, and one character more.
  std::string longest(VA_RING_BYTES - 1, 'y');
  EXPECT_EQ(strlen(va("%s", longest.c_str())), longest.size());
  EXPECT_ENGINE_ERROR(va("%sz", longest.c_str()), ERRK_DROP);
}

TEST(Sprintf, CutsReportsAndTerminates) {
  char buf[8];
  memset(buf, '#', sizeof(buf));
  coretest::PrintCapture cap;
  EXPECT_EQ(Com_sprintf(buf, sizeof(buf), "%s", "abc"), 3);
  Com_sprintf(buf, sizeof(buf), "%s-%d", "abcdef", 42);
  EXPECT_STREQ(buf, "abcdef-");
  EXPECT_EQ(cap.Text(), "Com_sprintf: overflow of 8 bytes buffer\n");

  auto vsn = [](char *d, int size, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = Xs_vsnprintf(d, size, fmt, ap);
    va_end(ap);
    return r;
  };
  EXPECT_EQ(vsn(buf, 4, "%s", "abc"), 3);
  EXPECT_EQ(vsn(buf, 3, "%s", "abc"), -1);
  EXPECT_STREQ(buf, "ab");
}

TEST(Strncpyz, CopiesPadsAndTerminates) {
  char buf[8];
  memset(buf, '#', sizeof(buf));
  Xs_strncpyz(buf, "abc", sizeof(buf));
  EXPECT_STREQ(buf, "abc");
  for (int i = 3; i < 8; i++) EXPECT_EQ(buf[i], '\0') << i;

  Xs_strncpyz(buf, "abcdefghijk", sizeof(buf));
  EXPECT_STREQ(buf, "abcdefg");

  buf[0] = 'q';
  Xs_strncpyz(buf, "abc", 1);
  EXPECT_STREQ(buf, "");
}

TEST(StrncpyzDeathTest, BadArgumentsAreFatal) {
  char buf[4];
  EXPECT_FATAL(Xs_strncpyz(buf, "a", 0), "Xs_strncpyz: destsize < 1");
  EXPECT_FATAL(Xs_strncpyz(buf, nullptr, 4), "Xs_strncpyz: NULL src");
  char full[4] = {'a', 'b', 'c', 'd'};
  EXPECT_FATAL(Xs_strcat(full, sizeof(full), "x"), "Xs_strcat: already overflowed");
}

TEST(Strcat, AppendsWithinTheSize) {
  char buf[8] = "abc";
  Xs_strcat(buf, sizeof(buf), "de");
  EXPECT_STREQ(buf, "abcde");
  Xs_strcat(buf, sizeof(buf), "fghij");
  EXPECT_STREQ(buf, "abcdefg");
}

TEST(Compare, CaseFoldingSignedCharsAndNulls) {
  struct Case {
    const char *a, *b;
    int n, icmp, incmp, ncmp;
  } cases[] = {
      {"abc", "ABC", 99, 0, 0, 1},
      {"abc", "abd", 99, -1, -1, -1},
      {"abd", "ABC", 99, 1, 1, 1},
      {"abcX", "ABCY", 3, -1, 0, 1},
      {"ab", "abc", 99, -1, -1, -1},
      {"\xe9", "a", 99, -1, -1, -1},  // bytes above 127 are negative
      {"[", "a", 99, 1, 1, -1},       // folded 'A' is below '['
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Xs_stricmp(c.a, c.b), c.icmp) << c.a << " " << c.b;
    EXPECT_EQ(Xs_strnicmp(c.a, c.b, c.n), c.incmp) << c.a << " " << c.b;
    EXPECT_EQ(Xs_strncmp(c.a, c.b, c.n), c.ncmp) << c.a << " " << c.b;
  }
  EXPECT_EQ(Xs_stricmp(nullptr, "a"), -1);
  EXPECT_EQ(Xs_stricmp("a", nullptr), -1);
  EXPECT_EQ(Xs_strnicmp(nullptr, nullptr, 3), -1);

  char text[] = "MiXeD 123";
  EXPECT_STREQ(Xs_strlwr(text), "mixed 123");
  const char *s = "a/b/c";
  EXPECT_EQ(Xs_strrchr(s, '/'), s + 3);
  EXPECT_EQ(Xs_strrchr(s, 'x'), nullptr);
  EXPECT_EQ(Xs_strrchr(s, '\0'), s + 5);
}

TEST(Colors, StripAndVisibleLength) {
  struct Case {
    const char *in, *stripped;
    int visible;
  } cases[] = {
      {"^1red", "red", 3},
      {"a^7b^*c", "abc", 3},
      {"^^a", "^", 1},      // the second '^' and the letter form an escape
      {"^^^^", "^^^^", 4},  // no escape at all
      {"end^", "end^", 4},  // '^' before NUL is a character
      {"t\tab\x7f\xe9x", "tabx", 7},
  };
  for (const Case &c : cases) {
    char buf[64];
    Xs_strncpyz(buf, c.in, sizeof(buf));
    EXPECT_STREQ(Xs_StripColors(buf), c.stripped) << c.in;
    EXPECT_EQ(Xs_VisibleLength(c.in), c.visible) << c.in;
  }
  EXPECT_EQ(Xs_VisibleLength(nullptr), 0);
}

TEST(Paths, ExtensionsSlashesAndNames) {
  struct Case {
    const char *in;
    int size;
    const char *out;
  } ext[] = {
      {"maps/q1", 64, "maps/q1.bsp"},
      {"maps/q1.map", 64, "maps/q1.map"},
      {"a.dir/q1", 64, "a.dir/q1.bsp"},
      {"maps/q1", 10, "maps/q1.b"},
  };
  for (const Case &c : ext) {
    char buf[128];
    strcpy(buf, c.in);
    Com_AddDefaultExtension(buf, c.size, ".bsp");
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  // The path goes through a 64-character buffer.
  char longPath[128];
  memset(longPath, 'p', 100);
  longPath[100] = '\0';
  Com_AddDefaultExtension(longPath, sizeof(longPath), ".cfg");
  EXPECT_EQ(std::string(longPath), std::string(63, 'p') + ".cfg");

  char slashes[] = "a\\b\\c/d";
  Com_ForwardSlashes(slashes);
  EXPECT_STREQ(slashes, "a/b/c/d");
  EXPECT_STREQ(Com_FileNameOfPath("maps/sub/x.bsp"), "x.bsp");
  EXPECT_STREQ(Com_FileNameOfPath("x.bsp"), "x.bsp");

  char out[16];
  Com_StripExtension("dir.v2/file.tar.gz", out);
  EXPECT_STREQ(out, "dir");
  struct Bounded {
    const char *in;
    int size;
    const char *out;
  } bounded[] = {{"file.txt", 16, "file"}, {"file.txt", 3, "fi"}, {"file", 2, "f"}, {"file", 1, ""}};
  for (const Bounded &b : bounded) {
    memset(out, '#', sizeof(out));
    Com_StripExtensionBounded(b.in, out, b.size);
    EXPECT_STREQ(out, b.out) << b.in << " " << b.size;
  }
}

TEST(StringHash, WeightedSumFoldedWithArithmeticShifts) {
  uint32_t ab = 'a' * 119 + 'b' * 120;
  EXPECT_EQ(Com_StringHash("ab", 99), ab ^ (ab >> 10) ^ (ab >> 20));
  EXPECT_EQ(Com_StringHash("abc", 2), Com_StringHash("ab", 99));  // size limit
  // A negative sum shifts in ones: -119 ^ -1 ^ -1 == -119.
  EXPECT_EQ(Com_StringHash("\xff", 99), (unsigned)-119);
  // Long names wrap without undefined behaviour.
  std::string lng(70000, '\x7f');
  EXPECT_NE(Com_StringHash(lng.c_str(), (int)lng.size()), 0u);
}

TEST(Wildcard, MatchTable) {
  struct Case {
    const char *pattern, *name;
    int caseSensitive, match;
  } cases[] = {
      {"cl_", "cl_maxfps", 1, 1},  // a plain pattern matches as a prefix
      {"cl_", "xcl_", 1, 0},
      {"*fps", "cl_maxfps", 1, 1},
      {"*max", "cl_maxfps", 1, 1},  // contains the word
      {"*max*", "cl_minfps", 1, 0},
      {"*", "", 1, 1},
      {"", "anything", 1, 1},
      {"c?_", "cl_", 1, 1},
      {"c?_", "c", 1, 0},  // '?' needs a character
      {"???", "ab", 1, 0},
      {"CL_*", "cl_x", 1, 0},
      {"CL_*", "cl_x", 0, 1},
      {"[abc]x", "bx", 1, 1},
      {"[abc]x", "dx", 1, 0},
      {"[a-c]", "B", 0, 1},
      {"[a-c]", "B", 1, 0},
      {"[]]]x", "]x", 1, 1},  // "]]" is a member ']'
      {"[[ab]", "a", 1, 1},   // "[[": the second opens the set
      {"[[[a]", "[", 1, 0},
      {"[a", "", 1, 0},
      {"*.pk3", "pak0.pk3", 1, 1},
      {"*.pk3", "pak0.pk4", 1, 0},
      {"a*b*c", "aXbYc", 1, 1},
      {"a*b*c", "aXcYb", 1, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Com_WildcardMatch(c.pattern, c.name, c.caseSensitive), c.match)
        << "'" << c.pattern << "' '" << c.name << "' cs=" << c.caseSensitive;
  }
  EXPECT_EQ(Com_WildcardMatchPath("maps\\*.bsp", "maps:rooms.bsp", 1), 1);
  EXPECT_EQ(Com_WildcardMatchPath("maps/*.bsp", "maps\\rooms.bsp", 0), 1);
}

}  // namespace
