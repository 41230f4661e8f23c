// The script lexer: token kinds, numbers in every base with their values
// and subtypes, strings with escapes and joining, punctuation by longest
// match, blanks, comments, line counting and the token-level errors.
#include "support/bl_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using ::testing::HasSubstr;

namespace {

class LexerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bltest::Boot(); }
};

struct NumberCase {
  const char *text;
  int subtype;
  int intvalue;
  double floatvalue;
  const char *rest;  // the tokens after the number
};

// A leading 0 means octal unless a later digit rules it out: 017 is 15, 019 is decimal 19.
// Integers take one l and one u, so 1lll leaves ll; floats take no suffix, and 1.5f leaves the
// name f. There are no exponents: 1e3 is 1, then e3. A second dot is swallowed, so 1.2.3 is one
// token worth 1.2.
TEST_F(LexerTest, NumbersInEveryBaseWithSuffixes) {
  const NumberCase cases[] = {
      {"017", NUM_OCTAL | NUM_INTEGER, 15, 15, ""},
      {"019", NUM_DECIMAL | NUM_INTEGER, 19, 19, ""},
      {"0", NUM_OCTAL | NUM_INTEGER, 0, 0, ""},
      {"0x1F", NUM_HEX | NUM_INTEGER, 31, 31, ""},
      {"0x1f", NUM_HEX | NUM_INTEGER, 31, 31, ""},
      {"0b101", NUM_BINARY | NUM_INTEGER, 5, 5, ""},
      {"1.5f", NUM_DECIMAL | NUM_FLOAT, 1, 1.5, "f"},
      {"1ul", NUM_DECIMAL | NUM_INTEGER | NUM_LONG | NUM_UNSIGNED, 1, 1, ""},
      {"1.5u", NUM_DECIMAL | NUM_FLOAT, 1, 1.5, "u"},
      {"1lll", NUM_DECIMAL | NUM_INTEGER | NUM_LONG, 1, 1, "ll"},
      {"5.", NUM_DECIMAL | NUM_FLOAT, 5, 5, ""},
      {"1.2.3", NUM_DECIMAL | NUM_FLOAT, 1, 1.2, ""},
      {".5", NUM_DECIMAL | NUM_FLOAT, 0, 0.5, ""},
      {"0.5", NUM_OCTAL | NUM_FLOAT, 0, 0.5, ""},
      {"4294967297", NUM_DECIMAL | NUM_INTEGER, 1, 1, ""},  // wraps in 32 bits
      {"1e3", NUM_DECIMAL | NUM_INTEGER, 1, 1, "e3"},
  };
  for (const NumberCase &c : cases) {
    SCOPED_TRACE(c.text);
    ScriptToken t = bltest::FirstToken(c.text);
    EXPECT_EQ(t.type, TOKEN_NUMBER);
    EXPECT_EQ(t.subtype, c.subtype);
    EXPECT_EQ(t.intvalue, c.intvalue);
    EXPECT_NEAR(t.floatvalue, c.floatvalue, 1e-9);
    bltest::TokenRun run = bltest::LexAll(c.text);
    // The rest starts behind the first space of the run. Without the check for npos, npos + 1
    // would wrap to 0 and the number itself would count as the rest.
    std::string rest = run.tokens.substr(run.tokens.find(' ') == std::string::npos ? run.tokens.size()
                                                                                    : run.tokens.find(' ') + 1);
    EXPECT_EQ(rest, c.rest);
  }
}

TEST_F(LexerTest, HugeFloatsTruncateWithoutOverflow) {
  ScriptToken t = bltest::FirstToken(std::string(60, '9') + ".5");
  // Unlike the wrapping integers above, a float too big for an int is clamped to the largest one,
  // while floatvalue keeps the magnitude, about 1e60.
  EXPECT_EQ(t.intvalue, 2147483647);
  EXPECT_GT(t.floatvalue, 1e59);
}

