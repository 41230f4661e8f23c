// Export slots 116-127: the movement AI.
#include "botlib/bl_move.h"
#include "botlib/bl_slotargs.h"

namespace {

using namespace blslot;

// The wrappers in this namespace unpack the argument words by position and call the function
// behind the slot. Those whose function returns nothing give 0, since a slot must return a value.
intptr_t ResetMoveState(const intptr_t *a) {
  BotResetMoveState(Int(a[0]));
  return 0;
}
intptr_t MoveToGoal(const intptr_t *a) {
  // The first word is the caller's result record, which BotMoveToGoal fills in place. A null goal
  // may be passed on; it comes back as a failure in that record.
  BotMoveToGoal(Ptr<BotMoveResult>(a[0]), Int(a[1]), Ptr<const BotGoal>(a[2]), Int(a[3]));
  return 0;
}
intptr_t MoveInDirection(const intptr_t *a) {
  // The speed is read with Float, not Int; the reader must match the parameter type at each
  // position.
  return BotMoveInDirection(Int(a[0]), Ptr<const float>(a[1]), Float(a[2]), Int(a[3]));
}
intptr_t ResetAvoidReach(const intptr_t *a) {
  BotResetAvoidReach(Int(a[0]));
  return 0;
}
intptr_t ResetLastAvoidReach(const intptr_t *a) {
  BotResetLastAvoidReach(Int(a[0]));
  return 0;
}
intptr_t ReachabilityArea(const intptr_t *a) { return BotReachabilityArea(Ptr<const float>(a[0]), Int(a[1])); }
intptr_t RouteLookaheadTarget(const intptr_t *a) {
  return BotRouteLookaheadTarget(Int(a[0]), Ptr<const BotGoal>(a[1]), Int(a[2]), Float(a[3]), Ptr<float>(a[4]));
}
intptr_t FirstVisibleRoutePoint(const intptr_t *a) {
  return BotFirstVisibleRoutePoint(Ptr<const float>(a[0]), Int(a[1]), Ptr<const BotGoal>(a[2]), Int(a[3]),
                                   Ptr<float>(a[4]));
}
// Takes no arguments; the unnamed parameter keeps the signature the slot table needs.
intptr_t AllocMoveState(const intptr_t *) { return BotAllocMoveState(); }
intptr_t FreeMoveState(const intptr_t *a) {
  BotFreeMoveState(Int(a[0]));
  return 0;
}
intptr_t InitMoveState(const intptr_t *a) {
  BotInitMoveState(Int(a[0]), Ptr<const BotInitMove>(a[1]));
  return 0;
}
intptr_t ClearAvoidReach(const intptr_t *a) {
  BotClearAvoidReach(Int(a[0]));
  return 0;
}

}  // namespace

// Callers reach these functions by slot index, so a function must keep its number.
void BotLibFillMoveExport(botlib_export_t *table) {
  botlibSlot_t *s = table->slot;
  s[116] = ResetMoveState;
  s[117] = MoveToGoal;
  s[118] = MoveInDirection;
  s[119] = ResetAvoidReach;
  s[120] = ResetLastAvoidReach;
  s[121] = ReachabilityArea;
  s[122] = RouteLookaheadTarget;
  s[123] = FirstVisibleRoutePoint;
  s[124] = AllocMoveState;
  s[125] = FreeMoveState;
  s[126] = InitMoveState;
  s[127] = ClearAvoidReach;
}
