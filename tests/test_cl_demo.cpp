// Demos and the sound capture in the test process: which file "demo" opens,
// the record lengths a file may hold, the timedemo report, recording only in
// a level; the WAV header, sample clamping and a second "wav_record".
#include "client/client.h"
#include "support/com_engine.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Lays out one demo record: a 4-byte sequence and a 4-byte length in host byte order, then the
// data. The length is stored as given, not taken from data, so Record(1, 100, "abc") claims 100
// bytes and holds 3.
std::string Record(int32_t sequence, int32_t length, const std::string &data = "") {
  std::string r(8, '\0');
  std::memcpy(&r[0], &sequence, 4);
  std::memcpy(&r[4], &length, 4);
  return r + data;
}

void WriteDemo(const char *path, const std::string &bytes) {
  FS_WriteFile(path, bytes.data(), (int)bytes.size());
}

// Plays the name; the drop error's text, or "" when the demo ended normally.
std::string Play(const std::string &name, std::string *prints = nullptr) {
  comtest::NextInput();
  std::string error;
  const std::string out = comtest::CapturePrints([&] {
    // The catch sits inside the capture, so the prints made before a drop error are still
    // returned.
    try {
      Cbuf_ExecuteText(EXEC_NOW, ("demo " + name + "\n").c_str());
    } catch (const comError_t &) {
      error = Com_LastErrorMessage();
    }
  });
  if (prints) *prints = out;
  // A handle that is still set after playback is closed here, before the disconnect, so one
  // playback does not leak into the next.
  if (clc.demofile) FS_FCloseFile(clc.demofile);
  CL_Disconnect(0);
  return error;
}

class Demo : public ::testing::Test {
 protected:
  void SetUp() override {
    comtest::StartEngine("+set developer 1 +set net_port 0");
    CL_Disconnect(0);
  }
};

// The .dm_83 file holds an oversized record and the .dm_84 files only an end mark, so the outcome
// tells which one was opened: "pick" fails on the length, "pick.dm_84" ends normally.
TEST_F(Demo, NameChoosesTheFile) {
  // The older protocol's file is tried first; a name with its extension is taken as given.
  WriteDemo("demos/pick.dm_83", Record(1, 40000));
  WriteDemo("demos/pick.dm_84", Record(-1, -1));
  WriteDemo("demos/only.dm_84", Record(-1, -1));
  EXPECT_EQ(Play("pick"), "CL_ReadDemoMessage: demoMsglen > MAX_MSGLEN");
  EXPECT_EQ(Play("pick.dm_84"), "");
  EXPECT_EQ(Play("only"), "");
  EXPECT_EQ(Play("absent"), "couldn't open demos/absent.dm_84");
}

// Only -1 with -1 is the end mark; a length of -2 is an error. A record shorter than its length is
// no error: playback prints a notice and ends. Each case must leave the client disconnected.
TEST_F(Demo, RecordLengths) {
  const struct {
    const char *what;
    std::string file;
    std::string error;
    const char *printed;
  } cases[] = {
      {"end mark", Record(-1, -1), "", ""},
      {"no end mark", "", "", ""},
      {"negative length", Record(1, -2), "CL_ReadDemoMessage: bad message length -2", ""},
      {"oversized", Record(1, 32769), "CL_ReadDemoMessage: demoMsglen > MAX_MSGLEN", ""},
      {"cut short", Record(1, 100, "abc"), "", "Demo file was truncated.\n"},
  };
  for (const auto &c : cases) {
    WriteDemo("demos/lengths.dm_84", c.file);
    std::string prints;
    EXPECT_EQ(Play("lengths", &prints), c.error) << c.what;
    EXPECT_NE(prints.find(c.printed), std::string::npos) << c.what;
    EXPECT_EQ(cls.state, CLS_DISCONNECTED) << c.what;
  }
}

TEST_F(Demo, TimedemoReportAndNoNextDemo) {
  Cvar_ForceSet("timedemo", "1");
  Cvar_ForceSet("nextdemo", "");
  // The counters are set by hand instead of playing a demo: 50000 - 46000 is 4000 ms, and 200
  // frames in 4.0 seconds make 50.0 fps.
  clc.timeDemoFrames = 200;
  comtest::SetNow(50000);
  clc.timeDemoStart = 46000;
  const std::string out = comtest::CapturePrints([] { CL_NextDemo(); });
  EXPECT_NE(out.find("200 frames, 4.0 seconds: 50.0 fps\n"), std::string::npos) << out;
  Cvar_ForceSet("timedemo", "0");
}

// SetUp leaves the client disconnected, so the command must refuse before it creates a file.
TEST_F(Demo, RecordOnlyInALevel) {
  const std::string out = comtest::CapturePrints([] { Cbuf_ExecuteText(EXEC_NOW, "record nolevel\n"); });
  EXPECT_NE(out.find("You must be in a level to record.\n"), std::string::npos);
  EXPECT_FALSE(FS_FileExists("demos/nolevel.dm_84"));
}

TEST(Wave, SamplesClampAndHeader) {
  // Mixed samples carry 8 extra bits: 8388608 / 256 is 32768, clamped to 32767, and -8388609
  // clamps to -32768. Scaling rounds down, so -1 stays -1 while 255 becomes 0.
  const sndPaintPair_t in[3] = {{8388608, -8388609}, {256 * 100, -256 * 100}, {-1, 255}};
  int16_t out[6];
  CL_WaveFrames(in, 3, out);
  const int16_t expected[6] = {32767, -32768, 100, -100, -1, 0};
  EXPECT_EQ(std::memcmp(out, expected, sizeof(out)), 0);

  comtest::StartEngine("+set developer 1 +set net_port 0");
  // Ends any capture still running, which would make the first wav_record below fail.
  CL_StopWaveRecording();
  comtest::CapturePrints([] { Cbuf_ExecuteText(EXEC_NOW, "wav_record first\n"); });
  const std::string again =
      comtest::CapturePrints([] { Cbuf_ExecuteText(EXEC_NOW, "wav_record second\n"); });
  EXPECT_NE(again.find("Already recording a wav file\n"), std::string::npos);
  // The refused second command must not have renamed the running capture.
  EXPECT_STREQ(Cvar_StringValue("cl_wavefilename"), "first");
  // A capture outlives a disconnect.
  CL_Disconnect(0);
  EXPECT_EQ(clc.waverecording, 1);
  comtest::CapturePrints([] { Cbuf_ExecuteText(EXEC_NOW, "wav_stoprecord\n"); });
  EXPECT_FALSE(FS_FileExists("wav/second.wav"));

  void *data = nullptr;
  // No sound is mixed between start and stop, so the file is the 44-byte header alone.
  ASSERT_EQ(FS_ReadFile("wav/first.wav", &data), 44);
  byte header[44];
  CL_WriteWaveHeader(header, S_DeviceSpeed(), 0);
  // The RIFF size counts what follows it: 44 header bytes less the 8 of the tag and the size
  // itself, plus no data.
  uint32_t riff = 36;
  std::memcpy(header + 4, &riff, 4);  // the closed file's size words
  EXPECT_EQ(std::memcmp(data, header, 44), 0);
  FS_FreeFile(data);
}

}  // namespace
