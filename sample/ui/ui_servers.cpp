// The server list: servers on the local network from the engine's local
// list, one row each with name, map, players and ping. Opening the list or
// choosing "Refresh" scans again ("localservers"); while the list is open
// the engine pings every server in it, which fills in the rows.
#include "ui_local.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

enum { SOURCE_LOCAL = 0 };

void Ui_RefreshServers(void) { UiSys_ExecText("localservers\n"); }

int Ui_ServerRows(void) {
  const int count = UiSys_ServerCount(SOURCE_LOCAL);
  return count < UI_LIST_ROWS ? count : UI_LIST_ROWS;
}

void Ui_ActivateServer(int row) {
  char address[64], line[96];
  UiSys_ServerAddress(SOURCE_LOCAL, row, address, sizeof(address));
  if (!address[0]) return;
  std::snprintf(line, sizeof(line), "connect %s\n", address);
  Ui_Run(line, true);
}

// The value of key in an info string ("\key\value\..."), colour escapes
// left out, cut to the buffer.
static void Ui_InfoValue(const char *info, const char *key, char *out, int size) {
  const size_t keyLen = std::strlen(key);
  out[0] = 0;
  const char *p = info;
  while (*p == '\\') {
    const char *k = p + 1;
    const char *v = std::strchr(k, '\\');
    if (!v) return;
    v++;
    const char *end = std::strchr(v, '\\');
    if (!end) end = v + std::strlen(v);
    if ((size_t)(v - 1 - k) == keyLen && !std::strncmp(k, key, keyLen)) {
      int n = 0;
      for (const char *c = v; c < end && n < size - 1; c++) {
        if (c[0] == '^' && c + 1 < end && c[1] != '^') {
          c++;
          continue;
        }
        out[n++] = *c;
      }
      out[n] = 0;
      return;
    }
    p = end;
  }
}

void Ui_DrawServers(void) {
  static const float headColor[4] = {0.6f, 0.65f, 0.75f, 1};
  static const float box[4] = {0.1f, 0.12f, 0.2f, 1};
  static const float marked[4] = {0.3f, 0.38f, 0.62f, 1};
  static const float plainText[4] = {0.72f, 0.76f, 0.86f, 1};
  // Servers found since the last frame come in unmarked: every one is to
  // be pinged.
  UiSys_ServerSetVisible(SOURCE_LOCAL, -1, 1);
  UiSys_UpdateVisiblePings(SOURCE_LOCAL);
  Ui_DrawBackground();
  S2D_DrawString(&ui.screen, UI_LIST_X, 24, 16, "Servers on the local network", nullptr);
  Ui_DrawText(UI_LIST_X, UI_LIST_Y, "Name                      Map              Players  Ping", headColor);
  const int rows = Ui_ServerRows();
  if (!rows) Ui_DrawText(UI_LIST_X, UI_LIST_Y + UI_LIST_ROW, "No servers found yet.", nullptr);
  for (int i = 0; i < rows; i++) {
    char info[1024], name[26], map[16], clients[8], maxClients[8], ping[8], row[96];
    UiSys_ServerInfo(SOURCE_LOCAL, i, info, sizeof(info));
    Ui_InfoValue(info, "hostname", name, sizeof(name));
    Ui_InfoValue(info, "mapname", map, sizeof(map));
    Ui_InfoValue(info, "clients", clients, sizeof(clients));
    Ui_InfoValue(info, "sv_maxclients", maxClients, sizeof(maxClients));
    Ui_InfoValue(info, "ping", ping, sizeof(ping));
    // -1: not answered yet; 0: no answer in time.
    const int ms = std::atoi(ping);
    const char *pingText = ms < 0 ? "..." : ms == 0 ? "---" : ping;
    if (!name[0]) UiSys_ServerAddress(SOURCE_LOCAL, i, name, sizeof(name));
    std::snprintf(row, sizeof(row), "%-25s %-16s %3s/%-3s  %4s", name, map, clients, maxClients,
                  pingText);
    float x, y, w, h;
    Ui_ItemRect(i, &x, &y, &w, &h);
    const bool selected = i == ui.selected;
    S2D_FillRect(&ui.screen, x, y, w, h, selected ? marked : box);
    Ui_DrawText(UI_LIST_X, y + (h - UI_CHAR_HEIGHT) / 2, row, selected ? nullptr : plainText);
  }
  Ui_DrawItem(rows, "Refresh", nullptr);
  Ui_DrawItem(rows + 1, "Back", nullptr);
}
