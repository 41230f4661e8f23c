// Entry commands of the probe libraries, shared with the tests that load them.
#pragma once

enum probeCommand_t {
  // System call PROBE_SYS_WORDS with a0..a14, then PROBE_SYS_LAST_WORD with
  // a15; answers a15.
  PROBE_ECHO = 0,
  // System call a0 with a1..a15 (all 15 words); answers its result.
  PROBE_CALL = 1,
  // System call a0 with a1 only (a short variadic call); answers its result.
  PROBE_CALL_SHORT = 2,
  // System call a0 with a2, then a1 with a3; answers the second result.
  PROBE_CALL_TWICE = 3,
  // Answers how many times this command ran since the library was loaded.
  PROBE_COUNT = 4,
  // a0 system calls a1 with the running index; answers a0.
  PROBE_REPEAT = 5,
};

enum {
  PROBE_SYS_WORDS = 1000,
  PROBE_SYS_LAST_WORD = 1001,
};
