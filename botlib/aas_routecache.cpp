// The route cache file "maps/%s.rcd": routing caches, visibility rows and
// waypoints of a map. The file is outside input: the whole file is checked
// against the loaded world before anything of it is installed.
#include "botlib/aas_route.h"
#include "botlib/aas_vis.h"

#include "botlib/bl_crc.h"
#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"
#include "core/common.h"
#include "core/strings.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The file holds nine header integers, the portal cache records, the area cache records, one
// length-prefixed visibility row per area and then the waypoints. Loading parses the bytes into
// pending caches and row pointers first and installs them only after the last check, so a rejected
// file leaves the routing and visibility data as they were. Saving walks the live cache lists,
// builds the image in memory and writes it in one call. Reader and writer must change together.
enum {
  RCID = 0x4352454d,  // "MERC"
  RCVERSION = 16,
  RC_HEADER_SIZE = 36,
  // Bytes of a record without its entries: 36 of size and header fields, then gaps of 12 and 4. An
  // entry adds 3, two for its time and one for its offset, so 10 entries make 82.
  RC_RECORD_FIXED = 52,
};

// A bounded cursor whose failure sticks: after one short read every later Take fails too and Int
// and Float give 0. Callers can therefore read several fields and test ok once.
struct Reader {
  const uint8_t *p, *end;
  bool ok = true;
  bool Take(void *out, size_t n) {
    if (!ok || (size_t)(end - p) < n) return ok = false;
    memcpy(out, p, n);
    p += n;
    return true;
  }
  int32_t Int() {
    int32_t v = 0;
    Take(&v, 4);
    return v;
  }
  float Float() {
    float v = 0;
    Take(&v, 4);
    return v;
  }
};

// Collects the file image in the machine's own byte order, which is also how Reader copies it
// back.
struct Writer {
  std::vector<uint8_t> bytes;
  void Put(const void *data, size_t n) {
    const uint8_t *b = (const uint8_t *)data;
    bytes.insert(bytes.end(), b, b + n);
  }
  void Int(int32_t v) { Put(&v, 4); }
  void Float(float v) { Put(&v, 4); }
  void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
};

int WorldCRC(const void *data, int count, int size) {
  return CRC_ProcessString((const unsigned char *)data, count * size);
}

void RouteCachePath(char *path, int size) { Com_sprintf(path, size, "maps/%s.rcd", aasworld->mapname); }

// The area a cache entry belongs to, per cluster and cluster area number.
std::vector<std::vector<int>> ClusterAreas(void) {
  // Cluster 0 keeps an empty list, and an entry left at 0 means that no area owns that number.
  std::vector<std::vector<int>> table((size_t)(aasworld->numclusters > 0 ? aasworld->numclusters : 0));
  for (int c = 1; c < aasworld->numclusters; c++) table[c].assign((size_t)aasworld->clusters[c].numareas, 0);
  auto put = [&](int c, int k, int area) {
    if (c > 0 && c < aasworld->numclusters && k >= 0 && k < (int)table[c].size()) table[c][k] = area;
  };
  for (int a = 1; a < aasworld->numareas; a++) {
    const AASAreaSettings &s = aasworld->areasettings[a];
    if (s.cluster > 0) {
      // A positive cluster is the area's own. A negative one is a portal number, and that area
      // gets an entry in both clusters the portal joins.
      put(s.cluster, s.clusterareanum, a);
    } else if (-s.cluster > 0 && -s.cluster < aasworld->numportals) {
      const AASPortal &p = aasworld->portals[-s.cluster];
      put(p.frontcluster, p.clusterareanum[0], a);
      put(p.backcluster, p.clusterareanum[1], a);
    }
  }
  return table;
}

// A checked record waiting for installation. It owns its entries, so dropping it on a later
// failure touches no routing state.
struct PendingCache {
  AASRoutingCache header;
  std::vector<uint16_t> times, reaches;
  int filesize;
};

