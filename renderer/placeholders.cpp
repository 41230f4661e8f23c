// Stand-ins for functions of subsystems that are not built yet.
#include "client/cl_ref.h"
#include "core/common.h"

// placeholder until the renderer is built: a table whose operations draw
// nothing; start-up says so once.
static void R_StandInShutdown(int) {}
static void R_StandInBeginRegistration(clGlConfig_t *config) {
  Com_Print("Renderer not present: nothing is drawn.\n");
  config->vidWidth = 640;
  config->vidHeight = 480;
  config->maxTextureSize = 0;
  config->stereoEnabled = 0;
}
static int R_StandInRegisterShader(const char *) { return 0; }
static void R_StandInEndRegistration(void) {}
static void R_StandInPurgeCache(void) {}

const clRefExport_t *GetRefAPI(int apiVersion) {
  static const clRefExport_t table = {R_StandInShutdown, R_StandInBeginRegistration,
                                      R_StandInRegisterShader, R_StandInEndRegistration,
                                      R_StandInPurgeCache};
  if (apiVersion != REF_API_VERSION) {
    Com_Print("Mismatched REF_API_VERSION: expected %i, got %i\n", REF_API_VERSION, apiVersion);
    return nullptr;
  }
  return &table;
}
