// Cvars: creation, setting and its protections, latching, the cvar commands,
// module copies, info strings and the configuration file.
#include "core/cvar.h"

#include "core/cmd.h"
#include "core/strings.h"
#include "support/cmd_support.h"
#include "support/core_text_support.h"

#include <cstring>
#include <map>
#include <string>

namespace {

// Drives the cvar system through its C functions and through console lines, then checks the stored
// record, the printed text and the written file. Cvars outlive a test when tests share a process,
// so each test works on names of its own and the fixture resets the few shared ones. A change goes
// from the console line through the protection checks to the value or, for a latched cvar, to a
// pending value that the next Cvar_Get applies. The environment is registered by this initializer
// because it has to be known before the tests are run.
const ::testing::Environment *const clockEnv =
    ::testing::AddGlobalTestEnvironment(new coretest::CoreEnvironment);

// Starts each test with cheats allowed and no crash recorded, so that a refusal comes from what
// the test itself sets up.
class CvarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cmdtest::Boot();
    Cbuf_Init();
    Cvar_ForceSet("sv_cheats", "1");
    // Registering comes before forcing: a forced set of a missing cvar would create it with no
    // flags, without CVF_TEMP.
    Cvar_Get("com_crashed", "0", CVF_TEMP);
    Cvar_ForceSet("com_crashed", "0");
  }
  // Forced sets are used because a test may leave these cvars in a state where an ordinary set is
  // refused.
  void TearDown() override {
    Cvar_ForceSet("sv_cheats", "1");
    Cvar_ForceSet("com_crashed", "0");
    Cvar_ForceSet("developer", "0");
  }
  // Runs a console line and returns what it printed.
  static std::string Run(const std::string &line) {
    // The capture must be in place before the line runs and lasts until the return, so the text
    // covers just this one line. The line is executed at once and does not pass through the
    // command buffer.
    coretest::PrintCapture cap;
    Cmd_ExecuteString(line.c_str());
    return cap.Text();
  }
};

// ------------------------------------------------------------- creation

TEST_F(CvarTest, GetCreatesFindsIgnoringCaseAndKeepsTheFirstDefault) {
  // A new cvar already counts as modified once. The integer is the value cut towards zero, 12.75
  // to 12.
  cvar_t *var = Cvar_Get("cv_Create", "12.75", CVF_TEMP);
  EXPECT_STREQ(var->string, "12.75");
  EXPECT_STREQ(var->resetString, "12.75");
  EXPECT_FLOAT_EQ(var->value, 12.75f);
  EXPECT_EQ(var->integer, 12);
  EXPECT_EQ(var->modified, 1);
  EXPECT_EQ(var->modificationCount, 1);
  EXPECT_EQ(var->latchedString, nullptr);

  // A second Cvar_Get finds the same record whatever the case of the name. It keeps the first
  // spelling and the first default, ignores the 99 and adds its flags to those already there.
  cvar_t *again = Cvar_Get("CV_CREATE", "99", CVF_ARCHIVE);
  EXPECT_EQ(again, var);
  EXPECT_STREQ(var->name, "cv_Create");
  EXPECT_STREQ(var->resetString, "12.75");
  EXPECT_EQ(var->flags, CVF_TEMP | CVF_ARCHIVE);
  EXPECT_EQ(Cvar_FindVar("cv_create"), var);
  EXPECT_EQ(Cvar_FindVar("cv_creat"), nullptr);
}

// Leading blanks are skipped and reading stops at the first character that is no part of a number,
// so "  42abc" is 42 and "abc" is 0. The float keeps a large value, while the integer is held at
// the 32-bit limits instead of wrapping.
TEST_F(CvarTest, NumbersOfTheValueText) {
  struct Case {
    const char *text;
    float value;
    int integer;
  } cases[] = {
      {"0", 0, 0},        {"-3.9", -3.9f, -3},          {"  42abc", 42, 42},
      {"abc", 0, 0},      {"99999999999", 1e11f, INT32_MAX}, {"-99999999999", -1e11f, INT32_MIN},
  };
  for (const auto &c : cases) {
    cvar_t *var = Cvar_Get("cv_numbers", "", 0);
    Cvar_ForceSet("cv_numbers", c.text);
    EXPECT_FLOAT_EQ(var->value, c.value) << c.text;
    EXPECT_EQ(var->integer, c.integer) << c.text;
  }
}

// A semicolon ends a console command, a quote ends an argument and a backslash separates the
// fields of an info string, so such a name could not be carried through them. All three names end
// up on the one cvar BADNAME.
TEST_F(CvarTest, InvalidNamesBecomeBadname) {
  for (const char *name : {"bad;name", "bad\"name", "bad\\name"}) {
    coretest::PrintCapture cap;
    cvar_t *var = Cvar_Get(name, "1", 0);
    EXPECT_STREQ(var->name, "BADNAME");
    EXPECT_EQ(cap.Text(), std::string("invalid cvar name string: ") + name + "\n");
  }
}

