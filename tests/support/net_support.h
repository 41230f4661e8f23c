// Helpers for the network tests: the core services the network layer needs,
// raw packets taken from the loopback queues, and a plain SDL2_net peer on
// 127.0.0.1.
#pragma once

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "core/msg.h"
#include "core/net.h"
#include "core/netchan.h"
#include "tests/support/core_start.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_net.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace nettest {

// The engine core and the channel's cvars; once per process.
// Set when the whole engine was started in this process (its start-up did
// all of InitCore's work).
inline bool &CoreStarted() {
  static bool started;
  return started;
}

inline void InitCore() {
  bool &done = CoreStarted();
  if (done) return;
  done = true;
  coretest::StartCore(16);
  Netchan_Init(0x1234);
}

inline void SetCvar(const char *name, const char *value) { Cvar_Set2(name, value, 1); }

// Every packet waiting in a side's loopback queue.
inline std::vector<std::string> DrainLoop(netsrc_t side) {
  static byte buf[MAX_MSGLEN + 64];
  std::vector<std::string> out;
  msg_t msg;
  MSG_InitOOB(&msg, buf, sizeof(buf));
  netadr_t from;
  while (NET_GetLoopPacket(side, &from, &msg)) {
    out.emplace_back(reinterpret_cast<const char *>(buf), msg.cursize);
  }
  return out;
}

inline netadr_t LoopbackAdr() {
  netadr_t a;
  std::memset(&a, 0, sizeof(a));
  a.type = NA_LOOPBACK;
  return a;
}

inline netadr_t IpAdr(byte a, byte b, byte c, byte d, uint16_t hostPort) {
  netadr_t adr;
  std::memset(&adr, 0, sizeof(adr));
  adr.type = NA_IP;
  adr.ip[0] = a;
  adr.ip[1] = b;
  adr.ip[2] = c;
  adr.ip[3] = d;
  adr.port = SDL_SwapBE16(hostPort);
  return adr;
}

inline uint16_t HostPort(const netadr_t &a) { return SDL_SwapBE16(a.port); }

// A UDP socket of the test's own, bound by SDL2_net (every interface, so
// only ever on a port the system picks or a port the test just found free).
class Peer {
 public:
  explicit Peer(uint16_t port = 0) { sock_ = SDLNet_UDP_Open(port); }
  ~Peer() {
    if (sock_) SDLNet_UDP_Close(sock_);
  }
  Peer(const Peer &) = delete;
  Peer &operator=(const Peer &) = delete;

  bool ok() const { return sock_ != nullptr; }
  uint16_t port() const {
    const IPaddress *self = SDLNet_UDP_GetPeerAddress(sock_, -1);
    return self ? SDL_SwapBE16(self->port) : 0;
  }

  // Sends to 127.0.0.1 only.
  bool SendToLocal(uint16_t hostPort, const std::string &data) {
    UDPpacket p;
    std::memset(&p, 0, sizeof(p));
    p.channel = -1;
    p.data = reinterpret_cast<Uint8 *>(const_cast<char *>(data.data()));
    p.len = p.maxlen = static_cast<int>(data.size());
    SDLNet_ResolveHost(&p.address, "127.0.0.1", hostPort);
    return SDLNet_UDP_Send(sock_, -1, &p) == 1;
  }

  // Waits a bounded while for one datagram; false when none came.
  bool Receive(std::string *data, uint16_t *fromPort = nullptr) {
    static Uint8 buf[70000];
    UDPpacket p;
    std::memset(&p, 0, sizeof(p));
    p.data = buf;
    p.maxlen = sizeof(buf);
    for (int tries = 0; tries < 2000; tries++) {
      int r = SDLNet_UDP_Recv(sock_, &p);
      if (r > 0) {
        data->assign(reinterpret_cast<const char *>(buf), p.len);
        if (fromPort) *fromPort = SDL_SwapBE16(p.address.port);
        return true;
      }
      if (r < 0) return false;
      SDL_Delay(1);
    }
    return false;
  }

  // True when nothing arrives within a short while.
  bool Silent() {
    static Uint8 buf[70000];
    UDPpacket p;
    std::memset(&p, 0, sizeof(p));
    p.data = buf;
    p.maxlen = sizeof(buf);
    for (int tries = 0; tries < 50; tries++) {
      if (SDLNet_UDP_Recv(sock_, &p) != 0) return false;
      SDL_Delay(1);
    }
    return true;
  }

 private:
  UDPsocket sock_;
};

// A UDP socket bound to one loopback address (127.0.0.1 unless another
// 127.x.y.z is given) on a port the system picks, so that a test can speak
// from several addresses of this machine. It sends to 127.0.0.1 only.
class LoopbackSocket {
 public:
  explicit LoopbackSocket(const char *localIp = "127.0.0.1") {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in self = {};
    self.sin_family = AF_INET;
    if (fd_ < 0 || inet_pton(AF_INET, localIp, &self.sin_addr) != 1 ||
        (ntohl(self.sin_addr.s_addr) >> 24) != 127 ||
        bind(fd_, reinterpret_cast<sockaddr *>(&self), sizeof(self)) != 0) {
      Close();
    }
  }
  ~LoopbackSocket() { Close(); }
  LoopbackSocket(const LoopbackSocket &) = delete;
  LoopbackSocket &operator=(const LoopbackSocket &) = delete;

  bool ok() const { return fd_ >= 0; }
  uint16_t port() const {
    sockaddr_in self = {};
    socklen_t len = sizeof(self);
    if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr *>(&self), &len) != 0) return 0;
    return ntohs(self.sin_port);
  }

  bool SendToLocal(uint16_t hostPort, const std::string &data) {
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(hostPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return fd_ >= 0 && sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr *>(&to),
                              sizeof(to)) == static_cast<ssize_t>(data.size());
  }

  // A datagram already waiting, without waiting for one; false when none.
  // The sender's address and port in host order.
  bool TryReceive(std::string *data, uint32_t *fromIp = nullptr, uint16_t *fromPort = nullptr) {
    static char buf[70000];
    sockaddr_in from = {};
    socklen_t len = sizeof(from);
    if (fd_ < 0) return false;
    const ssize_t n = recvfrom(fd_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&from), &len);
    if (n < 0) return false;
    data->assign(buf, static_cast<size_t>(n));
    if (fromIp) *fromIp = ntohl(from.sin_addr.s_addr);
    if (fromPort) *fromPort = ntohs(from.sin_port);
    return true;
  }

 private:
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// Polls the engine's socket a bounded while for one datagram.
inline int WaitForPacket(netadr_t *from, msg_t *msg) {
  for (int tries = 0; tries < 2000; tries++) {
    if (NET_GetPacket(from, msg)) return 1;
    SDL_Delay(1);
  }
  return 0;
}

}  // namespace nettest
