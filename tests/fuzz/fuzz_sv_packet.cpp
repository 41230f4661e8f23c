// libFuzzer target: hostile packets through the server's packet entry on a
// spawned map. The first byte chooses the form:
//   bit 0 clear: a connectionless packet, the marker and the rest as text;
//     bits 1-2 the sender (loopback, or 127.0.0.1 with or without a known
//     challenge), bit 3 Huffman-codes what follows "connect" as a client does.
//   bit 0 set: a packet from the client in slot 0; bits 1-2 its state
//     (connected, primed, active), bit 3 a well-formed header written here
//     (channel header, server id, acknowledgements picked by the next two
//     bytes, then the rest as bit-stream bytes) instead of raw bytes, bit 4
//     scrambles the payload so that the server's decoding yields it plain,
//     bit 5 sends the client a snapshot afterwards, bit 6 a loopback client,
//     bit 7 a pure server (sv_pure 1) for this input.
// Every input starts from the same server state: slots emptied, a fresh
// client, the challenge table holding one known entry.
#include "core/common.h"
#include "core/cvar.h"
#include "core/huffman.h"
#include "core/msg.h"
#include "core/net_scramble.h"
#include "core/netchan.h"
#include "core/vm.h"
#include "server/sv_net_local.h"
#include "support/com_engine.h"
#include "support/net_support.h"
#include "support/sv_fixture.h"

#include <cstring>
#include <memory>

namespace {

constexpr int kQport = 1000;  // AddClient's port value for slot 0
constexpr int kChallenge = 4242;
constexpr uint16_t kChallengePort = 0x3713;

netadr_t Ip(uint16_t port) { return nettest::IpAdr(127, 0, 0, 1, port); }

void DrainLoopback() {
  nettest::DrainLoop(NS_CLIENT);
  nettest::DrainLoop(NS_SERVER);
}

void ResetServer() {
  for (int i = 0; i < SV_ClientSlotCount(); i++) {
    client_t *cl = &svs.clients[i];
    if (cl->state == CS_FREE) continue;
    SV_ReleaseClientResources(cl);
    if (cl->state >= CS_CONNECTED && gvm) VM_Call(gvm, GAME_CLIENT_DISCONNECT, i);
    std::memset(cl, 0, sizeof(*cl));
  }
  std::memset(svs.challenges, 0, sizeof(svs.challenges));
  challenge_t *c = &svs.challenges[0];
  c->adr = Ip(kChallengePort);
  c->challenge = kChallenge;
  c->time = c->firstTime = c->pingTime = svs.time;
  SV_RateLimitReset();
  DrainLoopback();
}

// The packet as the engine hands it over: a MAX_MSGLEN block, cursize bytes.
struct Packet {
  std::unique_ptr<byte[]> data{new byte[MAX_MSGLEN]};
  msg_t msg;
  Packet() {
    std::memset(data.get(), 0, MAX_MSGLEN);
    MSG_InitOOB(&msg, data.get(), MAX_MSGLEN);
  }
  void Append(const uint8_t *p, size_t n) {
    if (msg.cursize + static_cast<int>(n) > msg.maxsize) n = msg.maxsize - msg.cursize;
    std::memcpy(msg.data + msg.cursize, p, n);
    msg.cursize += static_cast<int>(n);
  }
};

void Connectionless(int choice, const uint8_t *data, size_t size) {
  Packet p;
  const uint8_t marker[4] = {0xff, 0xff, 0xff, 0xff};
  p.Append(marker, 4);
  p.Append(data, size);
  if ((choice & 8) && p.msg.cursize > 12 && !std::memcmp(p.msg.data + 4, "connect", 7)) {
    Huff_Compress(&p.msg, 12);
  }
  netadr_t from;
  switch ((choice >> 1) & 3) {
    case 0: from = nettest::LoopbackAdr(); break;
    case 1: from = Ip(kChallengePort); break;
    default: from = Ip(0x3714); break;
  }
  SV_PacketEvent(from, &p.msg);
}

void Connected(int choice, const uint8_t *data, size_t size) {
  static const clientState_t states[4] = {CS_CONNECTED, CS_PRIMED, CS_ACTIVE, CS_ACTIVE};
  const bool loop = (choice & 64) != 0;
  const int pure = (choice & 128) ? 1 : 0;
  if (sv_pure->integer != pure) Cvar_Set2("sv_pure", pure ? "1" : "0", 1);
  client_t *cl = svtest::AddClient(0, states[(choice >> 1) & 3], loop ? NA_LOOPBACK : NA_IP);
  cl->challenge = 0x5a17;
  cl->netchan.outgoingSequence = 40;
  cl->netchan.incomingSequence = 20;
  for (int i = 0; i < 6; i++) SV_QueueServerCommand(cl, "print \"queued\"");
  cl->reliableAcknowledge = 2;
  if (cl->state == CS_ACTIVE) cl->gentity = SV_GentityNum(0);

  Packet p;
  if (choice & 8) {
    if (size < 2) return;
    MSG_WriteLong(&p.msg, 21 + (data[0] >> 4));  // sometimes skips a few
    MSG_WriteShort(&p.msg, kQport);
    byte body[MAX_MSGLEN];
    msg_t b;
    MSG_Init(&b, body, sizeof(body));
    MSG_WriteLong(&b, (data[0] & 8) ? sv.serverId - 1 : sv.serverId);
    MSG_WriteLong(&b, 39 - (data[0] & 7) * 6);
    MSG_WriteLong(&b, 6 - (data[1] & 7));
    for (size_t i = 2; i < size && !b.overflowed; i++) MSG_WriteByte(&b, data[i]);
    p.Append(body, b.cursize);
  } else {
    p.Append(data, size);
  }

  if ((choice & 16) && p.msg.cursize >= 6 && !(p.msg.data[3] & 0x80)) {
    msg_t m = p.msg;  // the longs the server reads for its key
    m.oob = 0;
    m.readcount = 6;
    m.bit = 6 * 8;
    const int serverId = MSG_ReadLong(&m);
    const int messageAck = MSG_ReadLong(&m);
    const int reliableAck = MSG_ReadLong(&m);
    Netchan_ScrambleBytes(p.msg.data, 6 + SCRAMBLE_CLIENT_HEADER, p.msg.cursize,
                          Netchan_ClientMessageKey(cl->challenge, serverId, messageAck),
                          cl->reliableCommands[reliableAck & (MAX_RELIABLE_COMMANDS - 1)]);
  }

  netadr_t from = cl->netchan.remoteAddress;
  SV_PacketEvent(from, &p.msg);
  if ((choice & 32) && cl->state >= CS_CONNECTED && cl->state != CS_ZOMBIE) {
    cl->nextSnapshotTime = -1;
    SV_SendClientSnapshot(cl);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  svtest::Boot();
  svtest::Spawn();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > MAX_MSGLEN - 16) return 0;
  comtest::NextInput();
  ResetServer();
  if (!(data[0] & 1) && sv_pure->integer) Cvar_Set2("sv_pure", "0", 1);
  const int choice = data[0];
  try {
    svtest::Prints([&] {
      if (choice & 1) {
        Connected(choice, data + 1, size - 1);
      } else {
        Connectionless(choice, data + 1, size - 1);
      }
    });
  } catch (const comError_t &) {
    // a drop error is a valid outcome for hostile input
  }
  if (sv.state != SS_GAME) svtest::Spawn();  // only when the input ended the map
  return 0;
}
