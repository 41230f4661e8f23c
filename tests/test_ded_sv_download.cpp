// In-band downloads and the HTTP redirect, driven through the client
// commands and the download writer of a server running the sample map.
#include "support/com_engine.h"
#include "support/sv_content.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/fs_local.h"
#include "core/msg.h"
#include "core/netchan.h"
#include "core/strings.h"
#include "server/server.h"
#include "server/sv_net_local.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The size is also passed as the second argument, so a size stands for one fixed content and a
// test can rebuild the expected bytes instead of keeping them.
std::string ModBytes(size_t size) { return svcontent::Pk3OfSize(size, (unsigned)size); }

// One byte below, at and above the block size of 2048, and a file longer than the window of eight
// blocks: 20000 bytes are nine full blocks and one of 1568.
const size_t kModSizes[] = {2047, 2048, 2049, 20000};

std::string ModName(size_t size) { return "qzmain/zmod" + std::to_string(size) + ".pk3"; }

// Writes every archive before the engine starts, since a download is granted just for archives the
// server has loaded. The flag is set first, so a failed start is not tried again.
void StartServer() {
  static bool started = false;
  if (started) return;
  started = true;
  TempInstall &inst = comtest::Install();
  std::string game = inst.Base() + "/qzmain";
  svcontent::InstallSample(game);
  for (size_t size : kModSizes)
    svcontent::WriteFile(inst.Base() + "/" + ModName(size), ModBytes(size));
  // ReadErrorEndsWithTheNotAvailableForm cuts this one short on disk, so it is kept apart from the
  // archives the other tests compare byte by byte.
  svcontent::WriteFile(game + "/zshrink.pk3", ModBytes(20000));
  // A loaded archive whose copy in the home folder, opened first, is empty.
  svcontent::WriteFile(game + "/zempty.pk3", ModBytes(3000));
  svcontent::WriteFile(inst.Home() + "/qzmain/zempty.pk3", "");
  comtest::StartEngine("+set dedicated 1 +set sv_pure 0 +set developer 0");
  Cmd_ExecuteString("map rooms");
  ASSERT_EQ(Cvar_IntegerValue("sv_running"), 1);
}

// One svc_download record as Write parses it. Block number -1 makes it a redirect, block 0 with
// file size -1 a refusal, and anything else is data.
struct DlRecord {
  enum Kind { DATA, UNAVAILABLE, REDIRECT } kind = DATA;
  int block = 0;
  // The start value must differ from -1: blocks after the first carry no size, and Write would
  // otherwise take them for refusals.
  int fileSize = -2;  // block 0 only
  std::string data;   // block bytes
  std::string text;   // reason or URL
  // Sent with a redirect: 0 for a plain one, 1 when sv_wwwDlDisconnected is set, 2 for the
  // fallback address.
  int flags = 0;
};

// Counts the slots in use, from 1 because handle 0 means "no file". Tests compare the count before
// and after a download to find a handle left open.
int OpenHandles() {
  int n = 0;
  for (int i = 1; i < MAX_FILE_HANDLES; i++)
    if (fsh[i].o || fsh[i].archive || fsh[i].reader) n++;
  return n;
}

