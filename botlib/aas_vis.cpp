// Area waypoints and the run-length coded visibility rows between them.
#include "botlib/aas_vis.h"

#include "botlib/aas_bsp.h"
#include "botlib/aas_reach.h"
#include "botlib/aas_sample.h"
#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"

#include <cstring>

// Finds one standing point per reachable area and works out in advance which of those points see
// each other, so that later queries need no traces. AAS_CreateVisibility fills aasvis in two
// stages, the waypoints and then one coded row for each area that got a waypoint. AAS_AreaVisible
// expands a row when it is asked for and keeps the last one expanded. AAS_FreeVisibility clears
// the whole record, after which AAS_AreaVisible answers 1 for any pair until rows exist again.
AASVisibility aasvis = {};

namespace {

const float kZero[3] = {0, 0, 0};

// Drops the normal presence box up to 256 units from the area's center. The landing point is kept
// only if the fall hit something and ended inside the same area; otherwise the waypoint stays
// (0,0,0) and the mark stays 0.
void FindWaypoint(int areanum, uint8_t *marks) {
  float mins[3], maxs[3], start[3], end[3];
  AAS_PresenceTypeBoundingBox(PRESENCE_NORMAL, mins, maxs);
  memcpy(start, aasworld->areas[areanum].center, sizeof(start));
  memcpy(end, start, sizeof(end));
  end[2] -= 256;
  BotTrace tr = AAS_Trace(start, mins, maxs, end, -1, 0x30001);
  if (tr.startsolid && tr.ent < 1022) tr = AAS_Trace(start, mins, maxs, end, tr.ent, 0x30001);
  if (!tr.startsolid && tr.fraction < 1 && AAS_PointAreaNum(tr.endpos) == areanum) {
    memcpy(aasvis.waypoints[areanum], tr.endpos, sizeof(float) * 3);
    if (marks) marks[areanum] = 1;
  }
}

int WaypointsSee(const float *a, const float *b) {
  if (!AAS_inPVS(a, b)) return 0;
  BotTrace tr = AAS_Trace(a, kZero, kZero, b, -1, 1);
  if (tr.startsolid && tr.ent < 1022) tr = AAS_Trace(a, kZero, kZero, b, tr.ent, 1);
  return tr.fraction >= 1;
}

}  // namespace

// A run stops at 255 because its count is stored in one byte: 300 equal values become
// (v,255)(v,45). The worst case, no two neighbours equal, writes 2 * length bytes, so out must
// hold that many.
int AAS_CompressVis(const uint8_t *row, int length, uint8_t *out) {
  int n = 0;
  for (int i = 0; i < length;) {
    const uint8_t v = row[i];
    int count = 1;
    while (i + count < length && row[i + count] == v && count < 255) count++;
    out[n++] = v;
    out[n++] = (uint8_t)count;
    i += count;
  }
  return n;
}

void DecompressVis(const uint8_t *in, int inlength, int numareas, uint8_t *out) {
  memset(out, 0, (size_t)numareas);
  // Masking the low bit drops an odd trailing byte, so a pair is never read half past the end.
  // Input that ends early leaves the remaining areas at 0.
  const uint8_t *end = in + (inlength & ~1);
  for (int i = 0; i < numareas && in < end;) {
    const uint8_t v = in[0], count = in[1];
    in += 2;
    if (!count) {
      AAS_Error("DecompressVis: 0 repeat\n");
      continue;
    }
    const int n = count < numareas - i ? count : numareas - i;
    if (v) memset(out + i, 1, (size_t)n);
    i += n;
  }
}

// Walks the rows with the current aasworld->numareas, so it must run while that count is still the
// one the rows were made for.
void AAS_FreeVisibility(void) {
  if (aasvis.rows)
    for (int i = 0; i < aasworld->numareas; i++) FreeBotMemory(aasvis.rows[i]);
  FreeBotMemory(aasvis.rows);
  FreeBotMemory(aasvis.rowlengths);
  FreeBotMemory(aasvis.expanded);
  FreeBotMemory(aasvis.waypoints);
  FreeBotMemory(aasvis.marks);
  FreeBotMemory(aasvis.verdicts);
  FreeBotMemory(aasvis.dangerdistance);
  FreeBotMemory(aasvis.list);
  memset(&aasvis, 0, sizeof(aasvis));
}

