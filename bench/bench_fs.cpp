// File system hot paths: opening files across many paks, reading one large
// entry, and listing a folder merged over paks. References: zlib inflating
// the same large entry from memory, and a plain loop over the same names.
#include "bench/bench_support.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/strings.h"
#include "tools/pk3writer/pk3writer.h"

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The first benchmark to run builds a temporary install of 50 small paks and one pak with a 32 MB
// entry, then starts the file system on it; the others reuse it through one static object, whose
// destructor removes the folder at exit. The paks must be on disk and the path cvars set before
// the file system starts. The large data is also kept in memory, plain and deflated, so that the
// zlib reference needs no file access.
enum { NUM_PAKS = 50, ENTRIES_PER_PAK = 1000, BIG_ENTRY = 32 << 20 };

void Quiet(const char *) {}

// The fixed seed gives the same bytes on each run. Every fourth byte takes 8 pseudo-random bits
// and the other three are one of 16 letters, 'a' to 'p', so four bytes carry about 20 bits out of
// 32 and the data deflates only in part.
std::string BigData() {
  std::string s(BIG_ENTRY, '\0');
  uint32_t x = 1;
  for (size_t i = 0; i < s.size(); i++) {
    x = x * 1664525u + 1013904223u;
    s[i] = (char)((i & 3) ? 'a' + (x >> 28) : (x >> 24));
  }
  return s;
}

struct World {
  std::string root;
  std::vector<std::string> names;  // every file in the paks
  std::string big, bigDeflated;

  World() {
    char pattern[] = "/tmp/vuma_fsbench_XXXXXX";
    root = mkdtemp(pattern);
    std::string game = root + "/qzmain";
    std::filesystem::create_directories(game);
    FILE *f = fopen((game + "/default.cfg").c_str(), "wb");
    fputs("// defaults\n", f);
    fclose(f);
    for (int p = 0; p < NUM_PAKS; p++) {
      std::vector<PW_Entry> entries;
      for (int e = 0; e < ENTRIES_PER_PAK; e++) {
        std::string name = "data/p" + std::to_string(p) + "/f" + std::to_string(e) + ".dat";
        entries.push_back({name, "contents of " + name, (e & 1) != 0});
        names.push_back(name);
      }
      PW_Write(game + "/pak" + std::to_string(p) + ".pk3", entries);
    }
    big = BigData();
    PW_Write(game + "/zbig.pk3", {{"big.bin", big, true}});
    bigDeflated = PW_Deflate(big);

    coretest::StartCore(64, 96);
    Cvar_ForceSet("fs_basepath", root.c_str());
    Cvar_ForceSet("fs_homepath", root.c_str());
    static char buf[8192];
    // Start-up output goes to Quiet, which drops it.
    Com_RedirectBegin(buf, sizeof(buf), Quiet);
    FS_InitFilesystem();
    Com_RedirectEnd();
  }
  ~World() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

World &TheWorld() {
  static World w;
  return w;
}

void BM_Open10000FilesAcross50Paks(benchmark::State &state) {
  World &w = TheWorld();
  std::vector<std::string> picks;
  // 7919 shares no factor with the 50000 names, so the 10000 picks all differ, and successive ones
  // land in different paks: indexes 0, 7919 and 15838 are in paks 0, 7 and 15.
  for (int i = 0; i < 10000; i++) picks.push_back(w.names[(size_t)(i * 7919) % w.names.size()]);
  for (auto _ : state) {
    for (const std::string &n : picks) {
      fileHandle_t f;
      int len = FS_FOpenFileRead(n.c_str(), &f, 0);
      benchmark::DoNotOptimize(len);
      FS_FCloseFile(f);
    }
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Open10000FilesAcross50Paks)->Unit(benchmark::kMillisecond);

void BM_Read32MBEntry(benchmark::State &state) {
  World &w = TheWorld();
  for (auto _ : state) {
    void *buf;
    int len = FS_ReadFile("big.bin", &buf);
    benchmark::DoNotOptimize(len);
    FS_FreeFile(buf);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)w.big.size());
}
BENCHMARK(BM_Read32MBEntry)->Unit(benchmark::kMillisecond);

// Reference: zlib inflating the same compressed bytes from memory.
void BM_Read32MBEntry_ZlibReference(benchmark::State &state) {
  World &w = TheWorld();
  std::vector<unsigned char> out(w.big.size());
  for (auto _ : state) {
    z_stream zs{};
    // Negative window bits select raw deflate data without a zlib header, the form zip entries
    // use.
    inflateInit2(&zs, -MAX_WBITS);
    zs.next_in = (Bytef *)w.bigDeflated.data();
    zs.avail_in = (uInt)w.bigDeflated.size();
    zs.next_out = out.data();
    zs.avail_out = (uInt)out.size();
    // The output buffer has room for the whole entry, so a single Z_FINISH call can complete it.
    inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)w.big.size());
}
BENCHMARK(BM_Read32MBEntry_ZlibReference)->Unit(benchmark::kMillisecond);

void BM_ListFolderAcrossPaks(benchmark::State &state) {
  TheWorld();
  for (auto _ : state) {
    int n = 0;
    // The names under data/p7 were all written to pak7, 1000 of them.
    char **list = FS_ListFiles("data/p7", ".dat", &n);
    benchmark::DoNotOptimize(n);
    FS_FreeFileList(list);
  }
}
BENCHMARK(BM_ListFolderAcrossPaks)->Unit(benchmark::kMillisecond);

}  // namespace
