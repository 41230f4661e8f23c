// The renderer's entry: version check, import copy, export slots.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "interfaces/ref_api.h"

namespace {

// Checks GetRefAPI by viewing the table it returns as an array of 50 pointer slots. RecordPrint
// gathers what the renderer prints, with its level in front, so that a test can compare the whole
// text.
std::string printed;

void RecordPrint(int level, const char *fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  printed += std::to_string(level) + ":" + text;
}

refimport_t RecordingImports() {
  refimport_t imports = {};
  imports.Printf = RecordPrint;
  return imports;
}

TEST(RefApi, MismatchedVersionPrintsThroughTheNewImportsAndClearsTheTable) {
  refimport_t imports = RecordingImports();
  refexport_t *table = GetRefAPI(REF_API_VERSION, &imports);
  ASSERT_NE(table, nullptr);
  printed.clear();
  // The table pointer from the first call is kept and read again after the refused one, which is
  // how the test sees that the slots were emptied and not just left unreturned.
  EXPECT_EQ(GetRefAPI(7, &imports), nullptr);
  EXPECT_EQ(printed, "0:Mismatched REF_API_VERSION: expected 8, got 7\n");
  void *const *slots = reinterpret_cast<void *const *>(table);
  for (int i = 0; i < 50; i++) EXPECT_EQ(slots[i], nullptr) << "slot " << i;
}

TEST(RefApi, FillsEverySlotButThreeAndFifteen) {
  refimport_t imports = RecordingImports();
  refexport_t *table = GetRefAPI(REF_API_VERSION, &imports);
  ASSERT_NE(table, nullptr);
  void *const *slots = reinterpret_cast<void *const *>(table);
  for (int i = 0; i < 50; i++) {
    if (i == 3 || i == 15) {
      EXPECT_EQ(slots[i], nullptr) << "slot " << i;
    } else {
      EXPECT_NE(slots[i], nullptr) << "slot " << i;
    }
  }
}

}  // namespace
