// Camera files and their tokenizer: tokens, errors naming file and line,
// every path kind evaluated at chosen times, events (targets, field of view,
// waits, fades, chained cameras, stop), and the written form read back.
#include "client/cl_camera.h"
#include "client/cl_camparse.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/files.h"
#include "support/com_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Nothing here resets the camera slots between tests, so each test loads the slot it uses before
// it starts or samples it. Only the fade log is emptied per test.
class Camera : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before the engine starts, because SDL reads these when it opens video and audio. With
    // them the suite needs no display or sound device.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    comtest::StartEngine();
    // Fade events run as console commands, so a command of that name registered here turns them
    // into text the tests can compare. The lambda captures nothing and can therefore reach only a
    // static member.
    Cmd_AddCommand("fade", [] { fades.push_back(Cmd_ArgsJoined()); });
  }
  void SetUp() override { fades.clear(); }

  static void Write(const std::string &name, const std::string &text) {
    comtest::Install().WriteBase("cameras/" + name + ".camera", text);
  }
  // Loads cameras/<name>.camera into the slot, returning what it printed.
  static std::string Load(int slot, const std::string &name, int *result = nullptr) {
    // The return value is the printed text, so the loader's answer goes out through the pointer.
    // It is left unchanged when the load raises an error.
    return comtest::CapturePrints([&] {
      int r = Cam_LoadCamera(slot, ("cameras/" + name + ".camera").c_str());
      if (result) *result = r;
    });
  }
  // The drop error text of fn ("" when none is raised).
  template <class F>
  static std::string ErrorOf(F fn) {
    comtest::NextInput();
    std::string text;
    comtest::CapturePrints([&] {
      // The catch sits inside the captured function, so the error does not pass through
      // CapturePrints and the capture ends normally.
      try {
        fn();
      } catch (const comError_t &e) {
        EXPECT_EQ(e.kind, ERRK_DROP);
        text = Com_LastErrorMessage();
      }
    });
    return text;
  }
  struct Sample {
    int ok;
    vector3_t origin, angles;
    float fov;
  };
  static Sample At(int slot, int time) {
    // Zeros first: a field the call does not write shows up as 0, which the chained camera test
    // relies on.
    Sample s{0, {0, 0, 0}, {0, 0, 0}, 0};
    s.ok = Cam_GetCameraInfo(slot, time, s.origin, s.angles, &s.fov);
    return s;
  }
  static std::vector<std::string> fades;
};
std::vector<std::string> Camera::fades;

std::vector<std::string> Tokens(const char *text, int *lines = nullptr) {
  Com_BeginParseSession("tokens");
  std::vector<std::string> out;
  const char *p = text;
  for (;;) {
    const char *t = Com_ParseExt(&p, 1);
    // An empty token alone is not the end, since the text may hold an empty quoted string. Only a
    // pointer that has become null ends the loop.
    if (!t[0] && !p) break;
    out.push_back(t);
  }
  if (lines) {
    Com_SessionNextToken(&p);  // reads nothing more; the counter stays
  }
  Com_EndParseSession();
  return out;
}

TEST_F(Camera, TokenizerSplitsNumbersWordsAndPunctuation) {
  // A minus sign joins the digits after it, as in -1, but stands alone before a letter, so -x
  // gives two tokens. In the quoted case the escaped quote does not end the string: the quote is
  // dropped and the backslash stays.
  struct Case {
    const char *text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"-1 .5 -x", {"-1", ".5", "-", "x"}},
      {"a+=b", {"a", "+=", "b"}},
      {"1e 2", {"1e 2"}},  // the character after 'e' is taken whatever it is
      {"2.5e-3,", {"2.5e-3", ","}},
      {"x // note\n y /* a\n b */ z", {"x", "y", "z"}},
      {"\"quoted \\\" text\" w", {"quoted \\ text", "w"}},
      {"path/to:file.x ++ <= !", {"path/to:file.x", "++", "<=", "!"}},
      {"\x90word", {"word"}},  // bytes above 127 count as white space
  };
  for (const Case &c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;

  Com_BeginParseSession("long");
  // The 3000 letters are cut to 1023 and the rest are skipped, not returned as a second token: the
  // next read gives "next".
  std::string longWord(3000, 'w');
  std::string text = longWord + " next";
  const char *p = text.c_str();
  EXPECT_EQ(std::string(Com_ParseExt(&p, 1)).size(), 1023u);
  EXPECT_STREQ(Com_ParseExt(&p, 1), "next");
  Com_EndParseSession();
}

