// Command buffer and console commands: the one text buffer every console line,
// script and binding goes through, the tokenizer, and the command table.
#pragma once

#include "interfaces/basic_types.h"

enum {
  CBUF_SIZE = 0x20000,        // command buffer bytes (not terminated)
  MAX_CMD_ARGS = 256,         // arguments of one tokenized line
  CMD_TOKEN_BYTES = 8448,     // NUL-terminated arguments of one line
  CMD_RAW_CHARS = 8192,       // copy of the tokenized line
  CMD_LINE_CHARS = 1024,      // one line taken from the buffer, terminator included
};

// When Cbuf_ExecuteText runs its text.
enum exec_when : int {
  EXEC_NOW = 0,     // at once as one command line (the whole buffer when empty)
  EXEC_INSERT = 1,  // at the front of the buffer
  EXEC_APPEND = 2,  // at the end of the buffer
};

typedef void (*xcommand_t)(void);

// ------------------------------------------------------------- buffer

void Cbuf_Init(void);
void Cbuf_AddText(const char *text);
// Inserts the text and a '\n' at the front.
void Cbuf_InsertText(const char *text);
// Any mode but the three exec_when values is fatal.
void Cbuf_ExecuteText(exec_when mode, const char *text);
// Runs the buffer line by line until it is empty or a wait stops it.
void Cbuf_ExecutePending(void);

// ------------------------------------------------------------- commands

// A null handler registers a name that is passed on to the game modules.
void Cmd_AddCommand(const char *name, xcommand_t handler);
void Cmd_RemoveCommand(const char *name);  // exact (case-sensitive) match
void Cmd_ForEachName(void (*callback)(const char *name));
void Cmd_Init(void);

// Tokenizes and runs one command line: commands, then cvars, then the
// client game, the server game and the user interface, then the server.
void Cmd_ExecuteString(const char *text);

// ------------------------------------------------------------- tokenizer
// One shared state: every Cmd_Tokenize replaces the arguments below.

void Cmd_Tokenize(const char *text);
int Cmd_ArgCount(void);
const char *Cmd_Arg(int index);  // "" out of range
void Cmd_ArgToBuffer(int index, char *buffer, int size);
const char *Cmd_ArgsJoined(void);  // arguments 1.. joined by blanks, at most 1023 chars
void Cmd_ArgsJoinedToBuffer(char *buffer, int size);
const char *Cmd_ArgsJoinedFrom(int first);  // at most 8191 chars
const char *Cmd_RawText(void);

// ------------------------------------------------------- console commands

void Cmd_List_f(void);  // "cmdlist"
void Cmd_Exec_f(void);  // "exec"
void Cmd_Vstr_f(void);  // "vstr"
void Cmd_Echo_f(void);  // "echo"
void Cmd_Wait_f(void);  // "wait"

// ------------------------------------- takers of lines no command handles
// Each returns 1 when it handled the current tokenized line.

int CL_CGameConsoleCommand(void);
int SV_GameConsoleCommand(void);
int CL_UIConsoleCommand(void);
void CL_ForwardCommandToServer(const char *text);