// Drives client slot 0 directly: Command hands in what a client would send, Write collects what
// the server would put in its next message, and svs.time moves only when a test moves it. No
// connection is involved, so every step is repeatable.
class Download : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartServer(); }

  // All download cvars are set anew because tests change them and a failed ASSERT leaves them
  // changed.
  void SetUp() override {
    Cvar_ForceSet("sv_allowDownload", "1");
    Cvar_ForceSet("sv_pure", "0");
    Cvar_ForceSet("sv_wwwDownload", "0");
    Cvar_ForceSet("sv_wwwBaseURL", "");
    Cvar_ForceSet("sv_wwwFallbackURL", "");
    Cvar_ForceSet("sv_wwwDlDisconnected", "0");
    Cvar_ForceSet("sv_dl_maxRate", "42000");
    svs.time = 100000;
    cl = Reset(25000, 50);
  }
  void TearDown() override { SV_ReleaseClientResources(cl); }

  // Slot 0 as an active loopback client.
  client_t *Reset(int rate, int snapshotMsec) {
    client_t *c = &svs.clients[0];
    // Has to come before the memset, which would wipe the file handle and block pointers of the
    // previous download without closing or freeing them.
    SV_ReleaseClientResources(c);
    memset(c, 0, sizeof(*c));
    netadr_t adr = {};
    adr.type = NA_LOOPBACK;
    Netchan_Setup(NS_SERVER, &c->netchan, adr, 1);
    // An empty queue has its end pointer at the slot's own start field; the memset has just made
    // it null.
    c->netchan_end_queue = &c->netchan_start_queue;
    c->state = CS_ACTIVE;
    Xs_strncpyz(c->name, "tester", sizeof(c->name));
    Xs_strncpyz(c->userinfo, "\\name\\tester", sizeof(c->userinfo));
    c->rate = rate;
    c->snapshotMsec = snapshotMsec;
    c->gamestateMessageNum = -1;
    c->deltaMessage = -1;
    return c;
  }

  void Command(const std::string &text) { SV_DispatchClientCommand(cl, text.c_str(), 1, 0); }

  // One message's download part, parsed.
  std::vector<DlRecord> Write() {
    static byte buffer[MAX_MSGLEN];
    msg_t msg;
    // Writing and reading must use the same out-of-band form, which is byte-aligned; in it
    // readcount steps through whole bytes until it meets cursize.
    MSG_InitOOB(&msg, buffer, sizeof(buffer));
    SV_WriteDownloadBlocks(cl, &msg);
    EXPECT_FALSE(msg.overflowed);
    MSG_BeginReadingOOB(&msg);
    std::vector<DlRecord> out;
    // A message may hold several records back to back, or none, in which case the result is empty:
    // the server had nothing to send.
    while (msg.readcount < msg.cursize) {
      EXPECT_EQ(MSG_ReadByte(&msg), svc_download);
      DlRecord r;
      r.block = MSG_ReadShort(&msg);
      if (r.block == -1) {
        r.kind = DlRecord::REDIRECT;
        r.text = MSG_ReadString(&msg);
        r.fileSize = MSG_ReadLong(&msg);
        r.flags = MSG_ReadLong(&msg);
      } else {
        // The field order is fixed: the size follows the number in block 0 alone, and reading it
        // for a later block would eat that block's length and data.
        if (r.block == 0) r.fileSize = MSG_ReadLong(&msg);
        if (r.fileSize == -1) {
          r.kind = DlRecord::UNAVAILABLE;
          r.text = MSG_ReadString(&msg);
        } else {
          // A length of 0 is valid and marks the end block.
          int length = MSG_ReadShort(&msg);
          EXPECT_GE(length, 0);
          EXPECT_LE(length, MAX_DOWNLOAD_BLKSIZE);
          r.data.resize((size_t)length);
          if (length) MSG_ReadData(&msg, &r.data[0], length);
        }
      }
      EXPECT_FALSE(msg.overflowed);
      out.push_back(r);
      if (msg.overflowed) break;
    }
    return out;
  }

  // Requests the archive and plays a client that acknowledges every block in
  // order until the end block; returns the bytes and counts the messages.
  std::string Fetch(size_t size, int *messages, int *blocks) {
    Command("download " + ModName(size));
    std::string file;
    *messages = *blocks = 0;
    // The longest archive needs 11 messages at one block each, so 200 rounds are reached only when
    // the download has stalled.
    for (int guard = 0; guard < 200; guard++) {
      std::vector<DlRecord> recs = Write();
      (*messages)++;
      for (const DlRecord &r : recs) {
        EXPECT_EQ(r.kind, DlRecord::DATA);
        // The count of blocks so far is also the next expected number, so a gap, a repeat or a
        // swap shows up here.
        EXPECT_EQ(r.block, *blocks);
        if (r.block == 0) {
          EXPECT_EQ(r.fileSize, (int)size);
        }
        file += r.data;
        // The end block is acknowledged too, before the return below; the server completes the
        // download on that last acknowledgement.
        Command("nextdl " + std::to_string(r.block));
        (*blocks)++;
        if (r.data.empty()) return file;
      }
      svs.time += 50;
    }
    ADD_FAILURE() << "download never ended";
    return file;
  }

  // The commands are kept in a ring whose size is a power of two, so the mask turns the newest
  // sequence number into its slot.
  std::string LastReliable() const {
    return cl->reliableCommands[cl->reliableSequence & (MAX_RELIABLE_COMMANDS - 1)];
  }

  client_t *cl = nullptr;
};

