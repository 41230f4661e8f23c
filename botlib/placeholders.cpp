// Stand-ins for the parts of the bot library that are not built yet: the
// area world, the elementary actions and the AI modules. Setup steps succeed,
// queries answer 0.
#include "botlib/bl_modules.h"

// placeholder until the area world, elementary actions and AI are built
int AAS_Setup(void) { return BLERR_NOERROR; }
int EA_Setup(void) { return BLERR_NOERROR; }
int BotSetupWeaponAI(void) { return BLERR_NOERROR; }
int BotSetupGoalAI(int) { return BLERR_NOERROR; }
int BotSetupChatAI(void) { return BLERR_NOERROR; }
int BotSetupMoveAI(void) { return BLERR_NOERROR; }

void BotShutdownChatAI(void) {}
void BotShutdownMoveAI(void) {}
void BotShutdownGoalAI(void) {}
void BotShutdownWeaponAI(void) {}
void BotShutdownWeights(void) {}
void BotShutdownCharacters(void) {}
void AAS_Shutdown(void) {}
void EA_Shutdown(void) {}

int AAS_StartFrame(float) { return BLERR_NOERROR; }
int AAS_LoadMap(const char *) { return BLERR_NOERROR; }
int AAS_Loaded(void) { return 0; }
void AAS_RestartMap(void) {}
void BotInitLevelItems(void) {}
void BotSetBrushModelTypes(void) {}
int AAS_UpdateEntity(int, const BotEntityState *) { return BLERR_NOERROR; }

// placeholder until the module of the slot is built: answers 0
static intptr_t BotLib_SlotNotBuilt(const intptr_t *) { return 0; }

static void BotLibFillStandIns(botlib_export_t *table, int first, int last) {
  for (int i = first; i <= last; i++) table->slot[i] = BotLib_SlotNotBuilt;
}

void BotLibFillAASExport(botlib_export_t *table) { BotLibFillStandIns(table, 0, 30); }
void BotLibFillEAExport(botlib_export_t *table) { BotLibFillStandIns(table, 31, 60); }
void BotLibFillAIExport(botlib_export_t *table) { BotLibFillStandIns(table, 61, 134); }
intptr_t BotLibDebugTestSlot(const intptr_t *args) { return BotLib_SlotNotBuilt(args); }
