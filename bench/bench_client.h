// Shared set-up for the client benchmarks: the core services, the client's
// cvars and commands, and a connection whose packets go to the loopback
// queue.
#pragma once

#include "bench_support.h"
#include "client/client.h"
#include "core/common.h"
#include "core/net.h"
#include "core/netchan.h"

#include <cstring>

// Call once per process; the client is active on a loopback channel.
inline void Bench_InitClient(void) {
  coretest::StartCore(32, 64);
  Cvar_Get("developer", "0", 0);
  Netchan_Init(1234);
  CL_Init();
  netadr_t loop;
  std::memset(&loop, 0, sizeof(loop));
  loop.type = NA_LOOPBACK;
  Netchan_Setup(NS_CLIENT, &clc.netchan, loop, 1234);
  cls.state = CLS_ACTIVE;
}

// Empties the loopback queue the client's packets went to; the size of the
// last packet.
inline int Bench_DrainServerLoop(void) {
  static byte buf[MAX_MSGLEN];
  msg_t msg;
  MSG_InitOOB(&msg, buf, sizeof(buf));
  netadr_t from;
  int last = 0;
  while (NET_GetLoopPacket(NS_SERVER, &from, &msg)) last = msg.cursize;
  return last;
}
