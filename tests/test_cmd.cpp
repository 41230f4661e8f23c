// Command buffer, tokenizer, command table and the buffer commands.
#include "core/cmd.h"

#include "core/cvar.h"
#include "support/cmd_support.h"
#include "support/core_text_support.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using cmdtest::Recorded;

// The initializer runs before main, early enough for gtest to set the environment up ahead of the
// first test. gtest owns the object from then on, so nothing here may delete it.
const ::testing::Environment *const clockEnv =
    ::testing::AddGlobalTestEnvironment(new coretest::CoreEnvironment);

// Cmd_Tokenize keeps its result in global state, so the arguments are copied out and survive the
// next call. That state stays in place afterwards; some tests call Tokens just for this effect and
// then read it with Cmd_ArgsJoined.
std::vector<std::string> Tokens(const char *text) {
  Cmd_Tokenize(text);
  std::vector<std::string> out;
  for (int i = 0; i < Cmd_ArgCount(); i++) out.push_back(Cmd_Arg(i));
  return out;
}

// The command buffer is global. Emptying it before and after each test keeps text that one test
// leaves behind, for instance after a wait, from running in the next.
class CmdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cmdtest::InstallRecorder();
    Cbuf_Init();
  }
  void TearDown() override { Cbuf_Init(); }
  // Runs the buffer once and returns what the recorder saw meanwhile.
  std::vector<std::string> RunOnce() {
    Recorded().clear();
    Cbuf_ExecutePending();
    return Recorded();
  }
};

// ------------------------------------------------------------- tokenizer

TEST(Tokenize, SplitsLikeTheConsole) {
  using V = std::vector<std::string>;
  // Control characters and bytes above 0x7F separate words as blanks do. A quote also ends the
  // word before it, so a"b c"d gives three arguments, and an empty quoted pair still counts as
  // one. The // cuts b//c but not the text after http:. Some literals are written in two pieces
  // because a hex escape would otherwise swallow a following letter such as c or e.
  struct Case {
    const char *text;
    V args;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"map  svtest", {"map", "svtest"}},
      {"a\tb\x01" "c\nd", {"a", "b", "c", "d"}},
      {"bind x \"say a; say b\"", {"bind", "x", "say a; say b"}},
      {"say \"open quote takes the rest", {"say", "open quote takes the rest"}},
      {"a\"b c\"d", {"a", "b c", "d"}},
      {"set x \"\"", {"set", "x", ""}},
      {"a b // c d", {"a", "b"}},
      {"a b//c", {"a", "b"}},
      {"//x y", {}},
      {"connect http://host:80/x y", {"connect", "http://host:80/x", "y"}},
      {"a /* b c */ d", {"a", "d"}},
      {"a/*b*/c", {"a", "c"}},
      {"a /* never closed", {"a"}},
      {"ab\xC3" "cd \xFF" "e", {"ab", "cd", "e"}},
      {"say \"keeps // and /* inside\"", {"say", "keeps // and /* inside"}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Tokens(c.text), c.args) << "text: " << c.text;
  }
}

TEST(Tokenize, NullTextLeavesNoArgumentsAndBoundsHold) {
  // The arguments are filled first, so that a null text has to clear them and cannot pass on a
  // state that was empty anyway.
  Tokens("a b c");
  Cmd_Tokenize(nullptr);
  EXPECT_EQ(Cmd_ArgCount(), 0);
  EXPECT_STREQ(Cmd_Arg(0), "");
  EXPECT_STREQ(Cmd_Arg(-1), "");

  // At most 256 arguments.
  std::string many;
  // w0 to w299 with their blanks take 1390 characters, well under the line limit, so only the
  // argument limit acts. The words from w256 on are dropped and not joined to w255.
  for (int i = 0; i < 300; i++) many += "w" + std::to_string(i) + " ";
  Cmd_Tokenize(many.c_str());
  EXPECT_EQ(Cmd_ArgCount(), MAX_CMD_ARGS);
  EXPECT_STREQ(Cmd_Arg(255), "w255");
  EXPECT_STREQ(Cmd_Arg(256), "");

  // The line is cut to 8191 characters before it is split.
  std::string longLine = "x " + std::string(10000, 'y');
  Cmd_Tokenize(longLine.c_str());
  EXPECT_EQ(strlen(Cmd_RawText()), (size_t)CMD_RAW_CHARS - 1);
  // Of the 8191 characters kept, the x and the blank take two, which leaves 8189 for the second
  // argument.
  EXPECT_EQ(strlen(Cmd_Arg(1)), (size_t)CMD_RAW_CHARS - 3);
}

