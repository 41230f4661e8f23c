// The bot library's entry and library-level operations, driven through the
// export table the server bound: the version check, setup and shutdown, the
// refusals before setup, library variables, entity numbers and the report of
// sources left open.
#include "botlib/bl_precomp.h"
#include "server/server.h"
#include "support/aas_support.h"
#include "support/bl_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace std::string_literals;

using ::testing::HasSubstr;

namespace {

// Every call passes a full block of 15 argument words, so a slot that reads past the first three
// finds zeros there.
intptr_t Slot(int slot, intptr_t a0 = 0, intptr_t a1 = 0, intptr_t a2 = 0) {
  intptr_t args[15] = {a0, a1, a2};
  return botlib_export->slot[slot](args);
}
intptr_t W(const void *p) { return reinterpret_cast<intptr_t>(p); }

class BotInterfaceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bltest::Boot();
    bltest::WriteSetupBotFiles();
  }
  // Leaves the library shut down for the next test, as RefusedBeforeSetup needs. Where it is not
  // set up at this point, the capture swallows the refusal.
  void TearDown() override {
    comtest::CapturePrints([] { Slot(BOTLIB_SLOT_SHUTDOWN); });
  }
};

TEST_F(BotInterfaceTest, EntryChecksTheVersion) {
  botlib_import_t import;
  SV_BotFillImport(&import);
  botlib_export_t *bound = botlib_export;
  ASSERT_NE(bound, nullptr);
  // A wrong version yields null and one error line but does not disturb the binding: the calls
  // below still return the table bound at the start.
  std::string printed = comtest::CapturePrints([&] { EXPECT_EQ(GetBotLibAPI(1, &import), nullptr); });
  EXPECT_EQ(printed, "^1Error: Mismatched BOTLIB_API_VERSION: expected 2, got 1\n");
  EXPECT_EQ(GetBotLibAPI(2, &import), bound);
  EXPECT_EQ(GetBotLibAPI(2, &import), bound);
  for (int slot = 0; slot < BOTLIB_EXPORT_SLOTS; slot++) EXPECT_NE(bound->slot[slot], nullptr) << slot;
  EXPECT_EQ(Slot(21), 0);  // reserved
}

TEST_F(BotInterfaceTest, RefusedBeforeSetup) {
  struct {
    int slot;
    const char *name;
  } cases[] = {{BOTLIB_SLOT_START_FRAME, "BotStartFrame"},
               {BOTLIB_SLOT_LOAD_MAP, "BotLoadMap"},
               {BOTLIB_SLOT_UPDATE_ENTITY, "BotUpdateEntity"},
               {BOTLIB_SLOT_SHUTDOWN, "BotLibShutdown"}};
  for (const auto &c : cases) {
    // All arguments are zero, yet the answer is the setup error with code 1, so that check comes
    // ahead of any on map name or entity.
    std::string printed = comtest::CapturePrints([&] { EXPECT_EQ(Slot(c.slot), 1) << c.name; });
    EXPECT_EQ(printed, std::string("^1Error: ") + c.name + ": bot library used before being setup\n");
  }
}

TEST_F(BotInterfaceTest, SetupAndShutdown) {
  std::string printed = comtest::CapturePrints([] { EXPECT_EQ(Slot(BOTLIB_SLOT_SETUP, 0), 0); });
  EXPECT_EQ(printed,
            "------- BotLib Initialization -------\nloaded weapons.c\nloaded items.c\nloaded syn.c\n"
            "loaded rnd.c\nloaded match.c\nloaded rchat.c\nno rchats\n");
  float time = 1.5f;
  int32_t bits;
  // The time crosses the table as its float bits, 0x3FC00000 for 1.5f; a plain conversion to an
  // integer would pass 1.
  memcpy(&bits, &time, 4);
  EXPECT_EQ(Slot(BOTLIB_SLOT_START_FRAME, (uint32_t)bits), 0);
  // A map without an area file gives code 6 despite the Fatal text, and the library stays set up:
  // the next load succeeds.
  printed = comtest::CapturePrints([] { EXPECT_EQ(Slot(BOTLIB_SLOT_LOAD_MAP, W("none")), 6); });
  EXPECT_EQ(printed,
            "------------ Map Loading ------------\ntrying to load maps/none.aas\n"
            "^1Fatal: can't open maps/none.aas\n");
  const std::vector<uint8_t> aas = AW_Build(aastest::SampleAreas());
  bltest::WriteFile("maps/svtest.aas", std::string(aas.begin(), aas.end()));
  printed = comtest::CapturePrints([] { EXPECT_EQ(Slot(BOTLIB_SLOT_LOAD_MAP, W("svtest")), 0); });
  EXPECT_EQ(printed,
            "------------ Map Loading ------------\ntrying to load maps/svtest.aas\n"
            "loaded maps/svtest.aas\nfound 0 level items\n-------------------------------------\n");
  EXPECT_EQ(comtest::CapturePrints([] { EXPECT_EQ(Slot(BOTLIB_SLOT_LOAD_MAP, 0), 0); }), "");

  // a second setup repeats its steps
  comtest::CapturePrints([] { EXPECT_EQ(Slot(BOTLIB_SLOT_SETUP, 1), 0); });
  // Setups are not counted. One shutdown ends both, so the next is refused with 1.
  EXPECT_EQ(Slot(BOTLIB_SLOT_SHUTDOWN), 0);
  printed = comtest::CapturePrints([] { EXPECT_EQ(Slot(BOTLIB_SLOT_SHUTDOWN), 1); });
  EXPECT_THAT(printed, HasSubstr("BotLibShutdown: bot library used before being setup"));
}

