// Keys: the table of 256 keys (held state and binding), key names, the
// binding commands, the routing of key and character events, the console
// line's keys with history and completion, and the chat line's keys.
#pragma once

#include "client/cl_field.h"
#include "interfaces/keys.h"

enum {
  CON_HISTORY_LINES = 32,
  KEY_BINDING_CHARS = 1024,  // the joined text of "bind"
};

struct keyBinding_t {
  int down;
  int repeats;    // down events since the last release
  char *binding;  // zone text; null = never bound, "" = unbound
  int hash;       // of the lower-cased binding
};

extern keyBinding_t keys[MAX_KEYS];

// The console line and its history ring (slot = line % CON_HISTORY_LINES).
extern editField_t key_consoleField;
extern editField_t key_history[CON_HISTORY_LINES];
extern int key_nextHistoryLine;  // grows without bound
extern int key_historyLine;      // the one being viewed

const char *Key_KeynumToString(int keynum, int translate);
int Key_StringToKeynum(const char *name);
const char *Key_GetBinding(int keynum);
// 10-bit hash of the lower-cased text.
int Key_BindingHash(const char *text);
// A keypad key that also arrives as a character while NumLock is on.
bool Key_IsKeypadDigit(int key);

void Key_ConsoleKey(int key);
void Key_MessageKey(int key);
void Key_CompleteCommand(void);
