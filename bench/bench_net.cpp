// Packets per second through NET_SendPacket / NET_GetLoopPacket and over UDP
// on 127.0.0.1, and channel transmit + process of 1400- and 30000-byte
// messages; memcpy of the same bytes is the reference.
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/huffman.h"
#include "core/memory.h"
#include "core/msg.h"
#include "core/net.h"
#include "core/netchan.h"
#include "tests/support/net_support.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void InitCore() {
  nettest::InitCore();
  MSG_InitHuffman();  // built on first use; keep it out of the timings
}

// One receive buffer serves all the benchmarks here, so a packet's bytes last only until the next
// receive or reference copy.
byte rx[MAX_MSGLEN + 16];

void BM_LoopbackPacket(benchmark::State &state) {
  InitCore();
  const int size = static_cast<int>(state.range(0));
  std::vector<byte> data(size, 0x5a);
  msg_t msg;
  netadr_t from;
  for (auto _ : state) {
    // The client side sends and the server side receives. Taking each packet out before sending
    // the next keeps at most one waiting in the loopback queue.
    NET_SendPacket(NS_CLIENT, size, data.data(), nettest::LoopbackAdr());
    MSG_InitOOB(&msg, rx, sizeof(rx));
    if (!NET_GetLoopPacket(NS_SERVER, &from, &msg)) state.SkipWithError("lost");
    benchmark::DoNotOptimize(msg.cursize);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_LoopbackPacket)->Arg(64)->Arg(1400);

void BM_MemcpyReference(benchmark::State &state) {
  const int size = static_cast<int>(state.range(0));
  std::vector<byte> data(size, 0x5a);
  for (auto _ : state) {
    // Copies into the same buffer that the packets arrive in, for the sizes used by the loopback,
    // UDP and channel cases.
    std::memcpy(rx, data.data(), size);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_MemcpyReference)->Arg(64)->Arg(1400)->Arg(30000);

// The engine's socket on a system-picked port sends to itself on 127.0.0.1.
void BM_UdpPacket(benchmark::State &state) {
  InitCore();
  // The library may enter this function several times, for each size and while it settles the
  // iteration count, but the socket is opened only once.
  static bool opened;
  if (!opened) {
    opened = true;
    // Must come before NET_Init, which opens the socket with the port asked for here.
    Cvar_Set2("net_port", "0", 1);
    NET_Init();
  }
  // Read back after the opening, because 0 is only a request and the address below needs the
  // actual port.
  const int port = Cvar_IntegerValue("net_port");
  netadr_t self;
  std::memset(&self, 0, sizeof(self));
  self.type = NA_IP;
  self.ip[0] = 127;
  self.ip[3] = 1;
  // The address holds its port in network byte order: on a little-endian machine 27960, or 0x6D38,
  // is stored as the value 0x386D.
  self.port = SDL_SwapBE16(static_cast<Uint16>(port));
  const int size = static_cast<int>(state.range(0));
  std::vector<byte> data(size, 0x5a);
  msg_t msg;
  netadr_t from;
  for (auto _ : state) {
    NET_SendPacket(NS_SERVER, size, data.data(), self);
    MSG_InitOOB(&msg, rx, sizeof(rx));
    int tries = 0;
    // Polls until the datagram arrives. A success leaves tries at 99999 or less, and only the
    // 100000th empty poll brings it to the limit, so the test below tells the two apart.
    while (!NET_GetPacket(&from, &msg) && ++tries < 100000) {
    }
    if (tries >= 100000) state.SkipWithError("no datagram");
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_UdpPacket)->Arg(64)->Arg(1400);

// The channels keep their state from one message to the next, so the passes of a run form one
// continuous exchange.
netchan_t sender;
netchan_t receiver;

// One whole message through the client's channel and the server's channel
// over loopback, fragments included.
void BM_NetchanMessage(benchmark::State &state) {
  InitCore();
  // Setting up both ends on each entry starts them in step, whatever an earlier run left behind.
  Netchan_Setup(NS_CLIENT, &sender, nettest::LoopbackAdr(), 0x1234);
  Netchan_Setup(NS_SERVER, &receiver, nettest::LoopbackAdr(), 0x1234);
  const int size = static_cast<int>(state.range(0));
  std::vector<byte> data(size);
  for (int i = 0; i < size; i++) data[i] = static_cast<byte>(i * 31);
  msg_t msg;
  netadr_t from;
  for (auto _ : state) {
    int complete = 0;
    Netchan_Transmit(&sender, size, data.data());
    for (;;) {
      // The comma expression resets the message before each receive, including the last one that
      // finds the queue empty. Draining comes before the fragment test below, so the final packet
      // is processed too.
      while (NET_GetLoopPacket(NS_SERVER, &from, (MSG_InitOOB(&msg, rx, sizeof(rx)), &msg))) {
        // Adds up the results so that a message delivered once gives exactly 1, however many
        // fragments it took; a lost or repeated one fails the check after the loop.
        complete += Netchan_Process(&receiver, &msg);
      }
      if (!sender.unsentFragments) break;
      Netchan_TransmitNextFragment(&sender);
    }
    if (complete != 1) state.SkipWithError("message lost");
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_NetchanMessage)->Arg(1400)->Arg(30000);

}  // namespace
