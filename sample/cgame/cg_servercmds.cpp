// The server commands the client game acts on: "chat" and "tchat" (a line a
// player said) and "print" (a text for this player). Each goes to the
// console and to the notify lines: the newest four texts at the top left of
// the screen, each shown for con_notifytime seconds.
#include "cg_local.h"
#include "sample/common/sample_2d.h"

#include <cstring>

enum { NOTIFY_LINES = 4, NOTIFY_CHARS = 160 };

struct cgNotify_t {
  char text[NOTIFY_CHARS];
  int time;  // when it arrived (milliseconds), 0: empty
};

static cgNotify_t cg_notify[NOTIFY_LINES];
static int cg_notifyNext;
static vmCvar_t cg_notifyTime;

void Cg_InitNotify(void) {
  memset(cg_notify, 0, sizeof(cg_notify));
  cg_notifyNext = 0;
  CgSys_RegisterCvar(&cg_notifyTime, "con_notifytime", "7", 0);
}

// Each line of the text becomes a notify line of its own.
static void Cg_AddNotify(const char *text) {
  const int now = CgSys_Milliseconds();
  while (*text) {
    const char *end = strchr(text, '\n');
    const size_t length = end ? (size_t)(end - text) : strlen(text);
    if (length) {
      cgNotify_t *n = &cg_notify[cg_notifyNext];
      cg_notifyNext = (cg_notifyNext + 1) % NOTIFY_LINES;
      const size_t kept = length < NOTIFY_CHARS - 1 ? length : NOTIFY_CHARS - 1;
      memcpy(n->text, text, kept);
      n->text[kept] = 0;
      n->time = now ? now : 1;
    }
    text += length + (end ? 1 : 0);
  }
}

void Cg_ServerCommand(void) {
  char command[16];
  CgSys_Argv(0, command, sizeof(command));
  if (strcmp(command, "chat") && strcmp(command, "tchat") && strcmp(command, "print")) return;
  char text[1024];
  CgSys_Argv(1, text, sizeof(text));
  CgSys_Print(text);
  Cg_AddNotify(text);
}

void Cg_DrawNotify(void) {
  CgSys_UpdateCvar(&cg_notifyTime);
  const int now = CgSys_Milliseconds();
  const float lifeMsec = cg_notifyTime.value * 1000.0f;
  float y = 20;  // below the chat line the engine draws at the top
  for (int i = 0; i < NOTIFY_LINES; i++) {
    const cgNotify_t *n = &cg_notify[(cg_notifyNext + i) % NOTIFY_LINES];
    if (!n->time || now - n->time > lifeMsec) continue;
    S2D_DrawStringSized(Cg_2D(), 8, y, 8, 16, n->text, nullptr);
    y += 16;
  }
}
