// The console's text ring: printing with colour escapes and word wrap, line
// feeds and notify times, re-flow on a width change, scrolling, the drop-down
// motion, and the console's commands.
#include "client/cl_console.h"

#include "client/cl_keys.h"
#include "client/cl_scr.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"

#include <cstring>
#include <vector>

// Printed text becomes 16-bit cells in one fixed array that the current line width cuts into rows,
// and a line number modulo con.totalLines gives its row. CL_ConsolePrint places the cells and
// starts new lines through Con_Linefeed, while the scroll functions move only con.display.
// Con_RunConsole slides the panel towards the height that the toggle command picked. The first
// print that is not suppressed lays out the rows through Con_CheckResize. Con_Init must come
// before Con_RunConsole and the toggle command, which read cvars it registers.
consoleState_t con;
editField_t con_chatField;
int con_chatMode;
int con_fieldWidth = CON_DEFAULT_WIDTH;

static cvar_t *con_notifytime, *con_conspeed, *con_autoclear, *con_restricted;

static void Con_BlankCells(uint16_t *cells, int count) {
  for (int i = 0; i < count; i++) cells[i] = CON_BLANK_CELL;
}

void Con_ClearNotify(void) {
  for (int &t : con.times) t = 0;
}

// The width is also kept in con_fieldWidth because Con_ToggleConsole_f copies it back into the
// input field.
void Con_SetInputWidth(int chars) {
  con_fieldWidth = chars;
  key_consoleField.widthInChars = chars;
}

// A new width changes both the row length and the row count: 640 pixels give 80 - 2 = 78 columns
// and 65536 / 78 = 840 rows, 1024 pixels give 126 columns and 520 rows.
void Con_CheckResize(void) {
  const int screenColumns = cls.glconfig.vidWidth / SMALLCHAR_WIDTH;
  // A screen of 23 pixels or less keeps 78 columns (and the text it has).
  const int width = screenColumns <= 2 ? CON_DEFAULT_WIDTH : screenColumns - 2;
  if (width == con.lineWidth) return;
  if (screenColumns <= 2) {
    con.lineWidth = width;
    con.totalLines = CON_TEXTSIZE / width;
    Con_BlankCells(con.text, CON_TEXTSIZE);
  } else {
    const int oldWidth = con.lineWidth, oldTotal = con.totalLines;
    con.lineWidth = width;
    con.totalLines = CON_TEXTSIZE / width;
    // The old cells are copied out first because the new rows overlap them in the same array.
    const std::vector<uint16_t> old(con.text, con.text + CON_TEXTSIZE);
    Con_BlankCells(con.text, CON_TEXTSIZE);
    if (oldWidth > 0) {
      const int lines = oldTotal < con.totalLines ? oldTotal : con.totalLines;
      const int chars = oldWidth < width ? oldWidth : width;
      // Lines go newest first, from the bottom row up, so when the new layout has fewer rows the
      // oldest lines are lost. A narrower width cuts off line ends; they are not wrapped again.
      for (int i = 0; i < lines; i++) {
        // The second modulo keeps the row in range when current - i is negative.
        const int from = ((con.current - i) % oldTotal + oldTotal) % oldTotal;
        for (int j = 0; j < chars; j++) {
          con.text[(con.totalLines - 1 - i) * width + j] = old[from * oldWidth + j];
        }
      }
    }
    Con_ClearNotify();
  }
  // Lines are renumbered so that the newest is the last row. This also keeps current - totalLines
  // + 1, the oldest line, from being negative.
  con.current = con.totalLines - 1;
  con.display = con.current;
}

void Con_Linefeed(int skipNotify) {
  if (con.current >= 0) con.times[con.current % CON_NOTIFY_TIMES] = skipNotify ? 0 : cls.realtime;
  con.x = 0;
  // The view follows new text only if it was at the bottom; a reader who has scrolled back stays
  // on the same line.
  if (con.display == con.current) con.display++;
  con.current++;
  // The row being entered may still hold the oldest line of the ring, so it is blanked before
  // anything is written to it.
  Con_BlankCells(con.text + (con.current % con.totalLines) * con.lineWidth, con.lineWidth);
}

