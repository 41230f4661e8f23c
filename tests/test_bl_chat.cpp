// Bot chat: the four shared files and chat files parsed, text operations,
// template matching, construction with a seeded random source, initial
// chats over time and reply chats by key and priority.
#include "botlib/aas_world.h"
#include "botlib/ai_chat.h"
#include "support/bl_ai_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

using ::testing::HasSubstr;

namespace {

// Sets up the chat library on small synonym, random string, match and reply files, then checks the
// parsed tables directly and drives matching, message construction, and initial and reply chats
// through chat state handles. Lines rest after use, so the tests set the library time by hand to
// decide which are free. Commands the library sends for a client are collected in this list
// instead of reaching a game.
std::vector<std::string> g_commands;
// Stands in for the game's import and stores client and command as one string, such as "4:say
// plain".
void RecordCommand(int client, const char *command) {
  g_commands.push_back(std::to_string(client) + ":" + command);
}

class ChatTest : public aitest::AIFixture {
 protected:
  void SetUp() override {
    AIFixture::SetUp();
    aitest::PutBotFile("syn.c", "1 { 2 { [(\"hello\", 1), (\"hi\", 1)] } [(\"thanks\", 1), (\"thx\", 1)] }");
    // The list loop names itself, so expanding it can never finish; the construction test uses it
    // to reach the expansion limit.
    aitest::PutBotFile("rnd.c",
                       "colour = { \"red\"; \"green\"; \"blue\"; }\n"
                       "nested = { \"a \", colour; }\n"
                       "loop = { loop; }\n");
    // In the first template variable 0 comes before either " is " or " are ", and variable 1 takes
    // the rest. The pair after = is type and subtype.
    aitest::PutBotFile("match.c",
                       "1 { 0, \" is \" | \" are \", 1 = (3, 4); \"hi\" = (1, 2); }\n"
                       "2 { \"greet \", 0 = (5, 6); }\n");
    aitest::PutBotFile("rchat.c",
                       "[\"lunch\"] = 3 { \"low\"; }\n"
                       "[\"lunch\", !name] = 7 { \"high one\"; \"high two\"; }\n"
                       "[!\"never\"] = 9 { \"not only\"; }\n"
                       "[(\"say \", 0)] = 1 { \"you said \", 0; }\n");
    // Both chats have a hello type, so loading under the name "bob" must pass over "Other" and
    // match "BOB" without regard to case.
    aitest::PutBotFile("bots/b_t.c",
                       "chat \"Other\" { type \"hello\" { \"x\"; } }\n"
                       "chat \"BOB\" { type \"hello\" { \"one\"; \"two\"; \"three\"; }\n"
                       "  type \"pick\" { \"my \", colour, \" \", 0; } }\n");
    aastest::Fake().hunk.clear();
    // Must be set before BotSetupChatAI. The console message test counts on exactly four messages
    // fitting.
    LibVarSet("max_messages", "4");
    BotSetupChatAI();
    // The tests' later times, 101, 130 and 200, are measured against this start.
    aasworld->time = 100;
    saved_ = bl_import.BotClientCommand;
    bl_import.BotClientCommand = RecordCommand;
    g_commands.clear();
  }
  void TearDown() override {
    bl_import.BotClientCommand = saved_;
    BotShutdownChatAI();
    aasworld->time = 0;
    AIFixture::TearDown();
  }
  // Gives a state named Bob with his chat file loaded. The name matters to the reply test, where a
  // key looks for it in the text.
  int NewState() {
    const int h = BotAllocChatState();
    BotSetChatName(h, "Bob");
    EXPECT_EQ(BotLoadChatFile(h, "bots/b_t.c", "bob"), 0);
    return h;
  }
  // Fetches the state's constructed message as a string, which is empty when no chat was made.
  static std::string Take(int h) {
    char buf[MAX_MESSAGE_SIZE];
    BotGetChatMessage(h, buf, sizeof(buf));
    return buf;
  }
  // The import as it was before SetUp, put back by TearDown so that later tests do not record into
  // this list.
  void (*saved_)(int, const char *) = nullptr;
};

TEST_F(ChatTest, SharedFilesLoad) {
  ASSERT_TRUE(bc_synonyms && bc_synonyms->next);
  // The hello group sits inside block 2 within block 1, so its context is 1 | 2 = 3; the thanks
  // group has only the outer 1.
  EXPECT_EQ(bc_synonyms->context, 3u);
  EXPECT_EQ(bc_synonyms->next->context, 1u);
  // Three strings mean the head is colour, the first list in the file; nested and loop have one
  // each.
  EXPECT_EQ(bc_randomstrings->numstrings, 3);
  ASSERT_TRUE(bc_matchtemplates);
  EXPECT_EQ(bc_matchtemplates->type, 3);
  ASSERT_TRUE(bc_replychats);
  EXPECT_FLOAT_EQ(bc_replychats->priority, 1);  // newest first
  // From newest to oldest the priorities run 1, 9, 7, 3, so two steps on is the chat with "lunch"
  // and !name.
  const ReplyKey *k = bc_replychats->next->next->keys;
  EXPECT_EQ(k->flags, RCKFL_NOT | RCKFL_NAME);  // keys reversed
  EXPECT_EQ(k->next->flags, RCKFL_STRING);
}

TEST_F(ChatTest, BrokenFilesLeaveTheirTableEmpty) {
  struct {
    const char *file, *text, *message;
  } cases[] = {
      {"syn.c", "[(\"a\", 1)]", "synonym must have at least two entries"},
      {"syn.c", "1 { [(\"\", 1), (\"b\", 1)] }", "empty string"},
      {"syn.c", "1 {", "missing }"},
      {"syn.c", "}", "too many }"},
      {"rnd.c", "\"x\" = { }", "unknown random"},
      {"rnd.c", "r = { 1.5; }", "unknown message component 1.5"},
      {"match.c", "1 { 1, 2 = (1, 1); }", "not allowed to have adjacent variables"},
      {"match.c", "1 { 8 = (1, 1); }", "can't have more than 8 match variables"},
      {"match.c", "x { }", "expected integer, found x"},
      {"rchat.c", "( \"a\" ] = 1 { }", "expected [, found ("},
  };
  // A file broken by an earlier case stays broken, so later setups may print its error as well.
  // Each case therefore looks for its own message and checks only its own table.
  for (const auto &c : cases) {
    BotShutdownChatAI();
    aitest::PutBotFile(c.file, c.text);
    Prints();
    BotSetupChatAI();
    EXPECT_THAT(Prints(), HasSubstr(c.message)) << c.text;
    const std::string f = c.file;
    // The tables have different pointer types, and the casts give the conditional one common type.
    const void *table = f == "syn.c"   ? (const void *)bc_synonyms
                        : f == "rnd.c" ? (const void *)bc_randomstrings
                        : f == "match.c" ? (const void *)bc_matchtemplates
                                         : (const void *)bc_replychats;
    EXPECT_EQ(table, nullptr) << c.text;
  }
}

TEST_F(ChatTest, TextOperations) {
  // The last argument turns on case sensitivity: "World" is found at index 6 without it and not at
  // all with it.
  EXPECT_EQ(StringContains("hello world", "World", 0), 6);
  EXPECT_EQ(StringContains("hello world", "World", 1), -1);
  EXPECT_EQ(StringContains(nullptr, "x", 0), -1);
  struct {
    const char *text, *word, *replacement, *expect;
  } words[] = {
      {"you and yours", "you", "u", "u and yours"},
      {"hi there hi", "hi", "hello", "hello there hello"},
  };
  // "yours" stays as it is because it only begins with the word.
  for (const auto &c : words) {
    char buf[MAX_MESSAGE_SIZE];
    strcpy(buf, c.text);
    StringReplaceWholeWords(buf, sizeof(buf), c.word, c.replacement);
    EXPECT_STREQ(buf, c.expect);
  }
  // replacement stops at the buffer's end
  char small[12] = "a a a a a";
  // Each replacement adds one character: the text grows from 9 to 11, which with the terminator
  // fills the 12 bytes, so a third has no room.
  StringReplaceWholeWords(small, sizeof(small), "a", "bb");
  EXPECT_STREQ(small, "bb a bb a a");
  char full[MAX_MESSAGE_SIZE];
  std::string many;
  for (int i = 0; i < 74; i++) many += "x ";
  strcpy(full, many.c_str());
  // Replacing all 74 words would turn 148 characters into 296, more than a message can hold.
  StringReplaceWholeWords(full, sizeof(full), "x", "xyz");
  EXPECT_LT(strlen(full), (size_t)MAX_MESSAGE_SIZE);

  char blanks[] = "  hi,,  there!!  ";
  // Blanks at the ends go, inner runs shrink to one, and the closing "!!" is dropped while the
  // commas inside stay.
  UnifyWhiteSpaces(blanks);
  EXPECT_STREQ(blanks, "hi,, there");
  char tildes[] = "a~b~~c";
  // The character after a removed tilde is kept even if it is a tilde, so "~~" leaves one.
  BotRemoveTildes(tildes);
  EXPECT_STREQ(tildes, "ab~c");
  char syn[MAX_MESSAGE_SIZE] = "thx a lot";
  // The thanks group has context 1, which shares no bit with 2, so nothing changes until the next
  // call.
  BotReplaceSynonyms(syn, 2);
  EXPECT_STREQ(syn, "thx a lot");
  BotReplaceSynonyms(syn, 1);
  EXPECT_STREQ(syn, "thanks a lot");
}

TEST_F(ChatTest, MatchesTemplates) {
  BotMatch m;
  // The line break at the end does not become part of variable 1.
  ASSERT_EQ(BotFindMatch("bob is here\n", &m, 1), 1);
  EXPECT_EQ(m.type, 3);
  EXPECT_EQ(m.subtype, 4);
  char var[MAX_MESSAGE_SIZE];
  BotMatchVariable(&m, 0, var, sizeof(var));
  EXPECT_STREQ(var, "bob");
  BotMatchVariable(&m, 1, var, sizeof(var));
  EXPECT_STREQ(var, "here");
  char four[4];
  BotMatchVariable(&m, 1, four, sizeof(four));
  EXPECT_STREQ(four, "her");
  // Variables run from 0 to 7; an index past them empties the buffer as well as printing.
  BotMatchVariable(&m, 8, var, sizeof(var));
  EXPECT_STREQ(var, "");
  EXPECT_THAT(Prints(), HasSubstr("BotMatchVariable: variable out of range"));

  ASSERT_EQ(BotFindMatch("HI", &m, 1), 1);
  EXPECT_EQ(m.type, 1);
  // A template has to account for the whole text, so "hi" alone does not match here.
  EXPECT_EQ(BotFindMatch("hi there", &m, 1), 0);
  ASSERT_EQ(BotFindMatch("Greet all of you", &m, 2), 1);
  BotMatchVariable(&m, 0, var, sizeof(var));
  EXPECT_STREQ(var, "all of you");
  // The greet template belongs to context 2 and is not tried under 1.
  EXPECT_EQ(BotFindMatch("greet all", &m, 1), 0);
}

TEST_F(ChatTest, ConstructsWithRandomStringsAndVariables) {
  BotMatch m;
  memset(&m, 0, sizeof(m));
  char v0[] = "thx mate";
  // The match holds a pointer and a length into this array, so the array must live as long as the
  // match is used.
  m.variables[0].ptr = v0;
  m.variables[0].length = (int)strlen(v0);
  const std::string colours[] = {"red", "green", "blue"};
  std::set<std::string> seen;
  for (int i = 0; i < 30; i++) {
    char out[MAX_MESSAGE_SIZE];
    // Code 1 encloses a reference: r names a random list and v a variable. The 1 argument is the
    // context for synonyms in variable text, turning "thx" into "thanks".
    BotExpandChatMessage(out, "\x01rnested\x01 \x01v0\x01", 0, &m, 1, 0);
    const std::string s = out;
    ASSERT_EQ(s.rfind("a ", 0), 0u) << s;
    EXPECT_THAT(s, HasSubstr(" thanks mate"));
    // Cuts out the colour: in "a red thanks mate" it starts at 2 and ends before the space at 5.
    seen.insert(s.substr(2, s.find(' ', 2) - 2));
  }
  EXPECT_EQ(seen, (std::set<std::string>(std::begin(colours), std::end(colours))));
  char out[MAX_MESSAGE_SIZE];
  Prints();
  BotExpandChatMessage(out, "\x01rloop\x01", 0, &m, 0, 0);
  EXPECT_THAT(Prints(), HasSubstr("too many expansions in chat message"));
  EXPECT_EQ(BotConstructChat(out, "x\x01v8\x01", 0, &m, 0, 0), 0);
  EXPECT_THAT(Prints(), HasSubstr("variable 8 out of range"));
  EXPECT_EQ(BotConstructChat(out, "x\x01rnone\x01", 0, &m, 0, 0), 0);
  EXPECT_THAT(Prints(), HasSubstr("unknown random string none"));
  // An unknown letter after the marker is no failure: the marker is dropped and the text goes on.
  BotConstructChat(out, "a\x01qb", 0, &m, 0, 0);
  EXPECT_STREQ(out, "aqb");
  const std::string longtext(200, 'z');
  BotConstructChat(out, longtext.c_str(), 0, &m, 0, 0);
  EXPECT_EQ(strlen(out), (size_t)MAX_MESSAGE_SIZE - 1);
}

TEST_F(ChatTest, InitialChatsRestTwentySeconds) {
  // Both states load one file and share its resting times, so three chats at the same time, spread
  // over a and b, use three different lines.
  const int a = NewState(), b = NewState();
  EXPECT_EQ(BotNumInitialChats(a, "HELLO"), 3);
  EXPECT_EQ(BotNumInitialChats(a, "nothing"), 0);
  std::set<std::string> lines;
  BotInitialChat(a, "hello", 0, nullptr);
  lines.insert(Take(a));
  BotInitialChat(b, "hello", 0, nullptr);  // the same shared file
  lines.insert(Take(b));
  BotInitialChat(a, "hello", 0, nullptr);
  lines.insert(Take(a));
  EXPECT_EQ(lines, (std::set<std::string>{"one", "two", "three"}));
  aasworld->time = 101;
  BotInitialChat(a, "hello", 0, nullptr);
  const std::string fourth = Take(a);  // none rests: the one used first
  // Falling back to a resting line does not move the choice on, so asking again repeats it.
  BotInitialChat(a, "hello", 0, nullptr);
  EXPECT_EQ(Take(a), fourth);
  // Thirty seconds after the first use all three lines are free again.
  aasworld->time = 130;
  std::set<std::string> again;
  for (int i = 0; i < 3; i++) {
    BotInitialChat(a, "hello", 0, nullptr);
    again.insert(Take(a));
  }
  EXPECT_EQ(again.size(), 3u);
  const char *vars[8] = {"friend"};
  BotInitialChat(a, "pick", 0, vars);
  EXPECT_THAT(Take(a), ::testing::MatchesRegex("my (red|green|blue) friend"));
}

TEST_F(ChatTest, RepliesByKeysAndPriority) {
  const int h = NewState();
  EXPECT_EQ(BotReplyChat(h, "nothing here", 0, 0, nullptr), 0);  // a lone not-key never answers
  EXPECT_EQ(Take(h), "");
  std::set<std::string> high;
  EXPECT_EQ(BotReplyChat(h, "lunch now", 0, 0, nullptr), 1);
  high.insert(Take(h));
  EXPECT_EQ(BotReplyChat(h, "lunch now", 0, 0, nullptr), 1);
  high.insert(Take(h));
  EXPECT_EQ(high, (std::set<std::string>{"high one", "high two"}));
  // Both lines of priority 7 now rest, so the search falls through to the chat of priority 3.
  EXPECT_EQ(BotReplyChat(h, "lunch now", 0, 0, nullptr), 1);
  EXPECT_EQ(Take(h), "low");
  EXPECT_EQ(BotReplyChat(h, "lunch bob", 0, 0, nullptr), 0);  // name is a not-key; low rests
  // The word "never" rules out the not-key chat, and variable 0 takes the text after "say ".
  EXPECT_EQ(BotReplyChat(h, "say never mind", 0, 0, nullptr), 1);
  EXPECT_EQ(Take(h), "you said never mind");
  const char *vars[8] = {"other"};
  // Far enough on for the "you said" line to be free again. The caller's variable 0 then replaces
  // the matched "never again".
  aasworld->time = 200;
  EXPECT_EQ(BotReplyChat(h, "say never again", 0, 0, vars), 1);
  EXPECT_EQ(Take(h), "you said other");
  // In this mode one call prints all lines of the chosen chat, not just one.
  LibVarSet("bot_testrchat", "1");
  Prints();
  EXPECT_EQ(BotReplyChat(h, "lunch", 0, 0, nullptr), 1);
  const std::string printed = Prints();
  EXPECT_THAT(printed, HasSubstr("high one"));
  EXPECT_THAT(printed, HasSubstr("high two"));
}

TEST_F(ChatTest, ConsoleMessagesAndEnterChat) {
  const int a = BotAllocChatState(), b = BotAllocChatState();
  // Three messages here and one for b use up the heap, so the next one is lost.
  for (int i = 0; i < 3; i++) BotQueueConsoleMessage(a, 7, "m");
  BotQueueConsoleMessage(b, 1, "other");
  Prints();
  BotQueueConsoleMessage(b, 1, "lost");
  EXPECT_THAT(Prints(), HasSubstr("empty console message heap"));
  BotConsoleMessage cm;
  EXPECT_EQ(BotNextConsoleMessage(a, &cm), 1);
  EXPECT_EQ(cm.type, 7);
  EXPECT_EQ(cm.next, nullptr);
  // Removing the oldest message gives its slot back, which lets b queue "again".
  BotRemoveConsoleMessage(a, 1);
  EXPECT_EQ(BotNextConsoleMessage(a, &cm), 2);
  EXPECT_EQ(BotNumConsoleMessages(a), 2);
  BotQueueConsoleMessage(b, 1, "again");
  EXPECT_EQ(BotNumConsoleMessages(b), 2);
  // Returns a's two messages to the heap; without them the loop below would have no slot to queue
  // into.
  BotFreeChatState(a);
  // More rounds than 8192, so message numbers have to wrap. Each round queues one and removes the
  // oldest, leaving b's count unchanged.
  for (int i = 0; i < 8200; i++) {
    BotQueueConsoleMessage(b, 0, "n");
    BotRemoveConsoleMessage(b, BotNextConsoleMessage(b, &cm));
  }
  BotQueueConsoleMessage(b, 0, "n");
  BotConsoleMessage last = cm;
  while (BotNextConsoleMessage(b, &cm)) {
    last = cm;
    BotRemoveConsoleMessage(b, cm.number);
  }
  EXPECT_LE(last.number, 8192);

  Prints();
  // Handle 0 is out of range, while a is in range but already freed, so the messages differ.
  BotSetChatGender(0, 1);
  EXPECT_THAT(Prints(), HasSubstr("chat state handle 0 out of range"));
  BotSetChatGender(a, 1);
  EXPECT_THAT(Prints(), HasSubstr("invalid chat state"));

  // text of other players cannot end the command or add another
  BotChatState *cs = BotChatStateFromHandle(b);
  // The tilde vanishes, while the semicolon, line break and quote each become a blank, which
  // explains the double blanks in the expected command.
  strcpy(cs->chatmessage, "hi~ there; quit\n\"x");
  BotEnterChat(b, 3, 1);
  strcpy(cs->chatmessage, "plain");
  BotEnterChat(b, 4, 0);
  EXPECT_EQ(g_commands, (std::vector<std::string>{"3:say_team hi there  quit  x", "4:say plain"}));
  // Sending clears the message, so the same chat cannot go out twice.
  EXPECT_EQ(BotChatLength(b), 0);
}

}  // namespace
