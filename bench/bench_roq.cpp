// RoQ frame decoding: a 512 x 512 film's frame of split blocks (4 x 4 and
// 2 x 2 cells, motion copies) and of whole 8 x 8 cells, beside memcpy of the
// same frame-buffer bytes as the reference.
#include "client/cl_cin_local.h"
#include "tools/roqwriter/roqwriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Measures how fast RoQ frames turn into pixels, with a plain memcpy of an equal byte count for
// scale. Each decode benchmark first builds its payload, then Decode resets the shared handle,
// loads one codebook and decodes that same payload over and over. Setup has to run before the
// first CIN_DecodeFrame, since it fills the handle and the tables.
cinHandle_t handle;

void Setup() {
  memset(&handle, 0, sizeof(handle));
  handle.xsize = handle.ysize = 512;
  handle.width = handle.height = 512;
  handle.bytesPerLine = 512 * 4;
  handle.bytesPerPixel = 4;
  handle.bufferDelta = 512 * 512 * 4;
  handle.framesDecoded = 1;
  CIN_BuildTables();
  CIN_BuildQuadLists(&handle);
  // 256 cells of six bytes, then 256 entries of four cell indexes: 1536 + 1024 = 2560 bytes. The
  // casts wrap, so entry 255 names cells 255, 0, 1 and 2 and no index leaves the book.
  std::string book;
  for (int i = 0; i < 256; i++) book += std::string{(char)i, (char)(i * 7), (char)(i * 13), (char)(255 - i), (char)i, (char)(i * 3)};
  for (int i = 0; i < 256; i++) book += std::string{(char)i, (char)(i + 1), (char)(i + 2), (char)(i + 3)};
  CIN_DecodeCodebook(reinterpret_cast<const byte *>(book.data()), (int)book.size(), 0);
}

std::string SplitFrame() {
  std::vector<RW_Block> blocks(64 * 64);
  for (size_t i = 0; i < blocks.size(); i++) {
    RW_Block &b = blocks[i];
    b.kind = RW_Block::SPLIT;
    b.sub[0].kind = RW_Sub::CELL4;
    b.sub[0].args[0] = (uint8_t)i;
    b.sub[1].kind = RW_Sub::CELLS2;
    for (int k = 0; k < 4; k++) b.sub[1].args[k] = (uint8_t)(i + k);
    b.sub[2].kind = RW_Sub::MOTION;
    b.sub[2].args[0] = 0x78;
    b.sub[3].kind = RW_Sub::CELL4;
    // The index wraps at a byte: block 100 gives 500, stored as 244.
    b.sub[3].args[0] = (uint8_t)(i * 5);
  }
  return RW_Film::FramePayload(blocks);
}

std::string CellFrame() {
  std::vector<RW_Block> blocks(64 * 64);
  for (size_t i = 0; i < blocks.size(); i++) {
    // Every third block, from 0 on, is a motion copy; block 257 is a cell with index 1.
    blocks[i].kind = i % 3 ? RW_Block::CELL8 : RW_Block::MOTION;
    blocks[i].arg = (uint8_t)(i % 3 ? i : 0x88);
  }
  return RW_Film::FramePayload(blocks);
}

void Decode(benchmark::State &state, const std::string &payload) {
  Setup();
  for (auto _ : state) {
    CIN_DecodeFrame(&handle, reinterpret_cast<const byte *>(payload.data()), (int)payload.size());
    handle.framesDecoded = 1 + (handle.framesDecoded & 1);  // alternate buffers, never the first frame
    benchmark::DoNotOptimize(handle.frame);
  }
  // Counts the 1048576 bytes of pixels per frame, not the payload, so the rate compares with
  // memcpy.
  state.SetBytesProcessed(state.iterations() * handle.bufferDelta);
  state.counters["payload_bytes"] = (double)payload.size();
}

void BM_RoqDecodeSplitFrame(benchmark::State &state) { Decode(state, SplitFrame()); }
void BM_RoqDecodeCellFrame(benchmark::State &state) { Decode(state, CellFrame()); }

void BM_MemcpyFrame(benchmark::State &state) {
  std::vector<byte> a(512 * 512 * 4, 1), b(512 * 512 * 4);
  for (auto _ : state) {
    memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)a.size());
}

}  // namespace

BENCHMARK(BM_RoqDecodeSplitFrame);
BENCHMARK(BM_RoqDecodeCellFrame);
BENCHMARK(BM_MemcpyFrame);
