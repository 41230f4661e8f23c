// Export slots 61-134 of the AI modules: each unpacks its argument words and
// calls the operation. The movement slots (116-127) are filled apart.
#include "botlib/ai_char.h"
#include "botlib/ai_chat.h"
#include "botlib/ai_goal.h"
#include "botlib/ai_weapon.h"
#include "botlib/bl_modules.h"
#include "botlib/bl_slotargs.h"

namespace {

using namespace blslot;

// Slot words a[first..first+7] as the eight chat variable texts.
struct ChatVars {
  // Holds pointers only; the texts themselves stay where the argument words point.
  const char *v[MAX_MATCHVARIABLES];
  // The variables follow the call's other arguments, so first differs by slot: InitialChat passes
  // 3 and reads a[3] to a[10], ReplyChat passes 4 and reads a[4] to a[11].
  ChatVars(const intptr_t *a, int first) {
    for (int i = 0; i < MAX_MATCHVARIABLES; i++) v[i] = Text(a[first + i]);
  }
};

// Opens a slot function that takes the argument words and returns one result word. The body
// follows the macro and must return a value itself.
#define SLOT(name) intptr_t S_##name(const intptr_t *a)
// Wraps a call whose result is not needed and returns 0 to the caller. The cast of a avoids an
// unused parameter warning for calls that take no arguments, such as BotInitLevelItems.
#define VOID_SLOT(name, call) \
  intptr_t S_##name(const intptr_t *a) { \
    (void)a;                          \
    call;                             \
    return 0;                         \
  }

SLOT(LoadCharacter) { return BotLoadCharacter(Text(a[0]), Int(a[1])); }
VOID_SLOT(FreeCharacter, BotFreeCharacter(Int(a[0])))
SLOT(CharFloat) { return FloatWord(Characteristic_Float(Int(a[0]), Int(a[1]))); }
// Float results go through FloatWord, because returning a float directly as an intptr_t would
// convert its value and drop the fraction: 0.75 would arrive as 0.
SLOT(CharBoundedFloat) {
  return FloatWord(Characteristic_BoundedFloat(Int(a[0]), Int(a[1]), Float(a[2]), Float(a[3])));
}
SLOT(CharInteger) { return Characteristic_Integer(Int(a[0]), Int(a[1])); }
// The bounds are read with Int here, while CharBoundedFloat reads the same two words with Float.
// The caller must pack them to match the slot it calls.
SLOT(CharBoundedInteger) {
  return Characteristic_BoundedInteger(Int(a[0]), Int(a[1]), Int(a[2]), Int(a[3]));
}
// The text goes into the caller's buffer at a[2], with its size in a[3]; the slot itself returns
// 0.
VOID_SLOT(CharString, Characteristic_String(Int(a[0]), Int(a[1]), Ptr<char>(a[2]), Int(a[3])))

SLOT(AllocChatState) { return (void)a, BotAllocChatState(); }
VOID_SLOT(FreeChatState, BotFreeChatState(Int(a[0])))
VOID_SLOT(QueueConsoleMessage, BotQueueConsoleMessage(Int(a[0]), Int(a[1]), Text(a[2])))
VOID_SLOT(RemoveConsoleMessage, BotRemoveConsoleMessage(Int(a[0]), Int(a[1])))
SLOT(NextConsoleMessage) { return BotNextConsoleMessage(Int(a[0]), Ptr<BotConsoleMessage>(a[1])); }
SLOT(NumConsoleMessages) { return BotNumConsoleMessages(Int(a[0])); }
// The temporary ChatVars lives until the end of the full call expression, so its array is valid
// while BotInitialChat runs but must not be kept after it returns.
VOID_SLOT(InitialChat,
          BotInitialChat(Int(a[0]), Text(a[1]), (unsigned)Int(a[2]), ChatVars(a, 3).v))
SLOT(NumInitialChats) { return BotNumInitialChats(Int(a[0]), Text(a[1])); }
// Takes two unsigned words before the variables, one more than InitialChat, which is why they
// start at word 4.
SLOT(ReplyChat) {
  return BotReplyChat(Int(a[0]), Text(a[1]), (unsigned)Int(a[2]), (unsigned)Int(a[3]),
                      ChatVars(a, 4).v);
}
SLOT(ChatLength) { return BotChatLength(Int(a[0])); }
// The third word picks the audience: 1 sends to the team, and any other value is said to everyone.
VOID_SLOT(EnterChat, BotEnterChat(Int(a[0]), Int(a[1]), Int(a[2])))
VOID_SLOT(GetChatMessage, BotGetChatMessage(Int(a[0]), Ptr<char>(a[1]), Int(a[2])))
SLOT(Contains) { return StringContains(Text(a[0]), Text(a[1]), Int(a[2])); }
// The BotMatch at a[1] belongs to the caller. MatchVariable takes the same type back through a
// const pointer, so a found match can be queried later without any state kept here.
SLOT(FindMatch) { return BotFindMatch(Text(a[0]), Ptr<BotMatch>(a[1]), (unsigned)Int(a[2])); }
VOID_SLOT(MatchVariable,
          BotMatchVariable(Ptr<const BotMatch>(a[0]), Int(a[1]), Ptr<char>(a[2]), Int(a[3])))
