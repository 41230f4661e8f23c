// RoQ films made by the writer: colours frame by frame (codebooks, splits,
// motion copies), sound in the raw-sample stream, full-screen play through
// the "cinematic" command, shrinking for small textures, timing, wall
// handles, and bad films that end quietly with their handle freed.
#include "client/cl_cin.h"
#include "client/cl_cin_local.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "interfaces/ref_api.h"
#include "platform/sys.h"
#include "support/snd_support.h"
#include "tools/roqwriter/roqwriter.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>


namespace {

using Rgb = std::array<int, 3>;

// Colours worked out by hand from the player's YUV tables.
const RW_Cell2 kWhite = {{255, 255, 255, 255}, 128, 128};  // 255 255 255
const RW_Cell2 kBlack = {{0, 0, 0, 0}, 128, 128};          // 1 0 1
const RW_Cell2 kRed = {{76, 76, 76, 76}, 85, 255};         // 255 0 0
const RW_Cell2 kBlue = {{29, 29, 29, 29}, 255, 107};       // 0 0 255
const Rgb WHITE = {255, 255, 255}, BLACK = {1, 0, 1}, RED = {255, 0, 0}, BLUE = {0, 0, 255};

struct Draw {
  int x, y, w, h, cols, rows, scratch, dirty;
  std::vector<byte> data;
};
std::vector<Draw> draws;
int uploads;

refexport_t FakeRenderer() {
  refexport_t re{};
  re.StretchRaw = [](int x, int y, int w, int h, int cols, int rows, const byte *data, int scratch, int dirty) {
    draws.push_back({x, y, w, h, cols, rows, scratch, dirty, std::vector<byte>(data, data + cols * rows * 4)});
  };
  re.UploadCinematic = [](int, int, int, int, const byte *, int, int) { uploads++; };
  return re;
}
refexport_t fakeRe = FakeRenderer();
refexport_t savedRe;
int savedMaxTexture;

std::vector<std::string> echoed;

class Cinematic : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sndtest::StartSound("dummy");
    Cmd_AddCommand("cinematic", CL_PlayCinematic_f);
    Cmd_AddCommand("cin_test_echo", [] { echoed.push_back(Cmd_Arg(1)); });
  }
  void SetUp() override {
    // The client's renderer table with its two cinematic slots recorded.
    savedRe = re;
    savedMaxTexture = cls.glconfig.maxTextureSize;
    ASSERT_TRUE(CL_RendererLoaded());
    re.StretchRaw = fakeRe.StretchRaw;
    re.UploadCinematic = fakeRe.UploadCinematic;
    cls.glconfig.maxTextureSize = 2048;
    sndtest::SetClientState(1);
    draws.clear();
    uploads = 0;
    echoed.clear();
    Cvar_Set2("timescale", "1", 1);
    Cvar_Set2("r_inGameVideo", "1", 1);
  }
  void TearDown() override {
    re = savedRe;
    cls.glconfig.maxTextureSize = savedMaxTexture;
    comtest::CapturePrints([] { CIN_StopAllCinematics(); });
    for (int i = 0; i < MAX_VIDEO_HANDLES; i++) {
      if (cinHandles[i].fileName[0]) {
        comtest::CapturePrints([&] { trFMV::stop(i); });
      }
    }
  }
  static void WriteFilm(const std::string &rel, const std::string &bytes) { comtest::Install().WriteBase(rel, bytes); }
  static int Play(const char *name, int flags) {
    int h = -1;
    comtest::CapturePrints([&] { h = trFMV::play(name, 0, 0, 640, 480, flags); });
    return h;
  }
  // Runs the handle at now + ms (the film's clock is the engine clock).
  static int RunAt(int handle, int ms) {
    comtest::SetNow(ms);
    int s = 0;
    comtest::CapturePrints([&] { s = CIN_RunCinematic(handle); });
    return s;
  }
  static Rgb Pixel(int handle, int x, int y) {
    cinFrameView_t v = CIN_FrameView(handle);
    const byte *p = v.frame + (y * v.width + x) * 4;
    EXPECT_EQ(p[3], 255);
    return {p[0], p[1], p[2]};
  }
};

