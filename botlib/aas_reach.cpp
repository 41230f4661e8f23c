// The frame of the reachability computation: the link pool, one slice of
// areas per frame, the second pass over free edges and map entities, and
// packing the links into the world's reachability array.
#include "botlib/aas_reach.h"

#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"

#include <cstring>

// Builds links between areas in a fixed pool, hangs them in one list per area, and finally packs
// the lists into the world's reachability array, which the queries at the end read. The work is
// spread over frames by aasworld->reachabilityareas: it starts at 1, counts the areas tested,
// equals numareas when the storing message is due, numareas + 1 when the second pass is due and
// numareas + 2 when done. AAS_InitReachability must run before AAS_ContinueInitReachability, which
// is called until it returns 0.
AASReachState aasreach;

// Clearing the pointers matters: afterwards AAS_AllocReachabilityLink returns null and
// AAS_ReachabilityExists returns 0 instead of reading freed memory.
static void AAS_FreeReachLinks(void) {
  FreeBotMemory(aasreach.pool);
  FreeBotMemory(aasreach.areareachability);
  aasreach.pool = aasreach.freelinks = nullptr;
  aasreach.areareachability = nullptr;
  aasreach.linksInUse = 0;
}

void AAS_InitReachability(void) {
  if (!aasworld->loaded) return;
  AAS_FreeReachLinks();  // a computation the previous map left unfinished
  // A map that already has reachabilities gets the finished value at once, so the next
  // AAS_ContinueInitReachability returns 0, unless forcereachability is nonzero.
  if (aasworld->reachabilitysize && !(int)LibVarGetValue("forcereachability")) {
    aasworld->reachabilityareas = aasworld->numareas + 2;
    return;
  }
  aasworld->savefile = 1;
  aasworld->reachabilityareas = 1;
  aasreach.pool = (ReachabilityLink *)GetClearedBotMemory(AAS_MAX_REACHABILITYSIZE * (int)sizeof(ReachabilityLink));
  // The last link keeps the null next of the cleared memory, which ends the free list.
  for (int i = 0; i < AAS_MAX_REACHABILITYSIZE - 1; i++) aasreach.pool[i].next = &aasreach.pool[i + 1];
  aasreach.freelinks = aasreach.pool;
  aasreach.linksInUse = 0;
  aasreach.areareachability =
      (ReachabilityLink **)GetClearedBotMemory((aasworld->numareas + 1) * (int)sizeof(ReachabilityLink *));
  memset(aasreach.counts, 0, sizeof(aasreach.counts));
  AAS_Reachability_WeaponJumpSources();
}

ReachabilityLink *AAS_AllocReachabilityLink(void) {
  ReachabilityLink *link = aasreach.freelinks;
  if (!link) return nullptr;
  // The initial chain ends at this slot, so first reaching it means all the others have been
  // taken.
  if (link == &aasreach.pool[AAS_MAX_REACHABILITYSIZE - 1]) AAS_Error("AAS_MAX_REACHABILITYSIZE");
  aasreach.freelinks = link->next;
  aasreach.linksInUse++;
  return link;
}

// Returns null when the pool is empty. The new link is in no list until AAS_AddReachability is
// given it.
ReachabilityLink *AAS_NewReachabilityLink(int areanum, int facenum, int edgenum, const float *start,
                                         const float *end, int traveltype, int64_t traveltime) {
  ReachabilityLink *l = AAS_AllocReachabilityLink();
  if (!l) return nullptr;
  l->areanum = areanum;
  l->facenum = facenum;
  l->edgenum = edgenum;
  memcpy(l->start, start, sizeof(l->start));
  memcpy(l->end, end, sizeof(l->end));
  l->traveltype = traveltype;
  l->traveltime = AAS_TravelTime(traveltime);
  return l;
}

// The link must already be out of its area's list, because its next pointer now leads into the
// free list. The clear has to come first or it would wipe that pointer.
void AAS_FreeReachabilityLink(ReachabilityLink *link) {
  memset(link, 0, sizeof(*link));
  link->next = aasreach.freelinks;
  aasreach.freelinks = link;
  aasreach.linksInUse--;
}

// Links are pushed at the head, so an area's newest link is stored first. The kind only selects a
// counter and is separate from the link's travel type.
void AAS_AddReachability(int fromarea, ReachabilityLink *link, int kind) {
  link->next = aasreach.areareachability[fromarea];
  aasreach.areareachability[fromarea] = link;
  aasreach.counts[kind]++;
}

// Looks in one direction only: a link from area2 back to area1 does not count.
int AAS_ReachabilityExists(int area1, int area2) {
  if (!aasreach.areareachability) return 0;
  for (ReachabilityLink *r = aasreach.areareachability[area1]; r; r = r->next)
    if (r->areanum == area2) return 1;
  return 0;
}

