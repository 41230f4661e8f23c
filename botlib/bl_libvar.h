// Library variables: the library's own name/value settings, names compared
// ignoring ASCII case. Values are parsed by a plain decimal rule (digits and
// one point; anything else gives 0).
#pragma once

struct libvar_t {
  char *name;  // stored right behind the record
  char *string;
  float value;
  libvar_t *next;
};

libvar_t *LibVar(const char *name, const char *defaultValue);
const char *LibVarString(const char *name, const char *defaultValue);
float LibVarValue(const char *name, const char *defaultValue);
const char *LibVarGetString(const char *name);  // "" when absent
float LibVarGetValue(const char *name);         // 0 when absent
void LibVarSet(const char *name, const char *value);
void LibVarDeAllocAll(void);
float LibVarStringValue(const char *text);