TEST_F(CvarTest, NullParametersAndTheFullTableAreFatal) {
  EXPECT_FATAL(Cvar_Get(nullptr, "1", 0), "Cvar_Get: NULL parameter");
  EXPECT_FATAL(Cvar_Get("cv_null", nullptr, 0), "Cvar_Get: NULL parameter");
  EXPECT_FATAL(
      {
        for (int i = 0; i <= MAX_CVARS; i++) Cvar_Get(va("cv_fill%d", i), "1", 0);
      },
      "MAX_CVARS \\(2048\\) hit -- too many cvars!");
}

// A cvar made by "set" belongs to the user until code registers it with a default that is not
// empty. That call clears CVF_USER_CREATED and makes "1" the reset value, but the user's 5 stays.
// The archive flag from the earlier call with an empty default is kept too.
TEST_F(CvarTest, UserCreatedCvarTakesTheCodeDefaultAndKeepsItsValue) {
  Run("set cv_user 5");
  cvar_t *var = Cvar_FindVar("cv_user");
  ASSERT_NE(var, nullptr);
  EXPECT_EQ(var->flags, CVF_USER_CREATED);

  // Cleared by hand, since it gathers the flags of changed cvars and would otherwise still hold
  // those of earlier changes.
  cvar_modifiedFlags = 0;
  EXPECT_EQ(Cvar_Get("cv_user", "", CVF_ARCHIVE), var);  // empty default: still the user's
  EXPECT_TRUE(var->flags & CVF_USER_CREATED);
  EXPECT_EQ(cvar_modifiedFlags, 0);

  Cvar_Get("cv_user", "1", CVF_SERVERINFO);
  EXPECT_EQ(var->flags, CVF_ARCHIVE | CVF_SERVERINFO);
  EXPECT_STREQ(var->resetString, "1");
  EXPECT_STREQ(var->string, "5");
  EXPECT_EQ(cvar_modifiedFlags, CVF_SERVERINFO);
}

// The numbers fit a sum of each lower-cased byte times its index plus 119, reduced modulo 512. For
// "a" that is 97 * 119 = 11543, which leaves 279; "ab" adds 98 * 120 = 11760 and leaves 263. The
// byte 0xFF counts as -1, so -119 becomes 393. A wrap at 65536 does not alter the result, as 65536
// is a multiple of 512.
TEST_F(CvarTest, HashBucketsFoldCaseAndSignedBytes) {
  EXPECT_EQ(generateHashValue("a"), 279);
  EXPECT_EQ(generateHashValue("A"), 279);
  EXPECT_EQ(generateHashValue("ab"), 263);
  EXPECT_EQ(generateHashValue("\xff"), 393);
  EXPECT_EQ(generateHashValue("sv_CHEATS"), 320);
  EXPECT_EQ(generateHashValue(std::string(300, 'z').c_str()), 284);  // the 16-bit sum wraps
  EXPECT_ENGINE_ERROR(generateHashValue(nullptr), ERRK_DROP);
}

// ------------------------------------------------------------- setting

TEST_F(CvarTest, SetCountsOnlyRealChanges) {
  cvar_t *var = Cvar_Get("cv_count", "a", CVF_SERVERINFO);
  // The code that uses a cvar clears this flag itself; setting the same value again must not raise
  // it.
  var->modified = 0;
  cvar_modifiedFlags = 0;
  Cvar_Set2("cv_count", "a", 0);
  EXPECT_EQ(var->modificationCount, 1);
  EXPECT_EQ(var->modified, 0);
  EXPECT_EQ(cvar_modifiedFlags, 0);

  Cvar_Set2("cv_count", "b", 0);
  EXPECT_EQ(var->modificationCount, 2);
  EXPECT_EQ(var->modified, 1);
  EXPECT_EQ(cvar_modifiedFlags, CVF_SERVERINFO);

  Cvar_Reset("cv_count");
  EXPECT_STREQ(var->string, "a");
  // A null value means reset, and there is nothing to reset in a missing cvar, so null comes back
  // and none is created.
  EXPECT_EQ(Cvar_Set2("cv_missing_one", nullptr, 0), nullptr);
  // A forced set does create the cvar, but without CVF_USER_CREATED, unlike the "set" command.
  cvar_t *forced = Cvar_Set2("cv_forced_new", "3", 1);
  EXPECT_EQ(forced->flags, 0);
}

