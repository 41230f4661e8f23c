// The precompiler: every directive, conditionals and includes, defines with
// parameters, stringizing and merging, global defines, the expression
// evaluator's operators and errors, and the bounds on expansion.
#include "botlib/bl_precomp.h"
#include "support/bl_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using ::testing::HasSubstr;

namespace {

// The fixture drives the precompiler from outside: a test hands source text to the bltest helpers
// and checks two results, the tokens that came out and the text that was printed. Most tests are
// tables of Case rows walked by RunCases. The evaluator's rows go through EvalInt, which wraps an
// expression in a directive and turns the resulting tokens back into a number. The rest call the
// PC_ functions themselves on files written under botfiles, and there the base folder and the
// global defines are shared state that has to be put back.
class PrecompTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bltest::Boot(); }
  // Global defines outlive the source that reads them, so they are dropped after each test,
  // including one that a failed ASSERT left early.
  void TearDown() override { PC_RemoveAllGlobalDefines(); }
};

// Strings keep their quotes in tokens, and a negative number is two tokens, so -3 is written "-
// 3".
struct Case {
  const char *text;
  const char *tokens;   // preprocessed token texts joined by blanks
  const char *printed;  // a part of what was printed; "" for nothing
};

// Each row is precompiled on its own, so defines don't carry over: many rows define F again
// without a redefinition message.
void RunCases(const Case *cases, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const Case &c = cases[i];
    // All rows share the same EXPECT lines, so the trace is what tells which source text failed.
    SCOPED_TRACE(c.text);
    bltest::TokenRun run = bltest::PrecompileAll(c.text);
    EXPECT_EQ(run.tokens, c.tokens);
    // HasSubstr("") matches any text, so a row that expects silence needs the exact comparison
    // instead.
    if (c.printed[0]) EXPECT_THAT(run.printed, HasSubstr(c.printed));
    else EXPECT_EQ(run.printed, "");
  }
}

// The table's size is deduced from the array, so rows can be added without keeping a count.
template <size_t N>
void RunCases(const Case (&cases)[N]) {
  // Two arguments select the pointer overload above, so this doesn't call itself.
  RunCases(cases, N);
}

// An error ends the reading, so the expected tokens stop at it: "a\n#endif\nb" gives just a. A
// missing #endif is only a warning, and both a and b come through.
TEST_F(PrecompTest, Conditionals) {
  // #elif and #else go by the condition just before them, not by whether an earlier branch was
  // taken: with 1, 0 and #else the result is "a c". Inside a skipped block #define has no effect,
  // but #error and the expression of a nested #if are still processed and can end the reading.
  const Case cases[] = {
      {"#if 0\na\n#elif 1\nb\n#endif\nc", "b c", ""},
      {"#if 1\na\n#elif 1\nb\n#endif", "a b", ""},
      {"#if 1\na\n#elif 0\nb\n#else\nc\n#endif", "a c", ""},
      {"#if 0\na\n#else\nb\n#endif", "b", ""},
      {"#if 1\na\n#else\nb\n#else\nc\n#endif", "a", "#else after #else"},
      {"#if 1\na\nb", "a b", "^3Warning: file pc_test.c, line 3: missing #endif"},
      {"a\n#endif\nb", "a", "misplaced #endif"},
      {"#else\n", "", "misplaced #else"},
      {"#elif 1\n", "", "misplaced #elif"},
      {"#if 0\n#else\n#elif 1\n#endif", "", "misplaced #elif"},
      {"#define X\n#ifdef X\na\n#endif\n#ifndef X\nb\n#endif", "a", ""},
      {"#ifdef Y\na\n#endif\n#ifndef Y\nb\n#endif", "b", ""},
      {"#ifdef\nx", "", "#ifdef without name"},
      {"#ifndef 3\n", "", "expected name after #ifdef, found 3"},
      {"#if 0\n#if 1\na\n#endif\nb\n#endif\nc", "c", ""},
      {"#if 0\n#define X 1\n#endif\n#ifdef X\na\n#endif\nb", "b", ""},
      {"#if 0\n#error stop\n#endif\nb", "", "#error directive: stop"},
      {"#if 0\n#if UNKNOWN\n#endif\n#endif", "", "can't evaluate UNKNOWN, not defined"},
  };
  RunCases(cases);
}