TEST(Tokenize, JoinedArguments) {
  Tokens("say  hello   big \"wide world\"");
  EXPECT_STREQ(Cmd_ArgsJoined(), "hello big wide world");
  EXPECT_STREQ(Cmd_ArgsJoinedFrom(2), "big wide world");
  // A negative start counts as 0 and so includes the command name, while Cmd_ArgsJoined starts at
  // argument 1. A start past the last argument gives an empty string.
  EXPECT_STREQ(Cmd_ArgsJoinedFrom(-3), "say hello big wide world");
  EXPECT_STREQ(Cmd_ArgsJoinedFrom(9), "");
  char small[8];
  Cmd_ArgsJoinedToBuffer(small, sizeof(small));
  EXPECT_STREQ(small, "hello b");
  Cmd_ArgToBuffer(3, small, sizeof(small));
  EXPECT_STREQ(small, "wide wo");

  // Arguments 1.. are cut to 1023 characters.
  std::string line = "say " + std::string(700, 'a') + " " + std::string(700, 'b');
  Tokens(line.c_str());
  EXPECT_EQ(strlen(Cmd_ArgsJoined()), (size_t)MAX_STRING_CHARS - 1);
  // 700 + 1 + 700 characters: the limit that cuts Cmd_ArgsJoined does not apply to
  // Cmd_ArgsJoinedFrom.
  EXPECT_EQ(strlen(Cmd_ArgsJoinedFrom(1)), 1401u);
}

// ------------------------------------------------------------- buffer

TEST_F(CmdTest, LinesEndAtSeparatorsOutsideQuotes) {
  // The empty line between two separators runs nothing, and the last line runs although no
  // separator ends it.
  Cbuf_AddText("rec a; rec \"b;c\"; rec d\nrec e\rrec f;;rec g");
  EXPECT_EQ(RunOnce(), (std::vector<std::string>{"a", "b;c", "d", "e", "f", "g"}));
  // The same bind text without quotes runs as two lines.
  Cbuf_AddText("rec bind x say a; rec say b\n");
  EXPECT_EQ(RunOnce(), (std::vector<std::string>{"bind x say a", "say b"}));
}

TEST_F(CmdTest, WaitHoldsTheRestOfTheBuffer) {
  Cbuf_AddText("rec 1; wait; rec 2; wait 5; rec 3\n");
  EXPECT_EQ(RunOnce(), std::vector<std::string>{"1"});
  EXPECT_EQ(RunOnce(), std::vector<std::string>{"2"});
  // The execution that ran "wait 5" already counted once: "rec 3" runs five
  // executions later.
  for (int i = 0; i < 4; i++) EXPECT_TRUE(RunOnce().empty()) << "execution " << i;
  EXPECT_EQ(RunOnce(), std::vector<std::string>{"3"});
  // A negative count does not stall the buffer.
  Cbuf_AddText("wait -1; rec 4\n");
  // Unlike a plain wait, "wait -1" lets the text behind it run in the same execution.
  EXPECT_EQ(RunOnce(), std::vector<std::string>{"4"});
}

