// The console's text ring: colour escapes, word wrap, notify times and
// "[skipnotify]", cl_noprint, re-flow on a width change, scrolling, the
// drop-down motion, "condump" and the chat commands.
#include "core/files.h"
#include "support/cl_console_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

class Console : public ::testing::Test, protected cltest::ClientFixture {
 protected:
  static void SetUpTestSuite() { Start(); }
  void SetUp() override {
    Enter();
    Cmd_ExecuteString("clear");
    Print("\n");
    cls.realtime = 5000;
  }
  void TearDown() override {
    Cvar_Set2("cl_noprint", "0", 1);
    Leave();
  }
  static void Print(const char *text) { CL_ConsolePrint(text); }
  // The characters of a line (a line number), blanks at the end removed.
  static std::string Line(int line) {
    std::string s;
    for (int x = 0; x < con.lineWidth; x++) s += (char)(con.text[(line % con.totalLines) * con.lineWidth + x] & 0xff);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  static int Color(int line, int x) { return con.text[(line % con.totalLines) * con.lineWidth + x] >> 8; }
};

TEST_F(Console, ColourEscapesAndWordWrap) {
  const int first = con.current;
  Print("^^1x ^*w ^3\n");
  EXPECT_EQ(Line(first), "^x w");
  EXPECT_EQ(Color(first, 0), 7);  // "^^" is a '^' ...
  EXPECT_EQ(Color(first, 1), 1);  // ... and the second '^' starts an escape
  EXPECT_EQ(Color(first, 3), 7);
  EXPECT_EQ(con.current, first + 1);

  // A word that does not fit moves to the next line; one longer than two
  // lines is cut at the line end without an empty line before it.
  const int w = con.lineWidth;
  const std::string word(10, 'b');
  Print((std::string(w - 5, 'a') + " " + word + "\n").c_str());
  EXPECT_EQ(Line(first + 1), std::string(w - 5, 'a'));
  EXPECT_EQ(Line(first + 2), word);
  Print(("ab " + std::string(2 * w + 3, 'c') + "\n").c_str());
  EXPECT_EQ(Line(first + 3), "ab " + std::string(w - 3, 'c'));
  EXPECT_EQ(Line(first + 4)[0], 'c');
  const int next = con.current;
  Print("one\rtw\n");  // a carriage return goes back to the start of the line
  EXPECT_EQ(Line(next), "twe");
}

TEST_F(Console, NotifyTimesSkipnotifyAndNoprint) {
  const int first = con.current;
  cls.realtime = 7000;
  Print("shown\n");
  EXPECT_EQ(con.times[first % CON_NOTIFY_TIMES], 7000);
  Print("[skipnotify]hidden\n");
  EXPECT_EQ(Line(first + 1), "hidden");
  EXPECT_EQ(con.times[(first + 1) % CON_NOTIFY_TIMES], 0);
  Print("[skipnotify]part");  // an unfinished line: the one before it is hidden
  EXPECT_EQ(con.times[(first + 1) % CON_NOTIFY_TIMES], 0);

  Cvar_Set2("cl_noprint", "1", 1);
  const int before = con.current;
  for (int &t : con.times) t = 123;
  Print("never\n");
  EXPECT_EQ(con.current, before);
  for (int t : con.times) EXPECT_EQ(t, 123);
}

TEST_F(Console, ReflowKeepsTheNewestLinesCutToTheNewWidth) {
  Con_CheckResize();  // the width of the window
  Print((std::string(100, 'r') + "\nlast\n").c_str());
  const int oldWidth = con.lineWidth;
  const int savedWidth = cls.glconfig.vidWidth;
  cls.glconfig.vidWidth = 320;  // 38 columns
  Con_CheckResize();
  EXPECT_EQ(con.lineWidth, 38);
  EXPECT_EQ(con.totalLines, CON_TEXTSIZE / 38);
  EXPECT_EQ(con.current, con.totalLines - 1);
  EXPECT_EQ(Line(con.current - 1), "last");
  EXPECT_EQ(Line(con.current - 2), std::string(38, 'r'));
  for (int t : con.times) EXPECT_EQ(t, 0);
  cls.glconfig.vidWidth = 16;  // too narrow: 78 columns, and it stays so
  Con_CheckResize();
  EXPECT_EQ(con.lineWidth, 78);
  Print("kept\n");
  Con_CheckResize();
  EXPECT_EQ(Line(con.current - 1), "kept");
  cls.glconfig.vidWidth = savedWidth;
  Con_CheckResize();
  EXPECT_EQ(con.lineWidth, oldWidth);
}

TEST_F(Console, ScrollingStaysInsideTheRing) {
  for (int i = 0; i < 10; i++) Print("line\n");
  const int current = con.current;
  Con_PageUp();
  EXPECT_EQ(con.display, current - 2);
  Con_PageDown();
  Con_PageDown();
  EXPECT_EQ(con.display, current);
  for (int i = 0; i < con.totalLines; i++) Con_PageUp();
  EXPECT_EQ(con.display, current - con.totalLines + 1);
  Con_Bottom();
  EXPECT_EQ(con.display, current);
  Con_Top();
  EXPECT_EQ(con.display, con.current - con.totalLines >= con.totalLines ? con.current - con.totalLines + 1
                                                                        : con.totalLines);
}

TEST_F(Console, DropsDownAtItsSpeedAndClosesAtOnce) {
  Cvar_Set2("scr_conspeed", "3", 1);
  cls.realFrametime = 100;
  Con_ToggleConsole_f();
  ASSERT_TRUE(cls.keyCatchers & KEYCATCH_CONSOLE);
  con.displayFrac = 0;
  Con_RunConsole();
  EXPECT_NEAR(con.displayFrac, 0.3f, 1e-6);
  Con_RunConsole();
  EXPECT_FLOAT_EQ(con.displayFrac, 0.5f);
  Con_ToggleConsole_f();
  Con_RunConsole();
  EXPECT_NEAR(con.displayFrac, 0.2f, 1e-6);
  Con_RunConsole();
  EXPECT_FLOAT_EQ(con.displayFrac, 0);
  Con_ToggleConsole_f();
  Con_RunConsole();
  Con_Close();
  EXPECT_FALSE(cls.keyCatchers & KEYCATCH_CONSOLE);
  EXPECT_FLOAT_EQ(con.displayFrac, 0);
  EXPECT_FLOAT_EQ(con.finalFrac, 0);
}

TEST_F(Console, DumpSkipsLeadingBlankLinesOnly) {
  Print("\n\nfirst  \n\n\n");
  auto Run = [](const char *line) { return comtest::CapturePrints([&] { Cmd_ExecuteString(line); }); };
  EXPECT_EQ(Run("condump"), "usage: condump <filename>\n");
  EXPECT_EQ(Run("condump kt_dump.txt"), "Dumped console text to kt_dump.txt.\n");
  std::ifstream in(comtest::Install().Home() + "/qzmain/kt_dump.txt");
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "first\n\n\n\n");
}

