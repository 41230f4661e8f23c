// The translation table: 1024 buckets of entries keyed by the English text
// (compared ignoring case), lookups for cl_language, translation files and
// the commands that load and save them.
#include "client/cl_translate.h"

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/strings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

// Maps English texts to their four translations in a chained hash table that owns all its strings.
// CL_TranslateString is the read path: it looks a text up and falls back to the English when the
// translation is missing or its format does not fit. A lookup that misses adds an entry with empty
// translations, so the table also collects the texts still to be translated. Loading merges the
// blocks of a file into the same table, and saving writes the table back in the same block format,
// unless the last load failed.
static transEntry_t *transTable[TRANSLATION_BUCKETS];
// Both survive game states: a save after a failed load stays refused, and
// a save writes the version the file had.
static char transVersion[MAX_STRING_CHARS];
static int transCorrupt;

static const char *const transLanguageNames[TRANSLATION_LANGUAGES] = {"french", "german", "italian",
                                                                      "spanish"};
static const char transDefaultPath[] = "scripts/translation.cfg";

static int CL_DebugTranslation(void) { return Cvar_IntegerValue("cl_debugTranslation"); }

// The case is folded because the chain search ignores case too: both spellings must land in one
// bucket. For "Ab" the sum is 97 * 119 + 98 * 120 = 23303, and the low ten bits give bucket 775.
int CL_TranslationBucket(const char *english) {
  unsigned hash = 0;
  for (int i = 0; english[i]; i++) {
    // The signed cast makes bytes above 127 count as negative on every platform, whatever the sign
    // of plain char.
    const int c = (signed char)std::tolower((unsigned char)english[i]);
    hash += (unsigned)(c * (119 + i));
  }
  // The mask works as a modulo only while the bucket count is a power of two. The unsigned sum
  // keeps the result in range even after negative terms.
  return (int)(hash & (TRANSLATION_BUCKETS - 1));
}

// A zone copy cut to the entry's text limit.
static char *CL_TransCopy(const char *text) {
  // Null becomes an empty string, so the entry's text pointers can be read without a null test.
  // Longer texts are cut to 4095 characters.
  char cut[TRANSLATION_TEXT_CHARS];
  Xs_strncpyz(cut, text ? text : "", sizeof(cut));
  return Z_CopyString(cut);
}

static void CL_TransSetText(char **slot, const char *text) {
  // The old string is freed before the copy is made, so text must not point into it.
  if (*slot) Z_Free(*slot);
  *slot = CL_TransCopy(text);
}

// Does not unlink the entry: the caller has to read next beforehand and repair the chain.
static void CL_FreeEntry(transEntry_t *e) {
  Z_Free(e->english);
  for (char *t : e->translated) Z_Free(t);
  Z_Free(e);
}

void CL_ClearTranslations(void) {
  // The loop variable is a reference to the bucket itself, so moving it along the chain leaves the
  // bucket null at the end.
  for (transEntry_t *&head : transTable) {
    while (head) {
      transEntry_t *next = head->next;
      CL_FreeEntry(head);
      head = next;
    }
  }
}

int CL_TranslationsCorrupt(void) { return transCorrupt; }

// The table keeps ownership of the returned entry; the pointer is good until CL_ClearTranslations.
// When the text is already present, the translations passed in are ignored and the old ones stay.
transEntry_t *CL_FindTranslation(const char *english, const char *const *translations, int loading) {
  // link points at the pointer to be followed, first the bucket and then each next field. After a
  // miss it stands on the null at the chain's end, where the new entry is hung without a special
  // case for an empty bucket.
  transEntry_t **link = &transTable[CL_TranslationBucket(english)];
  for (; *link; link = &(*link)->next) {
    if (!Xs_stricmp((*link)->english, english)) {
      if (loading) Com_DevPrint("^3WARNING: Duplicate string found: \"%s\"\n", english);
      return *link;
    }
  }
  // Zeroed memory supplies the null next, the zero offset and fromFile 0, which marks an entry
  // that came from a lookup.
  transEntry_t *e = static_cast<transEntry_t *>(Z_AllocZeroed(sizeof(transEntry_t)));
  e->english = CL_TransCopy(english);
  for (int i = 0; i < TRANSLATION_LANGUAGES; i++) {
    e->translated[i] = CL_TransCopy(translations ? translations[i] : "");
  }
  *link = e;
  if (!loading) {
    const int debug = CL_DebugTranslation();
    if (debug > 0) Com_Print("Missing translation: '%s'\n", english);
    // Runs once per new text, since the entry now exists and the next lookup finds it.
    if (debug == 2) CL_SaveTranslations(transDefaultPath, 1);
  }
  return e;
}

