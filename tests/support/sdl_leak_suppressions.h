// Included once by each test program that starts SDL's video. Leaks inside
// the system's display libraries are not ours to report: libdbus keeps a
// buffer when it finds no bus, and Mesa's GL driver keeps one per context.
// The driver is unloaded before the report, so its frames are found only
// through the slow unwinder.
#pragma once

extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libGLX_mesa.so\n"; }
// The TLS hook stays off as in every sanitizer build's test program (see
// tests/sanitizer/display_libs_resident.cpp).
extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0:intercept_tls_get_addr=0"; }
