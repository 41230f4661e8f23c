// Entry points of the library's area world and AI modules that the
// library-level operations call, and the fillers of their export slots.
#pragma once

#include "interfaces/botlib_api.h"

struct BotEntityState;

// Setup steps in order; each returns an error code (0 success).
int AAS_Setup(void);
int EA_Setup(void);
int BotSetupWeaponAI(void);
int BotSetupGoalAI(int singlePlayer);
int BotSetupChatAI(void);
int BotSetupMoveAI(void);

// Shutdown steps.
void BotShutdownChatAI(void);
void BotShutdownMoveAI(void);
void BotShutdownGoalAI(void);
void BotShutdownWeaponAI(void);
void BotShutdownWeights(void);
void BotShutdownCharacters(void);
void AAS_Shutdown(void);
void EA_Shutdown(void);

// Frame, map and entity services.
int AAS_StartFrame(float time);
int AAS_LoadMap(const char *mapName);
int AAS_Loaded(void);
// The same map restarted: entity links and routing back to their start.
void AAS_RestartMap(void);
void BotInitLevelItems(void);
void BotSetBrushModelTypes(void);
int AAS_UpdateEntity(int entityNum, const BotEntityState *state);

// Export slots of the area world (0-30 but the reserved ones), the
// elementary actions (31-60 but 58) and the AI modules (61-134).
void BotLibFillAASExport(botlib_export_t *table);
void BotLibFillEAExport(botlib_export_t *table);
void BotLibFillAIExport(botlib_export_t *table);
void BotLibFillMoveExport(botlib_export_t *table);
// The debug test of export slot 149.
intptr_t BotLibDebugTestSlot(const intptr_t *args);

// Elementary chat actions: the client commands "say %s" and "say_team %s".
void EA_Say(int client, const char *str);
void EA_SayTeam(int client, const char *str);
