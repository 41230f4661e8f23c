// The stand-in menus: their state and the engine calls they use.
#pragma once

#include "interfaces/keys.h"
#include "interfaces/module_abi.h"
#include "interfaces/ui_api.h"
#include "sample/common/sample_2d.h"
#include "sample/ui/ui_layout.h"

enum uiMenu_t { MENU_NONE, MENU_MAIN, MENU_INGAME, MENU_SERVERS };

struct uiStatic_t {
  uiMenu_t menu;
  int selected;             // item of the open menu the keys act on
  float cursorX, cursorY;   // mouse cursor, virtual pixels
  char address[64];         // the main menu's address field
  sample2d_t screen;
};
extern uiStatic_t ui;

// ui_menus.cpp: the menus' items, keys and pointer.
int Ui_ItemCount(void);
void Ui_ItemRect(int item, float *x, float *y, float *w, float *h);
void Ui_Open(uiMenu_t menu);
// Closes the menus, then runs the command line; clearError empties the last
// error first.
void Ui_Run(const char *line, bool clearError);
void Ui_KeyEvent(int key, int down);
void Ui_MouseEvent(int dx, int dy);
void Ui_DrawMenu(void);

// ui_draw.cpp: background, items, text, the cursor.
void Ui_DrawBackground(void);
void Ui_DrawText(float x, float y, const char *text, const float *rgba);
// Text broken at line feeds and at the width of `columns` glyphs, at most
// `lines` lines; returns the lines drawn.
int Ui_DrawWrapped(float x, float y, int columns, int lines, const char *text, const float *rgba);
void Ui_DrawItem(int item, const char *label, const char *value);
void Ui_DrawCursor(void);

// ui_servers.cpp: the server list.
void Ui_RefreshServers(void);
int Ui_ServerRows(void);
void Ui_ActivateServer(int row);
void Ui_DrawServers(void);

// ui_connect.cpp: the connect screen.
void Ui_DrawConnectScreen(int overlay);

// ui_syscalls.cpp
void UiSys_Print(const char *text);
void UiSys_ExecText(const char *text);  // appended to the command buffer
int UiSys_Argc(void);
void UiSys_Argv(int n, char *buffer, int size);
void UiSys_CvarString(const char *name, char *buffer, int size);
void UiSys_CvarSet(const char *name, const char *value);
int UiSys_GetCatcher(void);
void UiSys_SetCatcher(int catchers);
qhandle_t UiSys_RegisterShaderNoMip(const char *name);
void UiSys_StretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                      qhandle_t shader);
void UiSys_SetColor(const float *rgba);
void UiSys_WindowSize(int *width, int *height);
void UiSys_GetClientState(uiClientState_t *state);
int UiSys_ServerCount(int source);
void UiSys_ServerAddress(int source, int n, char *buffer, int size);
void UiSys_ServerInfo(int source, int n, char *buffer, int size);
void UiSys_ServerSetVisible(int source, int n, int visible);
int UiSys_UpdateVisiblePings(int source);
