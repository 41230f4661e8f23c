// Edit fields (cursor, insert and overstrike, deletion, the 255-character
// limit, paste from the clipboard) and the console line: Enter, history
// and tab completion of commands and cvars.
#include "client/cl_field.h"
#include "support/cl_console_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using cltest::Calls;
typedef std::vector<std::string> Log;

class Field : public ::testing::Test, protected cltest::ClientFixture {
 protected:
  static void SetUpTestSuite() { Start(); }
  void SetUp() override {
    Enter();
    EditField_Clear(&edit);
    edit.widthInChars = 10;
    Key_SetOverstrikeMode(0);
  }
  void TearDown() override {
    Key_SetOverstrikeMode(0);
    Leave();
  }
  void Type(const std::string &text) {
    for (char c : text) Field_CharEvent(&edit, (unsigned char)c);
  }
  editField_t edit;
};

TEST_F(Field, EditingMovesTheCursorAndScroll) {
  Type("abcdef");
  EXPECT_STREQ(edit.buffer, "abcdef");
  EXPECT_EQ(edit.cursor, 6);
  Field_KeyDownEvent(&edit, K_LEFTARROW);
  Field_KeyDownEvent(&edit, K_LEFTARROW);
  Type("X");  // inserted at the cursor
  EXPECT_STREQ(edit.buffer, "abcdXef");
  Field_KeyDownEvent(&edit, K_DEL);
  EXPECT_STREQ(edit.buffer, "abcdXf");
  Field_CharEvent(&edit, 8);  // backspace
  EXPECT_STREQ(edit.buffer, "abcdf");
  EXPECT_EQ(edit.cursor, 4);
  Field_KeyDownEvent(&edit, K_INS);  // overstrike
  Type("YZW");
  EXPECT_STREQ(edit.buffer, "abcdYZW");
  Field_KeyDownEvent(&edit, K_KP_INS);
  Field_CharEvent(&edit, 1);  // Ctrl-A
  EXPECT_EQ(edit.cursor, 0);
  Field_KeyDownEvent(&edit, K_DEL);
  Field_KeyDownEvent(&edit, K_LEFTARROW);  // nothing left of the start
  EXPECT_STREQ(edit.buffer, "bcdYZW");
  Field_KeyDownEvent(&edit, K_END);
  EXPECT_EQ(edit.cursor, 6);
  Field_KeyDownEvent(&edit, K_DEL);  // nothing at the end
  Field_KeyDownEvent(&edit, K_RIGHTARROW);
  EXPECT_EQ(edit.cursor, 6);
  Field_CharEvent(&edit, 5);  // Ctrl-E on a text shorter than the field
  EXPECT_EQ(edit.scroll, 0);
  Field_CharEvent(&edit, 3);  // Ctrl-C clears
  EXPECT_STREQ(edit.buffer, "");
  EXPECT_EQ(edit.widthInChars, 10);

  // The scroll follows a cursor that passes the field's width.
  Type(std::string(12, 'm'));
  EXPECT_EQ(edit.scroll, 3);
  for (int i = 0; i < 12; i++) Field_KeyDownEvent(&edit, K_LEFTARROW);
  EXPECT_EQ(edit.scroll, 0);
  Field_KeyDownEvent(&edit, K_HOME);
  Field_CharEvent(&edit, '\n');  // other control characters do nothing
  EXPECT_EQ(std::string(edit.buffer), std::string(12, 'm'));
}

TEST_F(Field, TextStopsAt255Characters) {
  edit.widthInChars = 300;
  Type(std::string(300, 'q'));
  EXPECT_EQ(std::strlen(edit.buffer), 255u);
  EXPECT_EQ(edit.cursor, 255);
  Key_SetOverstrikeMode(1);  // overstrike at the last position does nothing either
  Type("r");
  EXPECT_EQ(std::string(edit.buffer), std::string(255, 'q'));
  Field_KeyDownEvent(&edit, K_HOME);
  Type("r");
  EXPECT_EQ(edit.buffer[0], 'r');
  EXPECT_EQ(std::strlen(edit.buffer), 255u);
}

TEST_F(Field, PasteFeedsTheClipboardThroughTheCharacterRules) {
  ASSERT_EQ(SDL_SetClipboardText("ab\x16" "c\x08\tde"), 0) << SDL_GetError();
  Type("<");
  Field_CharEvent(&edit, 22);  // Ctrl-V; the paste control inside does not paste again
  EXPECT_STREQ(edit.buffer, "<abde");
  CL_KeyEvent(K_SHIFT, 1, 0);
  Field_KeyDownEvent(&edit, K_INS);  // Shift-Ins
  CL_KeyEvent(K_SHIFT, 0, 0);
  EXPECT_STREQ(edit.buffer, "<abdeabde");
  EXPECT_EQ(Key_GetOverstrikeMode(), 0);
}

class ConsoleLine : public Field {
 protected:
  void SetUp() override {
    Field::SetUp();
    key_consoleField.widthInChars = 78;
    con.completionHighlight = 0;
  }
  void Line(const std::string &text) {
    EditField_Clear(&key_consoleField);
    for (char c : text) Field_CharEvent(&key_consoleField, (unsigned char)c);
  }
  std::string Enter(const std::string &text) {
    Line(text);
    std::string printed = comtest::CapturePrints([] { Key_ConsoleKey(K_ENTER); });
    cltest::RunBuffer();
    return printed;
  }
  static std::string Newest() { return key_history[(key_nextHistoryLine - 1) % CON_HISTORY_LINES].buffer; }
};

