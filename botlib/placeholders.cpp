// Stand-ins for the parts of the bot library that are not built yet: the
// area world's routing, the elementary actions and the AI modules. Setup
// steps succeed, queries answer 0.
#include "botlib/aas_pending.h"
#include "botlib/bl_modules.h"

// placeholder until the elementary actions and AI are built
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
void EA_Shutdown(void) {}

void BotInitLevelItems(void) {}
void BotSetBrushModelTypes(void) {}

// placeholder until routing and alternative routes are built
void AAS_InitRouting(void) {}
void AAS_FreeRoutingCaches(void) {}
void AAS_InitTimedAreaFlags(void) {}
void AAS_ExpireTimedAreaFlags(void) {}
void AAS_ResetRoutingUpdates(void) {}
void AAS_EnableRoutingArea(int, int) {}
void AAS_InitAlternativeRouting(void) {}
void AAS_ShutdownAlternativeRouting(void) {}

// placeholder until the module of the slot is built: answers 0
static intptr_t BotLib_SlotNotBuilt(const intptr_t *) { return 0; }

static void BotLibFillStandIns(botlib_export_t *table, int first, int last) {
  for (int i = first; i <= last; i++) table->slot[i] = BotLib_SlotNotBuilt;
}

void BotLibFillEAExport(botlib_export_t *table) { BotLibFillStandIns(table, 31, 60); }
void BotLibFillAIExport(botlib_export_t *table) { BotLibFillStandIns(table, 61, 134); }
intptr_t BotLibDebugTestSlot(const intptr_t *args) { return BotLib_SlotNotBuilt(args); }
