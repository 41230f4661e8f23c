// Move states and moving toward a goal.
#include "botlib/bl_move.h"
#include "botlib/bl_modules.h"

int BotSetupMoveAI(void) {
  BotSetBrushModelTypes();
  return BLERR_NOERROR;
}
void BotShutdownMoveAI(void) {}
void BotLibFillMoveExport(botlib_export_t *) {}
