// The event loop and the journal: dispatch, bad payloads, the pushed queue,
// simulated packet loss, recording and replaying events; frame time and the
// idle watchdog.
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/msg.h"
#include "core/net.h"
#include "support/com_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each test feeds hand-made events, loopback packets or journal bytes into the engine and looks at
// what comes out at the far end. Packets leave through a sink that fills `packets`. Console lines
// go through the command buffer to a test command that fills `consoleLines`, so those tests must
// call Cbuf_ExecutePending after Com_EventLoop before they look. Both vectors are shared by the
// tests and emptied before each one. The journal tests also read events directly with
// Com_ReadEvent, and the frame time tests drive the test clock by hand.
struct Packet {
  netsrc_t to;
  std::string data;
};
std::vector<Packet> packets;
// The bytes are copied because the record has to outlive the call. The length comes from cursize
// and not from a terminator, so a packet with zero bytes in it is kept whole.
void RecordPacket(netsrc_t to, netadr_t, msg_t *msg) {
  packets.push_back({to, std::string((const char *)msg->data, (size_t)msg->cursize)});
}

std::vector<std::string> consoleLines;
void RecordLine_f(void) { consoleLines.push_back(Cmd_ArgsJoined()); }

class EventLoop : public ::testing::Test {
 protected:
  // Journal and FrameTime inherit this, so it runs once for each of the three suites, and
  // StartEngine and the command registration are repeated within one process.
  static void SetUpTestSuite() {
    comtest::StartEngine();
    Cmd_AddCommand("record_line", RecordLine_f);
  }
  void SetUp() override {
    comtest::ClearEvents();
    packets.clear();
    consoleLines.clear();
    Com_SetPacketSink(RecordPacket);
  }
  // The sink and the drop simulation are global engine state. A drop rate left at 1 would make
  // later packet tests see nothing.
  void TearDown() override {
    Com_SetPacketSink(nullptr);
    Cvar_ForceSet("com_dropsim", "0");
  }
};

// Builds a packet event whose payload is payloadLength copies of 'p'. The length counts the 20
// bytes that stand before the message data, so a length of 30 carries 10 bytes of data. The
// payload is a zone block, and whoever takes the event has to free it.
engineEvent_t PacketEvent(int payloadLength) {
  engineEvent_t ev = {};
  ev.time = comtest::Now();
  ev.type = EVT_PACKET;
  ev.payloadLength = payloadLength;
  std::string bytes((size_t)payloadLength, 'p');
  ev.payload = comtest::ZonePayload(bytes.data(), payloadLength);
  return ev;
}

// The limits are tried on both sides: 19 bytes are too few for the leading 20, exactly 20 is a
// valid packet with no data, 20 + 32768 is the largest accepted, and one byte more is refused. A
// refused packet prints the same "oversize" line whether it is too short or too long.
TEST_F(EventLoop, PacketPayloadsAreBoundsChecked) {
  struct Case {
    int payloadLength;
    bool dispatched;
  } cases[] = {{19, false}, {20, true}, {21, true}, {20 + 32768, true}, {20 + 32769, false}};
  for (const Case &c : cases) {
    packets.clear();
    comtest::QueueEvent(PacketEvent(c.payloadLength));
    std::string out = comtest::CapturePrints([] { Com_EventLoop(); });
    if (c.dispatched) {
      ASSERT_EQ(packets.size(), 1u) << c.payloadLength;
      EXPECT_EQ(packets[0].to, NS_CLIENT) << "no server runs";
      EXPECT_EQ(packets[0].data.size(), (size_t)(c.payloadLength - 20));
      EXPECT_EQ(out, "");
    } else {
      EXPECT_TRUE(packets.empty()) << c.payloadLength;
      EXPECT_EQ(out, "Com_EventLoop: oversize packet\n");
    }
  }
}

