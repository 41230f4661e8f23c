// libFuzzer target: hostile demo files through the client's demo reader
// (CL_ReadDemoMessage: record heads, lengths, truncation, and each record's
// message through the server-message parser). The input is the file; it is
// played from its first record until it ends or a drop error stops it. An
// empty corpus folder is seeded with a demo of a game state and a snapshot.
#include "client/client.h"
#include "support/com_engine.h"
#include "tests/fuzz/fuzz_cl_messages.h"
#include "tests/fuzz/fuzz_seeds.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"

#include <cstring>
#include <fstream>
#include <string>

namespace {

void AppendRecord(std::string *file, int32_t sequence, void (*write)(msg_t *)) {
  static byte data[MAX_MSGLEN];
  msg_t m;
  MSG_Init(&m, data, sizeof(data));
  MSG_Bitstream(&m);
  write(&m);
  const int32_t head[2] = {sequence, m.cursize};
  file->append(reinterpret_cast<const char *>(head), sizeof(head));
  file->append(reinterpret_cast<const char *>(data), (size_t)m.cursize);
}

void WriteSeeds(const std::string &dir) {
  std::string demo;
  AppendRecord(&demo, 0, WriteGamestate);
  AppendRecord(&demo, 1, WriteSnapshot);
  const int32_t end[2] = {-1, -1};
  demo.append(reinterpret_cast<const char *>(end), sizeof(end));
  std::ofstream(dir + "/demo.dm_84", std::ios::binary) << demo;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  comtest::StartEngine("+set developer 0");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4 * MAX_MSGLEN) return 0;
  comtest::NextInput();
  CL_ClearState();
  std::memset(&clc, 0, sizeof(clc));
  Cvar_ForceSet("nextdemo", "");
  FS_WriteFile("demos/fuzz.dm_84", data, (int)size);
  if (FS_FOpenFileRead("demos/fuzz.dm_84", &clc.demofile, 1) < 0) return 0;
  clc.demoplaying = 1;
  cls.state = CLS_CONNECTED;
  try {
    comtest::CapturePrints([] {
      for (int records = 0; records < 256 && clc.demofile && cls.state >= CLS_CONNECTED; records++) {
        CL_ReadDemoMessage();
      }
    });
  } catch (const comError_t &) {
    // a drop error is the valid outcome for a hostile file
  }
  if (clc.demofile) FS_FCloseFile(clc.demofile);
  clc.demofile = 0;
  clc.demoplaying = 0;
  cls.state = CLS_DISCONNECTED;
  return 0;
}
