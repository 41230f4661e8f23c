// Image decoding and pixel work on 1024 x 1024 images:
//   decode    - TGA (run-length) and PCX files written by ImageMagick, and a
//               baseline JPEG through our reader, with libjpeg-turbo's own
//               decode of the same JPEG to RGBA as the reference;
//   resample  - ResampleTexture of 1024x1024 to 512x512;
//   mips      - the whole mip chain by simple and filtered halving, with a
//               memcpy of the image as the reference.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/common.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"

namespace {

enum { SIZE = 1024 };

void BenchPrint(int, const char *, ...) {}
void BenchError(int, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vfprintf(stderr, fmt, args);
  va_end(args);
  std::abort();
}
void *BenchMalloc(int size) { return Z_TagMalloc(size, MEMTAG_RENDERER); }

// The renderer's services the image code uses, and its one cvar.
void StartImageServices() {
  static bool started;
  if (started) return;
  started = true;
  coretest::StartCore(96, 64);
  ri.Printf = BenchPrint;
  ri.Error = BenchError;
  ri.Malloc = BenchMalloc;
  ri.Free = Z_Free;
  ri.HunkAllocTemp = Hunk_AllocateTempMemory;
  ri.HunkFreeTemp = Hunk_FreeTempMemory;
  r_simpleMipMaps = Cvar_Get("r_simpleMipMaps", "1", 0);
}

// A texture-like picture: flat tiles with a few gradients (runs for RLE).
std::vector<byte> Picture() {
  std::vector<byte> px((size_t)SIZE * SIZE * 4);
  for (int y = 0; y < SIZE; y++) {
    for (int x = 0; x < SIZE; x++) {
      byte *p = &px[((size_t)y * SIZE + x) * 4];
      const int tile = (x / 32 + y / 32) & 3;
      p[0] = (byte)(tile * 60 + (tile == 3 ? x & 63 : 0));
      p[1] = (byte)(tile * 40 + (y / 32) * 4);
      p[2] = (byte)(255 - tile * 50);
      p[3] = 255;
    }
  }
  return px;
}

// The picture as a file of the given ImageMagick format and options.
std::string PictureFile(const std::string &options, const std::string &format) {
  char dir[] = "/tmp/bench_images_XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  const std::string raw = std::string(dir) + "/p.rgba", out = std::string(dir) + "/p.out";
  const std::vector<byte> px = Picture();
  FILE *f = fopen(raw.c_str(), "wb");
  fwrite(px.data(), 1, px.size(), f);
  fclose(f);
  const std::string cmd = "/usr/bin/convert -size 1024x1024 -depth 8 rgba:" + raw + " " + options +
                          " " + format + ":" + out;
  if (std::system(cmd.c_str()) != 0) std::abort();
  std::string bytes;
  f = fopen(out.c_str(), "rb");
  char chunk[65536];
  for (size_t n; (n = fread(chunk, 1, sizeof(chunk), f)) > 0;) bytes.append(chunk, n);
  fclose(f);
  std::remove(raw.c_str());
  std::remove(out.c_str());
  rmdir(dir);
  return bytes;
}

using decoder_t = void (*)(const char *, const byte *, int, byte **, int *, int *);

void Decode(benchmark::State &state, decoder_t decode, const std::string &file) {
  StartImageServices();
  for (auto _ : state) {
    byte *pic = nullptr;
    int w = 0, h = 0;
    decode("bench", reinterpret_cast<const byte *>(file.data()), (int)file.size(), &pic, &w, &h);
    if (!pic || w != SIZE) state.SkipWithError("no image");
    benchmark::DoNotOptimize(pic);
  }
  state.SetBytesProcessed(state.iterations() * SIZE * SIZE * 4);
  state.counters["file_bytes"] = (double)file.size();
}

void BM_DecodeTgaRle(benchmark::State &state) {
  static const std::string file = PictureFile("-alpha off -compress RLE", "TGA");
  Decode(state, R_DecodeTGA, file);
}
BENCHMARK(BM_DecodeTgaRle);

void BM_DecodePcx(benchmark::State &state) {
  static const std::string file = PictureFile("-alpha off -type Palette", "PCX");
  Decode(state, R_DecodePCX, file);
}
BENCHMARK(BM_DecodePcx);

const std::string &JpegFile() {
  static const std::string file = PictureFile("-alpha off -quality 90", "JPG");
  return file;
}

void BM_DecodeJpeg(benchmark::State &state) { Decode(state, R_DecodeJPG, JpegFile()); }
BENCHMARK(BM_DecodeJpeg);

// Reference: libjpeg-turbo straight to RGBA.
void BM_DecodeJpegLibjpegTurbo(benchmark::State &state) {
  const std::string &file = JpegFile();
  std::vector<byte> out((size_t)SIZE * SIZE * 4);
  for (auto _ : state) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(file.data()), file.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = &out[(size_t)info.output_scanline * SIZE * 4];
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * SIZE * SIZE * 4);
}
BENCHMARK(BM_DecodeJpegLibjpegTurbo);

void BM_Resample(benchmark::State &state) {
  StartImageServices();
  const std::vector<byte> in = Picture();
  std::vector<byte> out((size_t)SIZE * SIZE);
  for (auto _ : state) {
    ResampleTexture(in.data(), SIZE, SIZE, out.data(), SIZE / 2, SIZE / 2);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * SIZE * SIZE * 4);
}
BENCHMARK(BM_Resample);

// The mip chain down to 1 x 1; argument 1 selects the filtered halving.
void BM_MipChain(benchmark::State &state) {
  StartImageServices();
  Cvar_ForceSet("r_simpleMipMaps", state.range(0) ? "0" : "1");
  const std::vector<byte> source = Picture();
  std::vector<byte> work(source.size());
  for (auto _ : state) {
    memcpy(work.data(), source.data(), source.size());
    for (int w = SIZE, h = SIZE; w > 1 || h > 1; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
      R_HalveImage(work.data(), w, h);
    }
    benchmark::DoNotOptimize(work.data());
  }
  state.SetBytesProcessed(state.iterations() * SIZE * SIZE * 4);
}
BENCHMARK(BM_MipChain)->Arg(0)->Arg(1);

// Reference: copying the image once.
void BM_MipChainMemcpy(benchmark::State &state) {
  const std::vector<byte> source = Picture();
  std::vector<byte> work(source.size());
  for (auto _ : state) {
    memcpy(work.data(), source.data(), source.size());
    benchmark::DoNotOptimize(work.data());
  }
  state.SetBytesProcessed(state.iterations() * SIZE * SIZE * 4);
}
BENCHMARK(BM_MipChainMemcpy);

}  // namespace
