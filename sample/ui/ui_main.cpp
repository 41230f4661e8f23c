// Entry commands of the stand-in menus and their console commands. The menus
// themselves (main, server list, in-game) are in ui_menus.cpp; each menu item
// is also a console command, so the menus work without a pointer.
#include "ui_local.h"

#include <cstdio>
#include <cstring>

uiStatic_t ui;

static void Ui_Init(void) {
  std::memset(&ui, 0, sizeof(ui));
  ui.screen.stretchPic = UiSys_StretchPic;
  ui.screen.setColor = UiSys_SetColor;
  ui.screen.white = UiSys_RegisterShaderNoMip("white");
  ui.screen.charset = UiSys_RegisterShaderNoMip("gfx/2d/consolechars");
  int width = 0, height = 0;
  UiSys_WindowSize(&width, &height);
  S2D_SetWindow(&ui.screen, width, height);
  ui.cursorX = UI_CURSOR_START_X;
  ui.cursorY = UI_CURSOR_START_Y;
  // The last address connected to, so a retry after a drop is one Enter.
  UiSys_CvarString("cl_currentServerAddress", ui.address, sizeof(ui.address));
  if (!std::strcmp(ui.address, "localhost")) ui.address[0] = 0;
}

// "ui_connect <address>", "ui_startmap <map>", "ui_servers", "ui_quit".
static int Ui_ConsoleCommand(void) {
  char cmd[64], arg[256], line[320];
  UiSys_Argv(0, cmd, sizeof(cmd));
  UiSys_Argv(1, arg, sizeof(arg));
  if (!std::strcmp(cmd, "ui_connect") && arg[0]) {
    std::snprintf(line, sizeof(line), "connect %s\n", arg);
  } else if (!std::strcmp(cmd, "ui_startmap") && arg[0]) {
    std::snprintf(line, sizeof(line), "map %s\n", arg);
  } else if (!std::strcmp(cmd, "ui_servers")) {
    Ui_Open(MENU_SERVERS);
    return 1;
  } else if (!std::strcmp(cmd, "ui_quit")) {
    std::snprintf(line, sizeof(line), "quit\n");
  } else {
    return 0;
  }
  Ui_Run(line, false);
  return 1;
}

MODULE_EXPORT intptr_t vmMain(intptr_t command, intptr_t a0, intptr_t a1, intptr_t, intptr_t,
                              intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                              intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  switch (command) {
    case UI_GET_API_VERSION: return UI_API_VERSION;
    case UI_INIT: Ui_Init(); return 0;
    case UI_SHUTDOWN: return 0;
    case UI_KEY_EVENT: Ui_KeyEvent((int)a0, (int)a1); return 0;
    case UI_MOUSE_EVENT: Ui_MouseEvent((int)a0, (int)a1); return 0;
    case UI_REFRESH: Ui_DrawMenu(); return 0;
    case UI_IS_FULLSCREEN: return ui.menu == MENU_MAIN || ui.menu == MENU_SERVERS;
    case UI_SET_ACTIVE_MENU:
      Ui_Open(a0 == UIMENU_MAIN ? MENU_MAIN : a0 == UIMENU_INGAME ? MENU_INGAME : MENU_NONE);
      return 0;
    case UI_CONSOLE_COMMAND: return Ui_ConsoleCommand();
    case UI_DRAW_CONNECT_SCREEN: Ui_DrawConnectScreen((int)a0); return 0;
    case UI_CHECK_KEY_EXEC: return 0;
    case UI_WANTS_RAW_KEYS: return 0;
    default: return 0;
  }
}
