// Translations of user-visible English texts into French, German, Italian
// and Spanish: the table, lookups, translation files and their commands.
#pragma once

enum {
  TRANSLATION_LANGUAGES = 4,  // cl_language 1..4
  TRANSLATION_BUCKETS = 1024,
  TRANSLATION_TEXT_CHARS = 4096,
};

struct transEntry_t {
  char *english;
  char *translated[TRANSLATION_LANGUAGES];  // "" when missing
  transEntry_t *next;                       // same bucket
  float x, y;                               // "offset" of the file, kept only
  int fromFile;
};

int CL_TranslationBucket(const char *english);
// Adds a file's entries; a bad block stops the load and marks the table
// corrupt (entries loaded so far stay).
void CL_LoadTranslations(const char *name);
void CL_SaveTranslations(const char *name, int newOnly);
// Found, or created with the translations (null: none); loading marks a
// load from a file.
transEntry_t *CL_FindTranslation(const char *english, const char *const *translations, int loading);
// 1 when both texts hold the same conversions in the same order.
int CL_TranslationFormatMatches(const char *english, const char *translation);
void CL_ClearTranslations(void);
int CL_TranslationsCorrupt(void);
