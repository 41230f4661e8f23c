// Downloads end to end: a scripted client fetches archives from a real
// dedserver over 127.0.0.1, in-band block by block or through the redirect.
#include "support/scripted_client.h"
#include "support/sv_content.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sclient::DownloadMessage;
using sclient::ScriptedClient;

std::string ModBytes(size_t size) { return svcontent::Pk3OfSize(size, (unsigned)size + 7); }
std::string ModName(size_t size) { return "qzmain/zmod" + std::to_string(size) + ".pk3"; }

const size_t kSizes[] = {2047, 2048, 2049, 20000};

class DownloadEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string game = inst.Base() + "/qzmain";
    svcontent::InstallSample(game);
    for (size_t size : kSizes)
      svcontent::WriteFile(inst.Base() + "/" + ModName(size), ModBytes(size));
    // A loaded archive whose copy in the home folder, which the server
    // opens first, has 0 bytes.
    svcontent::WriteFile(game + "/zmod0.pk3", ModBytes(500));
    svcontent::WriteFile(inst.Home() + "/qzmain/zmod0.pk3", "");
    ASSERT_TRUE(server.Start(inst, {"+set", "sv_pure", "0", "+set", "developer", "0", "+map",
                                    "rooms"}));
    ASSERT_TRUE(server.WaitFor("Server: rooms")) << server.Out();
  }

  // The server shuts down cleanly (and, under the sanitizers, without reports).
  void TearDown() override {
    ProcessResult r = server.Quit();
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  // Joins a client; extra goes into its user info.
  std::unique_ptr<ScriptedClient> Join(const std::string &extra = "") {
    auto c = std::make_unique<ScriptedClient>(server.Port());
    EXPECT_TRUE(c->Ok());
    EXPECT_TRUE(c->JoinRetrying(extra)) << server.Out();
    return c;
  }

  // Asks for the archive and acknowledges every block in order. Returns the
  // file's bytes; a refusal or redirect ends it and is stored in *other.
  std::string Fetch(ScriptedClient &c, const std::string &name, DownloadMessage *other) {
    size_t seen = c.Downloads().size();
    c.AddReliableCommand("download " + name);
    std::string file;
    int expected = 0;
    bool done = false;
    bool ok = c.WaitFor(
        [&] {
          server.Pump();
          while (!done && seen < c.Downloads().size()) {
            const DownloadMessage &d = c.Downloads()[seen++];
            if (d.form != DownloadMessage::DATA) {
              *other = d;
              done = true;
            } else if (d.block == expected) {  // a resent block is skipped
              if (d.block == 0) {
                EXPECT_EQ(d.fileSize, (int)ModBytesSize(name));
              }
              file.append(d.data.begin(), d.data.end());
              c.AddReliableCommand("nextdl " + std::to_string(d.block));
              expected++;
              done = d.data.empty();
            }
          }
          return done;
        },
        20000);
    EXPECT_TRUE(ok) << "download of " << name << " did not end";
    c.Pump(100);  // the last acknowledgement goes out
    return file;
  }

  static size_t ModBytesSize(const std::string &name) {
    for (size_t size : kSizes)
      if (name == ModName(size)) return size;
    return 0;
  }

  TempInstall inst;
  svcontent::DedServer server;
};

TEST_F(DownloadEndToEnd, ArchivesArriveInBandByteForByte) {
  auto c = Join();
  for (size_t size : kSizes) {
    SCOPED_TRACE(size);
    DownloadMessage other;
    server.Mark();
    std::string got = Fetch(*c, ModName(size), &other);
    EXPECT_EQ(got.size(), size);
    EXPECT_TRUE(got == ModBytes(size)) << "bytes differ";
    EXPECT_TRUE(server.WaitFor("clientDownload: 0 : file \"" + ModName(size) + "\" completed"))
        << server.Out();
  }

  // An archive of 0 bytes is never sent as a complete file.
  DownloadMessage refusal;
  EXPECT_EQ(Fetch(*c, "qzmain/zmod0.pk3", &refusal), "");
  EXPECT_EQ(refusal.form, DownloadMessage::UNAVAILABLE);
  EXPECT_EQ(refusal.text, "File \"qzmain/zmod0.pk3\" not found on server for autodownloading.\n");

  // Stock archives are refused.
  refusal = DownloadMessage();
  EXPECT_EQ(Fetch(*c, "qzmain/pak0.pk3", &refusal), "");
  EXPECT_EQ(refusal.form, DownloadMessage::UNAVAILABLE);
  EXPECT_EQ(refusal.text, "Cannot autodownload official pk3 file \"qzmain/pak0.pk3\"");

  EXPECT_TRUE(c->Errors().empty()) << c->Errors()[0];
  EXPECT_FALSE(c->HasCommand("disconnect"));
}

TEST_F(DownloadEndToEnd, RedirectTellsTheClientTheURL) {
  server.Type("set sv_wwwDownload 1; set sv_wwwBaseURL http://127.0.0.1:9/files; sv_wwwBaseURL");
  ASSERT_TRUE(server.WaitFor("http://127.0.0.1:9/files")) << server.Out();

  auto c = Join("\\cl_wwwDownload\\1");
  DownloadMessage redirect;
  server.Mark();
  EXPECT_EQ(Fetch(*c, ModName(2049), &redirect), "");
  EXPECT_EQ(redirect.form, DownloadMessage::REDIRECT);
  EXPECT_EQ(redirect.text, "http://127.0.0.1:9/files/" + ModName(2049));
  EXPECT_EQ(redirect.fileSize, 2049);
  EXPECT_EQ(redirect.flags, 0);
  EXPECT_TRUE(server.WaitFor("Redirecting client 'tester' to http://127.0.0.1:9/files/" +
                             ModName(2049)))
      << server.Out();

  // The client reports the HTTP download done and stays in the game.
  c->AddReliableCommand("wwwdl ack");
  c->AddReliableCommand("wwwdl done");
  size_t snaps = c->Snapshots().size();
  EXPECT_TRUE(c->WaitFor([&] { return c->Snapshots().size() > snaps + 10; }, 5000));
  EXPECT_FALSE(c->HasCommand("disconnect"));

  // A client without HTTP downloads gets the archive in-band.
  auto plain = Join();
  DownloadMessage other;
  EXPECT_TRUE(Fetch(*plain, ModName(2048), &other) == ModBytes(2048));
}

}  // namespace