TEST_F(Download, ArchivesArriveWholeInBlocksWithAnEndBlock) {
  for (size_t size : kModSizes) {
    SCOPED_TRACE(size);
    cl = Reset(25000, 50);  // one block per message
    int messages = 0, blocks = 0;
    int handles = OpenHandles();
    std::string got;
    std::string prints =
        comtest::CapturePrints([&] { got = Fetch(size, &messages, &blocks); });
    // Compared inside EXPECT_TRUE, so that a mismatch does not print thousands of binary bytes.
    EXPECT_TRUE(got == ModBytes(size)) << "bytes differ";
    // Every block but the last is full; an empty end block follows.
    EXPECT_EQ(blocks, (int)((size + MAX_DOWNLOAD_BLKSIZE - 1) / MAX_DOWNLOAD_BLKSIZE) + 1);
    // At rate 25000 and 50 ms a message has room for 1250 bytes, less than a block, yet one whole
    // block still goes out. The four sizes thus take 2, 2, 3 and 11 messages.
    EXPECT_EQ(messages, blocks);
    EXPECT_NE(prints.find("clientDownload: 0 : beginning \"" + ModName(size) + "\""),
              std::string::npos);
    EXPECT_NE(prints.find("'tester' downloading at rate 25000"), std::string::npos);
    EXPECT_NE(prints.find("clientDownload: 0 : file \"" + ModName(size) + "\" completed"),
              std::string::npos);
    EXPECT_EQ(cl->downloadName[0], 0);
    EXPECT_EQ(cl->download, 0);
    EXPECT_EQ(OpenHandles(), handles);
    for (byte *b : cl->downloadBlocks) EXPECT_EQ(b, nullptr);
    EXPECT_EQ(cl->state, CS_ACTIVE);
  }
}

TEST_F(Download, PacingFollowsTheSmallerOfRateAndMaximum) {
  // The budget is the smaller rate times snapshotMsec / 1000, in whole blocks and at least one.
  // 42000 at 50 ms gives 2100 bytes, so two blocks; a maximum of 0 still gives one; 90000 at 1000
  // ms would give over forty, but the window stops at eight.
  struct Case {
    int rate, snapshotMsec;
    const char *maxRate;
    size_t blocks;
    const char *print;
  } cases[] = {
      {25000, 50, "42000", 1, "'tester' downloading at rate 25000"},
      {90000, 50, "42000", 2, "'tester' downloading at sv_dl_maxrate (42000)"},
      {90000, 50, "0", 1, "'tester' downloading at sv_dl_maxrate (0)"},
      {90000, 1000, "1000000", 8, "'tester' downloading at rate 90000"},  // the window's limit
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.print);
    cl = Reset(c.rate, c.snapshotMsec);
    Cvar_ForceSet("sv_dl_maxRate", c.maxRate);
    Command("download " + ModName(20000));
    std::vector<DlRecord> recs;
    // The capture covers Write and not the request, because the file is opened and the rate
    // announced when the first blocks are written.
    std::string prints = comtest::CapturePrints([&] { recs = Write(); });
    EXPECT_EQ(recs.size(), c.blocks);
    EXPECT_NE(prints.find(c.print), std::string::npos) << prints;
    // The rate line belongs to the start only.
    prints = comtest::CapturePrints([&] {
      Command("nextdl 0");
      Write();
    });
    EXPECT_EQ(prints.find("downloading at"), std::string::npos);
  }
}

