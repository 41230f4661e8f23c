// Command buffer: console lines and scripts queued as one text, executed line
// by line. "exec", "vstr", "echo" and "wait" feed or hold it.
#include "core/cmd.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"

#include <climits>
#include <cstdlib>
#include <cstring>

static byte cbuf_data[CBUF_SIZE];
static int cbuf_maxsize = CBUF_SIZE;
static int cbuf_cursize;
static int cmd_wait;

void Cbuf_Init(void) {
  cbuf_maxsize = CBUF_SIZE;
  cbuf_cursize = 0;
  cmd_wait = 0;
}

void Cbuf_AddText(const char *text) {
  int len = (int)strlen(text);
  if (len >= cbuf_maxsize - cbuf_cursize) {
    Com_Print("Cbuf_AddText: overflow\n");
    return;
  }
  memcpy(cbuf_data + cbuf_cursize, text, len);
  cbuf_cursize += len;
}

// Inserts a, then b, then '\n' at the front, or nothing when it does not fit.
static void Cbuf_InsertPieces(const char *a, const char *b) {
  size_t la = strlen(a);
  size_t lb = strlen(b);
  size_t total = la + lb + 1;
  if (total > (size_t)(cbuf_maxsize - cbuf_cursize)) {
    Com_Print("Cbuf_InsertText overflowed\n");
    return;
  }
  memmove(cbuf_data + total, cbuf_data, cbuf_cursize);
  memcpy(cbuf_data, a, la);
  memcpy(cbuf_data + la, b, lb);
  cbuf_data[la + lb] = '\n';
  cbuf_cursize += (int)total;
}

void Cbuf_InsertText(const char *text) {
  Cbuf_InsertPieces(text, "");
}

void Cbuf_ExecuteText(exec_when mode, const char *text) {
  switch (mode) {
  case EXEC_NOW:
    if (text && text[0]) {
      Cmd_ExecuteString(text);
    } else {
      Cbuf_ExecutePending();
    }
    break;
  case EXEC_INSERT:
    Cbuf_InsertText(text);
    break;
  case EXEC_APPEND:
    Cbuf_AddText(text);
    break;
  default:
    Com_RaiseError(ERRK_FATAL, "Cbuf_ExecuteText: bad exec_when");
  }
}

void Cbuf_ExecutePending(void) {
  char line[CMD_LINE_CHARS];

  while (cbuf_cursize > 0) {
    if (cmd_wait) {
      cmd_wait--;
      break;
    }

    // A line ends at '\n', '\r', or a ';' outside quotes.
    int quotes = 0;
    int i;
    for (i = 0; i < cbuf_cursize; i++) {
      byte c = cbuf_data[i];
      if (c == '"') {
        quotes++;
      }
      if (!(quotes & 1) && c == ';') {
        break;
      }
      if (c == '\n' || c == '\r') {
        break;
      }
    }
    if (i >= CMD_LINE_CHARS - 1) {
      i = CMD_LINE_CHARS - 1;
    }
    memcpy(line, cbuf_data, i);
    line[i] = 0;

    // Drop the line and the character after it; an over-long line loses its
    // 1024th character and the rest runs as the next line.
    if (i >= cbuf_cursize) {
      cbuf_cursize = 0;
    } else {
      i++;
      cbuf_cursize -= i;
      memmove(cbuf_data, cbuf_data + i, cbuf_cursize);
    }

    Cmd_ExecuteString(line);
  }
}

// --------------------------------------------------------------- commands

void Cmd_Exec_f(void) {
  if (Cmd_ArgCount() != 2) {
    Com_Print("exec <filename> : execute a script file\n");
    return;
  }
  char filename[MAX_QPATH];
  Xs_strncpyz(filename, Cmd_Arg(1), sizeof(filename));
  Com_AddDefaultExtension(filename, sizeof(filename), ".cfg");

  void *text = nullptr;
  FS_ReadFile(filename, &text);
  if (!text) {
    Com_Print("couldn't exec %s\n", Cmd_Arg(1));
    return;
  }
  Com_Print("execing %s\n", Cmd_Arg(1));
  Cbuf_InsertText((const char *)text);
  FS_FreeFile(text);
}

void Cmd_Vstr_f(void) {
  if (Cmd_ArgCount() != 2) {
    Com_Print("vstr <variablename> : execute a variable command\n");
    return;
  }
  Cbuf_InsertPieces(Cvar_StringValue(Cmd_Arg(1)), "\n");
}

// Queues "cpm" with the arguments as its one quoted argument.
void Cmd_Echo_f(void) {
  Cbuf_AddText("cpm \"");
  for (int i = 1; i < Cmd_ArgCount(); i++) {
    Cbuf_AddText(va("%s ", Cmd_Arg(i)));
  }
  Cbuf_AddText("\"\n");
}

// A negative count would stall the buffer for billions of executions; it
// counts as no wait.
void Cmd_Wait_f(void) {
  if (Cmd_ArgCount() != 2) {
    cmd_wait = 1;
    return;
  }
  long n = strtol(Cmd_Arg(1), nullptr, 10);
  if (n > INT_MAX) {
    n = INT_MAX;
  }
  cmd_wait = n > 0 ? (int)n : 0;
}