TEST_F(Console, ChatCommandsSelectTheirModeAndToggleTheCatcher) {
  struct row_t {
    const char *command;
    int mode, width, catcher;
  } rows[] = {{"clMessageMode3", CHAT_FIRETEAM, 26, KEYCATCH_MESSAGE},
              {"clMessageMode", CHAT_PUBLIC, 30, 0},
              {"clMessageMode2", CHAT_TEAM, 25, KEYCATCH_MESSAGE}};
  for (const row_t &r : rows) {
    con_chatField.buffer[0] = 'z';
    Cmd_ExecuteString(r.command);
    EXPECT_EQ(con_chatMode, r.mode) << r.command;
    EXPECT_EQ(con_chatField.widthInChars, r.width) << r.command;
    EXPECT_STREQ(con_chatField.buffer, "") << r.command;
    EXPECT_EQ(cls.keyCatchers & KEYCATCH_MESSAGE, r.catcher) << r.command;
  }
  // Enter sends the line as the mode's chat command and closes the line.
  cls.state = CLS_ACTIVE;
  for (char c : std::string("go")) Field_CharEvent(&con_chatField, c);
  const int sequence = clc.reliableSequence;
  Key_MessageKey(K_ENTER);
  EXPECT_STREQ(clc.reliableCommands[(sequence + 1) & (MAX_RELIABLE_COMMANDS - 1)], "say_team \"go\"\n");
  clc.reliableSequence = sequence;
  EXPECT_FALSE(cls.keyCatchers & KEYCATCH_MESSAGE);
  EXPECT_STREQ(con_chatField.buffer, "");
}

}  // namespace