// With the drop rate at 1 an ordinary packet event would be lost, so whatever arrives here shows
// that loopback traffic bypasses the simulation.
TEST_F(EventLoop, LoopbackQueuesAreDrainedClientFirstAndNeverDropped) {
  Cvar_ForceSet("com_dropsim", "1");
  netadr_t loop = {};
  loop.type = NA_LOOPBACK;
  NET_SendPacket(NS_CLIENT, 3, "c2s", loop);  // to the server's queue
  NET_SendPacket(NS_SERVER, 3, "s2c", loop);  // to the client's queue
  Com_EventLoop();
  ASSERT_EQ(packets.size(), 1u) << "no server runs: its packets are discarded";
  EXPECT_EQ(packets[0].to, NS_CLIENT);
  EXPECT_EQ(packets[0].data, "s2c");

  // The second half also proves that the first "c2s" was thrown away and not left waiting: had it
  // stayed in the server's queue, three packets would arrive here and not two. The send order is
  // client first as well, yet "s2c" comes out first, so the order is that of the queues and not of
  // the sends.
  packets.clear();
  Cvar_ForceSet("sv_running", "1");
  NET_SendPacket(NS_CLIENT, 3, "c2s", loop);
  NET_SendPacket(NS_SERVER, 3, "s2c", loop);
  Com_EventLoop();
  Cvar_ForceSet("sv_running", "0");
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].to, NS_CLIENT);
  EXPECT_EQ(packets[1].to, NS_SERVER);
  EXPECT_EQ(packets[1].data, "c2s");
}

TEST_F(EventLoop, ConsoleLinesReachTheCommandBufferWithinTheirPayload) {
  comtest::QueueEvent(comtest::ConsoleEvent("record_line one"));
  // Not terminated within its length: only the bytes of the payload count.
  engineEvent_t raw = {};
  raw.type = EVT_CONSOLE;
  // "record_line two" is exactly 15 characters, so the four X that follow lie outside the payload.
  // Reading up to a terminator would run past the block or record a wrong word.
  raw.payloadLength = 15;
  raw.payload = comtest::ZonePayload("record_line twoXXXX", 15);
  comtest::QueueEvent(raw);
  // A console event with a null payload and length 0 must be passed over: it adds no line and does
  // not stop the loop.
  engineEvent_t empty = {};
  empty.type = EVT_CONSOLE;
  comtest::QueueEvent(empty);
  Com_EventLoop();
  Cbuf_ExecutePending();
  EXPECT_EQ(consoleLines, (std::vector<std::string>{"one", "two"}));
}

TEST_F(EventLoop, DropSimulationOneDropsEveryPacket) {
  Cvar_ForceSet("com_dropsim", "1");
  for (int i = 0; i < 20; i++) comtest::QueueEvent(PacketEvent(30));
  Com_EventLoop();
  EXPECT_TRUE(packets.empty());
}

// Two events more than fit are pushed. The first overflow, at i == MAX_PUSHED_EVENTS, warns, and
// the next stays silent because it belongs to the same run. Numbers 0 and 1 are the ones
// overwritten, so the lines that remain run from 2 to MAX_PUSHED_EVENTS + 1.
TEST_F(EventLoop, PushedQueueOverflowDropsTheOldestAndWarnsOnce) {
  for (int i = 0; i < MAX_PUSHED_EVENTS + 2; i++) {
    engineEvent_t ev = comtest::ConsoleEvent("record_line " + std::to_string(i));
    std::string out = comtest::CapturePrints([&] { Com_PushEvent(&ev); });
    EXPECT_EQ(out, i == MAX_PUSHED_EVENTS ? "WARNING: Com_PushEvent overflow\n" : "") << i;
  }
  Com_EventLoop();
  Cbuf_ExecutePending();
  ASSERT_EQ(consoleLines.size(), (size_t)MAX_PUSHED_EVENTS);
  EXPECT_EQ(consoleLines.front(), "2");
  EXPECT_EQ(consoleLines.back(), std::to_string(MAX_PUSHED_EVENTS + 1));
}

// A flood overflows the queue in many short runs: their warnings are held
// to one a second, and the next one printed counts those left out.
TEST_F(EventLoop, OverflowWarningsAtMostOneASecond) {
  // Starts from an empty pushed queue, so that the first run overflows after exactly
  // MAX_PUSHED_EVENTS pushes.
  Com_ClearPushedEvents();
  const struct {
    int now;
    const char *printed;
  } runs[] = {
      {10000, "WARNING: Com_PushEvent overflow\n"},
      {10500, ""},
      {10999, ""},
      {11000, "WARNING: Com_PushEvent overflow (2 more left out)\n"},
      {11200, ""},
      {15000, "WARNING: Com_PushEvent overflow (1 more left out)\n"},
      {16000, "WARNING: Com_PushEvent overflow\n"},
  };
  // Each run pushes three events too many but counts as one warning. The runs at 10500 and 10999
  // fall within a second of the print at 10000 and are held back, so the one at 11000, exactly
  // 1000 ms later, prints and reports 2. The run at 11200 is held and reported at 15000. By 16000
  // nothing is outstanding, so the plain text returns.
  for (const auto &run : runs) {
    comtest::SetNow(run.now);
    std::string out = comtest::CapturePrints([] {
      for (int i = 0; i < MAX_PUSHED_EVENTS + 3; i++) {
        engineEvent_t ev = comtest::ConsoleEvent("record_line x");
        Com_PushEvent(&ev);
      }
    });
    EXPECT_EQ(out, run.printed) << run.now;
    Com_EventLoop();  // empties the queue: the run ends
    Cbuf_ExecutePending();
  }
}

