// Paced warnings: printed when the interval since the last printed one has
// passed, counted otherwise; the count goes out with the next one printed.
#include "core/com_paced.h"

#include "core/common.h"

#include <cstring>

bool Com_PacedWarningHeld(comPacedWarning_t *w, int now) {
  if (!w->printed || now - w->lastTime >= COM_PACED_WARNING_MS) return false;
  w->leftOut++;
  return true;
}

void Com_PacedWarning(comPacedWarning_t *w, int now, const char *text) {
  if (Com_PacedWarningHeld(w, now)) return;
  const size_t length = strlen(text);
  const int shown = length && text[length - 1] == '\n' ? (int)length - 1 : (int)length;
  if (w->leftOut) {
    Com_Print("%.*s (%i more left out)\n", shown, text, w->leftOut);
  } else {
    Com_Print("%.*s\n", shown, text);
  }
  w->leftOut = 0;
  w->printed = true;
  w->lastTime = now;
}