TEST_F(PrecompTest, OtherDirectives) {
  const Case cases[] = {
      {"a\n#line 5\nb", "a", "#line directive not supported"},
      {"#error\nb", "", "#error directive: "},
      {"#pragma once more \\\n still\nb", "b", "^3Warning: file pc_test.c, line 1: #pragma directive not supported"},
      {"#\nb", "", "found # at end of line"},
      {"a #", "a", "found # without name"},
      {"#frobnicate\nb", "", "unknown precompiler directive frobnicate"},
      {"#3\n", "", "unknown precompiler directive 3"},
      {"$\nb", "", "found $ at end of line"},
      {"$eval(1)", "", "unknown precompiler directive eval"},
      {"#define EMPTY\na EMPTY b", "a", ""},
  };
  RunCases(cases);
}

TEST_F(PrecompTest, Includes) {
  bltest::WriteFile("botfiles/inc_a.h", "from_a");
  // The file includes itself in the middle of a line. The inner include is refused with a message
  // but reading goes on, which is why after_b is still expected. The rows spell the separator in
  // several ways and must all be recognized as the same file.
  bltest::WriteFile("botfiles/sub/inc_b.h", "from_b #include \"sub/inc_b.h\" after_b");
  // A conditional belongs to the file that opened it, so this #endif can't close the #if of the
  // including text and counts as misplaced.
  bltest::WriteFile("botfiles/inc_if.h", "#endif");
  // The open #if is reported and dropped when this file ends, so the x that follows in the
  // including text is still read.
  bltest::WriteFile("botfiles/inc_open.h", "#if 1\nin_open");
  const Case cases[] = {
      {"#include \"inc_a.h\"\nx", "from_a x", ""},
      {"#include <inc_a.h>\nx", "from_a x", ""},
      {"#include <sub/inc_b.h>\nx", "from_b after_b x", "sub\\inc_b.h recursively included"},
      {"#include \"sub//\\\\inc_b.h\"\nx", "from_b after_b x", "recursively included"},
      // the token that ended the name was read before the file was pushed
      {"#include <inc_a.h\nx", "x from_a", "#include missing trailing >"},
      {"#include <>\n", "", "#include without file name between < >"},
      {"#include\nx", "", "#include without file name"},
      {"#include 3\n", "", "#include without file name"},
      {"#include \"nothere.h\"\n", "", "file nothere.h not found"},
      // the file system's path rules hold for included names
      {"#include \"../botfiles/inc_a.h\"\n", "", "not found"},
      {"#include \"/etc/hostname\"\n", "", "not found"},
      {"#if 1\n#include \"inc_if.h\"\n#endif\nx", "", "misplaced #endif"},
      {"#include \"inc_open.h\"\nx", "in_open x", "missing #endif"},
      {"#if 0\n#include \"nothere.h\"\n#endif\nx", "x", ""},
  };
  RunCases(cases);
}