RW_Block Cell8(int i) {
  RW_Block b;
  b.kind = RW_Block::CELL8;
  b.arg = (uint8_t)i;
  return b;
}

// A 16 x 16 film: one codebook of the four colours (4 x 4 cells of one colour each),
// then frames of four 8 x 8 blocks each.
std::string FourColourFilm(const std::vector<std::vector<RW_Block>> &frames, int motionX = 0) {
  RW_Film f;
  f.Info(16, 16);
  f.Codebook({kWhite, kBlack, kRed, kBlue}, {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}});
  for (const auto &blocks : frames) f.Frame(blocks, motionX);
  f.End();
  return f.Bytes();
}

TEST_F(Cinematic, SolidFramesDecodeToTheirColoursFrameByFrame) {
  RW_Film f;
  f.Info(16, 16);
  const RW_Cell2 cells[] = {kRed, kWhite, kBlack, kBlue};
  for (const RW_Cell2 &c : cells) {
    f.Codebook({c}, {{0, 0, 0, 0}});
    f.Frame(std::vector<RW_Block>(4, Cell8(0)));
  }
  f.End();
  WriteFilm("video/solid.roq", f.Bytes());
  comtest::SetNow(10000);
  const int h = Play("solid.roq", 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(RunAt(h, 10000), FMV_PLAY);
  EXPECT_EQ(CIN_FrameView(h).frame, nullptr);  // the information chunk only
  const Rgb expected[] = {RED, WHITE, BLACK, BLUE};
  for (int i = 0; i < 4; i++) {
    RunAt(h, 10000 + 34 * (i + 1));
    ASSERT_EQ(CIN_FrameView(h).framesDecoded, i + 1);
    EXPECT_EQ(Pixel(h, 0, 0), expected[i]) << i;
    EXPECT_EQ(Pixel(h, 15, 15), expected[i]) << i;
  }
}

TEST_F(Cinematic, SplitsAndMotionCopiesBuildOnThePreviousFrame) {
  RW_Block split;
  split.kind = RW_Block::SPLIT;
  split.sub[0].kind = RW_Sub::CELL4;
  split.sub[0].args[0] = 3;  // blue
  split.sub[1].kind = RW_Sub::CELLS2;
  split.sub[1].args[0] = 0, split.sub[1].args[1] = 1, split.sub[1].args[2] = 2, split.sub[1].args[3] = 3;
  split.sub[2].kind = RW_Sub::MOTION;
  split.sub[2].args[0] = 0x88;  // no displacement: the previous frame's pixels
  RW_Block leave, fromRight, fromBelow;
  fromRight.kind = fromBelow.kind = RW_Block::MOTION;
  fromRight.arg = 0x08;  // 8 pixels to the right
  fromBelow.arg = 0x80;  // 8 rows down: outside the frame, not copied
  WriteFilm("video/motion.roq", FourColourFilm({{Cell8(2), Cell8(2), Cell8(2), Cell8(2)},
                                               {split, Cell8(1), leave, Cell8(0)},
                                               {fromRight, leave, fromBelow, leave}}));
  comtest::SetNow(0);
  const int h = Play("motion.roq", 0);
  RunAt(h, 0);
  RunAt(h, 34);
  EXPECT_EQ(Pixel(h, 7, 7), RED);
  RunAt(h, 67);
  ASSERT_EQ(CIN_FrameView(h).framesDecoded, 2);
  EXPECT_EQ(Pixel(h, 0, 0), BLUE);   // 4 x 4 cell
  EXPECT_EQ(Pixel(h, 4, 0), WHITE);  // four 2 x 2 cells
  EXPECT_EQ(Pixel(h, 6, 0), BLACK);
  EXPECT_EQ(Pixel(h, 4, 2), RED);
  EXPECT_EQ(Pixel(h, 7, 3), BLUE);
  EXPECT_EQ(Pixel(h, 0, 4), RED);    // motion copy of frame 1
  EXPECT_EQ(Pixel(h, 4, 4), RED);    // left: frame 1, copied into both buffers
  EXPECT_EQ(Pixel(h, 8, 0), BLACK);
  EXPECT_EQ(Pixel(h, 0, 8), RED);
  EXPECT_EQ(Pixel(h, 8, 8), WHITE);
  RunAt(h, 100);
  ASSERT_EQ(CIN_FrameView(h).framesDecoded, 3);
  EXPECT_EQ(Pixel(h, 0, 0), BLACK);  // from frame 2's right top block
  EXPECT_EQ(Pixel(h, 8, 0), RED);    // left: frame 1 in this buffer
  EXPECT_EQ(Pixel(h, 0, 8), RED);    // the refused copy left frame 1
}

TEST_F(Cinematic, AudioChunksReachTheRawSampleStream) {
  RW_Film f;
  f.Info(16, 16);
  f.MonoAudio(1000, {3, 130, 0});
  f.StereoAudio(0x1200, 0x3400, {10, 129, 255, 1});
  f.Codebook({kRed}, {{0, 0, 0, 0}});
  f.Frame(std::vector<RW_Block>(4, Cell8(0)));
  f.End();
  WriteFilm("video/sound.roq", f.Bytes());
  for (int silent = 0; silent < 2; silent++) {
    comtest::SetNow(0);
    const int h = Play("sound.roq", silent ? CIN_silent : 0);
    const int before = snd.rawEnd[0];
    RunAt(h, 0);
    RunAt(h, 34);
    ASSERT_NE(CIN_FrameView(h).frame, nullptr);
    const int end = snd.rawEnd[0];
    if (silent) {
      EXPECT_EQ(end, before);
      break;
    }
    ASSERT_EQ(end - before, 5);  // 3 mono, 2 stereo pairs
    const int want[5][2] = {{1009, 1009}, {1005, 1005}, {1005, 1005}, {4708, 13311}, {-11421, 13312}};
    for (int i = 0; i < 5; i++) {
      const sndPaintPair_t &p = snd.rawSamples[0][(before + i) & (SND_RAW_SAMPLES - 1)];
      EXPECT_EQ(p.left, want[i][0] * 256) << i;
      EXPECT_EQ(p.right, want[i][1] * 256) << i;
    }
    comtest::CapturePrints([&] { trFMV::stop(h); });
  }
}

// The audio of a film begins at the mixer's present (not the client game's
// sound time, a second ahead), both when the film starts and before the first
// frame of stereo audio; loud passages whose deltas overshoot saturate.
TEST_F(Cinematic, AudioStartsAtTheMixersPresentAndSaturates) {
  RW_Film f;
  f.StereoAudio(0x7F00, 0x8000, {127, 255, 255, 255});
  f.Info(16, 16);
  f.MonoAudio(30000, {127, 128 + 10, 255, 255, 255});
  f.Codebook({kRed}, {{0, 0, 0, 0}});
  f.Frame(std::vector<RW_Block>(4, Cell8(0)));
  WriteFilm("video/loud.roq", f.Bytes());
  comtest::SetNow(0);
  const int h = Play("loud.roq", 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(snd.rawEnd[0], S_SoundTime());
  RunAt(h, 0);
  RunAt(h, 34);
  ASSERT_NE(CIN_FrameView(h).frame, nullptr);
  // The stereo chunk came first: the stream end went to the present before its samples.
  ASSERT_EQ(snd.rawEnd[0], S_SoundTime() + 7);
  const int want[7][2] = {{32767, -32768}, {16638, -32768}, {32767, 32767}, {32667, 32667},
                          {16538, 16538},  {409, 409},      {-15720, -15720}};
  for (int i = 0; i < 7; i++) {
    const sndPaintPair_t &p = snd.rawSamples[0][(S_SoundTime() + i) & (SND_RAW_SAMPLES - 1)];
    EXPECT_EQ(p.left, want[i][0] * 256) << i;
    EXPECT_EQ(p.right, want[i][1] * 256) << i;
  }
}

// A film's last chunk is played: with the usual information chunk first and no
// closing chunk, all 64 frames are shown.
TEST_F(Cinematic, EveryFrameOfTheFileIsShown) {
  RW_Film f;
  f.Info(16, 16);
  for (int i = 0; i < 64; i++) {
    f.Codebook({RW_SolidCell(i * 4, 255 - i * 4, 128)}, {{0, 0, 0, 0}});
    f.Frame(std::vector<RW_Block>(4, Cell8(0)));
  }
  WriteFilm("video/sixtyfour.roq", f.Bytes());
  comtest::SetNow(0);
  const int h = Play("sixtyfour.roq", CIN_hold);
  ASSERT_GE(h, 0);
  int t = 0;
  while (RunAt(h, t) == FMV_PLAY && t < 10000) t += 34;
  EXPECT_EQ(RunAt(h, t), FMV_IDLE);
  EXPECT_EQ(CIN_FrameView(h).framesDecoded, 64);
}

TEST_F(Cinematic, CommandPlaysFullScreenAndRunsTheNextCommandAtTheEnd) {
  WriteFilm("video/intro.roq", RW_SolidFrameFilm(16, 16, {{255, 0, 0}, {0, 0, 255}}));
  WriteFilm("films/other.roq", RW_SolidFrameFilm(16, 16, {{0, 0, 255}}));
  Cvar_Set2("nextmap", "cin_test_echo after", 1);
  comtest::SetNow(0);
  // The command runs the film until its first frame: a clock that moves on each read.
  Sys_SetClock([] {
    comtest::Advance(5);
    return comtest::Now();
  });
  comtest::CapturePrints([] { Cmd_ExecuteString("cinematic intro.roq"); });
  Sys_SetClock([] { return comtest::Now(); });
  const int h = CL_FullScreenCinematic();
  ASSERT_GE(h, 0);
  EXPECT_STREQ(cinHandles[h].fileName, "video/intro.roq");
  EXPECT_EQ(cls.state, 9);
  ASSERT_NE(CIN_FrameView(h).frame, nullptr);
  CL_DrawFullScreenCinematic();
  ASSERT_EQ(draws.size(), 1u);
  // the whole virtual screen, scaled to the window
  EXPECT_EQ(draws[0].w, cls.glconfig.vidWidth);
  EXPECT_EQ(draws[0].h, cls.glconfig.vidHeight);
  EXPECT_EQ(draws[0].cols, 16);
  EXPECT_EQ(draws[0].dirty, 1);
  EXPECT_EQ((Rgb{draws[0].data[0], draws[0].data[1], draws[0].data[2]}), RED);
  for (int t = 0; t < 300 && CL_FullScreenCinematic() >= 0; t += 10) {
    comtest::SetNow(1000 + t);
    comtest::CapturePrints([] { CL_RunFullScreenCinematic(); });
  }
  EXPECT_EQ(CL_FullScreenCinematic(), -1);
  EXPECT_EQ(cls.state, 1);
  EXPECT_STREQ(cinHandles[h].fileName, "");
  comtest::CapturePrints([] { Cbuf_ExecutePending(); });
  EXPECT_EQ(echoed, std::vector<std::string>{"after"});
  EXPECT_STREQ(Cvar_StringValue("nextmap"), "");

  // A path with a folder is opened as given; refused while connected.
  sndtest::SetClientState(5);
  comtest::CapturePrints([] { Cmd_ExecuteString("cinematic films/other.roq"); });
  EXPECT_EQ(CL_FullScreenCinematic(), -1);
  sndtest::SetClientState(1);
  Sys_SetClock([] {
    comtest::Advance(5);
    return comtest::Now();
  });
  comtest::CapturePrints([] { Cmd_ExecuteString("cinematic films/other.roq 1"); });
  Sys_SetClock([] { return comtest::Now(); });
  ASSERT_GE(CL_FullScreenCinematic(), 0);
  EXPECT_STREQ(cinHandles[CL_FullScreenCinematic()].fileName, "films/other.roq");
  CL_StopFullScreenCinematic();
  EXPECT_EQ(CL_FullScreenCinematic(), -1);
}

TEST_F(Cinematic, ServerSetNextCommandIsNotTakenByTheFilm) {
  // The film marks the cvar unsafe: a server's system info may not set it.
  WriteFilm("video/mark.roq", RW_SolidFrameFilm(16, 16, {{0, 0, 0}}));
  const int h = Play("mark.roq", 0);
  ASSERT_GE(h, 0);
  EXPECT_TRUE(Cvar_FindVar("nextmap")->flags & CVF_UNSAFE);
}

TEST_F(Cinematic, HoldKeepsTheLastFrameAndLoopStartsAgain) {
  WriteFilm("video/two.roq", RW_SolidFrameFilm(16, 16, {{255, 0, 0}, {0, 0, 255}}));
  comtest::SetNow(0);
  const int held = Play("two.roq", CIN_hold);
  for (int t = 0; t <= 200; t += 10) RunAt(held, t);
  EXPECT_EQ(RunAt(held, 400), FMV_IDLE);
  EXPECT_EQ(Pixel(held, 0, 0), BLUE);
  EXPECT_STREQ(cinHandles[held].fileName, "video/two.roq");
  comtest::CapturePrints([&] { trFMV::stop(held); });

  comtest::SetNow(0);
  const int looping = Play("video/two.roq", CIN_loop);
  std::vector<Rgb> seen;
  for (int t = 0; t <= 400; t += 34) {
    EXPECT_EQ(RunAt(looping, t), FMV_PLAY) << t;
    if (CIN_FrameView(looping).frame) seen.push_back(Pixel(looping, 0, 0));
  }
  EXPECT_GE(cinHandles[looping].restarts, 1);
  EXPECT_EQ(seen.front(), RED);
  EXPECT_NE(std::find(seen.begin() + 2, seen.end(), RED), seen.end());  // red again after blue
}

TEST_F(Cinematic, TimescaleAppliesTwiceAndWallFilmsShareAHandle) {
  std::vector<std::vector<int>> colours(12, {255, 255, 255});
  WriteFilm("video/long.roq", RW_SolidFrameFilm(16, 16, colours));
  Cvar_Set2("timescale", "0.5", 1);
  comtest::SetNow(0);
  const int h = Play("long.roq", 0);
  RunAt(h, 0);
  RunAt(h, 1000);
  EXPECT_EQ(CIN_FrameView(h).framesDecoded, 7);  // 7.5 frames per real second
  Cvar_Set2("timescale", "1", 1);
  EXPECT_EQ(Play("long.roq", 0), h);

  // Wall films: without in-game video the upload stops the film after its first frames.
  Cvar_Set2("r_inGameVideo", "0", 1);
  WriteFilm("video/wall.roq", RW_SolidFrameFilm(16, 16, colours));
  comtest::SetNow(0);
  const int wall = Play("wall.roq", CIN_shader);
  RunAt(wall, 0);
  RunAt(wall, 34);
  CIN_UploadCinematic(wall);
  RunAt(wall, 67);
  CIN_UploadCinematic(wall);
  const int frames = CIN_FrameView(wall).framesDecoded;
  RunAt(wall, 90);
  RunAt(wall, 150);
  EXPECT_EQ(CIN_FrameView(wall).framesDecoded, frames);
  EXPECT_EQ(uploads, 2);
}

TEST_F(Cinematic, LargeFilmIsDrawnAveragedForSmallTextures) {
  // Every 4 x 4 cell a checker of white and black 2 x 2 cells' pixels.
  RW_Film f;
  f.Info(512, 512);
  RW_Cell2 checker = {{255, 0, 0, 255}, 128, 128};
  f.Codebook({checker}, {{0, 0, 0, 0}});
  RW_Block split;
  split.kind = RW_Block::SPLIT;
  for (RW_Sub &s : split.sub) s.kind = RW_Sub::CELL4;
  f.Frame(std::vector<RW_Block>(64 * 64, split));
  f.End();
  WriteFilm("video/big.roq", f.Bytes());
  cls.glconfig.maxTextureSize = 256;
  comtest::SetNow(0);
  const int h = Play("big.roq", 0);
  RunAt(h, 0);
  RunAt(h, 34);
  ASSERT_NE(CIN_FrameView(h).frame, nullptr);
  EXPECT_EQ(Pixel(h, 0, 0), WHITE);
  EXPECT_EQ(Pixel(h, 1, 0), BLACK);
  EXPECT_EQ(CIN_FrameView(h).drawWidth, 256);
  comtest::CapturePrints([&] { CIN_DrawCinematic(h); });
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].cols, 256);
  EXPECT_EQ(draws[0].rows, 256);
  for (int px : {0, 1000, 256 * 256 - 1}) {
    const byte *p = &draws[0].data[px * 4];
    EXPECT_EQ((Rgb{p[0], p[1], p[2]}), (Rgb{128, 127, 128})) << px;  // (255 + 1 + 1 + 255) / 4 ...
  }
}

