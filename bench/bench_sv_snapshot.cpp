// The server's per-frame send loop for 64 clients among 1024 entities on a
// map of 64 clusters (each seeing its neighbours), with the bytes each
// snapshot takes; the entity choice alone as the reference part of it; and
// a reference loop that only tests each entity's cluster bit per client; and
// a flood of getchallenge requests from spoofed addresses.
#include "collision/cm_public.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/mathlib.h"
#include "core/memory.h"
#include "core/netchan.h"
#include "server/sv_net_local.h"
#include "tests/support/core_start.h"
#include "tools/bspwriter/bspwriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

enum {
  GRID = 8,         // rooms per side, one cluster each
  ROOM = 256,
  PITCH = ROOM + 16,  // a room and its wall
  CLIENTS = 64,
  ENTITIES = 1024,
};

std::vector<uint8_t> GridMap() {
  bwMap_t m;
  const int wall = BW_AddShader(m, "textures/base/wall", 0, 1);
  const double size = GRID * PITCH - 16;
  BW_AddWalledRoom(m, {0, 0, 0}, {size, size, 256}, wall);
  for (int k = 1; k < GRID; k++) {
    BW_AddBox(m, {k * PITCH - 16.0, 0, 0}, {k * PITCH + 0.0, size, 256}, wall);
    BW_AddBox(m, {0, k * PITCH - 16.0, 0}, {size, k * PITCH + 0.0, 256}, wall);
  }
  m.vis = BW_VIS_ROWS;
  m.visRows.resize(GRID * GRID);
  for (int y = 0; y < GRID; y++) {
    for (int x = 0; x < GRID; x++) {
      const int c = y * GRID + x;
      BW_AddRegion(m, {x * PITCH - 8.0, y * PITCH - 8.0, -16}, {x * PITCH + ROOM + 8.0, y * PITCH + ROOM + 8.0, 272},
                   c, 0);
      for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
          if (x + dx < 0 || x + dx >= GRID || y + dy < 0 || y + dy >= GRID) continue;
          m.visRows[c].push_back((y + dy) * GRID + x + dx);
        }
      }
    }
  }
  return BW_Build(m);
}

std::vector<sharedEntity_t> entities(ENTITIES);
std::vector<playerState_t> players(CLIENTS);
std::mt19937 rng(7);

void RandomSpot(vector3_t out) {
  std::uniform_int_distribution<int> room(0, GRID - 1);
  std::uniform_real_distribution<float> in(24, ROOM - 24);
  out[0] = room(rng) * PITCH + in(rng);
  out[1] = room(rng) * PITCH + in(rng);
  out[2] = 40;
}

void Place(sharedEntity_t *e, const vector3_t at) {
  for (int i = 0; i < 3; i++) {
    e->r.currentOrigin[i] = at[i];
    e->s.pos.trBase[i] = at[i];
    e->s.origin[i] = at[i];
  }
  SV_LinkEntity(e);
}

// The engine's core, the server's cvars, the map, the entities and the
// clients, set up by hand in place of a game.
void Boot() {
  static std::once_flag once;
  std::call_once(once, [] {
    coretest::StartCore(128, 256);
    Netchan_Init(1);
    com_dedicated = Cvar_Get("dedicated", "1", 0);
    com_sv_running = Cvar_Get("sv_running", "1", 0);
    com_cl_running = Cvar_Get("cl_running", "0", 0);
    SV_Init();
    Cvar_Set2("sv_maxclients", "64", 1);
    Cvar_Set2("sv_lanForceRate", "0", 1);

    static std::vector<uint8_t> map = GridMap();
    int checksum = 0;
    CM_LoadMapFromBuffer("maps/grid.bsp", map.data(), static_cast<int>(map.size()), 0, &checksum);
    std::memset(&sv, 0, sizeof(sv));
    sv.state = SS_GAME;
    SV_BuildSectorTree();
    SV_ResizeClients();
    svs.snapshotEntities =
        static_cast<entityState_t *>(Hunk_Alloc(svs.numSnapshotEntities * sizeof(entityState_t)));

    sv.gentities = entities.data();
    sv.gentitySize = sizeof(sharedEntity_t);
    sv.num_entities = ENTITIES;
    sv.gameClients = players.data();
    sv.gameClientSize = sizeof(playerState_t);

    for (int n = 0; n < ENTITIES; n++) {
      sharedEntity_t *e = &entities[n];
      e->s.number = n;
      e->s.eType = n < CLIENTS ? 1 : 0;
      e->s.modelindex = n % 50;
      e->r.ownerNum = ENTITYNUM_NONE;
      for (int i = 0; i < 3; i++) {
        e->r.mins[i] = -15;
        e->r.maxs[i] = 15;
      }
      vector3_t at;
      RandomSpot(at);
      Place(e, at);
      sv.svEntities[n].baseline = e->s;
    }
    for (int n = 0; n < CLIENTS; n++) {
      client_t *cl = &svs.clients[n];
      netadr_t loop = {};
      loop.type = NA_LOOPBACK;
      Netchan_Setup(NS_SERVER, &cl->netchan, loop, n);
      cl->netchan_end_queue = &cl->netchan_start_queue;
      cl->state = CS_ACTIVE;
      cl->gentity = &entities[n];
      cl->rate = 25000;
      cl->snapshotMsec = 50;
      cl->deltaMessage = -1;
      players[n].clientNum = n;
      players[n].viewheight = 26;
      Vec3_Copy(entities[n].r.currentOrigin, players[n].origin);
    }
  });
}