// A parenthesis makes a parameter list only when it touches the name: SQ(x) takes a parameter,
// while SQ (x) has "( x ) x * x" as its body. Merging depends on order, since pre and 1 give pre1
// but 1 and x are refused. Stringizing drops the blanks between tokens, so hello world becomes
// "helloworld".
TEST_F(PrecompTest, Defines) {
  // Some messages leave the expansion standing: a redefinition takes the new body, and too few
  // arguments or a doubled comma still yield the arguments that were given. Too many arguments, or
  // none at all, end the reading. Commas inside nested parentheses don't separate arguments, so
  // F((1,2)) passes a single one.
  const Case cases[] = {
      {"#define SQ(x) x*x\nSQ(3)", "3 * 3", ""},
      {"#define SQ (x) x*x\nSQ", "( x ) x * x", ""},
      {"#define F(a,b) a##b\nF(pre, 1)", "pre1", ""},
      {"#define F(a,b) a##b\nF(1, x)", "", "can't merge 1 with x"},
      {"#define F(a,b) a##b\nF(\"ab\", \"cd\")", "\"abcd\"", ""},
      {"#define F(a,b,c) a##b##c\nF(x, y, z)", "xyz", ""},
      {"#define S(a) #a\nS(hello world)", "\"helloworld\"", ""},
      {"#define S(a) # a x\nS(q)", "\"q\" x", ""},
      {"#define S(a) #b a\nS(q)", "b q", "stringizing operator without define parameter"},
      {"#define R R+1\nR", "+ 1", "recursive define (removed recursion)"},
      {"#define A 1\n#define A 2\nA", "2", "redefinition of A"},
      {"#undef NOPE\nx", "x", ""},
      {"#undef\nx", "", "undef without name"},
      {"#undef 3\n", "", "expected name, found 3"},
      {"#define A 1\n#undef A\nA", "A", ""},
      {"#define F(a,b,c) a b c\nF(1,,3)", "1 3", "too many comma's"},
      {"#define F(a,b) a b\nF(1)", "1", "too few define parms"},
      {"#define F(a,b) a b\nF(1,2,3)", "", "define F has too many parms"},
      {"#define F(a) a\nF x", "", "define F missing parms"},
      {"#define F(a) a\nF", "", "define F missing parms"},
      {"#define F(a) a\nF(1", "", "define F incomplete"},
      {"#define F(a) [a]\nF((1,2))", "[ ( 1 , 2 ) ]", ""},
      {"#define G 5\n#define F(a) a\nF(G)", "5", ""},
      {"#define F() z\nF()", "z ( )", ""},  // no parameters: the parentheses stay
      {"#define X ## Y\n", "", "define with misplaced ##"},
      {"#define X Y ##\n", "", "define with misplaced ##"},
      {"#define\n", "", "#define without name"},
      {"#define 3\n", "", "expected name after #define, found 3"},
      {"#define F(a\n", "", "define parameters not terminated"},
      {"#define F(a b) a\n", "", "define not terminated"},
      {"#define F(\n", "", "expected define parameter"},
      {"#define F(3) x\n", "", "invalid define parameter"},
      {"#define F(a,a) x\n", "", "two the same define parameters"},
      {"#define LONG a \\\n b\nLONG", "a b", ""},
      {"#define STR \"ab\"\nSTR \"cd\"", "\"abcd\"", ""},
  };
  RunCases(cases);
}

