// Common services: start-up and shutdown, frame and event loops, print and
// error paths.
#pragma once

#include "core/q_shared.h"

#include <exception>

// Print paths.
void Com_Print(const char *fmt, ...) Q_PRINTF(1, 2);
void Com_DevPrint(const char *fmt, ...) Q_PRINTF(1, 2);

// Raises an error of the given kind. Every kind but the fatal ones unwinds to
// the start of the frame (or of initialisation) by throwing comError_t.
[[noreturn]] void Com_RaiseError(errorKind_t kind, const char *fmt, ...) Q_PRINTF(2, 3);

// Thrown by Com_RaiseError for the kinds that unwind; caught only by the
// frame loop and by initialisation.
struct comError_t : std::exception {
  errorKind_t kind;
  explicit comError_t(errorKind_t k) : kind(k) {}
  const char *what() const noexcept override { return "engine error"; }
};
