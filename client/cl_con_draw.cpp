// Drawing the console: the dropped-down panel with its scroll-back and input
// line, or the notify lines and the chat prompt.
#include "client/cl_console.h"

#include "client/cl_keys.h"
#include "client/cl_scr.h"
#include "client/cl_translate.h"
#include "client/client.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"

#include <cstring>

// Length of the line's first word as the command tokenizer splits it,
// without touching the tokenizer's shared arguments (a draw may run inside
// a command).
static int Con_FirstWordLength(const char *line) {
  const char *p = line;
  while (*p && (signed char)*p <= ' ') p++;
  if (*p == '"') {
    const char *end = std::strchr(p + 1, '"');
    return end ? (int)(end - p - 1) : (int)std::strlen(p + 1);
  }
  int n = 0;
  while ((signed char)p[n] > ' ' && p[n] != '"' && !(p[n] == '/' && (p[n + 1] == '/' || p[n + 1] == '*'))) n++;
  return n;
}

static void Con_DrawInput(void) {
  if (cls.state != CLS_DISCONNECTED && !(cls.keyCatchers & KEYCATCH_CONSOLE)) return;
  const int y = con.visLines - SMALLCHAR_HEIGHT * 2;
  if (con.completionHighlight) {
    const int wordLength = Con_FirstWordLength(key_consoleField.buffer);
    if (wordLength != con.completionHighlight) {
      static const float highlight[4] = {0.5f, 0.5f, 0.2f, 0.45f};
      re.SetColor(highlight);
      re.StretchPic(16.0f + SMALLCHAR_WIDTH * con.completionHighlight, (float)(con.visLines - 30),
                    (float)(SMALLCHAR_WIDTH * (wordLength - con.completionHighlight)), 14, 0, 0, 0, 0,
                    cls.whiteShader);
    }
  }
  re.SetColor(con.color);
  SCR_DrawSmallChar((int)con.xadjust + SMALLCHAR_WIDTH, y, ']');
  Field_Draw(&key_consoleField, (int)con.xadjust + 2 * SMALLCHAR_WIDTH, y,
             cls.glconfig.vidWidth - 3 * SMALLCHAR_WIDTH, 1);
}

// The cells of one line that are not blank, each in its colour; the
// renderer colour changes only when the colour does.
static void Con_DrawLineCells(const uint16_t *line, int x0, int y, int *currentColor) {
  for (int x = 0; x < con.lineWidth; x++) {
    const int ch = line[x] & 0xff;
    if (ch == ' ') continue;
    const int color = (line[x] >> 8) & (SCR_COLORS - 1);
    if (color != *currentColor) {
      *currentColor = color;
      re.SetColor(scr_colorTable[color]);
    }
    SCR_DrawSmallChar(x0 + (x + 1) * SMALLCHAR_WIDTH, y, ch);
  }
}

