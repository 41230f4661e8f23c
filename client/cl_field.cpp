// Edit fields: cursor movement, insert and overstrike, deletion, paste from
// the clipboard and drawing.
#include "client/cl_field.h"

#include "client/cl_keys.h"
#include "client/cl_scr.h"
#include "client/client.h"
#include "core/common.h"
#include "core/strings.h"
#include "platform/sys.h"

#include <cstring>

// Edits a line of text in place and draws the part of it that fits the field's width. Key events
// move the cursor, delete or paste, while character events insert, overstrike or run a control
// code; a paste feeds the clipboard through the same character rules byte by byte. The text ends
// at the buffer's NUL, and the cursor stays between 0 and that length, so edits must move or
// rewrite the NUL along with the text. Drawing leaves the field unchanged and corrects the scroll
// in a local copy.
enum {
  CTRL_A = 1,  // cursor to the start
  CTRL_C = 3,  // clear
  CTRL_E = 5,  // cursor to the end
  CTRL_H = 8,  // backspace
  CTRL_V = 22, // paste
};

void EditField_Clear(editField_t *edit) {
  edit->cursor = 0;
  edit->scroll = 0;
  std::memset(edit->buffer, 0, sizeof(edit->buffer));
}

void Field_KeyDownEvent(editField_t *edit, int key) {
  const int len = (int)std::strlen(edit->buffer);
  const bool ctrl = Key_IsDown(K_CTRL), shift = Key_IsDown(K_SHIFT);
  // Tested ahead of the plain Insert at the end, which would toggle overstrike instead of pasting.
  if ((key == K_INS || key == K_KP_INS) && shift) {
    Field_Paste(edit);
    return;
  }
  if (key == K_DEL || key == K_KP_DEL) {
    if (edit->cursor < len) {
      // The count takes in the NUL: in "abcd" with the cursor at 1, three bytes move down and
      // leave "acd".
      std::memmove(edit->buffer + edit->cursor, edit->buffer + edit->cursor + 1, len - edit->cursor);
    }
    return;
  }
  if (key == K_RIGHTARROW || key == K_KP_RIGHTARROW) {
    if (edit->cursor < len) {
      edit->cursor++;
      // With width 10 and scroll 0, stepping from 9 to 10 makes the scroll 1, so the window
      // follows by one column.
      if (edit->cursor >= edit->scroll + edit->widthInChars && edit->cursor <= len) edit->scroll++;
    }
    return;
  }
  if (key == K_LEFTARROW || key == K_KP_LEFTARROW) {
    if (edit->cursor > 0) {
      edit->cursor--;
      if (edit->cursor < edit->scroll) edit->scroll--;
    }
    return;
  }
  if (key == K_HOME || key == K_KP_HOME || (key == 'a' && ctrl)) {
    edit->cursor = 0;
    return;
  }
  if (key == K_END || key == K_KP_END || (key == 'e' && ctrl)) {
    edit->cursor = len;
    return;
  }
  if (key == K_INS || key == K_KP_INS) Key_SetOverstrikeMode(!Key_GetOverstrikeMode());
}

// The character rules; a paste passes pasting 0 so that a paste control in
// the clipboard's text cannot start the paste again.
static void Field_Char(editField_t *edit, int ch, bool pasting) {
  char *buf = edit->buffer;
  const int len = (int)std::strlen(buf);
  switch (ch) {
    case CTRL_V:
      if (!pasting) Field_Paste(edit);
      return;
    case CTRL_C:
      EditField_Clear(edit);
      return;
    case CTRL_H:
      if (edit->cursor > 0) {
        // Moves the tail and its NUL over the character before the cursor: "abc" with the cursor
        // at 2 becomes "ac".
        std::memmove(buf + edit->cursor - 1, buf + edit->cursor, len + 1 - edit->cursor);
        edit->cursor--;
        if (edit->cursor < edit->scroll) edit->scroll--;
      }
      return;
    case CTRL_A:
      edit->cursor = 0;
      edit->scroll = 0;
      return;
    case CTRL_E:
      edit->cursor = len;
      // A text of 50 characters in a width of 20 scrolls to 30.
      edit->scroll = edit->cursor - edit->widthInChars;
      if (edit->scroll < 0) edit->scroll = 0;  // a short text is shown from its start
      return;
    default:
      break;
  }
  // Control codes without a case above are dropped, so line breaks in a paste vanish and its lines
  // run together.
  if (ch < 32) return;
  if (Key_GetOverstrikeMode()) {
    // Index 255 is kept for the NUL.
    if (edit->cursor == MAX_EDIT_LINE - 1) return;
    buf[edit->cursor] = (char)ch;
  } else {
    if (len == MAX_EDIT_LINE - 1) return;
    std::memmove(buf + edit->cursor + 1, buf + edit->cursor, len + 1 - edit->cursor);
    buf[edit->cursor] = (char)ch;
  }
  edit->cursor++;
  if (edit->cursor >= edit->widthInChars) edit->scroll++;
  // Overstriking at the end has just replaced the NUL, so a new one is written after the
  // character.
  if (edit->cursor == len + 1) buf[edit->cursor] = 0;
}

void Field_CharEvent(editField_t *edit, int ch) { Field_Char(edit, ch, false); }

void Field_Paste(editField_t *edit) {
  char *text = Sys_GetClipboardData();
  if (!text) return;
  // The cast keeps bytes above 127 positive; as negative values they would fail the test against
  // 32 and be lost.
  for (const char *s = text; *s; s++) Field_Char(edit, (unsigned char)*s, true);
  Sys_FreeClipboardData(text);
}

static void Field_VariableSizeDraw(editField_t *edit, int x, int y, int showCursor, bool big) {
  int drawLen = edit->widthInChars;
  const int len = (int)std::strlen(edit->buffer) + 1;  // with the NUL
  int first = 0;
  if (len > drawLen) {
    first = edit->scroll < 0 ? 0 : edit->scroll;
    // Stops the window at the NUL: 50 characters (len 51), width 20 and scroll 40 give first 31.
    if (first + drawLen > len) first = len - drawLen;
  }
  if (first + drawLen > len) drawLen = len - first;
  if (drawLen >= MAX_STRING_CHARS) Com_RaiseError(ERRK_DROP, "drawLen >= MAX_STRING_CHARS");
  if (drawLen < 0) drawLen = 0;
  char shown[MAX_STRING_CHARS];
  std::memcpy(shown, edit->buffer + first, (size_t)drawLen);
  shown[drawLen] = 0;
  if (big) {
    SCR_DrawStringAlpha(x, y, shown, 1.0f);
  } else {
    SCR_DrawSmallString(x, y, shown, scr_colorTable[7], 0);
  }
  // The cursor blinks: it is hidden while bit 256 of the clock is set, half of each 512 counts.
  if (!showCursor || (cls.realtime & 256)) return;
  const int cursorChar = Key_GetOverstrikeMode() ? 11 : 10;
  const int column = edit->cursor - first - (drawLen - (Xs_VisibleLength(shown) + 1));
  if (big) {
    SCR_DrawChar(x + column * BIGCHAR_WIDTH, y, BIGCHAR_WIDTH, cursorChar);
  } else {
    SCR_DrawSmallChar(x + column * SMALLCHAR_WIDTH, y, cursorChar);
  }
}

void Field_Draw(editField_t *edit, int x, int y, int, int showCursor) {
  Field_VariableSizeDraw(edit, x, y, showCursor, false);
}

void Field_BigDraw(editField_t *edit, int x, int y, int, int showCursor) {
  Field_VariableSizeDraw(edit, x, y, showCursor, true);
}