void CL_ConsolePrint(const char *text) {
  int skipNotify = 0;
  if (!std::strncmp(text, "[skipnotify]", 12)) {
    skipNotify = 1;
    text += 12;
  }
  if (cl_noprint && cl_noprint->integer) return;
  if (!con.initialized) {
    for (float &c : con.color) c = 1;
    // No real width equals -1, so Con_CheckResize cannot return early, and it finds no old text to
    // carry over.
    con.lineWidth = -1;
    Con_CheckResize();
    con.initialized = 1;
  }

  // Colour starts at 7 on each call, so an escape does not carry over into the next print.
  int color = 7;
  while (*text) {
    if (SCR_IsColorEscape(text)) {
      color = text[1] == '*' ? 7 : SCR_ColorIndex(text[1]);
      text += 2;
      continue;
    }
    int wordLength = 0;
    while (wordLength < con.lineWidth && (signed char)text[wordLength] > ' ') wordLength++;
    // A word that would reach the last column moves to the next line: with 78 columns and x at 70,
    // seven letters stay and eight wrap. Bytes above 127 are negative as signed char and so end a
    // word.
    if (wordLength != con.lineWidth && con.x + wordLength >= con.lineWidth) Con_Linefeed(skipNotify);

    const unsigned char c = (unsigned char)*text++;
    if (c == '\n') {
      Con_Linefeed(skipNotify);
    } else if (c == '\r') {
      // The row is not blanked, so the text that follows overwrites it from the left.
      con.x = 0;
    } else {
      con.text[(con.current % con.totalLines) * con.lineWidth + con.x] = (uint16_t)((color << 8) | c);
      if (++con.x >= con.lineWidth) {
        Con_Linefeed(skipNotify);
        con.x = 0;
      }
    }
  }

  if (con.current >= 0) {
    if (skipNotify) {
      // This clears the slot of the line before the current one, wrapping round: with current at 8
      // the slot is 0 - 1, which becomes 3.
      int previous = con.current % CON_NOTIFY_TIMES - 1;
      if (previous < 0) previous = CON_NOTIFY_TIMES - 1;
      con.times[previous] = 0;
    } else {
      con.times[con.current % CON_NOTIFY_TIMES] = cls.realtime;
    }
  }
}

// ------------------------------------------------------------ scrolling

void Con_PageUp(void) {
  con.display -= 2;
  // The view stops at the oldest line the ring still holds; one line further up would map to the
  // row of the newest.
  if (con.current - con.display >= con.totalLines) con.display = con.current - con.totalLines + 1;
}

void Con_PageDown(void) {
  con.display += 2;
  if (con.display > con.current) con.display = con.current;
}

void Con_Bottom(void) { con.display = con.current; }

void Con_Top(void) {
  con.display = con.totalLines;
  if (con.current - con.totalLines >= con.totalLines) con.display = con.current - con.totalLines + 1;
}

// ------------------------------------------------------------ motion

void Con_RunConsole(void) {
  con.finalFrac = (cls.keyCatchers & KEYCATCH_CONSOLE) ? con.desiredFrac : 0;
  // The speed is in screen heights per second: at 3, a 20 ms frame moves the panel by 0.06. The
  // tests after each move stop it from overshooting.
  const float step = con_conspeed->value * cls.realFrametime * 0.001f;
  if (con.finalFrac < con.displayFrac) {
    con.displayFrac -= step;
    if (con.finalFrac > con.displayFrac) con.displayFrac = con.finalFrac;
  } else if (con.finalFrac > con.displayFrac) {
    con.displayFrac += step;
    if (con.finalFrac < con.displayFrac) con.displayFrac = con.finalFrac;
  }
}

void Con_ToggleConsole_f(void) {
  con.completionHighlight = 0;
  // The restriction applies to closing as well as opening. The key pair that passes it includes
  // Ctrl, so on a screen with a known height it opens the short console.
  if (con_restricted->integer && !(Key_IsDown(K_CTRL) && Key_IsDown(K_SHIFT))) return;
  if (con_autoclear->integer) EditField_Clear(&key_consoleField);
  key_consoleField.widthInChars = con_fieldWidth;
  Con_ClearNotify();
  if (cls.keyCatchers & KEYCATCH_CONSOLE) {
    cls.keyCatchers &= ~KEYCATCH_CONSOLE;
    con.desiredFrac = 0;
    return;
  }
  cls.keyCatchers |= KEYCATCH_CONSOLE;
  if (Key_IsDown(K_CTRL) && cls.glconfig.vidHeight > 0) {
    con.desiredFrac = 80.0f / cls.glconfig.vidHeight;  // five rows
  } else if (Key_IsDown(K_ALT)) {
    con.desiredFrac = 1.0f;
  } else {
    con.desiredFrac = 0.5f;
  }
}

