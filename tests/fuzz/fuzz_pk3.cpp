// libFuzzer target: hostile bytes as a pk3 archive, written to a temporary
// file, loaded as a pak by the file system and every entry read to its end.
// An empty corpus folder given on the command line is first seeded with
// archives from the pk3 writer.
#include "core/common.h"
#include "core/files.h"
#include "core/fs_local.h"
#include "core/pk3_archive.h"
#include "support/com_engine.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/pk3writer/pk3writer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

std::string tempPath;

void WriteSeeds(const std::string &dir) {
  std::string text(3000, 'x');
  for (size_t i = 0; i < text.size(); i++) text[i] = (char)('a' + (i * 7 + i / 13) % 26);
  std::vector<std::string> seeds = {
      PW_Build({{"a.cfg", "set a 1\n"}, {"scripts/b.shader", text, true}}),
      PW_Build({{"dir/", ""}, {"dir/empty.txt", ""}, {"maps/z.bsp", text.substr(0, 200), true}}),
      PW_Build({}),
  };
  for (size_t i = 0; i < seeds.size(); i++) {
    std::ofstream out(dir + "/seed" + std::to_string(i) + ".pk3", std::ios::binary);
    out << seeds[i];
  }
}

// The pak first in the search path for the time of one input: whole-file
// reads and a seek in the first few small entries.
void ReadThroughSearchPath(pack_t *pack) {
  searchpath_t front = {fs_searchpaths, pack, nullptr};
  fs_searchpaths = &front;
  fileHandle_t f = 0;
  try {
    for (int i = 0, done = 0; i < pack->numfiles && done < 8; i++) {
      const fileInPack_t &e = pack->buildBuffer[i];
      if (!e.name[0] || pack->archive->entries[(size_t)e.position].uncompressedSize > (1u << 20))
        continue;
      done++;
      void *buf = nullptr;
      if (FS_ReadFile(e.name, &buf) >= 0 && buf) FS_FreeFile(buf);
      if (FS_FOpenFileRead(e.name, &f, i & 1) < 0 || !f) {
        f = 0;
        continue;
      }
      char chunk[64];
      FS_Read(chunk, (int)sizeof(chunk), f);
      FS_Seek(f, i * 37 % 200, FS_SEEK_SET);
      FS_Read(chunk, 1 + i % (int)sizeof(chunk), f);
      FS_Seek(f, 0, FS_SEEK_SET);
      FS_FCloseFile(f);
      f = 0;
    }
  } catch (...) {
    if (f) FS_FCloseFile(f);
    fs_searchpaths = front.next;
    throw;
  }
  fs_searchpaths = front.next;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  comtest::StartEngine();
  tempPath = comtest::Install().Root() + "/fuzz.pk3";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // no burst of drop errors across inputs; the fake clock starts over
  // before it can overflow (one error after that counts once towards a burst)
  comtest::NextInput();
  FILE *f = fopen(tempPath.c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  try {
    comtest::CapturePrints([] {
      pack_t *pack = FS_LoadZipFile(tempPath.c_str(), "fuzz.pk3");
      if (!pack) return;
      // Freed however the input ends, so its file is closed again.
      std::unique_ptr<pack_t, void (*)(pack_t *)> packGuard(pack, FS_FreePak);
      static char buf[4099];
      for (int i = 0; i < pack->numfiles; i++) {
        FS_FindInPak(pack, pack->buildBuffer[i].name);
        std::unique_ptr<PakEntryReader, void (*)(PakEntryReader *)> r(pack->archive->OpenEntry(i),
                                                                      PakEntryReader_Destroy);
        if (!r) continue;
        // odd-sized reads; a bound keeps inflation bombs quick
        int step = 1 + i % 7, n;
        while (r->bytesRead < (1 << 22) && (n = r->Read(buf, step)) > 0) step = step * 5 % 4099 + 1;
      }
      ReadThroughSearchPath(pack);
    });
  } catch (const comError_t &) {
    // drop errors are a valid outcome for a hostile archive
  }
  return 0;
}