TEST_F(Cinematic, BadFilmsEndQuietlyAndFreeTheirHandle) {
  RW_Film big;
  big.Info(1024, 16);
  big.End();
  RW_Film oversized;
  oversized.Info(16, 16);
  oversized.Raw(0x1002, 0, "", 70000);
  RW_Film overrun;  // a packet whose chunk claims more than the packet holds
  overrun.Info(16, 16);
  overrun.Raw(0x1030, 1, RW_Film::Chunk(0x1002, 0x0101, "abc", 60000));
  overrun.End();
  RW_Film unknown;
  unknown.Info(16, 16);
  unknown.Raw(0x7777, 0, "xyz");
  unknown.End();
  std::string cut = RW_SolidFrameFilm(16, 16, {{1, 2, 3}, {4, 5, 6}});
  cut.resize(cut.size() - 20);
  const std::string films[] = {"", std::string("\x85\x10rest of it", 12), big.Bytes(), oversized.Bytes(),
                               overrun.Bytes(), unknown.Bytes(), cut};
  int n = 0;
  for (const std::string &bytes : films) {
    const std::string name = "video/bad" + std::to_string(n++) + ".roq";
    WriteFilm(name, bytes);
    comtest::SetNow(0);
    const int h = Play(name.c_str(), 0);
    if (h < 0) continue;  // refused at once
    for (int t = 0; t <= 1000; t += 34) RunAt(h, t);
    EXPECT_NE(CIN_FrameView(h).status, FMV_PLAY) << name;
    EXPECT_STREQ(cinHandles[h].fileName, "") << name;
  }
  EXPECT_EQ(Play("video/bad0.roq", 0), -1);
  EXPECT_EQ(Play("video/bad1.roq", 0), -1);
  EXPECT_EQ(Play("video/missing.roq", 0), -1);
}

