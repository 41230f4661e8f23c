// A scripted game client for end-to-end tests against a real dedserver on
// 127.0.0.1. It speaks the connected protocol with the engine's own message,
// Huffman, channel and delta code: connectionless requests, challenge and
// connect, the game state, snapshots rebuilt against their delta base,
// reliable commands both ways, user commands, download messages and the
// binary tail. Every step is explicit so that tests can leave one out,
// repeat it, lose packets or send something malformed.
//
// The channel sends into the process's loopback queue; the client takes each
// packet from there and sends it from its own UDP socket, so that several
// clients can live in one test process, each with its own port and qport.
// The socket is on 127.0.0.1 unless the client is given another loopback
// address to speak from.
#pragma once

#include "core/msg.h"
#include "core/net.h"
#include "core/netchan.h"
#include "interfaces/records.h"
#include "support/net_support.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace sclient {

enum {
  CMD_RING = 256,  // reliable commands kept each way
  SNAP_RING = 32,
  MAX_AREA_BYTES = 32,
};

// Zones, commands, cvars, the channel's cvars and SDL_net; once per process.
void InitEngineCore();

struct Snapshot {
  bool valid = false;
  int messageNum = 0;
  int deltaNum = -1;  // message it was coded against, -1 for a full snapshot
  int serverTime = 0;
  int snapFlags = 0;
  int areabytes = 0;
  byte areamask[MAX_AREA_BYTES] = {};
  playerState_t ps = {};
  std::vector<entityState_t> entities;  // ascending numbers
  int messageBytes = 0;                 // size of the message that carried it

  const entityState_t *Entity(int number) const;
};

// One svc_download message in whichever form it came.
struct DownloadMessage {
  enum Form { DATA, UNAVAILABLE, REDIRECT } form = DATA;
  int block = 0;
  int fileSize = -1;  // block 0 only, or the redirect's size
  std::vector<byte> data;
  std::string text;  // the reason, or the URL
  int flags = 0;     // redirect flags
};

// A received reliable server command.
struct ServerCommand {
  int sequence;
  std::string text;
};

class ScriptedClient {
 public:
  // qport 0: a fresh one.
  explicit ScriptedClient(uint16_t serverPort, int qport = 0, const char *localIp = "127.0.0.1");
  ~ScriptedClient();
  ScriptedClient(const ScriptedClient &) = delete;
  ScriptedClient &operator=(const ScriptedClient &) = delete;

  bool Ok() const { return sock_ && sock_->ok(); }
  uint16_t LocalPort() const;
  int QPort() const { return qport_; }
  // Continues from a new UDP port (as behind address translation).
  bool Rebind();

  // ------------------------------------------------------- connectionless
  void SendRaw(const std::string &bytes);
  void SendOOB(const std::string &text);  // 0xFF 0xFF 0xFF 0xFF, then the text
  // The same with the tail from byte 12 Huffman-compressed (the connect form).
  void SendOOBCompressed(const std::string &text);
  // The next connectionless text (after the four 0xFF bytes); connected
  // packets arriving meanwhile are processed. False on timeout.
  bool ReceiveOOB(std::string *text, int timeoutMs = 2000);
  // Sends and waits for the reply; "" when none came.
  std::string Query(const std::string &text, int timeoutMs = 2000);
  // True when no packet at all arrives within ms.
  bool Silent(int ms);

  // ------------------------------------------------------------ connecting
  // "getchallenge" and its reply; false without one.
  bool GetChallenge(int timeoutMs = 2000);
  // As a real client does: asked again while no reply comes (the server's
  // per-address request limit drops a burst, and every test client sends
  // from 127.0.0.1, as does a flood that crowds the reply out).
  bool GetChallengeRetrying(int attempts = 5);
  int Challenge() const { return challenge_; }
  void SetChallenge(int challenge) { challenge_ = challenge; }
  // The user info a connect sends: protocol, challenge, qport, name, rate,
  // snaps, then the extra "\key\value" pairs.
  std::string Userinfo(const std::string &extra = "") const;
  // Sends "connect" with the user info and returns the reply text
  // ("connectResponse" or a "print\n..." rejection; "" when none).
  std::string Connect(const std::string &userinfo, int timeoutMs = 2000);
  // Challenge, connect, game state, first moves: true once a snapshot of an
  // active client arrived.
  bool Join(const std::string &extraUserinfo = "", int timeoutMs = 8000);
  // Join, tried up to attempts times (a reply lost on a busy machine).
  bool JoinRetrying(const std::string &extraUserinfo = "", int attempts = 5);
  // Waits for the game state, sending a packet every interval.
  bool WaitForGamestate(int timeoutMs = 5000);

  // ----------------------------------------------------------- connected
  void AddReliableCommand(const std::string &text);
  // One client message: acknowledgements, unacknowledged commands, the user
  // commands given (none: no move operation), the binary tail.
  void SendPacket(const std::vector<usercmd_t> &cmds, const std::string &binary = "");
  // One client message of the header and then these bytes as its operations,
  // scrambled and sent like any (for malformed messages).
  void SendOperations(const std::string &bytes);
  // A user command one step after the last one sent.
  usercmd_t NextCommand(int forward = 0, int right = 0, int up = 0, int stepMsec = 16);
  // Sends a move with one new command.
  void SendMove(int forward = 0, int right = 0, int up = 0);
  // Waits a bounded while for one packet and processes it.
  bool Poll(int timeoutMs);
  // Pumps until cond holds: processes packets, and every intervalMs sends a
  // move (when connected and sendMoves). False on timeout.
  bool WaitFor(const std::function<bool()> &cond, int timeoutMs = 5000, bool sendMoves = true,
               int intervalMs = 10);
  // Processes packets and keeps moving for ms.
  void Pump(int ms, bool sendMoves = true);
  // Sends "disconnect" the way a client leaves.
  void Disconnect();

