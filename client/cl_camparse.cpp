// Tokenizer of the camera files.
#include "client/cl_camparse.h"

#include "core/common.h"
#include "core/strings.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// Cuts camera text into words, numbers, quoted strings and punctuation, and raises errors that
// name the file and line. Sessions form a stack, and the top record holds the current token, the
// line count and a flag for a token pushed back. The readers share that one token buffer, so a
// returned token lasts until the next is read. Numbers, vectors and expected tokens are read
// through Com_SessionNextToken, which honours the push-back.
struct parseSession_t {
  char token[PARSE_MAX_TOKEN];
  int lines;
  int ungot;
  char fileName[PARSE_MAX_NAME];
};

// Record 0 serves while no session is open; pushes use 1 to 15.
parseSession_t parseSessions[PARSE_MAX_SESSIONS];
int parseIndex;

const char *const punctuation[] = {"+=", "-=", "*=", "/=", "&=", "|=", "++",
                                   "--", "&&", "||", "<=", ">=", "==", "!="};

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Slashes count as letters here, so a path such as cameras/intro stays one word.
bool IsWordStart(int c) { return IsLetter(c) || c == '_' || c == '\\' || c == '/'; }
bool IsWordChar(int c) { return IsWordStart(c) || IsDigit(c) || c == ':' || c == '.'; }

// Length of the longest prefix of text that reads as a decimal number.
int NumericPrefix(const char *text) {
  // "12.5abc" gives 4 and a lone "-" gives 0. An exponent counts only with a digit after it, so
  // "1e" gives 1.
  int n = 0;
  if (text[n] == '+' || text[n] == '-') n++;
  int digits = 0;
  while (IsDigit(text[n])) n++, digits++;
  if (text[n] == '.') {
    n++;
    while (IsDigit(text[n])) n++, digits++;
  }
  if (!digits) return 0;
  if (text[n] == 'e' || text[n] == 'E') {
    int e = n + 1;
    if (text[e] == '+' || text[e] == '-') e++;
    if (IsDigit(text[e])) {
      while (IsDigit(text[e])) e++;
      n = e;
    }
  }
  return n;
}

}  // namespace

void Com_BeginParseSession(const char *name) {
  if (parseIndex >= PARSE_MAX_SESSIONS - 1) {
    Com_RaiseError(ERRK_FATAL_CRASH, "Com_BeginParseSession: session overflow");
  }
  parseIndex++;
  parseSession_t &s = parseSessions[parseIndex];
  s.lines = 1;
  // A token pushed back in an earlier use of this record must not show up in the new session.
  s.ungot = 0;
  Xs_strncpyz(s.fileName, name ? name : "", sizeof(s.fileName));
}

void Com_EndParseSession(void) {
  if (parseIndex == 0) Com_RaiseError(ERRK_FATAL_CRASH, "Com_EndParseSession: session underflow");
  parseIndex--;
}

int Com_ParseSessionDepth(void) { return parseIndex; }

char *Com_ParseExt(const char **cursor, int allowLineBreaks) {
  if (!cursor) Com_RaiseError(ERRK_FATAL_CRASH, "Com_ParseExt: NULL data_p");
  parseSession_t &s = parseSessions[parseIndex];
  char *token = s.token;
  token[0] = 0;
  const char *p = *cursor;
  // A cursor already at the end keeps giving empty tokens, so callers can loop until they see one.
  if (!p) return token;

  bool crossedLine = false;
  for (;;) {
    // As signed values, bytes above 127 are negative and are skipped like blanks.
    while (*p && (signed char)*p <= ' ') {
      if (*p == '\n') {
        s.lines++;
        crossedLine = true;
      }
      p++;
    }
    if (!*p) {
      *cursor = nullptr;
      return token;
    }
    // The cursor stays at the first character of the later line, so the next call can read it.
    if (crossedLine && !allowLineBreaks) {
      *cursor = p;
      return token;
    }
    if (p[0] == '/' && p[1] == '/') {
      while (*p && *p != '\n') p++;
    } else if (p[0] == '/' && p[1] == '*') {
      p += 2;
      while (*p && !(p[0] == '*' && p[1] == '/')) {
        if (*p == '\n') s.lines++;
        p++;
      }
      if (*p) p += 2;
    } else {
      break;
    }
  }

  int len = 0;
  auto take = [&](char c) {
    // A token is cut at 1023 characters, but the input is still consumed, so the following token
    // starts in the right place.
    if (len < PARSE_MAX_TOKEN - 1) token[len++] = c;
  };
  const char c = *p;
  if (c == '"') {
    p++;
    while (*p && *p != '"') {
      if (p[0] == '\\' && p[1] == '"') {
        take('\\');
        p += 2;
        continue;
      }
      if (*p == '\n') s.lines++;
      take(*p++);
    }
    if (*p == '"') p++;
  } else if (IsDigit(c) || ((c == '-' || c == '.') && IsDigit(p[1]))) {
    take(*p++);
    while (IsDigit(*p) || *p == '.') take(*p++);
    if (*p == 'e' || *p == 'E') {
      take(*p++);
      if (*p == '+' || *p == '-') take(*p++);
      if (*p) take(*p++);
      while (IsDigit(*p)) take(*p++);
    }
  } else if (IsWordStart(c)) {
    while (IsWordChar(*p)) take(*p++);
  } else {
    // Takes a listed pair such as "+=" whole; other characters, such as a brace, come out singly.
    int n = 1;
    for (const char *punct : punctuation) {
      if (p[0] == punct[0] && p[1] == punct[1]) {
        n = 2;
        break;
      }
    }
    for (int i = 0; i < n; i++) take(*p++);
  }
  token[len] = 0;
  *cursor = p;
  return token;
}

