// libFuzzer target: hostile text as a camera file, loaded into a slot,
// started and evaluated over its run; an empty corpus folder is first seeded
// with files of every path kind and event type.
#include "client/cl_camera.h"
#include "core/common.h"
#include "support/com_engine.h"
#include "tests/fuzz/fuzz_seeds.h"

#include <fstream>

namespace {

void WriteSeeds(const std::string &dir) {
  const char *seeds[] = {
      "camera {\n time 3\n camera_fixed { pos ( 1 2 3 ) }\n target_fixed { name a pos ( 5 0 0 ) }\n"
      " event { type 4 param a time 0 }\n event { type 6 param \"60 1\" time 500 }\n}\n",
      "camera {\n time 2\n camera_interpolated { time 2000 startPos ( 0 0 0 ) endPos ( 9 9 9 ) }\n"
      " target_spline { name s target { granularity 0.1 ( 0 0 0 ) ( 1 0 0 ) ( 2 1 0 ) ( 3 3 3 ) } }\n"
      " event { type 1 param 1 time 700 }\n event { type 13 time 0 }\n event { type 9 time 1800 }\n}\n",
      "camera {\n camera_spline { velocity 0 100 5 baseVelocity 2 target { name p ( 0 0 0 ) ( 4 0 0 )"
      " ( 8 0 0 ) ( 12 0 0 ) ( 16 0 0 ) } }\n fov { fov 70 startFOV 70 endFOV 90 time 1 }\n"
      " event { type 10 param \"1 other\" time 900 }\n event { type 11 param 0.5 time 100 }\n}\n",
  };
  int n = 0;
  for (const char *s : seeds) {
    std::ofstream out(dir + "/seed" + std::to_string(n++) + ".camera", std::ios::binary);
    out << s;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);  // the client starts its renderer
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  comtest::StartEngine();
  comtest::Install().WriteBase("cameras/other.camera", "camera { camera_fixed { pos ( 1 1 1 ) } }");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 16)) return 0;
  comtest::NextInput();
  {
    std::ofstream out(comtest::Install().Base() + "/qzmain/cameras/fuzz.camera", std::ios::binary | std::ios::trunc);
    out.write((const char *)data, (std::streamsize)size);
  }
  try {
    comtest::CapturePrints([] {
      if (!Cam_LoadCamera(0, "cameras/fuzz.camera")) return;
      Cam_StartCamera(0, 0);
      vector3_t origin = {0, 0, 0}, angles = {0, 0, 0};
      float fov = 90;
      for (int t = 0; t <= 5000; t += 50) {
        if (!Cam_GetCameraInfo(0, t, origin, angles, &fov)) break;
      }
    });
  } catch (const comError_t &) {
    // drop errors are a valid outcome for a hostile file
  }
  return 0;
}