VOID_SLOT(UnifyBlanks, UnifyWhiteSpaces(Ptr<char>(a[0])))
VOID_SLOT(ReplaceSynonyms, BotReplaceSynonyms(Ptr<char>(a[0]), (unsigned)Int(a[1])))
SLOT(LoadChatFile) { return BotLoadChatFile(Int(a[0]), Text(a[1]), Text(a[2])); }
VOID_SLOT(SetChatGender, BotSetChatGender(Int(a[0]), Int(a[1])))
VOID_SLOT(SetChatName, BotSetChatName(Int(a[0]), Text(a[1])))

VOID_SLOT(ResetGoalState, BotResetGoalState(Int(a[0])))
VOID_SLOT(ResetAvoidGoals, BotResetAvoidGoals(Int(a[0])))
VOID_SLOT(RemoveFromAvoidGoals, BotRemoveFromAvoidGoals(Int(a[0]), Int(a[1])))
VOID_SLOT(PushGoal, BotPushGoal(Int(a[0]), Ptr<const BotGoal>(a[1])))
VOID_SLOT(PopGoal, BotPopGoal(Int(a[0])))
VOID_SLOT(EmptyGoalStack, BotEmptyGoalStack(Int(a[0])))
VOID_SLOT(DumpAvoidGoals, BotDumpAvoidGoals(Int(a[0])))
VOID_SLOT(DumpGoalStack, BotDumpGoalStack(Int(a[0])))
VOID_SLOT(GoalName, BotGoalName(Int(a[0]), Ptr<char>(a[1]), Int(a[2])))
SLOT(GetTopGoal) { return BotGetTopGoal(Int(a[0]), Ptr<BotGoal>(a[1])); }
// Returns 0 and leaves the caller's goal untouched when fewer than two goals are on the stack.
SLOT(GetSecondGoal) { return BotGetSecondGoal(Int(a[0]), Ptr<BotGoal>(a[1])); }
// Returns 1 when an item was chosen. The goal itself is not returned: it is pushed on the goal
// stack, where GetTopGoal can read it.
SLOT(ChooseLTG) {
  return BotChooseLongTermItemGoal(Int(a[0]), Ptr<const float>(a[1]), Ptr<const int>(a[2]),
                                   Int(a[3]));
}
// Takes two words more than ChooseLTG: a long-term goal, which may be null, and a limit on travel
// time, read as a float.
SLOT(ChooseNBG) {
  return BotChooseNearbyItemGoal(Int(a[0]), Ptr<const float>(a[1]), Ptr<const int>(a[2]),
                                 Int(a[3]), Ptr<const BotGoal>(a[4]), Float(a[5]));
}
SLOT(TouchingGoal) { return BotTouchingGoal(Ptr<const float>(a[0]), Ptr<const BotGoal>(a[1])); }
// Word 2 is passed on to match the signature, but BotItemGoalVisibleButAbsent leaves that
// parameter unnamed and does not use it.
SLOT(VisibleButAbsent) {
  return BotItemGoalVisibleButAbsent(Int(a[0]), Ptr<const float>(a[1]), Ptr<const float>(a[2]),
                                     Ptr<const BotGoal>(a[3]));
}
SLOT(GetLevelItemGoal) { return BotGetLevelItemGoal(Int(a[0]), Text(a[1]), Ptr<BotGoal>(a[2])); }
SLOT(NextCampSpotGoal) { return BotGetNextCampSpotGoal(Int(a[0]), Ptr<BotGoal>(a[1])); }
SLOT(MapLocationGoal) { return BotGetMapLocationGoal(Text(a[0]), Ptr<BotGoal>(a[1])); }
// Gives the seconds left, or 0 when the goal is not being avoided or the handle has no state.
SLOT(AvoidGoalTime) { return FloatWord(BotAvoidGoalTime(Int(a[0]), Int(a[1]))); }
VOID_SLOT(InitLevelItems, BotInitLevelItems())
VOID_SLOT(UpdateEntityItems, BotUpdateEntityItems())
SLOT(LoadItemWeights) { return BotLoadItemWeights(Int(a[0]), Text(a[1])); }
VOID_SLOT(FreeItemWeights, BotFreeItemWeights(Int(a[0])))
VOID_SLOT(InterbreedGoals, BotInterbreedGoalFuzzyLogic(Int(a[0]), Int(a[1]), Int(a[2])))
VOID_SLOT(SaveGoals, BotSaveGoalFuzzyLogic(Int(a[0]), Text(a[1])))
VOID_SLOT(MutateGoals, BotMutateGoalFuzzyLogic(Int(a[0])))
SLOT(AllocGoalState) { return BotAllocGoalState(Int(a[0])); }
VOID_SLOT(FreeGoalState, BotFreeGoalState(Int(a[0])))