// Cheats are off and a crash is recorded, so each flag refuses. Every console way of changing a
// value is tried against every flag, and the refusal must both print its message and leave the
// value alone. The forced set at the end of each round has to get through all the same.
TEST_F(CvarTest, EveryProtectionRefusesTheUserAndYieldsToForce) {
  Cvar_ForceSet("sv_cheats", "0");
  Cvar_ForceSet("com_crashed", "1");
  struct Case {
    const char *name;
    int flags;
    const char *message;
  } cases[] = {
      {"cv_prot_ro", CVF_READONLY, "cv_prot_ro is read only.\n"},
      {"cv_prot_init", CVF_INIT, "cv_prot_init is write protected.\n"},
      {"cv_prot_cheat", CVF_CHEAT, "cv_prot_cheat is cheat protected.\n"},
      {"cv_prot_unsafe", CVF_UNSAFE, "cv_prot_unsafe is unsafe. Check com_crashed.\n"},
      // The unsafe check comes first.
      {"cv_prot_both", CVF_UNSAFE | CVF_READONLY, "cv_prot_both is unsafe. Check com_crashed.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    cvar_t *var = Cvar_Get(c.name, "old", c.flags);
    for (const char *line : {"set %s new", "%s new", "seta %s new", "toggle %s", "reset %s"}) {
      // The value is still "old" here, which is also the reset value. Without this change a reset
      // would have nothing to do and its refusal could not be seen.
      if (!strcmp(line, "reset %s")) Cvar_ForceSet(c.name, "other");
      std::string before = var->string;
      EXPECT_EQ(Run(va(line, c.name)), c.message) << line;
      EXPECT_EQ(var->string, before) << line;
    }
    Cvar_ForceSet(c.name, "forced");
    EXPECT_STREQ(var->string, "forced");
  }

  // Cheat-protected cvars are free while sv_cheats is set; unsafe ones while
  // com_crashed is 0.
  Cvar_ForceSet("sv_cheats", "1");
  Cvar_ForceSet("com_crashed", "0");
  EXPECT_EQ(Run("set cv_prot_cheat 2"), "");
  EXPECT_STREQ(Cvar_StringValue("cv_prot_cheat"), "2");
  EXPECT_EQ(Run("set cv_prot_unsafe 3"), "");
  EXPECT_STREQ(Cvar_StringValue("cv_prot_unsafe"), "3");
}

// A latched cvar keeps its value in string and the wanted one in latchedString until a Cvar_Get
// takes it over. Code that reads string therefore sees no change while the game runs.
TEST_F(CvarTest, LatchedChangesWaitForTheNextGet) {
  cvar_t *var = Cvar_Get("cv_latch", "a", CVF_LATCH);
  EXPECT_EQ(Run("set cv_latch b"), "cv_latch will be changed upon restarting.\n");
  EXPECT_EQ(Run("set cv_latch c"), "cv_latch will be changed upon restarting.\n");
  EXPECT_STREQ(var->string, "a");
  EXPECT_STREQ(var->latchedString, "c");
  // Creation counts one, and the pending b and c count one each, although the value in use is
  // still "a". Setting the pending value again is no change: it prints nothing.
  EXPECT_EQ(var->modificationCount, 3);
  EXPECT_EQ(Run("set cv_latch c"), "");  // same as pending

  char buf[16];
  Cvar_LatchedStringToBuffer("cv_latch", buf, sizeof(buf));
  EXPECT_STREQ(buf, "c");
  EXPECT_EQ(Run("cv_latch"),
            "\"cv_latch\" is:\"a^7\" default:\"a^7\"\nlatched: \"c\"\n");

  // Back to the current value: pending again equals the current one.
  EXPECT_EQ(Run("set cv_latch a"), "cv_latch will be changed upon restarting.\n");
  // Going back to the current value does not cancel the pending one; it stays as a latched "a"
  // until the next Cvar_Get clears it.
  EXPECT_STREQ(var->latchedString, "a");
  Cvar_Get("cv_latch", "a", CVF_LATCH);
  EXPECT_EQ(var->latchedString, nullptr);
  EXPECT_STREQ(var->string, "a");

  Run("set cv_latch d");
  // Taken after the latching, which has been counted already, so the one step more comes from
  // Cvar_Get moving "d" into place. The flags passed to that call do not matter: 0 applies the
  // pending value as well.
  int count = var->modificationCount;
  Cvar_Get("cv_latch", "a", 0);
  EXPECT_STREQ(var->string, "d");
  EXPECT_EQ(var->latchedString, nullptr);
  EXPECT_EQ(var->modificationCount, count + 1);

  // A forced set drops what is pending.
  Run("set cv_latch e");
  Cvar_ForceSet("cv_latch", "f");
  EXPECT_STREQ(var->string, "f");
  EXPECT_EQ(var->latchedString, nullptr);
}

TEST_F(CvarTest, UserinfoValuesLoseForeignCharacters) {
  cvar_t *var = Cvar_Get("cv_ui", "x", CVF_USERINFO);
  coretest::PrintCapture cap;
  // The literal is split because b is a hexadecimal digit and "\x80b" would be read as one escape.
  // Of the two high bytes 0x80 is dropped and 0xA1 stays.
  Cvar_Set2("cv_ui", "a\x80" "b\xA1", 0);
  EXPECT_STREQ(var->string, "ab\xA1");
  EXPECT_EQ(cap.Text(),
            "Foreign characters are not allowed in userinfo variables.\n"
            "Using ab\xA1 instead of a\x80" "b\xA1\n");

  // A foreign value set before the cvar became user info is cleaned when code
  // registers it so.
  Cvar_Get("cv_ui_late", "", 0);
  Cvar_ForceSet("cv_ui_late", "\xFFok");
  coretest::PrintCapture late;
  EXPECT_STREQ(Cvar_Get("cv_ui_late", "", CVF_USERINFO)->string, "ok");
  EXPECT_EQ(late.Text(),
            "Foreign characters are not allowed in userinfo variables.\n"
            "Using ok instead of \xFFok\n");
}

// Bytes 0x80 to 0xA0 and 0xFF are dropped, the rest pass unchanged. The result is cut to 255
// characters, as the 300 q's show.
TEST(CvarStrip, KeepsAsciiAndA1ToFe) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text", "plain text"},
      {"a\x80\x90\xA0\xA1\xFE\xFFz", "a\xA1\xFEz"},
      {std::string(300, 'q'), std::string(255, 'q')},
  };
  for (const auto &c : cases) EXPECT_EQ(Cvar_StripForeignChars(c.in.c_str()), c.out);
}