TEST_F(PrecompTest, ExpansionIsBounded) {
  // defines that expand into each other, directly and through arguments
  bltest::TokenRun loop = bltest::PrecompileAll("#define A B x\n#define B A y\nA");
  // A result of 0 shows that the run ended on a failed read instead of expanding A and B forever.
  EXPECT_EQ(loop.lastResult, 0);
  EXPECT_THAT(loop.printed, HasSubstr("expands too deeply"));

  std::string nested = "#define F(a) a\n";
  // 200 nested calls must hit the depth limit, while the 30 further down must pass; the limit lies
  // somewhere between, and its exact value isn't fixed here.
  for (int i = 0; i < 200; i++) nested += "F(";
  nested += "1";
  for (int i = 0; i < 200; i++) nested += ")";
  bltest::TokenRun deep = bltest::PrecompileAll(nested);
  EXPECT_THAT(deep.printed, HasSubstr("define F expands too deeply"));

  std::string fine = "#define F(a) a\n";
  for (int i = 0; i < 30; i++) fine += "F(";
  fine += "1";
  for (int i = 0; i < 30; i++) fine += ")";
  EXPECT_EQ(bltest::PrecompileAll(fine).tokens, "1");

  // doubling through nested arguments, and one huge body, stop at the token limit
  std::string doubling = "#define D(a) a a\n";
  // Each level doubles its argument, so 20 levels would ask for 2^20 = 1048576 tokens, far past
  // 8192 = 2^13. Twenty levels are fewer than the 30 that passed above, so it is the token limit
  // that stops this and not the depth limit.
  for (int i = 0; i < 20; i++) doubling += "D(";
  doubling += "1";
  for (int i = 0; i < 20; i++) doubling += ")";
  bltest::TokenRun doubled = bltest::PrecompileAll(doubling);
  EXPECT_EQ(doubled.lastResult, 0);
  EXPECT_THAT(doubled.printed, HasSubstr("D: more than 8192 tokens in defines and expansions"));
  std::string body = "#define BIG";
  // 9000 tokens in one flat body pass 8192 with no nesting involved.
  for (int i = 0; i < 9000; i++) body += " x";
  EXPECT_THAT(bltest::PrecompileAll(body + "\nBIG").printed, HasSubstr("BIG: more than 8192 tokens"));
  EXPECT_EQ(bltest::PrecompileAll("#define OK 1\nOK").tokens, "1");  // every token was given back

  // merges stop at the token size
  std::string big(600, 'n');
  // Each half of 600 characters fits in a token by itself; only the merged 1200 exceed 1024.
  bltest::TokenRun merged =
      bltest::PrecompileAll("#define M(a,b) a##b\nM(" + big + ", " + big + ")");
  EXPECT_THAT(merged.printed, HasSubstr("merged token longer than MAX_TOKEN = 1024"));
  // strings joined across expansions too
  bltest::TokenRun joined = bltest::PrecompileAll("#define S \"" + std::string(600, 's') + "\"\nS S");
  EXPECT_THAT(joined.printed, HasSubstr("string longer than MAX_TOKEN 1024"));
}

TEST_F(PrecompTest, GlobalDefinesReachSourcesOpenedAfterwards) {
  bltest::WriteFile("botfiles/glob.c", "G");
  // File names are resolved against this folder, so "glob.c" means botfiles/glob.c. The setting is
  // global and is cleared again below so that later tests find their files.
  Script_SetBaseFolder("botfiles");
  // A source takes the global defines that exist when it is loaded. This one is loaded before G is
  // added, so it still reads G although its first token is read afterwards.
  PCSource *before = PC_LoadSourceFile("glob.c");
  EXPECT_EQ(PC_AddGlobalDefine("G 42"), 1);
  PCSource *after = PC_LoadSourceFile("glob.c");
  ScriptToken t;
  // ASSERT leaves the test when the read fails, so the comparison below never looks at an unfilled
  // token.
  ASSERT_TRUE(PC_ReadToken(before, &t));
  EXPECT_STREQ(t.string, "G");
  ASSERT_TRUE(PC_ReadToken(after, &t));
  EXPECT_STREQ(t.string, "42");
  PC_RemoveAllGlobalDefines();
  // Removing the defines affects sources loaded from here on, so G is an ordinary name again.
  PCSource *cleared = PC_LoadSourceFile("glob.c");
  ASSERT_TRUE(PC_ReadToken(cleared, &t));
  EXPECT_STREQ(t.string, "G");
  Script_SetBaseFolder("");
  PC_FreeSource(before);
  PC_FreeSource(after);
  PC_FreeSource(cleared);

  // A define that can't be parsed returns 0. It has no file behind it, so the message names
  // *extern in place of a file.
  std::string printed = comtest::CapturePrints([] { EXPECT_EQ(PC_AddGlobalDefine("X ## Y"), 0); });
  EXPECT_THAT(printed, HasSubstr("file *extern, line 1: define with misplaced ##"));
}

TEST_F(PrecompTest, NameHashMatchesItsRule) {
  // h = sum of byte * (119 + i), folded
  int h = 'a' * 119 + 'b' * 120;
  EXPECT_EQ(PC_NameHash("ab"), (h ^ (h >> 10) ^ (h >> 20)) & 1023);
  // Bytes above 127 count as negative, whatever the platform's plain char does: \xe9 is -23, so h
  // is -2737. The mask still brings the result into 0 to 1023.
  h = (signed char)'\xe9' * 119;
  EXPECT_EQ(PC_NameHash("\xe9"), (h ^ (h >> 10) ^ (h >> 20)) & 1023);
  EXPECT_GE(PC_NameHash(std::string(5000, 'z').c_str()), 0);  // wraps without overflow
}