// One record; the entries' owner areas give the bound of each offset.
bool ReadRecord(Reader &r, bool portal, const std::vector<std::vector<int>> &owners, PendingCache &out) {
  const int32_t size = r.Int();
  // The part after the fixed bytes must divide into 3-byte entries: 82 gives (82 - 52) / 3 = 10,
  // while 83 is refused.
  if (!r.ok || size < RC_RECORD_FIXED || (size - RC_RECORD_FIXED) % 3) return false;
  // The size field counts itself and is already consumed, hence the 4. This check is what lets the
  // two plain pointer skips below stay inside the data.
  if ((size_t)(r.end - r.p) < (size_t)size - 4) return false;
  const int n = (size - RC_RECORD_FIXED) / 3;
  AASRoutingCache &c = out.header;
  memset(&c, 0, sizeof(c));
  c.time = r.Float();
  c.cluster = r.Int();
  c.areanum = r.Int();
  for (float &v : c.origin) v = r.Float();
  c.starttraveltime = r.Float();
  c.travelflags = r.Int();
  r.p += 12;
  // The time becomes part of an ordered key in the age order, where a NaN would break the
  // comparison.
  if (!std::isfinite(c.time) || !std::isfinite(c.starttraveltime)) return false;
  if (c.starttraveltime < 0 || c.starttraveltime > 65535) return false;
  if (c.cluster <= 0 || c.cluster >= aasworld->numclusters) return false;
  if (c.areanum <= 0 || c.areanum >= aasworld->numareas) return false;
  const int areacluster = aasworld->areasettings[c.areanum].cluster;
  if (portal) {
    if (n != aasworld->numportals) return false;
    int goalcluster = areacluster;
    if (areacluster < 0) {
      if (-areacluster >= aasworld->numportals) return false;
      // A goal area that is itself a portal lies in two clusters; its portal cache must be filed
      // under the front one.
      goalcluster = aasworld->portals[-areacluster].frontcluster;
    }
    if (goalcluster != c.cluster) return false;
  } else {
    if (n != aasworld->clusters[c.cluster].numreachabilityareas) return false;
    if (areacluster < 0) {
      if (-areacluster >= aasworld->numportals) return false;
      const AASPortal &p = aasworld->portals[-areacluster];
      if (p.frontcluster != c.cluster && p.backcluster != c.cluster) return false;
    } else if (areacluster != c.cluster) {
      return false;
    }
    // InstallCache uses this number to index the cluster's list heads, so it has to be in range
    // before the record is accepted.
    const int k = AAS_ClusterAreaNum(c.cluster, c.areanum);
    if (k < 0 || k >= aasworld->clusters[c.cluster].numareas) return false;
  }
  out.times.resize((size_t)n);
  out.reaches.resize((size_t)n);
  r.Take(out.times.data(), (size_t)n * 2);
  r.p += 4;
  std::vector<uint8_t> offsets((size_t)n);
  r.Take(offsets.data(), (size_t)n);
  if (!r.ok) return false;
  for (int i = 0; i < n; i++) {
    // A time of 0 marks an entry without a route. Its offset is forced to 0 and needs no owner
    // area.
    if (!out.times[i]) {
      out.reaches[i] = 0;
      continue;
    }
    int owner = 0;
    if (portal)
      owner = aasworld->portals[i].areanum;
    else if (i < (int)owners[c.cluster].size())
      owner = owners[c.cluster][i];
    if (owner <= 0 || owner >= aasworld->numareas) return false;
    // The offset counts from the owner area's first reachability, so an area with 5 of them
    // accepts 0 to 4.
    if (offsets[i] >= aasworld->areasettings[owner].numreachableareas) return false;
    out.reaches[i] = offsets[i];
  }
  out.filesize = size;
  return true;
}

