// libFuzzer target: hostile bytes as the small files the client and the
// server keep between runs. The first byte picks the reader:
//   0  "hunkusage.dat" as the client reads it (the expected use of a map, then
//      the file rewritten with this map's line)
//   1  "hunkusage.dat" as the server reads it at a map spawn
//   2  "servercache.dat" made of the bytes that follow
//   3  "servercache.dat" saved from known lists, the bytes that follow laid
//      over it at record (byte 1 + 256 * byte 2) (record 0 includes the head)
// A cache that loads is then browsed: entries listed, compared by every key,
// pinged, favourites added and removed, and the lists saved and loaded again.
// An empty corpus folder is first seeded from the client's own writers.
#include "client/client.h"
#include "server/server_public.h"
#include "support/com_engine.h"
#include "tests/fuzz/fuzz_seeds.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "core/strings.h"

#include <cstring>
#include <fstream>
#include <string>

namespace {

const size_t kRecord = sizeof(serverInfo_t);

// Lists with a few entries of each kind, saved by the client.
std::string SavedCache() {
  cls.numglobalservers = cls.numfavoriteservers = 0;
  memset(cls.globalServers, 0, sizeof(cls.globalServers));
  memset(cls.favoriteServers, 0, sizeof(cls.favoriteServers));
  const char *const addresses[] = {"127.0.0.1:27960", "127.0.0.1:27961", "127.0.0.1:27962"};
  for (const char *a : addresses) {
    netadr_t adr;
    NET_StringToAdr(a, &adr);
    CL_InitServerInfo(&cls.globalServers[cls.numglobalservers++], adr);
    CL_SetServerInfoByAddress(adr, "\\hostname\\box\\mapname\\q1\\clients\\3\\sv_maxclients\\8\\gametype\\4", 40);
    CL_ServerListAdd(AS_FAVORITES, "fav", a);
  }
  CL_SaveServerCache();
  return comtest::Install().ReadHome("servercache.dat");
}

void WriteSeeds(const std::string &dir) {
  std::vector<std::string> seeds;
  comtest::Install().WriteHome("hunkusage.dat", "");
  Cvar_ForceSet("com_hunkused", "1234567");
  for (const char *map : {"maps/q1.bsp", "maps/q2.bsp", "maps/q3.bsp"}) {
    Xs_strncpyz(cl.mapname, map, sizeof(cl.mapname));
    CL_UpdateHunkUsage();
  }
  const std::string usage = comtest::Install().ReadHome("hunkusage.dat");
  seeds.push_back(std::string(1, '\0') + usage);
  seeds.push_back(std::string(1, '\1') + usage);
  const std::string cache = SavedCache();
  seeds.push_back(std::string(1, '\2') + cache.substr(0, 12 + 2 * kRecord));
  seeds.push_back(std::string("\3\0\0", 3) + cache.substr(0, 12 + 3 * kRecord));
  seeds.push_back(std::string("\3\0\20", 3) + cache.substr(12 + 4096 * kRecord, 2 * kRecord));
  for (size_t i = 0; i < seeds.size(); i++) {
    std::ofstream out(dir + "/seed" + std::to_string(i), std::ios::binary);
    out << seeds[i];
  }
}

std::string saved;

void Browse() {
  char text[BIG_INFO_STRING];
  for (int source : {AS_GLOBAL, AS_FAVORITES}) {
    const int count = CL_ServerListCount(source);
    for (int n = 0; n < count && n < 64; n++) {
      CL_GetServerInfoString(source, n, text, sizeof(text));
      CL_ServerListAddress(source, n, text, sizeof(text));
      CL_ServerListPing(source, n);
      CL_ServerListVisible(source, n);
      CL_ServerListIsFavorite(source, n);
      for (int key = 0; key < 5; key++) CL_CompareServers(source, key, n & 1, n, count - 1 - n);
    }
    CL_ServerListResetPings(source);
  }
  if (CL_ServerListCount(AS_GLOBAL) > 0) {
    CL_ServerListAddress(AS_GLOBAL, 0, text, sizeof(text));
    const std::string first = text;
    CL_ServerListAdd(AS_FAVORITES, "again", first.c_str());
    CL_ServerListRemove(AS_FAVORITES, first.c_str());
  }
  CL_SaveServerCache();
  CL_LoadServerCache();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  comtest::StartEngine("+set developer 1");
  comtest::CapturePrints([&] {
    Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
    saved = SavedCache();
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  comtest::NextInput();
  const std::string body(reinterpret_cast<const char *>(data + 1), size - 1);
  try {
    comtest::CapturePrints([&] {
      switch (data[0] % 4) {
        case 0:
          comtest::Install().WriteHome("hunkusage.dat", body);
          Xs_strncpyz(cl.mapname, "maps/q2.bsp", sizeof(cl.mapname));
          CL_ExpectedHunkUsage(cl.mapname);
          CL_UpdateHunkUsage();
          CL_ExpectedHunkUsage(cl.mapname);
          break;
        case 1:
          comtest::Install().WriteHome("hunkusage.dat", body);
          SV_ReadExpectedHunkUsage("q2");
          break;
        case 2:
          comtest::Install().WriteHome("servercache.dat", body);
          CL_LoadServerCache();
          Browse();
          break;
        default: {
          if (body.size() < 2) return;
          std::string file = saved;
          const size_t at = ((uint8_t)body[0] | (uint8_t)body[1] << 8) % (MAX_GLOBAL_SERVERS + MAX_OTHER_SERVERS);
          const size_t start = at ? 12 + at * kRecord : 0;
          const std::string over = body.substr(2, file.size() - start);
          file.replace(start, over.size(), over);
          comtest::Install().WriteHome("servercache.dat", file);
          CL_LoadServerCache();
          Browse();
        }
      }
    });
  } catch (const comError_t &) {
    // a drop error is a valid outcome for a hostile file
  }
  com_expectedhunkusage = -1;
  return 0;
}
