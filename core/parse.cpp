// Text parser for scripts and configuration text.
#include "core/strings.h"

// Splits text into words, quoted strings and braces by moving the caller's cursor forward,
// skipping white space and both comment styles. Each token is returned in this one shared buffer,
// so it lasts until the next call. Running out of text before a token sets the cursor to null,
// which is how the skipping functions and callers recognise the end.
static char com_token[MAX_TOKEN_CHARS];

// Bytes of 32 or less, read as signed, are white space (so are 128..255).
static inline bool IsSpace(char c) {
  return (signed char)c <= 32;
}

char *Com_GetToken(const char **cursor, int allowLineBreaks) {
  com_token[0] = '\0';
  if (!cursor || !*cursor) {
    return com_token;
  }
  const char *p = *cursor;
  bool sawNewLine = false;

  for (;;) {
    while (IsSpace(*p)) {
      if (!*p) {
        *cursor = nullptr;
        return com_token;
      }
      if (*p == '\n') {
        sawNewLine = true;
      }
      p++;
    }
    // The cursor stays on the first character of the next token, so a later call that allows line
    // breaks can still read it.
    if (sawNewLine && !allowLineBreaks) {
      *cursor = p;
      return com_token;
    }
    if (p[0] == '/' && p[1] == '/') {
      while (*p && *p != '\n') {
        p++;
      }
      continue;
    }
    if (p[0] == '/' && p[1] == '*') {
      p += 2;
      while (*p && !(p[0] == '*' && p[1] == '/')) {
        p++;
      }
      if (*p) {
        p += 2;
      }
      continue;
    }
    break;
  }

  int len = 0;
  // Characters beyond the limit are dropped but still consumed, so a long quoted string is cut off
  // and the cursor ends up behind it.
  auto keep = [&len](char c) {
    if (len < MAX_TOKEN_CHARS - 1) {
      com_token[len++] = c;
    }
  };

  if (*p == '"') {
    p++;
    for (;;) {
      char c = *p;
      if (!c) {
        break;
      }
      if (c == '"') {
        p++;
        break;
      }
      if (c == '\\' && p[1] == '"') {
        // \" opens an inner quoted part that runs to the next \".
        keep('"');
        p += 2;
        while (*p && !(p[0] == '\\' && p[1] == '"')) {
          keep(*p++);
        }
        if (!*p) {
          break;
        }
        keep('"');
        p += 2;
        continue;
      }
      keep(c);
      p++;
    }
    com_token[len] = '\0';
    *cursor = p;
    return com_token;
  }

  // A plain word runs to the next white space; quotes inside it are kept.
  while (!IsSpace(*p)) {
    // len stops at MAX_TOKEN_CHARS, one more than fits, to mark a word as too long. Such a word
    // comes back empty, not shortened.
    if (len < MAX_TOKEN_CHARS) {
      if (len < MAX_TOKEN_CHARS - 1) {
        com_token[len] = *p;
      }
      len++;
    }
    p++;
  }
  com_token[len < MAX_TOKEN_CHARS ? len : 0] = '\0';
  *cursor = p;
  return com_token;
}

char *Com_NextToken(const char **cursor) {
  return Com_GetToken(cursor, 1);
}

// Works from before or on the opening brace. If the first token is no brace, depth stays 0 and
// just that token is consumed.
void Com_SkipBracedBlock(const char **cursor) {
  if (!cursor) {
    return;
  }
  int depth = 0;
  do {
    const char *token = Com_NextToken(cursor);
    if (token[0] == '{' && !token[1]) {
      depth++;
    } else if (token[0] == '}' && !token[1]) {
      depth--;
    }
    if (!*cursor) {
      return;
    }
  } while (depth > 0);
}

void Com_SkipRestOfLine(const char **cursor) {
  if (!cursor || !*cursor) {
    return;
  }
  const char *p = *cursor;
  while (*p && *p != '\n') {
    p++;
  }
  // At the end of the text the cursor rests on the NUL and does not become null.
  if (*p) {
    p++;
  }
  *cursor = p;
}
