// Export slots 0-30 of the area world: each unpacks its argument words and
// calls the operation. The reserved slots do nothing.
#include "botlib/aas_bsp.h"
#include "botlib/aas_entity.h"
#include "botlib/aas_link.h"
#include "botlib/aas_move.h"
#include "botlib/aas_reach.h"
#include "botlib/aas_route.h"
#include "botlib/aas_sample.h"
#include "botlib/aas_vis.h"
#include "botlib/bl_modules.h"
#include "botlib/bl_slotargs.h"

namespace {

using namespace blslot;


// Fallback for slots with no operation of their own: BotLibFillAASExport leaves it in slots 20 and
// 29. It reads none of the argument words and returns 0.
intptr_t NotBuilt(const intptr_t *) { return 0; }

// The operation returns nothing, but a slot must hand back a word, so 0 stands in. The same holds
// for the other handlers here that end in return 0; results go out through the pointer arguments.
intptr_t EntityInfo(const intptr_t *a) {
  AAS_EntityInfo(Int(a[0]), Ptr<AASEntityInfo>(a[1]));
  return 0;
}
// Stays 0 after a map load until AAS_StartFrame has finished the remaining setup work.
intptr_t Initialized(const intptr_t *) { return AAS_Initialized(); }
intptr_t PresenceBox(const intptr_t *a) {
  AAS_PresenceTypeBoundingBox(Int(a[0]), Ptr<float>(a[1]), Ptr<float>(a[2]));
  return 0;
}
// A float returned directly would be converted to an integer and lose its fraction, 12.75 becoming
// 12, hence FloatWord.
intptr_t Time(const intptr_t *) { return FloatWord(AAS_Time()); }
intptr_t PointAreaNum(const intptr_t *a) { return AAS_PointAreaNum(Ptr<const float>(a[0])); }
// Words 2 and 3 are parallel output arrays, an area number and a point for each area crossed. The
// caller must give both room for as many entries as word 4 says.
intptr_t TraceAreas(const intptr_t *a) {
  return AAS_TraceAreas(Ptr<const float>(a[0]), Ptr<const float>(a[1]), Ptr<int>(a[2]),
                        Ptr<float[3]>(a[3]), Int(a[4]));
}
// Not a pure query: AAS_BBoxAreas takes links from the shared link heap for the length of the call
// and gives them back. Word 3 caps how many area numbers are written.
intptr_t BBoxAreas(const intptr_t *a) {
  return AAS_BBoxAreas(Ptr<const float>(a[0]), Ptr<const float>(a[1]), Ptr<int>(a[2]), Int(a[3]));
}
intptr_t AreaCenter(const intptr_t *a) {
  AAS_AreaCenter(Int(a[0]), Ptr<float>(a[1]));
  return 0;
}
intptr_t AreaWaypoint(const intptr_t *a) { return AAS_AreaWaypoint(Int(a[0]), Ptr<float>(a[1])); }
intptr_t PointContents(const intptr_t *a) { return AAS_PointContents(Ptr<const float>(a[0])); }
intptr_t NextBSPEntity(const intptr_t *a) { return AAS_NextBSPEntity(Int(a[0])); }
intptr_t ValueForKey(const intptr_t *a) {
  return AAS_ValueForBSPEntityKey(Int(a[0]), Ptr<const char>(a[1]), Ptr<char>(a[2]), Int(a[3]));
}
intptr_t VectorForKey(const intptr_t *a) {
  return AAS_VectorForBSPEntityKey(Int(a[0]), Ptr<const char>(a[1]), Ptr<float>(a[2]));
}
intptr_t FloatForKey(const intptr_t *a) {
  return AAS_FloatForBSPEntityKey(Int(a[0]), Ptr<const char>(a[1]), Ptr<float>(a[2]));
}
intptr_t IntForKey(const intptr_t *a) {
  return AAS_IntForBSPEntityKey(Int(a[0]), Ptr<const char>(a[1]), Ptr<int>(a[2]));
}
intptr_t AreaReachability(const intptr_t *a) { return AAS_AreaReachability(Int(a[0])); }
intptr_t AreaLadder(const intptr_t *a) {
  const int area = Int(a[0]);
  // The number comes straight from the caller and is range checked here. With no area file loaded
  // numareas is 0, so any number gives 0.
  if (area < 0 || area >= aasworld->numareas) return 0;
  return AAS_AreaLadder(area);
}
intptr_t Swimming(const intptr_t *a) { return AAS_Swimming(Ptr<const float>(a[0])); }
// The thirteen words follow the parameter order of AAS_PredictClientMovement. Word 9, the frame
// time, is the sole float passed by value; reading it with Int would yield its bits as a number.
intptr_t PredictClientMovement(const intptr_t *a) {
  return AAS_PredictClientMovement(Ptr<AASClientMove>(a[0]), Int(a[1]), Ptr<const float>(a[2]), Int(a[3]),
                                   Int(a[4]), Ptr<const float>(a[5]), Ptr<const float>(a[6]), Int(a[7]),
                                   Int(a[8]), Float(a[9]), Int(a[10]), Int(a[11]), Int(a[12]));
}
// Installed in slot 27. The handlers are not defined in slot order, so take slot numbers from
// BotLibFillAASExport.
intptr_t SetBoxBlocking(const intptr_t *a) {
  AAS_SetBoxBlocking(Ptr<const float>(a[0]), Ptr<const float>(a[1]), Int(a[2]));
  return 0;
}
intptr_t AreaTravelTime(const intptr_t *a) {
  return AAS_AreaTravelTime(Int(a[0]), Ptr<const float>(a[1]), Int(a[2]), Int(a[3]));
}
intptr_t Reserved21(const intptr_t *) { return 0; }
intptr_t FindAttackSpot(const intptr_t *a) {
  return AAS_FindAttackSpot(Int(a[0]), Int(a[1]), Int(a[2]), Float(a[3]), Int(a[4]), Ptr<float>(a[5]));
}
intptr_t ListVisibleAreasInRange(const intptr_t *a) {
  return AAS_ListVisibleAreasInRange(Ptr<const float>(a[0]), Int(a[1]), Float(a[2]), Int(a[3]),
                                     Ptr<float[3]>(a[4]), Int(a[5]));
}
intptr_t NearestAreaAwayFromPoint(const intptr_t *a) {
  return AAS_NearestAreaAwayFromPoint(Ptr<const float>(a[0]), Int(a[1]), Ptr<const float>(a[2]), Float(a[3]),
                                      Float(a[4]), Int(a[5]));
}
intptr_t RetreatFromDangerAreas(const intptr_t *a) {
  return AAS_RetreatFromDangerAreas(Ptr<const int>(a[0]), Int(a[1]), Ptr<const float>(a[2]), Int(a[3]), Int(a[4]),
                                    Int(a[5]), Float(a[6]), Float(a[7]), Int(a[8]));
}
intptr_t AlternativeRouteGoals(const intptr_t *a) {
  return AAS_AlternativeRouteGoals(Ptr<const float>(a[0]), Ptr<const float>(a[1]), Int(a[2]),
                                   Ptr<AlternativeRouteGoal>(a[3]), Int(a[4]));
}
intptr_t NearestHideArea(const intptr_t *a) {
  return AAS_NearestHideArea(Int(a[0]), Ptr<const float>(a[1]), Int(a[2]), Int(a[3]), Ptr<const float>(a[4]),
                             Int(a[5]), Int(a[6]), Float(a[7]), Ptr<const float>(a[8]));
}
// Index 0 is the one world accepted. Another index prints an error and leaves the current world as
// it was, but the caller still gets 0 back.
intptr_t SetCurrentWorld(const intptr_t *a) {
  AAS_SetCurrentWorld(Int(a[0]));
  return 0;
}

}  // namespace