TEST_F(Download, WindowIsResentAfterASecondWithoutAcknowledgement) {
  // A high rate and a long snapshot interval take pacing out of the test, so the window of eight
  // blocks is the only limit.
  cl = Reset(90000, 1000);
  Cvar_ForceSet("sv_dl_maxRate", "1000000");
  Command("download " + ModName(20000));
  std::string bytes = ModBytes(20000);

  std::vector<DlRecord> first = Write();
  ASSERT_EQ(first.size(), 8u);
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(first[i].block, i);
    EXPECT_EQ(first[i].data, bytes.substr((size_t)i * 2048, 2048));
  }
  EXPECT_TRUE(Write().empty());  // window full and sent
  // Exactly 1000 ms is not enough; the resend needs more, which the single millisecond added next
  // provides.
  svs.time += 1000;
  EXPECT_TRUE(Write().empty());
  svs.time += 1;
  std::vector<DlRecord> resent = Write();
  ASSERT_EQ(resent.size(), 8u);
  EXPECT_EQ(resent[0].block, 0);
  EXPECT_EQ(resent[0].fileSize, 20000);

  // Three acknowledgements free three places, filled by blocks 8, 9 and 10. Blocks 3 to 7 are
  // still unacknowledged but are not sent again, as their second has started anew.
  for (int i = 0; i < 3; i++) Command("nextdl " + std::to_string(i));
  std::vector<DlRecord> rest = Write();
  ASSERT_EQ(rest.size(), 3u);
  EXPECT_EQ(rest[0].block, 8);
  // Block 9 starts at byte 18432 and holds the last 1568 bytes.
  EXPECT_EQ(rest[1].data, bytes.substr(9 * 2048));
  EXPECT_EQ(rest[2].block, 10);
  EXPECT_TRUE(rest[2].data.empty());

  // Stopping mid-way closes the file and frees the blocks.
  Command("stopdl");
  EXPECT_EQ(cl->download, 0);
  EXPECT_EQ(cl->downloadName[0], 0);
  for (byte *b : cl->downloadBlocks) EXPECT_EQ(b, nullptr);
}