// Each area's links become one unbroken run. With two links in area 1 and three in area 2, area 1
// starts at 1, area 2 starts at 3, and the final size is 6.
static void AAS_StoreReachability(void) {
  AASReachability *reach =
      (AASReachability *)GetClearedBotMemory((aasreach.linksInUse + 10) * (int)sizeof(AASReachability));
  // Entry 0 stays zeroed, so the number 0 can mean "none" in the queries.
  int size = 1;
  for (int a = 0; a < aasworld->numareas; a++) {
    AASAreaSettings &s = aasworld->areasettings[a];
    s.firstreachablearea = size;
    s.numreachableareas = 0;
    for (ReachabilityLink *l = aasreach.areareachability[a]; l; l = l->next) {
      AASReachability &r = reach[size + s.numreachableareas];
      r.areanum = l->areanum;
      r.facenum = l->facenum;
      r.edgenum = l->edgenum;
      memcpy(r.start, l->start, sizeof(r.start));
      memcpy(r.end, l->end, sizeof(r.end));
      r.traveltype = l->traveltype;
      r.traveltime = l->traveltime < 4 ? 4 : l->traveltime;
      s.numreachableareas++;
    }
    size += s.numreachableareas;
  }
  AAS_ReplaceLump(AASLUMP_REACHABILITY, reach, size);
}

static void AAS_PrintReachCounts(void) {
  // The order must follow the kind values used to index counts.
  static const char *const labels[REACH_KINDS] = {
      "swim", "equal floor", "step", "barrier", "waterjump", "walkoffledge", "jump", "ladder",
      "walk", "teleport", "funcbob", "elevator", "grapple", "rocketjump", "jumppad"};
  for (int k = 0; k < REACH_KINDS; k++)
    bl_import.Print(PRT_MESSAGE, "%6d reach %s\n", aasreach.counts[k], labels[k]);
}

// The pair tests from area i to every other area.
static void AAS_ReachabilitiesOfArea(int i) {
  const int contents = aasworld->areasettings[i].contents;
  const int special = contents & (AREACONTENTS_TELEPORTER | AREACONTENTS_JUMPPAD);
  for (int j = 1; j < aasworld->numareas; j++) {
    if (j == i) continue;
    // An area with teleporter or jump pad contents is paired only with areas that have one of them
    // too.
    if (special && !(aasworld->areasettings[j].contents & (AREACONTENTS_TELEPORTER | AREACONTENTS_JUMPPAD)))
      continue;
    // The order is a priority: the first test that returns nonzero settles the pair, and a jump is
    // tried last.
    if (AAS_ReachabilityExists(i, j)) continue;
    if (AAS_Reachability_Swim(i, j)) continue;
    if (AAS_Reachability_EqualFloorHeight(i, j)) continue;
    if (AAS_Reachability_Step_Barrier_WaterJump_WalkOffLedge(i, j)) continue;
    if (AAS_Reachability_Ladder(i, j)) continue;
    AAS_Reachability_Jump(i, j);
  }
}

int AAS_ContinueInitReachability(void) {
  AASWorld *w = aasworld;
  if (!w->loaded || w->reachabilityareas >= w->numareas + 2) return 0;
  // thousandths of the areas done; a world of no areas counts as done
  auto permille = [w]() { return w->numareas > 0 ? (int)((int64_t)w->reachabilityareas * 1000 / w->numareas) : 1000; };
  if (w->reachabilityareas == 1) {
    bl_import.Print(PRT_MESSAGE, "calculating reachability...\n");
    aasreach.areasPerFrame = AAS_REACH_AREAS_PER_FRAME;
    aasreach.msPerFrame = AAS_REACH_MS_PER_FRAME;
    aasreach.lastPercent = 0;
  }
  // Taken before the loop, because the loop advances the counter itself.
  const int limit = w->reachabilityareas + (int)aasreach.areasPerFrame;
  const int started = BotLibMilliseconds();
  for (int i = w->reachabilityareas; i < w->numareas && i < limit; i++) {
    // Advanced before the skips below, so a skipped area also counts as done and the next call
    // resumes at the following area.
    w->reachabilityareas++;
    const int contents = w->areasettings[i].contents;
    if (contents & AREACONTENTS_JUMPPAD) continue;
    AAS_ReachabilitiesOfArea(i);
    // Skips the two checks below, so teleporter areas are held back only by the area limit.
    if (contents & AREACONTENTS_TELEPORTER) continue;
    // Checked after an area's tests, so a call can overrun the time by one area but still makes
    // progress.
    if (BotLibMilliseconds() - started > (int)aasreach.msPerFrame) break;
    // Ends the slice when the progress figure rises. With 2000 areas, a counter of 2 gives 1,
    // which is above the initial 0.
    if (permille() > aasreach.lastPercent) break;
  }
  // Returns before storing, so the message is out before the long step in the next call.
  if (w->reachabilityareas == w->numareas) {
    bl_import.Print(PRT_MESSAGE, "\r%6.1f%%", 100.0);
    bl_import.Print(PRT_MESSAGE, "\nplease wait while storing reachability...\n");
    w->reachabilityareas++;
    return 1;
  }
  if (w->reachabilityareas == w->numareas + 1) {
    for (int i = 1; i < w->numareas; i++)
      if (!(w->areasettings[i].contents & AREACONTENTS_JUMPPAD)) AAS_Reachability_WalkOffLedge(i);
    AAS_Reachability_JumpPad();
    AAS_Reachability_Teleport();
    AAS_Reachability_Elevator();
    AAS_Reachability_FuncBobbing();
    AAS_PrintReachCounts();
    // Needs the lists and linksInUse, so it must run before the links are freed.
    AAS_StoreReachability();
    AAS_FreeReachLinks();
    w->reachabilityareas++;
    bl_import.Print(PRT_MESSAGE, "calculating clusters...\n");
    return 1;
  }
  // Holds thousandths despite its name: 437 prints as 43.7%.
  aasreach.lastPercent = permille();
  bl_import.Print(PRT_MESSAGE, "\r%6.1f%%", aasreach.lastPercent / 10.0);
  return 1;
}