// A coded row must code exactly numareas bytes with non-zero counts.
bool RowValid(const uint8_t *row, int length, int numareas) {
  // A row is made of byte pairs, the second being a repeat count. Counts of 200 and 56 code 256
  // areas. Stopping as soon as the sum passes numareas also keeps it from overflowing.
  if (length % 2) return false;
  int sum = 0;
  for (int i = 0; i < length; i += 2) {
    if (!row[i + 1]) return false;
    sum += row[i + 1];
    if (sum > numareas) return false;
  }
  return sum == numareas;
}

void InstallCache(const PendingCache &p, bool portal) {
  AASRoutingCache *c = AAS_AllocRoutingCache((int)p.times.size());
  const int n = c->n;
  uint16_t *times = c->traveltimes, *reaches = c->reachabilities;
  const int countedSize = c->size;
  // This overwrites the whole struct, including the entry count and array pointers set by the
  // allocation, so they are saved above and restored below.
  memcpy(c, &p.header, sizeof(*c));
  c->n = n;
  c->traveltimes = times;
  c->reachabilities = reaches;
  memcpy(times, p.times.data(), p.times.size() * 2);
  memcpy(reaches, p.reaches.data(), p.reaches.size() * 2);
  c->size = p.filesize + 16;
  // Only the difference is added, which relies on the allocation having counted its own size
  // already.
  aasroute.routingcachesize += c->size - countedSize;
  c->prev = c->next = nullptr;
  if (portal)
    AAS_LinkCache(&aasroute.portalcache[c->areanum], c);
  else
    AAS_LinkCache(&aasroute.clusterareacache[c->cluster][AAS_ClusterAreaNum(c->cluster, c->areanum)], c);
}

// The file keeps an offset in one byte: 300 would come back as 44, a different reachability. One
// such entry excludes the whole cache.
bool Writable(const AASRoutingCache *c) {
  for (int i = 0; i < c->n; i++)
    if (c->reachabilities[i] > 255) return false;
  return true;
}

// Must mirror ReadRecord field by field; the reader skips the two zero gaps. Call it only for a
// cache that passed Writable, since offsets are cut to a byte.
void WriteRecord(Writer &w, const AASRoutingCache *c) {
  w.Int(RC_RECORD_FIXED + 3 * c->n);
  w.Float(c->time);
  w.Int(c->cluster);
  w.Int(c->areanum);
  for (float v : c->origin) w.Float(v);
  w.Float(c->starttraveltime);
  w.Int(c->travelflags);
  w.Zeros(12);
  w.Put(c->traveltimes, (size_t)c->n * 2);
  w.Zeros(4);
  for (int i = 0; i < c->n; i++) w.bytes.push_back((uint8_t)c->reachabilities[i]);
}

// Visits portal caches first, then area caches. The next pointer is read after the callback
// returns, so the callback must not free or relink the cache.
template <typename F>
void ForEachCache(F f) {
  for (int a = 0; a < aasworld->numareas; a++)
    for (AASRoutingCache *c = aasroute.portalcache[a]; c; c = c->next) f(c, true);
  for (int cl = 0; cl < aasworld->numclusters; cl++)
    for (int k = 0; k < aasworld->clusters[cl].numareas; k++)
      for (AASRoutingCache *c = aasroute.clusterareacache[cl][k]; c; c = c->next) f(c, false);
}

}  // namespace