// One server frame of motion: a quarter of the entities and every player move.
void MoveSome() {
  std::uniform_real_distribution<float> step(-6, 6);
  for (int n = 0; n < ENTITIES; n++) {
    if (n >= CLIENTS && (rng() & 3)) continue;
    sharedEntity_t *e = &entities[n];
    vector3_t at;
    Vec3_Copy(e->r.currentOrigin, at);
    at[0] += step(rng);
    at[1] += step(rng);
    Place(e, at);
    if (n < CLIENTS) Vec3_Copy(at, players[n].origin);
    e->s.time = svs.time;
  }
}

void BM_SendClientMessages(benchmark::State &state) {
  Boot();
  double bytes = 0, snapshots = 0, listed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    svs.time += 50;
    MoveSome();
    for (int n = 0; n < CLIENTS; n++) {
      client_t *cl = &svs.clients[n];
      // each client acknowledged the last message it was sent
      cl->deltaMessage = cl->netchan.outgoingSequence - 1;
      cl->nextSnapshotTime = 0;
    }
    state.ResumeTiming();

    SV_SendClientMessages();

    state.PauseTiming();
    for (int n = 0; n < CLIENTS; n++) {
      client_t *cl = &svs.clients[n];
      while (cl->netchan.unsentFragments) SV_Netchan_TransmitNextFragment(cl);
      const clientSnapshot_t *f = &cl->frames[(cl->netchan.outgoingSequence - 1) & PACKET_MASK];
      bytes += f->messageSize;
      listed += f->num_entities;
      snapshots++;
    }
    state.ResumeTiming();
  }
  state.counters["bytes_per_snapshot"] = bytes / snapshots;
  state.counters["entities_per_snapshot"] = listed / snapshots;
  state.counters["snapshots"] = benchmark::Counter(snapshots, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SendClientMessages)->Unit(benchmark::kMicrosecond);

// Reference: the entity choice of the same 64 snapshots in one send round,
// without writing them.
void BM_BuildSnapshotsOnly(benchmark::State &state) {
  Boot();
  for (auto _ : state) {
    SV_BeginSnapshotRound();
    for (int n = 0; n < CLIENTS; n++) SV_BuildClientSnapshot(&svs.clients[n]);
    SV_EndSnapshotRound();
  }
}
BENCHMARK(BM_BuildSnapshotsOnly)->Unit(benchmark::kMicrosecond);

// Reference for the entity choice: the least it must do. For each of the 64
// clients, the visibility row of its view cluster, then every entity's first
// cluster tested in it.
void BM_ReferenceClusterBits(benchmark::State &state) {
  Boot();
  for (auto _ : state) {
    int seen = 0;
    for (int n = 0; n < CLIENTS; n++) {
      vector3_t org;
      Vec3_Copy(players[n].origin, org);
      org[2] += players[n].viewheight;
      const byte *pvs = CM_ClusterPVS(CM_LeafCluster(CM_PointLeafnum(org)));
      for (int e = 0; e < ENTITIES; e++) {
        const svEntity_t &sve = sv.svEntities[e];
        const int c = sve.clusternums[0];
        if (sve.numClusters && (pvs[c >> 3] & (1 << (c & 7)))) seen++;
      }
    }
    benchmark::DoNotOptimize(seen);
  }
}
BENCHMARK(BM_ReferenceClusterBits)->Unit(benchmark::kMicrosecond);

// One getchallenge packet per iteration, each from a new (spoofed)
// loopback address.
void RunChallengeRequests(benchmark::State &state) {
  static byte data[64];
  const char text[] = "\xff\xff\xff\xffgetchallenge";
  uint32_t sender = 0;
  for (auto _ : state) {
    msg_t msg;
    MSG_InitOOB(&msg, data, sizeof(data));
    std::memcpy(data, text, sizeof(text) - 1);
    msg.cursize = sizeof(text) - 1;
    netadr_t from = {};
    from.type = NA_IP;
    from.ip[0] = 127;
    from.ip[1] = static_cast<byte>(sender >> 16);
    from.ip[2] = static_cast<byte>(sender >> 8);
    from.ip[3] = static_cast<byte>(sender);
    from.port = static_cast<uint16_t>(sender * 7919);
    sender++;
    SV_OutOfBandPacket(from, &msg);
  }
}

// getchallenge packets from ever new (spoofed) loopback addresses: each one
// takes the oldest of the 1024 challenge slots and a fresh random number.
void BM_GetChallengeFlood(benchmark::State &state) {
  Boot();
  RunChallengeRequests(state);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetChallengeFlood);

// A clock that moves 10 ms at every reading: no request is over a limit.
int benchClock;
engineEvent_t BenchClockSource() {
  engineEvent_t ev = {};
  ev.type = EVT_NONE;
  ev.time = benchClock += 10;
  return ev;
}

// getchallenge requests that are all answered: the rate limits, the table
// scan, the challenge value and the reply.
void BM_GetChallengeAnswered(benchmark::State &state) {
  Boot();
  Com_SetEventSource(BenchClockSource);
  RunChallengeRequests(state);
  Com_SetEventSource(nullptr);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetChallengeAnswered);

// Reference: one draw from the system's random source.
void BM_RandomDeviceDraw(benchmark::State &state) {
  static std::random_device source;
  for (auto _ : state) benchmark::DoNotOptimize(source());
}
BENCHMARK(BM_RandomDeviceDraw);

}  // namespace