TEST_F(Download, BadAcknowledgementsDropTheClient) {
  struct Case {
    const char *what;
    int messagesFirst;  // download messages before the acknowledgement
    const char *ack;
  } cases[] = {
      {"a block other than the next", 1, "nextdl 1"},
      {"a block never read", 0, "nextdl 0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    cl = Reset(25000, 50);
    Command("download " + ModName(2049));
    // With no message written the file has not been opened or read, so even "nextdl 0", the right
    // number, acknowledges nothing.
    for (int i = 0; i < c.messagesFirst; i++) Write();
    comtest::CapturePrints([&] { Command(c.ack); });
    EXPECT_EQ(cl->state, CS_ZOMBIE);
    // Dropping the client queues the disconnect as its newest reliable command, which is how the
    // reason can be read back.
    EXPECT_EQ(LastReliable(), "disconnect \"broken download\"\n");
    EXPECT_EQ(cl->download, 0);
  }
}

// The name must match a loaded archive as written: the path with ".." leads to a loaded one and
// still gets the client dropped. The other refusals keep the client and tell it why.
TEST_F(Download, RefusedRequests) {
  struct Case {
    const char *name;
    const char *allow, *pure;
    const char *reason;  // the not-available text; null: the client is dropped
    const char *print;
  } cases[] = {
      {"qzmain/notloaded.pk3", "1", "0", nullptr, ""},
      {"qzmain/../qzmain/zmod2047.pk3", "1", "0", nullptr, ""},
      {"qzmain/pak0.pk3", "1", "0", "Cannot autodownload official pk3 file \"qzmain/pak0.pk3\"",
       "clientDownload: 0 : \"qzmain/pak0.pk3\" cannot download zk pk3 files\n"},
      {"qzmain/zmod2047.pk3", "0", "1",
       "Could not download \"qzmain/zmod2047.pk3\" because autodownloading is disabled on the "
       "server.\n\nYou will need to get this file elsewhere before you can connect to this pure "
       "server.\n",
       "clientDownload: 0 : \"qzmain/zmod2047.pk3\" download disabled"},
      {"qzmain/zmod2047.pk3", "0", "0",
       "Could not download \"qzmain/zmod2047.pk3\" because autodownloading is disabled on the "
       "server.\n\nSet autodownload to No in your settings and you might be able to connect even "
       "if you don't have the file.\n",
       "download disabled"},
      {"qzmain/zempty.pk3", "1", "0",
       "File \"qzmain/zempty.pk3\" not found on server for autodownloading.\n",
       "clientDownload: 0 : \"qzmain/zempty.pk3\" file not found on server\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cl = Reset(25000, 50);
    Cvar_ForceSet("sv_allowDownload", c.allow);
    Cvar_ForceSet("sv_pure", c.pure);
    int handles = OpenHandles();
    Command(std::string("download ") + c.name);
    std::vector<DlRecord> recs;
    std::string prints = comtest::CapturePrints([&] { recs = Write(); });
    if (!c.reason) {
      EXPECT_EQ(cl->state, CS_ZOMBIE);
      EXPECT_EQ(LastReliable(), "disconnect \"illegal download request\"\n");
      continue;
    }
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].kind, DlRecord::UNAVAILABLE);
    EXPECT_EQ(recs[0].text, c.reason);
    // A substring search, since some rows give only part of the printed line.
    EXPECT_NE(prints.find(c.print), std::string::npos) << prints;
    EXPECT_EQ(cl->downloadName[0], 0);
    EXPECT_EQ(cl->download, 0);
    EXPECT_EQ(OpenHandles(), handles);
    // A refusal is sent once and clears the request, unlike a redirect, which is repeated until
    // acknowledged.
    EXPECT_TRUE(Write().empty());
    EXPECT_EQ(cl->state, CS_ACTIVE);
  }
  Cvar_ForceSet("sv_pure", "0");
}

TEST_F(Download, ReadErrorEndsWithTheNotAvailableForm) {
  cl = Reset(90000, 1000);
  Cvar_ForceSet("sv_dl_maxRate", "1000000");
  Command("download qzmain/zshrink.pk3");
  ASSERT_EQ(Write().size(), 8u);  // 16384 bytes read ahead
  // Block 8 covers bytes 16384 to 18431, so a file of 17000 bytes has only 616 of them left and
  // the read comes up short.
  std::filesystem::resize_file(comtest::Install().Base() + "/qzmain/zshrink.pk3", 17000);

  // Frees one place in the window, which makes the server read block 8; until then it has no
  // reason to touch the file again.
  Command("nextdl 0");
  std::vector<DlRecord> recs;
  std::string prints = comtest::CapturePrints([&] { recs = Write(); });
  ASSERT_EQ(recs.size(), 1u);
  // The refusal takes the form of a block 0 with size -1 even in mid-download, and the seven
  // blocks still waiting are thrown away.
  EXPECT_EQ(recs[0].kind, DlRecord::UNAVAILABLE);
  EXPECT_EQ(recs[0].text, "File \"qzmain/zshrink.pk3\" could not be read on the server.\n");
  EXPECT_NE(prints.find("error reading \"qzmain/zshrink.pk3\""), std::string::npos);
  EXPECT_EQ(cl->download, 0);
  EXPECT_EQ(cl->downloadName[0], 0);
  for (byte *b : cl->downloadBlocks) EXPECT_EQ(b, nullptr);
  EXPECT_TRUE(Write().empty());
}

