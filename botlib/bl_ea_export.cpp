// Export slots 31-60: the elementary actions.
#include "botlib/bl_ea.h"
#include "botlib/bl_modules.h"
#include "botlib/bl_slotargs.h"

namespace {

using namespace blslot;

// Adapts the elementary actions to the uniform slot signature, where every argument arrives as an
// intptr_t word in one array. The two templates take the action as a compile-time parameter, so
// each instance is a plain function that fits in a slot; actions with other argument lists have
// their own adapter. The adapters return 0 whatever the action did, so a rejected client number is
// not reported to the caller.
template <void (*F)(int)>
intptr_t ClientOnly(const intptr_t *a) {
  F(Int(a[0]));
  return 0;
}
template <void (*F)(int, const char *)>
intptr_t ClientText(const intptr_t *a) {
  F(Int(a[0]), Text(a[1]));
  return 0;
}

intptr_t SelectWeapon(const intptr_t *a) {
  EA_SelectWeapon(Int(a[0]), Int(a[1]));
  return 0;
}
intptr_t Move(const intptr_t *a) {
  EA_Move(Int(a[0]), reinterpret_cast<const float *>(a[1]), Float(a[2]));
  return 0;
}
intptr_t View(const intptr_t *a) {
  EA_View(Int(a[0]), reinterpret_cast<const float *>(a[1]));
  return 0;
}
intptr_t Reserved58(const intptr_t *) { return 0; }
// The third word must point to room for a whole 40-byte BotInput.
intptr_t GetInput(const intptr_t *a) {
  EA_GetInput(Int(a[0]), Float(a[1]), reinterpret_cast<BotInput *>(a[2]));
  return 0;
}
intptr_t ResetInput(const intptr_t *a) {
  EA_ResetInput(Int(a[0]), reinterpret_cast<const BotInput *>(a[1]));
  return 0;
}

}  // namespace

void BotLibFillEAExport(botlib_export_t *table) {
  botlibSlot_t *s = table->slot;
  s[31] = ClientText<EA_Say>;
  s[32] = ClientText<EA_SayTeam>;
  s[33] = ClientText<EA_UseItem>;
  s[34] = ClientText<EA_DropItem>;
  s[35] = ClientText<EA_UseInv>;
  s[36] = ClientText<EA_DropInv>;
  s[37] = ClientOnly<EA_ActionBit11>;
  s[38] = ClientText<EA_Command>;
  s[39] = SelectWeapon;
  s[40] = ClientOnly<EA_ActionBit10>;
  s[41] = ClientOnly<EA_Attack>;
  s[42] = ClientOnly<EA_ActionBit13>;
  s[43] = ClientOnly<EA_ActionBit1>;
  s[44] = ClientOnly<EA_ActionBit2>;
  s[45] = ClientOnly<EA_Jump>;
  s[46] = ClientOnly<EA_DelayedJump>;
  s[47] = ClientOnly<EA_Crouch>;
  s[48] = ClientOnly<EA_Walk>;
  s[49] = ClientOnly<EA_MoveUp>;
  // Slot 50 shares the crouch action with slot 47.
  s[50] = ClientOnly<EA_Crouch>;
  s[51] = ClientOnly<EA_MoveForward>;
  s[52] = ClientOnly<EA_MoveBack>;
  s[53] = ClientOnly<EA_MoveLeft>;
  s[54] = ClientOnly<EA_MoveRight>;
  s[55] = Move;
  s[56] = View;
  s[57] = ClientOnly<EA_ActionBit14>;
  // BotLibFillExport writes this slot again after this function returns.
  s[58] = Reserved58;
  s[59] = GetInput;
  s[60] = ResetInput;
}
