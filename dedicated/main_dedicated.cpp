// Program entry of dedserver: start-up without input, then the frame loop
// paced by a 5 ms sleep so that an idle server does not spin.
#include "core/common.h"
#include "core/cvar.h"
#include "platform/sys.h"

#include <SDL.h>

int main(int argc, char **argv) {
  if (!Sys_StartProgram(argc, argv, nullptr)) return 1;

  // No exit of its own: quit, a fatal error or the console window ends it.
  for (;;) {
    if (Sys_QuitSignalled()) Com_Quit_f();
    if (Cvar_IntegerValue("dedicated")) SDL_Delay(5);
    Com_RunFrame();
  }
}