void AAS_ShutdownReachability(void) {
  AAS_FreeReachLinks();
  // AAS_FreeReachLinks leaves this array alone, so it outlives the storing step and is freed here.
  FreeBotMemory(aasreach.weaponjumps);
  aasreach.weaponjumps = nullptr;
}

int AAS_AreaReachability(int areanum) {
  if (areanum < 0 || areanum >= aasworld->numareas) {
    AAS_Error("AAS_AreaReachability: areanum %d out of range", areanum);
    return 0;
  }
  // A disabled area reports no links, though they remain stored.
  if (aasworld->areasettings[areanum].areaflags & AREA_DISABLED) return 0;
  return aasworld->areasettings[areanum].numreachableareas;
}

// Steps through an area's run: for links 3 to 5, passing 0 gives 3, then 3 gives 4, 4 gives 5, and
// 5 gives 0 as the end.
int AAS_NextAreaReachability(int areanum, int reachnum) {
  if (!aasworld->initialized) return 0;
  if (areanum <= 0 || areanum >= aasworld->numareas) {
    bl_import.Print(PRT_ERROR, "AAS_NextAreaReachability: areanum %d out of range\n", areanum);
    return 0;
  }
  const AASAreaSettings &s = aasworld->areasettings[areanum];
  if (!reachnum) return s.firstreachablearea;
  if (reachnum < s.firstreachablearea) {
    bl_import.Print(PRT_FATAL, "AAS_NextAreaReachability: reachnum < settings->firstreachableara");
    return 0;
  }
  reachnum++;
  return reachnum < s.firstreachablearea + s.numreachableareas ? reachnum : 0;
}

// A number out of range yields a zeroed record, so the caller never reads stale data.
void AAS_ReachabilityByNumber(int num, AASReachability *reach) {
  if (!aasworld->initialized || num < 0 || num >= aasworld->reachabilitysize) {
    memset(reach, 0, sizeof(*reach));
    return;
  }
  *reach = aasworld->reachability[num];
}

// Start with 0 and pass each result back in to find the next match; 0 means no more.
int AAS_NextReachabilityOfModel(int num, int modelnum) {
  if (num >= aasworld->reachabilitysize) return 0;
  for (int i = num <= 0 ? 1 : num + 1; i < aasworld->reachabilitysize; i++) {
    const AASReachability &r = aasworld->reachability[i];
    // The high bits of the travel type carry other meanings and must be masked off before
    // comparing. For these two types facenum holds a model number, for TRAVEL_FUNCBOB in its low
    // 16 bits.
    const int type = r.traveltype & 0xffffff;
    if (type == TRAVEL_ELEVATOR && r.facenum == modelnum) return i;
    if (type == TRAVEL_FUNCBOB && (r.facenum & 0xffff) == modelnum) return i;
  }
  return 0;
}

// These queries do no range check, so areanum must be a valid area. Those that mask a flag return
// the bit itself, so test for nonzero, not for 1.
int AAS_AreaLadder(int areanum) { return aasworld->areasettings[areanum].areaflags & AREA_LADDER; }
int AAS_AreaDoNotEnter(int areanum) { return aasworld->areasettings[areanum].contents & AREACONTENTS_DONOTENTER; }
int AAS_AreaDoNotEnterLarge(int areanum) {
  return aasworld->areasettings[areanum].contents & AREACONTENTS_DONOTENTER_LARGE;
}
int AAS_AreaJumpPad(int areanum) { return aasworld->areasettings[areanum].contents & AREACONTENTS_JUMPPAD; }
int AAS_AreaGrounded(int areanum) { return aasworld->areasettings[areanum].areaflags & AREA_GROUNDED; }
int AAS_AreaSwim(int areanum) { return aasworld->areasettings[areanum].areaflags & AREA_LIQUID; }
// True when the area lacks normal presence, so the result is inverted and is 0 or 1.
int AAS_AreaCrouch(int areanum) { return !(aasworld->areasettings[areanum].presencetype & PRESENCE_NORMAL); }