// A whole number is written without decimals, any other with six. Cvar_ResetCheats restores the
// default of a cheat cvar even though the fixture has left sv_cheats at 1.
TEST_F(CvarTest, ForceSetNumberAndResetCheats) {
  cvar_t *var = Cvar_Get("cv_number", "0", CVF_CHEAT);
  Cvar_ForceSetNumber("cv_number", 3.0f);
  EXPECT_STREQ(var->string, "3");
  Cvar_ForceSetNumber("cv_number", -2.5f);
  EXPECT_STREQ(var->string, "-2.500000");

  Cvar_ResetCheats();
  EXPECT_STREQ(var->string, "0");
}

// ------------------------------------------------------------- commands

TEST_F(CvarTest, ToggleAndCycle) {
  Cvar_Get("cv_tog", "0", 0);
  struct Toggle {
    const char *from, *to;
  } toggles[] = {{"0.5", "1"}, {"2", "0"}, {"0", "1"}, {"-0.9", "1"}, {"abc", "1"}, {"-1", "0"}};
  for (const auto &t : toggles) {
    Cvar_ForceSet("cv_tog", t.from);
    Run("toggle cv_tog");
    EXPECT_STREQ(Cvar_StringValue("cv_tog"), t.to) << t.from;
  }

  struct Cycle {
    const char *from, *args, *to;
  } cycles[] = {
      {"3", "0 3", "0"},      {"0", "3 0", "3"},     {"1", "0 3", "2"},
      {"1.9", "0 3", "2"},    {"0", "0 10 4", "4"},  {"8", "0 10 4", "1"},
      {"8", "0 10 -4", "1"},  {"0", "0 2 5", "1"},   {"5", "3 0 2", "3"},
      {"1", "3 0 2", "3"},
  };
  for (const auto &c : cycles) {
    Cvar_ForceSet("cv_tog", c.from);
    Run(std::string("cycle cv_tog ") + c.args);
    EXPECT_STREQ(Cvar_StringValue("cv_tog"), c.to) << c.from << " / " << c.args;
  }
  Run("cycle cv_tog_new 0 3");  // a missing cvar starts at 0
  EXPECT_STREQ(Cvar_StringValue("cv_tog_new"), "1");

  EXPECT_EQ(Run("toggle"), "usage: toggle <variable>\n");
  EXPECT_EQ(Run("cycle cv_tog 1"), "usage: cycle <variable> <start> <end> [step]\n");
  EXPECT_EQ(Run("cycle cv_tog 1 2 3 4"), "usage: cycle <variable> <start> <end> [step]\n");
}

