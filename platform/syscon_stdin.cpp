// dedserver's console on the terminal: lines read from standard input
// without blocking the frame loop.
#include "platform/syscon.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

enum {
  STDIN_LINE_CHARS = 1023,  // longer lines are cut
  STDIN_READ_BYTES = 4096,
};

struct stdinConsole_t {
  std::string line;     // line being assembled
  std::string ready;    // complete lines, each ending in '\n'
  std::string handout;  // returned by the last call
  bool eof = false;
  bool cutting = false;  // dropping the rest of an over-long line
};

stdinConsole_t StdinConsole;

void Stdin_Take(const char *bytes, long n) {
  stdinConsole_t &s = StdinConsole;
  for (long i = 0; i < n; i++) {
    const char ch = bytes[i];
    if (ch == '\n') {
      s.ready += s.line;
      s.ready += '\n';
      s.line.clear();
      s.cutting = false;
    } else if (ch == '\r' || ch == '\0' || s.cutting) {
      continue;
    } else if (s.line.size() >= STDIN_LINE_CHARS) {
      s.cutting = true;
    } else {
      s.line += ch;
    }
  }
}

void Stdin_Poll(void) {
  stdinConsole_t &s = StdinConsole;
  while (!s.eof) {
    pollfd pfd = {STDIN_FILENO, POLLIN, 0};
    const int r = poll(&pfd, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    if (!(pfd.revents & (POLLIN | POLLHUP | POLLERR))) return;
    char buf[STDIN_READ_BYTES];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof(buf));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      // End of input: a last line without its line end still counts.
      s.eof = true;
      if (!s.line.empty()) Stdin_Take("\n", 1);
      return;
    }
    Stdin_Take(buf, n);
    if (n < (ssize_t)sizeof(buf)) return;
  }
}

}  // namespace

const char *SysCon_StdinInput(void) {
  stdinConsole_t &s = StdinConsole;
  if (s.ready.empty()) Stdin_Poll();
  const size_t nl = s.ready.find('\n');
  if (nl == std::string::npos) return nullptr;
  s.handout.assign(s.ready, 0, nl + 1);
  s.ready.erase(0, nl + 1);
  return s.handout.c_str();
}
