// libFuzzer target: hostile server-browser answers through the client's
// connectionless packet handling: "getserversResponse" from the master
// asked, "infoResponse", "statusResponse" for a waiting status slot, "motd"
// and "updateResponse". The first byte chooses the command word; the rest
// follows it as the packet's text.
#include "client/client.h"
#include "support/com_engine.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/msg.h"
#include "core/strings.h"

#include <cstring>
#include <string>

namespace {

const char *const kWords[] = {"getserversResponse", "infoResponse\n", "statusResponse\n",
                              "motd ", "updateResponse "};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  comtest::StartEngine("+set developer 0");
  Cvar_ForceSet("cl_masterServer", "127.0.0.1:27001");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > MAX_MSGLEN - 64) return 0;
  comtest::NextInput();
  netadr_t from;
  NET_StringToAdr("127.0.0.1:27001", &from);
  const int choice = data[0] % 5;
  std::string packet = std::string(4, '\xff') + kWords[choice];
  packet.append(reinterpret_cast<const char *>(data + 1), size - 1);

  static byte buffer[MAX_MSGLEN];
  std::memcpy(buffer, packet.data(), packet.size());
  msg_t msg;
  MSG_InitOOB(&msg, buffer, sizeof(buffer));
  msg.cursize = (int)packet.size();
  try {
    comtest::CapturePrints([&] {
      if (choice == 0) {
        Cmd_Tokenize("globalservers 0 84");
        CL_GlobalServers_f();
      }
      char text[BIG_INFO_STRING];
      if (choice == 2) CL_ServerStatus("127.0.0.1:27001", text, 1);  // a slot for the sender
      cls.pingUpdateSource = data[0] & 8 ? AS_GLOBAL : AS_LOCAL;
      CL_ConnectionlessPacket(from, &msg);
      CL_ServerStatus("127.0.0.1:27001", text, sizeof(text));
      CL_GetServerInfoString(AS_LOCAL, 0, text, sizeof(text));
    });
  } catch (const comError_t &) {
  }
  if (cls.numlocalservers >= MAX_OTHER_SERVERS) cls.numlocalservers = 0;
  return 0;
}
