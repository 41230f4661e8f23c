// Engine key numbers, shared by the platform input, the client's key handling
// and the game modules. Printable keys use their lower-case character code.
#pragma once

enum keyNum_t {
  K_TAB = 9,
  K_ENTER = 13,
  K_ESCAPE = 27,
  K_SPACE = 32,
  K_SEMICOLON = 59,

  K_BACKSPACE = 127,

  K_COMMAND = 128,
  K_CAPSLOCK = 129,
  K_POWER = 130,  // no name
  K_PAUSE = 131,

  K_UPARROW = 132,
  K_DOWNARROW = 133,
  K_LEFTARROW = 134,
  K_RIGHTARROW = 135,

  K_ALT = 136,
  K_CTRL = 137,
  K_SHIFT = 138,
  K_INS = 139,
  K_DEL = 140,
  K_PGDN = 141,
  K_PGUP = 142,
  K_HOME = 143,
  K_END = 144,

  K_F1 = 145,
  K_F2,
  K_F3,
  K_F4,
  K_F5,
  K_F6,
  K_F7,
  K_F8,
  K_F9,
  K_F10,
  K_F11,
  K_F12 = 156,
  K_F13 = 157,  // 157-159: no name
  K_F14 = 158,
  K_F15 = 159,

  K_KP_HOME = 160,
  K_KP_UPARROW = 161,
  K_KP_PGUP = 162,
  K_KP_LEFTARROW = 163,
  K_KP_5 = 164,
  K_KP_RIGHTARROW = 165,
  K_KP_END = 166,
  K_KP_DOWNARROW = 167,
  K_KP_PGDN = 168,
  K_KP_ENTER = 169,
  K_KP_INS = 170,
  K_KP_DEL = 171,
  K_KP_SLASH = 172,
  K_KP_MINUS = 173,
  K_KP_PLUS = 174,
  K_KP_NUMLOCK = 175,
  K_KP_STAR = 176,
  K_KP_EQUALS = 177,

  K_MOUSE1 = 178,
  K_MOUSE2 = 179,
  K_MOUSE3 = 180,
  K_MOUSE4 = 181,
  K_MOUSE5 = 182,

  K_MWHEELDOWN = 183,
  K_MWHEELUP = 184,

  K_JOY1 = 185,  // JOY1..JOY32 are consecutive
  K_JOY32 = 216,

  K_AUX1 = 217,  // AUX1..AUX16 are consecutive
  K_AUX16 = 232,

  MAX_KEYS = 256,
};

// Key-catcher bits of the client.
enum {
  KEYCATCH_CONSOLE = 1,
  KEYCATCH_UI = 2,
  KEYCATCH_MESSAGE = 4,
  KEYCATCH_CGAME = 8,
};

// A character handed to a module is sent as the character ORed with this.
enum { K_CHAR_FLAG = 0x400 };
