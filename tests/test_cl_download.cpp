// In-band downloads in the test process: download messages parsed as a
// connected client fill the file block by block and take the name only when
// complete; repeated blocks, oversized files, refused names, lists without a
// local name and a redirect of an archive with a bad checksum.
#include "client/client.h"
#include "support/com_engine.h"
#include "support/net_support.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// The reliable commands the client queued since mark.
std::string QueuedSince(int mark) {
  std::string out;
  // Commands are numbered from mark + 1 and live in a ring, so the mask picks the slot. With mark
  // 5 and sequence 7, commands 6 and 7 come out, each followed by ";". The mark must not lie more
  // than MAX_RELIABLE_COMMANDS back, or its slots have been reused.
  for (int i = mark + 1; i <= clc.reliableSequence; i++) {
    out += clc.reliableCommands[i & (MAX_RELIABLE_COMMANDS - 1)];
    out += ";";
  }
  return out;
}

// Parses a server message holding one download operation; the drop error's
// text, or "".
std::string Parse(const std::function<void(msg_t *)> &write) {
  comtest::NextInput();
  static byte data[MAX_MSGLEN];
  msg_t m;
  MSG_Init(&m, data, sizeof(data));
  MSG_Bitstream(&m);
  // A server message opens with the reliable acknowledge; sending the client's own value leaves
  // that count unchanged.
  MSG_WriteLong(&m, clc.reliableAcknowledge);
  MSG_WriteByte(&m, svc_download);
  write(&m);
  MSG_WriteByte(&m, svc_EOF);
  MSG_BeginReadingOOB(&m);
  // The message was written as a bitstream, so the flag is cleared after the rewind and before
  // parsing, to read it the same way.
  m.oob = 0;
  std::string error;
  comtest::CapturePrints([&] {
    try {
      CL_ParseServerMessage(&m);
    } catch (const comError_t &) {
      error = Com_LastErrorMessage();
    }
  });
  // Empties what the client sent to the loopback server, so packets do not pile up from one
  // message to the next.
  nettest::DrainLoop(NS_SERVER);
  return error;
}

// Writes a block's number, its length and its bytes; block 0 also carries the whole file's size. A
// block without bytes marks the end of the file. Pass announced for block 0, since a size of -1
// there means a refusal followed by its text.
void Block(msg_t *m, int block, const std::string &bytes, int announced = -1) {
  MSG_WriteShort(m, block);
  if (block == 0) MSG_WriteLong(m, announced);
  MSG_WriteShort(m, (int)bytes.size());
  MSG_WriteData(m, bytes.data(), (int)bytes.size());
}

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    comtest::StartEngine("+set developer 1 +set net_port 0");
    CL_Disconnect(0);
    // The connection is set up by hand, with no handshake. Both addresses are loopback, so replies
    // land in the queue that Parse and TearDown drain.
    cls.state = CLS_CONNECTED;
    clc.netchan.remoteAddress = nettest::LoopbackAdr();
    clc.serverAddress = nettest::LoopbackAdr();
    Cvar_ForceSet("cl_allowDownload", "1");
  }
  void TearDown() override {
    // A test may finish with a download half done; it is ended here so the next test starts
    // without one.
    DL_Shutdown();
    CL_StopDownloads();
    CL_Disconnect(0);
    nettest::DrainLoop(NS_SERVER);
  }
  // Starts the list's first download.
  void Begin(const char *list) {
    Xs_strncpyz(clc.downloadList, list, sizeof(clc.downloadList));
    // Taken before the download starts, so that QueuedSince(mark) includes the "download" request
    // itself.
    mark = clc.reliableSequence;
    comtest::CapturePrints([] { CL_NextDownload(); });
  }
  // Reads from the home folder on disk, without going through the engine's file system.
  std::string HomeFile(const char *name) {
    return ReadTextFile(comtest::Install().Home() + "/" + name);
  }
  int mark = 0;
};

