// libFuzzer target: hostile connectionless packets through the client's
// packet entry. The first byte sets the scene: the connection state
// (disconnected, connecting, challenging, connected, active) and whether the
// packet comes from the server (which is also the rcon, message-of-the-day
// and update server) or from a stranger; the rest is the packet after its -1
// marker, cut into up to four packets at each "\n\n\n". An empty corpus
// folder is first seeded with a packet of every command word.
#include "client/client.h"
#include "support/com_engine.h"
#include "tests/fuzz/fuzz_seeds.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/msg.h"
#include "core/strings.h"

#include <cstring>
#include <fstream>
#include <string>

namespace {

const char kServer[] = "127.0.0.1:1";
const char kStranger[] = "127.0.0.1:2";

void WriteSeeds(const std::string &dir) {
  const char *const packets[] = {
      "challengeResponse 1234 1",
      "connectResponse",
      "print\n[err_dialog]the server is full\n",
      "print\n[err_prot]old\n",
      "print\n[err_update]new files\n",
      "print\nQZ://text\n",
      "print\nhello\n",
      "disconnect",
      "echo word",
      "infoResponse\n\\hostname\\box\\mapname\\q1\\clients\\2\\sv_maxclients\\8\\protocol\\84\\challenge\\c",
      "statusResponse\n\\sv_hostname\\box\n0 12 \"player\"\n",
      "getserversResponse\\\x7f\x00\x00\x01\x6d\x38\\EOT",
      "motd \"\\challenge\\c\\motd\\welcome\"",
      "updateResponse 1 pak9.pk3",
      "challengeResponse 1\n\n\nconnectResponse\n\n\ndisconnect",
  };
  int n = 0;
  for (const char *p : packets) {
    for (int scene : {2, 3 + 8, 4 + 8}) {
      std::ofstream out(dir + "/seed" + std::to_string(n++), std::ios::binary);
      out << (char)scene << p;
    }
  }
}

void SetScene(int scene, const netadr_t &server) {
  static const connState_t states[] = {CLS_DISCONNECTED, CLS_CONNECTING, CLS_CHALLENGING, CLS_CONNECTED,
                                       CLS_ACTIVE};
  cls.state = states[(scene & 7) % 5];
  clc.serverAddress = server;
  memset(&clc.netchan, 0, sizeof(clc.netchan));
  if (cls.state >= CLS_CONNECTED) Netchan_Setup(NS_CLIENT, &clc.netchan, server, 7);
  clc.lastPacketTime = cls.realtime - (scene & 16 ? 0 : 10000);
  cls.motdServer = server;
  Xs_strncpyz(cls.motdChallenge, "c", sizeof(cls.motdChallenge));
  cls.autoupdateServer = server;
  cls.autoupdateChecked = 1;
  cls.wwwDlDisconnected = (scene & 32) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  comtest::StartEngine("+set developer 1");
  Cvar_ForceSet("rconAddress", kServer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > MAX_MSGLEN - 64) return 0;
  comtest::NextInput();
  netadr_t server, stranger;
  NET_StringToAdr(kServer, &server);
  NET_StringToAdr(kStranger, &stranger);
  const int scene = data[0];
  const netadr_t from = scene & 8 ? server : stranger;
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  try {
    comtest::CapturePrints([&] {
      SetScene(scene, server);
      size_t at = 0;
      for (int n = 0; n < 4 && at <= text.size(); n++) {
        size_t end = text.find("\n\n\n", at);
        if (end == std::string::npos) end = text.size();
        static byte buffer[MAX_MSGLEN];
        const std::string packet = std::string(4, '\xff') + text.substr(at, end - at);
        std::memcpy(buffer, packet.data(), packet.size());
        msg_t msg;
        MSG_InitOOB(&msg, buffer, sizeof(buffer));
        msg.cursize = (int)packet.size();
        CL_PacketEvent(from, &msg);
        at = end + 3;
      }
    });
  } catch (const comError_t &) {
    // a drop error is a valid outcome for a hostile packet
  }
  if (cls.state != CLS_DISCONNECTED) {
    try {
      comtest::CapturePrints([] { CL_Disconnect(0); });
    } catch (const comError_t &) {
    }
  }
  cls.state = CLS_DISCONNECTED;
  if (cls.numlocalservers >= MAX_OTHER_SERVERS) cls.numlocalservers = 0;
  return 0;
}