// One expression with its expected result; error is a part of the printed text, or "" when nothing
// may be printed.
struct EvalCase {
  const char *expr;
  int value;  // -1000 when the evaluation fails
  const char *error;
};

// X is defined as 3 ahead of every expression, so rows can use X as a known name and Y as an
// unknown one. The newline ends the directive.
int EvalInt(const std::string &expr, std::string *printed) {
  bltest::TokenRun run = bltest::PrecompileAll("#define X 3\n#eval " + expr + "\n");
  *printed = run.printed;
  // A failed evaluation pushes no number, so an empty token list is the sign of failure. No row
  // may have -1000 as its real result, or the two couldn't be told apart.
  if (run.tokens.empty()) return -1000;
  std::string t = run.tokens;
  // A negative result arrives as a minus token and a magnitude. The magnitude can be 2147483648,
  // which doesn't fit in an int, so it is parsed and negated as long long and narrowed last.
  if (t.rfind("- ", 0) == 0) return (int)-std::stoll(t.substr(2));
  return (int)std::stoll(t);
}

// Equal precedence groups from the left: 2 - 1 - 1 is 0, not 2. Division cuts toward zero (-7 / 2
// is -3), a right shift keeps the sign (-16 >> 2 is -4), and a shift count wraps at 32, so 1 << 33
// equals 1 << 1 = 2.
TEST_F(PrecompTest, EveryIntegerOperator) {
  // The lowest int is written as -2147483647 - 1 because 2147483648 isn't an int literal. Dividing
  // it by -1 overflows in plain C++ and must wrap back to itself here, with remainder 0. The
  // prefixes are read as in C: 16 + 8 + 2 = 26. A minus sign works before a number but is refused
  // before a parenthesis.
  const EvalCase cases[] = {
      {"1 + 2 * 3 == 7", 1, ""},
      {"(1 + 2) * 3 == 9", 1, ""},
      {"2 - 1 - 1", 0, ""},
      {"7 / 2", 3, ""},
      {"-7 / 2", -3, ""},
      {"7 % 3", 1, ""},
      {"1 << 4", 16, ""},
      {"-16 >> 2", -4, ""},
      {"1 << 33", 2, ""},
      {"6 & 3", 2, ""},
      {"6 | 3", 7, ""},
      {"6 ^ 3", 5, ""},
      {"~0", -1, ""},
      {"!0", 1, ""},
      {"!5", 0, ""},
      {"1 && 0", 0, ""},
      {"1 || 0", 1, ""},
      {"2 >= 2", 1, ""},
      {"2 <= 1", 0, ""},
      {"2 > 1", 1, ""},
      {"2 < 1", 0, ""},
      {"2 != 2", 0, ""},
      {"0 ? 1 : 2", 2, ""},
      {"1 ? 5 : 2", 5, ""},
      {"defined X", 1, ""},
      {"defined(X)", 1, ""},
      {"!defined X", 0, ""},
      {"defined Y", 0, ""},
      {"X * X", 9, ""},
      {"-1 < 0", 1, ""},
      {"0x10 + 010 + 0b10", 26, ""},
      // 32-bit wrapping, no overflow
      {"2147483647 + 1", -2147483647 - 1, ""},
      {"(0 - 2147483647 - 1) / -1", -2147483647 - 1, ""},
      {"(0 - 2147483647 - 1) % -1", 0, ""},
      {"65536 * 65536", 0, ""},
      {"-2147483648", -2147483647 - 1, ""},
      // errors
      {"1 ? 0 ? 1 : 2 : 3", -1000, "? after ? in #if/#elif"},
      {"1 : 2", -1000, ": without ? in #if/#elif"},
      {"Y", -1000, "can't evaluate Y, not defined"},
      {"-(1)", -1000, "misplaced minus sign in #if/#elif"},
      {"7 / 0", -1000, "divide by zero in #if/#elif"},
      {"7 % 0", -1000, "divide by zero in #if/#elif"},
      {"1 2", -1000, "syntax error in #if/#elif"},
      {"1 + ", -1000, "trailing operator in #if/#elif"},
      {"((1)", -1000, "too many ( in #if/#elif"},
      {"(1))", -1000, "too many ) in #if/#elsif"},
      {"1 ++ 2", -1000, "++ or -- used in #if/#elif"},
      {"1 = 2", -1000, "invalid operator = in #if/#elif"},
      {"* 2", -1000, "operator * after operator in #if/#elif"},
      {"1 !", -1000, "! or ~ after value in #if/#elif"},
      {"defined", -1000, "defined without name in #if/#elif"},
      {"defined(X", -1000, "defined without ) in #if/#elif"},
      {"\"s\"", -1000, "can't evaluate \"s\""},
  };
  for (const EvalCase &c : cases) {
    SCOPED_TRACE(c.expr);
    // Fresh for each row, so a message from one expression can't satisfy the next.
    std::string printed;
    EXPECT_EQ(EvalInt(c.expr, &printed), c.value);
    if (c.error[0]) EXPECT_THAT(printed, HasSubstr(c.error));
    else EXPECT_EQ(printed, "");
  }
  std::string printed;
  EXPECT_EQ(EvalInt("", &printed), -1000);
  EXPECT_THAT(printed, HasSubstr("no value after #if/#elif"));
}

