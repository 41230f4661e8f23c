// Character files, the character table and cache, default filling, skill
// interpolation and the characteristic accessors.
#include "botlib/ai_char.h"

#include "botlib/ai_config.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_log.h"
#include "botlib/bl_memory.h"
#include "botlib/bl_precomp.h"
#include "core/strings.h"

#include <cstring>

// Loads bot characters into a table of handles 1 to 64 and answers typed queries on their
// characteristics. BotLoadCharacter reads skills 1, 4 and 5 from files and builds 2 and 3 by
// interpolating between 1 and 4. The table is also the cache: a load searches it by file name and
// skill before reading, unless bot_reloadcharacters is set. Entries filled from the default
// character get their own copies of its strings, so each character can be freed by itself. Slot 0
// is unused because handle 0 means failure.
static BotCharacter *botcharacters[MAX_CLIENTS_HANDLES + 1];

static int ReloadCharacters(void) { return LibVarGetValue("bot_reloadcharacters") != 0; }

BotCharacter *BotCharacterFromHandle(int handle) {
  return BotStateFromHandle(botcharacters, MAX_CLIENTS_HANDLES, handle, "character");
}

static char *CopyText(const char *text) {
  char *s = (char *)GetBotMemory((int)strlen(text) + 1);
  strcpy(s, text);
  return s;
}

// Each character owns its string values. Any code that fills a slot from another character has to
// copy the text, or this would free it twice.
static void BotFreeCharacterStrings(BotCharacter *ch) {
  for (int i = 0; i < MAX_CHARACTERISTICS; i++) {
    if (ch->c[i].type == CT_STRING) FreeBotMemory(ch->c[i].value.string);
  }
}

static void FreeCharacter(BotCharacter *ch) {
  BotFreeCharacterStrings(ch);
  FreeBotMemory(ch);
}

static void BotReleaseCharacter(int handle) {
  BotCharacter *ch = BotCharacterFromHandle(handle);
  if (!ch) return;
  FreeCharacter(ch);
  botcharacters[handle] = nullptr;
}

// Does nothing unless bot_reloadcharacters is set, because otherwise the character stays in the
// table as a cache entry that other loads may have been given. BotShutdownCharacters releases
// those.
void BotFreeCharacter(int handle) {
  if (!ReloadCharacters()) return;
  BotReleaseCharacter(handle);
}

// Fills only the slots the character left unset, so its own values win over the default ones. If
// both arguments are the same character nothing changes, since a slot is then either set or has no
// default.
static void BotDefaultCharacteristics(BotCharacter *ch, const BotCharacter *defaultch) {
  for (int i = 0; i < MAX_CHARACTERISTICS; i++) {
    if (ch->c[i].type || !defaultch->c[i].type) continue;
    ch->c[i].type = defaultch->c[i].type;
    if (defaultch->c[i].type == CT_STRING) ch->c[i].value.string = CopyText(defaultch->c[i].value.string);
    else ch->c[i].value = defaultch->c[i].value;
  }
}

// Reads the pairs of one block up to its '}'.
static int ReadCharacteristics(PCSource *source, BotCharacter *ch) {
  ScriptToken token;
  for (;;) {
    if (!PC_ExpectAnyToken(source, &token)) return 0;
    if (!strcmp(token.string, "}")) return 1;
    // Each pair starts with an integer index; a float such as 3.0 is refused here rather than
    // truncated.
    if (token.type != TOKEN_NUMBER || !(token.subtype & NUM_INTEGER)) {
      SourceError(source, "expected integer index, found %s\n", token.string);
      return 0;
    }
    const int index = token.intvalue;
    if (index < 0 || index >= MAX_CHARACTERISTICS) {
      SourceError(source, "characteristic index out of range [0, %d]\n", MAX_CHARACTERISTICS - 1);
      return 0;
    }
    // Relies on the record having been cleared, so that type 0 means unset. Refusing duplicates
    // also keeps an earlier string from being overwritten without being freed.
    if (ch->c[index].type) {
      SourceError(source, "characteristic %d already initialized\n", index);
      return 0;
    }
    if (!PC_ExpectAnyToken(source, &token)) return 0;
    if (token.type == TOKEN_NUMBER) {
      if (token.subtype & NUM_FLOAT) {
        ch->c[index].type = CT_FLOAT;
        ch->c[index].value._float = (float)token.floatvalue;
      } else {
        ch->c[index].type = CT_INTEGER;
        ch->c[index].value.integer = token.intvalue;
      }
    } else if (token.type == TOKEN_STRING) {
      // The quotes are removed in the token's own buffer before the text is copied into memory the
      // character owns.
      StripDoubleQuotes(token.string);
      ch->c[index].type = CT_STRING;
      ch->c[index].value.string = CopyText(token.string);
    } else {
      SourceError(source, "expected integer, float or string, found %s\n", token.string);
      return 0;
    }
  }
}