// The arguments are joined with single spaces, so double blanks and quotes are lost. A last word
// "unsafe" is taken off only if a value stands before it. An argument that would take the text
// past 255 characters is left out whole: 200 + 1 + 54 is exactly 255, so the "c" no longer fits,
// and 300 a's alone leave an empty value.
TEST_F(CvarTest, SetJoinsArgumentsWithinTheValueLimit) {
  Cvar_Get("cv_join", "", 0);
  struct Case {
    std::string line, value;
  } cases[] = {
      {"set cv_join a  b \"c d\"", "a b c d"},
      {"set cv_join x unsafe", "x"},
      {"set cv_join unsafe", "unsafe"},
      {"set cv_join " + std::string(200, 'a') + " " + std::string(54, 'b') + " c",
       std::string(200, 'a') + " " + std::string(54, 'b')},
      {"set cv_join " + std::string(300, 'a'), ""},
  };
  for (const auto &c : cases) {
    Run(c.line);
    EXPECT_EQ(Cvar_StringValue("cv_join"), c.value) << c.line;
  }
  EXPECT_EQ(Run("set cv_join"), "usage: set <variable> <value> [unsafe]\n");
}

// After a crash the word itself is enough for a refusal, even if the cvar has no CVF_UNSAFE or
// does not exist. The check comes before creation, so no new cvar is left behind.
TEST_F(CvarTest, UnsafeWordIsRefusedForEveryCvarAfterACrash) {
  Cvar_Get("cv_plain", "1", 0);
  Cvar_ForceSet("com_crashed", "1");
  for (const char *cmd : {"set", "seta", "sets", "setu"}) {
    EXPECT_EQ(Run(va("%s cv_plain 2 unsafe", cmd)), "cv_plain is unsafe. Check com_crashed.\n");
    EXPECT_EQ(Run(va("%s cv_never_made 2 unsafe", cmd)),
              "cv_never_made is unsafe. Check com_crashed.\n");
  }
  EXPECT_STREQ(Cvar_StringValue("cv_plain"), "1");
  EXPECT_EQ(Cvar_FindVar("cv_never_made"), nullptr);
  EXPECT_FALSE(Cvar_FindVar("cv_plain")->flags & CVF_UNSAFE);  // the word never adds it
}

// These three set the value as "set" does and then add one flag. They take a single value, so "3
// 4" needs its quotes and a surplus argument prints the usage line instead of being joined.
TEST_F(CvarTest, FlagAddingSetsAndReset) {
  Run("seta cv_fa 1");
  Run("sets cv_fs 2 unsafe");
  Run("setu cv_fu \"3 4\"");
  EXPECT_EQ(Cvar_FindVar("cv_fa")->flags, CVF_USER_CREATED | CVF_ARCHIVE);
  EXPECT_EQ(Cvar_FindVar("cv_fs")->flags, CVF_USER_CREATED | CVF_SERVERINFO);
  EXPECT_EQ(Cvar_FindVar("cv_fu")->flags, CVF_USER_CREATED | CVF_USERINFO);
  EXPECT_STREQ(Cvar_StringValue("cv_fs"), "2");
  EXPECT_STREQ(Cvar_StringValue("cv_fu"), "3 4");

  EXPECT_EQ(Run("seta cv_fa"), "usage: seta <variable> <value> [unsafe]\n");
  EXPECT_EQ(Run("sets cv_fa 1 2 3"), "usage: sets <variable> <value> [unsafe]\n");
  EXPECT_EQ(Run("setu"), "usage: setu <variable> <value> [unsafe]\n");

  Cvar_Get("cv_reset", "def", 0);
  Run("cv_reset changed ignored");  // only the second argument counts
  EXPECT_STREQ(Cvar_StringValue("cv_reset"), "changed");
  Run("reset cv_reset");
  EXPECT_STREQ(Cvar_StringValue("cv_reset"), "def");
  EXPECT_EQ(Run("reset"), "usage: reset <variable>\n");
}

TEST_F(CvarTest, ListShowsFlagColumnsAndTotals) {
  Cvar_Get("cv_list_b", "2", CVF_USERINFO | CVF_READONLY | CVF_INIT | CVF_LATCH);
  Cvar_Get("cv_list_a", "1", CVF_SERVERINFO | CVF_ARCHIVE | CVF_CHEAT);
  // The total covers all cvars and not just those that match the pattern, and other tests may have
  // added some, so it is counted from the list. The newest cvar is listed first, which puts a
  // before b.
  int total = 0;
  for (const cvar_t *v = Cvar_FirstVar(); v; v = v->next) total++;
  EXPECT_EQ(Run("cvarlist CV_LIST_*"),
            va("S   A C cv_list_a \"1\"\n"
               " URI L  cv_list_b \"2\"\n"
               "\n%i total cvars\n%i cvar indexes\n",
               total, Cvar_IndexCount()));
}