TEST_F(PrecompTest, ValueAndOperatorSpaceIsSixtyFour) {
  // Builds a sum of the given number of ones, which takes one operator fewer than values.
  auto sum = [](int values) {
    std::string e = "1";
    for (int i = 1; i < values; i++) e += " + 1";
    return e;
  };
  std::string printed;
  // 64 values with 63 operators just fit; one more value is refused. Since every term is 1, the
  // result also shows that none was lost.
  EXPECT_EQ(EvalInt(sum(64), &printed), 64);
  EXPECT_EQ(EvalInt(sum(65), &printed), -1000);
  EXPECT_THAT(printed, HasSubstr("out of value space"));
  std::string ops = "1";
  // Stacked ! signs need only a single value, so the 65 operators run out of their own space while
  // the value space is nearly empty.
  for (int i = 0; i < 65; i++) ops = "!" + ops;
  EXPECT_EQ(EvalInt(ops, &printed), -1000);
  EXPECT_THAT(printed, HasSubstr("out of operator space"));
}

TEST_F(PrecompTest, FloatModeAndEvaluationDirectives) {
  // Float results are printed with two decimals, so 1 / 3.0 reads 0.33. The # forms evaluate up to
  // the end of the line; the $ forms stop at the matching parenthesis and can stand between other
  // tokens. A condition ends with its own line even if the define's body came from a continued
  // one, so in the last row == 5 is ordinary text.
  const Case cases[] = {
      {"#evalfloat 7.0 / 2.5", "2.80", ""},
      {"#evalfloat 7.0 / 0.25", "", "divide by zero in #if/#elif"},
      {"#evalfloat 1 << 2", "", "illigal operator << on floating point operands"},
      {"#evalfloat 0.0 ? 1.5 : 2.5", "2.50", ""},
      {"#evalfloat -1.5 * 2", "- 3.00", ""},
      {"$evalint(2 - 5)", "- 3", ""},
      {"$evalfloat(1 / 3.0)", "0.33", ""},
      {"a $evalint((1 + 2) * 2) b", "a 6 b", ""},
      {"$evalint 1", "", "no leading ( after $evalint/$evalfloat"},
      {"$evalint(", "", "nothing to evaluate"},
      {"#eval 2147483647 + 1", "- 2147483648", ""},
      {"#if 0\n#eval 5\n#endif\nx", "x", ""},
      // a define continued over lines stands on the directive's line
      {"#define X \\\n 5\n#if X == 5\na\n#endif\nb", "a b", ""},
      {"#define X \\\n 1 + \\\n 2\n#if 0\n#elif X == 3\na\n#endif", "a", ""},
      {"#define X 2 \\\n * 3\n#eval X\n#evalfloat X / 4\ny", "6 1.50 y", ""},
      {"#define F(a) a \\\n + 1\n#eval F(2)\nz", "3 z", ""},
      {"#define X \\\n 5\n#if X\n== 5\n#endif", "== 5", ""},
  };
  RunCases(cases);

  // the pushed number carries its subtype and values
  bltest::WriteFile("botfiles/evalsub.c", "$evalint(6 * 7) #evalfloat 2.5\n");
  Script_SetBaseFolder("botfiles");
  PCSource *source = PC_LoadSourceFile("evalsub.c");
  // The folder matters while the file is being opened, so it can be cleared before the first token
  // is read.
  Script_SetBaseFolder("");
  ScriptToken t;
  ASSERT_TRUE(PC_ReadToken(source, &t));
  // The whole subtype is compared, so a missing or an extra flag fails.
  EXPECT_EQ(t.subtype, NUM_DECIMAL | NUM_INTEGER | NUM_LONG);
  EXPECT_EQ(t.intvalue, 42);
  ASSERT_TRUE(PC_ReadToken(source, &t));
  EXPECT_EQ(t.subtype, NUM_DECIMAL | NUM_FLOAT | NUM_LONG);
  // The integer value is cut, not rounded: 2.5 gives 2, while floatvalue keeps the fraction.
  EXPECT_EQ(t.intvalue, 2);
  EXPECT_DOUBLE_EQ(t.floatvalue, 2.5);
  PC_FreeSource(source);
}

