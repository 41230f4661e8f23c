// Delta coding cost: entity deltas per entity (a 64-entity snapshot against
// the previous one) and a whole player state, written and read. References
// in the same run: memcpy of the same records and zlib on their raw bytes.
#include "core/msg.h"

#include "core/huffman.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

const int kEntities = 64;

// The vectors run in parallel: from[i] and to[i] are the same entity in the earlier and the later
// snapshot.
struct Snapshot {
  std::vector<entityState_t> from, to;
};

// Moving entities: positions, angles, animation and an event change; the
// rest stays as in the previous snapshot.
const Snapshot &Entities() {
  // The initializer runs once, on the first call, and the fixed seed gives the write, read and
  // reference benchmarks the same entities. Numbers go from 0 to 315 in steps of five.
  static Snapshot s = [] {
    MSG_InitHuffman();  // outside the timed loops
    Snapshot snap;
    std::mt19937 rng(3);
    for (int i = 0; i < kEntities; i++) {
      entityState_t e = {};
      e.number = i * 5;
      e.eType = static_cast<int>(rng() % 10);
      e.pos.trType = 2;
      e.pos.trTime = 200000;
      e.pos.trBase[0] = static_cast<float>(static_cast<int>(rng() % 4000) - 2000);
      e.pos.trBase[1] = static_cast<float>(static_cast<int>(rng() % 4000) - 2000);
      e.pos.trBase[2] = 24.0f;
      e.apos.trBase[1] = static_cast<float>(rng() % 360);
      e.modelindex = static_cast<int>(rng() % 100);
      e.solid = 0x202010;
      e.groundEntityNum = 1022;
      e.legsAnim = 12;
      e.torsoAnim = 40;
      // Starting from a copy means that only the assignments below can make the two records
      // differ; these are what the delta has to carry.
      entityState_t n = e;
      n.pos.trTime = 200050;
      // The base x is whole, so adding 3.5 leaves a fraction, while y stays whole: (100, 100)
      // becomes (103.5, 98).
      n.pos.trBase[0] += 3.5f;
      n.pos.trBase[1] -= 2.0f;
      n.pos.trDelta[0] = 70.0f;
      n.pos.trDelta[1] = -40.0f;
      n.apos.trBase[1] += 1.40625f;
      // Flips one bit in 16 of the 64 entities, turning 12 into 524, so the animation field
      // changes while its low bits stay the same.
      if (i % 4 == 0) n.legsAnim ^= 0x200;
      // Eight entities also carry an event, and they are among those whose animation changed. The
      // extra draw depends on i alone, so the random sequence is still the same in each run.
      if (i % 8 == 0) {
        n.event = 5;
        n.eventParm = static_cast<int>(rng() % 200);
        n.eventSequence++;
      }
      snap.from.push_back(e);
      snap.to.push_back(n);
    }
    return snap;
  }();
  return s;
}

struct Players {
  playerState_t from, to;
};

// Builds two states 50 time units apart, once. The later one is a copy of the earlier with some
// fields changed, so everything not assigned to b below is equal in both.
const Players &PlayerStates() {
  static Players p = [] {
    MSG_InitHuffman();
    Players ps = {};
    playerState_t &a = ps.from;
    a.commandTime = 199950;
    a.pm_type = 0;
    a.origin[0] = 120.0f;
    a.origin[1] = -640.5f;
    a.origin[2] = 24.125f;
    a.gravity = 800;
    a.speed = 320;
    a.weapon = 3;
    a.viewheight = 40;
    a.mins[0] = a.mins[1] = -18.0f;
    a.mins[2] = -24.0f;
    a.maxs[0] = a.maxs[1] = 18.0f;
    a.maxs[2] = 48.0f;
    a.runSpeedScale = 0.8f;
    a.sprintSpeedScale = 1.1f;
    a.crouchSpeedScale = 0.25f;
    // Fills the sixteen entries with 0, 3, 6 and so on up to 45. Of these only stats[0] differs in
    // the later state, going from 0 to 95.
    for (int i = 0; i < 16; i++) a.stats[i] = i * 3;
    a.ammo[3] = 90;
    a.ammoclip[3] = 30;
    playerState_t b = a;
    b.commandTime = 200000;
    // 127.3 has no exact binary form, so the reader must return the very same float bits for the
    // byte comparison in BM_ReadDeltaPlayerstate to hold.
    b.origin[0] = 127.3f;
    b.origin[1] = -638.0f;
    b.velocity[0] = 300.25f;
    b.velocity[1] = 40.0f;
    b.viewangles[0] = 3.515625f;
    b.viewangles[1] = 87.890625f;
    b.bobCycle = 17;
    b.legsTimer = 120;
    b.weaponTime = 80;
    b.stats[0] = 95;
    b.ammoclip[3] = 29;
    ps.to = b;
    return ps;
  }();
  return p;
}

// ------------------------------------------------------------ entities

void BM_WriteDeltaEntity(benchmark::State &state) {
  const Snapshot &s = Entities();
  static byte buf[MAX_MSGLEN];
  msg_t m;
  for (auto _ : state) {
    // Each pass starts an empty message, so cursize after the loop is the size of one snapshot's
    // deltas, not a running total.
    MSG_Init(&m, buf, sizeof(buf));
    for (int i = 0; i < kEntities; i++) MSG_WriteDeltaEntity(&m, &s.from[i], &s.to[i], 0);
    benchmark::DoNotOptimize(m.cursize);
  }
  state.SetLabel(std::to_string(m.cursize) + " bytes for " + std::to_string(kEntities) + " entities");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntities);
}

