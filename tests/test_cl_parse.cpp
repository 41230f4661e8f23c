// Malformed server messages end in drop errors naming the fault, never in a
// crash; the reliable-command ring refuses when full.
#include "client/client.h"
#include "support/com_engine.h"

#include "core/common.h"
#include "core/strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Server messages are built by hand with the engine's own writers and given to the client's
// parser, and the text of the error that stops it is compared. ServerMessage supplies a buffer
// that already starts with the acknowledge number, a case's function appends the faulty part, and
// Parse rewinds the message and runs the parser in a connected state. SnapshotHead and Entity
// write the parts that snapshot cases share. The last test fills the ring of reliable commands and
// checks that one more is refused.
struct ServerMessage {
  byte data[MAX_MSGLEN];
  msg_t msg;
  ServerMessage() {
    MSG_Init(&msg, data, sizeof(data));
    MSG_Bitstream(&msg);
    MSG_WriteLong(&msg, 0);  // reliable acknowledge
  }
};

// Parses the message as a connected client; the drop error's text or "<no error>".
std::string Parse(const std::function<void(msg_t *)> &write) {
  comtest::StartEngine("+set developer 0");
  comtest::NextInput();
  cls.state = CLS_CONNECTED;
  static ServerMessage m;
  m = ServerMessage();
  // The assignment copies a pointer into the temporary's buffer, which no longer exists, so it
  // must be aimed at this object's own bytes before anything is written.
  m.msg.data = m.data;
  write(&m.msg);
  MSG_BeginReadingOOB(&m.msg);
  // The rewind leaves the message in out-of-band mode, but it was written as a bit stream and has
  // to be read as one.
  m.msg.oob = 0;
  try {
    comtest::CapturePrints([&] { CL_ParseServerMessage(&m.msg); });
  } catch (const comError_t &e) {
    // Only a drop error yields its text, so an error of another kind cannot pass for the expected
    // one.
    return e.kind == ERRK_DROP ? Com_LastErrorMessage() : "<other error>";
  }
  return "<no error>";
}

void SnapshotHead(msg_t *m, int areaBytes) {
  MSG_WriteByte(m, svc_snapshot);
  MSG_WriteLong(m, 1000);  // server time
  MSG_WriteByte(m, 0);     // full snapshot
  MSG_WriteByte(m, 0);     // flags
  MSG_WriteByte(m, areaBytes);
  // The mask is written at the length announced, and the player state and entities are left to the
  // caller.
  for (int i = 0; i < areaBytes; i++) MSG_WriteByte(m, 0xff);
}

void Entity(msg_t *m, int number) {
  entityState_t from = {}, to = {};
  // Both states carry the number, so the delta differs only in the type.
  from.number = to.number = number;
  to.eType = 2;
  MSG_WriteDeltaEntity(m, &from, &to, 1);
}

TEST(ClParse, MalformedMessagesAreDropErrors) {
  const std::string big(8000, 'x');
  const struct {
    const char *what;
    std::function<void(msg_t *)> write;
    std::string error;
  } cases[] = {
      {"config-string index out of range",
       [](msg_t *m) {
         MSG_WriteByte(m, svc_gamestate);
         MSG_WriteLong(m, 0);
         MSG_WriteByte(m, svc_configstring);
         MSG_WriteShort(m, 1024);
         MSG_WriteBigString(m, "x");
       },
       "configstring > MAX_CONFIGSTRINGS"},
      {"game state over 16000 characters",
       [&](msg_t *m) {
         MSG_WriteByte(m, svc_gamestate);
         MSG_WriteLong(m, 0);
         // Two strings of 8000 characters reach 16000 before their terminators are counted, while
         // one alone would fit.
         for (int i = 2; i < 4; i++) {
           MSG_WriteByte(m, svc_configstring);
           MSG_WriteShort(m, i);
           MSG_WriteBigString(m, big.c_str());
         }
       },
       "MAX_GAMESTATE_CHARS exceeded"},
      {"area mask too long", [](msg_t *m) { SnapshotHead(m, 33); },
       "CL_ParseSnapshot: Invalid size 33 for areamask."},
      {"entities out of order",
       [](msg_t *m) {
         SnapshotHead(m, 4);
         playerState_t ps = {};
         MSG_WriteDeltaPlayerstate(m, nullptr, &ps);
         Entity(m, 5);
         Entity(m, 3);
         // This number ends the entity list, so the order of the entities is the only fault in the
         // message.
         MSG_WriteBits(m, ENTNUM_NONE, GENTITYNUM_BITS);
         MSG_WriteByte(m, svc_EOF);
       },
       "CL_ParsePacketEntities: entity 3 after 5"},
      {"repeated entity",
       [](msg_t *m) {
         SnapshotHead(m, 4);
         playerState_t ps = {};
         MSG_WriteDeltaPlayerstate(m, nullptr, &ps);
         Entity(m, 7);
         // Numbers must strictly rise, so a repeat is refused just like a step back.
         Entity(m, 7);
         MSG_WriteBits(m, ENTNUM_NONE, GENTITYNUM_BITS);
         MSG_WriteByte(m, svc_EOF);
       },
       "CL_ParsePacketEntities: entity 7 after 7"},
      {"truncated message (the read past the end gives -1)",
       [](msg_t *m) { MSG_WriteByte(m, svc_nop); },
       "CL_ParseServerMessage: Illegible server message -1\n"},
      {"truncated game state",
       [](msg_t *m) {
         MSG_WriteByte(m, svc_gamestate);
         MSG_WriteLong(m, 0);
       },
       "CL_ParseGamestate: bad command byte"},
      {"unknown operation", [](msg_t *m) { MSG_WriteByte(m, 42); },
       "CL_ParseServerMessage: Illegible server message 42\n"},
  };
  for (const auto &c : cases) EXPECT_EQ(Parse(c.write), c.error) << c.what;
}

TEST(ClParse, ReliableRingRefusesTheCommandThatWouldOverwriteTheOldest) {
  comtest::StartEngine("+set developer 0");
  comtest::NextInput();
  // Zeroed sequence and acknowledge numbers make the ring empty.
  std::memset(&clc, 0, sizeof(clc));
  // Command i goes to slot i, and the last one wraps to slot 0. The next would land in slot 1,
  // which still holds the unacknowledged "say 1".
  for (int i = 1; i <= MAX_RELIABLE_COMMANDS; i++) CL_AddReliableCommand(va("say %i", i));
  EXPECT_STREQ(clc.reliableCommands[1], "say 1");
  bool refused = false;
  try {
    comtest::CapturePrints([] { CL_AddReliableCommand("one too many"); });
  } catch (const comError_t &) {
    refused = true;
  }
  EXPECT_TRUE(refused);
  EXPECT_STREQ(Com_LastErrorMessage(), "Client command overflow");
}

}  // namespace
