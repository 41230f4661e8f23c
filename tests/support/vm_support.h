// Start-up shared by the module host and module library tests.
#pragma once

#include "core/vm.h"
#include "support/fs_fixture.h"

#include <dlfcn.h>

#include <string>

namespace vmtest {

// The file-system boot and the module host, once per process.
inline void Boot() {
  fstest::Boot();
  static bool done = false;
  if (done) return;
  done = true;
  VM_Init();
}

// Whether the library at path is loaded in this process.
inline bool LibraryIsLoaded(const std::string &path) {
  void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

}  // namespace vmtest
