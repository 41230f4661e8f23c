// Shared set-up for the benchmarks.
#pragma once

#include "tests/support/core_start.h"  // coretest::StartCore

#include <cstdint>
#include <cstdlib>

// A fixed iteration count, or one when the program only runs as a test
// (VUMA_BENCH_SMOKE set).
inline int64_t Bench_Iterations(int64_t n) { return std::getenv("VUMA_BENCH_SMOKE") ? 1 : n; }