TEST_F(Cinematic, PacketsCarryWholeChunksAndHandlesRunOut) {
  RW_Film inner;
  inner.Codebook({kBlue}, {{0, 0, 0, 0}});
  inner.Frame(std::vector<RW_Block>(4, Cell8(0)));
  RW_Film f;
  f.Info(16, 16);
  f.Packet(inner, 2);
  f.End();
  WriteFilm("video/packet.roq", f.Bytes());
  comtest::SetNow(0);
  const int h = Play("packet.roq", 0);
  RunAt(h, 0);
  RunAt(h, 34);
  ASSERT_NE(CIN_FrameView(h).frame, nullptr);
  EXPECT_EQ(Pixel(h, 3, 3), BLUE);

  for (int i = 0; i < MAX_VIDEO_HANDLES; i++) {
    WriteFilm("video/h" + std::to_string(i) + ".roq", RW_SolidFrameFilm(16, 16, {{0, 0, 0}}));
  }
  comtest::NextInput();
  std::string error;
  comtest::CapturePrints([&] {
    try {
      for (int i = 0; i < MAX_VIDEO_HANDLES; i++) trFMV::play(("h" + std::to_string(i) + ".roq").c_str(), 0, 0, 1, 1, 0);
    } catch (const comError_t &) {
      error = Com_LastErrorMessage();
    }
  });
  EXPECT_EQ(error, "CIN_HandleForVideo: none free");
}

}  // namespace