TEST_F(Download, BlocksFillTheFileAndRepeatsAreIgnored) {
  Begin("@qzmain/zblocks.pk3@qzmain/zblocks.pk3");
  EXPECT_EQ(QueuedSince(mark), "download qzmain/zblocks.pk3;");
  const std::string a(1000, 'a'), b(500, 'b');
  EXPECT_EQ(Parse([&](msg_t *m) { Block(m, 0, a, 1500); }), "");
  EXPECT_EQ(Parse([&](msg_t *m) { Block(m, 0, a, 1500); }), "");  // a resend
  // The repeated block 0 adds nothing: the count stays at 1000, not 2000.
  EXPECT_EQ(clc.downloadCount, 1000);
  EXPECT_EQ(Parse([&](msg_t *m) { Block(m, 1, b); }), "");
  EXPECT_FALSE(FS_SV_FileExists("qzmain/zblocks.pk3")) << "named before it is complete";
  // All 1500 bytes are in, but only this empty block completes the file and moves it from its .tmp
  // name to the real one.
  EXPECT_EQ(Parse([&](msg_t *m) { Block(m, 2, ""); }), "");
  EXPECT_EQ(HomeFile("qzmain/zblocks.pk3"), a + b);
  EXPECT_FALSE(FS_SV_FileExists("qzmain/zblocks.pk3.tmp"));
  // Then the file system restarts and the server is asked for a game state.
  const std::string queued = QueuedSince(mark);
  // Every block is acknowledged by its number, the empty last one too.
  EXPECT_NE(queued.find("nextdl 0;nextdl 1;nextdl 2;"), std::string::npos) << queued;
  EXPECT_NE(queued.find("donedl;"), std::string::npos) << queued;
}

// A block still in flight after a download ended (or moved to HTTP) is read
// past, so the rest of its message parses.
TEST_F(Download, BlocksNobodyAskedForAreSkipped) {
  // The test needs a client with no download open, which the empty temporary name shows.
  ASSERT_EQ(cls.downloadTempName[0], 0);
  const std::string data(300, '\xff');  // bytes that read as no command
  // The shapes a download message can take: a first block with its size, a later block without
  // one, a refusal with its text, and a redirect (block -1, address, size, flags). Each has to be
  // read to its last byte, or the parser would take leftover data for the next command.
  const std::vector<std::function<void(msg_t *)>> blocks = {
      [&](msg_t *m) { Block(m, 0, data, 300); },
      [&](msg_t *m) { Block(m, 3, data); },
      [](msg_t *m) {
        MSG_WriteShort(m, 0);
        MSG_WriteLong(m, -1);
        MSG_WriteString(m, "no such file");
      },
      [](msg_t *m) {
        MSG_WriteShort(m, -1);
        MSG_WriteString(m, "http://127.0.0.1:1/qzmain/zlate.pk3");
        MSG_WriteLong(m, 100);
        MSG_WriteLong(m, 0);
      },
  };
  for (size_t i = 0; i < blocks.size(); i++) {
    SCOPED_TRACE(i);
    // Marked anew each time, so each message must draw exactly one "stopdl".
    mark = clc.reliableSequence;
    EXPECT_EQ(Parse(blocks[i]), "");
    EXPECT_EQ(QueuedSince(mark), "stopdl;");
  }
}

TEST_F(Download, EmptyFileAndSizeBounds) {
  Begin("@qzmain/zempty.pk3@qzmain/zempty.pk3");
  // Zero bytes announced and sent: block 0 is also the last one, so a single message completes the
  // file.
  EXPECT_EQ(Parse([&](msg_t *m) { Block(m, 0, "", 0); }), "");
  EXPECT_TRUE(FS_SV_FileExists("qzmain/zempty.pk3"));

  Begin("@qzmain/zlong.pk3@qzmain/zlong.pk3");
  // One byte over the announced 99 is enough to drop.
  EXPECT_EQ(Parse([&](msg_t *m) { Block(m, 0, std::string(100, 'x'), 99); }),
            "CL_ParseDownload: qzmain/zlong.pk3 is longer than its announced 99 bytes");
  CL_StopDownloads();

  Begin("@qzmain/zshort.pk3@qzmain/zshort.pk3");
  EXPECT_EQ(Parse([&](msg_t *m) { Block(m, 0, std::string(10, 'x'), 20); }), "");
  // The end arrives after 10 of the 20 announced bytes, so the file must not take its real name.
  EXPECT_EQ(Parse([&](msg_t *m) { Block(m, 1, ""); }),
            "CL_ParseDownload: qzmain/zshort.pk3 ended at 10 of 20 bytes");
  EXPECT_FALSE(FS_SV_FileExists("qzmain/zshort.pk3"));

  Begin("@qzmain/zrefused.pk3@qzmain/zrefused.pk3");
  // The server's refusal text becomes the text of the drop error.
  EXPECT_EQ(Parse([&](msg_t *m) {
              MSG_WriteShort(m, 0);
              MSG_WriteLong(m, -1);
              MSG_WriteString(m, "no such file");
            }),
            "no such file");
}

