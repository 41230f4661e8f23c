// Command table and command execution.
#include "core/cmd.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "core/strings.h"
#include "server/server_public.h"

#include <cstring>

// Runs command lines against one linked list of named commands. Cmd_ExecuteString tokenizes the
// line into the shared argument state and looks up argument 0 without regard to case; the handler
// takes no parameters and reads its arguments from that same state. A line that no handler takes
// is offered onward until something accepts it.
struct cmd_t {
  cmd_t *next;
  char *name;
  xcommand_t function;
};

static cmd_t *cmd_functions;

void Cmd_AddCommand(const char *name, xcommand_t handler) {
  for (cmd_t *cmd = cmd_functions; cmd; cmd = cmd->next) {
    if (!strcmp(name, cmd->name)) {
      // Registering a taken name with a null handler is silent and keeps the existing entry.
      if (handler) {
        Com_Print("Cmd_AddCommand: %s already defined\n", name);
      }
      return;
    }
  }
  cmd_t *cmd = (cmd_t *)Z_SmallAlloc(sizeof(cmd_t));
  cmd->name = Z_CopyString(name);
  cmd->function = handler;
  cmd->next = cmd_functions;
  cmd_functions = cmd;
}

void Cmd_RemoveCommand(const char *name) {
  // back points at the link that leads to the entry, so the list head and a middle entry are
  // unlinked the same way.
  for (cmd_t **back = &cmd_functions; *back; back = &(*back)->next) {
    cmd_t *cmd = *back;
    if (!strcmp(name, cmd->name)) {
      *back = cmd->next;
      Z_Free(cmd->name);
      Z_Free(cmd);
      return;
    }
  }
}

void Cmd_ForEachName(void (*callback)(const char *name)) {
  // The next link is read after the callback, so the callback must not remove the command it was
  // given.
  for (cmd_t *cmd = cmd_functions; cmd; cmd = cmd->next) {
    callback(cmd->name);
  }
}

void Cmd_ExecuteString(const char *text) {
  Cmd_Tokenize(text);
  if (!Cmd_ArgCount()) {
    return;
  }

  const char *name = Cmd_Arg(0);
  for (cmd_t **back = &cmd_functions; *back; back = &(*back)->next) {
    cmd_t *cmd = *back;
    if (!Xs_stricmp(name, cmd->name)) {
      // Recently used commands stay near the front.
      *back = cmd->next;
      cmd->next = cmd_functions;
      cmd_functions = cmd;
      // The entry is relinked before the call and not touched after it, so a handler may add or
      // remove commands, itself included. A null handler falls through to the takers below.
      if (cmd->function) {
        cmd->function();
        return;
      }
      break;
    }
  }

  if (Cvar_HandleCommand()) {
    return;
  }
  if (Cvar_IntegerValue("cl_running") && CL_CGameConsoleCommand()) {
    return;
  }
  if (Cvar_IntegerValue("sv_running") && SV_GameConsoleCommand()) {
    return;
  }
  if (Cvar_IntegerValue("cl_running") && CL_UIConsoleCommand()) {
    return;
  }
  CL_ForwardCommandToServer(text);
}

void Cmd_List_f(void) {
  const char *match = Cmd_ArgCount() > 1 ? Cmd_Arg(1) : nullptr;
  int count = 0;
  for (cmd_t *cmd = cmd_functions; cmd; cmd = cmd->next) {
    if (match && !Com_WildcardMatch(match, cmd->name, 0)) {
      continue;
    }
    Com_Print("%s\n", cmd->name);
    count++;
  }
  Com_Print("%i commands\n", count);
}

void Cmd_Init(void) {
  Cmd_AddCommand("cmdlist", Cmd_List_f);
  Cmd_AddCommand("exec", Cmd_Exec_f);
  Cmd_AddCommand("vstr", Cmd_Vstr_f);
  Cmd_AddCommand("echo", Cmd_Echo_f);
  Cmd_AddCommand("wait", Cmd_Wait_f);
}