// Reading the clock takes events off the system queue to find the time. The console event met on
// the way has to be put aside for the next Com_EventLoop, or the typed command would be lost.
TEST_F(EventLoop, ClockMsKeepsTheEventsItPassesForTheLoop) {
  comtest::QueueEvent(comtest::ConsoleEvent("record_line kept"));
  int t = Com_ClockMs();
  EXPECT_EQ(t, comtest::Now() - 1);
  EXPECT_TRUE(consoleLines.empty());
  Com_EventLoop();
  Cbuf_ExecutePending();
  EXPECT_EQ(consoleLines, (std::vector<std::string>{"kept"}));
}

TEST_F(EventLoop, BadEventTypeIsFatal) {
  engineEvent_t ev = {};
  ev.type = 7;
  comtest::QueueEvent(ev);
  // EXPECT_EXIT runs the loop in a child process, so the exit does not end the test program.
  EXPECT_EXIT(Com_EventLoop(), ::testing::ExitedWithCode(1), "Com_EventLoop: bad event type 7");
}

// ------------------------------------------------------------- journal

struct SeenEvent {
  int time, type, value, value2;
  std::string payload;
  bool operator==(const SeenEvent &o) const {
    return time == o.time && type == o.type && value == o.value && value2 == o.value2 && payload == o.payload;
  }
};

// Turns an event into a value that can be compared after its payload is gone. It takes over the
// payload and frees it, so the caller must not use the event's pointer afterwards. A null payload
// becomes an empty string, and a console line keeps its final zero byte.
SeenEvent Take(engineEvent_t ev) {
  SeenEvent s{ev.time, ev.type, ev.value, ev.value2, std::string()};
  if (ev.payload) {
    s.payload.assign((const char *)ev.payload, (size_t)ev.payloadLength);
    Z_Free(ev.payload);
  }
  return s;
}

// Mode "1" records, "2" replays and "0" only closes. Both files are closed before the new mode is
// set, so a replay starts at the beginning of a complete recording. The data file is closed here
// separately and its handle zeroed, so a second call does not close it twice.
void ReopenJournal(const char *mode) {
  Com_CloseJournal();
  if (com_journalDataFile) FS_FCloseFile(com_journalDataFile);
  com_journalDataFile = 0;
  Cvar_ForceSet("journal", mode);
  if (mode[0] != '0') Com_OpenJournal();
}

class Journal : public EventLoop {
 protected:
  // The journal is closed before the shared clean-up. Left in replay mode, it would feed recorded
  // events to the tests that follow.
  void TearDown() override {
    ReopenJournal("0");
    EventLoop::TearDown();
  }
};

TEST_F(Journal, ReplayGivesBackTheRecordedEventsInOrder) {
  ReopenJournal("1");
  ASSERT_NE(com_journalFile, 0);
  engineEvent_t key = {};
  key.time = 5;
  key.type = EVT_KEY;
  key.value = 'a';
  key.value2 = 1;
  engineEvent_t mouse = {};
  mouse.time = 6;
  mouse.type = EVT_MOUSE;
  mouse.value = -3;
  mouse.value2 = 9;
  comtest::QueueEvent(key);
  comtest::QueueEvent(comtest::ConsoleEvent("map rooms"));
  comtest::QueueEvent(mouse);
  comtest::QueueEvent(PacketEvent(25));

  std::vector<SeenEvent> recorded;
  // Four events are queued but five are read. The fifth is the empty event that marks a drained
  // queue, and it is journaled like the others: the replay has to give it back with the same time.
  for (int i = 0; i < 5; i++) recorded.push_back(Take(Com_ReadEvent()));
  EXPECT_EQ(recorded[4].type, EVT_NONE);

  ReopenJournal("2");
  ASSERT_NE(com_journalFile, 0);
  std::vector<SeenEvent> replayed;
  for (int i = 0; i < 5; i++) replayed.push_back(Take(Com_ReadEvent()));
  EXPECT_EQ(replayed, recorded);
  // The length of 10 is the nine characters of "map rooms" plus the terminator, which the journal
  // must keep too.
  EXPECT_EQ(replayed[1].payload, std::string("map rooms", 10));
}

