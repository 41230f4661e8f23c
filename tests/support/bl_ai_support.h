// Helpers for the bot AI module tests: the library's import table on files
// held in memory (aastest::FakeImport), bot files by name and the prints.
#pragma once

#include "botlib/ai_weight.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_random.h"
#include "support/aas_support.h"
#include "support/bl_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace aitest {

inline void PutBotFile(const std::string &name, const std::string &text) {
  aastest::PutFile("botfiles/" + name, std::vector<uint8_t>(text.begin(), text.end()));
}

class AIFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bltest::Boot(); }
  void SetUp() override {
    fake_ = new aastest::FakeImport;
    BotLib_SeedRandom(12345);
  }
  void TearDown() override {
    BotShutdownWeights();
    delete fake_;
    LibVarDeAllocAll();
  }
  static std::string Prints() { return aastest::TakePrints(); }

 private:
  aastest::FakeImport *fake_ = nullptr;
};

}  // namespace aitest