// Expects the opening brace to have been read, so the depth starts at 1 and the loop ends on the
// matching close. Running out of tokens first returns 0.
static int SkipBlock(PCSource *source) {
  ScriptToken token;
  int indent = 1;
  while (indent) {
    if (!PC_ExpectAnyToken(source, &token)) return 0;
    if (!strcmp(token.string, "{")) indent++;
    else if (!strcmp(token.string, "}")) indent--;
  }
  return 1;
}

// skill -1: the first block of any skill.
static BotCharacter *BotLoadCharacterFromFile(const char *charfile, int skill) {
  PCSource *source = BotLoadFromBotFiles(PC_LoadSourceFile, charfile);
  if (!source) {
    bl_import.Print(PRT_ERROR, "counldn't load %s\n", charfile);
    return nullptr;
  }
  // Cleared memory makes all types 0, which both the duplicate check and the default filling take
  // as unset.
  BotCharacter *ch = (BotCharacter *)GetClearedBotMemory(sizeof(BotCharacter));
  Xs_strncpyz(ch->filename, charfile, sizeof(ch->filename));
  int found = 0, ok = 1;
  ScriptToken token;
  // Blocks of other skills are skipped until the wanted one has been read; text after that block
  // is not parsed.
  while (ok && !found && PC_ReadToken(source, &token)) {
    if (strcmp(token.string, "skill")) {
      SourceError(source, "unknown definition %s\n", token.string);
      ok = 0;
      break;
    }
    if (!PC_ExpectTokenType(source, TOKEN_NUMBER, 0, &token)) {
      ok = 0;
      break;
    }
    const int blockskill = token.intvalue;
    if (!PC_ExpectTokenString(source, "{")) {
      ok = 0;
      break;
    }
    if (skill == -1 || blockskill == skill) {
      // Stores the skill the block really has, not the one asked for. With skill -1 they differ,
      // and interpolation and cache lookups need the real number.
      ch->skill = blockskill;
      ok = ReadCharacteristics(source, ch);
      found = ok;
    } else {
      ok = SkipBlock(source);
    }
  }
  PC_FreeSource(source);
  // Also reached when a block broke off halfway. The strings read so far hang on the character and
  // are freed with it.
  if (!found) {
    FreeCharacter(ch);
    return nullptr;
  }
  return ch;
}

// Skill -1 accepts the first entry with this file name, whatever its skill. The names are compared
// exactly, including case.
static int BotFindCachedCharacter(const char *charfile, int skill) {
  for (int h = 1; h <= MAX_CLIENTS_HANDLES; h++) {
    const BotCharacter *ch = botcharacters[h];
    if (ch && !strcmp(ch->filename, charfile) && (skill == -1 || ch->skill == skill)) return h;
  }
  return 0;
}

// Tries the file at the wanted skill, the default character at that skill, the file at any skill
// and the default at any skill, in that order. With reload set the cache is not consulted and each
// step reads from disk. The returned handle may thus belong to another file or skill than the one
// requested.
static int BotLoadCachedCharacter(const char *charfile, int skill, int reload) {
  int handle = 0;
  for (int h = 1; h <= MAX_CLIENTS_HANDLES && !handle; h++) {
    if (!botcharacters[h]) handle = h;
  }
  if (!handle) return 0;
  int cached;
  if (!reload && (cached = BotFindCachedCharacter(charfile, skill))) return cached;
  BotCharacter *ch = BotLoadCharacterFromFile(charfile, skill);
  if (ch) {
    botcharacters[handle] = ch;
    return handle;
  }
  bl_import.Print(PRT_WARNING, "couldn't find skill %d in %s\n", skill, charfile);
  if (!reload && (cached = BotFindCachedCharacter(DEFAULT_CHARACTER, skill))) {
    bl_import.Print(PRT_MESSAGE, "loaded cached default skill %d from %s\n", skill, charfile);
    return cached;
  }
  if ((ch = BotLoadCharacterFromFile(DEFAULT_CHARACTER, skill))) {
    botcharacters[handle] = ch;
    return handle;
  }
  if (!reload && (cached = BotFindCachedCharacter(charfile, -1))) return cached;
  if ((ch = BotLoadCharacterFromFile(charfile, -1))) {
    botcharacters[handle] = ch;
    return handle;
  }
  if (!reload && (cached = BotFindCachedCharacter(DEFAULT_CHARACTER, -1))) {
    bl_import.Print(PRT_MESSAGE, "loaded cached default skill %d from %s\n",
                    botcharacters[cached]->skill, charfile);
    return cached;
  }
  if ((ch = BotLoadCharacterFromFile(DEFAULT_CHARACTER, -1))) {
    botcharacters[handle] = ch;
    bl_import.Print(PRT_MESSAGE, "loaded default skill %d from %s\n", ch->skill, charfile);
    return handle;
  }
  bl_import.Print(PRT_WARNING, "couldn't load any skill from %s\n", charfile);
  return 0;
}