// A name that contains "password" in any mix of case has its value masked wherever it is printed.
// The developer cvar is set to 1 so that developer prints are searched as well.
TEST_F(CvarTest, PasswordValuesAreNeverShown) {
  Cvar_ForceSet("developer", "1");
  // User-created: the value is its default too.
  std::string shown = Run("set cv_Password hunter");
  Cvar_Get("cv_Password", "", CVF_USERINFO);
  {
    coretest::PrintCapture cap;
    // The foreign byte provokes the warning that quotes both the old and the cleaned text, which
    // is one more place where the value could show.
    Cvar_Set2("cv_Password", "hunt\x85" "er2", 0);
    shown += cap.Text();
  }
  shown += Run("cv_password") + Run("cvarlist cv_pass*");
  EXPECT_STREQ(Cvar_StringValue("cv_Password"), "hunter2");
  EXPECT_EQ(shown.find("hunt"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\"cv_Password\" is:\"********^7\" default:\"********^7\""),
            std::string::npos)
      << shown;

  moduleCvar_t mc;
  Cvar_RegisterModuleVar("cv_rconPASSWORD", "", 0, &mc);
  // The value is too long for a module copy, so the update fails, and what it prints on the way
  // must not contain the value either.
  Cvar_ForceSet("cv_rconPASSWORD", std::string(300, 's').c_str());
  coretest::PrintCapture cap;
  EXPECT_ENGINE_ERROR(Cvar_Update(&mc), ERRK_DROP);
  EXPECT_EQ(cap.Text().find("sss"), std::string::npos) << cap.Text();
}

// A restart removes what the user created, gives code cvars their default and leaves those with
// CVF_READONLY, CVF_INIT or CVF_NO_RESTART as they are. A pointer held to a removed cvar can still
// be read, but its name and string are empty and it is no longer in the list.
TEST_F(CvarTest, RestartRemovesUserCvarsAndResetsTheRest) {
  Run("set cv_rs_user 5");
  // The empty default leaves CVF_USER_CREATED in place; with any other default the cvar would
  // become the code's and survive the restart.
  cvar_t *held = Cvar_Get("cv_rs_user", "", 0);  // code holding a user-created cvar
  cvar_t *code = Cvar_Get("cv_rs_code", "d", 0);
  Cvar_ForceSet("cv_rs_code", "x");
  cvar_t *ro = Cvar_Get("cv_rs_ro", "d", CVF_READONLY);
  cvar_t *init = Cvar_Get("cv_rs_init", "d", CVF_INIT);
  cvar_t *keep = Cvar_Get("cv_rs_keep", "d", CVF_NO_RESTART);
  for (const char *n : {"cv_rs_ro", "cv_rs_init", "cv_rs_keep"}) Cvar_ForceSet(n, "y");
  int indexes = Cvar_IndexCount();

  Run("cvar_restart");
  EXPECT_EQ(Cvar_FindVar("cv_rs_user"), nullptr);
  EXPECT_STREQ(held->string, "");
  EXPECT_STREQ(held->name, "");
  EXPECT_STREQ(code->string, "d");
  EXPECT_STREQ(ro->string, "y");
  EXPECT_STREQ(init->string, "y");
  EXPECT_STREQ(keep->string, "y");
  EXPECT_EQ(Cvar_IndexCount(), indexes);
  for (const cvar_t *v = Cvar_FirstVar(); v; v = v->next) EXPECT_NE(v, held);

  // The removed record is not used again. The index count did not fall at the restart and now
  // grows by one, so an old pointer or handle never turns into the new cvar.
  Run("set cv_rs_user 6");  // a new record
  EXPECT_NE(Cvar_FindVar("cv_rs_user"), held);
  EXPECT_EQ(Cvar_IndexCount(), indexes + 1);
}

// ------------------------------------------------------ lookups and copies

TEST_F(CvarTest, LookupsOfMissingCvars) {
  char buf[8] = "junk";
  EXPECT_STREQ(Cvar_StringValue("cv_nowhere"), "");
  EXPECT_EQ(Cvar_IntegerValue("cv_nowhere"), 0);
  EXPECT_EQ(Cvar_FloatValue("cv_nowhere"), 0.0f);
  Cvar_StringValueToBuffer("cv_nowhere", buf, sizeof(buf));
  EXPECT_STREQ(buf, "");
  // Filled again so that the empty result must come from the next call and not from the one
  // before.
  strcpy(buf, "junk");
  Cvar_LatchedStringToBuffer("cv_nowhere", buf, sizeof(buf));
  EXPECT_STREQ(buf, "");
  Cvar_Get("cv_somewhere", "longer than eight", 0);
  // Eight bytes hold seven characters and the closing zero, so the text is cut after "longer ".
  Cvar_StringValueToBuffer("cv_somewhere", buf, sizeof(buf));
  EXPECT_STREQ(buf, "longer ");
}

