// The menus: main (start the sample map, connect to a typed address, the
// server list, quit), the server list and the in-game menu (resume, leave,
// quit). The arrows move the marked item, Enter chooses it, the mouse
// cursor marks the item under it and a click chooses that one.
#include "ui_local.h"

#include <cctype>
#include <cstdio>
#include <cstring>

enum { MAIN_START, MAIN_CONNECT, MAIN_SERVERS, MAIN_QUIT, MAIN_ITEMS };
enum { INGAME_RESUME, INGAME_LEAVE, INGAME_QUIT, INGAME_ITEMS };

static const char *const mainLabels[MAIN_ITEMS] = {"Start rooms", "Connect to", "Server list", "Quit"};
static const char *const ingameLabels[INGAME_ITEMS] = {"Resume", "Leave", "Quit"};

int Ui_ItemCount(void) {
  switch (ui.menu) {
    case MENU_MAIN: return MAIN_ITEMS;
    case MENU_INGAME: return INGAME_ITEMS;
    case MENU_SERVERS: return Ui_ServerRows() + 2;  // the rows, refresh and back
    default: return 0;
  }
}

void Ui_ItemRect(int item, float *x, float *y, float *w, float *h) {
  *x = UI_ITEM_X;
  *y = UI_ITEM_Y + UI_ITEM_STEP * item;
  *w = UI_ITEM_WIDTH;
  *h = UI_ITEM_HEIGHT;
  if (ui.menu != MENU_SERVERS) return;
  const int rows = Ui_ServerRows();
  if (item < rows) {
    *x = UI_LIST_X - 4;
    *y = UI_LIST_Y + UI_LIST_ROW * (item + 1) - 2;
    *w = S2D_SCREEN_WIDTH - 2 * *x;
    *h = UI_LIST_ROW;
    return;
  }
  *x = UI_ITEM_X + (item == rows ? 0 : UI_ITEM_WIDTH - UI_BUTTON_WIDTH);
  *y = UI_BUTTON_Y;
  *w = UI_BUTTON_WIDTH;
}

void Ui_Open(uiMenu_t menu) {
  if (menu != ui.menu) ui.selected = 0;
  ui.menu = menu;
  if (menu == MENU_SERVERS) Ui_RefreshServers();
  const int catchers = UiSys_GetCatcher();
  UiSys_SetCatcher(menu == MENU_NONE ? catchers & ~KEYCATCH_UI : catchers | KEYCATCH_UI);
}

// Runs a command line once the menus are out of the way. Starting a game
// also clears the last error, so the next return to the menu shows only
// what happened since.
void Ui_Run(const char *line, bool clearError) {
  if (clearError) UiSys_CvarSet("com_errorMessage", "");
  Ui_Open(MENU_NONE);
  UiSys_ExecText(line);
}

static void Ui_Activate(int item) {
  char line[128];
  switch (ui.menu) {
    case MENU_MAIN:
      if (item == MAIN_START) Ui_Run("map rooms\n", true);
      if (item == MAIN_CONNECT && ui.address[0]) {
        std::snprintf(line, sizeof(line), "connect %s\n", ui.address);
        Ui_Run(line, true);
      }
      if (item == MAIN_SERVERS) Ui_Open(MENU_SERVERS);
      if (item == MAIN_QUIT) Ui_Run("quit\n", false);
      break;
    case MENU_INGAME:
      if (item == INGAME_RESUME) Ui_Open(MENU_NONE);
      if (item == INGAME_LEAVE) Ui_Run("disconnect\n", false);
      if (item == INGAME_QUIT) Ui_Run("quit\n", false);
      break;
    case MENU_SERVERS: {
      const int rows = Ui_ServerRows();
      if (item < rows) Ui_ActivateServer(item);
      if (item == rows) {
        Ui_RefreshServers();
        ui.selected = 0;  // the list starts again: its first row, or "Refresh" while empty
      }
      if (item == rows + 1) Ui_Open(MENU_MAIN);
      break;
    }
    default: break;
  }
}

// Characters an address can hold: a host name or IP, a port. Anything else
// (';', quotes, blanks) could turn the connect line into other commands.
static bool Ui_AddressChar(int c) {
  return std::isalnum(c) || c == '.' || c == ':' || c == '-' || c == '_' || c == '[' || c == ']';
}

// Typed text goes to the main menu's address field.
static void Ui_CharEvent(int c) {
  if (ui.menu != MENU_MAIN) return;
  const size_t len = std::strlen(ui.address);
  if (c == 8) {
    if (ui.selected == MAIN_CONNECT && len) ui.address[len - 1] = 0;
    return;
  }
  if (c < 32 || c > 126 || !Ui_AddressChar(c)) return;
  ui.selected = MAIN_CONNECT;
  if (len + 1 < sizeof(ui.address)) {
    ui.address[len] = (char)c;
    ui.address[len + 1] = 0;
  }
}

