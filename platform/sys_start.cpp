// Program start shared by the client's and the dedicated server's entries.
#include "core/common.h"
#include "core/cvar.h"
#include "core/net.h"
#include "platform/sys.h"
#include "platform/syscon.h"

#include <SDL.h>

#include <string>

bool Sys_StartProgram(int argc, char **argv, void (*startInput)(void)) {
  if (SDL_Init(0) != 0) return false;

  std::string commandLine = Sys_JoinArguments(argc, argv);
  Sys_CreateConsole();
  Sys_Milliseconds();

  Com_Initialize(&commandLine[0]);
  try {
    NET_Init();
    if (startInput) startInput();
  } catch (const comError_t &) {
    Sys_Error("Error during initialization");
  }
  Com_Print("Working directory: %s\n", Sys_Cwd());
  if (Cvar_IntegerValue("dedicated") == 0 && Cvar_IntegerValue("viewlog") == 0) Sys_ShowConsole(0, false);
  return true;
}