TEST_F(Journal, RecordedRunDispatchesTheSameCommandsOnReplay) {
  ReopenJournal("1");
  comtest::QueueEvent(comtest::ConsoleEvent("record_line first"));
  comtest::QueueEvent(comtest::ConsoleEvent("record_line second"));
  Com_EventLoop();
  Cbuf_ExecutePending();
  std::vector<std::string> live = consoleLines;

  // Nothing is queued for the second pass, so the lines that appear can only come from the
  // journal.
  ReopenJournal("2");
  consoleLines.clear();
  Com_EventLoop();
  Cbuf_ExecutePending();
  EXPECT_EQ(consoleLines, live);
  EXPECT_EQ(live, (std::vector<std::string>{"first", "second"}));
}

TEST_F(Journal, OpeningFailureSwitchesJournalingOff) {
  // Earlier tests may have left a plain file under this name, and a folder cannot be made while it
  // is there. The folder is removed again at the end, or later journal tests could not open their
  // data file.
  std::filesystem::remove(comtest::Install().HomePath("journaldata.dat"));
  comtest::Install().WriteHome("journaldata.dat/blocker", "");  // a folder where the file goes
  std::string out = comtest::CapturePrints([] { ReopenJournal("1"); });
  EXPECT_NE(out.find("Couldn't open journal files\n"), std::string::npos) << out;
  EXPECT_EQ(Cvar_IntegerValue("journal"), 0);
  EXPECT_EQ(com_journalFile, 0);
  std::filesystem::remove_all(comtest::Install().HomePath("journaldata.dat"));
}

void WriteJournal(const std::string &bytes) {
  comtest::Install().WriteHome("journal.dat", bytes);
  comtest::Install().WriteHome("journaldata.dat", "");
}

// Builds the 32 bytes of one journaled event by hand: the type at offset 4 and the payload length
// at offset 16, both little-endian, with the rest zero. Only the low byte of the type is written,
// which is enough for the small values used here. Payload bytes are appended by the caller.
std::string Record(int type, int payloadLength) {
  std::string r(32, '\0');
  r[4] = (char)type;
  memcpy(&r[16], &payloadLength, 4);
  return r;
}

// The first two cases end too early: 20 bytes of a 32-byte record, then 3 bytes of a promised 10.
// The other two carry lengths, -5 and 0x7fffffff, that have to be refused before they are used as
// a size. All must end in the same message.
TEST_F(Journal, TruncatedOrCorruptJournalIsAClearFatalError) {
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"short record", std::string(20, '\0')},
      {"short payload", Record(EVT_CONSOLE, 10) + "abc"},
      {"negative payload length", Record(EVT_CONSOLE, -5)},
      {"huge payload length", Record(EVT_PACKET, 0x7fffffff)},
  };
  for (const Case &c : cases) {
    WriteJournal(c.bytes);
    ReopenJournal("2");
    EXPECT_EXIT(Com_ReadEvent(), ::testing::ExitedWithCode(1), "Error reading from journal file") << c.name;
  }
}

// ------------------------------------------------------------ frame time

class FrameTime : public EventLoop {
 protected:
  void TearDown() override {
    Cvar_ForceSet("fixedtime", "0");
    Cvar_ForceSet("timescale", "1");
    Cvar_ForceSet("sv_running", "0");
    Cvar_ForceSet("dedicated", "0");
    // Setting the cvar marks it as modified. The mark is cleared by hand so that a later frame
    // does not take the test's switch for a pending change of mode.
    com_dedicated->modified = 0;
    Cvar_ForceSet("com_watchdog_cmd", "");
    EventLoop::TearDown();
  }
};

