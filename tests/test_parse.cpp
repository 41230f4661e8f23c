// The script tokenizer and its skipping helpers.
#include "core/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tokens until the cursor becomes null; "<eol>" marks an empty token that
// left the cursor in the text.
std::vector<std::string> Tokens(const char *text, int allowLineBreaks) {
  std::vector<std::string> out;
  const char *p = text;
  for (int guard = 0; p && guard < 64; guard++) {
    std::string tok = Com_GetToken(&p, allowLineBreaks);
    if (!p && tok.empty()) break;
    out.push_back(tok.empty() ? "<eol>" : tok);
    if (tok.empty() && !allowLineBreaks) {
      tok = Com_GetToken(&p, 1);  // continue on the next line
      if (!p && tok.empty()) break;
      out.push_back(tok);
    }
  }
  return out;
}

using V = std::vector<std::string>;

TEST(Parser, TokenTable) {
  struct Case {
    const char *text;
    int allowLineBreaks;
    V tokens;
  } cases[] = {
      {"  alpha beta\tgamma  ", 1, {"alpha", "beta", "gamma"}},
      {"a\xc8" "b", 1, {"a", "b"}},  // bytes 128..255 are white space
      {"one // note \"x\"\ntwo", 1, {"one", "two"}},
      {"one /* a\nb */ two /* open", 1, {"one", "two"}},
      {"\"quoted text\" next", 1, {"quoted text", "next"}},
      {"word\"quote\" x", 1, {"word\"quote\"", "x"}},  // quotes inside a word are kept
      {"\"\" after", 1, {"<eol>", "after"}},
      {"\"open to end", 1, {"open to end"}},
      {"\"a \\\"in \"ner\\\" b\"", 1, {"a \"in \"ner\" b"}},
      {"\"keep \\n slash\"", 1, {"keep \\n slash"}},
      {"a//b c", 1, {"a//b", "c"}},
      {"first\nsecond", 0, {"first", "<eol>", "second"}},
      {"first // c\n  second", 0, {"first", "<eol>", "second"}},
      {"first /* c\n */ second", 0, {"first", "second"}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Tokens(c.text, c.allowLineBreaks), c.tokens) << c.text;
  }
}

TEST(Parser, CursorPositionsAndEnd) {
  const char *text = "word rest";
  const char *p = text;
  EXPECT_STREQ(Com_GetToken(&p, 0), "word");
  EXPECT_EQ(p, text + 4);  // on the byte that ended the word

  const char *lines = "a\n  b";
  p = lines;
  Com_GetToken(&p, 0);
  EXPECT_STREQ(Com_GetToken(&p, 0), "");
  EXPECT_EQ(p, lines + 4);  // first character after the white space

  p = "   ";
  EXPECT_STREQ(Com_NextToken(&p), "");
  EXPECT_EQ(p, nullptr);
  EXPECT_STREQ(Com_NextToken(&p), "");  // a null cursor stays null
  EXPECT_EQ(p, nullptr);
  EXPECT_STREQ(Com_GetToken(nullptr, 1), "");
}

TEST(Parser, LongTokens) {
  std::string w1023(1023, 'w'), w1024(1024, 'w');
  std::string text = w1023 + " " + w1024 + " end";
  const char *p = text.c_str();
  EXPECT_EQ(Com_NextToken(&p), w1023);
  EXPECT_STREQ(Com_NextToken(&p), "");  // too long: empty token
  EXPECT_STREQ(Com_NextToken(&p), "end");

  std::string quoted = "\"" + std::string(3000, 'q') + "\" after";
  p = quoted.c_str();
  EXPECT_EQ(Com_NextToken(&p), std::string(1023, 'q'));
  EXPECT_STREQ(Com_NextToken(&p), "after");
}

TEST(Parser, SkipBracedBlockAndRestOfLine) {
  const char *p = "{ a { b } c } after";
  Com_SkipBracedBlock(&p);
  EXPECT_STREQ(Com_NextToken(&p), "after");

  p = "x { y }";
  Com_SkipBracedBlock(&p);  // not a block: only the first token goes
  EXPECT_STREQ(Com_NextToken(&p), "{");

  p = "{ never { closed }";
  Com_SkipBracedBlock(&p);
  EXPECT_EQ(p, nullptr);

  const char *text = "one two\nthree";
  p = text;
  Com_SkipRestOfLine(&p);
  EXPECT_EQ(p, text + 8);
  Com_SkipRestOfLine(&p);
  EXPECT_STREQ(p, "");  // at the end of the text
}

}  // namespace
