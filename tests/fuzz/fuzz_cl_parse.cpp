// libFuzzer target: hostile server messages through the client's parser
// (CL_ParseServerMessage: game states, config strings, baselines, server
// commands, snapshots with their player and entity deltas). The first byte
// chooses the form:
//   bit 0 clear: the rest is the message as the channel hands it over (bit
//     stream, reliable acknowledge first).
//   bit 0 set: the reliable acknowledge is written here, then the rest as
//     bytes of the bit stream; with bit 1 a small valid game state (server
//     and system info, a baseline) is parsed first, so that snapshots find a
//     map, baselines and, with bit 3, an earlier snapshot to delta from.
//   bit 2: the client is primed (a snapshot can make it active) instead of
//     connected.
//   bit 4: an in-band download is under way (download blocks are taken).
// Every input starts from a cleared map record and connection.
#include "client/client.h"
#include "support/com_engine.h"
#include "tests/fuzz/fuzz_cl_messages.h"
#include "support/net_support.h"

#include "core/common.h"
#include "core/msg.h"
#include "core/files.h"
#include "core/strings.h"

#include <cstring>
#include <functional>
#include <memory>

namespace {

struct Message {
  std::unique_ptr<byte[]> data{new byte[MAX_MSGLEN]};
  msg_t msg;
  Message() {
    std::memset(data.get(), 0, MAX_MSGLEN);
    MSG_Init(&msg, data.get(), MAX_MSGLEN);
    MSG_Bitstream(&msg);
  }
};

void Parse(Message &m) {
  MSG_BeginReadingOOB(&m.msg);
  m.msg.oob = 0;
  CL_ParseServerMessage(&m.msg);
}

void Run(const std::function<void()> &fn) {
  try {
    comtest::CapturePrints(fn);
  } catch (const comError_t &) {
    // a drop error is the valid outcome for hostile input
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  comtest::StartEngine("+set developer 0");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > MAX_MSGLEN - 64) return 0;
  comtest::NextInput();
  const int choice = data[0];
  CL_ClearState();
  std::memset(&clc, 0, sizeof(clc));
  clc.netchan.remoteAddress = nettest::LoopbackAdr();
  cls.state = CLS_CONNECTED;

  if ((choice & 3) == 3) {
    Run([] {
      Message g;
      WriteGamestate(&g.msg);
      Parse(g);
    });
    if (choice & 8) {
      clc.serverMessageSequence = 1;
      Run([] {
        Message s;
        WriteSnapshot(&s.msg);
        Parse(s);
      });
      clc.serverMessageSequence = 2;
    }
  }
  if (cls.state >= CLS_CONNECTED && (choice & 4)) cls.state = CLS_PRIMED;
  // bit 4: an in-band download is running (a redirect is read and ignored,
  // so no request leaves this machine)
  if (choice & 16) {
    Xs_strncpyz(cls.downloadName, "qzmain/fuzz.pk3", sizeof(cls.downloadName));
    Xs_strncpyz(cls.downloadTempName, "qzmain/fuzz.pk3.tmp", sizeof(cls.downloadTempName));
    clc.wwwDownloading = 1;
  } else {
    cls.downloadName[0] = cls.downloadTempName[0] = 0;
  }

  Message m;
  if (choice & 1) {
    MSG_WriteLong(&m.msg, 0);
    for (size_t i = 1; i < size; i++) MSG_WriteByte(&m.msg, data[i]);
  } else {
    std::memcpy(m.data.get(), data + 1, size - 1);
    m.msg.cursize = static_cast<int>(size - 1);
  }
  if (cls.state >= CLS_CONNECTED) Run([&] { Parse(m); });
  if (clc.download) FS_FCloseFile(clc.download);
  clc.download = 0;
  nettest::DrainLoop(NS_CLIENT);
  nettest::DrainLoop(NS_SERVER);
  return 0;
}
