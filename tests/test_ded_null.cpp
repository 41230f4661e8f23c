// The shared engine code built as dedserver, in the test process: the
// dedicated start-up, the event loop without client, and the replacements of
// the absent client and sound functions.
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "dedicated/dedicated.h"
#include "interfaces/module_abi.h"
#include "server/server_public.h"
#include "support/com_engine.h"
#include "support/sv_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using comtest::CapturePrints;

// What the first run of the command buffer after start-up printed.
std::string firstCommands;

// All tests share one engine, started by the first SetUp and never restarted, so a cvar forced by
// one test keeps its value in the next unless the test puts it back.
class Dedicated : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool started;
    if (started) return;
    started = true;
    comtest::StartEngine();
    // Run here and not in the test that checks it: the buffer's first run happens once per
    // process, and any test may be the first, for example under a filter.
    firstCommands = CapturePrints(Cbuf_ExecutePending);
  }
  // A failed ASSERT can leave events queued; they must not reach the next test's event loop.
  void TearDown() override { comtest::ClearEvents(); }
};

// CollectCommand gets nothing but a name, so the result goes through this global, which has to be
// cleared before each walk.
std::set<std::string> commandNames;
void CollectCommand(const char *name) { commandNames.insert(name); }

TEST_F(Dedicated, StartsAsADedicatedServerWithItsWindowHidden) {
  ASSERT_TRUE(com_dedicatedBuild);
  cvar_t *dedicated = Cvar_FindVar("dedicated");
  ASSERT_NE(dedicated, nullptr);
  EXPECT_STREQ(dedicated->string, "2");
  EXPECT_TRUE(dedicated->flags & CVF_READONLY);
  // An ordinary set, unlike the Cvar_ForceSet used further down, must leave a read-only cvar
  // alone; what it prints is swallowed.
  CapturePrints([] { Cvar_Set2("dedicated", "0", 0); });
  EXPECT_STREQ(Cvar_StringValue("dedicated"), "2");
  EXPECT_STREQ(Cvar_StringValue("viewlog"), "0") << "the console window is hidden unless asked for";

  commandNames.clear();
  Cmd_ForEachName(CollectCommand);
  EXPECT_TRUE(commandNames.count("quit"));
  for (const char *name : {"bind", "unbind", "unbindall", "bindlist"}) EXPECT_FALSE(commandNames.count(name)) << name;
}

TEST_F(Dedicated, CommandsNobodyTakesAreIgnoredWithoutAMessage) {
  // The first-run preset: the script is missing, "vid_restart" has no handler.
  EXPECT_EQ(firstCommands, "couldn't exec preset_high.cfg\n");
  for (const char *line : {"bind x quit", "unbindall", "vid_restart", "no_such_command a b"}) {
    // The whole output is compared with an empty string, so even an "unknown command" line fails
    // the test.
    EXPECT_EQ(CapturePrints([&] { Cmd_ExecuteString(line); }), "") << line;
  }
}

TEST_F(Dedicated, InputEventsAndPacketsWithoutAServerAreDropped) {
  engineEvent_t ev = {};
  for (eventType_t type : {EVT_KEY, EVT_CHAR, EVT_MOUSE, EVT_JOYSTICK_AXIS}) {
    ev.type = type;
    ev.value = 13;
    ev.value2 = 1;
    comtest::QueueEvent(ev);
  }
  ASSERT_EQ(Cvar_IntegerValue("sv_running"), 0);
  const char packet[EVENT_ADDRESS_BYTES + 8] = {};
  ev = {};
  ev.type = EVT_PACKET;
  ev.payloadLength = (int)sizeof(packet);
  ev.payload = comtest::ZonePayload(packet, ev.payloadLength);
  comtest::QueueEvent(ev);
  // Queued last on purpose: its effect shows that the loop got past the input events and the
  // packet before it.
  comtest::QueueEvent(comtest::ConsoleEvent("set ded_after_input 1"));

  std::string out = CapturePrints([] {
    Com_EventLoop();
    Cbuf_ExecutePending();
  });
  EXPECT_EQ(out, "");
  EXPECT_STREQ(Cvar_StringValue("ded_after_input"), "1") << "the console line after them still runs";
}

TEST_F(Dedicated, ForeignCharactersInUserInfoWarnUntranslated) {
  Cvar_Get("ded_name", "a", CVF_USERINFO);
  // The literal is split because "c" is a hex digit: written as one piece, \x80c would be read as
  // a single escape.
  std::string out = CapturePrints([] { Cvar_Set2("ded_name", "b\x80" "c", 0); });
  EXPECT_EQ(out, "Foreign characters are not allowed in userinfo variables.\n"
                 "Using bc instead of b\x80" "c\n");
  EXPECT_STREQ(Cvar_StringValue("ded_name"), "bc");
}

TEST_F(Dedicated, SoundLengthIsADropError) {
  EXPECT_EQ(svtest::DropMessage([] { S_GetSoundLength(0); }), "null_snddma: S_GetSoundLength\n");

  // The same through the server game's system calls; registration gives 0.
  intptr_t args[VM_SYSCALL_WORDS] = {G_REGISTER_SOUND, 0, 1};
  EXPECT_EQ(SV_GameSystemCalls(args), 0);
  args[0] = G_SOUND_LENGTH;
  args[1] = 7;
  EXPECT_EQ(svtest::DropMessage([&] { SV_GameSystemCalls(args); }), "null_snddma: S_GetSoundLength\n");
}

TEST_F(Dedicated, AutoUpdateErrorIsFatal) {
  // EXPECT_EXIT runs the statement in a child process, so the exit with code 1 does not end this
  // one; the text is matched against the child's stderr.
  EXPECT_EXIT(Com_RaiseError(ERRK_AUTOUPDATE, "Server is full"), ::testing::ExitedWithCode(1), "Server is full");
}

TEST_F(Dedicated, DebugPolygonsAreADeveloperNoteOnly) {
  // Three points of three coordinates each, matching the count of 3 passed below.
  float points[9] = {};
  Cvar_ForceSet("developer", "1");
  EXPECT_EQ(CapturePrints([&] { BotImport_DrawPolygon(1, 3, points); }), "BotImport_DrawPolygon stub\n");
  Cvar_ForceSet("developer", "0");
  EXPECT_EQ(CapturePrints([&] { BotImport_DrawPolygon(1, 3, points); }), "");
}

TEST_F(Dedicated, ForcingDedicatedToZeroRunsOnlyTheClientStubStartUp) {
  // The cvar must be missing first, or finding it below would not show that the frame created it.
  // For the same reason this test passes once per process.
  ASSERT_EQ(Cvar_FindVar("cl_shownet"), nullptr);
  Cvar_ForceSet("dedicated", "0");
  CapturePrints([] { Com_RunFrame(); });
  cvar_t *shownet = Cvar_FindVar("cl_shownet");
  cvar_t *language = Cvar_FindVar("cl_language");
  ASSERT_NE(shownet, nullptr);
  ASSERT_NE(language, nullptr);
  EXPECT_STREQ(shownet->string, "0");
  EXPECT_TRUE(shownet->flags & CVF_TEMP);
  EXPECT_STREQ(language->string, "0");
  EXPECT_TRUE(language->flags & CVF_ARCHIVE);

  // Other tests expect "2", and a frame has to run for the change to be taken up.
  Cvar_ForceSet("dedicated", "2");
  CapturePrints([] { Com_RunFrame(); });
  EXPECT_EQ(Cvar_IntegerValue("dedicated"), 2);
}

}  // namespace