TEST_F(CmdTest, OverlongLineRunsCutAndItsRestRunsNext) {
  std::string line(1500, 'x');
  line.replace(0, 4, "rec ");
  line[1023] = 'D';                // the 1024th character is dropped
  line.replace(1024, 4, "rec ");  // characters 1025.. run as a second line
  Cbuf_AddText(line.c_str());
  std::vector<std::string> got = RunOnce();
  ASSERT_EQ(got.size(), 2u);
  // Indexes 0 to 3 hold "rec " and 4 to 1022 hold 1019 times x. The D at 1023 must show up in
  // neither result. The second line starts at 1024 and its argument at 1028.
  EXPECT_EQ(got[0], std::string(1019, 'x'));
  EXPECT_EQ(got[1], std::string(1500 - 1028, 'x'));
}

TEST_F(CmdTest, OverflowDropsTheTextAndReports) {
  std::string big(CBUF_SIZE - 1, ';');
  coretest::PrintCapture cap;
  Cbuf_AddText(big.c_str());  // fills all but one byte
  // Cbuf_AddText refuses text that would bring the buffer to CBUF_SIZE, whereas Cbuf_InsertText,
  // which adds a newline of its own, may fill it exactly. So the first insert passes and the
  // second one reports.
  Cbuf_AddText("x");          // the total would reach the maximum
  Cbuf_InsertText("");        // the '\n' still fits
  Cbuf_InsertText("");
  EXPECT_EQ(cap.Text(), "Cbuf_AddText: overflow\nCbuf_InsertText overflowed\n");
  Cbuf_Init();
  Cbuf_AddText("rec after");
  EXPECT_EQ(RunOnce(), std::vector<std::string>{"after"});
}

TEST_F(CmdTest, ExecuteTextModes) {
  Cbuf_AddText("rec appended\n");
  Cbuf_ExecuteText(EXEC_INSERT, "rec inserted");
  Cbuf_ExecuteText(EXEC_APPEND, "rec last\n");
  Recorded().clear();
  // EXEC_NOW runs the text as one command, past the buffer: the queued lines stay where they are
  // and the semicolon separates nothing.
  Cbuf_ExecuteText(EXEC_NOW, "rec now; not split");
  EXPECT_EQ(Recorded(), std::vector<std::string>{"now; not split"});
  Recorded().clear();
  Cbuf_ExecuteText(EXEC_NOW, "");  // empty text runs the buffer
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"inserted", "appended", "last"}));
  EXPECT_FATAL(Cbuf_ExecuteText((exec_when)3, "rec x"), "Cbuf_ExecuteText: bad exec_when");
}

TEST_F(CmdTest, EchoQueuesOneQuotedCpmLine) {
  Cbuf_AddText("echo hello  \"big world\"; rec next\n");
  // echo puts its cpm line at the end of the buffer, so "rec next" runs first, yet both run in one
  // execution. Each argument is followed by a blank, hence the one at the end.
  EXPECT_EQ(RunOnce(), (std::vector<std::string>{"next", "cpm:hello big world "}));
}

TEST_F(CmdTest, ScriptWithCommentsExecAndVstrRunsInOrder) {
  cmdtest::WriteGameFile("scripts/one.cfg",
                         "rec one // a comment\n"
                         "/* a block */ rec \"two; three\"\n"
                         "vstr cmd_script_var\n"
                         "exec scripts/two\n"
                         "rec end of one\n");
  cmdtest::WriteGameFile("scripts/two.cfg", "rec from two");
  cmdtest::WriteGameFile("scripts/three.txt", "rec from three");
  Cvar_Get("cmd_script_var", "rec v1; wait; rec v2", 0);

  coretest::PrintCapture cap;
  Cbuf_AddText("exec scripts/one; rec after one\n");
  // exec and vstr insert their text in front of what is left. The value of cmd_script_var thus
  // runs before "exec scripts/two", its wait stops the execution after v1, and the next one goes
  // on with v2, the nested script and then the outer lines.
  EXPECT_EQ(RunOnce(), (std::vector<std::string>{"one", "two; three", "v1"}));
  EXPECT_EQ(RunOnce(), (std::vector<std::string>{"v2", "from two", "end of one", "after one"}));
  Cbuf_AddText("EXEC scripts/three.txt\nexec nothing_here\nexec\n");
  EXPECT_EQ(RunOnce(), std::vector<std::string>{"from three"});
  EXPECT_EQ(cap.Text(),
            "execing scripts/one\n"
            "execing scripts/two\n"
            "execing scripts/three.txt\n"
            "couldn't exec nothing_here\n"
            "exec <filename> : execute a script file\n");
}