// Encodes the snapshot once, then decodes it repeatedly against the same from records. A delta
// makes sense only beside the base it was written from, so both calls must use the same index.
void BM_ReadDeltaEntity(benchmark::State &state) {
  const Snapshot &s = Entities();
  static byte buf[MAX_MSGLEN];
  msg_t m;
  MSG_Init(&m, buf, sizeof(buf));
  for (int i = 0; i < kEntities; i++) MSG_WriteDeltaEntity(&m, &s.from[i], &s.to[i], 0);
  std::vector<entityState_t> out(kEntities);
  for (auto _ : state) {
    // Rewinds both parts of the read position to the start of the message.
    m.readcount = 0;
    m.bit = 0;
    for (int i = 0; i < kEntities; i++) {
      // The number comes first in each entity's delta and is passed to the reader, so it has to be
      // taken from the stream before the call. The entities must be read in the order written,
      // because nothing here marks where each one begins.
      int number = MSG_ReadBits(&m, ENTNUM_BITS);
      MSG_ReadDeltaEntity(&m, &s.from[i], &out[i], number);
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Compares whole structures, so unchanged fields must also have been carried over from the base
  // records. Only the last pass is checked, outside the timing.
  if (memcmp(out.data(), s.to.data(), sizeof(entityState_t) * kEntities)) {
    state.SkipWithError("entity round trip differs");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntities);
}

void BM_MemcpyEntities(benchmark::State &state) {
  const Snapshot &s = Entities();
  std::vector<entityState_t> out(kEntities);
  for (auto _ : state) {
    memcpy(out.data(), s.to.data(), sizeof(entityState_t) * kEntities);
    benchmark::DoNotOptimize(out.data());
    // Makes the compiler treat the copied memory as used, so that it cannot drop or merge the
    // copies.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntities);
}

// Compresses the complete later records without the earlier ones, so its size shows what general
// compression reaches with no delta base.
void BM_ZlibEntities(benchmark::State &state) {
  const Snapshot &s = Entities();
  const uLong size = sizeof(entityState_t) * kEntities;
  std::vector<byte> out(compressBound(size));
  uLongf len = 0;
  for (auto _ : state) {
    // Restores the capacity, which compress2 replaced with the compressed size in the previous
    // pass.
    len = static_cast<uLongf>(out.size());
    compress2(out.data(), &len, reinterpret_cast<const Bytef *>(s.to.data()), size, Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(len);
  }
  state.SetLabel(std::to_string(len) + " bytes for " + std::to_string(kEntities) + " entities");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntities);
}

// ------------------------------------------------------------ player state

void BM_WriteDeltaPlayerstate(benchmark::State &state) {
  const Players &p = PlayerStates();
  static byte buf[MAX_MSGLEN];
  msg_t m;
  // Argument 0 gives a null base, labelled "full", and argument 1 encodes against the earlier
  // state.
  const playerState_t *from = state.range(0) ? &p.from : nullptr;
  for (auto _ : state) {
    MSG_Init(&m, buf, sizeof(buf));
    MSG_WriteDeltaPlayerstate(&m, from, &p.to);
    benchmark::DoNotOptimize(m.cursize);
  }
  state.SetLabel(std::string(from ? "delta " : "full ") + std::to_string(m.cursize) + " bytes");
}

void BM_ReadDeltaPlayerstate(benchmark::State &state) {
  const Players &p = PlayerStates();
  static byte buf[MAX_MSGLEN];
  msg_t m;
  // Chosen by the same rule as in the writer, because the message can be decoded only against the
  // base it was written with.
  const playerState_t *from = state.range(0) ? &p.from : nullptr;
  MSG_Init(&m, buf, sizeof(buf));
  MSG_WriteDeltaPlayerstate(&m, from, &p.to);
  // Not cleared beforehand, so the comparison at the end relies on the reader filling the entire
  // structure, including the fields that did not change.
  playerState_t out;
  for (auto _ : state) {
    m.readcount = 0;
    m.bit = 0;
    MSG_ReadDeltaPlayerstate(&m, from, &out);
    benchmark::DoNotOptimize(&out);
  }
  if (memcmp(&out, &p.to, sizeof(out))) state.SkipWithError("player state round trip differs");
  state.SetLabel(from ? "delta" : "full");
}

// Only the later state is compressed, so the size is best read beside that of the "full" case.
void BM_ZlibPlayerstate(benchmark::State &state) {
  const Players &p = PlayerStates();
  std::vector<byte> out(compressBound(sizeof(playerState_t)));
  uLongf len = 0;
  for (auto _ : state) {
    len = static_cast<uLongf>(out.size());
    compress2(out.data(), &len, reinterpret_cast<const Bytef *>(&p.to), sizeof(playerState_t),
              Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(len);
  }
  state.SetLabel(std::to_string(len) + " bytes");
}

}  // namespace

BENCHMARK(BM_WriteDeltaEntity);
BENCHMARK(BM_ReadDeltaEntity);
BENCHMARK(BM_MemcpyEntities);
BENCHMARK(BM_ZlibEntities);
BENCHMARK(BM_WriteDeltaPlayerstate)->Arg(0)->Arg(1);
BENCHMARK(BM_ReadDeltaPlayerstate)->Arg(0)->Arg(1);
BENCHMARK(BM_ZlibPlayerstate);
