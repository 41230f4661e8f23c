// The connect screen: the address, what the connection waits for, and the
// last message the server sent (a refusal, for example). Drawn on its own
// background while connecting, and over the client game's picture while the
// map loads.
#include "ui_local.h"

#include <cstdio>

// Connection states the menus read from the client state record.
enum { STATE_CONNECTING = 3, STATE_CHALLENGING = 4, STATE_CONNECTED = 5, STATE_LOADING = 6,
       STATE_PRIMED = 7 };

static const char *Ui_ConnectStateText(const uiClientState_t &cs, char *buffer, int size) {
  switch (cs.connState) {
    case STATE_CONNECTING:
      std::snprintf(buffer, size, "Awaiting challenge... %d", cs.connectPacketCount);
      return buffer;
    case STATE_CHALLENGING:
      std::snprintf(buffer, size, "Awaiting connection... %d", cs.connectPacketCount);
      return buffer;
    case STATE_CONNECTED: return "Awaiting gamestate...";
    case STATE_LOADING: return "Loading the map...";
    case STATE_PRIMED: return "Awaiting the first snapshot...";
    default: return "";
  }
}

void Ui_DrawConnectScreen(int overlay) {
  static const float panel[4] = {0.03f, 0.04f, 0.08f, 0.75f};
  static const float stateColor[4] = {1, 0.9f, 0.3f, 1};
  static const float messageColor[4] = {1, 0.45f, 0.35f, 1};
  static const float hintColor[4] = {0.6f, 0.65f, 0.75f, 1};
  static uiClientState_t cs;  // 3 KB: kept off the stack
  UiSys_GetClientState(&cs);
  if (overlay) {
    S2D_FillRect(&ui.screen, 0, UI_MESSAGE_Y - 8, S2D_SCREEN_WIDTH, UI_LINE_STEP * 3 + 16, panel);
  } else {
    Ui_DrawBackground();
  }
  char line[1100], state[64];
  std::snprintf(line, sizeof(line), "Connecting to %s", cs.servername);
  float y = UI_MESSAGE_Y;
  Ui_DrawText(UI_MESSAGE_X, y, line, nullptr);
  y += UI_LINE_STEP;
  Ui_DrawText(UI_MESSAGE_X, y, Ui_ConnectStateText(cs, state, sizeof(state)), stateColor);
  y += UI_LINE_STEP;
  if (cs.messageString[0]) {
    y += UI_LINE_STEP * Ui_DrawWrapped(UI_MESSAGE_X, y, 72, 4, cs.messageString, messageColor);
  } else if (cs.connState == STATE_CONNECTING && cs.connectPacketCount > 1) {
    Ui_DrawText(UI_MESSAGE_X, y, "No answer from the server yet.", messageColor);
    y += UI_LINE_STEP;
  }
  if (!overlay) Ui_DrawText(UI_MESSAGE_X, y + UI_LINE_STEP, "Escape cancels.", hintColor);
}
