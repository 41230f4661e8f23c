// Entry commands of the stand-in menus: a main menu (connect to an address,
// start a local map, quit), a server list and the in-game menu. Each menu
// item is also a console command, so the menus work without a pointer.
#include "ui_local.h"

#include <cstdio>
#include <cstring>

enum uiMenu_t { MENU_NONE, MENU_MAIN, MENU_INGAME, MENU_SERVERS };

static uiMenu_t activeMenu = MENU_NONE;

static void Ui_Open(uiMenu_t menu) {
  activeMenu = menu;
  int catchers = UiSys_GetCatcher();
  UiSys_SetCatcher(menu == MENU_NONE ? catchers & ~KEYCATCH_UI : catchers | KEYCATCH_UI);
}

// "ui_connect <address>", "ui_startmap <map>", "ui_servers", "ui_quit".
static int Ui_ConsoleCommand(void) {
  char cmd[64], arg[256], line[320];
  UiSys_Argv(0, cmd, sizeof(cmd));
  UiSys_Argv(1, arg, sizeof(arg));
  if (!strcmp(cmd, "ui_connect") && arg[0]) {
    snprintf(line, sizeof(line), "connect %s\n", arg);
  } else if (!strcmp(cmd, "ui_startmap") && arg[0]) {
    snprintf(line, sizeof(line), "map %s\n", arg);
  } else if (!strcmp(cmd, "ui_servers")) {
    Ui_Open(MENU_SERVERS);
    return 1;
  } else if (!strcmp(cmd, "ui_quit")) {
    snprintf(line, sizeof(line), "quit\n");
  } else {
    return 0;
  }
  Ui_Open(MENU_NONE);
  UiSys_ExecText(line);
  return 1;
}

static void Ui_KeyEvent(int key, int down) {
  if (!down) return;
  if (key == K_ESCAPE) Ui_Open(activeMenu == MENU_SERVERS ? MENU_MAIN : MENU_NONE);
}

// One box per item of the open menu; the server list shows one per server.
static void Ui_Refresh(void) {
  int items = 0;
  switch (activeMenu) {
    case MENU_NONE: return;
    case MENU_MAIN: items = 4; break;  // connect, start map, servers, quit
    case MENU_INGAME: items = 2; break;  // resume, quit
    case MENU_SERVERS: items = UiSys_ServerCount(0) + 1; break;  // servers and back
  }
  for (int i = 0; i < items; i++) UiSys_DrawBox(220, 120 + 40.0f * i, 200, 32);
}

MODULE_EXPORT intptr_t vmMain(intptr_t command, intptr_t a0, intptr_t a1, intptr_t, intptr_t,
                              intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                              intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  switch (command) {
    case UI_GET_API_VERSION: return UI_API_VERSION;
    case UI_INIT: activeMenu = MENU_NONE; return 0;
    case UI_SHUTDOWN: return 0;
    case UI_KEY_EVENT: Ui_KeyEvent((int)a0, (int)a1); return 0;
    case UI_MOUSE_EVENT: return 0;
    case UI_REFRESH: Ui_Refresh(); return 0;
    case UI_IS_FULLSCREEN: return activeMenu == MENU_MAIN || activeMenu == MENU_SERVERS;
    case UI_SET_ACTIVE_MENU:
      Ui_Open(a0 == UIMENU_MAIN ? MENU_MAIN : a0 == UIMENU_INGAME ? MENU_INGAME : MENU_NONE);
      return 0;
    case UI_CONSOLE_COMMAND: return Ui_ConsoleCommand();
    case UI_DRAW_CONNECT_SCREEN: return 0;
    case UI_CHECK_KEY_EXEC: return 0;
    case UI_WANTS_RAW_KEYS: return 0;
    default: return 0;
  }
}
