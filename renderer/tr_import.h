// The renderer's private copy of the engine services the client handed in.
#pragma once

#include "interfaces/ref_api.h"

extern refimport_t ri;

// Error through the import table; never returns.
[[noreturn]] void R_Error(int kind, const char *fmt, ...) PRINTF_LIKE(2, 3);
