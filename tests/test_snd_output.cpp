// What the device plays: SDL's disk audio driver writes every buffer the
// callback produced into a pipe that the test reads, so the device runs
// exactly as fast as the test consumes (no real-time pacing) and each
// captured frame is the device frame of the same number, give or take the
// silent buffers SDL writes before the device is unpaused. A tone, a sound
// moving left to right, a loop and a streamed music file with its fade-in.
#include "support/snd_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <thread>

namespace {

using sndtest::Register;

const vector3_t kIdentity[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const vector3_t kZero = {0, 0, 0};
const int kListener = 0;
const int kFrameBytes = 4;

// The reading end of the pipe the disk driver writes.
class PipeCapture {
 public:
  void Open(const std::string &path) {
    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);  // present before the writer opens
    ASSERT_GE(fd_, 0);
    fcntl(fd_, F_SETPIPE_SZ, 4096);
  }
  // Once the device has opened the writing end, reads wait for data.
  void WriterOpened() { fcntl(fd_, F_SETFL, 0); }
  // Reads exactly n bytes (fewer only at the end of the stream).
  void Take(int n) {
    size_t at = bytes_.size();
    bytes_.resize(at + n);
    int got = 0;
    while (got < n) {
      ssize_t r = read(fd_, bytes_.data() + at + got, n - got);
      if (r <= 0) break;
      got += (int)r;
    }
    bytes_.resize(at + got);
  }
  // Reads to the end on a thread, so that closing the device can finish.
  void DrainUntilClosed(const std::function<void()> &close) {
    std::thread t([this] {
      char sink[4096];
      while (read(fd_, sink, sizeof(sink)) > 0) {
      }
    });
    close();
    t.join();
    ::close(fd_);
  }
  int Frames() const { return (int)(bytes_.size() / kFrameBytes); }
  int Left(int frame) const { return Sample(frame, 0); }
  int Right(int frame) const { return Sample(frame, 1); }

 private:
  int Sample(int frame, int side) const {
    const unsigned char *p = (const unsigned char *)bytes_.data() + (size_t)frame * kFrameBytes + side * 2;
    return (int16_t)(p[0] | p[1] << 8);
  }
  int fd_ = -1;
  std::vector<char> bytes_;
};

PipeCapture capture;

// First frame from which a side is louder than the threshold.
int Onset(int from, int threshold) {
  for (int f = from; f < capture.Frames(); f++) {
    if (abs(capture.Left(f)) > threshold || abs(capture.Right(f)) > threshold) return f;
  }
  return -1;
}

double Rms(int from, int count, bool left) {
  double sum = 0;
  for (int f = from; f < from + count; f++) {
    double v = left ? capture.Left(f) : capture.Right(f);
    sum += v * v;
  }
  return sqrt(sum / count);
}

class SoundOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string fifo = comtest::Install().Root() + "/device.pcm";
    setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    capture.Open(fifo);
    // Half a second ahead: the window stays ahead of the pipe's slack.
    sndtest::StartSound("disk", {{"s_mixahead", "0.5"}, {"s_volume", "1"}, {"s_musicvolume", "1"}});
    capture.WriterOpened();
    ASSERT_EQ(snd.started, 1);
    ASSERT_EQ(dma.speed, 22050);
  }
  static void TearDownTestSuite() { capture.DrainUntilClosed([] { S_Shutdown(); }); }
  void SetUp() override {
    S_Respatialize(kListener, kZero, kIdentity);
    S_UpdateEntityPosition(kListener, kZero);
    sndtest::SetClientState(SND_CLS_ACTIVE);
  }
  void TearDown() override {
    SNDDMA_Activate(1);
    S_ClearLoopingSounds();
    S_StopAllSounds();
    // Let the clear reach the device: a stretch of silence between tests.
    Run(20);
    sndtest::SetClientState(SND_CLS_DISCONNECTED);
  }
  // One client frame per step: the device moves 256 frames, then a mix.
  static void Run(int steps, const std::function<void()> &frame = nullptr) {
    for (int i = 0; i < steps; i++) {
      capture.Take(1024);
      comtest::Advance(50);
      if (frame) frame();
      S_Update();
    }
  }
};

