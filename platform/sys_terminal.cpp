// What the engine prints, made fit for a terminal: colour escapes are
// dropped, or become ANSI colours where the stream is a terminal ("^^" is one
// caret, as the console window shows it); line ends
// and tabs pass, and so does a carriage return that begins a print (a
// progress line writing over itself); every other control byte becomes '?',
// so text from other players, which never begins a print, cannot move the
// cursor, clear or retitle the terminal.
#include "platform/sys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

const char kAnsiReset[] = "\x1b[0m";

// The ANSI colour of the console's colour character; white and the colours
// past the first eight keep the terminal's own colour.
const char *Sys_AnsiColor(char c) {
  static const char *const codes[8] = {"\x1b[90m", "\x1b[31m", "\x1b[32m", "\x1b[33m",
                                       "\x1b[34m", "\x1b[36m", "\x1b[35m", kAnsiReset};
  const int index = (c - 16) & 31;
  return index < 8 ? codes[index] : kAnsiReset;
}

}  // namespace

std::string Sys_TerminalText(const char *text, bool ansi) {
  std::string out;
  out.reserve(std::strlen(text) + 16);
  bool colored = false;
  for (const char *p = text; *p; p++) {
    const unsigned char ch = (unsigned char)*p;
    if (ch == COLOR_ESCAPE && p[1] == COLOR_ESCAPE) {  // a caret of the text itself
      out += (char)ch;
      p++;
      continue;
    }
    if (ch == COLOR_ESCAPE && p[1]) {
      p++;
      if (ansi) {
        const char *code = Sys_AnsiColor(*p);
        colored = code != kAnsiReset;
        out += code;
      }
      continue;
    }
    if (ch == '\n' && colored) {
      out += kAnsiReset;
      colored = false;
    }
    const bool leadingReturn = ch == '\r' && p == text;
    if ((ch < 0x20 && ch != '\n' && ch != '\t' && !leadingReturn) || ch == 0x7f) {
      out += '?';
    } else {
      out += (char)ch;
    }
  }
  if (colored) out += kAnsiReset;
  return out;
}

bool Sys_StreamIsTerminal(FILE *f) {
  const char *term = getenv("TERM");
  return isatty(fileno(f)) && !(term && !std::strcmp(term, "dumb"));
}