// Returns 1 once everything is installed, otherwise 0. The world must be loaded and the cache list
// heads allocated, since accepted caches are linked straight into them.
int AAS_ParseRouteCache(const uint8_t *data, int length) {
  char path[64];
  RouteCachePath(path, sizeof(path));
  Reader r{data, data + (length > 0 ? length : 0)};
  const int32_t ident = r.Int(), version = r.Int();
  if (!r.ok || ident != RCID) {
    AAS_Error("%s is not a route cache dump\n", path);
    return 0;
  }
  if (version != RCVERSION) {
    AAS_Error("route cache dump has wrong version %d, should be %d", version, RCVERSION);
    return 0;
  }
  const int32_t numareas = r.Int(), numclusters = r.Int();
  const int32_t areacrc = r.Int(), clustercrc = r.Int(), reachcrc = r.Int();
  const int32_t numportalcache = r.Int(), numareacache = r.Int();
  if (!r.ok || numareas != aasworld->numareas || numclusters != aasworld->numclusters) return 0;
  // Only the low 16 bits of the stored checksums count. A mismatch means the file belongs to other
  // map data, so it is turned down without the damage warning.
  if ((uint16_t)areacrc != WorldCRC(aasworld->areas, aasworld->numareas, sizeof(AASArea)) ||
      (uint16_t)clustercrc != WorldCRC(aasworld->clusters, aasworld->numclusters, sizeof(AASCluster)) ||
      (uint16_t)reachcrc != WorldCRC(aasworld->reachability, aasworld->reachabilitysize, sizeof(AASReachability)))
    return 0;

  // from here on the file claims to be this world's: a fault is damage
  bool ok = numportalcache >= 0 && numareacache >= 0 &&
            (int64_t)numportalcache + numareacache <= (int64_t)(r.end - r.p) / RC_RECORD_FIXED;
  std::vector<PendingCache> caches;
  if (ok) {
    const std::vector<std::vector<int>> owners = ClusterAreas();
    // The limit on the counts above keeps this allocation in proportion to the file: with 5200
    // bytes left, at most 100 records can be claimed.
    caches.resize((size_t)numportalcache + (size_t)numareacache);
    for (size_t i = 0; ok && i < caches.size(); i++)
      ok = ReadRecord(r, i < (size_t)numportalcache, owners, caches[i]);
  }
  // These pointers refer into the caller's buffer, which must stay alive until the rows are copied
  // below.
  std::vector<std::pair<const uint8_t *, int>> rows((size_t)numareas);
  for (int a = 0; ok && a < numareas; a++) {
    const int32_t len = r.Int();
    ok = r.ok && len >= 0 && len <= r.end - r.p && RowValid(r.p, len, numareas);
    // Length 0 stands for an area without a row. RowValid refuses it because its sum is 0, so it
    // is accepted here.
    if (len == 0) ok = r.ok;
    if (!ok) break;
    rows[a] = {r.p, len};
    r.p += len;
  }
  const uint8_t *waypoints = r.p;
  ok = ok && (size_t)(r.end - r.p) >= (size_t)numareas * 12;
  if (ok)
    for (int i = 0; i < numareas * 3; i++) {
      float v;
      // Records can have an odd length, so the floats may be unaligned and are copied out rather
      // than read through a pointer.
      memcpy(&v, waypoints + i * 4, 4);
      if (!std::isfinite(v)) ok = false;
    }
  if (!ok) {
    bl_import.Print(PRT_WARNING, "%s is damaged, rebuilding it\n", path);
    return 0;
  }

  // Nothing can be rejected from here on. The position alone tells portal from area caches, as
  // records carry no kind.
  for (size_t i = 0; i < caches.size(); i++) InstallCache(caches[i], i < (size_t)numportalcache);
  AAS_FreeVisibility();
  const int n = numareas > 0 ? numareas : 1;
  aasvis.rows = (uint8_t **)GetClearedBotMemory(n * (int)sizeof(uint8_t *));
  aasvis.rowlengths = (int *)GetClearedBotMemory(n * (int)sizeof(int));
  aasvis.expanded = (uint8_t *)GetClearedBotMemory(n);
  aasvis.expandedarea = -1;
  for (int a = 0; a < numareas; a++) {
    // Areas without a row keep the null pointer and zero length from the cleared arrays.
    if (!rows[a].second) continue;
    aasvis.rows[a] = (uint8_t *)GetBotMemory(rows[a].second);
    memcpy(aasvis.rows[a], rows[a].first, (size_t)rows[a].second);
    aasvis.rowlengths[a] = rows[a].second;
  }
  aasvis.waypoints = (float(*)[3])GetClearedBotMemory(n * 12);
  memcpy(aasvis.waypoints, waypoints, (size_t)numareas * 12);
  return 1;
}

