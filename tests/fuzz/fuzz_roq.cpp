// libFuzzer target: hostile bytes as a RoQ film, played as a wall film and
// as a looping one, run over two seconds of film time and drawn through a
// renderer table that only copies the pixels. An empty corpus folder is first
// seeded with films from the RoQ writer.
#include "client/cl_cin.h"
#include "client/client.h"
#include "core/common.h"
#include "interfaces/ref_api.h"
#include "support/com_engine.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/roqwriter/roqwriter.h"

#include <cstring>
#include <fstream>


namespace {

void WriteSeeds(const std::string &dir) {
  RW_Film mixed;
  mixed.Info(32, 16);
  mixed.MonoAudio(0, {1, 2, 200});
  mixed.StereoAudio(0, 0, {1, 2, 3, 4});
  mixed.Codebook({RW_SolidCell(10, 200, 30), RW_SolidCell(250, 0, 9)}, {{0, 1, 1, 0}, {1, 1, 0, 0}});
  RW_Block split;
  split.kind = RW_Block::SPLIT;
  split.sub[0].kind = RW_Sub::CELLS2;
  split.sub[1].kind = RW_Sub::MOTION;
  split.sub[2].kind = RW_Sub::CELL4;
  RW_Block motion;
  motion.kind = RW_Block::MOTION;
  motion.arg = 0x37;
  mixed.Frame({split, motion, split, motion, split, motion, split, motion});
  mixed.Frame({motion, split, motion, split, motion, split, motion, split}, 3, -2);
  RW_Film inner;
  inner.Codebook({RW_SolidCell(1, 2, 3)}, {{0, 0, 0, 0}});
  mixed.Packet(inner, 1);
  mixed.End();
  const std::string seeds[] = {RW_SolidFrameFilm(16, 16, {{255, 0, 0}, {0, 255, 0}}), mixed.Bytes()};
  int n = 0;
  for (const std::string &s : seeds) {
    std::ofstream out(dir + "/seed" + std::to_string(n++) + ".roq", std::ios::binary);
    out << s;
  }
}

byte sink[4];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  comtest::StartEngine();
  re.StretchRaw = [](int, int, int, int, int cols, int rows, const byte *data, int, int) {
    if (cols > 0 && rows > 0) memcpy(sink, data + (cols * rows - 1) * 4, 4);
  };
  re.UploadCinematic = [](int, int, int, int, const byte *data, int, int) { memcpy(sink, data, 4); };
  comtest::Install().WriteBase("video/fuzz.roq", "");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  comtest::NextInput();
  {
    std::ofstream out(comtest::Install().Base() + "/qzmain/video/fuzz.roq", std::ios::binary | std::ios::trunc);
    out.write((const char *)data, (std::streamsize)size);
  }
  try {
    comtest::CapturePrints([] {
      for (int flags : {0, CIN_loop | CIN_shader}) {
        const int start = comtest::Now();
        const int h = trFMV::play("fuzz.roq", 0, 0, 640, 480, flags);
        if (h < 0) continue;
        for (int t = 0; t <= 2000; t += 20) {
          comtest::SetNow(start + t);
          CIN_RunCinematic(h);
          CIN_DrawCinematic(h);
          CIN_UploadCinematic(h);
        }
        trFMV::stop(h);
      }
      CIN_StopAllCinematics();
    });
  } catch (const comError_t &) {
    // drop errors are a valid outcome for a hostile film
  }
  return 0;
}
