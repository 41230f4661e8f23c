// The client console: the scroll-back ring of printed text, the drop-down
// panel with its input line, the notify lines and the chat prompt.
#pragma once

#include <cstdint>

#include "client/cl_field.h"

enum {
  CON_TEXTSIZE = 65536,  // cells of the ring
  CON_NOTIFY_TIMES = 4,
  CON_BLANK_CELL = 0x0720,  // colour 7, blank
  CON_DEFAULT_WIDTH = 78,
};

struct consoleState_t {
  int initialized;
  uint16_t text[CON_TEXTSIZE];  // (colour << 8) | character
  int current;                  // line being written; row = line % totalLines
  int x;                        // next column of the current line
  int display;                  // line shown at the bottom when dropped down
  int lineWidth;
  int totalLines;
  float xadjust;
  float displayFrac;  // 0 closed .. 1 full screen
  float finalFrac;
  float desiredFrac;
  int visLines;  // pixel height of the last drawn console
  int times[CON_NOTIFY_TIMES];  // real time a line was finished; 0 = not shown
  float color[4];
  int completionHighlight;  // completed length of the first word; 0 = none
};

extern consoleState_t con;

// The chat line and its mode.
enum chatMode_t { CHAT_PUBLIC = 0, CHAT_TEAM = 1, CHAT_FIRETEAM = 2 };
extern editField_t con_chatField;
extern int con_chatMode;
// Characters of the console line: 78, then screen width / 8 - 2.
extern int con_fieldWidth;

void Con_CheckResize(void);
void Con_Linefeed(int skipNotify);
void Con_DrawConsole(void);
void Con_ToggleConsole_f(void);
void Con_Bottom(void);
void Con_Top(void);
void Con_PageUp(void);
void Con_PageDown(void);
float Con_NotifyTime(void);  // seconds a notify line shows
