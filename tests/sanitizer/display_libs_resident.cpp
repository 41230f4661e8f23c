// Linked into the programs of the sanitizer build (the client and the
// test programs) and into the libFuzzer targets. The display libraries keep memory for the life of the
// process (libdbus a buffer when it finds no bus, Mesa's GL driver some per
// context); that is not ours to report. Mesa stays mapped until exit so that
// the leak report can name its frames, and the suppressions match them by
// library, never our own code. A test program may define its own list.
#include <dlfcn.h>

extern "C" __attribute__((weak)) const char *__lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:libEGL_mesa.so\nleak:libglapi.so\n"
         "leak:swrast_dri.so\nleak:libLLVM\nleak:libgallium\nleak:libX11.so\n";
}

// The leak checker of this toolchain (gcc 12) sizes a thread's dynamically
// allocated TLS block from a header that glibc stopped writing in 2.25: a
// block that happens to start 16 bytes into a page is read as a range of
// gigabytes, and the checker crashes at exit ("Tracer caught signal 11")
// after the tests passed. libLLVM's TLS (llvmpipe's shader compiler) is such
// a 32-byte heap block, one in 256 of which lands there. Without the
// __tls_get_addr hook those blocks are still scanned: the loader allocated
// them, and the checker scans whatever the loader allocated.
// A test program that names its own options names this one too.
extern "C" __attribute__((weak)) const char *__asan_default_options() { return "intercept_tls_get_addr=0"; }

__attribute__((constructor)) static void KeepDisplayLibrariesResident() {
  static const char *const libs[] = {"libGLX_mesa.so.0", "libEGL_mesa.so.0", "libglapi.so.0",
                                     "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"};
  for (const char *lib : libs) dlopen(lib, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
}
