// Huffman coding throughput on two realistic payloads, with zlib on the same
// bytes as the reference:
//   gamestate - the byte image of a game state (config strings and 64
//               baselines as row/value pairs),
//   snapshot  - the byte image of a snapshot (header, player state and 64
//               changed entities as row/value pairs).
// Static coder: the bytes written and read through a bit-stream message.
// Adaptive coder: Huff_Compress / Huff_Decompress of the whole buffer.
#include "core/huffman.h"
#include "core/msg.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Copies the bytes written so far out of the builder's static buffer, so the payload owns its data
// and stays valid when that buffer is written again.
std::vector<byte> Finish(const msg_t &m, const byte *storage) {
  return std::vector<byte>(storage, storage + m.cursize);
}

// Reads each field as a raw 32-bit word at its table offset, whatever its type, so a float goes
// out as its bit pattern: 24.0f is written as 0x41C00000. Zero words are skipped, and each
// remaining one becomes a one-byte row index and a four-byte value. The closing 0xFF ends the
// list, so a table must stay short enough that no row index reaches 255.
void WriteNonZeroFields(msg_t *m, const void *rec, const netField_t *fields, int count) {
  for (int i = 0; i < count; i++) {
    int32_t w;
    // memcpy reads float and integer fields alike without breaking the aliasing rules that a cast
    // to int32_t pointer would.
    memcpy(&w, static_cast<const byte *>(rec) + fields[i].offset, 4);
    if (w) {
      MSG_WriteByte(m, i);
      MSG_WriteLong(m, w);
    }
  }
  MSG_WriteByte(m, 0xFF);
}

// The draws are taken in a fixed order from the caller's generator, so one seed gives one set of
// entities. Adding, removing or reordering a draw changes the later entities too, and with them
// the payload bytes and the sizes in the labels.
entityState_t SampleEntity(std::mt19937 &rng, int number) {
  entityState_t e = {};
  e.number = number;
  e.eType = static_cast<int>(rng() % 12);
  e.pos.trType = 1;
  e.pos.trTime = 120000 + static_cast<int>(rng() % 50);
  // The remainder is unsigned, so it is cast to int before the subtraction: a draw of 500 gives
  // -1500, where unsigned arithmetic would wrap to a huge value. The result lies in -2000..1999.
  e.pos.trBase[0] = static_cast<float>(static_cast<int>(rng() % 4000) - 2000);
  e.pos.trBase[1] = static_cast<float>(static_cast<int>(rng() % 4000) - 2000);
  e.pos.trBase[2] = static_cast<float>(rng() % 300) + 0.125f;
  e.apos.trBase[1] = static_cast<float>(rng() % 360);
  e.origin[0] = e.pos.trBase[0];
  e.origin[1] = e.pos.trBase[1];
  e.origin[2] = e.pos.trBase[2];
  e.modelindex = static_cast<int>(rng() % 200);
  // An odd draw gives the value and an even one gives zero, so for the even draws
  // WriteNonZeroFields leaves the row out and record lengths vary.
  e.solid = rng() % 2 ? 0x202010 : 0;
  e.groundEntityNum = 1023;
  e.teamNum = static_cast<int>(rng() % 3);
  return e;
}

// Builds the image in stream order: a short header, 120 indexed strings, 64 baselines and a
// trailer. Everything in it is computed from constants and a fixed seed, so repeated runs compress
// the same bytes.
std::vector<byte> GameStateImage() {
  // Static to keep a buffer of MAX_MSGLEN bytes off the stack. The caller gets a copy through
  // Finish, not a view of it.
  static byte storage[MAX_MSGLEN];
  msg_t m;
  MSG_InitOOB(&m, storage, sizeof(storage));
  MSG_WriteByte(&m, 2);
  MSG_WriteLong(&m, 17);
  char cs[1024];
  MSG_WriteByte(&m, 3);
  MSG_WriteShort(&m, 0);
  MSG_WriteBigString(&m,
                     "\\sv_hostname\\A Local Server\\g_gametype\\5\\mapname\\qz_room\\protocol\\84"
                     "\\sv_maxclients\\20\\sv_privateClients\\0\\g_friendlyFire\\1\\timelimit\\30");
  for (int i = 1; i < 120; i++) {
    // Strings 1-59 are model paths, 60-99 sound paths and 100-119 player strings, so the coders
    // see long shared prefixes with small differences. For i = 5 the second number is 5 * 7 % 31 =
    // 4, giving models/mapobjects/prop_05/prop_04.md3.
    if (i < 60) {
      snprintf(cs, sizeof(cs), "models/mapobjects/prop_%02d/prop_%02d.md3", i, i * 7 % 31);
    } else if (i < 100) {
      snprintf(cs, sizeof(cs), "sound/world/ambient_%d.wav", i);
    } else {
      snprintf(cs, sizeof(cs), "\\n\\Player%d\\t\\%d\\c\\%d\\r\\%d\\m\\0000000\\s\\0\\dn\\\\dr\\0", i,
               i % 3, i % 6, i % 4);
    }
    MSG_WriteByte(&m, 3);
    MSG_WriteShort(&m, i);
    MSG_WriteBigString(&m, cs);
  }
  std::mt19937 rng(1);
  for (int i = 0; i < 64; i++) {
    entityState_t e = SampleEntity(rng, i + 64);
    MSG_WriteByte(&m, 4);
    MSG_WriteShort(&m, e.number);
    WriteNonZeroFields(&m, &e, entityStateFields, MAX_ENTITYSTATE_FIELDS);
  }
  MSG_WriteByte(&m, 8);
  MSG_WriteLong(&m, 3);
  MSG_WriteLong(&m, 0x1badcafe);
  return Finish(m, storage);
}

