// Program start shared by the client's and the dedicated server's entries.
#include "core/common.h"
#include "core/cvar.h"
#include "core/net.h"
#include "platform/sys.h"
#include "platform/syscon.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

// A standard stream closed by whoever started us gets /dev/null, so that no
// file or socket opened later takes its number: standard input would read it
// as console lines, and what is printed would be written into it.
static void Sys_KeepStandardStreams(void) {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0 && devNull != fd) {
      dup2(devNull, fd);
      close(devNull);
    }
  }
}

bool Sys_StartProgram(int argc, char **argv, void (*startInput)(void)) {
  Sys_KeepStandardStreams();
  if (SDL_Init(0) != 0) return false;

  // The console lines point into it for the program's life (a file-system
  // restart reads them again).
  static std::string commandLine;
  commandLine = Sys_JoinArguments(argc, argv);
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
