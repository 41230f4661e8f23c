// What the menus draw with, on the 640x480 virtual screen: an opaque
// background, text in the console font, item boxes with the marked one lit
// and its label white after a '>', and the mouse cursor as an arrow of boxes.
#include "ui_local.h"

#include <cstring>

void Ui_DrawBackground(void) {
  static const float dark[4] = {0.05f, 0.06f, 0.1f, 1};
  static const float band[4] = {0.1f, 0.12f, 0.2f, 1};
  S2D_FillRect(&ui.screen, 0, 0, S2D_SCREEN_WIDTH, S2D_SCREEN_HEIGHT, dark);
  S2D_FillRect(&ui.screen, 0, 0, S2D_SCREEN_WIDTH, 64, band);
}

void Ui_DrawText(float x, float y, const char *text, const float *rgba) {
  S2D_DrawStringSized(&ui.screen, x, y, UI_CHAR_WIDTH, UI_CHAR_HEIGHT, text, rgba);
}

int Ui_DrawWrapped(float x, float y, int columns, int lines, const char *text, const float *rgba) {
  char line[256];
  int drawn = 0;
  const char *p = text;
  if (columns > (int)sizeof(line) - 1) columns = (int)sizeof(line) - 1;
  while (*p && drawn < lines) {
    int len = 0;
    while (p[len] && p[len] != '\n' && len < columns) len++;
    // Break a long line at its last blank when it has one.
    if (p[len] && p[len] != '\n') {
      int cut = len;
      while (cut > 0 && p[cut] != ' ') cut--;
      if (cut > 0) len = cut;
    }
    std::memcpy(line, p, (size_t)len);
    line[len] = 0;
    Ui_DrawText(x, y + UI_LINE_STEP * drawn, line, rgba);
    drawn++;
    p += len;
    if (*p == '\n' || *p == ' ') p++;
  }
  return drawn;
}

void Ui_DrawItem(int item, const char *label, const char *value) {
  static const float box[4] = {0.16f, 0.2f, 0.32f, 1};
  static const float marked[4] = {0.3f, 0.38f, 0.62f, 1};
  static const float field[4] = {0.02f, 0.02f, 0.05f, 1};
  static const float markedText[4] = {1, 1, 1, 1};
  static const float plainText[4] = {0.72f, 0.76f, 0.86f, 1};
  float x, y, w, h;
  Ui_ItemRect(item, &x, &y, &w, &h);
  const bool selected = item == ui.selected;
  S2D_FillRect(&ui.screen, x, y, w, h, selected ? marked : box);
  const float textY = y + (h - UI_CHAR_HEIGHT) / 2;
  if (selected) Ui_DrawText(x + 4, textY, ">", markedText);
  Ui_DrawText(x + UI_LABEL_INSET, textY, label, selected ? markedText : plainText);
  if (!value) return;
  // The field shows the end of a text longer than it.
  const float fieldX = x + UI_VALUE_INSET, fieldW = w - UI_VALUE_INSET - 4;
  S2D_FillRect(&ui.screen, fieldX, y + 2, fieldW, h - 4, field);
  const int columns = (int)(fieldW / UI_CHAR_WIDTH) - 2;
  const int len = (int)std::strlen(value);
  const char *shown = len > columns ? value + len - columns : value;
  Ui_DrawText(fieldX + 4, textY, shown, nullptr);
  if (selected) {
    Ui_DrawText(fieldX + 4 + UI_CHAR_WIDTH * (float)std::strlen(shown), textY, "_", markedText);
  }
}

// An arrow whose tip is the cursor's point: a black outline under white.
void Ui_DrawCursor(void) {
  static const float black[4] = {0, 0, 0, 1};
  static const float white[4] = {1, 1, 1, 1};
  const float x = ui.cursorX, y = ui.cursorY;
  for (int row = 0; row < 12; row++) {
    const float width = row < 9 ? (float)row + 1 : 3;
    S2D_FillRect(&ui.screen, x - 1, y + row - 1, width + 2, 3, black);
  }
  for (int row = 0; row < 12; row++) {
    const float width = row < 9 ? (float)row + 1 : 3;
    S2D_FillRect(&ui.screen, x, y + row, width, 1, white);
  }
}