  // --------------------------------------------------------------- state
  bool Connected() const { return connected_; }
  bool HaveGamestate() const { return haveGamestate_; }
  int ClientNum() const { return clientNum_; }
  int ServerId() const { return serverId_; }
  int ChecksumFeed() const { return checksumFeed_; }
  const std::string &Configstring(int index) const;
  const std::map<int, entityState_t> &Baselines() const { return baselines_; }
  int GamestateCount() const { return gamestateCount_; }
  int GamestateBytes() const { return gamestateBytes_; }

  const Snapshot *Latest() const { return haveSnap_ ? &latest_ : nullptr; }
  const std::vector<Snapshot> &Snapshots() const { return history_; }
  const std::vector<ServerCommand> &ServerCommands() const { return commands_; }
  // True when a received server command begins with prefix.
  bool HasCommand(const std::string &prefix) const;
  const std::vector<DownloadMessage> &Downloads() const { return downloads_; }
  const std::vector<std::string> &BinaryMessages() const { return binary_; }
  // Snapshots whose delta base was gone (read to the end and dropped).
  int InvalidSnapshots() const { return invalidSnapshots_; }
  // Parse errors; empty while everything read as expected.
  const std::vector<std::string> &Errors() const { return errors_; }

  // The connection's channel and the challenge that keys its scrambling.
  const netchan_t &Channel() const { return chan_; }
  int ConnectionChallenge() const { return connChallenge_; }
  int ServerMessageSequence() const { return serverMessageSequence_; }
  int ReliableSequence() const { return reliableSequence_; }
  int ReliableAcknowledge() const { return reliableAcknowledge_; }
  int ServerCommandSequence() const { return serverCommandSequence_; }

  // ---------------------------------------------------------- test knobs
  std::string name = "tester";  // user info "name", "rate" and "snaps" of the next connect
  int rate = 25000;
  int snaps = 20;
  // The move WaitFor and Pump send on their own.
  int moveForward = 0, moveRight = 0, moveUp = 0;
  // Acknowledge this message number instead of the last one received (-1 off).
  int ackOverride = -1;
  // Always ask for full snapshots.
  bool noDelta = false;
  // Percentage of packets lost each way (a fixed seed keeps runs alike).
  int lossPercent = 0;
  // Every datagram received, before anything reads it.
  std::function<void(const std::string &)> onRawPacket;
  // Called about every millisecond while the client waits (instead of a
  // plain 1 ms sleep); a test server hook reads the server's output there.
  std::function<void()> idle;
  // Every datagram sent, as it leaves.
  std::function<void(const std::string &)> onRawSend;

 private:
  void SendDatagram(const std::string &bytes);
  // The message number acknowledged and the last server command received,
  // which key a client message.
  int MessageAcknowledge() const;
  const char *LastServerCommand() const;
  // Writes the header of a client message: server id, acknowledgements.
  void BeginMessage(msg_t *m);
  // Scrambles the message written after BeginMessage and sends it.
  void TransmitMessage(msg_t *m);
  void FlushChannelPackets();
  bool ReceiveDatagram(std::string *bytes, int timeoutMs);
  void HandleDatagram(const std::string &bytes);
  void ProcessConnected(msg_t *msg);
  void ParseServerMessage(msg_t *msg);
  bool ParseGamestate(msg_t *msg);
  bool ParseSnapshot(msg_t *msg, int messageBytes);
  bool ParseDownload(msg_t *msg);
  void Error(const std::string &text);
  bool Lose();

  std::string localIp_;
  std::unique_ptr<nettest::LoopbackSocket> sock_;
  uint16_t serverPort_;
  int qport_;
  std::mt19937 rng_{12345};

  int challenge_ = 0;      // of the next connect
  int connChallenge_ = 0;  // of the connection, keys the scrambling
  bool connected_ = false;
  netchan_t chan_;
  std::vector<std::string> oob_;

  // connection
  int serverId_ = 0;
  int checksumFeed_ = 0;
  int clientNum_ = -1;
  int serverMessageSequence_ = 0;
  int serverCommandSequence_ = 0;
  int reliableSequence_ = 0;
  int reliableAcknowledge_ = 0;
  char reliableCommands_[CMD_RING][1024] = {};
  char serverCommands_[CMD_RING][1024] = {};
  int lastCmdTime_ = 0;
  usercmd_t lastCmd_ = {};

  // map
  bool haveGamestate_ = false;
  int gamestateCount_ = 0;
  int gamestateBytes_ = 0;
  std::vector<std::string> configstrings_;
  std::map<int, entityState_t> baselines_;
  Snapshot ring_[SNAP_RING];
  Snapshot latest_;
  bool haveSnap_ = false;
  std::vector<Snapshot> history_;
  int invalidSnapshots_ = 0;

  std::vector<ServerCommand> commands_;
  std::vector<DownloadMessage> downloads_;
  std::vector<std::string> binary_;
  std::vector<std::string> errors_;
};

}  // namespace sclient

#include "support/scripted_client_impl.h"
