// Print and error paths (first cut: console output and unwinding only).
#include "core/common.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void Com_Print(const char *fmt, ...) {
  char msg[MAX_PRINT_MSG];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(msg, sizeof(msg) - 1, fmt, ap);
  va_end(ap);
  fputs(msg, stdout);
}

void Com_DevPrint(const char *fmt, ...) {
  (void)fmt;
}

void Com_RaiseError(errorKind_t kind, const char *fmt, ...) {
  char msg[MAX_PRINT_MSG];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(msg, sizeof(msg), fmt, ap);
  va_end(ap);
  if (kind == ERRK_FATAL || kind == ERRK_FATAL_CRASH) {
    fprintf(stderr, "%s\n", msg);
    exit(1);
  }
  Com_Print("^1ERROR: %s\n", msg);
  throw comError_t(kind);
}