void AAS_CreateVisibility(int waypointsOnly) {
  const int numareas = aasworld->numareas;
  FreeBotMemory(aasvis.waypoints);
  aasvis.waypoints = (float(*)[3])GetClearedBotMemory((numareas > 0 ? numareas : 1) * 12);
  uint8_t *marks = waypointsOnly ? nullptr : (uint8_t *)GetClearedBotMemory(numareas > 0 ? numareas : 1);
  for (int i = 1; i < numareas; i++)
    if (AAS_AreaReachability(i)) FindWaypoint(i, marks);
  if (waypointsOnly) return;

  aasvis.rows = (uint8_t **)GetClearedBotMemory(numareas * (int)sizeof(uint8_t *));
  aasvis.rowlengths = (int *)GetClearedBotMemory(numareas * (int)sizeof(int));
  aasvis.expanded = (uint8_t *)GetClearedBotMemory(numareas);
  // No area has number -1, so the first query is forced to expand its row.
  aasvis.expandedarea = -1;
  // Gives each row at least numareas bits: 15 areas take 2 bytes, 16 take 3.
  const int stride = (numareas + 8) / 8;
  uint8_t *bits = (uint8_t *)GetClearedBotMemory(numareas * stride);
  uint8_t *row = (uint8_t *)GetClearedBotMemory(numareas);
  uint8_t *coded = (uint8_t *)GetClearedBotMemory(2 * numareas);
  int total = 0;
  for (int i = 1; i < numareas; i++) {
    if (!marks[i]) continue;
    memset(row, 0, (size_t)numareas);
    for (int k = 1; k < numareas; k++) {
      if (k == i) {
        row[k] = 1;
      } else if (!marks[k]) {
        continue;
      } else if (k > i) {
        if (WaypointsSee(aasvis.waypoints[i], aasvis.waypoints[k])) row[k] = 1;
      } else {
        // Sight is taken as symmetric, so each pair is traced once, from the lower area. For i = 9
        // and k = 3 this reads byte 1, bit 1 of row 3, which was finished earlier; the ascending
        // order of i is therefore required.
        row[k] = (bits[k * stride + (i >> 3)] >> (i & 7)) & 1;
      }
      if (row[k]) bits[i * stride + (k >> 3)] |= (uint8_t)(1 << (k & 7));
    }
    const int n = AAS_CompressVis(row, numareas, coded);
    aasvis.rows[i] = (uint8_t *)GetBotMemory(n);
    memcpy(aasvis.rows[i], coded, (size_t)n);
    aasvis.rowlengths[i] = n;
    total += n;
  }
  FreeBotMemory(bits);
  FreeBotMemory(row);
  FreeBotMemory(coded);
  FreeBotMemory(marks);
  bl_import.Print(PRT_MESSAGE, "AAS_CreateVisibility: compressed vis size = %i\n", numareas * 8 + total);
}

int AAS_AreaHasVisibility(int areanum) {
  return aasvis.rows && areanum > 0 && areanum < aasworld->numareas && aasvis.rows[areanum];
}

// Only one row is kept expanded, so callers that loop over many areas should hold areanum fixed
// and vary otherareanum.
int AAS_AreaVisible(int areanum, int otherareanum) {
  if (!aasvis.rows) return 1;
  if (areanum <= 0 || areanum >= aasworld->numareas || !aasvis.rows[areanum]) return 0;
  if (otherareanum < 0 || otherareanum >= aasworld->numareas) return 0;
  if (aasvis.expandedarea != areanum) {
    DecompressVis(aasvis.rows[areanum], aasvis.rowlengths[areanum], aasworld->numareas, aasvis.expanded);
    aasvis.expandedarea = areanum;
  }
  return aasvis.expanded[otherareanum];
}