TEST_F(Download, RedirectIsAcknowledgedAndDone) {
  for (const char *disconnected : {"0", "1"}) {
    SCOPED_TRACE(disconnected);
    cl = Reset(25000, 50);
    // Stands for the client's own setting; without it the server would send the file in-band, as
    // RedirectFallbacks shows.
    cl->wantsWwwDownload = 1;
    Cvar_ForceSet("sv_wwwDownload", "1");
    Cvar_ForceSet("sv_wwwBaseURL", "http://127.0.0.1:9/files");
    Cvar_ForceSet("sv_wwwDlDisconnected", disconnected);
    int handles = OpenHandles();
    Command("download " + ModName(2049));
    std::vector<DlRecord> recs;
    std::string prints = comtest::CapturePrints([&] {
      recs = Write();
      EXPECT_EQ(Write().size(), 1u);  // repeated until acknowledged, announced once
    });
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].kind, DlRecord::REDIRECT);
    EXPECT_EQ(recs[0].text, "http://127.0.0.1:9/files/qzmain/zmod2049.pk3");
    // The size comes from the real file, yet the handle count below must be unchanged: a redirect
    // keeps no file open.
    EXPECT_EQ(recs[0].fileSize, 2049);
    EXPECT_EQ(recs[0].flags, disconnected[0] == '1' ? 1 : 0);
    size_t first = prints.find(
        "Redirecting client 'tester' to http://127.0.0.1:9/files/qzmain/zmod2049.pk3\n");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(prints.find("Redirecting", first + 1), std::string::npos);
    EXPECT_EQ(OpenHandles(), handles);

    Command("wwwdl ack");
    EXPECT_TRUE(Write().empty());
    // The subcommand is matched without regard to case, and a second acknowledgement brings a
    // warning, not a drop.
    prints = comtest::CapturePrints([&] { Command("wwwdl ACK"); });
    EXPECT_NE(prints.find("WARNING: dupe wwwdl ack from client 'tester'"), std::string::npos);
    Command("wwwdl done");
    EXPECT_EQ(cl->downloadName[0], 0);
    EXPECT_EQ(cl->wwwAcked, 0);
    EXPECT_EQ(cl->state, CS_ACTIVE);
  }
}