TEST_F(Camera, TokenOnLineStopsAtLineBreaksAndFloatsReadPrefixes) {
  Com_BeginParseSession("lines");
  const char *p = "a\nb 12.5.3";
  EXPECT_STREQ(Com_SessionTokenOnLine(&p), "a");
  // The line break gives an empty token once; the call after it goes on to the next line and finds
  // b.
  EXPECT_STREQ(Com_SessionTokenOnLine(&p), "");
  EXPECT_STREQ(Com_SessionTokenOnLine(&p), "b");
  // The whole token is 12.5.3 and the number is read up to the second point. Ungetting it
  // afterwards gives back all of it, not just the unread part.
  EXPECT_FLOAT_EQ(Com_SessionFloat(&p), 12.5f);
  UngetToken();
  EXPECT_STREQ(Com_SessionNextToken(&p), "12.5.3");
  EXPECT_EQ(Com_SessionFloat(&p), 0);  // end of text
  Com_EndParseSession();
}

TEST_F(Camera, SessionErrorsNameFileAndLine) {
  Com_BeginParseSession("cameras/errors.camera");
  const char *p = "one\ntwo\n";
  Com_SessionNextToken(&p);
  Com_SessionNextToken(&p);
  // The token "two" is now pending, so a second unget has nowhere to put another one. The error
  // leaves the pending token in place, and the next match takes it.
  UngetToken();
  EXPECT_EQ(ErrorOf([] { UngetToken(); }), "File cameras/errors.camera, line 2: UngetToken called twice");
  EXPECT_EQ(ErrorOf([&] { MatchToken(&p, "two", 0); }), "");
  EXPECT_EQ(ErrorOf([&] { MatchToken(&p, "}", 0); }),
            "File cameras/errors.camera, line 3: MatchToken:  != }");
  // The last argument 1 turns a mismatch into a printed warning, where 0 raises an error.
  std::string warned = comtest::CapturePrints([&] { MatchToken(&p, "x", 1); });
  EXPECT_NE(warned.find("File cameras/errors.camera, line 3: MatchToken:  != x"), std::string::npos);
  Com_EndParseSession();
  EXPECT_EQ(Com_ParseSessionDepth(), 0);
}

TEST_F(Camera, BadFilesStopWithFileAndLineAndLeaveNoSessionOpen) {
  struct Case {
    const char *text;
    const char *error;
  } cases[] = {
      {"camera {\n camera_fixed {\n pos [ 0 0 0 ]\n }\n}\n",
       "File cameras/bad.camera, line 3: MatchToken: [ != ("},
      {"camera {\n camera_fixed {\n pos ( 1 2 3 }\n", "File cameras/bad.camera, line 3: MatchToken: } != )"},
      {"camera {\n camera_fixed {\n pos ( 1 2 3 )\n", "File cameras/bad.camera, line 4: MatchToken:  != }"},
      {"camera {\n camera_spline {\n target { granularity 0 } }\n}\n",
       "File cameras/bad.camera, line 3: granularity 0.000000 is below 0.001"},
      {"camera {\n time 5\n", "File cameras/bad.camera, line 3: MatchToken:  != }"},
  };
  for (const Case &c : cases) {
    Write("bad", c.text);
    EXPECT_EQ(ErrorOf([] { Cam_LoadCamera(3, "cameras/bad.camera"); }), c.error) << c.text;
    // The error leaves the loader by an exception, so the session it opened must be closed on that
    // way out too.
    EXPECT_EQ(Com_ParseSessionDepth(), 0) << c.text;
  }
  // More bad files than there are sessions: none is left open.
  for (int i = 0; i < 20; i++) ErrorOf([] { Cam_LoadCamera(3, "cameras/bad.camera"); });
  int ok = 0;
  // The leading "camera {" may be left out, but the closing brace may not, as the last bad case
  // shows.
  Write("good", "time 1 }");
  Load(3, "good", &ok);
  EXPECT_EQ(ok, 1);
}

