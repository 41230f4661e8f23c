// Library services: library variables and their number rule, the memory
// wrappers' markers, CRC-16 and the library log written through the file
// system.
#include "botlib/bl_crc.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_log.h"
#include "botlib/bl_memory.h"
#include "core/files.h"
#include "support/bl_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

using ::testing::HasSubstr;

namespace {

// Boots the engine once for the whole suite, while every test ends by freeing all library
// variables. Without that, a value such as "log" set to 1 would carry over, and the tests that
// count records or expect unset variables would depend on the order they run in.
class BotServicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bltest::Boot(); }
  void TearDown() override { LibVarDeAllocAll(); }
};

// The accepted form is digits with at most one dot, and the dot may come first or last. Any other
// character makes the whole text 0 instead of keeping the digits before it: "1e3" and "1.x" give
// 0, not 1, and a sign or a leading blank does the same.
TEST_F(BotServicesTest, NumberRule) {
  struct {
    const char *text;
    float value;
  } cases[] = {{"12", 12},  {"12.5", 12.5f}, {"0.25", 0.25f}, {"12.", 12}, {"", 0},
               {"-1", 0},   {"1e3", 0},      {"1.2.3", 0},    {"1.x", 0},  {".5", 0.5f},
               {" 1", 0},   {"007", 7}};
  for (const auto &c : cases) EXPECT_FLOAT_EQ(LibVarStringValue(c.text), c.value) << c.text;
}

TEST_F(BotServicesTest, VariablesIgnoreCaseAndReplaceInPlace) {
  LibVarSet("maxclients", "16");
  EXPECT_FLOAT_EQ(LibVarGetValue("MaxClients"), 16);
  LibVarSet("MAXCLIENTS", "32.5");
  EXPECT_FLOAT_EQ(LibVarValue("maxclients", "128"), 32.5f);
  EXPECT_STREQ(LibVarGetString("maxclients"), "32.5");
  // Asking with a default for an existing name returns the record already there. Its null next
  // pointer shows that the three spellings of the name did not each add a record.
  libvar_t *v = LibVar("maxclients", "1");
  EXPECT_EQ(v->next, nullptr);  // one record only
  EXPECT_STREQ(LibVarGetString("absent"), "");
  EXPECT_FLOAT_EQ(LibVarGetValue("absent"), 0);
  EXPECT_STREQ(LibVarGetString("absent"), "");  // the getters never create
  EXPECT_STREQ(LibVarString("created", "7"), "7");
  EXPECT_FLOAT_EQ(LibVarGetValue("created"), 7);
}

TEST_F(BotServicesTest, MemoryMarkers) {
  unsigned char *z = (unsigned char *)GetClearedBotMemory(32);
  uint32_t marker;
  // The marker is the four bytes just before the returned pointer. It is copied out with memcpy,
  // so the read makes no demand on the alignment of that address.
  memcpy(&marker, z - 4, 4);
  EXPECT_EQ(marker, BL_MEM_ZONE_ID);
  for (int i = 0; i < 32; i++) ASSERT_EQ(z[i], 0);
  FreeBotMemory(z);

  unsigned char *h = (unsigned char *)GetClearedBotHunkMemory(16);
  memcpy(&marker, h - 4, 4);
  EXPECT_EQ(marker, BL_MEM_HUNK_ID);
  h[0] = 9;
  FreeBotMemory(h);  // hunk blocks stay until the hunk is cleared
  EXPECT_EQ(h[0], 9);
  memcpy(&marker, h - 4, 4);
  EXPECT_EQ(marker, BL_MEM_HUNK_ID);
  FreeBotMemory(nullptr);
}

TEST_F(BotServicesTest, Crc16) {
  EXPECT_EQ(CRC_ProcessString((const unsigned char *)"123456789", 9), 0x29B1);
  // A length of zero or less reads no bytes and returns the start value 0xFFFF unchanged. That
  // start value is also why the single zero byte below still changes the result.
  EXPECT_EQ(CRC_ProcessString((const unsigned char *)"x", 0), 0xFFFF);
  EXPECT_EQ(CRC_ProcessString((const unsigned char *)"x", -3), 0xFFFF);
  const unsigned char zero = 0;
  EXPECT_EQ(CRC_ProcessString(&zero, 1), 0xE1F0);
}

TEST_F(BotServicesTest, LogGoesThroughTheFileSystem) {
  // With the variable unset the open does nothing and prints nothing, so callers need not test
  // "log" themselves.
  EXPECT_EQ(comtest::CapturePrints([] { Log_Open("botlib.log"); }), "");  // "log" is 0
  EXPECT_FALSE(Log_IsOpen());

  LibVarSet("log", "1");
  EXPECT_EQ(comtest::CapturePrints([] { Log_Open(""); }), "openlog <filename>\n");
  EXPECT_EQ(comtest::CapturePrints([] { Log_Open("botlib.log"); }), "Opened log botlib.log\n");
  // A second open is refused while a log is open, and the first stays in use: the write that
  // follows lands in botlib.log.
  EXPECT_THAT(comtest::CapturePrints([] { Log_Open("other.log"); }),
              HasSubstr("log file botlib.log is already opened"));
  Log_Write("line %d\n", 1);
  // flushed at once, in the home game folder and not the working directory
  EXPECT_EQ(comtest::Install().ReadHome("botlib.log"), "line 1\n");
  EXPECT_NE(access("botlib.log", F_OK), 0);
  EXPECT_EQ(comtest::CapturePrints([] { Log_Close(); }), "Closed log botlib.log\n");
  // Closing when nothing is open is allowed and silent.
  EXPECT_EQ(comtest::CapturePrints([] { Log_Close(); }), "");

  // a second open starts the file over; names outside the game folders are refused
  comtest::CapturePrints([] { Log_Open("botlib.log"); });
  Log_Write("again\n");
  comtest::CapturePrints([] { Log_Close(); });
  EXPECT_EQ(comtest::Install().ReadHome("botlib.log"), "again\n");
  EXPECT_THAT(comtest::CapturePrints([] { Log_Open("../escape.log"); }),
              HasSubstr("can't open the log file ../escape.log"));
  EXPECT_FALSE(Log_IsOpen());
}

}  // namespace