// The default character is taken from the cache when possible, even while the requested file is
// being reloaded. A missing default is tolerated and just leaves gaps in the character unfilled.
static int BotLoadCharacterSkill(const char *charfile, int skill) {
  const int defaultch = BotLoadCachedCharacter(DEFAULT_CHARACTER, skill, 0);
  const int ch = BotLoadCachedCharacter(charfile, skill, ReloadCharacters());
  if (defaultch && ch) BotDefaultCharacteristics(botcharacters[ch], botcharacters[defaultch]);
  return ch;
}

// Builds a new character in a free slot and leaves both sources unchanged. It takes the first
// one's file name, so a later cache lookup by that name and the desired skill finds it.
int BotInterpolateCharacters(int handle1, int handle2, int desiredskill) {
  const BotCharacter *ch1 = BotCharacterFromHandle(handle1);
  const BotCharacter *ch2 = BotCharacterFromHandle(handle2);
  if (!ch1 || !ch2) return 0;
  int handle = 0;
  for (int h = 1; h <= MAX_CLIENTS_HANDLES && !handle; h++) {
    if (!botcharacters[h]) handle = h;
  }
  if (!handle) return 0;
  BotCharacter *out = (BotCharacter *)GetClearedBotMemory(sizeof(BotCharacter));
  out->skill = desiredskill;
  Xs_strncpyz(out->filename, ch1->filename, sizeof(out->filename));
  botcharacters[handle] = out;
  // two characters of one skill (a fallback loaded the same block) give the
  // first one's values rather than a division by zero
  const float span = (float)(ch2->skill - ch1->skill);
  // The first character is taken to stand at skill 1. Skill 2 between skills 1 and 4 gives 1/3, so
  // floats 0.3 and 0.9 become 0.5.
  const float scale = span != 0 ? (float)(desiredskill - 1) / span : 0.0f;
  for (int i = 0; i < MAX_CHARACTERISTICS; i++) {
    const BotCharacteristic &a = ch1->c[i], &b = ch2->c[i];
    if (a.type == CT_FLOAT && b.type == CT_FLOAT) {
      out->c[i].type = CT_FLOAT;
      out->c[i].value._float = a.value._float + (b.value._float - a.value._float) * scale;
    } else if (a.type == CT_INTEGER) {
      // Integers are not blended; the first character's value is kept as it is.
      out->c[i] = a;
    } else if (a.type == CT_STRING) {
      out->c[i].type = CT_STRING;
      // The text is copied because both characters will free their own strings.
      out->c[i].value.string = CopyText(a.value.string);
    }
  }
  return handle;
}

static void BotDumpCharacter(const BotCharacter *ch) {
  Log_Write("%s\n", ch->filename);
  Log_Write("skill %d\n", ch->skill);
  Log_Write("{\n");
  for (int i = 0; i < MAX_CHARACTERISTICS; i++) {
    switch (ch->c[i].type) {
      case CT_INTEGER: Log_Write(" %4d %d\n", i, ch->c[i].value.integer); break;
      case CT_FLOAT: Log_Write(" %4d %f\n", i, ch->c[i].value._float); break;
      case CT_STRING: Log_Write(" %4d %s\n", i, ch->c[i].value.string); break;
    }
  }
  Log_Write("}\n");
}

