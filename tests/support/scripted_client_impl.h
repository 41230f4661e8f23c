// Implementation of the scripted client, kept in a header so that every
// test executable gets it together with the engine code it calls.
#pragma once

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/huffman.h"
#include "core/net_scramble.h"
#include "core/strings.h"
#include "support/net_support.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace sclient {

// Message operations as the client reads and writes them.
enum {
  // Server and client operations are numbered apart, so values overlap: 2 is svc_gamestate when
  // read from the server and clc_move when written to it. The direction of the message decides the
  // meaning.
  svc_nop = 1,
  svc_gamestate = 2,
  svc_configstring = 3,
  svc_baseline = 4,
  svc_serverCommand = 5,
  svc_download = 6,
  svc_snapshot = 7,
  svc_EOF = 8,
  clc_move = 2,
  clc_moveNoDelta = 3,
  clc_clientCommand = 4,
  clc_EOF = 5,
};

// Entity numbers are read as 10 bits, so 1023 is the largest value that can arrive and serves as
// the end mark. NO_ENTITY lies above that range, so an exhausted old list compares greater than
// any number read.
enum { NO_ENTITY = 99999, ENTITY_END = 1023, RECV_BYTES = MAX_MSGLEN + 64 };

namespace detail {

// Mixes the process id with a counter so that clients in one process, and test programs running
// side by side, tend to get different ports. Process 1000 gets (131000 + 7919) & 0xffff = 7847 for
// its first client. Zero is replaced because the constructor takes it as "choose one".
inline int NextQPort() {
  static int counter;
  counter++;
  int q = (static_cast<int>(getpid()) * 131 + counter * 7919) & 0xffff;
  return q ? q : 1;
}

// Each byte is widened to unsigned before the shift, so a high bit in p[3] isn't shifted into a
// signed int. Bytes 1, 2, 0, 0 give 513.
inline int ReadLittleLong(const byte *p) {
  return static_cast<int>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                          static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace detail

inline void InitEngineCore() {
  nettest::InitCore();
  static bool netStarted;
  if (!netStarted) {
    netStarted = true;
    SDLNet_Init();
  }
}

// The pointer refers into this snapshot's own list, so it lasts only as long as the snapshot stays
// alive and unchanged.
inline const entityState_t *Snapshot::Entity(int number) const {
  for (const entityState_t &e : entities) {
    if (e.number == number) return &e;
  }
  return nullptr;
}

inline ScriptedClient::ScriptedClient(uint16_t serverPort, int qport, const char *localIp)
    : localIp_(localIp),
      sock_(std::make_unique<nettest::LoopbackSocket>(localIp)),
      serverPort_(serverPort),
      qport_(qport ? qport : detail::NextQPort()) {
  InitEngineCore();
  configstrings_.assign(1024, "");
  std::memset(&chan_, 0, sizeof(chan_));
}

inline ScriptedClient::~ScriptedClient() = default;

inline uint16_t ScriptedClient::LocalPort() const { return sock_->port(); }

// Only the socket changes. The channel, qport and sequence numbers stay, so the next packet
// continues the same connection from the new socket.
inline bool ScriptedClient::Rebind() {
  sock_ = std::make_unique<nettest::LoopbackSocket>(localIp_.c_str());
  return sock_->ok();
}

inline void ScriptedClient::Error(const std::string &text) { errors_.push_back(text); }

// With no loss set, it returns before drawing a random number, so the generator's sequence isn't
// advanced. At 25, draws 0 to 24 count as lost; at 100 every draw does.
inline bool ScriptedClient::Lose() {
  if (lossPercent <= 0) return false;
  return static_cast<int>(rng_() % 100) < lossPercent;
}

// ------------------------------------------------------------ datagrams

inline void ScriptedClient::SendDatagram(const std::string &bytes) {
  if (onRawSend) onRawSend(bytes);
  sock_->SendToLocal(serverPort_, bytes);
}

// The channel is set up on a loopback address, so the engine queues its packets in memory. This
// drains that queue from the server's side and sends the packets over the real socket. Loss is
// drawn per packet, so a single fragment of a long message can go missing.
inline void ScriptedClient::FlushChannelPackets() {
  static byte buf[MAX_LOOPBACK_PACKET + 64];
  msg_t m;
  MSG_InitOOB(&m, buf, sizeof(buf));
  netadr_t from;
  while (NET_GetLoopPacket(NS_SERVER, &from, &m)) {
    std::string bytes(reinterpret_cast<const char *>(buf), m.cursize);
    if (!Lose()) SendDatagram(bytes);
  }
}

// The socket is tried before the clock is checked, so a timeout of 0 still picks up a waiting
// datagram. Datagrams from another address or port are discarded. A set idle callback replaces the
// sleep, which lets the test do work while the client waits.
inline bool ScriptedClient::ReceiveDatagram(std::string *bytes, int timeoutMs) {
  const Uint32 start = SDL_GetTicks();
  for (;;) {
    uint32_t ip = 0;
    uint16_t port = 0;
    if (sock_->TryReceive(bytes, &ip, &port)) {
      if (ip == INADDR_LOOPBACK && port == serverPort_) return true;
      continue;
    }
    if (!sock_->ok()) return false;
    if (static_cast<int>(SDL_GetTicks() - start) >= timeoutMs) return false;
    if (idle) {
      idle();
    } else {
      SDL_Delay(1);
    }
  }
}

// The raw hook sees each datagram first, including those dropped below. Connectionless packets are
// queued without their four-byte mark and are exempt from simulated loss; only channel packets on
// a live connection can be lost.
inline void ScriptedClient::HandleDatagram(const std::string &bytes) {
  if (onRawPacket) onRawPacket(bytes);
  if (bytes.size() >= 4 && bytes.compare(0, 4, "\xff\xff\xff\xff") == 0) {
    oob_.push_back(bytes.substr(4));
    return;
  }
  if (!connected_ || Lose()) return;

  static byte data[RECV_BYTES];
  if (bytes.size() > MAX_MSGLEN) return;
  std::memcpy(data, bytes.data(), bytes.size());
  msg_t msg;
  MSG_InitOOB(&msg, data, sizeof(data));
  msg.cursize = static_cast<int>(bytes.size());
  ProcessConnected(&msg);
}

// True means that a datagram arrived, even if it was then dropped as lost or ignored for want of a
// connection.
inline bool ScriptedClient::Poll(int timeoutMs) {
  std::string bytes;
  if (!ReceiveDatagram(&bytes, timeoutMs)) return false;
  HandleDatagram(bytes);
  return true;
}

// ------------------------------------------------------- connectionless

inline void ScriptedClient::SendRaw(const std::string &bytes) { SendDatagram(bytes); }

inline void ScriptedClient::SendOOB(const std::string &text) { SendDatagram("\xff\xff\xff\xff" + text); }

inline void ScriptedClient::SendOOBCompressed(const std::string &text) {
  static byte buf[MAX_OOB_DATA];
  msg_t m;
  MSG_InitOOB(&m, buf, sizeof(buf));
  std::memset(buf, 0xff, 4);
  std::memcpy(buf + 4, text.data(), text.size());
  m.cursize = static_cast<int>(text.size()) + 4;
  // Compression starts at byte 12: the four 0xff bytes and the eight characters of "connect " stay
  // readable, and only the quoted userinfo is packed.
  Huff_Compress(&m, 12);
  SendDatagram(std::string(reinterpret_cast<const char *>(buf), m.cursize));
}

// Returns the oldest queued reply, at once if there is one. Channel messages that arrive meanwhile
// are processed as usual, and the time they take counts against the same deadline.
inline bool ScriptedClient::ReceiveOOB(std::string *text, int timeoutMs) {
  const Uint32 start = SDL_GetTicks();
  while (oob_.empty()) {
    const int left = timeoutMs - static_cast<int>(SDL_GetTicks() - start);
    if (left <= 0) return false;
    Poll(left);
  }
  *text = oob_.front();
  oob_.erase(oob_.begin());
  return true;
}

// Clearing the queue first keeps a reply that was already waiting from being taken for this
// answer. A timeout gives an empty string.
inline std::string ScriptedClient::Query(const std::string &text, int timeoutMs) {
  oob_.clear();
  SendOOB(text);
  std::string reply;
  return ReceiveOOB(&reply, timeoutMs) ? reply : "";
}

// A reply already queued counts as noise. A datagram that breaks the silence is still handled, so
// the client's state keeps up with the server.
inline bool ScriptedClient::Silent(int ms) {
  std::string bytes;
  if (!oob_.empty()) return false;
  if (ReceiveDatagram(&bytes, ms)) {
    HandleDatagram(bytes);
    return false;
  }
  return true;
}

// ------------------------------------------------------------ connecting

inline bool ScriptedClient::GetChallenge(int timeoutMs) {
  // The prefix with its space is 18 characters long, so the number starts at offset 18:
  // "challengeResponse 1234" yields 1234.
  std::string reply = Query("getchallenge", timeoutMs);
  if (reply.compare(0, 18, "challengeResponse ") != 0) return false;
  challenge_ = atoi(reply.c_str() + 18);
  return true;
}

inline bool ScriptedClient::GetChallengeRetrying(int attempts) {
  for (int i = 0; i < attempts; i++) {
    if (GetChallenge()) return true;
  }
  return false;
}

// Uses the challenge from the last successful GetChallenge. The extra text goes on the end as it
// is, so it must bring its own leading backslash.
inline std::string ScriptedClient::Userinfo(const std::string &extra) const {
  return std::string("\\protocol\\84\\challenge\\") + std::to_string(challenge_) + "\\qport\\" +
         std::to_string(qport_) + "\\name\\" + name + "\\rate\\" + std::to_string(rate) +
         "\\snaps\\" + std::to_string(snaps) + extra;
}

inline std::string ScriptedClient::Connect(const std::string &userinfo, int timeoutMs) {
  oob_.clear();
  SendOOBCompressed("connect \"" + userinfo + "\"");
  std::string reply;
  if (!ReceiveOOB(&reply, timeoutMs)) return "";
  // Only an exact acceptance resets the connection state. Any other reply is handed back for the
  // test to inspect and leaves an existing connection as it was.
  if (reply == "connectResponse") {
    netadr_t loop;
    std::memset(&loop, 0, sizeof(loop));
    loop.type = NA_LOOPBACK;
    Netchan_Setup(NS_CLIENT, &chan_, loop, qport_);
    connected_ = true;
    // Message keys use this copy, so asking for another challenge later doesn't upset the keys of
    // the live connection.
    connChallenge_ = challenge_;
    serverId_ = 0;
    serverMessageSequence_ = 0;
    serverCommandSequence_ = 0;
    reliableSequence_ = 0;
    reliableAcknowledge_ = 0;
    std::memset(reliableCommands_, 0, sizeof(reliableCommands_));
    std::memset(serverCommands_, 0, sizeof(serverCommands_));
    haveGamestate_ = false;
    haveSnap_ = false;
    lastCmdTime_ = 0;
    std::memset(&lastCmd_, 0, sizeof(lastCmd_));
  }
  return reply;
}

inline bool ScriptedClient::WaitForGamestate(int timeoutMs) {
  return WaitFor([this] { return haveGamestate_; }, timeoutMs, true, 50);
}

// Each step needs the result of the one before. A timeout after the server has accepted leaves the
// client connected; another Join then starts over with a new challenge, and an accepted Connect
// resets the state.
inline bool ScriptedClient::Join(const std::string &extraUserinfo, int timeoutMs) {
  if (!GetChallengeRetrying()) return false;
  if (Connect(Userinfo(extraUserinfo)) != "connectResponse") return false;
  if (!WaitForGamestate(timeoutMs)) return false;
  return WaitFor([this] { return haveSnap_ && !(latest_.snapFlags & 0x2); }, timeoutMs);
}

inline bool ScriptedClient::JoinRetrying(const std::string &extraUserinfo, int attempts) {
  for (int attempt = 0; attempt < attempts; attempt++)
    if (Join(extraUserinfo)) return true;
  return false;
}

// ----------------------------------------------------------- connected

inline void ScriptedClient::AddReliableCommand(const std::string &text) {
  // The command is only queued here; SendPacket repeats it until the server acknowledges it. The
  // slot is also needed afterwards, because the acknowledged command's text is part of the key for
  // server messages.
  reliableSequence_++;
  Xs_strncpyz(reliableCommands_[reliableSequence_ & (CMD_RING - 1)], text.c_str(), 1024);
}

// Time starts at the latest snapshot and moves on with each call, whether or not the command is
// sent: server time 5000 and a step of 50 give 5050, then 5100. Fields not set here carry over
// from the last command sent.
inline usercmd_t ScriptedClient::NextCommand(int forward, int right, int up, int stepMsec) {
  if (!lastCmdTime_) lastCmdTime_ = haveSnap_ ? latest_.serverTime : 1;
  lastCmdTime_ += stepMsec;
  usercmd_t cmd = lastCmd_;
  cmd.serverTime = lastCmdTime_;
  cmd.forwardMove = static_cast<int8_t>(forward);
  cmd.rightMove = static_cast<int8_t>(right);
  cmd.upMove = static_cast<int8_t>(up);
  return cmd;
}

inline void ScriptedClient::SendMove(int forward, int right, int up) {
  // Before the gamestate, the checksum feed that keys the commands isn't known, so the packet
  // carries no moves, but it still acknowledges what has arrived.
  if (!haveGamestate_) {
    SendPacket({});
    return;
  }
  SendPacket({NextCommand(forward, right, up)});
}

// The header, the scramble key and the usercmd key all take the number from here, so a test's
// override stays consistent across them.
inline int ScriptedClient::MessageAcknowledge() const {
  return ackOverride >= 0 ? ackOverride : serverMessageSequence_;
}

inline const char *ScriptedClient::LastServerCommand() const {
  return serverCommands_[serverCommandSequence_ & (CMD_RING - 1)];
}

// TransmitMessage derives its key from the same server id and acknowledgement, so neither may
// change between the two calls.
inline void ScriptedClient::BeginMessage(msg_t *m) {
  MSG_WriteLong(m, serverId_);
  MSG_WriteLong(m, MessageAcknowledge());
  MSG_WriteLong(m, serverCommandSequence_);
}

inline void ScriptedClient::TransmitMessage(msg_t *m) {
  if (m->cursize > SCRAMBLE_CLIENT_HEADER) {
    const int key = Netchan_ClientMessageKey(connChallenge_, serverId_, MessageAcknowledge());
    Netchan_ScrambleBytes(m->data, SCRAMBLE_CLIENT_HEADER, m->cursize, key, LastServerCommand());
  }

  // The cvar is shared by the whole process while each client has its own qport, so it is set
  // again before every transmission.
  Cvar_Set2("net_qport", std::to_string(qport_).c_str(), 1);
  Netchan_Transmit(&chan_, m->cursize, m->data);
  while (chan_.unsentFragments) Netchan_TransmitNextFragment(&chan_);
  FlushChannelPackets();
}

inline void ScriptedClient::SendPacket(const std::vector<usercmd_t> &cmds, const std::string &binary) {
  if (!connected_) return;
  static byte buf[MAX_MSGLEN];
  msg_t m;
  MSG_Init(&m, buf, sizeof(buf));
  BeginMessage(&m);

  // All unacknowledged commands go out again in order: with 3 acknowledged and 5 queued, 4 and 5
  // are written.
  for (int i = reliableAcknowledge_ + 1; i <= reliableSequence_; i++) {
    MSG_WriteByte(&m, clc_clientCommand);
    MSG_WriteLong(&m, i);
    MSG_WriteString(&m, reliableCommands_[i & (CMD_RING - 1)]);
  }

  if (!cmds.empty()) {
    // A delta can only be requested against the message being acknowledged. If the last snapshot
    // came in message 40 and message 41 held only a command, the header acknowledges 41, so
    // clc_moveNoDelta is sent. An overridden acknowledgement skips this comparison.
    const bool delta =
        !noDelta && haveSnap_ && (ackOverride >= 0 || latest_.messageNum == serverMessageSequence_);
    MSG_WriteByte(&m, delta ? clc_move : clc_moveNoDelta);
    MSG_WriteByte(&m, static_cast<int>(cmds.size()));
    const int key =
        checksumFeed_ ^ MessageAcknowledge() ^ static_cast<int>(Com_StringHash(LastServerCommand(), 32));
    usercmd_t nullcmd;
    std::memset(&nullcmd, 0, sizeof(nullcmd));
    // The first command is encoded against zeros and each later one against its predecessor, so
    // the order of the list matters.
    const usercmd_t *from = &nullcmd;
    for (const usercmd_t &c : cmds) {
      MSG_WriteDeltaUsercmdKey(&m, key, from, &c);
      from = &c;
    }
    lastCmd_ = cmds.back();
    // Command time only moves forward here: a test may send an old command without setting back
    // the clock that NextCommand uses.
    if (cmds.back().serverTime > lastCmdTime_) lastCmdTime_ = cmds.back().serverTime;
  }

  MSG_WriteByte(&m, clc_EOF);
  if (!binary.empty()) {
    MSG_BeginReadingUncompressed(&m);
    MSG_WriteData(&m, binary.data(), static_cast<int>(binary.size()));
  }
  TransmitMessage(&m);
}

// The given bytes form the whole body after a normal header. No reliable commands and no clc_EOF
// are added, so a test can send incomplete or unknown operations.
inline void ScriptedClient::SendOperations(const std::string &bytes) {
  if (!connected_) return;
  static byte buf[MAX_MSGLEN];
  msg_t m;
  MSG_Init(&m, buf, sizeof(buf));
  BeginMessage(&m);
  for (char c : bytes) MSG_WriteByte(&m, static_cast<byte>(c));
  TransmitMessage(&m);
}

inline void ScriptedClient::Disconnect() {
  if (!connected_) return;
  AddReliableCommand("disconnect");
  // The same reliable command is sent three times because packets can be lost. The flag is cleared
  // afterwards, since SendPacket does nothing once it is false.
  for (int i = 0; i < 3; i++) SendPacket({});
  connected_ = false;
}

// The condition is tested first, so one that already holds succeeds even with a timeout of 0. The
// first move goes out at once, and later ones are timed from the previous send, so a delay causes
// no burst. Each pass handles at most one datagram.
inline bool ScriptedClient::WaitFor(const std::function<bool()> &cond, int timeoutMs, bool sendMoves,
                             int intervalMs) {
  const Uint32 start = SDL_GetTicks();
  Uint32 nextSend = start;
  for (;;) {
    if (cond()) return true;
    const Uint32 now = SDL_GetTicks();
    if (static_cast<int>(now - start) >= timeoutMs) return false;
    if (sendMoves && connected_ && static_cast<int>(now - nextSend) >= 0) {
      SendMove(moveForward, moveRight, moveUp);
      nextSend = now + intervalMs;
    }
    Poll(1);
  }
}

inline void ScriptedClient::Pump(int ms, bool sendMoves) {
  WaitFor([] { return false; }, ms, sendMoves);
}

inline bool ScriptedClient::HasCommand(const std::string &prefix) const {
  for (const ServerCommand &c : commands_) {
    if (c.text.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

inline const std::string &ScriptedClient::Configstring(int index) const {
  static const std::string empty;
  if (index < 0 || index >= static_cast<int>(configstrings_.size())) return empty;
  return configstrings_[index];
}

// ------------------------------------------------------- server messages

inline void ScriptedClient::ProcessConnected(msg_t *msg) {
  if (!Netchan_Process(&chan_, msg)) return;
  serverMessageSequence_ = detail::ReadLittleLong(msg->data);

  // The reliable acknowledgement stays plain; everything after it is scrambled.
  const int oob = msg->oob, readcount = msg->readcount, bit = msg->bit;
  // Peeks at the acknowledgement in bitstream mode, then restores the read position, because
  // ParseServerMessage reads it again. It is needed early to pick the reliable command whose text
  // unlocks the rest.
  msg->oob = 0;
  msg->bit = readcount << 3;
  const int ack = MSG_ReadLong(msg);
  msg->oob = oob;
  msg->readcount = readcount;
  msg->bit = bit;
  const int key = Netchan_ServerMessageKey(msg->data[0], connChallenge_);
  Netchan_ScrambleBytes(msg->data, readcount + SCRAMBLE_SERVER_HEADER, msg->cursize, key,
                        reliableCommands_[ack & (CMD_RING - 1)]);

  // Illegible input raises the engine's usual errors; they are the test's findings.
  try {
    ParseServerMessage(msg);
  } catch (const comError_t &) {
    Error(Com_LastErrorMessage());
  }
}

inline void ScriptedClient::ParseServerMessage(msg_t *msg) {
  const int messageBytes = msg->cursize;
  MSG_Bitstream(msg);
  msg->bit = msg->readcount << 3;

  int ack = MSG_ReadLong(msg);
  // An acknowledgement this old refers to overwritten slots, so everything counts as acknowledged.
  // With ring size N and sequence N + 5, an ack of 4 would require command 5, whose slot now holds
  // command N + 5.
  if (ack < reliableSequence_ - CMD_RING) ack = reliableSequence_;
  reliableAcknowledge_ = ack;

  for (;;) {
    if (msg->readcount > msg->cursize) {
      Error("read past end of server message");
      return;
    }
    const int cmd = MSG_ReadByte(msg);
    switch (cmd) {
      case svc_EOF: {
        MSG_BeginReadingUncompressed(msg);
        const int remaining = msg->cursize - msg->readcount;
        if (remaining >= 1 && remaining <= MAX_MSGLEN) {
          binary_.emplace_back(reinterpret_cast<const char *>(msg->data + msg->readcount), remaining);
        }
        return;
      }
      case svc_nop:
        break;
      case svc_gamestate:
        if (!ParseGamestate(msg)) return;
        break;
      case svc_serverCommand: {
        const int seq = MSG_ReadLong(msg);
        const std::string text = MSG_ReadString(msg);
        // The server may repeat a command, so only a higher number is recorded. The stored text
        // also feeds the keys of later client messages.
        if (seq > serverCommandSequence_) {
          serverCommandSequence_ = seq;
          Xs_strncpyz(serverCommands_[seq & (CMD_RING - 1)], text.c_str(), 1024);
          commands_.push_back({seq, text});
        }
        break;
      }
      case svc_download:
        if (!ParseDownload(msg)) return;
        break;
      case svc_snapshot:
        if (!ParseSnapshot(msg, messageBytes)) return;
        break;
      default:
        Error("Illegible server message " + std::to_string(cmd));
        return;
    }
  }
}

inline bool ScriptedClient::ParseGamestate(msg_t *msg) {
  serverCommandSequence_ = MSG_ReadLong(msg);
  configstrings_.assign(1024, "");
  baselines_.clear();
  for (;;) {
    if (msg->readcount > msg->cursize) {
      Error("gamestate: read past end");
      return false;
    }
    const int cmd = MSG_ReadByte(msg);
    // This mark ends only the list of strings and baselines. The client number and checksum feed
    // follow, and the caller then goes on reading operations.
    if (cmd == svc_EOF) break;
    if (cmd == svc_configstring) {
      const int index = MSG_ReadShort(msg);
      if (index < 0 || index >= 1024) {
        Error("configstring > MAX_CONFIGSTRINGS");
        return false;
      }
      configstrings_[index] = MSG_ReadBigString(msg);
    } else if (cmd == svc_baseline) {
      const int number = MSG_ReadBits(msg, 10);
      if (number < 0 || number >= 1024) {
        Error("Baseline number out of range");
        return false;
      }
      entityState_t nullstate, es;
      std::memset(&nullstate, 0, sizeof(nullstate));
      MSG_ReadDeltaEntity(msg, &nullstate, &es, number);
      baselines_[number] = es;
    } else {
      Error("CL_ParseGamestate: bad command byte");
      return false;
    }
  }
  clientNum_ = MSG_ReadLong(msg);
  checksumFeed_ = MSG_ReadLong(msg);
  serverId_ = atoi(Info_ValueForKey(configstrings_[1].c_str(), "sv_serverid"));
  haveGamestate_ = true;
  gamestateCount_++;
  gamestateBytes_ = msg->cursize;
  // Snapshots from before the gamestate must not serve as delta bases, since the baselines have
  // been replaced.
  for (Snapshot &s : ring_) s.valid = false;
  haveSnap_ = false;
  return true;
}

inline bool ScriptedClient::ParseSnapshot(msg_t *msg, int messageBytes) {
  Snapshot s;
  s.serverTime = MSG_ReadLong(msg);
  s.messageNum = serverMessageSequence_;
  const int d = MSG_ReadByte(msg);
  // The byte counts back from this message: 3 in message 100 means a delta from 97. Zero means a
  // full snapshot.
  s.deltaNum = d ? s.messageNum - d : -1;
  s.snapFlags = MSG_ReadByte(msg);
  s.messageBytes = messageBytes;

  const Snapshot *old = nullptr;
  if (s.deltaNum <= 0) {
    s.valid = true;
  } else {
    // The slot may have been reused since, so its number must match too. Even with a bad base the
    // message is parsed to its end, so that the operations after it can still be read.
    old = &ring_[s.deltaNum & (SNAP_RING - 1)];
    s.valid = old->valid && old->messageNum == s.deltaNum;
  }

  s.areabytes = MSG_ReadByte(msg);
  if (s.areabytes < 0 || s.areabytes > MAX_AREA_BYTES) {
    Error("CL_ParseSnapshot: Invalid size for areamask");
    return false;
  }
  MSG_ReadData(msg, s.areamask, s.areabytes);
  MSG_ReadDeltaPlayerstate(msg, old ? &old->ps : nullptr, &s.ps);

  // Merges two lists in ascending order. With old entities 3, 7, 9 and a message naming 7 and 12,
  // it copies 3, updates 7, copies 9 and then adds 12.
  size_t oldindex = 0;
  auto oldnum = [&]() -> int {
    return (old && oldindex < old->entities.size()) ? old->entities[oldindex].number : NO_ENTITY;
  };
  for (;;) {
    const int newnum = MSG_ReadBits(msg, 10);
    if (newnum == ENTITY_END) break;
    if (msg->readcount > msg->cursize) {
      Error("CL_ParsePacketEntities: end of message");
      return false;
    }
    while (oldnum() < newnum) s.entities.push_back(old->entities[oldindex++]);
    entityState_t e;
    if (oldnum() == newnum) {
      MSG_ReadDeltaEntity(msg, &old->entities[oldindex], &e, newnum);
      oldindex++;
    } else {
      // An entity not in the old snapshot is decoded against its baseline, or against zeros if it
      // has none.
      entityState_t base;
      std::memset(&base, 0, sizeof(base));
      auto it = baselines_.find(newnum);
      if (it != baselines_.end()) base = it->second;
      MSG_ReadDeltaEntity(msg, &base, &e, newnum);
    }
    // A delta that removes an entity leaves the end mark as its number. The old index has already
    // moved past it, so it drops out of the new list.
    if (e.number != ENTITY_END) s.entities.push_back(e);
  }
  while (oldnum() != NO_ENTITY) s.entities.push_back(old->entities[oldindex++]);

  // An invalid snapshot is counted but not stored, so later deltas can't build on it. The return
  // is true because the read position is still right.
  if (!s.valid) {
    invalidSnapshots_++;
    return true;
  }
  ring_[s.messageNum & (SNAP_RING - 1)] = s;
  latest_ = s;
  haveSnap_ = true;
  history_.push_back(s);
  return true;
}

inline bool ScriptedClient::ParseDownload(msg_t *msg) {
  DownloadMessage d;
  const int block = MSG_ReadShort(msg);
  if (block == -1) {
    d.form = DownloadMessage::REDIRECT;
    d.text = MSG_ReadString(msg);
    d.fileSize = MSG_ReadLong(msg);
    d.flags = MSG_ReadLong(msg);
    downloads_.push_back(d);
    return true;
  }
  d.block = block;
  // Only block 0 carries the file size, and a size of -1 there means that a message text follows
  // instead of data.
  if (block == 0) {
    d.fileSize = MSG_ReadLong(msg);
    if (d.fileSize == -1) {
      d.form = DownloadMessage::UNAVAILABLE;
      d.text = MSG_ReadString(msg);
      downloads_.push_back(d);
      return true;
    }
  }
  const int size = MSG_ReadShort(msg);
  // The size is checked before the buffer is allocated. A block of size 0 is valid and is recorded
  // with no data.
  if (size < 0 || size > 2048) {
    Error("download: bad block size " + std::to_string(size));
    return false;
  }
  d.data.resize(size);
  if (size) MSG_ReadData(msg, d.data.data(), size);
  downloads_.push_back(d);
  return true;
}

}  // namespace sclient
