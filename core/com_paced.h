// Warnings held to one per interval, so that a flood of causes (a client's
// bad packets, an overflowing event queue) cannot flood the log: the next
// one printed says how many were left out since the last.
#pragma once

// Zero-initialised: the first warning is printed.
struct comPacedWarning_t {
  bool printed;  // one has been printed
  int lastTime;  // when it was
  int leftOut;   // warnings since then that were not printed
};

enum { COM_PACED_WARNING_MS = 1000 };

// Whether a warning at time now is held back (one was printed less than
// COM_PACED_WARNING_MS before); a held one is counted.
bool Com_PacedWarningHeld(comPacedWarning_t *w, int now);
// Prints text (a trailing newline is optional) at time now unless it is held.
void Com_PacedWarning(comPacedWarning_t *w, int now, const char *text);