// The item under the cursor, -1 when none.
static int Ui_ItemAtCursor(void) {
  for (int i = 0; i < Ui_ItemCount(); i++) {
    float x, y, w, h;
    Ui_ItemRect(i, &x, &y, &w, &h);
    if (ui.cursorX >= x && ui.cursorX < x + w && ui.cursorY >= y && ui.cursorY < y + h) return i;
  }
  return -1;
}

void Ui_KeyEvent(int key, int down) {
  if (!down || ui.menu == MENU_NONE) return;
  if (key & K_CHAR_FLAG) {
    Ui_CharEvent(key & ~K_CHAR_FLAG);
    return;
  }
  const int count = Ui_ItemCount();
  if (ui.selected >= count) ui.selected = count - 1;  // the server list shrank
  switch (key) {
    case K_ESCAPE:
      if (ui.menu == MENU_SERVERS) Ui_Open(MENU_MAIN);
      if (ui.menu == MENU_INGAME) Ui_Open(MENU_NONE);
      break;
    case K_UPARROW:
    case K_KP_UPARROW:
    case K_LEFTARROW:  // the server list's buttons stand side by side
    case K_KP_LEFTARROW:
    case K_MWHEELUP:
      ui.selected = (ui.selected + count - 1) % count;
      break;
    case K_DOWNARROW:
    case K_KP_DOWNARROW:
    case K_RIGHTARROW:
    case K_KP_RIGHTARROW:
    case K_MWHEELDOWN:
    case K_TAB:
      ui.selected = (ui.selected + 1) % count;
      break;
    case K_ENTER:
    case K_KP_ENTER:
      Ui_Activate(ui.selected);
      break;
    case K_MOUSE1: {
      const int item = Ui_ItemAtCursor();
      if (item >= 0) {
        ui.selected = item;
        Ui_Activate(item);
      }
      break;
    }
    default: break;
  }
}

// Motion in window pixels moves the cursor as far on the screen.
void Ui_MouseEvent(int dx, int dy) {
  if (ui.menu == MENU_NONE) return;
  float mx = (float)dx, my = (float)dy;
  S2D_ToVirtual(&ui.screen, &mx, &my);
  ui.cursorX += mx;
  ui.cursorY += my;
  if (ui.cursorX < 0) ui.cursorX = 0;
  if (ui.cursorY < 0) ui.cursorY = 0;
  if (ui.cursorX > S2D_SCREEN_WIDTH - 1) ui.cursorX = S2D_SCREEN_WIDTH - 1;
  if (ui.cursorY > S2D_SCREEN_HEIGHT - 1) ui.cursorY = S2D_SCREEN_HEIGHT - 1;
  const int item = Ui_ItemAtCursor();
  if (item >= 0) ui.selected = item;
}

static void Ui_DrawMain(void) {
  static const float errorColor[4] = {1, 0.45f, 0.35f, 1};
  static const float hintColor[4] = {0.6f, 0.65f, 0.75f, 1};
  Ui_DrawBackground();
  S2D_DrawString(&ui.screen, (S2D_SCREEN_WIDTH - S2D_StringWidth("VUMA", 32)) / 2, 24, 32, "VUMA", nullptr);
  char error[1024];
  UiSys_CvarString("com_errorMessage", error, sizeof(error));
  if (error[0]) Ui_DrawWrapped(UI_MESSAGE_X, UI_MESSAGE_Y, 72, 4, error, errorColor);
  for (int i = 0; i < MAIN_ITEMS; i++) {
    Ui_DrawItem(i, mainLabels[i], i == MAIN_CONNECT ? ui.address : nullptr);
  }
  Ui_DrawText(UI_MESSAGE_X, 416, "Arrows and Enter or a click choose; type an address to connect.",
              hintColor);
}

static void Ui_DrawIngame(void) {
  static const float panel[4] = {0.03f, 0.04f, 0.08f, 0.75f};
  S2D_FillRect(&ui.screen, UI_ITEM_X - 16, UI_ITEM_Y - 40, UI_ITEM_WIDTH + 32,
               UI_ITEM_STEP * INGAME_ITEMS + 48, panel);
  Ui_DrawText(UI_ITEM_X, UI_ITEM_Y - 28, "Menu", nullptr);
  for (int i = 0; i < INGAME_ITEMS; i++) Ui_DrawItem(i, ingameLabels[i], nullptr);
}

void Ui_DrawMenu(void) {
  const int count = Ui_ItemCount();
  if (ui.selected >= count) ui.selected = count > 0 ? count - 1 : 0;
  switch (ui.menu) {
    case MENU_MAIN: Ui_DrawMain(); break;
    case MENU_INGAME: Ui_DrawIngame(); break;
    case MENU_SERVERS: Ui_DrawServers(); break;
    default: return;
  }
  Ui_DrawCursor();
}
