// Program entry of dedserver: start-up without input, then the frame loop
// paced by a 5 ms sleep so that an idle server does not spin.
#include "core/common.h"
#include "core/cvar.h"
#include "core/net.h"
#include "platform/sys.h"
#include "platform/syscon.h"

#include <SDL.h>

#include <string>

int main(int argc, char **argv) {
  if (SDL_Init(0) != 0) return 1;

  std::string commandLine = Sys_JoinArguments(argc, argv);
  Sys_CreateConsole();
  Sys_Milliseconds();

  Com_Initialize(&commandLine[0]);
  try {
    NET_Init();
  } catch (const comError_t &) {
    Sys_Error("Error during initialization");
  }
  Com_Print("Working directory: %s\n", Sys_Cwd());
  if (Cvar_IntegerValue("dedicated") == 0 && Cvar_IntegerValue("viewlog") == 0) Sys_ShowConsole(0, false);

  // No exit of its own: quit, a fatal error or the console window ends it.
  for (;;) {
    if (Sys_QuitSignalled()) Com_Quit_f();
    if (Cvar_IntegerValue("dedicated")) SDL_Delay(5);
    Com_RunFrame();
  }
}