// ------------------------------------------------------------ formats

// Each '%' with the character after it, as translators' files were always
// checked.
static std::string CL_PercentPairs(const char *s) {
  // The scan moves on by one character even after a pair, so "%%d" gives both "%%" and "%d". A '%'
  // at the very end is paired with the terminator, which the string stores like any other
  // character.
  std::string out;
  for (; *s; s++) {
    if (*s == '%') {
      out += '%';
      out += s[1];
    }
  }
  return out;
}

// The conversions of a format: per '%', the arguments it takes ('*' for a
// width or precision argument), its length modifier and its conversion
// character; "%%" stands for itself.
static std::string CL_Conversions(const char *s) {
  // "%-5.2f of %*d" becomes "f;*d;": fixed widths and precisions take no argument and are dropped,
  // while '*' consumes one and is kept. The ';' keeps neighbouring conversions from running
  // together.
  std::string out;
  while (*s) {
    if (*s++ != '%') continue;
    if (*s == '%') {
      out += "%%;";
      s++;
      continue;
    }
    while (*s && std::strchr("-+ #0'I", *s)) s++;
    for (int part = 0; part < 2; part++) {  // width, then precision
      if (part == 1) {
        if (*s != '.') break;
        s++;
      }
      if (*s == '*') {
        out += '*';
        s++;
      }
      while (std::isdigit((unsigned char)*s)) s++;
    }
    while (*s && std::strchr("hlLqjzt", *s)) out += *s++;
    if (*s) out += *s++;
    out += ';';
  }
  return out;
}

// An empty translation counts as a match because it means missing, not wrong; callers test for it
// themselves.
int CL_TranslationFormatMatches(const char *english, const char *translation) {
  if (!translation[0]) return 1;
  // Each test catches what the other misses. "%5d" and "%5s" have the same pair "%5" but different
  // conversions, while "%-5d" and "%5d" have the same conversion but different pairs.
  return CL_PercentPairs(english) == CL_PercentPairs(translation) &&
         CL_Conversions(english) == CL_Conversions(translation);
}

// ------------------------------------------------------------ lookups

// Appends text to out (bounded by CG_TRANSLATED_CHARS).
static void CL_TransAppend(char *out, const char *text) { Xs_strcat(out, CG_TRANSLATED_CHARS, text); }

// out must have room for CG_TRANSLATED_CHARS, as no size is passed.
void CL_TranslateString(const char *text, char *out) {
  if (!text) {
    Xs_strncpyz(out, "(null)", CG_TRANSLATED_CHARS);
    return;
  }
  const int language = Cvar_IntegerValue("cl_language");
  // The test for an empty text also protects the read of the last character below, which would
  // otherwise index before the start.
  if (language < 1 || language > TRANSLATION_LANGUAGES || !text[0]) {
    Xs_strncpyz(out, text, CG_TRANSLATED_CHARS);
    return;
  }
  const size_t len = std::strlen(text);
  const bool lineEnd = text[len - 1] == '\n';
  char key[CG_TRANSLATED_CHARS];
  int n = 0;
  // Newlines are left out of the key, so "Hello" and "Hello\n" share one entry. Only a final
  // newline is put back on the translation; inner ones are not.
  for (const char *s = text; *s && n < (int)sizeof(key) - 1; s++) {
    if (*s != '\n') key[n++] = *s;
  }
  key[n] = 0;

  const transEntry_t *e = CL_FindTranslation(key, nullptr, 0);
  const bool debug = CL_DebugTranslation() > 0;
  const char *translation = e->translated[language - 1];
  // A translation stands in only where the caller's conversions fit it: the
  // text may be a format.
  out[0] = 0;
  if (translation[0] && CL_TranslationFormatMatches(key, translation)) {
    if (debug) CL_TransAppend(out, "^1[");
    CL_TransAppend(out, translation);
    if (debug) CL_TransAppend(out, "]^7");
    if (lineEnd) CL_TransAppend(out, "\n");
    return;
  }
  if (!debug) {
    Xs_strncpyz(out, text, CG_TRANSLATED_CHARS);
    return;
  }
  CL_TransAppend(out, "^1[");
  // The final newline is held back so that it follows the closing mark: "Hello\n" becomes
  // "^1[Hello]^7\n".
  std::string body(text, lineEnd ? len - 1 : len);
  CL_TransAppend(out, body.c_str());
  CL_TransAppend(out, "]^7");
  if (lineEnd) CL_TransAppend(out, "\n");
}

