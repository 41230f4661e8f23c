// Linked into the programs of the sanitizer build only (the client and the
// test programs). The display libraries keep memory for the life of the
// process (libdbus a buffer when it finds no bus, Mesa's GL driver some per
// context); that is not ours to report. Mesa stays mapped until exit so that
// the leak report can name its frames, and the suppressions match them by
// library, never our own code. A test program may define its own list.
#include <dlfcn.h>

extern "C" __attribute__((weak)) const char *__lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:libEGL_mesa.so\nleak:libglapi.so\n"
         "leak:swrast_dri.so\nleak:libLLVM\nleak:libgallium\nleak:libX11.so\n";
}

// The GL driver's libraries keep dynamic thread-local storage, which the
// main thread touches while it draws. The sanitizer's own record of such
// blocks (from intercepting __tls_get_addr) can hold a bogus range with this
// C library, and the leak check at exit then crashes reading it. Without the
// interception the blocks are still scanned, as heap blocks the threads'
// TLS vectors point to: no leak is hidden and none is made up.
extern "C" __attribute__((weak)) const char *__asan_default_options() { return "intercept_tls_get_addr=0"; }

__attribute__((constructor)) static void KeepDisplayLibrariesResident() {
  static const char *const libs[] = {"libGLX_mesa.so.0", "libEGL_mesa.so.0", "libglapi.so.0",
                                     "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"};
  for (const char *lib : libs) dlopen(lib, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
}