TEST_F(SoundOutput, ATonePlaysSampleForSample) {
  std::vector<int> tone = WW_Sine(11025, 441, 22050, 20000);
  tone[0] = 3000;  // the first sample marks where it starts
  sndtest::WriteWav("sound/o/tone.wav", WW_Format(), tone);
  sfxHandle_t h = Register("sound/o/tone.wav");
  ASSERT_GT(h, 0);
  int from = capture.Frames();
  S_StartLocalSound(h, 1, 255);
  Run(80);  // 20480 frames
  int start = Onset(from, 0);
  ASSERT_GE(start, 0);
  ASSERT_GE(capture.Frames(), start + (int)tone.size() + 100);
  // The listener's own sound: volume 255 on both sides, effects volume 256.
  for (size_t i = 0; i < tone.size(); i++) {
    int want = (tone[i] * 255) >> 8;
    ASSERT_NEAR(capture.Left(start + (int)i), want, 1) << i;
    ASSERT_NEAR(capture.Right(start + (int)i), want, 1) << i;
  }
  for (int f = start + (int)tone.size(); f < start + (int)tone.size() + 100; f++) ASSERT_EQ(capture.Left(f), 0);
}

TEST_F(SoundOutput, OutOfFocusTheDeviceIsSilentWhileItsClockRuns) {
  std::vector<int> tone = WW_Sine(4 * 22050, 441, 22050, 20000);
  sndtest::WriteWav("sound/o/focus.wav", WW_Format(), tone);
  sfxHandle_t h = Register("sound/o/focus.wav");
  S_StartLocalSound(h, 1, 255);
  Run(40);
  SNDDMA_Activate(0);
  Run(16);  // what the pipe and the writer's buffer already hold drains first
  int from = capture.Frames(), time = snd.soundtime;
  Run(40);
  int to = capture.Frames();
  for (int f = from; f < to; f++) ASSERT_EQ(capture.Left(f) | capture.Right(f), 0) << f;
  EXPECT_GE(snd.soundtime - time, 40 * 256 - 4096);  // the mixer's time went on
  SNDDMA_Activate(1);
  Run(40);
  EXPECT_GT(Rms(capture.Frames() - 2205, 2205, true), 5000);
}

TEST_F(SoundOutput, ASoundMovingLeftToRightPansAcross) {
  std::vector<int> tone = WW_Sine(3 * 22050, 300, 22050, 16000);
  sndtest::WriteWav("sound/o/long.wav", WW_Format(), tone);
  sfxHandle_t h = Register("sound/o/long.wav");
  const int ent = 7, duration = 2 * 22050;
  vector3_t pos = {40, 60, 0};
  S_UpdateEntityPosition(ent, pos);
  int begin = snd.soundtime;
  int from = capture.Frames();
  S_StartSound(nullptr, ent, 1, h, 0, 127);
  // Within 80 units nothing is attenuated: only the pan changes, from ahead
  // on the listener's left (+y) to ahead on the right.
  Run(200, [&] {
    float f = (float)(snd.soundtime - begin) / duration;
    pos[1] = 60 - 120 * (f < 1 ? f : 1);
    S_UpdateEntityPosition(ent, pos);
  });
  int start = Onset(from, 0);
  ASSERT_GE(start, 0);
  const int window = 2205;
  double l0 = Rms(start, window, true), r0 = Rms(start, window, false);
  int mid = begin + duration / 2 - window / 2;
  double lm = Rms(mid, window, true), rm = Rms(mid, window, false);
  int late = begin + duration + 2000;
  ASSERT_GE(capture.Frames(), late + window);
  double l1 = Rms(late, window, true), r1 = Rms(late, window, false);
  // At (40, +-60) the side component is 60 / 72.1: scales sqrt(1.83) and
  // sqrt(0.17), volumes 171 and 52; straight ahead 127 on both sides.
  const double rms = 16000 / sqrt(2.0) / 256;
  EXPECT_NEAR(l0, rms * 171, rms * 171 * 0.1);
  EXPECT_NEAR(r0, rms * 52, rms * 52 * 0.15);
  EXPECT_NEAR(lm / rm, 1.0, 0.25);
  EXPECT_NEAR(lm, rms * 127, rms * 127 * 0.15);
  EXPECT_NEAR(l1, rms * 52, rms * 52 * 0.15);
  EXPECT_NEAR(r1, rms * 171, rms * 171 * 0.1);
}