// A module holds its own copy and calls Cvar_Update to refresh it. The modification count decides
// whether anything is copied, which the planted "stale" text shows. A null copy is allowed at
// registration and just makes the cvar.
TEST_F(CvarTest, ModuleCopiesFollowChanges) {
  moduleCvar_t mc;
  Cvar_RegisterModuleVar("cv_mod", "12.5", 0, &mc);
  cvar_t *var = Cvar_FindVar("cv_mod");
  EXPECT_EQ(mc.modificationCount, 1);
  EXPECT_STREQ(mc.string, "12.5");
  EXPECT_FLOAT_EQ(mc.value, 12.5f);
  EXPECT_EQ(mc.integer, 12);
  Cvar_RegisterModuleVar("cv_mod", "12.5", 0, nullptr);

  strcpy(mc.string, "stale");
  Cvar_Update(&mc);  // no change since the last copy
  EXPECT_STREQ(mc.string, "stale");
  Cvar_ForceSet("cv_mod", "-3");
  Cvar_Update(&mc);
  EXPECT_STREQ(mc.string, "-3");
  EXPECT_EQ(mc.integer, -3);
  EXPECT_EQ(mc.modificationCount, var->modificationCount);

  // This is the longest value that fits the copy with its closing zero. One character more raises
  // an error rather than being cut, so a module never works with a shortened value.
  std::string longest(MAX_CVAR_VALUE_STRING - 1, 'v');
  Cvar_ForceSet("cv_mod", longest.c_str());
  Cvar_Update(&mc);
  EXPECT_EQ(mc.string, longest);
  Cvar_ForceSet("cv_mod", (longest + "v").c_str());
  EXPECT_ENGINE_ERROR(Cvar_Update(&mc), ERRK_DROP);

  moduleCvar_t bad = mc;
  // The two handles just outside the valid range, which runs from 0 to the index count less one.
  for (int handle : {-1, Cvar_IndexCount()}) {
    bad.handle = handle;
    EXPECT_ENGINE_ERROR(Cvar_Update(&bad), ERRK_DROP);
  }
}

// The exact strings hold only while no other cvar in the process carries CVF_MATCHINFO. Ten bytes
// leave room for nine characters, so the small buffer ends in the middle of the first key.
TEST_F(CvarTest, InfoStringsHoldTheFlaggedCvarsNewestFirst) {
  Cvar_Get("cv_info_a", "1", CVF_MATCHINFO);
  Cvar_Get("cv_info_skip", "x", CVF_ARCHIVE);
  Cvar_Get("cv_info_b", "two", CVF_MATCHINFO | CVF_ARCHIVE);
  EXPECT_STREQ(Cvar_InfoString(CVF_MATCHINFO), "\\cv_info_b\\two\\cv_info_a\\1");
  EXPECT_STREQ(Cvar_InfoString_Big(CVF_MATCHINFO), "\\cv_info_b\\two\\cv_info_a\\1");
  char small[10];
  Cvar_InfoStringToBuffer(CVF_MATCHINFO, small, sizeof(small));
  EXPECT_STREQ(small, "\\cv_info_");
}

// ------------------------------------------------------ configuration file