TEST_F(Download, RedirectFallbacks) {
  Cvar_ForceSet("sv_wwwDownload", "1");
  Cvar_ForceSet("sv_wwwBaseURL", "http://127.0.0.1:9/files");

  // Not configured for HTTP and no fallback address: in-band.
  std::string prints = comtest::CapturePrints([&] {
    Command("download " + ModName(2049));
    std::vector<DlRecord> recs = Write();
    // An ASSERT in a lambda leaves only the lambda; the test goes on with the check of the prints.
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].kind, DlRecord::DATA);
  });
  EXPECT_NE(prints.find("Client 'tester' is not configured for www download"), std::string::npos);

  // A failed (or badly checksummed) HTTP download falls back to in-band.
  for (const char *report : {"fail", "chkfail"}) {
    SCOPED_TRACE(report);
    cl = Reset(25000, 50);
    cl->wantsWwwDownload = 1;
    Command("download " + ModName(2049));
    ASSERT_EQ(Write()[0].kind, DlRecord::REDIRECT);
    Command("wwwdl ack");
    // Noted before the report, because a failed redirect makes the server send the game state
    // again, and that changes the number.
    int gamestates = cl->gamestateMessageNum;
    prints = comtest::CapturePrints([&] { Command(std::string("wwwdl ") + report); });
    // The flag steers the client's next request in-band although it still wants HTTP; serving that
    // request clears it, so it holds for one download.
    EXPECT_EQ(cl->wwwFallback, 1);
    EXPECT_EQ(cl->downloadName[0], 0);
    EXPECT_NE(cl->gamestateMessageNum, gamestates);  // a new game state went out
    if (!strcmp(report, "chkfail")) {
      EXPECT_NE(prints.find("WARNING: client 'tester' reports that the redirect download for "
                            "'qzmain/zmod2049.pk3' had wrong checksum.\n"),
                std::string::npos);
    }
    Command("download " + ModName(2049));
    std::vector<DlRecord> recs;
    prints = comtest::CapturePrints([&] { recs = Write(); });
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].kind, DlRecord::DATA);
    EXPECT_NE(prints.find("Client 'tester': falling back to regular downloading for failed file "
                          "qzmain/zmod2049.pk3"),
              std::string::npos);
    EXPECT_EQ(cl->wwwFallback, 0);
  }

  // With a fallback address a client without HTTP downloads is sent there.
  cl = Reset(25000, 50);
  // Reset has cleared wantsWwwDownload, so this client takes the fallback branch.
  Cvar_ForceSet("sv_wwwFallbackURL", "http://127.0.0.1:9/fallback");
  Command("download " + ModName(2049));
  std::vector<DlRecord> recs;
  prints = comtest::CapturePrints([&] { recs = Write(); });
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].kind, DlRecord::REDIRECT);
  // The address is sent as it stands, with no file name added, and so with size 0.
  EXPECT_EQ(recs[0].text, "http://127.0.0.1:9/fallback");
  EXPECT_EQ(recs[0].fileSize, 0);
  EXPECT_EQ(recs[0].flags, 2);
  EXPECT_NE(prints.find("clientDownload: sending client 'tester' to fallback URL "
                        "'http://127.0.0.1:9/fallback'"),
            std::string::npos);
}

// What counts as unexpected depends on the state: "done" needs an earlier "ack", and after a
// fallback redirect even "ack" is refused. "bbl8r" drops the client in both cases, but with its
// own reason after a plain redirect.
TEST_F(Download, UnexpectedRedirectRepliesDropTheClient) {
  struct Case {
    bool fallback;  // redirected to the fallback address instead of the base one
    bool ack;       // "wwwdl ack" first
    const char *reply;
    const char *reason;
  } cases[] = {
      {false, false, "done", "SV_WWWDownload: unexpected wwwdl done"},
      {false, true, "xyz", "SV_WWWDownload: unknown wwwdl subcommand 'xyz'"},
      {false, false, "bbl8r", "acking disconnected download mode"},
      {true, false, "ack", "SV_WWWDownload: unexpected wwwdl ack"},
      {true, false, "bbl8r", "SV_WWWDownload: unexpected wwwdl bbl8r"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reply);
    cl = Reset(25000, 50);
    // The fallback address is used just for clients that do not want HTTP downloads, so this field
    // and the cvar below have to be switched together.
    cl->wantsWwwDownload = c.fallback ? 0 : 1;
    Cvar_ForceSet("sv_wwwDownload", "1");
    Cvar_ForceSet("sv_wwwBaseURL", "http://127.0.0.1:9/files");
    Cvar_ForceSet("sv_wwwFallbackURL", c.fallback ? "http://127.0.0.1:9/fallback" : "");
    Command("download " + ModName(2049));
    comtest::CapturePrints([&] { ASSERT_EQ(Write()[0].kind, DlRecord::REDIRECT); });
    if (c.ack) Command("wwwdl ack");
    comtest::CapturePrints([&] { Command(std::string("wwwdl ") + c.reply); });
    EXPECT_EQ(cl->state, CS_ZOMBIE);
    EXPECT_EQ(LastReliable(), std::string("disconnect \"") + c.reason + "\"\n");
  }
}

}  // namespace