TEST_F(CmdTest, VstrOfMissingCvarAndUsage) {
  coretest::PrintCapture cap;
  Cbuf_AddText("vstr no_such_cvar_here; vstr; rec done\n");
  // A missing cvar prints nothing and does not stop the buffer. The one usage line comes from the
  // vstr without an argument.
  EXPECT_EQ(RunOnce(), std::vector<std::string>{"done"});
  EXPECT_EQ(cap.Text(), "vstr <variablename> : execute a variable command\n");
}

// ------------------------------------------------------------- commands

int calls_first, calls_second;
void First_f() { calls_first++; }
void Second_f() { calls_second++; }

TEST_F(CmdTest, AddRemoveAndCaseRules) {
  coretest::PrintCapture cap;
  Cmd_AddCommand("cmdTestOne", First_f);
  Cmd_AddCommand("cmdTestOne", Second_f);
  Cmd_AddCommand("cmdTestOne", nullptr);  // silent
  EXPECT_EQ(cap.Text(), "Cmd_AddCommand: cmdTestOne already defined\n");

  Cmd_ExecuteString("CMDTESTONE");
  Cmd_ExecuteString("cmdtestone a b");
  EXPECT_EQ(calls_first, 2);
  EXPECT_EQ(calls_second, 0);

  Cmd_RemoveCommand("CMDTESTONE");  // exact match only
  Cmd_ExecuteString("cmdTestOne");
  EXPECT_EQ(calls_first, 3);
  Cmd_RemoveCommand("cmdTestOne");
  Cmd_RemoveCommand("cmdTestOne");  // unknown: ignored
  Cmd_AddCommand("cmdTestOne", Second_f);
  Cmd_ExecuteString("cmdTestOne");
  EXPECT_EQ(calls_second, 1);
  Cmd_RemoveCommand("cmdTestOne");
}

TEST_F(CmdTest, CommandWithoutHandlerFallsThroughToCvars) {
  // The command is found but has nothing to call, so the line goes on to the cvar of the same name
  // and sets it.
  Cmd_AddCommand("cmdtest_shared", nullptr);
  cvar_t *var = Cvar_Get("cmdtest_shared", "0", 0);
  Cmd_ExecuteString("cmdtest_shared 7");
  EXPECT_STREQ(var->string, "7");
  Cmd_RemoveCommand("cmdtest_shared");
}

std::vector<std::string> names;
void CollectName(const char *name) { names.push_back(name); }

TEST_F(CmdTest, ListOrderMovesExecutedCommandsToTheFront) {
  Cmd_AddCommand("cmdtest_b", First_f);
  // A new command goes to the front of the list, so cmdtest_a comes before cmdtest_b, which was
  // added first.
  Cmd_AddCommand("cmdtest_a", First_f);
  names.clear();
  Cmd_ForEachName(CollectName);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "cmdtest_a");
  EXPECT_EQ(names[1], "cmdtest_b");

  Cmd_ExecuteString("cmdtest_b");
  {
    coretest::PrintCapture cap;
    Cmd_ExecuteString("cmdlist CMDTEST_*");
    EXPECT_EQ(cap.Text(), "cmdtest_b\ncmdtest_a\n2 commands\n");
  }
  // cmdlist itself moved to the front.
  names.clear();
  Cmd_ForEachName(CollectName);
  EXPECT_EQ(names[0], "cmdlist");
  // The command table outlives the test, so what was added here is removed again.
  Cmd_RemoveCommand("cmdtest_a");
  Cmd_RemoveCommand("cmdtest_b");
}

}  // namespace
