// Library variables: one list, newest first, each record and its text in
// library zone blocks.
#include "botlib/bl_libvar.h"

#include "botlib/bl_memory.h"
#include "core/strings.h"

#include <cstring>

// Stores settings in a linked list that LibVarFind scans from the head. Lookups with a default
// create the variable when it is absent, while the LibVarGet functions leave the list alone. The
// number is parsed whenever the text is stored, so reading a value costs no parsing.
static libvar_t *bl_libvars;

// For "12.5" the value goes 1, 12, then the point sets scale to 0.1 and the 5 adds 0.5. A sign, a
// space or a second point makes the whole result 0, so "-5" gives 0.
float LibVarStringValue(const char *text) {
  double value = 0;
  double scale = 0;  // 0 before the point, then 0.1, 0.01, ...
  for (const char *p = text; *p; p++) {
    if (*p == '.') {
      if (scale != 0) return 0;
      scale = 0.1;
    } else if (*p >= '0' && *p <= '9') {
      if (scale == 0) {
        value = value * 10 + (*p - '0');
      } else {
        value += (*p - '0') * scale;
        scale /= 10;
      }
    } else {
      return 0;
    }
  }
  return (float)value;
}

static libvar_t *LibVarFind(const char *name) {
  for (libvar_t *v = bl_libvars; v; v = v->next) {
    if (!Xs_stricmp(v->name, name)) return v;
  }
  return nullptr;
}

static char *LibVarCopyText(const char *text) {
  size_t n = strlen(text);
  char *copy = (char *)GetBotMemory((int)n + 1);
  memcpy(copy, text, n + 1);
  return copy;
}

static libvar_t *LibVarAlloc(const char *name, const char *value) {
  size_t n = strlen(name);
  // One block holds the record and its name, so freeing the record frees both.
  libvar_t *v = (libvar_t *)GetClearedBotMemory((int)(sizeof(libvar_t) + n + 1));
  v->name = (char *)(v + 1);
  memcpy(v->name, name, n + 1);
  v->string = LibVarCopyText(value);
  v->value = LibVarStringValue(v->string);
  v->next = bl_libvars;
  bl_libvars = v;
  return v;
}

libvar_t *LibVar(const char *name, const char *defaultValue) {
  libvar_t *v = LibVarFind(name);
  return v ? v : LibVarAlloc(name, defaultValue);
}

const char *LibVarString(const char *name, const char *defaultValue) {
  return LibVar(name, defaultValue)->string;
}

float LibVarValue(const char *name, const char *defaultValue) {
  return LibVar(name, defaultValue)->value;
}

const char *LibVarGetString(const char *name) {
  libvar_t *v = LibVarFind(name);
  return v ? v->string : "";
}

float LibVarGetValue(const char *name) {
  libvar_t *v = LibVarFind(name);
  return v ? v->value : 0;
}

void LibVarSet(const char *name, const char *value) {
  libvar_t *v = LibVarFind(name);
  if (!v) {
    LibVarAlloc(name, value);
    return;
  }
  // Copying before the free keeps this right even when value points at the variable's own current
  // text. Text pointers fetched earlier stop being valid here.
  char *text = LibVarCopyText(value);
  FreeBotMemory(v->string);
  v->string = text;
  v->value = LibVarStringValue(text);
}

void LibVarDeAllocAll(void) {
  while (bl_libvars) {
    libvar_t *next = bl_libvars->next;
    FreeBotMemory(bl_libvars->string);
    FreeBotMemory(bl_libvars);
    bl_libvars = next;
  }
}
