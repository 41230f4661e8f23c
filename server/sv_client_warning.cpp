// Warnings caused by a client's packets, held to one a second per client so
// that a client cannot flood the log.
#include "server/server.h"

#include "core/com_paced.h"
#include "core/common.h"
#include "core/strings.h"

#include <cstdarg>

void SV_ClientWarning(client_t *cl, const char *fmt, ...) {
  // a flood of bad packets is not formatted warning by warning
  if (Com_PacedWarningHeld(&cl->warning, svs.time)) return;
  char text[MAX_STRING_CHARS];
  va_list ap;
  va_start(ap, fmt);
  Xs_vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  Com_PacedWarning(&cl->warning, svs.time, text);
}
