// The error path: error kinds, bursts, recursive errors and unwinding.
#include "core/common.h"

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"
#include "platform/sys.h"
#include "server/server_public.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

static bool com_errorEntered;
static char com_errorMessage[MAX_PRINT_MSG];
static int com_lastErrorTime;
static int com_errorCount;
static bool com_fatalExit;
static char com_fatalMessage[MAX_PRINT_MSG];

bool Com_ErrorEntered(void) { return com_errorEntered; }

const char *Com_LastErrorMessage(void) { return com_errorMessage; }

void Com_BeginFatalExit(const char *text) {
  if (com_fatalExit) return;
  com_fatalExit = true;
  Xs_strncpyz(com_fatalMessage, text, sizeof(com_fatalMessage));
  Com_RedirectDrop();
}

// An error raised while the program is already leaving: nothing more is run.
[[noreturn]] static void Com_ErrorDuringFatalExit(const char *text) {
  fflush(stdout);
  fprintf(stderr, "recursive error '%s' after: %s\n", text, com_fatalMessage);
  fflush(stderr);
  std::_Exit(1);
}

// Shuts down what the kind asks for; returns only for the kinds that unwind.
static void Com_HandleErrorKind(errorKind_t kind) {
  if (kind == ERRK_SERVER_DISCONNECT) {
    if (!com_dedicatedBuild) {
      CL_Disconnect(1);
      CL_FlushMemory();
    }
    return;
  }
  if (kind == ERRK_DROP || kind == ERRK_DISCONNECT) {
    Com_Print("********************\nERROR: %s\n********************\n", com_errorMessage);
    SV_Shutdown(va("Server crashed: %s\n", com_errorMessage));
    if (!com_dedicatedBuild) {
      CL_Disconnect(1);
      CL_FlushMemory();
    }
    return;
  }
  if (kind == ERRK_AUTOUPDATE && !com_dedicatedBuild) {
    CL_Disconnect(1);
    CL_FlushMemory();
    com_errorEntered = false;
    // A full update server moves on to the next one; the program keeps
    // running while the client contacts it.
    if (!Xs_strnicmp(com_errorMessage, "Server is full", 14) && CL_ResolveAutoUpdateServer()) {
      CL_GetAutoUpdate();
    }
    return;
  }

  // ERRK_FATAL, ERRK_FATAL_CRASH and, in dedserver, every other kind.
  if (!com_dedicatedBuild) CL_Shutdown();
  SV_Shutdown(va("Server fatal crashed: %s\n", com_errorMessage));
  Com_Shutdown(kind == ERRK_FATAL_CRASH ? 1 : 0);
  Sys_Error("%s", com_errorMessage);
}

void Com_RaiseError(errorKind_t kind, const char *fmt, ...) {
  va_list ap;
  if (com_fatalExit) {
    char text[MAX_PRINT_MSG];
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    Com_ErrorDuringFatalExit(text);
  }

  if (Cvar_IntegerValue("com_buildScript")) kind = ERRK_FATAL;

  // Local files become usable again.
  if (FS_Initialized()) FS_PureServerSetLoadedPaks("", "");

  int now = Sys_Milliseconds();
  if (now - com_lastErrorTime < 100) {
    if (++com_errorCount > 3) kind = ERRK_FATAL;
  } else {
    com_errorCount = 0;
  }
  com_lastErrorTime = now;

  if (com_errorEntered) {
    char text[MAX_PRINT_MSG];
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    Sys_Error("recursive error '%s' after: %s", text, com_errorMessage);
  }

  com_errorEntered = true;
  va_start(ap, fmt);
  vsnprintf(com_errorMessage, sizeof(com_errorMessage), fmt, ap);
  va_end(ap);

  if (kind != ERRK_DISCONNECT) Cvar_ForceSet("com_errorMessage", com_errorMessage);

  Com_HandleErrorKind(kind);
  // A redirect belongs to the work being unwound (a remote command): it ends
  // here, its text going to its receiver, so later output is local again.
  Com_RedirectEnd();
  com_errorEntered = false;
  throw comError_t(kind);
}

void Com_TestError_f(void) {
  if (Cmd_ArgCount() > 1) Com_RaiseError(ERRK_DROP, "Testing drop error");
  Com_RaiseError(ERRK_FATAL, "Testing fatal error");
}