// At each position the longest row wins: <<=<<<=< splits into <<=, <<, <= and <. A blank ends a
// match, so >> = gives two tokens.
TEST_F(LexerTest, PunctuationTakesTheLongestMatch) {
  struct {
    const char *text;
    std::vector<int> numbers;
  } cases[] = {
      {">>=", {P_RSHIFT_ASSIGN}},
      {">> =", {P_RSHIFT, P_ASSIGN}},
      {"<<=<<<=<", {P_LSHIFT_ASSIGN, P_LSHIFT, P_LOGIC_LEQ, P_LOGIC_LESS}},
      {"...##->::.*", {P_PARMS, P_PRECOMPMERGE, P_POINTERREF, P_CPP1, P_CPP2}},
      {".a", {P_REF}},
      {"\\#$", {P_BACKSLASH, P_PRECOMP, P_DOLLAR}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    std::vector<int> got;
    comtest::CapturePrints([&] {
      Script *s = Script_LoadMemory(text.data(), (int)text.size(), "p.c");
      ScriptToken t;
      while (Script_ReadToken(s, &t)) {
        if (t.type == TOKEN_PUNCTUATION) got.push_back(t.subtype);
      }
      Script_Free(s);
    });
    EXPECT_EQ(got, c.numbers);
  }
  // every row of the table reads back as itself
  for (const ScriptPunctuation &p : Script_PunctuationTable) {
    // A row fails here if a shorter row that is its prefix wins.
    ScriptToken t = bltest::FirstToken(p.text);
    EXPECT_EQ(t.type, TOKEN_PUNCTUATION) << p.text;
    EXPECT_EQ(t.subtype, p.number) << p.text;
  }
}

// Joining reaches over blanks, comments and newlines but not between the two quote kinds;
// SCRIPT_NO_STRING_CONCAT turns it off.
TEST_F(LexerTest, StringsAndLiteralsJoinUnlessAsked) {
  EXPECT_EQ(bltest::LexAll("\"a\" \"b\"").tokens, "\"ab\"");
  EXPECT_EQ(bltest::LexAll("\"a\" /* c */ \n \"b\" x").tokens, "\"ab\" x");
  EXPECT_EQ(bltest::LexAll("'a' 'b'").tokens, "'ab'");
  EXPECT_EQ(bltest::LexAll("\"a\" 'b'").tokens, "\"a\" 'b'");
  EXPECT_EQ(bltest::LexAll("\"a\" \"b\"", SCRIPT_NO_STRING_CONCAT).tokens, "\"a\" \"b\"");

  // the position after the first string is just behind its closing quote
  std::string text = "\"a\"   \n x";
  Script *s = Script_LoadMemory(text.data(), (int)text.size(), "s.c");
  ScriptToken t;
  ASSERT_TRUE(Script_ReadToken(s, &t));
  EXPECT_EQ(t.subtype, 3);
  EXPECT_EQ(s->script_p, s->buffer + 3);
  EXPECT_EQ(s->line, 1);
  ASSERT_TRUE(Script_ReadToken(s, &t));
  EXPECT_EQ(t.line, 2);
  Script_Free(s);
}

// Backslash digits are decimal, not octal: \65 is A. Values over 255 are clamped to 0xff with a
// message: \xzz makes 35 * 16 + 35 = 595. An unknown escape stores a NUL and keeps the letter, so
// \qa becomes three bytes. None of these stops the read.
TEST_F(LexerTest, EscapesInStrings) {
  struct {
    const char *text;
    std::string value;  // between the quotes
    const char *printed;
  } cases[] = {
      {"\"\\x41\"", "A", ""},
      {"\"\\65\"", "A", ""},
      {"\"\\n\\r\\t\\v\\b\\f\\a\\\\\\'\\\"\\?\"", "\n\r\t\v\b\f\a\\'\"?", ""},
      {"\"\\400\"", "\xff", "too large value in escape character"},
      {"\"\\xzz\"", "\xff", "too large value in escape character"},  // letters count up to 35
      {"\"\\qa\"", std::string("\0qa", 3), "unknown escape char"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    ScriptToken t{};
    std::string printed = comtest::CapturePrints([&] {
      std::string text = c.text;
      Script *s = Script_LoadMemory(text.data(), (int)text.size(), "e.c");
      EXPECT_TRUE(Script_ReadToken(s, &t));
      Script_Free(s);
    });
    // Cut by length, since \q puts a NUL at the front. The subtype of a string counts both quotes,
    // so the value starts at 1 and is subtype - 2 bytes long.
    EXPECT_EQ(std::string(t.string + 1, (size_t)t.subtype - 2), c.value);
    if (c.printed[0]) EXPECT_THAT(printed, HasSubstr(c.printed));
    else EXPECT_EQ(printed, "");
  }
  EXPECT_EQ(bltest::LexAll("\"a\\qb\"", SCRIPT_NO_ESCAPES).tokens, "\"a\\qb\"");
}

TEST_F(LexerTest, TokenErrorsStopTheScript) {
  struct {
    std::string text;
    const char *error;
  } cases[] = {
      {"\"abc", "missing trailing quote"},
      {"\"ab\ncd\"", "newline inside string \"ab"},
      {"`", "can't read token"},
      {"\"" + std::string(1021, 'x') + "\"", "string longer than MAX_TOKEN = 1024"},
      {std::string(1024, 'n'), "name longer than MAX_TOKEN = 1024"},
      {std::string(1023, '1'), "number longer than MAX_TOKEN = 1024"},
      {"0x" + std::string(1022, 'f'), "hexadecimal number longer than MAX_TOKEN = 1024"},
      {"0b" + std::string(1022, '1'), "binary number longer than MAX_TOKEN = 1024"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.error);
    bltest::TokenRun run = bltest::LexAll(c.text);
    EXPECT_EQ(run.tokens, "");
    EXPECT_THAT(run.printed, HasSubstr(std::string("^1Error: file lex.c, line 1: ") + c.error));
  }
  // the longest ones that fit
  EXPECT_EQ(bltest::LexAll("\"" + std::string(1020, 'x') + "\"").tokens.size(), 1022u);
  // Names and hexadecimal numbers may fill 1023 characters, one below MAX_TOKEN. Strings stop at
  // 1022 with their quotes, and the table above refuses 1023 decimal digits.
  EXPECT_EQ(bltest::LexAll(std::string(1023, 'n')).tokens.size(), 1023u);
  EXPECT_EQ(bltest::LexAll("0x" + std::string(1021, 'f')).tokens.size(), 1023u);
}

TEST_F(LexerTest, BlanksCommentsAndLines) {
  std::string text = "a\xc2\xa0 b // c\n\n/* d\n */ e /*/ f */ g";
  Script *s = Script_LoadMemory(text.data(), (int)text.size(), "w.c");
  ScriptToken t;
  std::vector<std::pair<std::string, int>> got;
  while (Script_ReadToken(s, &t)) got.push_back({t.string, t.linescrossed});
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"a", 0}, {"b", 0}, {"e", 3}, {"g", 0}}));
  EXPECT_EQ(t.line, 0);  // the failed read cleared the token
  EXPECT_EQ(s->line, 4);
  EXPECT_TRUE(Script_EndOfScript(s));
  Script_Free(s);

  // An unclosed comment runs to the end of the script without an error.
  EXPECT_EQ(bltest::LexAll("x /* never closed").tokens, "x");
  EXPECT_EQ(bltest::LexAll("x /* never closed").printed, "");
}

