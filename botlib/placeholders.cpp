// Stand-ins for the parts of the bot library that are not built yet: the
// AI modules. Setup steps succeed, queries answer 0.
#include "botlib/aas_pending.h"
#include "botlib/bl_move.h"
#include "botlib/bl_modules.h"

// placeholder until the AI modules are built
int BotSetupWeaponAI(void) { return BLERR_NOERROR; }
int BotSetupGoalAI(int) { return BLERR_NOERROR; }
int BotSetupChatAI(void) { return BLERR_NOERROR; }

void BotShutdownChatAI(void) {}
void BotShutdownGoalAI(void) {}
void BotShutdownWeaponAI(void) {}
void BotShutdownWeights(void) {}
void BotShutdownCharacters(void) {}

void BotInitLevelItems(void) {}

// placeholder until the module of the slot is built: answers 0
static intptr_t BotLib_SlotNotBuilt(const intptr_t *) { return 0; }

void BotLibFillAIExport(botlib_export_t *table) {
  for (int i = 61; i <= 134; i++) table->slot[i] = BotLib_SlotNotBuilt;
  BotLibFillMoveExport(table);
}