TEST_F(SoundOutput, ALoopPlaysInPhaseWithTheDeviceClock) {
  std::vector<int> hum = WW_Sine(1000, 110.25, 22050, 20000);  // 5 whole periods
  sndtest::WriteWav("sound/o/hum.wav", WW_Format(), hum);
  sfxHandle_t h = Register("sound/o/hum.wav");
  int from = capture.Frames();
  Run(60, [&] {
    S_ClearLoopingSounds();
    S_AddLoopingSound(kZero, kZero, 0, h, 255, 0);
  });
  int start = Onset(from, 200);
  ASSERT_GE(start, 0);
  start += 1000;  // past the first mix that painted it
  ASSERT_GE(capture.Frames(), start + 8000);
  // A loop at the listener: 90 x 255 / 256 = 89 a side; device frame t plays
  // loop sample t mod length. While the device is still paused after opening,
  // SDL writes whole buffers of silence ahead of the first callback, so
  // captured frame c is device frame c - preroll, with preroll a whole number
  // of 256-frame device buffers bounded by what the pipe holds.
  auto matches = [&](int preroll, int count) {
    for (int c = start; c < start + count; c++) {
      int want = (hum[((c - preroll) % 1000 + 1000) % 1000] * 89) >> 8;
      if (abs(capture.Left(c) - want) > 1 || abs(capture.Right(c) - want) > 1) return false;
    }
    return true;
  };
  int preroll = -1;
  for (int buffers = 0; buffers <= 8 && preroll < 0; buffers++) {
    if (matches(buffers * 256, 1000)) preroll = buffers * 256;
  }
  ASSERT_GE(preroll, 0) << "the loop is out of phase with the device clock";
  EXPECT_TRUE(matches(preroll, 8000));
}

TEST_F(SoundOutput, EightBitStereoMusicWithAListChunkPlaysSampleForSample) {
  // Written as common encoders do: an information list between fmt and data.
  WW_Format f;
  f.channels = 2;
  f.bits = 8;
  f.listSoftware = "wavwriter 1";  // 12 bytes with the terminator: the list is 24 bytes
  std::vector<int> left = WW_Sine(11000, 441, 22050, 20000);  // whole periods: the loop is seamless
  std::vector<int> right(left.size(), 0);
  sndtest::WriteWav("music/bytes.wav", f, WW_Stereo(left, right));
  int from = capture.Frames();
  // Looped: music without a loop drops what it queued once the file is read.
  comtest::CapturePrints([] { S_StartBackgroundTrack("music/bytes", "music/bytes", 0); });
  ASSERT_NE(snd.streams[0].file, 0);
  Run(80);
  // The mixer paints from 0.05 s past the device, so the stream's first
  // pairs are not heard: find the phase of the sine the sound begins at.
  int start = Onset(from, 0);
  ASSERT_GE(start, 0);
  const int span = 16000;  // past the loop's restart
  ASSERT_GE(capture.Frames(), start + span);
  // Unsigned bytes: 128 is silence; music volume 1 plays them as value x 256.
  auto heard = [&](int source, int frame) {
    return capture.Left(frame) == (left[source % left.size()] >> 8) * 256;
  };
  int first = 0;
  while (first < 50 && !(heard(first, start) && heard(first + 1, start + 1) && heard(first + 2, start + 2))) first++;
  ASSERT_LT(first, 50) << "the left side is not the file's samples";
  for (int i = 0; i < span; i++) {
    ASSERT_TRUE(heard(first + i, start + i)) << i;
    ASSERT_EQ(capture.Right(start + i), 0) << i;
  }
  S_StopBackgroundTrack();
}

TEST_F(SoundOutput, StreamedMusicFadesIn) {
  // Two seconds of stereo made by sox: 440 Hz left, 660 Hz right.
  std::string path = comtest::Install().Base() + "/qzmain/music/fade.wav";
  ASSERT_TRUE(sndtest::Run("mkdir -p '" + comtest::Install().Base() + "/qzmain/music' && sox -n -r 22050 -c 2 -b 16 '" +
                           path + "' synth 3 sine 440 sine 660 vol 0.5"));
  Run(4);  // a fade that starts at sound time 0 counts as no fade
  int begin = snd.soundtime;
  comtest::CapturePrints([] { S_StartBackgroundTrack("music/fade", "music/fade", 1000); });
  ASSERT_NE(snd.streams[0].file, 0);
  Run(260);
  const int window = 2205;
  int after = begin + 22050 + 2000;
  ASSERT_GE(capture.Frames(), after + window);
  // sox's full level for a sine at half scale.
  const double full = 16384 / sqrt(2.0);
  // The stream's raw volume applies when the mixer paints, which is between
  // 0.05 s and 0.05 s plus the pipe's slack (0.16 s) before the device plays:
  // the level rises linearly over the second, never ahead of the fade.
  double previous = 0;
  for (int w = 0; w < 10; w++) {
    SCOPED_TRACE(w);
    double left = Rms(begin + w * window, window, true) / full;
    double right = Rms(begin + w * window, window, false) / full;
    EXPECT_LE(left, (w + 1) / 10.0 + 0.02);
    EXPECT_GE(left, w / 10.0 - 0.22);
    EXPECT_NEAR(right, left, 0.01);
    EXPECT_GE(left, previous - 0.01);
    previous = left;
  }
  EXPECT_NEAR(Rms(after, window, true) / full, 1.0, 0.05);
  EXPECT_NEAR(Rms(after, window, false) / full, 1.0, 0.05);
  S_StopBackgroundTrack();
}

}  // namespace
