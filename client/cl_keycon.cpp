// The console line's keys (commands, history, scrolling, completion) and the
// chat line's keys.
#include "client/cl_console.h"
#include "client/cl_keys.h"
#include "client/cl_scr.h"

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/strings.h"

// Handles the keys of the console line and the chat line. Key_ConsoleKey tries its own keys in
// order and passes the rest to the shared field editor; Enter queues the line as a command and
// stores the field in a ring of past lines. key_nextHistoryLine counts the stored lines and
// key_historyLine is the place being browsed, both turned into a slot by the modulo.
editField_t key_consoleField;
editField_t key_history[CON_HISTORY_LINES];
int key_nextHistoryLine;
int key_historyLine;

static void Key_ConsoleEnter(void) {
  con.completionHighlight = 0;
  char *line = key_consoleField.buffer;
  // Outside a game there is nobody to talk to, so "map" becomes "\map"; an empty line becomes a
  // lone backslash.
  if (cls.state != CLS_ACTIVE && line[0] != '\\' && line[0] != '/') {
    // The copy is needed because Com_sprintf must not read from the buffer it is writing.
    char typed[MAX_EDIT_LINE];
    Xs_strncpyz(typed, line, sizeof(typed));
    Com_sprintf(line, MAX_EDIT_LINE, "\\%s", typed);
    key_consoleField.cursor++;
  }
  Com_Print("]%s\n", line);
  if (line[0] == '\\' || line[0] == '/') {
    Cbuf_AddText(line + 1);
  } else if (!line[0]) {
    return;  // an empty line while playing
  } else {
    Cbuf_AddText("cmd say ");
    Cbuf_AddText(line);
  }
  Cbuf_AddText("\n");

  // Stores the whole field, so a recalled line brings back its cursor, scroll and width too.
  key_history[key_nextHistoryLine % CON_HISTORY_LINES] = key_consoleField;
  key_nextHistoryLine++;
  key_historyLine = key_nextHistoryLine;
  EditField_Clear(&key_consoleField);
  // Clearing keeps the width, which may be an old one from a recalled line.
  key_consoleField.widthInChars = con_fieldWidth;
  // Shows the emptied line before the queued command runs.
  if (cls.state == CLS_DISCONNECTED) SCR_UpdateScreen();
}

static bool Key_EndsHighlight(int key) {
  switch (key) {
    case K_LEFTARROW: case K_RIGHTARROW: case K_KP_LEFTARROW: case K_KP_5: case K_KP_RIGHTARROW:
    case K_KP_SLASH: case K_KP_MINUS: case K_KP_PLUS: case K_KP_STAR: case K_KP_EQUALS:
      return true;
    default:
      return key >= 32 && key <= 127;
  }
}

static void Key_ShowHistory(void) {
  key_consoleField = key_history[key_historyLine % CON_HISTORY_LINES];
  con.completionHighlight = 0;
}

void Key_ConsoleKey(int key) {
  const bool ctrl = Key_IsDown(K_CTRL), shift = Key_IsDown(K_SHIFT);
  if (key == 'l' && ctrl) {
    Cbuf_AddText("clear\n");
    return;
  }
  if (key == K_ENTER || key == K_KP_ENTER) {
    Key_ConsoleEnter();
    return;
  }
  if (key == K_TAB) {
    Key_CompleteCommand();
    return;
  }
  // Placed after the Tab case, so repeated completion keeps the highlight while typing ends it.
  if (Key_EndsHighlight(key)) con.completionHighlight = 0;

  // Shift with the wheel browses the history, so it must be tested before the plain wheel, which
  // scrolls.
  if ((key == K_MWHEELUP && shift) || key == K_UPARROW || key == K_KP_UPARROW || (key == 'p' && ctrl)) {
    // Stops at the first line ever entered or CON_HISTORY_LINES back, beyond which slots have been
    // overwritten.
    if (key_nextHistoryLine - key_historyLine < CON_HISTORY_LINES && key_historyLine > 0) key_historyLine--;
    Key_ShowHistory();
    return;
  }
  if ((key == K_MWHEELDOWN && shift) || key == K_DOWNARROW || key == K_KP_DOWNARROW || (key == 'n' && ctrl)) {
    if (key_historyLine == key_nextHistoryLine) return;
    key_historyLine++;
    Key_ShowHistory();
    return;
  }
  if (key == K_PGUP || key == K_KP_PGUP) {
    Con_PageUp();
    return;
  }
  if (key == K_PGDN || key == K_KP_PGDN) {
    Con_PageDown();
    return;
  }
  if (key == K_MWHEELUP || key == K_MWHEELDOWN) {
    for (int i = 0; i < (ctrl ? 3 : 1); i++) {
      if (key == K_MWHEELUP) {
        Con_PageUp();
      } else {
        Con_PageDown();
      }
    }
    return;
  }
  if ((key == K_HOME || key == K_KP_HOME) && ctrl) {
    Con_Top();
    return;
  }
  if ((key == K_END || key == K_KP_END) && ctrl) {
    Con_Bottom();
    return;
  }
  Field_KeyDownEvent(&key_consoleField, key);
}

static void Key_CloseChat(void) {
  cls.keyCatchers &= ~KEYCATCH_MESSAGE;
  EditField_Clear(&con_chatField);
}

void Key_MessageKey(int key) {
  if (key == K_ESCAPE) {
    Key_CloseChat();
    return;
  }
  if (key == K_ENTER || key == K_KP_ENTER) {
    // An empty line, or one outside a running game, is not sent, but the chat still closes.
    if (con_chatField.buffer[0] && cls.state == CLS_ACTIVE) {
      static const char *const formats[] = {"say \"%s\"\n", "say_team \"%s\"\n", "say_buddy \"%s\"\n"};
      char command[MAX_STRING_CHARS];
      // con_chatMode must be 0, 1 or 2 to pick a format here.
      Com_sprintf(command, sizeof(command), formats[con_chatMode], con_chatField.buffer);
      CL_AddReliableCommand(command);
    }
    Key_CloseChat();
    return;
  }
  Field_KeyDownEvent(&con_chatField, key);
}
