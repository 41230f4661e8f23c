// Reliable server commands handed to the client game, with the ones the
// engine acts on itself (disconnect, big config strings, cs, map_restart).
#include "client/client.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"

#include <cstring>

// A big config string arriving in pieces: "bcs0" starts it, "bcs1" adds,
// "bcs2" ends it and runs it as one "cs" command.
static char bigConfigString[BIG_INFO_STRING];

static void CL_AppendBigConfigString(const char *piece, int limit) {
  const size_t have = strlen(bigConfigString);
  if (have + strlen(piece) >= (size_t)limit) {
    Com_RaiseError(ERRK_DROP, "bcs exceeded BIG_INFO_STRING");
  }
  Xs_strcat(bigConfigString, sizeof(bigConfigString), piece);
}

int CL_GetServerCommand(int serverCommandNumber) {
  if (serverCommandNumber <= clc.serverCommandSequence - MAX_RELIABLE_COMMANDS) {
    if (clc.demoplaying) return 0;
    Com_RaiseError(ERRK_DROP, "CL_GetServerCommand: a reliable command was cycled out");
  }
  if (serverCommandNumber > clc.serverCommandSequence) {
    Com_RaiseError(ERRK_DROP, "CL_GetServerCommand: requested a command not received");
  }

  clc.lastExecutedServerCommand = serverCommandNumber;
  const char *text = clc.serverCommands[serverCommandNumber & (MAX_RELIABLE_COMMANDS - 1)];
  if (Cvar_IntegerValue("cl_showServerCommands")) {
    Com_DevPrint("serverCommand: %i : %s\n", serverCommandNumber, text);
  }

  for (;;) {
    Cmd_Tokenize(text);
    const char *cmd = Cmd_Arg(0);

    if (!strcmp(cmd, "disconnect")) {
      if (Cmd_ArgCount() >= 2) {
        Com_RaiseError(ERRK_SERVER_DISCONNECT, "Server Disconnected - %s", Cmd_Arg(1));
      }
      Com_RaiseError(ERRK_SERVER_DISCONNECT, "Server disconnected\n");
    }
    if (!strcmp(cmd, "bcs0")) {
      Com_sprintf(bigConfigString, sizeof(bigConfigString), "cs %s \"%s", Cmd_Arg(1), Cmd_Arg(2));
      return 0;
    }
    if (!strcmp(cmd, "bcs1")) {
      CL_AppendBigConfigString(Cmd_Arg(2), BIG_INFO_STRING);
      return 0;
    }
    if (!strcmp(cmd, "bcs2")) {
      CL_AppendBigConfigString(Cmd_Arg(2), BIG_INFO_STRING - 1);
      Xs_strcat(bigConfigString, sizeof(bigConfigString), "\"");
      text = bigConfigString;
      continue;  // now "cs" index "text"
    }
    if (!strcmp(cmd, "cs")) {
      CL_ConfigstringModified();
      Cmd_Tokenize(text);  // the change tokenized other text
      return 1;
    }
    if (!strcmp(cmd, "map_restart")) {
      Con_ClearNotify();
      memset(cl.cmds, 0, sizeof(cl.cmds));
      return 1;
    }
    if (!strcmp(cmd, "popup")) return 0;
    if (!strcmp(cmd, "clientLevelShot")) {
      if (!com_sv_running->integer) return 0;
      Con_Close();
      Cbuf_AddText("wait ; wait ; wait ; wait ; screenshot levelshot\n");
      return 1;
    }
    return 1;
  }
}