TEST_F(BotInterfaceTest, EntityNumbersFollowMaxEntities) {
  // Set ahead of setup, the variable gives the limit in the message below: 1024 entities are
  // numbered 0 to 1023. Both 1024 and -1 give code 4, while 1023 passes the range check and fails
  // later with 5.
  Slot(BOTLIB_SLOT_VAR_SET, W("maxentities"), W("1024"));
  comtest::CapturePrints([] { Slot(BOTLIB_SLOT_SETUP, 0); });
  std::string printed = comtest::CapturePrints([] { EXPECT_EQ(Slot(BOTLIB_SLOT_UPDATE_ENTITY, 1024), 4); });
  EXPECT_EQ(printed, "^1Error: BotUpdateEntity: invalid entity number 1024, [0, 1023]\n");
  EXPECT_EQ(comtest::CapturePrints([] { EXPECT_EQ(Slot(BOTLIB_SLOT_UPDATE_ENTITY, (intptr_t)-1), 4); }).empty(), false);
  printed = comtest::CapturePrints([] { EXPECT_EQ(Slot(BOTLIB_SLOT_UPDATE_ENTITY, 1023), 5); });
  EXPECT_EQ(printed, "AAS_UpdateEntity: not loaded\n");  // no area file yet
}

TEST_F(BotInterfaceTest, VariablesWorkBeforeSetupAndBuffersStayInside) {
  EXPECT_EQ(Slot(BOTLIB_SLOT_VAR_SET, W("bot_x"), W("hello")), 0);
  char buf[8];
  memset(buf, 'z', sizeof(buf));
  // Name lookup ignores case. Size 4 counts the terminator, so hello is cut to hel plus a NUL in
  // buf[2] to buf[5], and the z bytes on both sides must survive.
  EXPECT_EQ(Slot(BOTLIB_SLOT_VAR_GET, W("BOT_X"), W(buf + 2), 4), 0);
  EXPECT_EQ(std::string(buf, 8), "zzhel\0zz"s);
  Slot(BOTLIB_SLOT_VAR_GET, W("bot_x"), W(buf + 2), 1);
  EXPECT_EQ(buf[2], 0);
  memset(buf, 'z', sizeof(buf));
  // A size of zero or less leaves no room even for a terminator, so nothing may be written.
  for (intptr_t size : {0, -1, -100}) Slot(BOTLIB_SLOT_VAR_GET, W("bot_x"), W(buf + 4), size);
  EXPECT_EQ(std::string(buf, 8), "zzzzzzzz");
  Slot(BOTLIB_SLOT_VAR_GET, W("absent"), W(buf), 8);
  EXPECT_STREQ(buf, "");
}

TEST_F(BotInterfaceTest, SetupReleasesEarlierDefinesAndShutdownReportsOpenSources) {
  bltest::WriteFile("iface.txt", "DEF");
  // Had this define outlived the setup, the token read below would be 1 instead of DEF.
  EXPECT_EQ(Slot(BOTLIB_SLOT_PC_ADD_GLOBAL_DEFINE, W("DEF 1")), 1);
  comtest::CapturePrints([] { Slot(BOTLIB_SLOT_SETUP, 0); });
  int handle = (int)Slot(BOTLIB_SLOT_PC_LOAD_SOURCE, W("iface.txt"));
  ASSERT_GT(handle, 0);
  PCToken token;
  EXPECT_EQ(Slot(BOTLIB_SLOT_PC_READ_TOKEN, handle, W(&token)), 1);
  EXPECT_STREQ(token.string, "DEF");  // the define went with the setup
  // The source is still open here, so shutdown reports it by name. Its handle stays valid
  // afterwards: freeing it returns 1.
  std::string printed = comtest::CapturePrints([] { Slot(BOTLIB_SLOT_SHUTDOWN); });
  EXPECT_THAT(printed, HasSubstr("^1Error: file iface.txt still open in precompiler\n"));
  EXPECT_EQ(Slot(BOTLIB_SLOT_PC_FREE_SOURCE, handle), 1);
}

}  // namespace
