// Where the stand-in menus draw on the 640x480 virtual screen; the menu
// tests read the labels back from these places.
#pragma once

// Text is the console's character sheet at 8 x 16 virtual pixels a glyph.
constexpr float UI_CHAR_WIDTH = 8, UI_CHAR_HEIGHT = 16;
// A menu's items stand in one column of boxes; an item's label starts
// UI_LABEL_INSET from the box's left edge and is centred in its height.
constexpr float UI_ITEM_X = 160, UI_ITEM_Y = 176, UI_ITEM_WIDTH = 320, UI_ITEM_HEIGHT = 24;
constexpr float UI_ITEM_STEP = 32, UI_LABEL_INSET = 16;
// Where an item's value (the address field) starts within its box.
constexpr float UI_VALUE_INSET = 112;
// The server list's two buttons, side by side below the list.
constexpr float UI_BUTTON_Y = 400, UI_BUTTON_WIDTH = 152;
// The main menu's error text, the connect screen's lines.
constexpr float UI_MESSAGE_X = 32, UI_MESSAGE_Y = 80, UI_LINE_STEP = 20;
// The server list: a heading row, then one row per server.
constexpr float UI_LIST_X = 32, UI_LIST_Y = 64, UI_LIST_ROW = 20;
constexpr int UI_LIST_ROWS = 14;
// Where the mouse cursor starts when the menus load: above the items, so a
// stray click chooses nothing.
constexpr float UI_CURSOR_START_X = 320, UI_CURSOR_START_Y = 120;