TEST_F(Download, OnlyPlainArchivesOfAGameFolder) {
  // Local names that must be refused, in order: a parent folder, a subfolder, another extension, a
  // folder that is not the game's, a bare extension, no folder, and a name too long.
  const char *refused[] = {"@qzmain/x.pk3@../x.pk3", "@qzmain/x.pk3@qzmain/sub/x.pk3",
                           "@qzmain/x.pk3@qzmain/x.cfg", "@qzmain/x.pk3@otherfolder/x.pk3",
                           "@qzmain/x.pk3@qzmain/.pk3", "@qzmain/x.pk3@x.pk3",
                           "@qzmain/x.pk3@qzmain/"
                           "a-name-so-long-that-a-redirect-would-cut-its-extension-off.pk3"};
  for (const char *list : refused) {
    Begin(list);
    EXPECT_EQ(QueuedSince(mark).find("download "), std::string::npos) << list;
    EXPECT_FALSE(cls.downloadName[0]) << list;
  }
  // A pair without its local name ends the list.
  Begin("@qzmain/x.pk3");
  EXPECT_EQ(QueuedSince(mark).find("download "), std::string::npos);
}

TEST_F(Download, RedirectOfABadChecksumArchiveIsRefused) {
  Begin("@qzmain/zbad.pk3@qzmain/zbad.pk3");
  // Lists the archive as already fetched by redirect, which is what lets the next call match it as
  // bad.
  Xs_strncpyz(clc.redirectedList, "@qzmain/zbad.pk3", sizeof(clc.redirectedList));
  comtest::CapturePrints([] { EXPECT_EQ(CL_RedirectBadChecksum("qzmain/zbad"), 1); });
  // "zba" is the start of the listed "zbad", so a prefix comparison would wrongly match here.
  EXPECT_EQ(CL_RedirectBadChecksum("qzmain/zba"), 0);  // whole names only
  mark = clc.reliableSequence;
  EXPECT_EQ(Parse([&](msg_t *m) {
              MSG_WriteShort(m, -1);
              MSG_WriteString(m, "http://127.0.0.1:1/qzmain/zbad.pk3");
              MSG_WriteLong(m, 100);
              MSG_WriteLong(m, 0);
            }),
            "");
  // The redirect is acknowledged first and then reported as failed, and no HTTP request starts.
  EXPECT_EQ(QueuedSince(mark), "wwwdl ack;wwwdl fail;");
  EXPECT_FALSE(DL_RequestActive());
}

TEST_F(Download, BrowserRedirectRunsNoCommand) {
  Begin("@qzmain/zweb.pk3@qzmain/zweb.pk3");
  mark = clc.reliableSequence;
  EXPECT_EQ(Parse([&](msg_t *m) {
              MSG_WriteShort(m, -1);
              MSG_WriteString(m, "http://127.0.0.1:1/page");
              MSG_WriteLong(m, 100);
              // With 2 in the flags word, where the test above sends 0, the client answers "bbl8r"
              // and fetches nothing itself.
              MSG_WriteLong(m, 2);
            }),
            "");
  EXPECT_EQ(QueuedSince(mark), "wwwdl bbl8r;");
  EXPECT_FALSE(DL_RequestActive());
  // Nothing waits in the command buffer.
  const std::string out = comtest::CapturePrints([] { Cbuf_ExecutePending(); });
  EXPECT_EQ(out.find("quit"), std::string::npos);
  // The client must still be running after the pending commands have been executed.
  EXPECT_TRUE(com_cl_running && com_cl_running->integer);
}

}  // namespace
