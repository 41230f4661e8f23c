// Program entry of the client: start-up and the endless frame loop.
#include "core/common.h"
#include "core/cvar.h"
#include "platform/input.h"
#include "platform/sys.h"

#include <SDL.h>

int main(int argc, char **argv) {
  if (!Sys_StartProgram(argc, argv, IN_Init)) return 1;

  for (;;) {
    if (Sys_QuitSignalled()) Com_Quit_f();
    if (Cvar_IntegerValue("dedicated")) SDL_Delay(5);
    try {
      IN_Frame();
    } catch (const comError_t &) {
    }
    Com_RunFrame();
  }
}
