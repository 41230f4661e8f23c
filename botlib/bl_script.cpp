// The script lexer.
#include "botlib/bl_script.h"

#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"
#include "core/strings.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Splits script text into strings, literals, numbers, names and punctuation. A Script is loaded
// from a file or from memory into one block that ends in a NUL, and Script_ReadToken moves
// script_p through it: it skips white space and comments, then picks a reader by the first
// character. The readers leave the position behind the token, and line is counted along the way
// for messages and for linescrossed. Most readers trust the final NUL to stop them, so they need
// no length test.
const ScriptPunctuation Script_PunctuationTable[SCRIPT_PUNCTUATIONS] = {
    {">>=", P_RSHIFT_ASSIGN}, {"<<=", P_LSHIFT_ASSIGN}, {"...", P_PARMS},
    {"##", P_PRECOMPMERGE},   {"&&", P_LOGIC_AND},      {"||", P_LOGIC_OR},
    {">=", P_LOGIC_GEQ},      {"<=", P_LOGIC_LEQ},      {"==", P_LOGIC_EQ},
    {"!=", P_LOGIC_UNEQ},     {"*=", P_MUL_ASSIGN},     {"/=", P_DIV_ASSIGN},
    {"%=", P_MOD_ASSIGN},     {"+=", P_ADD_ASSIGN},     {"-=", P_SUB_ASSIGN},
    {"++", P_INC},            {"--", P_DEC},            {"&=", P_BIN_AND_ASSIGN},
    {"|=", P_BIN_OR_ASSIGN},  {"^=", P_BIN_XOR_ASSIGN}, {">>", P_RSHIFT},
    {"<<", P_LSHIFT},         {"->", P_POINTERREF},     {"::", P_CPP1},
    {".*", P_CPP2},           {"*", P_MUL},             {"/", P_DIV},
    {"%", P_MOD},             {"+", P_ADD},             {"-", P_SUB},
    {"=", P_ASSIGN},          {"&", P_BIN_AND},         {"|", P_BIN_OR},
    {"^", P_BIN_XOR},         {"~", P_BIN_NOT},         {"!", P_LOGIC_NOT},
    {">", P_LOGIC_GREATER},   {"<", P_LOGIC_LESS},      {".", P_REF},
    {",", P_COMMA},           {";", P_SEMICOLON},       {":", P_COLON},
    {"?", P_QUESTIONMARK},    {"(", P_PARENTHESESOPEN}, {")", P_PARENTHESESCLOSE},
    {"{", P_BRACEOPEN},       {"}", P_BRACECLOSE},      {"[", P_SQBRACKETOPEN},
    {"]", P_SQBRACKETCLOSE},  {"\\", P_BACKSLASH},      {"#", P_PRECOMP},
    {"$", P_DOLLAR},
};

// Shared by all loads. While its first character is 0, as at startup, Script_LoadFile uses the
// name alone.
char Script_BaseFolder[SCRIPT_BASE_FOLDER_CHARS];

