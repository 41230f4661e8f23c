// The camera files' own tokenizer: a stack of parse sessions, each with its
// token buffer, file name and line counter, so that errors name the file and
// line; one token may be pushed back.
#pragma once

#include "interfaces/basic_types.h"

enum {
  PARSE_MAX_SESSIONS = 16,
  PARSE_MAX_TOKEN = 1024,
  PARSE_MAX_NAME = 64,
};

// Pushes a session (line 1, the name cut to 63 characters); the 16th push is fatal.
void Com_BeginParseSession(const char *name);
// Pops a session; popping the bottom record is fatal.
void Com_EndParseSession(void);
// Reads the next token into the current session's buffer; the cursor becomes
// null at the end of the text.
char *Com_ParseExt(const char **cursor, int allowLineBreaks);
// The pushed-back token if any, else the next one (across lines / on this line).
char *Com_SessionNextToken(const char **cursor);
char *Com_SessionTokenOnLine(const char **cursor);
// Next token as a decimal number (its longest numeric prefix; 0 without one).
float Com_SessionFloat(const char **cursor);
// "(" count numbers ")".
void Com_SessionMatrix1D(const char **cursor, int count, float *values);
// Next token must equal expected exactly: a warning when warnOnly, else an error.
void MatchToken(const char **cursor, const char *expected, int warnOnly);
void UngetToken(void);
// "File %s, line %i: %s" as a drop error / a print.
[[noreturn]] void Com_SessionError(const char *fmt, ...) PRINTF_LIKE(1, 2);
void Com_SessionWarning(const char *fmt, ...) PRINTF_LIKE(1, 2);
// Current depth of the session stack (0 when none is open).
int Com_ParseSessionDepth(void);
