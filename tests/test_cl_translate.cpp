// Translations: loading translation files (formats checked, faults reported
// by line, the entries before a fault kept), lookups for each language with
// line feeds and debug marks, and saving all or only the new strings.
#include "client/cl_translate.h"
#include "support/cl_console_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string Block(const std::string &english, const std::string &french, const std::string &german = "",
                  const std::string &rest = "") {
  return "{\n english \"" + english + "\"\n french \"" + french + "\"\n german \"" + german +
         "\"\n italian \"\"\n spanish \"\"\n" + rest + "}\n";
}

// Reads a file back from the home folder, where the save commands write. A file that can't be
// opened gives an empty string, so a failed save shows up as a mismatch.
std::string ReadHome(const std::string &rel) {
  std::ifstream in(comtest::Install().Home() + "/qzmain/" + rel);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The translation table and the cvars are global and outlive a test, so each test starts with an
// empty table, French as the language and debug marks off, and puts English back at the end.
class Translations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { cltest::ClientFixture::Start(); }
  void SetUp() override {
    CL_ClearTranslations();
    Cvar_Set2("cl_language", "1", 1);
    Cvar_Set2("cl_debugTranslation", "0", 1);
  }
  void TearDown() override {
    Cvar_Set2("cl_language", "0", 1);
    Cvar_Set2("cl_debugTranslation", "0", 1);
    comtest::CapturePrints([] { CL_LoadTranslations("scripts/none.cfg"); });  // clears the corrupt mark
    CL_ClearTranslations();
  }
  // Writes the text into the base folder, loads it and returns what the load printed, which is how
  // the tests see counts and warnings.
  static std::string Load(const std::string &rel, const std::string &text) {
    comtest::Install().WriteBase(rel, text);
    return comtest::CapturePrints([&] { CL_LoadTranslations(rel.c_str()); });
  }
  // Looks the text up in the current language. The prints are swallowed because a lookup can
  // report a missing translation. That same lookup also adds the text to the table, which the
  // saving test relies on.
  static std::string Translate(const char *text) {
    char out[CG_TRANSLATED_CHARS];
    comtest::CapturePrints([&] { CL_TranslateString(text, out); });
    return out;
  }
};

TEST_F(Translations, LookupsForEachLanguage) {
  // The second block leaves German empty, which the fallback check below needs. The version line
  // does not count as a string, hence 2.
  EXPECT_EQ(Load("scripts/t1.cfg", "#version \"2.5 ok\"\n" + Block("Hello", "Bonjour", "Hallo", " offset 3 4\n") +
                                       Block("Need %i paks", "Il faut %i paks")),
            "Loaded 2 translation strings from scripts/t1.cfg\n");
  EXPECT_EQ(Translate("Hello"), "Bonjour");
  EXPECT_EQ(Translate("hello\n"), "Bonjour\n");  // any case; the line feed comes back
  EXPECT_EQ(Translate("Need %i paks"), "Il faut %i paks");
  Cvar_Set2("cl_language", "2", 1);
  EXPECT_EQ(Translate("Hello"), "Hallo");
  EXPECT_EQ(Translate("Need %i paks"), "Need %i paks");  // no German text
  Cvar_Set2("cl_debugTranslation", "1", 1);
  // The marks enclose the text but not its line feed, and they also enclose an English text that
  // stands in for a missing translation.
  EXPECT_EQ(Translate("Hello\n"), "^1[Hallo]^7\n");
  EXPECT_EQ(Translate("Need %i paks\n"), "^1[Need %i paks]^7\n");
  // English and languages outside 1..4 give the text, debug marks or not.
  for (const char *language : {"0", "5", "-1"}) {
    Cvar_Set2("cl_language", language, 1);
    EXPECT_EQ(Translate("Hello\n"), "Hello\n") << language;
  }
  // The language is still -1 from the loop above.
  EXPECT_EQ(Translate(nullptr), "(null)");
  Cvar_Set2("cl_language", "1", 1);
  // Debug marks are still on here, yet an empty text gets none.
  EXPECT_EQ(Translate(""), "");

  // A missing text is added and reported.
  std::string printed;
  char out[CG_TRANSLATED_CHARS];
  printed = comtest::CapturePrints([&] { CL_TranslateString("Never seen", out); });
  EXPECT_EQ(printed, "Missing translation: 'Never seen'\n");
  // The first lookup added an entry, so the second one finds it and prints nothing.
  printed = comtest::CapturePrints([&] { CL_TranslateString("Never seen", out); });
  EXPECT_EQ(printed, "");
  // The position comes from the "offset 3 4" line given to Block as its rest.
  const transEntry_t *e = CL_FindTranslation("HELLO", nullptr, 0);
  EXPECT_EQ(e->fromFile, 1);
  EXPECT_FLOAT_EQ(e->x, 3);
  EXPECT_FLOAT_EQ(e->y, 4);

  // The backslash-n sequences of the static form become line feeds.
  Cvar_Set2("cl_debugTranslation", "0", 1);
  EXPECT_STREQ(CL_TranslateStringBuf("two\\nlines"), "two\nlines");
}