namespace {

// For each first character the punctuation rows that begin with it, longer
// texts first, rows of equal length in table order.
struct punctuationIndex_t {
  // row stores table indexes in one byte, so the punctuation table must not exceed 256 entries.
  int count[256];
  unsigned char row[256][SCRIPT_PUNCTUATIONS];
  // Inserts each table row into its character's list by moving shorter texts up. For > the result
  // is >>=, >=, >>, >. The strict < in the loop leaves texts of equal length in table order.
  punctuationIndex_t() {
    memset(count, 0, sizeof(count));
    for (int i = 0; i < SCRIPT_PUNCTUATIONS; i++) {
      unsigned char c = (unsigned char)Script_PunctuationTable[i].text[0];
      size_t len = strlen(Script_PunctuationTable[i].text);
      int at = count[c];
      while (at > 0 && strlen(Script_PunctuationTable[row[c][at - 1]].text) < len) {
        row[c][at] = row[c][at - 1];
        at--;
      }
      row[c][at] = (unsigned char)i;
      count[c]++;
    }
  }
};

// Built once during static initialization, from the constant table above in the same file.
const punctuationIndex_t punctuationIndex;

bool IsNameStart(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// A message over 1023 characters is cut. The line printed is where the reader stands now, which
// can be past the start of the token in question.
void ScriptMessage(Script *script, int type, const char *fmt, va_list ap) {
  char text[1024];
  vsnprintf(text, sizeof(text), fmt, ap);
  bl_import.Print(type, "file %s, line %d: %s\n", script->filename, script->line, text);
}

// Skips blanks and comments; 0 when the text ends.
int ReadWhiteSpace(Script *s) {
  for (;;) {
    // Read as unsigned so that bytes from 128 up are not negative; they are skipped like blanks.
    // Newlines are counted here and in both comment forms, or later line numbers would drift.
    unsigned char c = (unsigned char)*s->script_p;
    if (!c) return 0;
    if (c <= ' ' || c >= 128) {
      if (c == '\n') s->line++;
      s->script_p++;
      continue;
    }
    if (c == '/' && s->script_p[1] == '/') {
      s->script_p += 2;
      while (*s->script_p && *s->script_p != '\n') s->script_p++;
      if (!*s->script_p) return 0;
      s->line++;
      s->script_p++;
      continue;
    }
    if (c == '/' && s->script_p[1] == '*') {
      s->script_p += 2;
      while (*s->script_p && !(s->script_p[0] == '*' && s->script_p[1] == '/')) {
        if (*s->script_p == '\n') s->line++;
        s->script_p++;
      }
      if (!*s->script_p) return 0;
      s->script_p += 2;
      continue;
    }
    return 1;
  }
}

// Value of the characters after a backslash; the position ends behind them.
int ReadEscapeCharacter(Script *s) {
  // The cases leave the position on the last character of the escape, and the shared step at the
  // end moves behind it. The digit loops run one too far and therefore step back. Digits without
  // an x are decimal, so \65 and \x41 both give 'A'.
  s->script_p++;  // the backslash
  int c = (unsigned char)*s->script_p;
  unsigned value;
  switch (c) {
    case 'n': value = '\n'; break;
    case 'r': value = '\r'; break;
    case 't': value = '\t'; break;
    case 'v': value = '\v'; break;
    case 'b': value = '\b'; break;
    case 'f': value = '\f'; break;
    case 'a': value = '\a'; break;
    case '\\': case '\'': case '"': case '?': value = (unsigned)c; break;
    case 'x': {
      s->script_p++;
      value = 0;
      for (;; s->script_p++) {
        c = (unsigned char)*s->script_p;
        unsigned digit;
        if (IsDigit(c)) digit = (unsigned)(c - '0');
        else if (c >= 'A' && c <= 'Z') digit = (unsigned)(c - 'A' + 10);
        else if (c >= 'a' && c <= 'z') digit = (unsigned)(c - 'a' + 10);
        else break;
        value = value * 16 + digit;
        if (value > 0xFFFF) value = 0xFFFF;  // stays above 255 without wrapping
      }
      s->script_p--;
      break;
    }
    default:
      if (IsDigit(c)) {
        value = 0;
        for (; IsDigit((unsigned char)*s->script_p); s->script_p++) {
          value = value * 10 + (unsigned)(*s->script_p - '0');
          if (value > 0xFFFF) value = 0xFFFF;
        }
        s->script_p--;
      } else {
        // The position stays on this character. If it is the NUL at the end of the text,
        // ReadString still finds it and reports the missing quote.
        ScriptError(s, "unknown escape char");
        return 0;  // the character is read again as content
      }
      break;
  }
  s->script_p++;
  // The result has to fit one byte, so \300 gives a warning and 255.
  if (value > 0xFF) {
    ScriptWarning(s, "too large value in escape character");
    value = 0xFF;
  }
  return (int)value;
}

// Stores the text with its quotes and puts the full length, quotes included, in subtype.
// Neighbouring pieces with the same quote are joined unless the flag forbids it: "ab" "cd" becomes
// "abcd" with subtype 6.
int ReadString(Script *s, ScriptToken *t, int quote) {
  t->type = quote == '"' ? TOKEN_STRING : TOKEN_LITERAL;
  int len = 0;
  t->string[len++] = *s->script_p++;
  for (;;) {
    int c = (unsigned char)*s->script_p;
    if (c == quote) {
      s->script_p++;
      if (s->flags & SCRIPT_NO_STRING_CONCAT) break;
      // Looking for another piece may cross lines. If none follows, position and line are both put
      // back, so that the white space counts for the next token's linescrossed.
      char *after = s->script_p;
      int line = s->line;
      if (ReadWhiteSpace(s) && *s->script_p == quote) {
        s->script_p++;
        continue;
      }
      s->script_p = after;
      s->line = line;
      break;
    }
    if (c == '\0') {
      t->string[len] = 0;
      ScriptError(s, "missing trailing quote");
      return 0;
    }
    if (c == '\n') {
      t->string[len] = 0;
      ScriptError(s, "newline inside string %s", t->string);
      return 0;
    }
    // Leaves room for one more character, the closing quote and the NUL. It comes after the quote
    // test, so a string of exactly the greatest length can still close.
    if (len >= MAX_TOKEN - 3) {  // 1020 characters between the quotes
      t->string[len] = 0;
      ScriptError(s, "string longer than MAX_TOKEN = %d", MAX_TOKEN);
      return 0;
    }
    if (c == '\\' && !(s->flags & SCRIPT_NO_ESCAPES)) {
      t->string[len++] = (char)ReadEscapeCharacter(s);
    } else {
      t->string[len++] = (char)c;
      s->script_p++;
    }
  }
  t->string[len++] = (char)quote;
  t->string[len] = 0;
  t->subtype = len;
  return 1;
}

// The caller has already checked the first character, so digits are accepted here without a test
// for their place.
int ReadName(Script *s, ScriptToken *t) {
  int len = 0;
  t->type = TOKEN_NAME;
  for (;;) {
    int c = (unsigned char)*s->script_p;
    if (!IsNameStart(c) && !IsDigit(c)) break;
    if (len >= MAX_TOKEN - 1) {
      t->string[len] = 0;
      ScriptError(s, "name longer than MAX_TOKEN = %d", MAX_TOKEN);
      return 0;
    }
    t->string[len++] = (char)c;
    s->script_p++;
  }
  t->string[len] = 0;
  t->subtype = len;
  return 1;
}

// Casting an out-of-range double is undefined, so it is clamped, and NaN becomes 0. The bounds lie
// one beyond the int range because the cast drops the fraction: 2147483647.9 is still valid and
// gives 2147483647.
int32_t TruncateToInt(double value) {
  if (!(value > (double)INT_MIN - 1.0)) return value != value ? 0 : INT_MIN;
  if (!(value < (double)INT_MAX + 1.0)) return INT_MAX;
  return (int32_t)value;
}

// Expects the digits without their suffix. NUM_FLOAT is tested first because 0.5 starts with a
// zero and arrives marked as octal too.
void NumberValue(const char *text, int subtype, int32_t *intvalue, double *floatvalue) {
  if (subtype & NUM_FLOAT) {
    double value = 0, scale = 0;
    for (const char *p = text; *p; p++) {
      if (*p == '.') {
        // scale is 0 until the dot, then the weight of the next decimal. 3.25 builds up as 3, then
        // 3 + 2 * 0.1, then + 5 * 0.01. A second dot ends the number.
        if (scale != 0) break;
        scale = 0.1;
      } else if (scale == 0) {
        value = value * 10 + (*p - '0');
      } else {
        value += (*p - '0') * scale;
        scale /= 10;
      }
    }
    *floatvalue = value;
    *intvalue = TruncateToInt(value);
    return;
  }
  // Integers gather in 32 unsigned bits and wrap beyond them. 4294967295 gives intvalue -1 but
  // floatvalue 4294967295, since the float is taken from the unsigned value.
  uint32_t value = 0;
  if (subtype & NUM_DECIMAL) {
    for (const char *p = text; *p; p++) value = value * 10 + (uint32_t)(*p - '0');
  } else if (subtype & NUM_HEX) {
    for (const char *p = text + 2; *p; p++) {
      int c = *p;
      uint32_t digit = IsDigit(c) ? (uint32_t)(c - '0')
                       : (c >= 'a' && c <= 'f') ? (uint32_t)(c - 'a' + 10)
                                                : (uint32_t)(c - 'A' + 10);
      value = value * 16 + digit;
    }
  } else if (subtype & NUM_OCTAL) {
    // Skips the leading zero, so 010 is 8 and a plain 0 has no digits left and stays 0.
    for (const char *p = text + 1; *p; p++) value = value * 8 + (uint32_t)(*p - '0');
  } else if (subtype & NUM_BINARY) {
    for (const char *p = text + 2; *p; p++) value = value * 2 + (uint32_t)(*p - '0');
  }
  *intvalue = (int32_t)value;
  *floatvalue = value;
}

bool IsHexDigit(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Copies the digits, works out the base, then consumes the suffix without storing it, so the text
// handed to NumberValue holds no letters beyond the base prefix and hex digits.
int ReadNumber(Script *s, ScriptToken *t) {
  t->type = TOKEN_NUMBER;
  int len = 0;
  char *p = s->script_p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X' || p[1] == 'b' || p[1] == 'B')) {
    const bool hex = p[1] == 'x' || p[1] == 'X';
    t->string[len++] = *s->script_p++;
    t->string[len++] = *s->script_p++;
    for (;;) {
      int c = (unsigned char)*s->script_p;
      if (hex ? !IsHexDigit(c) : (c != '0' && c != '1')) break;
      if (len >= MAX_TOKEN - 1) {
        t->string[len] = 0;
        ScriptError(s, hex ? "hexadecimal number longer than MAX_TOKEN = %d"
                           : "binary number longer than MAX_TOKEN = %d",
                    MAX_TOKEN);
        return 0;
      }
      t->string[len++] = (char)c;
      s->script_p++;
    }
    t->subtype = hex ? NUM_HEX : NUM_BINARY;
  } else {
    bool dot = false, octal = true;
    for (;;) {
      int c = (unsigned char)*s->script_p;
      if (!IsDigit(c) && c != '.') break;
      if (len >= MAX_TOKEN - 2) {
        t->string[len] = 0;
        ScriptError(s, "number longer than MAX_TOKEN = %d", MAX_TOKEN);
        return 0;
      }
      if (c == '.') dot = true;
      if (c == '8' || c == '9') octal = false;
      t->string[len++] = (char)c;
      s->script_p++;
    }
    // A leading zero means octal unless an 8 or 9 turns up: 017 is octal 15, while 08 is decimal
    // 8.
    t->subtype = (t->string[0] == '0' && octal) ? NUM_OCTAL : NUM_DECIMAL;
    if (dot) t->subtype |= NUM_FLOAT;
  }
  t->string[len] = 0;
  // Takes at most one L and one U, in either order and case; a U is refused after a float. Any
  // other letter is left for the next token.
  for (int i = 0; i < 2; i++) {
    int c = (unsigned char)*s->script_p;
    if ((c == 'l' || c == 'L') && !(t->subtype & NUM_LONG)) {
      t->subtype |= NUM_LONG;
    } else if ((c == 'u' || c == 'U') && !(t->subtype & (NUM_UNSIGNED | NUM_FLOAT))) {
      t->subtype |= NUM_UNSIGNED;
    } else {
      break;
    }
    s->script_p++;
  }
  if (!(t->subtype & NUM_FLOAT)) t->subtype |= NUM_INTEGER;
  NumberValue(t->string, t->subtype, &t->intvalue, &t->floatvalue);
  return 1;
}

// The rows are ordered longest first, so the first match is the longest one: >>= is not split into
// >> and =. Without a match it returns 0 and leaves the position alone.
int ReadPunctuation(Script *s, ScriptToken *t) {
  unsigned char c = (unsigned char)*s->script_p;
  for (int i = 0; i < punctuationIndex.count[c]; i++) {
    const ScriptPunctuation &punc = Script_PunctuationTable[punctuationIndex.row[c][i]];
    size_t len = strlen(punc.text);
    if ((size_t)(s->end_p - s->script_p) < len) continue;
    if (strncmp(s->script_p, punc.text, len)) continue;
    memcpy(t->string, punc.text, len + 1);
    s->script_p += len;
    t->type = TOKEN_PUNCTUATION;
    t->subtype = punc.number;
    return 1;
  }
  return 0;
}

// Header and text share one block, with the text right behind the struct. The extra byte is not
// written by the loaders, so the NUL that ends the text comes from the cleared memory.
Script *ScriptAlloc(int length, const char *name) {
  Script *s = (Script *)GetClearedBotMemory((int)sizeof(Script) + length + 1);
  Xs_strncpyz(s->filename, name, sizeof(s->filename));
  s->buffer = (char *)(s + 1);
  s->script_p = s->buffer;
  s->end_p = s->buffer + length;
  s->length = length;
  s->line = 1;
  s->lastline = 1;
  return s;
}

}  // namespace

void ScriptError(Script *script, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  ScriptMessage(script, PRT_ERROR, fmt, ap);
  va_end(ap);
}

void ScriptWarning(Script *script, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  ScriptMessage(script, PRT_WARNING, fmt, ap);
  va_end(ap);
}

void Script_SetBaseFolder(const char *path) {
  Xs_strncpyz(Script_BaseFolder, path, sizeof(Script_BaseFolder));
}

// Returns null when the file can't be opened or its length is unusable. The Script keeps the name
// as given, without the base folder.
Script *Script_LoadFile(const char *name) {
  char path[MAX_QPATH];
  if (Script_BaseFolder[0]) Com_sprintf(path, sizeof(path), "%s/%s", Script_BaseFolder, name);
  else Com_sprintf(path, sizeof(path), "%s", name);
  int handle = 0;
  int length = bl_import.FileOpen(path, &handle, FS_READ);
  if (!handle) return nullptr;
  // The upper limit keeps the size computed in ScriptAlloc within an int. The handle is open by
  // now, so it must be closed on this path too.
  if (length < 0 || length > INT_MAX - (int)sizeof(Script) - 64) {
    bl_import.FileClose(handle);
    return nullptr;
  }
  Script *s = ScriptAlloc(length, name);
  bl_import.FileRead(s->buffer, length, handle);
  bl_import.FileClose(handle);
  return s;
}

// The text is copied, so the caller's buffer may go away afterwards. A negative length gives an
// empty script.
Script *Script_LoadMemory(const char *text, int length, const char *name) {
  if (length < 0) length = 0;
  Script *s = ScriptAlloc(length, name);
  memcpy(s->buffer, text, (size_t)length);
  return s;
}

// One call is enough because the text lies in the same block as the Script.
void Script_Free(Script *script) { FreeBotMemory(script); }

// Replaces the whole set; flags set earlier are lost unless passed again.
void Script_SetFlags(Script *script, int flags) { script->flags = flags; }

// Tests the raw position, so it is still 0 when just blanks or comments remain and the next read
// will find no token.
int Script_EndOfScript(Script *script) { return script->script_p >= script->end_p; }

// Returns 1 with a token, or 0 both at the end of the text and after an error; only an error
// prints a message. The line is saved before white space is skipped, so a token two newlines
// further on gets linescrossed 2.
int Script_ReadToken(Script *s, ScriptToken *t) {
  t->string[0] = 0;
  t->type = t->subtype = 0;
  t->intvalue = 0;
  t->floatvalue = 0;
  t->line = t->linescrossed = t->expansionDepth = 0;
  t->next = nullptr;
  t->whitespace_p = s->script_p;
  s->lastline = s->line;
  if (!ReadWhiteSpace(s)) return 0;
  t->endwhitespace_p = s->script_p;
  t->line = s->line;
  t->linescrossed = s->line - s->lastline;

  int c = (unsigned char)*s->script_p;
  if (c == '"' || c == '\'') return ReadString(s, t, c);
  // Numbers are tried before punctuation because .5 starts with a dot; a dot without a digit
  // behind it goes on to the punctuation table.
  if (IsDigit(c) || (c == '.' && IsDigit((unsigned char)s->script_p[1]))) return ReadNumber(s, t);
  if (IsNameStart(c)) return ReadName(s, t);
  if (ReadPunctuation(s, t)) return 1;
  // The position does not move past the character, so another call would stop at the same place.
  ScriptError(s, "can't read token");
  return 0;
}

const char *Script_TokenTypeName(int type) {
  switch (type) {
    case TOKEN_STRING: return "string";
    case TOKEN_LITERAL: return "literal";
    case TOKEN_NUMBER: return "number";
    case TOKEN_NAME: return "name";
    case TOKEN_PUNCTUATION: return "punctuation";
    default: return "unknown";
  }
}

// The token is consumed even when its type is wrong, and the caller finds it in token.
int Script_ExpectTokenType(Script *script, int type, int subtype, ScriptToken *token) {
  (void)subtype;  // callers ask for strings only
  if (!Script_ReadToken(script, token)) {
    ScriptError(script, "couldn't read expected token");
    return 0;
  }
  if (token->type != type) {
    ScriptError(script, "expected a %s, found %s", Script_TokenTypeName(type), token->string);
    return 0;
  }
  return 1;
}

static void StripQuotes(char *text, char quote) {
  if (!text[0]) return;
  // Moving strlen(text) bytes from the second character on brings the NUL along.
  if (text[0] == quote) memmove(text, text + 1, strlen(text));
  size_t n = strlen(text);
  // The length is taken again after the move. A text of a single quote is empty by now, and the
  // test of n avoids reading in front of it.
  if (n && text[n - 1] == quote) text[n - 1] = 0;
}

void StripDoubleQuotes(char *text) { StripQuotes(text, '"'); }
void StripSingleQuotes(char *text) { StripQuotes(text, '\''); }