SLOT(BestFightWeapon) { return BotChooseBestFightWeapon(Int(a[0]), Ptr<const int>(a[1])); }
VOID_SLOT(GetWeaponInfo, BotGetWeaponInfo(Int(a[0]), Int(a[1]), Ptr<WeaponInfo>(a[2])))
SLOT(LoadWeaponWeights) { return BotLoadWeaponWeights(Int(a[0]), Text(a[1])); }
// The comma expression marks the unused argument pointer as used and then returns the handle.
SLOT(AllocWeaponState) { return (void)a, BotAllocWeaponState(); }
VOID_SLOT(FreeWeaponState, BotFreeWeaponState(Int(a[0])))
VOID_SLOT(ResetWeaponState, BotResetWeaponState(Int(a[0])))
SLOT(Genetic) {
  // The ranks are only read. The two parents and the child come back through the three int
  // pointers, which are set to 0 even when the selection fails.
  return GeneticParentsAndChildSelection(Int(a[0]), Ptr<const float>(a[1]), Ptr<int>(a[2]),
                                         Ptr<int>(a[3]), Ptr<int>(a[4]));
}

#undef SLOT
#undef VOID_SLOT

}  // namespace

void BotLibFillAIExport(botlib_export_t *table) {
  // Position decides the slot number, so an entry inserted or moved here shifts the slots after
  // it.
  static const botlibSlot_t ai[] = {
      S_LoadCharacter, S_FreeCharacter, S_CharFloat, S_CharBoundedFloat, S_CharInteger, S_CharBoundedInteger,
      S_CharString,  // 61-67
      S_AllocChatState, S_FreeChatState, S_QueueConsoleMessage, S_RemoveConsoleMessage, S_NextConsoleMessage,
      S_NumConsoleMessages, S_InitialChat, S_NumInitialChats, S_ReplyChat, S_ChatLength, S_EnterChat,
      S_GetChatMessage,  // 68-79
      S_Contains, S_FindMatch, S_MatchVariable, S_UnifyBlanks, S_ReplaceSynonyms, S_LoadChatFile,
      S_SetChatGender, S_SetChatName,  // 80-87
      S_ResetGoalState, S_ResetAvoidGoals, S_RemoveFromAvoidGoals, S_PushGoal, S_PopGoal, S_EmptyGoalStack,
      S_DumpAvoidGoals, S_DumpGoalStack, S_GoalName, S_GetTopGoal, S_GetSecondGoal, S_ChooseLTG, S_ChooseNBG,
      S_TouchingGoal, S_VisibleButAbsent, S_GetLevelItemGoal, S_NextCampSpotGoal, S_MapLocationGoal,
      S_AvoidGoalTime, S_InitLevelItems, S_UpdateEntityItems, S_LoadItemWeights, S_FreeItemWeights,
      S_InterbreedGoals, S_SaveGoals, S_MutateGoals, S_AllocGoalState, S_FreeGoalState,  // 88-115
  };
  // Checks the count only, 55 entries. Two entries swapped by mistake would still compile.
  static_assert(sizeof(ai) / sizeof(ai[0]) == 115 - 61 + 1, "slots 61-115");
  // Entry 0 goes to slot 61 and entry 54 to slot 115.
  for (int i = 0; i < (int)(sizeof(ai) / sizeof(ai[0])); i++) table->slot[61 + i] = ai[i];
  BotLibFillMoveExport(table);
  static const botlibSlot_t weapons[] = {S_BestFightWeapon,  S_GetWeaponInfo,   S_LoadWeaponWeights,
                                         S_AllocWeaponState, S_FreeWeaponState, S_ResetWeaponState,
                                         S_Genetic};
  // Fills slots 128 to 134. The count 7 is written by hand, so it must change together with the
  // weapons array.
  for (int i = 0; i < 7; i++) table->slot[128 + i] = weapons[i];
}