// Both fractions drop to 0 at once, so the panel vanishes without sliding up.
void Con_Close(void) {
  if (!com_cl_running || !com_cl_running->integer) return;
  EditField_Clear(&key_consoleField);
  cls.keyCatchers &= ~KEYCATCH_CONSOLE;
  Con_ClearNotify();
  con.finalFrac = 0;
  con.displayFrac = 0;
}

// ------------------------------------------------------------ commands

static void Con_MessageMode(int mode, int width) {
  con_chatMode = mode;
  EditField_Clear(&con_chatField);
  con_chatField.widthInChars = width;
  // The bit is toggled, so a message command given while the prompt is open closes it; the typed
  // text is cleared either way.
  cls.keyCatchers ^= KEYCATCH_MESSAGE;
}

static void Con_MessageMode_f(void) { Con_MessageMode(CHAT_PUBLIC, 30); }
static void Con_MessageMode2_f(void) { Con_MessageMode(CHAT_TEAM, 25); }
static void Con_MessageMode3_f(void) { Con_MessageMode(CHAT_FIRETEAM, 26); }

// Line numbers and the write column stay as they were, so printing goes on from the same place.
static void Con_Clear_f(void) {
  Con_BlankCells(con.text, CON_TEXTSIZE);
  Con_Bottom();
}

// Only the character byte is tested, so blanks of any colour count as blank.
static bool Con_LineBlank(const uint16_t *line) {
  for (int x = 0; x < con.lineWidth; x++) {
    if ((line[x] & 0xff) != ' ') return false;
  }
  return true;
}

static void Con_Dump_f(void) {
  if (Cmd_ArgCount() != 2) {
    Com_Print("usage: condump <filename>\n");
    return;
  }
  Com_Print("Dumped console text to %s.\n", Cmd_Arg(1));
  const fileHandle_t f = FS_FOpenFileWrite(Cmd_Arg(1));
  if (!f) {
    Com_Print("ERROR: couldn't open.\n");
    return;
  }
  // The dump starts at the oldest line in the ring and skips leading blank lines; later blank
  // lines are written as bare newlines.
  int l = con.current - con.totalLines + 1;
  while (l <= con.current && Con_LineBlank(con.text + (l % con.totalLines) * con.lineWidth)) l++;
  char buffer[1024];
  // At most 1022 characters of a line are taken, which leaves room in the buffer for the newline.
  const int width = con.lineWidth < (int)sizeof(buffer) - 1 ? con.lineWidth : (int)sizeof(buffer) - 2;
  for (; l <= con.current; l++) {
    const uint16_t *line = con.text + (l % con.totalLines) * con.lineWidth;
    int n = 0;
    for (int x = 0; x < width; x++) buffer[n++] = (char)(line[x] & 0xff);
    while (n > 0 && buffer[n - 1] == ' ') n--;
    buffer[n++] = '\n';
    FS_Write(buffer, n, f);
  }
  FS_FCloseFile(f);
}

void Con_Init(void) {
  con_notifytime = Cvar_Get("con_notifytime", "7", 0);
  con_conspeed = Cvar_Get("scr_conspeed", "3", 0);
  Cvar_Get("con_debug", "0", CVF_ARCHIVE);
  con_autoclear = Cvar_Get("con_autoclear", "1", CVF_ARCHIVE);
  con_restricted = Cvar_Get("con_restricted", "0", CVF_INIT);

  EditField_Clear(&key_consoleField);
  key_consoleField.widthInChars = con_fieldWidth;
  for (editField_t &line : key_history) {
    EditField_Clear(&line);
    line.widthInChars = con_fieldWidth;
  }

  Cmd_AddCommand("toggleConsole", Con_ToggleConsole_f);
  Cmd_AddCommand("clear", Con_Clear_f);
  Cmd_AddCommand("condump", Con_Dump_f);
  Cmd_AddCommand("clMessageMode", Con_MessageMode_f);
  Cmd_AddCommand("clMessageMode2", Con_MessageMode2_f);
  Cmd_AddCommand("clMessageMode3", Con_MessageMode3_f);
}

// Before Con_Init has run this gives 7, the same as the cvar's default.
float Con_NotifyTime(void) { return con_notifytime ? con_notifytime->value : 7; }