TEST_F(ConsoleLine, EnterRunsCommandsOrChatsAndKeepsHistory) {
  cls.state = CLS_CONNECTED;  // not playing: a plain line is a command
  EXPECT_EQ(Enter("kt_cmd one"), "]\\kt_cmd one\n");
  EXPECT_EQ(Calls(), Log{"cmd kt_cmd one"});
  EXPECT_EQ(Newest(), "\\kt_cmd one");
  EXPECT_STREQ(key_consoleField.buffer, "");
  EXPECT_EQ(key_consoleField.widthInChars, con_fieldWidth);

  const int next = key_nextHistoryLine;
  Calls().clear();
  EXPECT_EQ(Enter(""), "]\\\n");  // an empty command line, kept as "\"
  EXPECT_EQ(key_nextHistoryLine, next + 1);
  EXPECT_EQ(Newest(), "\\");

  cls.state = CLS_ACTIVE;  // playing: an empty line is nothing, a plain one is chat
  EXPECT_EQ(Enter(""), "]\n");
  EXPECT_EQ(key_nextHistoryLine, next + 1);
  Enter("/kt_cmd two");
  EXPECT_EQ(Calls(), Log{"cmd kt_cmd two"});
  EXPECT_EQ(Newest(), "/kt_cmd two");
  Calls().clear();
  std::string queued = comtest::CapturePrints([&] {
    Line("hello there");
    Key_ConsoleKey(K_KP_ENTER);
  });
  EXPECT_EQ(queued, "]hello there\n");
  const int sequence = clc.reliableSequence;
  cltest::RunBuffer();  // "cmd say ..." becomes a reliable command to the server
  ASSERT_EQ(clc.reliableSequence, sequence + 1);
  EXPECT_STREQ(clc.reliableCommands[clc.reliableSequence & (MAX_RELIABLE_COMMANDS - 1)], "say hello there");
  clc.reliableSequence = sequence;

  // History: back through the lines, forward to the empty slot after the newest.
  Key_ConsoleKey(K_UPARROW);
  EXPECT_STREQ(key_consoleField.buffer, "hello there");
  Key_ConsoleKey(K_KP_UPARROW);
  EXPECT_STREQ(key_consoleField.buffer, "/kt_cmd two");
  Key_ConsoleKey(K_DOWNARROW);
  EXPECT_STREQ(key_consoleField.buffer, "hello there");
  Key_ConsoleKey(K_DOWNARROW);
  EXPECT_STREQ(key_consoleField.buffer, key_history[key_nextHistoryLine % CON_HISTORY_LINES].buffer);
  Key_ConsoleKey(K_DOWNARROW);  // at the newest: stays
  EXPECT_EQ(key_historyLine, key_nextHistoryLine);

  // Ctrl-L clears the console.
  CL_KeyEvent(K_CTRL, 1, 0);
  Key_ConsoleKey('l');
  CL_KeyEvent(K_CTRL, 0, 0);
  EXPECT_EQ(cltest::RunBuffer(), "");
}

TEST_F(ConsoleLine, TabCompletesCommandsAndCvars) {
  static bool added;
  if (!added) {
    added = true;
    for (const char *name : {"kt_alpha", "kt_alphabet", "kt_beta"}) Cmd_AddCommand(name, cltest::RecordCommand);
    Cvar_Get("kt_alpaca", "llama", 0);
    Cvar_Get("kt_alppassword", "hidden", 0);
  }
  // One match: completed with a blank, or with the rest of the line kept.
  Line("kt_be");
  Key_ConsoleKey(K_TAB);
  EXPECT_STREQ(key_consoleField.buffer, "\\kt_beta ");
  EXPECT_EQ(key_consoleField.cursor, 9);
  Line("/KT_BE x \"a b\"");
  Key_ConsoleKey(K_TAB);
  EXPECT_STREQ(key_consoleField.buffer, "\\kt_beta x \"a b\"");
  Line("kt_zz");
  Key_ConsoleKey(K_TAB);
  EXPECT_STREQ(key_consoleField.buffer, "kt_zz");

  // Several: the common part, a listing (secrets hidden) and a highlight.
  Line("kt_alp 5");
  std::string listing = comtest::CapturePrints([] { Key_ConsoleKey(K_TAB); });
  EXPECT_STREQ(key_consoleField.buffer, "\\kt_alp 5");
  EXPECT_EQ(key_consoleField.cursor, 7);
  EXPECT_EQ(con.completionHighlight, 7);
  EXPECT_NE(listing.find("]\\kt_alp 5\n"), std::string::npos);
  for (const char *line : {"  ^9kt_alpha^0\n", "  ^9kt_alphabet^0\n", "  ^9kt_alpaca = ^5llama^0\n"}) {
    EXPECT_NE(listing.find(line), std::string::npos) << listing;
  }
  EXPECT_EQ(listing.find("hidden"), std::string::npos) << listing;
  EXPECT_NE(listing.find("kt_alppassword"), std::string::npos) << listing;

  // Further Tabs cycle through the full names, keeping the rest of the line.
  std::vector<std::string> seen;
  for (int i = 0; i < 4; i++) {
    Key_ConsoleKey(K_TAB);
    const std::string line = key_consoleField.buffer;
    ASSERT_EQ(line.substr(line.size() - 2), " 5") << line;
    seen.push_back(line.substr(1, line.size() - 3));
  }
  std::vector<std::string> sorted = seen;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"kt_alpaca", "kt_alpha", "kt_alphabet", "kt_alppassword"}));
  Key_ConsoleKey(K_TAB);  // and round again
  EXPECT_EQ(std::string(key_consoleField.buffer), "\\" + seen[0] + " 5");
  Key_ConsoleKey('q');  // a printable key ends the cycling
  EXPECT_EQ(con.completionHighlight, 0);
}

}  // namespace