TEST_F(CvarTest, ConfigFileRestoresEveryArchivedCvar) {
  cmdtest::GameDir();
  Cvar_Get("cfg_spaces", "d", CVF_ARCHIVE);
  Cvar_ForceSet("cfg_spaces", "with spaces; and // more");
  Cvar_Get("cfg_unsafe", "0", CVF_ARCHIVE | CVF_UNSAFE);
  Cvar_ForceSet("cfg_unsafe", "7");
  Cvar_Get("cfg_latch", "old", CVF_ARCHIVE | CVF_LATCH);
  Run("set cfg_latch new");
  Run("seta cfg_user hello");
  Cvar_Get("cfg_high", "", CVF_ARCHIVE);
  Cvar_ForceSet("cfg_high", "caf\xE9");
  Cvar_Get("cfg_notarchived", "keep", 0);

  // Values that would not read back as their own "seta" line stay out.
  Cvar_Get("cfg_quote", "", CVF_ARCHIVE);
  // Inside a "seta" line the quote would end the value early and the rest would run as commands of
  // its own when the file is executed.
  Cvar_ForceSet("cfg_quote", "x\";quit;\"");
  Cvar_Get("cfg_newline", "", CVF_ARCHIVE);
  Cvar_ForceSet("cfg_newline", "x\nquit");
  Cvar_Get("cfg_return", "", CVF_ARCHIVE);
  Cvar_ForceSet("cfg_return", "x\rquit");
  Cvar_Get("cfg_long", "", CVF_ARCHIVE);
  Cvar_ForceSet("cfg_long", std::string(300, 'L').c_str());
  // The name would be split into three arguments when read back, so here it is the name and not
  // the value that keeps the cvar out.
  Run("seta \"cfg two words\" 1");

  std::map<std::string, std::string> saved;
  for (const cvar_t *v = Cvar_FirstVar(); v; v = v->next) {
    if ((v->flags & CVF_ARCHIVE) && !(v->flags & (CVF_READONLY | CVF_INIT)) &&
        strncmp(v->name, "cfg_", 4) == 0 && strcmp(v->name, "cfg_quote") &&
        strcmp(v->name, "cfg_newline") && strcmp(v->name, "cfg_return") &&
        strcmp(v->name, "cfg_long")) {
      saved[v->name] = v->latchedString ? v->latchedString : v->string;
    }
  }
  // Spaces, unsafe, latch, user and high. "cfg two words" is not among them because the prefix
  // compared ends in an underscore.
  ASSERT_EQ(saved.size(), 5u);

  std::string printed = Run("writeconfig cfgtest");
  EXPECT_EQ(printed,
            "Writing cfgtest.cfg.\n"
            "^3WARNING: cfg two words is not archived: its value cannot be read back\n"
            "^3WARNING: cfg_long is not archived: its value cannot be read back\n"
            "^3WARNING: cfg_return is not archived: its value cannot be read back\n"
            "^3WARNING: cfg_newline is not archived: its value cannot be read back\n"
            "^3WARNING: cfg_quote is not archived: its value cannot be read back\n");
  std::string file = cmdtest::ReadGameFile("cfgtest.cfg");
  EXPECT_EQ(file.rfind("// generated by QZ, do not modify\n", 0), 0u) << file;
  for (const char *line : {"seta cfg_spaces \"with spaces; and // more\"\n",
                           "seta cfg_unsafe \"7\" unsafe\n", "seta cfg_latch \"new\"\n",
                           "seta cfg_user \"hello\"\n", "seta cfg_high \"caf\xE9\"\n"}) {
    EXPECT_NE(file.find(line), std::string::npos) << line << file;
  }
  // All three values with a quote or a line break contain this word, so one search shows that none
  // of them got into the file.
  EXPECT_EQ(file.find("quit"), std::string::npos) << file;
  EXPECT_EQ(file.find("cfg_notarchived"), std::string::npos) << file;

  // A forced set also drops the pending value of cfg_latch, so whatever is found afterwards must
  // come from the file.
  for (const auto &s : saved) Cvar_ForceSet(s.first.c_str(), "scrambled");
  Cvar_ForceSet("cfg_notarchived", "changed");
  Cbuf_AddText("exec cfgtest.cfg\n");
  coretest::PrintCapture cap;
  Cbuf_ExecutePending();
  for (const auto &s : saved) {
    const cvar_t *v = Cvar_FindVar(s.first.c_str());
    ASSERT_NE(v, nullptr) << s.first;
    // cfg_latch comes back as a pending value because "seta" respects the latch, so latchedString
    // is looked at first, as it was when saving.
    EXPECT_EQ(v->latchedString ? v->latchedString : v->string, s.second) << s.first;
  }
  EXPECT_STREQ(Cvar_StringValue("cfg_notarchived"), "changed");
}

// A name without an extension gets .cfg, and an existing one is accepted in any case and kept as
// typed. Only the last extension counts, so "autoexec.cfg.pk3" is refused. This keeps the command
// from overwriting libraries or archives.
TEST_F(CvarTest, WriteconfigWritesOnlyCfgFiles) {
  cmdtest::GameDir();
  struct Case {
    const char *arg, *printed, *file;
  } cases[] = {
      {"plain", "Writing plain.cfg.\n", "plain.cfg"},
      {"upper.CFG", "Writing upper.CFG.\n", "upper.CFG"},
      {"sub/dir/nested", "Writing sub/dir/nested.cfg.\n", "sub/dir/nested.cfg"},
      {"xvgame_mp_x64.dll", "writeconfig: only .cfg files can be written\n", "xvgame_mp_x64.dll"},
      {"autoexec.cfg.pk3", "writeconfig: only .cfg files can be written\n", "autoexec.cfg.pk3"},
  };
  for (const auto &c : cases) {
    // Warnings of other tests' cvars may follow when the tests share a process.
    EXPECT_EQ(Run(std::string("writeconfig ") + c.arg).rfind(c.printed, 0), 0u) << c.arg;
    bool written = strstr(c.printed, "Writing") != nullptr;
    EXPECT_EQ(!cmdtest::ReadGameFile(c.file).empty(), written) << c.arg;
  }
  EXPECT_EQ(Run("writeconfig"), "Usage: writeconfig <filename>\n");
  EXPECT_EQ(Run("writeconfig a b"), "Usage: writeconfig <filename>\n");
  // The path leads out of the game directory. The first message is printed before the file is
  // opened, so both lines appear.
  EXPECT_EQ(Run("writeconfig ../escape"), "Writing ../escape.cfg.\nCouldn't write ../escape.cfg.\n");
}

}  // namespace
