// The client building 32 user commands from held buttons and mouse motion
// and writing them as one client message through the channel (scrambled,
// into the loopback queue, taken out again); the keyed delta coding of the same 32 commands
// alone as the reference.
#include "bench_client.h"
#include "client/cl_input.h"

#include "core/cmd.h"
#include "core/msg.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

enum { COMMANDS = MAX_PACKET_USERCMDS, FRAME_MSEC = 8 };

void Setup() {
  static bool done;
  if (done) return;
  done = true;
  Bench_InitClient();
  Cvar_ForceSet("cl_packetdup", "0");  // every command once: 32 per packet
  Cbuf_ExecuteText(EXEC_NOW, "+forward");
  Cbuf_ExecuteText(EXEC_NOW, "+moveleft");
  Cbuf_ExecuteText(EXEC_NOW, "+attack");
  cl.snap.valid = 1;
  cl.serverId = 777;
  clc.challenge = 0x1234;
  clc.checksumFeed = 0x5678;
}

void BuildCommands() {
  for (int i = 0; i < COMMANDS; i++) {
    com_frameTime += FRAME_MSEC;
    cls.realtime += FRAME_MSEC;
    cls.realFrametime = FRAME_MSEC;
    cl.serverTime += FRAME_MSEC;
    cl_frameMsec = FRAME_MSEC;
    CL_MouseEvent(3, (i & 1) ? 1 : -1, com_frameTime);
    cl.cmdNumber++;
    cl.cmds[cl.cmdNumber & CMD_MASK] = CL_BuildUserCmd();
  }
}

void BM_BuildAndWrite32Commands(benchmark::State &state) {
  Setup();
  int bytes = 0;
  for (auto _ : state) {
    BuildCommands();
    CL_WriteCmdPacket();
    bytes = Bench_DrainServerLoop();
  }
  state.counters["packet_bytes"] = bytes;
  state.SetItemsProcessed(state.iterations() * COMMANDS);
}
BENCHMARK(BM_BuildAndWrite32Commands);

// Reference: the keyed delta coding of 32 built commands into a message.
void BM_DeltaCode32Commands(benchmark::State &state) {
  Setup();
  BuildCommands();
  static byte data[MAX_MSGLEN];
  for (auto _ : state) {
    msg_t m;
    MSG_Init(&m, data, sizeof(data));
    MSG_Bitstream(&m);
    usercmd_t nullcmd = {};
    const usercmd_t *from = &nullcmd;
    for (int i = COMMANDS - 1; i >= 0; i--) {
      const usercmd_t *cmd = &cl.cmds[(cl.cmdNumber - i) & CMD_MASK];
      MSG_WriteDeltaUsercmdKey(&m, 0x1234, from, cmd);
      from = cmd;
    }
    benchmark::DoNotOptimize(m.cursize);
  }
  state.SetItemsProcessed(state.iterations() * COMMANDS);
}
BENCHMARK(BM_DeltaCode32Commands);

}  // namespace
