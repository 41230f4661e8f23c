// Tokenizer: splits a command line into arguments held until the next call.
#include "core/cmd.h"

#include "core/strings.h"

#include <cstring>

// Splits a line into NUL-terminated arguments packed one after another in a static buffer, with a
// pointer to each. The accessors read what the last Cmd_Tokenize left, and argument pointers they
// return hold good only until the next one. The join functions rebuild text from the arguments, so
// quotes and comments are gone from it, while Cmd_RawText still has them.
static int cmd_argc;
static char *cmd_argv[MAX_CMD_ARGS];
static char cmd_tokenized[CMD_TOKEN_BYTES];
static char cmd_cmd[CMD_RAW_CHARS];
static char cmd_joined[MAX_STRING_CHARS];
static char cmd_joinedFrom[CMD_RAW_CHARS];

// Two slashes begin a comment unless a ':' stands right before them (URLs).
static inline bool Cmd_IsLineComment(const char *p, const char *start) {
  return p[0] == '/' && p[1] == '/' && (p == start || p[-1] != ':');
}

static inline bool Cmd_IsBlockComment(const char *p) {
  return p[0] == '/' && p[1] == '*';
}

void Cmd_Tokenize(const char *text) {
  cmd_argc = 0;
  if (!text) {
    return;
  }
  // A bounded copy without Xs_strncpyz's padding: this runs for every line.
  size_t len = strnlen(text, sizeof(cmd_cmd) - 1);
  memcpy(cmd_cmd, text, len);
  cmd_cmd[len] = 0;

  const char *start = cmd_cmd;
  const char *p = start;
  char *out = cmd_tokenized;
  // A full line fits: 8191 characters plus 256 terminators take 8447 of the 8448 bytes.
  char *const end = cmd_tokenized + sizeof(cmd_tokenized) - 1;

  while (cmd_argc < MAX_CMD_ARGS) {
    // Control characters, blanks and bytes 128-255 separate arguments.
    while (*p && (signed char)*p <= ' ') {
      p++;
    }
    if (!*p) {
      return;
    }
    if (Cmd_IsLineComment(p, start)) {
      return;
    }
    if (Cmd_IsBlockComment(p)) {
      const char *close = strstr(p + 2, "*/");
      if (!close) {
        return;
      }
      p = close + 2;
      continue;
    }

    cmd_argv[cmd_argc++] = out;
    // Blanks and comment marks are kept inside quotes, "" gives an empty argument, and a missing
    // closing quote takes the rest of the line.
    if (*p == '"') {
      p++;
      while (*p && *p != '"' && out < end) {
        *out++ = *p++;
      }
      if (*p == '"') {
        p++;
      }
    } else {
      // A quote also ends a bare word, so a"b c" gives two arguments, a and b c.
      while ((signed char)*p > ' ' && *p != '"' && !Cmd_IsLineComment(p, start) &&
             !Cmd_IsBlockComment(p) && out < end) {
        *out++ = *p++;
      }
    }
    *out++ = 0;
  }
}

int Cmd_ArgCount(void) {
  return cmd_argc;
}

const char *Cmd_Arg(int index) {
  if (index < 0 || index >= cmd_argc) {
    return "";
  }
  return cmd_argv[index];
}

void Cmd_ArgToBuffer(int index, char *buffer, int size) {
  Xs_strncpyz(buffer, Cmd_Arg(index), size);
}

// Arguments first.. joined by single blanks, cut to the buffer.
static void Cmd_Join(int first, char *out, int size) {
  int len = 0;
  out[0] = 0;
  for (int i = first; i < cmd_argc; i++) {
    if (i > first && len < size - 1) {
      out[len++] = ' ';
    }
    for (const char *s = cmd_argv[i]; *s && len < size - 1; s++) {
      out[len++] = *s;
    }
  }
  out[len] = 0;
}

const char *Cmd_ArgsJoined(void) {
  Cmd_Join(1, cmd_joined, sizeof(cmd_joined));
  return cmd_joined;
}

void Cmd_ArgsJoinedToBuffer(char *buffer, int size) {
  Xs_strncpyz(buffer, Cmd_ArgsJoined(), size);
}

const char *Cmd_ArgsJoinedFrom(int first) {
  // A negative first counts as 0, which includes the command name.
  Cmd_Join(first < 0 ? 0 : first, cmd_joinedFrom, sizeof(cmd_joinedFrom));
  return cmd_joinedFrom;
}

const char *Cmd_RawText(void) {
  return cmd_cmd;
}
