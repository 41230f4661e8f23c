// Warnings caused by a client's packets, held to one a second per client so
// that a client cannot flood the log.
#include "server/server.h"

#include "core/common.h"
#include "core/strings.h"

#include <cstdarg>
#include <cstring>

enum { WARNING_INTERVAL_MS = 1000 };

void SV_ClientWarning(client_t *cl, const char *fmt, ...) {
  if (svs.time < cl->nextWarningTime) {
    cl->warningsLeftOut++;
    return;
  }

  char text[MAX_STRING_CHARS];
  va_list ap;
  va_start(ap, fmt);
  Xs_vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  const size_t length = strlen(text);
  if (length && text[length - 1] == '\n') text[length - 1] = 0;

  if (cl->warningsLeftOut) {
    Com_Print("%s (%i more left out)\n", text, cl->warningsLeftOut);
  } else {
    Com_Print("%s\n", text);
  }
  cl->warningsLeftOut = 0;
  cl->nextWarningTime = svs.time + WARNING_INTERVAL_MS;
}