// Returns a static buffer that the next call overwrites, so the caller must use or copy the text
// before then.
char *CL_TranslateStringBuf(const char *text) {
  static char buf[CG_TRANSLATED_CHARS];
  CL_TranslateString(text, buf);
  // Rewriting in place works because two characters, a backslash and an 'n', shrink to one
  // newline, so the write position cannot pass the read position.
  char *w = buf;
  for (const char *r = buf; *r; r++) {
    if (r[0] == '\\' && r[1] == 'n') {
      *w++ = '\n';
      r++;
    } else {
      *w++ = *r;
    }
  }
  *w = 0;
  return buf;
}

// ------------------------------------------------------------ files

// The line (from 1) of a read position.
static int CL_TransLineAt(const char *text, const char *at) {
  int line = 1;
  for (const char *s = text; s < at; s++) {
    if (*s == '\n') line++;
  }
  return line;
}

// The next token as a string (Com_NextToken's buffer is shared).
static std::string CL_TransToken(const char **cursor) { return Com_NextToken(cursor); }

// One block after its "{"; false on a fault.
static bool CL_LoadTransBlock(const char **cursor, int count) {
  // Keys are compared exactly and in fixed order: english, french, german, italian, spanish. The
  // texts are all read and checked before the table is touched, so a fault in them adds nothing,
  // but a missing "}" is noticed after the entry was stored.
  if (CL_TransToken(cursor) != "english") return false;
  const std::string english = CL_TransToken(cursor);
  if (CL_DebugTranslation() == 3) Com_Print("%i Loading: \"%s\"\n", count, english.c_str());
  // texts owns the strings that translations points into, so it has to outlive the last use of
  // those pointers.
  std::string texts[TRANSLATION_LANGUAGES];
  const char *translations[TRANSLATION_LANGUAGES];
  for (int i = 0; i < TRANSLATION_LANGUAGES; i++) {
    if (CL_TransToken(cursor) != transLanguageNames[i]) return false;
    texts[i] = CL_TransToken(cursor);
    if (!CL_TranslationFormatMatches(english.c_str(), texts[i].c_str())) {
      Com_Print("^3WARNING: Translation formatting doesn't match up with English version!\n");
      return false;
    }
    translations[i] = texts[i].c_str();
  }
  transEntry_t *e = CL_FindTranslation(english.c_str(), translations, 1);
  e->fromFile = 1;
  // A new entry already has these texts, but one found as a duplicate still holds its old ones.
  // Setting them here makes the later block win.
  for (int i = 0; i < TRANSLATION_LANGUAGES; i++) CL_TransSetText(&e->translated[i], translations[i]);
  std::string token = CL_TransToken(cursor);
  if (token == "offset") {
    e->x = (float)std::atof(CL_TransToken(cursor).c_str());
    e->y = (float)std::atof(CL_TransToken(cursor).c_str());
    token = CL_TransToken(cursor);
  }
  return token == "}";
}

void CL_LoadTranslations(const char *name) {
  transCorrupt = 0;
  void *buffer = nullptr;
  const int length = FS_ReadFile(name, &buffer);
  // An absent or empty file leaves the table as it was and does not count as corrupt.
  if (length <= 0) {
    if (buffer) FS_FreeFile(buffer);
    return;
  }
  const char *text = static_cast<const char *>(buffer);
  const char *cursor = text;
  int count = 0;
  for (;;) {
    const std::string token = CL_TransToken(&cursor);
    if (token == "#version") {
      Xs_strncpyz(transVersion, Com_NextToken(&cursor), sizeof(transVersion));
    } else if (token == "{") {
      if (!CL_LoadTransBlock(&cursor, count)) {
        const int line = CL_TransLineAt(text, cursor ? cursor : text + length);
        Com_Print("^3WARNING: Problem loading %s on line %i\n", name, line);
        transCorrupt = 1;
        break;
      }
      count++;
    } else {
      // Any token other than a version or "{" ends the load as complete, including the empty one
      // at the end of the text.
      Com_Print("Loaded %i translation strings from %s\n", count, name);
      break;
    }
  }
  FS_FreeFile(buffer);
}

