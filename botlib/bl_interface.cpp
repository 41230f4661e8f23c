// The library's entry and its library-level operations: setup, shutdown,
// library variables, start of frame, map loading and entity updates.
#include "botlib/bl_interface.h"

#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_log.h"
#include "botlib/bl_modules.h"
#include "botlib/bl_precomp.h"
#include "core/strings.h"

#include <SDL.h>

#include <cstring>

// Holds the library's shared state and the operations that drive its modules. GetBotLibAPI comes
// first: it stores the game module's callbacks in bl_import, through which the other operations
// print, and hands back the filled table. Variables may be set before BotLibSetup, which reads
// them and brings up the modules; frame, map, entity and shutdown calls return
// BLERR_LIBRARYNOTSETUP until it has succeeded.
botlib_import_t bl_import;
botlibGlobals_t bl_globals;
static botlib_export_t bl_export;

// Counts from the first call, which returns 0 or close to it; the unsigned subtraction stays right
// when the SDL tick counter wraps.
int BotLibMilliseconds(void) {
  static int taken;
  static Uint32 base;
  if (!taken) {
    base = SDL_GetTicks();
    taken = 1;
  }
  return (int)(SDL_GetTicks() - base);
}

// Returns 1, after printing an error, when setup is missing, so callers leave on a true result.
static int BotLibNotSetup(const char *function) {
  if (bl_globals.setup) return 0;
  bl_import.Print(PRT_ERROR, "%s: bot library used before being setup\n", function);
  return 1;
}

int BotLibSetup(int singlePlayer) {
  bl_globals.developer = (int)LibVarGetValue("bot_developer");
  Log_Open("botlib.log");
  bl_import.Print(PRT_MESSAGE, "------- BotLib Initialization -------\n");
  bl_globals.maxclients = (int)LibVarValue("maxclients", "128");
  bl_globals.maxentities = (int)LibVarValue("maxentities", "1024");

  // Each module starts only if those before it returned 0, and the first nonzero code goes back to
  // the caller before bl_globals.setup is set.
  int code = AAS_Setup();
  if (!code) code = EA_Setup();
  if (!code) code = BotSetupWeaponAI();
  if (!code) code = BotSetupGoalAI(singlePlayer);
  if (!code) code = BotSetupChatAI();
  if (!code) code = BotSetupMoveAI();
  if (code) return code;

  // defines registered before setup are released, not just forgotten
  PC_RemoveAllGlobalDefines();
  bl_globals.setup = 1;
  return BLERR_NOERROR;
}

int BotLibShutdown(void) {
  if (BotLibNotSetup("BotLibShutdown")) return BLERR_LIBRARYNOTSETUP;
  // A shutdown call made while one is running returns at once, so no module is torn down twice.
  if (bl_globals.shutdownInProgress) return BLERR_NOERROR;
  bl_globals.shutdownInProgress = 1;
  BotShutdownChatAI();
  BotShutdownMoveAI();
  BotShutdownGoalAI();
  BotShutdownWeaponAI();
  BotShutdownWeights();
  BotShutdownCharacters();
  AAS_Shutdown();
  EA_Shutdown();
  LibVarDeAllocAll();
  PC_RemoveAllGlobalDefines();
  Log_Close();
  bl_globals.setup = 0;
  bl_globals.shutdownInProgress = 0;
  PC_CheckOpenSourceHandles();
  return BLERR_NOERROR;
}

int BotLibVarSet(const char *name, const char *value) {
  LibVarSet(name, value);
  return BLERR_NOERROR;
}

int BotLibVarGet(const char *name, char *value, int size) {
  if (!value || size < 1) return BLERR_NOERROR;
  Xs_strncpyz(value, LibVarGetString(name), size);
  value[size - 1] = 0;
  return BLERR_NOERROR;
}

int BotStartFrame(float time) {
  if (BotLibNotSetup("BotStartFrame")) return BLERR_LIBRARYNOTSETUP;
  return AAS_StartFrame(time);
}

int BotLoadMap(const char *mapName) {
  if (BotLibNotSetup("BotLoadMap")) return BLERR_LIBRARYNOTSETUP;
  if (mapName) {
    bl_import.Print(PRT_MESSAGE, "------------ Map Loading ------------\n");
    // A failed load returns its code here, so level items and brush model types are set up only
    // for a loaded map.
    int code = AAS_LoadMap(mapName);
    if (code) return code;
    BotInitLevelItems();
    BotSetBrushModelTypes();
    bl_import.Print(PRT_MESSAGE, "-------------------------------------\n");
    return BLERR_NOERROR;
  }
  AAS_RestartMap();
  return BLERR_NOERROR;
}

int BotUpdateEntity(int entityNum, const BotEntityState *state) {
  if (BotLibNotSetup("BotUpdateEntity")) return BLERR_LIBRARYNOTSETUP;
  // With maxentities at 1024, numbers 0 to 1023 pass.
  if (entityNum < 0 || entityNum >= bl_globals.maxentities) {
    bl_import.Print(PRT_ERROR, "%s: invalid entity number %d, [0, %d]\n", "BotUpdateEntity",
                    entityNum, bl_globals.maxentities - 1);
    return BLERR_INVALIDENTITYNUMBER;
  }
  return AAS_UpdateEntity(entityNum, state);
}

botlib_export_t *GetBotLibAPI(int apiVersion, const botlib_import_t *import) {
  // Copied before the version test so that the mismatch message can be printed. Clearing the table
  // leaves any slot that is not filled later null.
  bl_import = *import;
  memset(&bl_export, 0, sizeof(bl_export));
  if (apiVersion != BOTLIB_API_VERSION) {
    bl_import.Print(PRT_ERROR, "Mismatched BOTLIB_API_VERSION: expected %i, got %i\n",
                    BOTLIB_API_VERSION, apiVersion);
    return nullptr;
  }
  BotLibFillExport(&bl_export);
  BotLibFillAIExport(&bl_export);
  return &bl_export;
}