static void Con_DrawSolidConsole(float frac) {
  const int screenHeight = cls.glconfig.vidHeight;
  int lines = (int)(screenHeight * frac);
  if (lines > screenHeight) lines = screenHeight;
  if (lines <= 0) return;

  re.SetColor(nullptr);
  int y = (int)(frac * SCREEN_HEIGHT - 2);
  if (y < 1) {
    y = 0;
  } else {
    SCR_DrawPic(0, 0, SCREEN_WIDTH, (float)y, cls.consoleShader);
    if (frac >= 0.5f) {
      const float logo[4] = {2 * frac, 2 * frac, 2 * frac, 1};
      re.SetColor(logo);
      SCR_DrawPic(192, 70, 256, 128, cls.consoleShader2);
      re.SetColor(nullptr);
    }
  }
  if (frac < 1.0f) {
    static const float line[4] = {0.75f, 0.75f, 0.75f, 1};
    SCR_FillRect(0, (float)y, SCREEN_WIDTH, 1.25f, line);
  }

  re.SetColor(scr_colorTable[7]);
  const char version[] = ENGINE_VERSION;
  const int versionLength = (int)sizeof(version) - 1;
  for (int i = 0; i < versionLength; i++) {
    SCR_DrawSmallChar(cls.glconfig.vidWidth - versionLength * SMALLCHAR_WIDTH + i * SMALLCHAR_WIDTH,
                      lines - 24, version[i]);
  }

  con.visLines = lines;
  // The input line goes into the render command list before the scroll-back,
  // which may fill the list.
  Con_DrawInput();

  int rows = (lines - SMALLCHAR_WIDTH) / SMALLCHAR_WIDTH;
  y = lines - SMALLCHAR_HEIGHT * 3;
  if (con.display != con.current) {
    re.SetColor(scr_colorTable[7]);
    for (int x = 0; x < con.lineWidth; x += 4) SCR_DrawSmallChar((x + 1) * SMALLCHAR_WIDTH, y, '^');
    y -= SMALLCHAR_HEIGHT;
    rows--;
  }

  int row = con.display;
  if (con.x == 0) row--;
  int currentColor = 7;
  re.SetColor(scr_colorTable[currentColor]);
  for (int i = 0; i < rows; i++, y -= SMALLCHAR_HEIGHT, row--) {
    if (row < 0 || y < -SMALLCHAR_HEIGHT) break;  // nothing above can show
    if (con.current - row >= con.totalLines) continue;
    Con_DrawLineCells(con.text + (row % con.totalLines) * con.lineWidth, (int)con.xadjust, y, &currentColor);
  }
  re.SetColor(nullptr);
}

// The notify lines (notifyLines: con_drawnotify) and below them the chat line being
// typed (always: a player must see what he is about to say).
static void Con_DrawNotify(bool notifyLines) {
  const int modules = cls.keyCatchers & (KEYCATCH_UI | KEYCATCH_CGAME);
  const int xOffset = Cvar_IntegerValue("cl_conXOffset");
  int currentColor = 7;
  re.SetColor(scr_colorTable[currentColor]);
  int v = 0;
  for (int i = con.current - CON_NOTIFY_TIMES + 1; notifyLines && i <= con.current; i++) {
    if (i < 0) continue;
    const int time = con.times[i % CON_NOTIFY_TIMES];
    if (time == 0 || cls.realtime - time > Con_NotifyTime() * 1000) continue;
    if (cl.snap.ps.pm_type != 5 && modules) continue;  // 5: intermission
    Con_DrawLineCells(con.text + (i % con.totalLines) * con.lineWidth, xOffset + (int)con.xadjust, v,
                      &currentColor);
    v += SMALLCHAR_HEIGHT;
  }
  re.SetColor(nullptr);
  if (modules || !(cls.keyCatchers & KEYCATCH_MESSAGE)) return;

  static const char *const prompts[] = {"say:", "say_team:", "say_fireteam:"};
  char prompt[CG_TRANSLATED_CHARS];
  CL_TranslateString(prompts[con_chatMode], prompt);
  const int n = (int)std::strlen(prompt);
  SCR_DrawStringAlpha(8, v, prompt, 1.0f);
  if (con_chatMode == CHAT_PUBLIC) {
    Field_BigDraw(&con_chatField, n * BIGCHAR_WIDTH + 16, v, SCREEN_WIDTH - 32 - n * BIGCHAR_WIDTH, 1);
  } else {
    Field_BigDraw(&con_chatField, n * BIGCHAR_WIDTH + 32, v, SCREEN_WIDTH - 48 - n * BIGCHAR_WIDTH, 1);
  }
}

void Con_DrawConsole(void) {
  Con_CheckResize();
  if (cls.state == CLS_DISCONNECTED && !(cls.keyCatchers & (KEYCATCH_UI | KEYCATCH_CGAME))) {
    Con_DrawSolidConsole(1.0f);
  } else if (con.displayFrac) {
    Con_DrawSolidConsole(con.displayFrac);
  } else if (cls.state == CLS_ACTIVE) {
    const bool notifyLines = Cvar_IntegerValue("con_drawnotify") != 0;
    if (notifyLines || (cls.keyCatchers & KEYCATCH_MESSAGE)) Con_DrawNotify(notifyLines);
  }
}