// Writes the header, the player's nonzero fields and then 64 entities, each as its number followed
// by its nonzero fields. The seed differs from the game state's, so the two payloads do not share
// entity values.
std::vector<byte> SnapshotImage() {
  static byte storage[MAX_MSGLEN];
  msg_t m;
  MSG_InitOOB(&m, storage, sizeof(storage));
  MSG_WriteByte(&m, 7);
  MSG_WriteLong(&m, 123450);
  MSG_WriteByte(&m, 1);
  MSG_WriteByte(&m, 0);
  MSG_WriteByte(&m, 4);
  MSG_WriteLong(&m, 0x0000000F);
  playerState_t ps = {};
  ps.commandTime = 123440;
  ps.origin[0] = 512.25f;
  ps.origin[1] = -80.0f;
  ps.origin[2] = 24.0f;
  ps.velocity[0] = 310.5f;
  ps.viewangles[1] = 87.890625f;
  ps.weapon = 3;
  ps.viewheight = 40;
  ps.stats[0] = 100;
  ps.ammo[3] = 30;
  WriteNonZeroFields(&m, &ps, playerStateFields, MAX_PLAYERSTATE_FIELDS);
  std::mt19937 rng(2);
  for (int i = 0; i < 64; i++) {
    // Numbers rise in steps of three, from 0 to 189.
    entityState_t e = SampleEntity(rng, i * 3);
    // These fields are cleared after SampleEntity has made its draws, so the random sequence is
    // undisturbed while their rows drop out. That makes the records shorter than full baselines.
    e.pos.trTime = 0;
    e.modelindex = 0;
    e.solid = 0;
    MSG_WriteShort(&m, e.number);
    WriteNonZeroFields(&m, &e, entityStateFields, MAX_ENTITYSTATE_FIELDS);
  }
  // Stands where the next entity number would be and so closes the list.
  MSG_WriteShort(&m, ENTNUM_NONE);
  return Finish(m, storage);
}

// Both images are built on the first call, whichever is asked for, and live until the program
// ends, so the returned reference stays valid. The benchmarks call this before their timed loops,
// which keeps the building out of the results.
const std::vector<byte> &Payload(int which) {
  static std::vector<byte> game = GameStateImage();
  static std::vector<byte> snap = SnapshotImage();
  return which ? snap : game;
}

// Must choose in the same way as Payload, or the labels would name the wrong data.
const char *PayloadName(int which) {
  return which ? "snapshot" : "gamestate";
}

// ------------------------------------------------------------ static coder