// Clamps the skill to 1..5 first, so 0 loads skill 1 and 9 loads skill 5. Skills 2 and 3 need both
// end characters in the table, and these stay there beside the result for later loads.
int BotLoadCharacter(const char *charfile, int skill) {
  int s = skill;
  if (s < 1) s = 1;
  else if (s > 5) s = 5;
  if (s == 1 || s == 4 || s == 5) return BotLoadCharacterSkill(charfile, s);
  // Finds a character interpolated by an earlier call, or one a file defined at this skill and
  // that is already loaded.
  int handle = BotFindCachedCharacter(charfile, s);
  if (handle) return handle;
  const int first = BotLoadCharacterSkill(charfile, 1);
  if (!first) return 0;
  const int second = BotLoadCharacterSkill(charfile, 4);
  // Without the upper end there is nothing to interpolate, so the skill 1 character serves
  // instead.
  if (!second) return first;
  handle = BotInterpolateCharacters(first, second, s);
  if (!handle) return 0;
  BotDumpCharacter(botcharacters[handle]);
  return handle;
}

// Tells whether the handle is valid, the index in range and the slot set. The accessors index
// botcharacters directly afterwards, so they must call this first.
static int CheckCharacteristicIndex(int handle, int index) {
  const BotCharacter *ch = BotCharacterFromHandle(handle);
  if (!ch) return 0;
  if (index < 0 || index >= MAX_CHARACTERISTICS) {
    bl_import.Print(PRT_ERROR, "characteristic %d does not exist\n", index);
    return 0;
  }
  if (!ch->c[index].type) {
    bl_import.Print(PRT_ERROR, "characteristic %d is not initialized\n", index);
    return 0;
  }
  return 1;
}

// Integers are converted, so a file may write 1 where a float is wanted. A string prints an error
// and yields 0.
float Characteristic_Float(int handle, int index) {
  if (!CheckCharacteristicIndex(handle, index)) return 0;
  const BotCharacteristic &c = botcharacters[handle]->c[index];
  if (c.type == CT_INTEGER) return (float)c.value.integer;
  if (c.type == CT_FLOAT) return c.value._float;
  bl_import.Print(PRT_ERROR, "characteristic %d is not a float\n", index);
  return 0;
}

// An invalid handle or reversed bounds return 0, which may lie outside the range. An unset
// characteristic reads as 0 and is then clamped: with bounds 0.1 and 1 the result is 0.1.
float Characteristic_BoundedFloat(int handle, int index, float min, float max) {
  if (!BotCharacterFromHandle(handle)) return 0;
  if (min > max) {
    bl_import.Print(PRT_ERROR, "cannot bound characteristic %d between %f and %f\n", index, min, max);
    return 0;
  }
  float value = Characteristic_Float(handle, index);
  if (value < min) return min;
  if (value > max) return max;
  return value;
}

int Characteristic_Integer(int handle, int index) {
  if (!CheckCharacteristicIndex(handle, index)) return 0;
  const BotCharacteristic &c = botcharacters[handle]->c[index];
  if (c.type == CT_INTEGER) return c.value.integer;
  // The cast drops the fraction toward zero, so 2.9 reads as 2.
  if (c.type == CT_FLOAT) return (int)c.value._float;
  bl_import.Print(PRT_ERROR, "characteristic %d is not a integer\n", index);
  return 0;
}

int Characteristic_BoundedInteger(int handle, int index, int min, int max) {
  if (!BotCharacterFromHandle(handle)) return 0;
  if (min > max) {
    bl_import.Print(PRT_ERROR, "cannot bound characteristic %d between %d and %d\n", index, min, max);
    return 0;
  }
  int value = Characteristic_Integer(handle, index);
  if (value < min) return min;
  if (value > max) return max;
  return value;
}

// On an error buf is left untouched, so a caller that needs a defined text must set it beforehand.
void Characteristic_String(int handle, int index, char *buf, int size) {
  if (!CheckCharacteristicIndex(handle, index)) return;
  const BotCharacteristic &c = botcharacters[handle]->c[index];
  if (c.type != CT_STRING) {
    bl_import.Print(PRT_ERROR, "characteristic %d is not a string\n", index);
    return;
  }
  if (!buf || size < 1) return;
  Xs_strncpyz(buf, c.value.string, size);
}

// Goes to BotReleaseCharacter directly, since BotFreeCharacter would keep the characters whenever
// reloading is off.
void BotShutdownCharacters(void) {
  for (int h = 1; h <= MAX_CLIENTS_HANDLES; h++) {
    if (botcharacters[h]) BotReleaseCharacter(h);
  }
}
