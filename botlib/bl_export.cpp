// Export slots 0-60 and 135-149: each unpacks its argument words and calls
// the operation.
#include "botlib/bl_interface.h"
#include "botlib/bl_modules.h"
#include "botlib/bl_precomp.h"
#include "botlib/bl_slotargs.h"

namespace {

using namespace blslot;

// Reserved slots: they take their arguments and do nothing.
intptr_t Reserved(const intptr_t *) { return 0; }

// Gives the library-level and script source operations the table's uniform signature, unpacking
// each argument word by position and type. Operations with a result pass it on, so error codes
// reach the game module; those without one return 0. BotLibFillExport then builds its part of the
// table, calling the AAS and EA fillers before it writes its own slots.
intptr_t Setup(const intptr_t *a) { return BotLibSetup(Int(a[0])); }
intptr_t Shutdown(const intptr_t *) { return BotLibShutdown(); }
intptr_t VarSet(const intptr_t *a) { return BotLibVarSet(Text(a[0]), Text(a[1])); }
// Word 2 is the buffer size that bounds the copy, so it must not exceed the room behind word 1.
intptr_t VarGet(const intptr_t *a) { return BotLibVarGet(Text(a[0]), Ptr<char>(a[1]), Int(a[2])); }
intptr_t AddGlobalDefine(const intptr_t *a) { return PC_AddGlobalDefine(Text(a[0])); }
intptr_t RemoveAllGlobalDefines(const intptr_t *) {
  PC_RemoveAllGlobalDefines();
  return 0;
}
intptr_t LoadSource(const intptr_t *a) { return PC_LoadSourceHandle(Text(a[0])); }
intptr_t FreeSource(const intptr_t *a) { return PC_FreeSourceHandle(Int(a[0])); }
intptr_t ReadToken(const intptr_t *a) { return PC_ReadTokenHandle(Int(a[0]), Ptr<PCToken>(a[1])); }
intptr_t SourceFileAndLine(const intptr_t *a) {
  return PC_SourceFileAndLine(Int(a[0]), Ptr<char>(a[1]), Ptr<int>(a[2]));
}
intptr_t UnreadToken(const intptr_t *a) {
  PC_UnreadLastTokenHandle(Int(a[0]));
  return 0;
}
intptr_t StartFrame(const intptr_t *a) { return BotStartFrame(Float(a[0])); }
intptr_t LoadMap(const intptr_t *a) { return BotLoadMap(Text(a[0])); }
intptr_t UpdateEntity(const intptr_t *a) {
  return BotUpdateEntity(Int(a[0]), Ptr<const BotEntityState>(a[1]));
}

}  // namespace

void BotLibFillExport(botlib_export_t *table) {
  BotLibFillAASExport(table);
  BotLibFillEAExport(table);
  // Coming after both fillers, these writes win: slot 58, set by BotLibFillEAExport, ends up
  // holding Reserved, which likewise returns 0.
  table->slot[20] = Reserved;
  table->slot[21] = Reserved;
  table->slot[29] = Reserved;
  table->slot[58] = Reserved;

  table->slot[BOTLIB_SLOT_SETUP] = Setup;
  table->slot[BOTLIB_SLOT_SHUTDOWN] = Shutdown;
  table->slot[BOTLIB_SLOT_VAR_SET] = VarSet;
  table->slot[BOTLIB_SLOT_VAR_GET] = VarGet;
  table->slot[BOTLIB_SLOT_PC_ADD_GLOBAL_DEFINE] = AddGlobalDefine;
  table->slot[BOTLIB_SLOT_PC_REMOVE_ALL_GLOBAL_DEFINES] = RemoveAllGlobalDefines;
  table->slot[BOTLIB_SLOT_PC_LOAD_SOURCE] = LoadSource;
  table->slot[BOTLIB_SLOT_PC_FREE_SOURCE] = FreeSource;
  table->slot[BOTLIB_SLOT_PC_READ_TOKEN] = ReadToken;
  table->slot[BOTLIB_SLOT_PC_SOURCE_FILE_AND_LINE] = SourceFileAndLine;
  table->slot[BOTLIB_SLOT_PC_UNREAD_TOKEN] = UnreadToken;
  table->slot[BOTLIB_SLOT_START_FRAME] = StartFrame;
  table->slot[BOTLIB_SLOT_LOAD_MAP] = LoadMap;
  table->slot[BOTLIB_SLOT_UPDATE_ENTITY] = UpdateEntity;
  // BotLibDebugTestSlot goes in without a wrapper because it already has the slot signature.
  table->slot[BOTLIB_SLOT_DEBUG_TEST] = BotLibDebugTestSlot;
}
