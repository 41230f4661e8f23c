// Shared set-up for the client benchmarks: the core services, the client's
// cvars and commands, and a connection whose packets go to the loopback
// queue.
#pragma once

#include "bench_support.h"
#include "client/client.h"
#include "core/common.h"
#include "core/files.h"
#include "core/net.h"
#include "core/netchan.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <filesystem>

// An empty install for the client's start-up reads (removed at exit).
inline void Bench_StartFileSystem(void) {
  static char root[] = "/tmp/vuma_bench_client_XXXXXX";
  if (!mkdtemp(root)) return;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  });
  std::filesystem::create_directories(std::string(root) + "/qzmain");
  FILE *cfg = std::fopen((std::string(root) + "/qzmain/default.cfg").c_str(), "w");
  if (cfg) {  // the start-up checks that it is there and not empty
    std::fputs("// benchmark install\n", cfg);
    std::fclose(cfg);
  }
  Cvar_ForceSet("fs_basepath", root);
  Cvar_ForceSet("fs_homepath", root);
  FS_InitFilesystem();
}

// Call once per process; the client is active on a loopback channel.
inline void Bench_InitClient(void) {
  coretest::StartCore(32, 64);
  Cvar_Get("developer", "0", 0);
  Bench_StartFileSystem();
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