TEST_F(Translations, TranslatedTextsStayWithinTheCallersBuffer) {
  // With the marks and the line feed the result would be 3 + 1020 + 3 + 1 = 1027 characters, too
  // long for the caller's buffer.
  const std::string longText(1020, 'w');
  Load("scripts/t2.cfg", Block("Long", longText));
  Cvar_Set2("cl_debugTranslation", "1", 1);
  // The 16 extra bytes keep their '#' only if nothing is written past the size the caller
  // promises.
  char out[CG_TRANSLATED_CHARS + 16];
  std::memset(out, '#', sizeof(out));
  comtest::CapturePrints([&] { CL_TranslateString("Long\n", out); });
  EXPECT_EQ(std::strlen(out), (size_t)CG_TRANSLATED_CHARS - 1);
  for (size_t i = CG_TRANSLATED_CHARS; i < sizeof(out); i++) EXPECT_EQ(out[i], '#') << i;
}

TEST_F(Translations, FormatsMustMatch) {
  // Number, order, type and length modifier of the arguments must agree, while a width may differ.
  // "%%" takes no argument, "*" takes one more, and an empty translation fits any text.
  struct row_t {
    const char *english, *translation;
    int matches;
  } rows[] = {
      {"%s items", "", 1},          {"%s items", "%s objets", 1},     {"%d of %s", "%d de %s", 1},
      {"%d items", "%s objets", 0}, {"%d of %s", "%s de %d", 0},      {"%d", "%d %d", 0},
      {"100%% done", "100%% fait", 1}, {"%5d", "%5s", 0},           {"%-5s", "%-9s", 1},
      {"%ld", "%d", 0},             {"%*d", "%5d", 0},                {"%.2f", "%.2f", 1},
  };
  for (const row_t &r : rows) {
    EXPECT_EQ(CL_TranslationFormatMatches(r.english, r.translation), r.matches) << r.english << " / " << r.translation;
  }
  // A file whose translation takes other arguments fails there, and the table may not be saved.
  const std::string printed = Load("scripts/t3.cfg", Block("Ok", "D'accord") + Block("%d left", "%s restant"));
  EXPECT_NE(printed.find("^3WARNING: Translation formatting doesn't match up with English version!\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("^3WARNING: Problem loading scripts/t3.cfg on line 10\n"), std::string::npos) << printed;
  EXPECT_TRUE(CL_TranslationsCorrupt());
  EXPECT_EQ(Translate("Ok"), "D'accord");
  // The refused translation is not used, so the lookup gives the English text.
  EXPECT_EQ(Translate("%d left"), "%d left");
  EXPECT_EQ(comtest::CapturePrints([] { Cmd_ExecuteString("SaveTranslations"); }),
            "^3WARNING: Cannot save corrupted translation file. Please reload first.");
  // A new game state does not lift the refusal.
  CL_ClearState();
  EXPECT_TRUE(CL_TranslationsCorrupt());
}

TEST_F(Translations, AFileEndingInsideABlockKeepsTheBlocksBeforeIt) {
  // The file stops after the word "french", on the third line of the second block: 7 + 3 = 10.
  const std::string printed = Load("scripts/t4.cfg", Block("One", "Un") + "{\n english \"Two\"\n french");
  EXPECT_EQ(printed, "^3WARNING: Problem loading scripts/t4.cfg on line 10\n");
  EXPECT_EQ(Translate("One"), "Un");
  // A stray word between blocks ends the reading quietly: the entry before it counts, "Four" is
  // not loaded, and the table is not marked corrupt.
  const std::string other = Load("scripts/t5.cfg", Block("Three", "Trois") + "junk " + Block("Four", "Quatre"));
  EXPECT_EQ(other, "Loaded 1 translation strings from scripts/t5.cfg\n");
  EXPECT_FALSE(CL_TranslationsCorrupt());
  EXPECT_EQ(Translate("Four"), "Four");
}

TEST_F(Translations, SavingWritesTheTableOrOnlyTheNewStrings) {
  // The file itself holds backslash-quote pairs, so the quotes don't end the string. The version
  // must reappear in the saved files.
  Load("scripts/t6.cfg", "#version \"3.1 beta\"\n" + Block("Say \\\"yes\\\" now", "Dis \\\"oui\\\"") +
                             Block("Quit", "Quitter"));
  Translate("Brand new");  // looked up, missing: added
  comtest::CapturePrints([] { Cmd_ExecuteString("SaveNewTranslations kt_new"); });
  const std::string fresh = ReadHome("translations/kt_new.cfg");
  EXPECT_EQ(fresh,
            "#version\t\t\"3.1 beta\"\n{\n\tenglish\t\t\"Brand new\"\n\tfrench\t\t\"\"\n\tgerman\t\t\"\"\n"
            "\titalian\t\t\"\"\n\tspanish\t\t\"\"\n}\n");
  // A bucket whose first entry came from a file is skipped whole.
  const int bucket = CL_TranslationBucket("Quit");
  std::string sameBucket;
  // Tries k0, k1 and so on until one falls into the bucket of "Quit", so the test needs no
  // knowledge of the hash.
  for (int i = 0; sameBucket.empty(); i++) {
    const std::string candidate = "k" + std::to_string(i);
    if (CL_TranslationBucket(candidate.c_str()) == bucket) sameBucket = candidate;
  }
  Translate(sameBucket.c_str());
  comtest::CapturePrints([] { Cmd_ExecuteString("SaveNewTranslations kt_new"); });
  EXPECT_EQ(ReadHome("translations/kt_new.cfg"), fresh);

  // All of it: translated entries first; quotes read back as they were.
  const std::string printed = comtest::CapturePrints([] { Cmd_ExecuteString("SaveTranslations"); });
  // The four are two from the file, "Brand new" and the bucket-mate. The figure after "aveblen" is
  // left unchecked.
  EXPECT_NE(printed.find("Saved translation table.\nTotal = 4, Translated = 2, Untranslated = 2, aveblen = "),
            std::string::npos)
      << printed;
  const std::string all = ReadHome("scripts/translation.cfg");
  EXPECT_LT(all.find("Quitter"), all.find("Brand new"));
  CL_ClearTranslations();
  EXPECT_EQ(comtest::CapturePrints([] { CL_LoadTranslations("scripts/translation.cfg"); }),
            "Loaded 4 translation strings from scripts/translation.cfg\n");
  EXPECT_EQ(Translate("Say \"yes\" now"), "Dis \"oui\"");
  EXPECT_EQ(comtest::CapturePrints([] { Cmd_ExecuteString("SaveNewTranslations"); }),
            "usage: SaveNewTranslations <filename>\n");
  EXPECT_EQ(comtest::CapturePrints([] { Cmd_ExecuteString(("SaveNewTranslations " + std::string(600, 'n')).c_str()); }),
            "SaveNewTranslations: name too long\n");
}

TEST_F(Translations, LoadCommandReadsTheMainFileAndTheFolder) {
  // This is the path SaveTranslations writes to, so the file replaces one left by the saving test.
  comtest::Install().WriteHome("scripts/translation.cfg", Block("Main", "Principal"));
  comtest::Install().WriteBase("translations/extra.cfg", Block("Extra", "Plus"));
  comtest::Install().WriteBase("translations/notes.txt", Block("Notes", "Remarques"));
  const std::string printed = comtest::CapturePrints([] { Cmd_ExecuteString("LoadTranslations"); });
  // Only a part is searched for, since other files in the folder, such as a saved kt_new.cfg, may
  // be reported too.
  EXPECT_NE(printed.find("from translations/extra.cfg"), std::string::npos) << printed;
  EXPECT_EQ(Translate("Main"), "Principal");
  EXPECT_EQ(Translate("Extra"), "Plus");
  // The .txt file is not read, so its text comes back untranslated.
  EXPECT_EQ(Translate("Notes"), "Notes");
}

}  // namespace