// A fixed time replaces the real one, so 250 becomes 16. Scaling 1 ms by 0.5 gives less than a
// millisecond and is raised to 1, while a real time of 0 stays 0. A local server limits the frame
// to 200 ms, so 900 becomes 200; with no server the limit is 5000. A dedicated server keeps 600
// but warns of a hitch, and 500 is still quiet.
TEST_F(FrameTime, FixedTimeTimescaleAndClamps) {
  struct Case {
    const char *fixedtime, *timescale, *sv_running, *dedicated;
    int real, expected;
    bool hitch;
  } cases[] = {
      {"16", "1", "0", "0", 250, 16, false},
      {"0", "0", "0", "0", 50, 50, false},  // timescale 0 does not scale
      {"0", "0", "0", "0", 0, 0, false},
      {"0", "0.5", "0", "0", 1, 1, false},
      {"0", "2", "0", "0", 30, 60, false},
      {"0", "1e10", "0", "0", 50, 5000, false},  // saturates, then the clamp
      {"0", "1", "1", "0", 900, 200, false},
      {"0", "1", "0", "0", 900, 900, false},
      {"0", "1", "0", "0", 9000, 5000, false},
      {"0", "1", "1", "1", 600, 600, true},
      {"0", "1", "1", "1", 500, 500, false},
      {"0", "1", "0", "1", 700000, 5000, false},
  };
  for (const Case &c : cases) {
    Cvar_ForceSet("fixedtime", c.fixedtime);
    Cvar_ForceSet("timescale", c.timescale);
    Cvar_ForceSet("sv_running", c.sv_running);
    Cvar_ForceSet("dedicated", c.dedicated);
    int msec = 0;
    std::string out = comtest::CapturePrints([&] { msec = Com_ModifyMsec(c.real); });
    EXPECT_EQ(msec, c.expected) << "real " << c.real << " timescale " << c.timescale;
    EXPECT_EQ(out.find("Hitch warning: ") != std::string::npos, c.hitch) << out;
  }
}

TEST_F(FrameTime, IdleDedicatedServerWatchdog) {
  Cvar_ForceSet("dedicated", "1");
  com_dedicated->modified = 0;
  Cvar_ForceSet("com_watchdog", "10");
  Cvar_ForceSet("com_watchdog_cmd", "set watchdog_fired 1");
  // A large clock step lets a few frames cover the ten seconds of the watchdog. The loop stops as
  // soon as the command has run, and a watchdog_fired that does not exist yet reads as 0.
  comtest::SetStep(500);
  std::string out;
  for (int i = 0; i < 30 && !Cvar_IntegerValue("watchdog_fired"); i++) {
    out += comtest::CapturePrints([] { Com_RunFrame(); });
  }
  // The step is put back before the assertions, because a failing ASSERT leaves the test at once
  // and the large step would stay on.
  comtest::SetStep(1);
  size_t warn = out.find("WARNING: watchdog will trigger in 4 seconds\n");
  size_t fire = out.find("Idle Server with no map - triggering watchdog\n");
  ASSERT_NE(warn, std::string::npos) << out;
  ASSERT_NE(fire, std::string::npos) << out;
  EXPECT_LT(warn, fire);
  EXPECT_EQ(Cvar_IntegerValue("watchdog_fired"), 1);
  Cvar_ForceSet("com_watchdog", "60");
}

// 3000000 seconds are 3000000000 ms. In a signed 32-bit number that wraps to -1294967296, a limit
// any idle time has already passed, so the watchdog would fire in the first frames.
TEST_F(FrameTime, WatchdogOfManyDaysDoesNotFireAtOnce) {
  Cvar_ForceSet("dedicated", "1");
  com_dedicated->modified = 0;
  Cvar_ForceSet("com_watchdog", "3000000");  // seconds times 1000 is past 2^31
  Cvar_ForceSet("com_watchdog_cmd", "set watchdog_fired 1");
  // The previous test leaves this at 1, so it has to be cleared for the last check to mean
  // anything.
  Cvar_ForceSet("watchdog_fired", "0");
  comtest::SetStep(500);
  std::string out;
  for (int i = 0; i < 10; i++) out += comtest::CapturePrints([] { Com_RunFrame(); });
  comtest::SetStep(1);
  EXPECT_EQ(out.find("watchdog"), std::string::npos) << out;
  EXPECT_EQ(Cvar_IntegerValue("watchdog_fired"), 0);
  Cvar_ForceSet("com_watchdog", "60");
}

}  // namespace
