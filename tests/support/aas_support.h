// Helpers for the area-world tests: an import table whose files live in
// memory, whose hunk blocks are freed with the fixture and whose prints are
// kept, entity boxes for the entity trace, and small area maps.
#pragma once

#include "botlib/aas_pending.h"
#include "botlib/aas_world.h"
#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"
#include "tools/aaswriter/aaswriter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace aastest {

// Keeps one process-wide record of files, hunk blocks, prints, entity text and entity boxes, which
// functions shaped like the library's import callbacks read and write. A FakeImport points part of
// the import table at them for its lifetime, then shuts the library's world down, frees the blocks
// and puts the old table back. LineRecorder does the same for the debug line calls, with a map of
// its own. Tests fill the record directly or through the small helpers, and the library reaches it
// by file name, handle or entity number.
struct EntityBox {
  float mins[3], maxs[3];
};

struct FakeFiles {
  std::map<std::string, std::vector<uint8_t>> files;
  // Slot 0 is a dummy, so the first opened file gets handle 1 and 0 can mean no file. openPos runs
  // parallel to this vector.
  std::vector<std::string> openName{""};
  std::vector<size_t> openPos{0};
  std::vector<void *> hunk;
  std::string printed;
  std::string entityText;
  std::map<int, EntityBox> entityBoxes;
};

inline FakeFiles &Fake() {
  static FakeFiles f;
  return f;
}

// Each print is kept as its type, a colon and the text, so type 1 with "hi" adds "1:hi". Text
// beyond 4095 characters is cut off.
inline void FakePrint(int type, const char *fmt, ...) {
  char text[4096];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  Fake().printed += std::to_string(type) + ":" + text;
}

// The block is zeroed and belongs to the record; ~FakeImport frees it, so nobody else may.
inline void *FakeHunk(int size) {
  void *p = calloc(1, (size_t)size);
  Fake().hunk.push_back(p);
  return p;
}

inline int FakeOpen(const char *name, int *handle, int mode) {
  FakeFiles &f = Fake();
  *handle = 0;
  // This test must come before the map is indexed by name, since indexing would create the missing
  // file as an empty one.
  if (mode == 0 && !f.files.count(name)) return -1;
  if (mode == 1) f.files[name].clear();
  // Each open adds a new slot, even for a name already open, so every handle has its own position.
  // Closing does nothing and slots are not reused.
  f.openName.push_back(name);
  f.openPos.push_back(0);
  *handle = (int)f.openName.size() - 1;
  return (int)f.files[name].size();
}

inline int FakeRead(void *buffer, int length, int handle) {
  FakeFiles &f = Fake();
  std::vector<uint8_t> &file = f.files[f.openName[handle]];
  size_t &pos = f.openPos[handle];
  // Reads stop at the end of the file: with 10 bytes, position 8 and length 4, n is 2. At or past
  // the end it is 0.
  size_t n = pos < file.size() ? std::min((size_t)length, file.size() - pos) : 0;
  if (n) memcpy(buffer, file.data() + pos, n);
  pos += n;
  return (int)n;
}

inline int FakeWrite(const void *buffer, int length, int handle) {
  FakeFiles &f = Fake();
  std::vector<uint8_t> &file = f.files[f.openName[handle]];
  size_t &pos = f.openPos[handle];
  // The file grows only when the write passes its end; a write in the middle keeps the bytes
  // behind it.
  if (file.size() < pos + length) file.resize(pos + length);
  memcpy(file.data() + pos, buffer, (size_t)length);
  pos += length;
  return length;
}

inline void FakeClose(int) {}

inline int FakeSeek(int handle, long offset, int) {
  FakeFiles &f = Fake();
  // The offset counts from the start of the file. One equal to the size is accepted, so a write
  // after it appends.
  if (offset < 0 || (size_t)offset > f.files[f.openName[handle]].size()) return -1;
  f.openPos[handle] = (size_t)offset;
  return 0;
}

inline char *FakeEntityData(void) { return Fake().entityText.data(); }

// A swept point box against an entity's absolute box (slab method).
inline void FakeEntityTrace(BotTrace *trace, const float *start, const float *mins,
                            const float *maxs, const float *end, int ent, int) {
  memset(trace, 0, sizeof(*trace));
  trace->fraction = 1;
  trace->ent = 1023;
  memcpy(trace->endpos, end, 3 * sizeof(float));
  auto it = Fake().entityBoxes.find(ent);
  if (it == Fake().entityBoxes.end()) return;
  float t0 = 0, t1 = 1;
  for (int k = 0; k < 3; k++) {
    // Growing the entity's box by the moving box's extents leaves a point to trace. An entity at
    // 100..120 and a mover of -15..15 give 85..135, so a move from 0 to 170 hits at fraction 0.5.
    const float lo = it->second.mins[k] - maxs[k], hi = it->second.maxs[k] - mins[k];
    const float d = end[k] - start[k];
    // Without movement on this axis the division below would be by zero. The start either lies
    // outside the slab, a miss, or the axis sets no limit.
    if (d == 0) {
      if (start[k] < lo || start[k] > hi) return;
      continue;
    }
    float a = (lo - start[k]) / d, b = (hi - start[k]) / d;
    // Moving in the negative direction meets the far side first, so entry and exit trade places.
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    // The path leaves one slab before it enters another; the result stays the full-length miss set
    // at the top.
    if (t0 > t1) return;
  }
  trace->fraction = t0;
  trace->startsolid = t0 == 0;
  trace->ent = ent;
  for (int k = 0; k < 3; k++) trace->endpos[k] = start[k] + (end[k] - start[k]) * t0;
}