char *Com_SessionNextToken(const char **cursor) {
  parseSession_t &s = parseSessions[parseIndex];
  // The buffer still holds the token pushed back, so it is returned without moving the cursor.
  if (s.ungot) {
    s.ungot = 0;
    return s.token;
  }
  return Com_ParseExt(cursor, 1);
}

char *Com_SessionTokenOnLine(const char **cursor) {
  parseSession_t &s = parseSessions[parseIndex];
  // A token pushed back is returned even if it was read from another line.
  if (s.ungot) {
    s.ungot = 0;
    return s.token;
  }
  return Com_ParseExt(cursor, 0);
}

float Com_SessionFloat(const char **cursor) {
  const char *token = Com_SessionNextToken(cursor);
  const int n = NumericPrefix(token);
  if (!n) return 0;
  char number[PARSE_MAX_TOKEN];
  // strtod gets just the decimal prefix, because it would also accept forms such as hexadecimal,
  // "inf" and "nan".
  memcpy(number, token, (size_t)n);
  number[n] = 0;
  return (float)strtod(number, nullptr);
}

void Com_SessionMatrix1D(const char **cursor, int count, float *values) {
  const char *token = Com_SessionNextToken(cursor);
  if (strcmp(token, "(")) Com_SessionError("MatchToken: %s != %s", token, "(");
  // With too few numbers the closing parenthesis is itself read as 0, and the check below then
  // meets the token after it.
  for (int i = 0; i < count; i++) values[i] = Com_SessionFloat(cursor);
  token = Com_SessionNextToken(cursor);
  if (strcmp(token, ")")) Com_SessionError("MatchToken: %s != %s", token, ")");
}

void MatchToken(const char **cursor, const char *expected, int warnOnly) {
  const char *token = Com_SessionNextToken(cursor);
  // Case matters here. At the end of the text the token is empty, so a missing brace fails too.
  if (!strcmp(token, expected)) return;
  if (warnOnly) {
    Com_SessionWarning("MatchToken: %s != %s", token, expected);
  } else {
    Com_SessionError("MatchToken: %s != %s", token, expected);
  }
}

void UngetToken(void) {
  parseSession_t &s = parseSessions[parseIndex];
  // There is one flag and one buffer, so a second push-back before a read cannot be honoured.
  if (s.ungot) Com_SessionError("UngetToken called twice");
  s.ungot = 1;
}

void Com_SessionError(const char *fmt, ...) {
  static char text[32000];
  va_list ap;
  va_start(ap, fmt);
  Xs_vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  const parseSession_t &s = parseSessions[parseIndex];
  // The line is the one the tokenizer has reached, which can lie past the start of a token that
  // spans lines.
  Com_RaiseError(ERRK_DROP, "File %s, line %i: %s", s.fileName, s.lines, text);
}

void Com_SessionWarning(const char *fmt, ...) {
  static char text[32000];
  va_list ap;
  va_start(ap, fmt);
  Xs_vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  const parseSession_t &s = parseSessions[parseIndex];
  Com_Print("File %s, line %i: %s", s.fileName, s.lines, text);
}