int AAS_ReadRouteCache(void) {
  char path[64];
  RouteCachePath(path, sizeof(path));
  int handle = 0;
  const int length = bl_import.FileOpen(path, &handle, 0);
  if (!handle) return 0;
  if (length <= 0) {
    bl_import.FileClose(handle);
    AAS_Error("%s is not a route cache dump\n", path);
    return 0;
  }
  uint8_t *data = (uint8_t *)GetBotMemory(length);
  const int got = bl_import.FileRead(data, length, handle);
  bl_import.FileClose(handle);
  // A short read passes on only the bytes received and a failed one passes 0, so the parser never
  // looks at the unfilled part of the buffer.
  const int result = AAS_ParseRouteCache(data, got < length ? (got > 0 ? got : 0) : length);
  // Freeing is possible at once because the parser copied all it installed.
  FreeBotMemory(data);
  return result;
}

void AAS_WriteRouteCache(void) {
  int numportalcache = 0, numareacache = 0;
  // The counts stand in the header ahead of the records, so they are taken in a separate pass. It
  // must use the same Writable test as the passes that write.
  ForEachCache([&](const AASRoutingCache *c, bool portal) {
    if (!Writable(c)) return;
    (portal ? numportalcache : numareacache)++;
  });
  char path[64];
  RouteCachePath(path, sizeof(path));
  int handle = 0;
  bl_import.FileOpen(path, &handle, 1);
  if (!handle) {
    AAS_Error("Unable to open file: %s\n", path);
    return;
  }
  Writer w;
  w.Int(RCID);
  w.Int(RCVERSION);
  w.Int(aasworld->numareas);
  w.Int(aasworld->numclusters);
  w.Int(WorldCRC(aasworld->areas, aasworld->numareas, sizeof(AASArea)));
  w.Int(WorldCRC(aasworld->clusters, aasworld->numclusters, sizeof(AASCluster)));
  w.Int(WorldCRC(aasworld->reachability, aasworld->reachabilitysize, sizeof(AASReachability)));
  w.Int(numportalcache);
  w.Int(numareacache);
  // caches whose offsets do not fit the file's byte are left out
  ForEachCache([&](const AASRoutingCache *c, bool portal) {
    if (portal && Writable(c)) WriteRecord(w, c);
  });
  ForEachCache([&](const AASRoutingCache *c, bool portal) {
    if (!portal && Writable(c)) WriteRecord(w, c);
  });
  const int numareas = aasworld->numareas;
  // Each pair covers at least one area, so two bytes per area hold even a row where no neighbours
  // are alike.
  std::vector<uint8_t> coded((size_t)numareas * 2 + 2);
  for (int a = 0; a < numareas; a++) {
    if (!AAS_AreaHasVisibility(a)) {
      w.Int(0);
      continue;
    }
    DecompressVis(aasvis.rows[a], aasvis.rowlengths[a], numareas, aasvis.expanded);
    // The shared buffer has just been overwritten, so it must no longer be taken for the row of
    // the area it held before.
    aasvis.expandedarea = -1;
    const int n = AAS_CompressVis(aasvis.expanded, numareas, coded.data());
    w.Int(n);
    w.Put(coded.data(), (size_t)n);
  }
  static const float zero[3] = {0, 0, 0};
  // The waypoints go out twice; the parser uses the first copy and ignores what follows. Without
  // waypoints zeros are written, which pass its finite check.
  for (int pass = 0; pass < 2; pass++)
    for (int a = 0; a < numareas; a++) w.Put(aasvis.waypoints ? aasvis.waypoints[a] : zero, 12);
  bl_import.FileWrite(w.bytes.data(), (int)w.bytes.size(), handle);
  bl_import.FileClose(handle);
  bl_import.Print(PRT_MESSAGE, "\nroute cache written to %s\n", path);
}
