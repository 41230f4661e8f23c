// Start-up shared by the module host and module library tests.
#pragma once

#include "core/vm.h"
#include "support/fs_fixture.h"

namespace vmtest {

// The file-system boot and the module host, once per process.
inline void Boot() {
  fstest::Boot();
  static bool done = false;
  if (done) return;
  done = true;
  VM_Init();
}

}  // namespace vmtest