void BM_MsgHuffmanWrite(benchmark::State &state) {
  const std::vector<byte> &in = Payload(static_cast<int>(state.range(0)));
  // Twice the largest message leaves room for input that grows, since a Huffman code may give rare
  // bytes more than eight bits.
  static byte out[MAX_MSGLEN * 2];
  msg_t m;
  for (auto _ : state) {
    // Starting the message again in each pass keeps the output from piling up in the buffer, so
    // each pass codes the same bytes to the same size.
    MSG_Init(&m, out, sizeof(out));
    MSG_WriteData(&m, in.data(), static_cast<int>(in.size()));
    benchmark::DoNotOptimize(m.cursize);
  }
  state.SetLabel(std::string(PayloadName(static_cast<int>(state.range(0)))) + " " +
                 std::to_string(in.size()) + " -> " + std::to_string(m.cursize) + " bytes");
  // Throughput counts the uncompressed bytes, here and in the decoders, so that the rates of the
  // different coders can be compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

// Codes the payload once outside the timing, then decodes that same message over and over.
void BM_MsgHuffmanRead(benchmark::State &state) {
  const std::vector<byte> &in = Payload(static_cast<int>(state.range(0)));
  static byte coded[MAX_MSGLEN * 2];
  msg_t m;
  MSG_Init(&m, coded, sizeof(coded));
  MSG_WriteData(&m, in.data(), static_cast<int>(in.size()));
  std::vector<byte> back(in.size());
  for (auto _ : state) {
    // The read position is held in both the byte count and the bit position; resetting only one
    // would start the next pass at the wrong place.
    m.readcount = 0;
    m.bit = 0;
    MSG_ReadData(&m, back.data(), static_cast<int>(back.size()));
    benchmark::DoNotOptimize(back.data());
  }
  // Checked once after the loop, on the last pass's output, so the comparison costs no measured
  // time.
  if (back != in) state.SkipWithError("static coder round trip differs");
  state.SetLabel(PayloadName(static_cast<int>(state.range(0))));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

// ------------------------------------------------------------ adaptive coder

void BM_HuffCompress(benchmark::State &state) {
  const std::vector<byte> &in = Payload(static_cast<int>(state.range(0)));
  static byte work[HUFF_OUT_BYTES];
  msg_t m;
  for (auto _ : state) {
    // Huff_Compress replaces the message with its coded form in the same buffer, so the plain
    // bytes must be put back before each pass. This copy is part of the measured time.
    memcpy(work, in.data(), in.size());
    MSG_InitOOB(&m, work, sizeof(work));
    // Set after MSG_InitOOB, which starts the message empty; the bytes were copied in directly, so
    // the length has to be given by hand.
    m.cursize = static_cast<int>(in.size());
    Huff_Compress(&m, 0);
    benchmark::DoNotOptimize(m.cursize);
  }
  state.SetLabel(std::string(PayloadName(static_cast<int>(state.range(0)))) + " " +
                 std::to_string(in.size()) + " -> " + std::to_string(m.cursize) + " bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void BM_HuffDecompress(benchmark::State &state) {
  const std::vector<byte> &in = Payload(static_cast<int>(state.range(0)));
  static byte work[HUFF_OUT_BYTES];
  msg_t m;
  memcpy(work, in.data(), in.size());
  MSG_InitOOB(&m, work, sizeof(work));
  m.cursize = static_cast<int>(in.size());
  Huff_Compress(&m, 0);
  // Keeps the coded bytes apart from the work buffer, because decoding overwrites them there and
  // each pass needs them again.
  std::vector<byte> coded(work, work + m.cursize);
  for (auto _ : state) {
    memcpy(work, coded.data(), coded.size());
    MSG_InitOOB(&m, work, sizeof(work));
    m.cursize = static_cast<int>(coded.size());
    Huff_Decompress(&m, 0);
    benchmark::DoNotOptimize(m.cursize);
  }
  // The length is compared first, so memcmp runs only when the decoded size matches the payload's.
  if (m.cursize != static_cast<int>(in.size()) || memcmp(work, in.data(), in.size())) {
    state.SkipWithError("adaptive coder round trip differs");
  }
  state.SetLabel(PayloadName(static_cast<int>(state.range(0))));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

// ------------------------------------------------------------ zlib reference

void BM_ZlibCompress(benchmark::State &state) {
  const std::vector<byte> &in = Payload(static_cast<int>(state.range(0)));
  // compressBound gives zlib's worst-case size, so even incompressible input fits.
  std::vector<byte> out(compressBound(static_cast<uLong>(in.size())));
  uLongf len = 0;
  for (auto _ : state) {
    // zlib takes the capacity in len and returns the compressed size in it. Without this reset the
    // next pass would be offered only the previous result's size.
    len = static_cast<uLongf>(out.size());
    compress2(out.data(), &len, in.data(), static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(len);
  }
  state.SetLabel(std::string(PayloadName(static_cast<int>(state.range(0)))) + " " +
                 std::to_string(in.size()) + " -> " + std::to_string(len) + " bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void BM_ZlibUncompress(benchmark::State &state) {
  const std::vector<byte> &in = Payload(static_cast<int>(state.range(0)));
  std::vector<byte> coded(compressBound(static_cast<uLong>(in.size())));
  uLongf clen = static_cast<uLongf>(coded.size());
  compress2(coded.data(), &clen, in.data(), static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION);
  std::vector<byte> back(in.size());
  for (auto _ : state) {
    // Again capacity in, size out, so it is set afresh for each pass.
    uLongf len = static_cast<uLongf>(back.size());
    uncompress(back.data(), &len, coded.data(), clen);
    benchmark::DoNotOptimize(back.data());
  }
  state.SetLabel(PayloadName(static_cast<int>(state.range(0))));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

// Start-up cost of the message coders, built from scratch each time.
void BM_MsgInitHuffman(benchmark::State &state) {
  for (auto _ : state) {
    // Clearing the flag inside the loop makes each pass do the whole build. The last pass leaves
    // the coder built for later users.
    msgHuffmanBuilt = 0;
    MSG_InitHuffman();
  }
}

}  // namespace

// Argument 0 selects the game state and 1 the snapshot, as in Payload.
BENCHMARK(BM_MsgHuffmanWrite)->Arg(0)->Arg(1);
BENCHMARK(BM_MsgHuffmanRead)->Arg(0)->Arg(1);
BENCHMARK(BM_HuffCompress)->Arg(0)->Arg(1);
BENCHMARK(BM_HuffDecompress)->Arg(0)->Arg(1);
BENCHMARK(BM_ZlibCompress)->Arg(0)->Arg(1);
BENCHMARK(BM_ZlibUncompress)->Arg(0)->Arg(1);
BENCHMARK(BM_MsgInitHuffman)->Unit(benchmark::kMillisecond)->Iterations(Bench_Iterations(3));