// Swaps the library's import table for the fake while alive.
class FakeImport {
 public:
  // The whole table is saved, but only the entries below are replaced; the others keep what they
  // held before.
  FakeImport() : saved_(bl_import) {
    bl_import.Print = FakePrint;
    bl_import.HunkAlloc = FakeHunk;
    bl_import.FileOpen = FakeOpen;
    bl_import.FileRead = FakeRead;
    bl_import.FileWrite = FakeWrite;
    bl_import.FileClose = FakeClose;
    bl_import.FileSeek = FakeSeek;
    bl_import.BSPEntityData = FakeEntityData;
    bl_import.EntityTrace = FakeEntityTrace;
  }
  // The library's shutdown calls run first, while the fake table and the hunk blocks still exist.
  // The entities are freed before the memset, which wipes the pointer to them.
  ~FakeImport() {
    AAS_FreeRoutingCaches();
    AAS_ShutdownAlternativeRouting();
    AAS_ShutdownReachability();
    AAS_DumpAASData();
    FreeBotMemory(aasworlds[0].entities);
    memset(&aasworlds[0], 0, sizeof(aasworlds[0]));
    aasworld = &aasworlds[0];
    for (void *p : Fake().hunk) free(p);
    // Must follow the loop, which needs the hunk list. It also drops files, prints and boxes, so
    // the next test starts empty.
    Fake() = FakeFiles();
    bl_import = saved_;
  }
  // A copy would run the teardown a second time and free the same blocks again.
  FakeImport(const FakeImport &) = delete;
  FakeImport &operator=(const FakeImport &) = delete;

 private:
  botlib_import_t saved_;
};

// The debug lines the library shows, by line number, while a LineRecorder
// is alive.
struct ShownLine {
  float start[3], end[3];
  int color;
};
inline std::map<int, ShownLine> &Lines() {
  static std::map<int, ShownLine> lines;
  return lines;
}
class LineRecorder {
 public:
  // The old callbacks are saved before the body replaces them. A recorder should end before a
  // FakeImport created inside its lifetime would matter, so create it after the FakeImport and
  // destroy it first.
  LineRecorder() : create_(bl_import.DebugLineCreate), show_(bl_import.DebugLineShow), delete_(bl_import.DebugLineDelete) {
    Lines().clear();
    bl_import.DebugLineCreate = [] { return next()++; };
    bl_import.DebugLineShow = [](int line, const float *start, const float *end, int color) {
      ShownLine l{};
      memcpy(l.start, start, sizeof(l.start));
      memcpy(l.end, end, sizeof(l.end));
      l.color = color;
      Lines()[line] = l;
    };
    bl_import.DebugLineDelete = [](int line) { Lines().erase(line); };
  }
  ~LineRecorder() {
    bl_import.DebugLineCreate = create_;
    bl_import.DebugLineShow = show_;
    bl_import.DebugLineDelete = delete_;
    Lines().clear();
  }
  LineRecorder(const LineRecorder &) = delete;
  LineRecorder &operator=(const LineRecorder &) = delete;
  // the lines shown now in one colour
  static int Count(int color) {
    // Showing a line again replaces its entry, so it counts once, in its latest colour.
    int n = 0;
    for (const auto &l : Lines()) n += l.second.color == color;
    return n;
  }

 private:
  // Numbering runs on across recorders, so a test cannot expect its first line to be number 1.
  static int &next() {
    static int n = 1;
    return n;
  }
  decltype(bl_import.DebugLineCreate) create_;
  decltype(bl_import.DebugLineShow) show_;
  decltype(bl_import.DebugLineDelete) delete_;
};

inline void PutFile(const std::string &name, const std::vector<uint8_t> &bytes) {
  Fake().files[name] = bytes;
}
// Clears the record as it reads, so the next call returns only later prints.
inline std::string TakePrints() {
  std::string s = Fake().printed;
  Fake().printed.clear();
  return s;
}

inline bwVec3_t V(double x, double y, double z) { return {x, y, z}; }

// Two floor areas side by side sharing the face x = 256, a step block
// area, a water area below and apart, a ladder area and a jump pad. The
// file carries a reachability and a cluster, so loading it computes
// nothing.
inline awMap_t SampleAreas() {
  awMap_t m;
  AW_AddFloorArea(m, V(0, 0, 0), V(256, 256, 128));
  AW_AddFloorArea(m, V(256, 0, 0), V(512, 256, 128));
  AW_AddWaterArea(m, V(0, 512, -128), V(256, 768, 0));
  AW_AddLadderArea(m, V(600, 0, 0), V(632, 64, 256), 1);
  AW_AddJumpPadArea(m, V(700, 0, 0), V(764, 64, 64));
  AASReachability walk{};
  walk.areanum = 2;
  walk.traveltype = TRAVEL_WALK;
  walk.traveltime = 4;
  m.reachabilities.push_back(walk);
  // The 5 matches the five areas added above, all put in cluster 1 by the loop below; adding an
  // area means raising it.
  m.clusters.push_back(AASCluster{5, 0, 0, 0});
  for (awArea_t &a : m.areas) a.cluster = 1;
  return m;
}

}  // namespace aastest