TEST_F(Camera, SlotsOutsideTheRangeAndMissingFilesGiveZero) {
  Write("good", "time 1 }");
  // Starts as 1, so the 0 after the first refused load can only come from the loader.
  int ok = 1;
  Load(64, "good", &ok);
  EXPECT_EQ(ok, 0);
  Load(-1, "good", &ok);
  EXPECT_EQ(ok, 0);
  Load(2, "missing", &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(At(64, 0).ok, 0);
  EXPECT_EQ(At(-1, 0).ok, 0);
  Cam_StartCamera(64, 0);  // refused without harm
  Cam_StartCamera(2, 0);   // a cleared slot holds no camera
  EXPECT_EQ(At(2, 10).ok, 0);
}

TEST_F(Camera, BaseTimeOnlyIsAFixedCameraAtTheOrigin) {
  Write("plain", "time 5\n}\n");
  EXPECT_NE(Load(0, "plain").find("no camera position specified\n"), std::string::npos);
  Cam_StartCamera(0, 1000);
  // A camera runs for its time plus one second: (5 + 1) * 1000 = 6000, so 5999 ms after the start
  // is the last valid moment.
  Sample s = At(0, 1000 + 5999);
  ASSERT_EQ(s.ok, 1);
  EXPECT_EQ(s.origin[0], 0);
  EXPECT_EQ(s.angles[0], 0);
  EXPECT_EQ(s.angles[1], 0);
  EXPECT_EQ(s.fov, 90);
  EXPECT_EQ(At(0, 1000 + 6000).ok, 0);
}

TEST_F(Camera, WaitEventExtendsTheTotalTime) {
  Write("wait",
        "CAMERA {\n time 30\n camera_fixed { pos ( 1 2 3 ) }\n"
        " EVENT { TYPE 1 PARAM 2 TIME 5000 }\n}\n");
  Load(1, "wait");
  Cam_StartCamera(1, 0);
  // The file's 30 seconds plus the 2 of the wait event make 32, and the extra second puts the end
  // at 33000. The capitals in the file show that keywords match in either case.
  EXPECT_FLOAT_EQ(Cam_Definition(1)->getTotalTime(), 32);
  Sample s = At(1, 32999);
  ASSERT_EQ(s.ok, 1);
  EXPECT_EQ(s.origin[2], 3);
  EXPECT_EQ(At(1, 33000).ok, 0);
}

TEST_F(Camera, FovEventRampsLinearlyAndHolds) {
  Write("fov",
        "camera {\n camera_fixed { pos ( 0 0 0 ) }\n"
        " event { type 6 param \"60, 2\" time 1000 }\n}\n");
  Load(0, "fov");
  // Start 500 plus event time 1000 puts the event at 1500. Going from 90 to 60 in 2 seconds gives
  // 75 halfway, at 2500, and 60 from 3500 on.
  Cam_StartCamera(0, 500);
  EXPECT_FLOAT_EQ(At(0, 1400).fov, 90);
  EXPECT_FLOAT_EQ(At(0, 1500).fov, 90);  // the event fires: ramp from 90
  EXPECT_FLOAT_EQ(At(0, 2500).fov, 75);
  EXPECT_FLOAT_EQ(At(0, 3500).fov, 60);
  EXPECT_FLOAT_EQ(At(0, 9000).fov, 60);
}

TEST_F(Camera, InterpolatedPathMovesAtItsBaseVelocityTowardsAFixedTarget) {
  Write("line",
        "camera {\n time 10\n"
        " camera_interpolated { time 10000 startPos ( 0 0 0 ) endPos ( 100 0 0 ) }\n"
        " target_fixed { name look pos ( 200 0 100 ) }\n"
        " event { type 4 param LOOK time 0 }\n}\n");
  Load(0, "line");
  Cam_StartCamera(0, 0);
  // 100 units in 10 s is 10 units a second, so x is 25 at 2500. The target is 100 units higher and
  // 200 - x ahead: atan(100 / 175) is 29.745 degrees there, and atan(100 / 100) is 45 at the end.
  struct Case {
    int time;
    float x, pitch;
  } cases[] = {{0, 0, 26.565f}, {2500, 25, 29.745f}, {5000, 50, 33.690f}, {10000, 100, 45}};
  for (const Case &c : cases) {
    Sample s = At(0, c.time);
    ASSERT_EQ(s.ok, 1) << c.time;
    EXPECT_NEAR(s.origin[0], c.x, 1e-3) << c.time;
    EXPECT_NEAR(s.angles[0], c.pitch, 1e-2) << c.time;
    EXPECT_NEAR(s.angles[1], 0, 1e-4) << c.time;
  }
}

TEST_F(Camera, SplinePathFollowsTheGeneratedPoints) {
  Write("spline",
        "camera {\n time 10\n"
        " camera_spline { time 10000\n"
        "  target { granularity 0.25 ( 0 0 0 ) ( 30 0 0 ) ( 60 0 0 ) ( 90 0 0 ) ( 120 0 0 ) } }\n}\n");
  Load(0, "spline");
  zkSplinePosition *path = dynamic_cast<zkSplinePosition *>(Cam_Definition(0)->getPositionObj());
  ASSERT_NE(path, nullptr);
  zkSplineList &spline = path->getSpline();
  EXPECT_NEAR(spline.totalDistance(), 60, 1e-3);  // two windows: x from 30 to 90
  // Each window of four control points is sampled at 0, 0.25, 0.5, 0.75 and 1, so two windows give
  // 10 points. Point 1 is a quarter of the way from 30 to 60, at 37.5.
  ASSERT_EQ(spline.numGenerated(), 10);
  EXPECT_NEAR(spline.generatedPoint(1)[0], 37.5f, 1e-4);
  Cam_StartCamera(0, 0);  // 60 units in 10 s
  // At 6 units a second from x 30, 2500 ms gives 45. At 10500 the path is over and x stays at 90,
  // while the camera still answers because of its extra second.
  struct Case {
    int time;
    float x;
  } cases[] = {{0, 30}, {1000, 36}, {2500, 45}, {6000, 66}, {10500, 90}};
  for (const Case &c : cases) {
    Sample s = At(0, c.time);
    ASSERT_EQ(s.ok, 1) << c.time;
    EXPECT_NEAR(s.origin[0], c.x, 1e-3) << c.time;
  }
}

TEST_F(Camera, SplineWithThreeControlPointsHasNoLength) {
  zkSplineList spline;
  const vector3_t p[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  for (const vector3_t &q : p) spline.addPoint(q);
  // A window takes four control points, so three generate nothing.
  EXPECT_EQ(spline.totalDistance(), 0);
  EXPECT_EQ(spline.numGenerated(), 0);
  zkSplinePosition path;
  for (const vector3_t &q : p) path.addPoint(q);
  path.setTime(1000);
  path.start(0);
  EXPECT_EQ(path.getPosition(500)[0], 0);  // stays on its first control point
}

TEST_F(Camera, TargetEventsSwitchTargetsAndShareTheTime) {
  Write("targets",
        "camera {\n time 10\n camera_fixed { pos ( 0 0 0 ) }\n"
        " target_fixed { name east pos ( 10 0 0 ) }\n"
        " target_fixed { name north pos ( 0 10 0 ) }\n"
        " event { type 4 param east time 0 }\n"
        " event { type 4 param north time 4000 }\n}\n");
  Load(5, "targets");
  // Started at 100, the north event falls at 4100, so 4099 still looks east (yaw 0) and 4100 looks
  // north (yaw 90).
  Cam_StartCamera(5, 100);
  EXPECT_NEAR(At(5, 100).angles[1], 0, 1e-3);
  EXPECT_NEAR(At(5, 4099).angles[1], 0, 1e-3);
  EXPECT_NEAR(At(5, 4100).angles[1], 90, 1e-3);
  zkCameraDefinition *def = Cam_Definition(5);
  def->setActiveTarget("EAST");
  EXPECT_EQ(def->getActiveTarget()->getTime(), 4000);  // the next target event's time
  def->setActiveTarget("north");
  // No target event follows north, so it gets what is left of the camera's 10 seconds.
  EXPECT_EQ(def->getActiveTarget()->getTime(), 10000 - 4000);
}

TEST_F(Camera, FadeEventsRunAtOnceAndStopEndsTheCamera) {
  Write("fade",
        "camera {\n camera_fixed { pos ( 0 0 0 ) }\n"
        " event { type 11 param 1.5 time 100 }\n"
        " event { type 12 param 0.25 time 200 }\n"
        " event { type 9 time 300 }\n}\n");
  Load(0, "fade");
  Cam_StartCamera(0, 0);
  EXPECT_EQ(At(0, 150).ok, 1);
  // Type 11 fades to alpha 255 and type 12 back to 0, with the parameter as seconds. Comparing the
  // whole list also shows that the event at 200 has not run early.
  EXPECT_EQ(fades, std::vector<std::string>{"0 0 0 255 1.500000"});
  EXPECT_EQ(At(0, 250).ok, 1);
  ASSERT_EQ(fades.size(), 2u);
  EXPECT_EQ(fades[1], "0 0 0 0 0.250000");
  EXPECT_EQ(At(0, 350).ok, 0);
  EXPECT_EQ(At(0, 400).ok, 1);  // events fire once per start
}

TEST_F(Camera, CameraEventLoadsTheNamedFileAndRestarts) {
  Write("next", "camera {\n camera_fixed { pos ( 7 8 9 ) }\n}\n");
  Write("chain",
        "camera {\n camera_fixed { pos ( 1 1 1 ) }\n"
        " event { type 10 param \"4 next\" time 500 }\n}\n");
  // Without a slot number before the name, the file goes into the slot that is running, here 0.
  // With "4 next" it goes into slot 4.
  Write("self", "camera {\n camera_fixed { pos ( 5 5 5 ) }\n event { type 10 param next time 0 }\n}\n");
  Load(0, "chain");
  Cam_StartCamera(0, 0);
  Sample s = At(0, 500);
  ASSERT_EQ(s.ok, 1);
  EXPECT_EQ(s.origin[0], 0);  // not written
  Cam_StartCamera(4, 0);
  EXPECT_EQ(At(4, 10).origin[1], 8);
  // Loading into the slot that runs the event replaces it.
  Load(0, "self");
  Cam_StartCamera(0, 0);
  EXPECT_EQ(At(0, 0).ok, 1);
  // z is 9 from the new file although the test did not start the slot again: the event did.
  EXPECT_EQ(At(0, 10).origin[2], 9);
}

TEST_F(Camera, WrittenPathsReadBack) {
  zkSplinePosition spline;
  const vector3_t p[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  for (const vector3_t &q : p) spline.addPoint(q);
  spline.setName("orbit");
  spline.setTime(2500);
  spline.addVelocity(100, 50, 3.5f);
  zkFixedPosition fixed;
  fixed.addPoint(-1, 0, 2.5f);
  zkInterpolatedPosition line;
  line.addPoint(1, 1, 1);
  line.addPoint(2, 2, 2);

  fileHandle_t f = FS_FOpenFileWrite("cameras/written.camera");
  ASSERT_NE(f, 0);
  FS_Printf(f, "camera {\n");
  spline.write(f, "camera_spline");
  fixed.write(f, "target_fixed");
  line.write(f, "target_interpolated");
  FS_Printf(f, "}\n");
  // Closed before loading, so that everything written is in the file when it is read.
  FS_FCloseFile(f);

  Load(6, "written");
  zkCameraDefinition *def = Cam_Definition(6);
  zkSplinePosition *back = dynamic_cast<zkSplinePosition *>(def->getPositionObj());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->numPoints(), 4);
  EXPECT_EQ(back->getPoint(3)[1], 11);
  EXPECT_STREQ(back->getName(), "orbit");
  EXPECT_EQ(back->getTime(), 2500);
  ASSERT_EQ(back->numVelocities(), 1);
  EXPECT_EQ(back->velocity(0).duration, 50);
  // The keyword given to write decides the role on reading: the camera_ block became the position,
  // the two target_ blocks became targets.
  ASSERT_EQ(def->numTargets(), 2);
}

TEST_F(Camera, StringsShareUntilWritten) {
  zkString a("shared text");
  zkString b(a);
  EXPECT_EQ(a.c_str(), b.c_str());
  b.Detach();
  EXPECT_NE(a.c_str(), b.c_str());
  EXPECT_STREQ(b.c_str(), "shared text");
  b = "other";
  EXPECT_STREQ(a.c_str(), "shared text");
  // The source lies inside the string's own buffer, 7 characters in, so the text must be copied
  // before that buffer is let go.
  a = a.c_str() + 7;  // from its own buffer
  EXPECT_STREQ(a.c_str(), "text");
}

}  // namespace

namespace {

TEST_F(Camera, HugeTimesSaturate) {
  // These times do not fit an int, and converting such a float to int is undefined in C++, so they
  // must be clamped first. The event times are the two ends of the int range.
  Write("huge",
        "camera {\n time 7e30\n camera_interpolated { time 9e20 startPos ( 0 0 0 ) endPos ( 1 0 0 ) }\n"
        " event { type 1 param 1e30 time -2147483648 }\n event { type 13 time 2147483647 }\n}\n");
  Load(7, "huge");
  Cam_StartCamera(7, 2000000000);
  // Sample time minus start time is -4000000000, which does not fit 32 bits either.
  EXPECT_EQ(At(7, -2000000000).ok, 1);
  EXPECT_EQ(At(7, 2147483647).ok, 1);
}

}  // namespace