// A text as a quoted token of the file: a '"' becomes \" so that paired
// quotes read back as they were.
static void CL_WriteTransText(fileHandle_t f, const char *fmt, const char *text) {
  // say "hi" is written as say \"hi\" and fmt must hold a single %s for it.
  std::string quoted;
  for (const char *s = text; *s; s++) {
    if (*s == '"') quoted += '\\';
    quoted += *s;
  }
  FS_Printf(f, fmt, quoted.c_str());
}

static void CL_WriteTransEntry(fileHandle_t f, const transEntry_t *e) {
  CL_WriteTransText(f, "{\n\tenglish\t\t\"%s\"\n", e->english);
  static const char *const lines[TRANSLATION_LANGUAGES] = {"\tfrench\t\t\"%s\"\n", "\tgerman\t\t\"%s\"\n",
                                                           "\titalian\t\t\"%s\"\n", "\tspanish\t\t\"%s\"\n"};
  for (int i = 0; i < TRANSLATION_LANGUAGES; i++) CL_WriteTransText(f, lines[i], e->translated[i]);
  FS_Printf(f, "}\n");
}

void CL_SaveTranslations(const char *name, int newOnly) {
  if (transCorrupt) {
    Com_Print("^3WARNING: Cannot save corrupted translation file. Please reload first.");
    return;
  }
  fileHandle_t f = 0;
  FSH_FOpenFile(name, &f, FS_WRITE);
  if (!f) return;
  if (transVersion[0]) {
    CL_WriteTransText(f, "#version\t\t\"%s\"\n", transVersion);
  } else {
    FS_Printf(f, "#version\t\t\"1.0 01/01/01\"\n");
  }
  int total = 0, translated = 0, untranslated = 0, buckets = 0, chained = 0, maxChain = 0;
  // The first pass writes entries with a French text and the second those without, so the
  // untranslated ones gather at the end of the file. French alone decides; the other languages are
  // not looked at.
  for (int pass = 0; pass < 2; pass++) {
    for (const transEntry_t *head : transTable) {
      if (!head || (newOnly && head->fromFile)) continue;
      int chain = 0;
      for (const transEntry_t *e = head; e; e = e->next) {
        chain++;
        const bool hasFrench = e->translated[0][0] != 0;
        if (hasFrench != (pass == 0)) continue;
        CL_WriteTransEntry(f, e);
        total++;
        (hasFrench ? translated : untranslated)++;
      }
      // Both passes add the whole chain, which doubles both sums and leaves the average intact:
      // chains of 1 and 3 give 8 / 4 = 2.00. The entry totals count an entry once.
      buckets++;
      chained += chain;
      if (chain > maxChain) maxChain = chain;
    }
  }
  Com_Print("Saved translation table.\nTotal = %i, Translated = %i, Untranslated = %i, aveblen = %2.2f, "
            "maxblen = %i\n",
            total, translated, untranslated, buckets ? (float)chained / buckets : 0.0f, maxChain);
  FS_FCloseFile(f);
}

// ------------------------------------------------------------ commands

void CL_LoadTranslations_f(void) {
  // The table is emptied first, then the default file is loaded and the folder's files after it,
  // so a later file overrides a text that an earlier one holds.
  CL_ClearTranslations();
  CL_LoadTranslations(transDefaultPath);
  int count = 0;
  char **files = FS_ListFiles("translations", ".cfg", &count);
  for (int i = 0; i < count; i++) CL_LoadTranslations(va("translations/%s", files[i]));
  FS_FreeFileList(files);
}

void CL_SaveTranslations_f(void) { CL_SaveTranslations(transDefaultPath, 0); }

void CL_SaveNewTranslations_f(void) {
  if (Cmd_ArgCount() != 2) {
    Com_Print("usage: SaveNewTranslations <filename>\n");
    return;
  }
  char path[512];
  // The sizeof counts 17 characters and the terminator, so a name of 494 characters fits the 512
  // bytes exactly and 495 is refused.
  if (std::strlen(Cmd_Arg(1)) + sizeof("translations/.cfg") > sizeof(path)) {
    Com_Print("SaveNewTranslations: name too long\n");
    return;
  }
  Com_sprintf(path, sizeof(path), "translations/%s.cfg", Cmd_Arg(1));
  CL_SaveTranslations(path, 1);
}