// The two ends are tested on their own, so a quote on one side is still removed. A lone quote is
// both first and last character and must become an empty string.
TEST_F(LexerTest, QuotesStripOnlyWherePresent) {
  struct {
    const char *in, *dbl, *sgl;
  } cases[] = {{"\"ab\"", "ab", "\"ab\""}, {"'ab'", "'ab'", "ab"}, {"\"ab", "ab", "\"ab"},
               {"ab\"", "ab", "ab\""},    {"", "", ""},           {"\"", "", "\""}};
  for (const auto &c : cases) {
    char a[16], b[16];
    strcpy(a, c.in);
    strcpy(b, c.in);
    StripDoubleQuotes(a);
    StripSingleQuotes(b);
    EXPECT_STREQ(a, c.dbl) << c.in;
    EXPECT_STREQ(b, c.sgl) << c.in;
  }
}

TEST_F(LexerTest, FilesLoadRelativeToTheBaseFolder) {
  bltest::WriteFile("botfiles/lex_file.c", "alpha 7");
  // The base folder is shared state that later loads use too. It is cleared straight after this
  // load, and the lookup in the root at the end depends on that.
  Script_SetBaseFolder("botfiles");
  Script *s = Script_LoadFile("lex_file.c");
  Script_SetBaseFolder("");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->filename, "lex_file.c");
  ScriptToken t;
  ASSERT_TRUE(Script_ExpectTokenType(s, TOKEN_NAME, 0, &t));
  std::string printed = comtest::CapturePrints([&] { EXPECT_FALSE(Script_ExpectTokenType(s, TOKEN_STRING, 0, &t)); });
  EXPECT_THAT(printed, HasSubstr("expected a string, found 7"));
  Script_Free(s);
  EXPECT_EQ(Script_LoadFile("lex_file.c"), nullptr);  // not in the root
  EXPECT_EQ(comtest::CapturePrints([] { EXPECT_EQ(Script_LoadFile("missing.c"), nullptr); }), "");
}

}  // namespace
