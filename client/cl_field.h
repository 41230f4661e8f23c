// One-line edit fields (the console line, the chat line): editing keys and
// characters, clipboard paste and drawing with a blinking cursor.
#pragma once

enum { MAX_EDIT_LINE = 256 };  // text of at most 255 characters

struct editField_t {
  int cursor;
  int scroll;  // first shown character
  int widthInChars;
  char buffer[MAX_EDIT_LINE];
};

// Cursor and scroll 0, the text all NUL; the width stays.
void EditField_Clear(editField_t *edit);
void Field_KeyDownEvent(editField_t *edit, int key);
void Field_CharEvent(editField_t *edit, int ch);
void Field_Paste(editField_t *edit);
// Small characters at real pixels, or large ones in the virtual screen; the
// pixel width is not used.
void Field_Draw(editField_t *edit, int x, int y, int width, int showCursor);
void Field_BigDraw(editField_t *edit, int x, int y, int width, int showCursor);