TEST_F(PrecompTest, ExpectHelpers) {
  // The calls below walk through these tokens in order, so adding or moving one shifts what every
  // later call sees.
  bltest::WriteFile("botfiles/expect.c", "{ 5 x 1.5 \"s\" ; 7");
  Script_SetBaseFolder("botfiles");
  PCSource *source = PC_LoadSourceFile("expect.c");
  Script_SetBaseFolder("");
  ScriptToken t;
  std::string printed = comtest::CapturePrints([&] {
    EXPECT_TRUE(PC_ExpectTokenString(source, "{"));
    EXPECT_TRUE(PC_ExpectTokenType(source, TOKEN_NUMBER, NUM_INTEGER, &t));
    // A failed expectation still consumes its token: x is used up here, and the next call sees
    // 1.5.
    EXPECT_FALSE(PC_ExpectTokenType(source, TOKEN_NUMBER, 0, &t));
    EXPECT_FALSE(PC_ExpectTokenType(source, TOKEN_NUMBER, NUM_INTEGER, &t));
    // A check takes the token only on a match. The string "s" stays in place, and the next
    // expectation is the one that reads and reports it.
    EXPECT_FALSE(PC_CheckTokenString(source, ";"));
    EXPECT_FALSE(PC_ExpectTokenString(source, ","));
    EXPECT_TRUE(PC_CheckTokenString(source, ";"));
    // 7 is an integer but has neither the hex nor the unsigned flag, and the message lists all the
    // flags that were asked for.
    EXPECT_FALSE(PC_ExpectTokenType(source, TOKEN_NUMBER, NUM_HEX | NUM_LONG | NUM_UNSIGNED, &t));
    // The file is used up at this point; the last two calls show that each helper reports the end
    // in its own words.
    EXPECT_FALSE(PC_ExpectAnyToken(source, &t));
    EXPECT_FALSE(PC_ExpectTokenString(source, "}"));
  });
  EXPECT_THAT(printed, HasSubstr("expected a number, found x"));
  EXPECT_THAT(printed, HasSubstr("expected  integer, found 1.5"));
  EXPECT_THAT(printed, HasSubstr("expected ,, found \"s\""));
  EXPECT_THAT(printed, HasSubstr("expected hex long unsigned, found 7"));
  EXPECT_THAT(printed, HasSubstr("couldn't read expected token"));
  EXPECT_THAT(printed, HasSubstr("couldn't find expected }"));
  PC_FreeSource(source);
}

}  // namespace
