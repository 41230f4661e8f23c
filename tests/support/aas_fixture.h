// The fixture of the area-world tests: the engine once per process, the
// fake import while a test runs, and a world set up for 32 entities.
#pragma once

#include "botlib/bl_libvar.h"
#include "support/aas_support.h"
#include "support/bl_support.h"

#include <gtest/gtest.h>

namespace aastest {

class WorldTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bltest::Boot(); }
  void SetUp() override {
    fake_ = new FakeImport;
    LibVarSet("maxentities", "32");
    AAS_Setup();
  }
  void TearDown() override {
    delete fake_;
    LibVarDeAllocAll();
  }
  FakeImport *fake_ = nullptr;
};

}  // namespace aastest