// Writes slots 0 to 30 and leaves the rest of the table alone. The slot number is the contract
// with the caller, so a handler can be renamed or moved in this file but not given another slot.
void BotLibFillAASExport(botlib_export_t *table) {
  // The fallback has to go in first: run after the assignments, this loop would overwrite them.
  // The bound is inclusive because slot 30 belongs to this group.
  for (int i = 0; i <= 30; i++) table->slot[i] = NotBuilt;
  table->slot[0] = EntityInfo;
  table->slot[1] = Initialized;
  table->slot[2] = PresenceBox;
  table->slot[3] = Time;
  table->slot[4] = PointAreaNum;
  table->slot[5] = TraceAreas;
  table->slot[6] = BBoxAreas;
  table->slot[7] = AreaCenter;
  table->slot[8] = AreaWaypoint;
  table->slot[9] = PointContents;
  table->slot[10] = NextBSPEntity;
  table->slot[11] = ValueForKey;
  table->slot[12] = VectorForKey;
  table->slot[13] = FloatForKey;
  table->slot[14] = IntForKey;
  table->slot[15] = AreaReachability;
  table->slot[16] = AreaLadder;
  table->slot[17] = AreaTravelTime;
  table->slot[18] = Swimming;
  table->slot[19] = PredictClientMovement;
  table->slot[21] = Reserved21;
  table->slot[22] = FindAttackSpot;
  table->slot[23] = ListVisibleAreasInRange;
  table->slot[24] = NearestAreaAwayFromPoint;
  table->slot[25] = RetreatFromDangerAreas;
  table->slot[26] = AlternativeRouteGoals;
  table->slot[27] = SetBoxBlocking;
  table->slot[28] = NearestHideArea;
  table->slot[30] = SetCurrentWorld;
}
