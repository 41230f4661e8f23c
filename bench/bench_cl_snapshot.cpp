// The client parsing a snapshot of 512 entities (the most one carries): a
// full one coded against the baselines, and one coded against the previous
// snapshot with every entity moved; reading the same message's bytes alone
// as the reference (the bit stream's share of the cost).
#include "bench_client.h"

#include "core/msg.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

enum { ENTITIES = 512, FIRST_ENTITY = 64 };

struct Message {
  std::vector<byte> data = std::vector<byte>(MAX_MSGLEN);
  msg_t msg;
  Message() {
    MSG_Init(&msg, data.data(), MAX_MSGLEN);
    MSG_Bitstream(&msg);
  }
};

entityState_t Entity(int i, int frame) {
  entityState_t e;
  std::memset(&e, 0, sizeof(e));
  e.number = FIRST_ENTITY + i;
  e.eType = 2;
  e.pos.trType = 1;
  e.pos.trBase[0] = static_cast<float>(i * 24 + frame * 3);
  e.pos.trBase[1] = static_cast<float>((i % 17) * 40 + frame);
  e.pos.trBase[2] = 24;
  e.apos.trBase[1] = static_cast<float>((i * 7 + frame) % 360);
  e.modelindex = 1 + i % 5;
  e.frame = frame;
  return e;
}

// A snapshot message at server time t: against the baselines (deltaNum 0),
// or against the message deltaNum back with frame - 1's entities.
void WriteSnapshot(msg_t *m, int t, int deltaNum, int frame) {
  MSG_WriteLong(m, 0);  // reliable acknowledge
  MSG_WriteByte(m, svc_snapshot);
  MSG_WriteLong(m, t);
  MSG_WriteByte(m, deltaNum);
  MSG_WriteByte(m, 0);
  MSG_WriteByte(m, 4);
  for (int i = 0; i < 4; i++) MSG_WriteByte(m, 0xff);
  playerState_t old = {}, ps = {};
  ps.commandTime = t;
  ps.origin[0] = static_cast<float>(frame);
  MSG_WriteDeltaPlayerstate(m, deltaNum ? &old : nullptr, &ps);
  entityState_t base;
  std::memset(&base, 0, sizeof(base));
  for (int i = 0; i < ENTITIES; i++) {
    entityState_t from = deltaNum ? Entity(i, frame - 1) : base;
    from.number = FIRST_ENTITY + i;
    const entityState_t to = Entity(i, frame);
    MSG_WriteDeltaEntity(m, &from, &to, 1);
  }
  MSG_WriteBits(m, ENTNUM_NONE, GENTITYNUM_BITS);
  MSG_WriteByte(m, svc_EOF);
}

void Parse(Message &m, int messageNum) {
  clc.serverMessageSequence = messageNum;
  MSG_BeginReadingOOB(&m.msg);
  m.msg.oob = 0;
  CL_ParseServerMessage(&m.msg);
}

struct Fixture {
  Message full, delta;
  int parseEntitiesAfterFull = 0;
  Fixture() {
    Bench_InitClient();
    WriteSnapshot(&full.msg, 1000, 0, 0);
    WriteSnapshot(&delta.msg, 1050, 1, 1);
    Parse(full, 1);
    parseEntitiesAfterFull = cl.parseEntitiesNum;
  }
};

Fixture &F() {
  static Fixture f;
  return f;
}

void BM_ParseFullSnapshot(benchmark::State &state) {
  Fixture &f = F();
  for (auto _ : state) {
    cl.parseEntitiesNum = 0;
    Parse(f.full, 1);
    benchmark::DoNotOptimize(cl.snap.numEntities);
  }
  if (cl.snap.numEntities != ENTITIES) state.SkipWithError("snapshot lost entities");
  state.counters["bytes"] = f.full.msg.cursize;
  state.SetItemsProcessed(state.iterations() * ENTITIES);
}
BENCHMARK(BM_ParseFullSnapshot);

void BM_ParseDeltaSnapshot(benchmark::State &state) {
  Fixture &f = F();
  cl.parseEntitiesNum = 0;
  Parse(f.full, 1);
  for (auto _ : state) {
    cl.parseEntitiesNum = f.parseEntitiesAfterFull;
    Parse(f.delta, 2);
    benchmark::DoNotOptimize(cl.snap.numEntities);
  }
  if (!cl.snap.valid || cl.snap.numEntities != ENTITIES) state.SkipWithError("delta snapshot invalid");
  state.counters["bytes"] = f.delta.msg.cursize;
  state.SetItemsProcessed(state.iterations() * ENTITIES);
}
BENCHMARK(BM_ParseDeltaSnapshot);

// Reference: the bit stream of the delta message read as bytes.
void BM_ReadDeltaMessageBytes(benchmark::State &state) {
  Fixture &f = F();
  const int bytes = f.delta.msg.cursize;
  for (auto _ : state) {
    MSG_BeginReadingOOB(&f.delta.msg);
    f.delta.msg.oob = 0;
    int sum = 0;
    for (int i = 0; i < bytes; i++) sum += MSG_ReadByte(&f.delta.msg);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["bytes"] = bytes;
}
BENCHMARK(BM_ReadDeltaMessageBytes);

}  // namespace
