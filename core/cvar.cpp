// Cvar table: lookup, creation, setting with protections and latching,
// module copies and info strings.
#include "core/cvar.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/memory.h"
#include "core/strings.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Holds the cvars in a fixed array whose records are handed out in order, each linked into a
// newest-first list and a hash bucket. Cvar_Get creates a record or merges a new registration into
// an existing one, and later changes of value go through Cvar_Set2, which applies the protections
// and the latch. Readers reach a record by name through Cvar_FindVar, while modules keep its table
// index and compare modificationCount to see whether their copy is stale. Cvar_Init must run
// before cheat-protected cvars can be set without force.
int32_t cvar_modifiedFlags;

// Records never move and are never reused, so pointers to them and module handles stay valid, even
// after cvar_restart unlinks one.
static cvar_t cvar_indexes[MAX_CVARS];
static int cvar_numIndexes;
static cvar_t *cvar_vars;
static cvar_t *hashTable[CVAR_HASH_SIZE];
static cvar_t *cvar_cheats;

// Folds A-Z to lower case so that names differing only in case reach the same bucket, as the
// case-blind compare in Cvar_FindVar needs. "ab" and "AB" both give 97*119 + 98*120 = 23303, and
// 23303 & 511 is bucket 263. The mask works as a modulo because CVAR_HASH_SIZE is a power of two.
int generateHashValue(const char *name) {
  if (!name) {
    Com_RaiseError(ERRK_DROP, "null name in generateHashValue");
  }
  uint16_t hash = 0;
  for (int i = 0; name[i]; i++) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') {
      c = (char)(c - 'A' + 'a');
    }
    hash = (uint16_t)(hash + (signed char)c * (119 + i));
  }
  return hash & (CVAR_HASH_SIZE - 1);
}

cvar_t *Cvar_FindVar(const char *name) {
  for (cvar_t *var = hashTable[generateHashValue(name)]; var; var = var->hashNext) {
    if (!Xs_stricmp(name, var->name)) {
      return var;
    }
  }
  return nullptr;
}

cvar_t *Cvar_FirstVar(void) {
  return cvar_vars;
}

int Cvar_IndexCount(void) {
  return cvar_numIndexes;
}

// Names holding "password" keep their values out of prints and the log.
int Cvar_IsSecret(const char *name) {
  static const char word[] = "password";
  for (const char *s = name; *s; s++) {
    // Tried at each position, so the word is found anywhere in the name; the - 1 leaves out the
    // terminating zero.
    if (!Xs_strnicmp(s, word, (int)sizeof(word) - 1)) {
      return 1;
    }
  }
  return 0;
}

const char *Cvar_ShownValue(const char *name, const char *value) {
  if (!value) {
    return "(null)";
  }
  // An empty value is shown as it is, which lets a reader tell an unset password from a set one.
  // The fixed mask does not give away the length.
  if (value[0] && Cvar_IsSecret(name)) {
    return "********";
  }
  return value;
}

int32_t Cvar_TextToInt(const char *s) {
  // strtoll stops at the first character that is not a digit and saturates on overflow, so "12abc"
  // gives 12, "abc" gives 0 and "3000000000" is clamped to 2147483647.
  long long n = strtoll(s, nullptr, 10);
  if (n > INT_MAX) {
    return INT_MAX;
  }
  if (n < INT_MIN) {
    return INT_MIN;
  }
  return (int32_t)n;
}

// Must follow each change of the string. The two numbers are parsed separately and can differ:
// "1.9" gives value 1.9 and integer 1, "1e3" gives 1000 and 1.
static void Cvar_SetNumbers(cvar_t *var) {
  var->value = strtof(var->string, nullptr);
  var->integer = Cvar_TextToInt(var->string);
}

// A backslash separates the fields of an info string, and quotes and semicolons have a meaning on
// the command line. Names holding one of them all end up at the single cvar BADNAME.
static const char *Cvar_ValidateName(const char *name) {
  if (strchr(name, '\\') || strchr(name, '"') || strchr(name, ';')) {
    Com_Print("invalid cvar name string: %s\n", name);
    return "BADNAME";
  }
  return name;
}

char *Cvar_StripForeignChars(const char *value) {
  static char clean[MAX_CVAR_VALUE_STRING];
  char tmp[MAX_CVAR_VALUE_STRING];
  int n = 0;
  // Stops after 255 characters, so an overlong value also comes back different from its source,
  // and Cvar_Set2 then treats it as one that needed cleaning.
  for (const byte *s = (const byte *)value; *s && n < MAX_CVAR_VALUE_STRING - 1; s++) {
    if ((*s >= 0x80 && *s <= 0xA0) || *s == 0xFF) {
      continue;
    }
    tmp[n++] = (char)*s;
  }
  tmp[n] = 0;
  // Built in tmp first, so the caller may pass in the static buffer of an earlier call.
  memcpy(clean, tmp, n + 1);
  return clean;
}

static void Cvar_ReplaceResetString(cvar_t *var, const char *text) {
  // Copied before the old text is freed, in case text points at the old reset string.
  char *reset = Z_CopyString(text);
  Z_Free(var->resetString);
  var->resetString = reset;
}

cvar_t *Cvar_Get(const char *name, const char *defaultValue, int flags) {
  if (!name || !defaultValue) {
    Com_RaiseError(ERRK_FATAL, "Cvar_Get: NULL parameter");
  }
  name = Cvar_ValidateName(name);

  cvar_t *var = Cvar_FindVar(name);
  if (var) {
    // A cvar first made by a set command is now claimed by code: the user's value stays and the
    // code's default becomes the reset value. After "set foo 5", Cvar_Get("foo", "1", 0) leaves
    // string "5" and resetString "1", and cvar_restart will reset the cvar instead of removing it.
    if ((var->flags & CVF_USER_CREATED) && !(flags & CVF_USER_CREATED) && defaultValue[0]) {
      var->flags &= ~CVF_USER_CREATED;
      Cvar_ReplaceResetString(var, defaultValue);
      cvar_modifiedFlags |= flags;
    }
    var->flags |= flags;

    if (!var->resetString[0]) {
      Cvar_ReplaceResetString(var, defaultValue);
    } else if (defaultValue[0] && strcmp(var->resetString, defaultValue)) {
      Com_DevPrint("Warning: cvar \"%s\" given initial values: \"%s\" and \"%s\"\n", var->name,
                   Cvar_ShownValue(name, var->resetString), Cvar_ShownValue(name, defaultValue));
    }

    if (var->latchedString) {
      // Detached from the record first: a forced Cvar_Set2 frees the latched text it finds there,
      // and the Z_Free below would free it again.
      char *latched = var->latchedString;
      var->latchedString = nullptr;
      Cvar_Set2(name, latched, 1);
      Z_Free(latched);
    }

    // Cvar_Set2 cleans the value and says so.
    if ((flags & CVF_USERINFO) && strcmp(Cvar_StripForeignChars(var->string), var->string)) {
      char *value = Z_CopyString(var->string);
      Cvar_Set2(name, value, 0);
      Z_Free(value);
    }
    return var;
  }

  // Counts records ever handed out, so cvars removed by cvar_restart still use up their places.
  if (cvar_numIndexes >= MAX_CVARS) {
    Com_RaiseError(ERRK_FATAL, "MAX_CVARS (%d) hit -- too many cvars!", MAX_CVARS);
  }
  var = &cvar_indexes[cvar_numIndexes++];
  var->name = Z_CopyString(name);
  var->string = Z_CopyString(defaultValue);
  var->resetString = Z_CopyString(defaultValue);
  var->latchedString = nullptr;
  var->modified = 1;
  var->modificationCount = 1;
  Cvar_SetNumbers(var);
  var->flags = flags;

  var->next = cvar_vars;
  cvar_vars = var;
  int hash = generateHashValue(name);
  var->hashNext = hashTable[hash];
  hashTable[hash] = var;
  return var;
}

// Force skips the protections and the latch, but not the cleaning of user-info values. The loop
// runs a second time only with a cleaned value, which then passes the check. The cvar is returned
// even when the change was refused, so callers can't read success from the result.
cvar_t *Cvar_Set2(const char *name, const char *value, int force) {
  char cleaned[MAX_CVAR_VALUE_STRING];

  for (;;) {
    Com_DevPrint("Cvar_Set2: %s %s\n", name, Cvar_ShownValue(name, value));
    name = Cvar_ValidateName(name);

    cvar_t *var = Cvar_FindVar(name);
    if (!var) {
      if (!value) {
        return nullptr;
      }
      // Only an unforced set marks the new cvar as user-created, which is what lets cvar_restart
      // remove it.
      return Cvar_Get(name, value, force ? 0 : CVF_USER_CREATED);
    }
    if (!value) {
      value = var->resetString;
    }

    if (var->flags & CVF_USERINFO) {
      const char *stripped = Cvar_StripForeignChars(value);
      if (strcmp(stripped, value)) {
        Com_Print("%s", CL_TranslateStringBuf(
                            "Foreign characters are not allowed in userinfo variables.\n"));
        Com_Print("Using %s instead of %s\n", Cvar_ShownValue(name, stripped),
                  Cvar_ShownValue(name, value));
        // Copied out of the shared static buffer, which the next strip call overwrites.
        Xs_strncpyz(cleaned, stripped, sizeof(cleaned));
        value = cleaned;
        continue;
      }
    }

    // Setting the current value is normally a no-op, but not while a different value is latched.
    // With string "1" and "2" pending, setting "1" goes on and replaces the pending "2".
    if (!strcmp(value, var->string)) {
      if (!((var->flags & CVF_LATCH) && var->latchedString &&
            strcmp(value, var->latchedString))) {
        return var;
      }
    }

    cvar_modifiedFlags |= var->flags;

    // The dropped latched text may be the value itself: freed at the end.
    char *dropped = nullptr;
    if (force) {
      dropped = var->latchedString;
      var->latchedString = nullptr;
    } else {
      if ((var->flags & CVF_UNSAFE) && Cvar_IntegerValue("com_crashed")) {
        Com_Print("%s is unsafe. Check com_crashed.\n", name);
        return var;
      }
      if (var->flags & CVF_READONLY) {
        Com_Print("%s is read only.\n", name);
        return var;
      }
      if (var->flags & CVF_INIT) {
        Com_Print("%s is write protected.\n", name);
        return var;
      }
      // cvar_cheats is null until Cvar_Init has run, and cheat cvars are refused until then.
      if ((var->flags & CVF_CHEAT) && !(cvar_cheats && cvar_cheats->integer)) {
        Com_Print("%s is cheat protected.\n", name);
        return var;
      }
      if (var->flags & CVF_LATCH) {
        if (var->latchedString) {
          if (!strcmp(value, var->latchedString)) {
            return var;
          }
          Z_Free(var->latchedString);
          var->latchedString = nullptr;
        } else if (!strcmp(value, var->string)) {
          return var;
        }
        Com_Print("%s will be changed upon restarting.\n", name);
        var->latchedString = Z_CopyString(value);
        // Counts as a change although the string stays the same, so modules refresh their copy
        // once and get the old value again.
        var->modified = 1;
        var->modificationCount++;
        return var;
      }
    }

    if (strcmp(value, var->string)) {
      // Copied before the free because value may point into the current string.
      char *copy = Z_CopyString(value);
      Z_Free(var->string);
      var->string = copy;
      var->modified = 1;
      var->modificationCount++;
      Cvar_SetNumbers(var);
    }
    if (dropped) {
      Z_Free(dropped);
    }
    return var;
  }
}

void Cvar_ForceSet(const char *name, const char *value) {
  Cvar_Set2(name, value, 1);
}

void Cvar_ForceSetNumber(const char *name, float value) {
  char text[32];
  // Whole numbers are written without decimals: 3.0 gives "3", 2.5 gives "2.500000". The bound of
  // 2^31 keeps the cast to int defined; infinities and NaN take the other branch.
  if (std::isfinite(value) && std::fabs(value) < 2147483648.0f && value == std::trunc(value)) {
    Com_sprintf(text, sizeof(text), "%i", (int)value);
  } else {
    Com_sprintf(text, sizeof(text), "%f", value);
  }
  Cvar_Set2(name, text, 1);
}

void Cvar_Reset(const char *name) {
  // Not forced, so protections apply and a latched cvar gets its reset value only as a pending
  // one.
  Cvar_Set2(name, nullptr, 0);
}

void Cvar_ResetCheats(void) {
  for (cvar_t *var = cvar_vars; var; var = var->next) {
    if ((var->flags & CVF_CHEAT) && strcmp(var->string, var->resetString)) {
      // Forced, since an unforced set would be refused once sv_cheats is 0.
      Cvar_Set2(var->name, var->resetString, 1);
    }
  }
}

// ---------------------------------------------------------------- lookups

const char *Cvar_StringValue(const char *name) {
  const cvar_t *var = Cvar_FindVar(name);
  // Points at the cvar's own text, which the next change frees; copy it to keep it.
  return var ? var->string : "";
}

void Cvar_StringValueToBuffer(const char *name, char *buffer, int size) {
  Xs_strncpyz(buffer, Cvar_StringValue(name), size);
}

void Cvar_LatchedStringToBuffer(const char *name, char *buffer, int size) {
  const cvar_t *var = Cvar_FindVar(name);
  if (!var) {
    Xs_strncpyz(buffer, "", size);
  } else {
    // A pending value wins, giving what the cvar will hold after its next Cvar_Get.
    Xs_strncpyz(buffer, var->latchedString ? var->latchedString : var->string, size);
  }
}

int Cvar_IntegerValue(const char *name) {
  const cvar_t *var = Cvar_FindVar(name);
  return var ? var->integer : 0;
}

float Cvar_FloatValue(const char *name) {
  const cvar_t *var = Cvar_FindVar(name);
  return var ? var->value : 0.0f;
}

void Cvar_ForEachName(void (*callback)(const char *name)) {
  for (cvar_t *var = cvar_vars; var; var = var->next) {
    // A cvar created by the callback goes in at the head of the list and is not visited in this
    // walk.
    callback(var->name);
  }
}

// ------------------------------------------------------------ info strings

char *Cvar_InfoString(int bit) {
  static char info[MAX_INFO_STRING];
  info[0] = 0;
  for (cvar_t *var = cvar_vars; var; var = var->next) {
    if (var->flags & bit) {
      Info_SetValueForKey(info, var->name, var->string);
    }
  }
  return info;
}

void Cvar_InfoStringToBuffer(int bit, char *buffer, int size) {
  Xs_strncpyz(buffer, Cvar_InfoString(bit), size);
}

char *Cvar_InfoString_Big(int bit) {
  static char info[BIG_INFO_STRING];
  info[0] = 0;
  for (cvar_t *var = cvar_vars; var; var = var->next) {
    if (var->flags & bit) {
      Info_SetValueForKey_Big(info, var->name, var->string);
    }
  }
  return info;
}

// ------------------------------------------------------------ module copies

void Cvar_RegisterModuleVar(const char *name, const char *defaultValue, int flags,
                            moduleCvar_t *vmCvar) {
  cvar_t *var = Cvar_Get(name, defaultValue, flags);
  if (!vmCvar) {
    return;
  }
  vmCvar->handle = (int32_t)(var - cvar_indexes);
  // Counts start at 1, so -1 differs and forces the first copy.
  vmCvar->modificationCount = -1;
  Cvar_Update(vmCvar);
}

void Cvar_Update(moduleCvar_t *vmCvar) {
  // The unsigned compare also catches negative handles: -1 becomes 4294967295.
  if ((unsigned)vmCvar->handle >= (unsigned)cvar_numIndexes) {
    Com_RaiseError(ERRK_DROP, "Cvar_Update: handle %d out of range", vmCvar->handle);
  }
  const cvar_t *var = &cvar_indexes[vmCvar->handle];
  if (var->modificationCount == vmCvar->modificationCount || !var->string) {
    return;
  }
  vmCvar->modificationCount = var->modificationCount;
  size_t len = strlen(var->string);
  if (len >= MAX_CVAR_VALUE_STRING) {
    Com_RaiseError(ERRK_DROP, "Cvar_Update: src %s length %d exceeds MAX_CVAR_VALUE_STRING(%d)",
                   Cvar_ShownValue(var->name, var->string), (int)len, MAX_CVAR_VALUE_STRING);
  }
  Xs_strncpyz(vmCvar->string, var->string, MAX_CVAR_VALUE_STRING);
  vmCvar->value = var->value;
  vmCvar->integer = var->integer;
}

// ------------------------------------------------------------ restart

// User-created cvars leave the list; their records stay readable with empty
// texts for code that still holds them.
void Cvar_Restart_f(void) {
  // back points at the link that leads to the current cvar. Unlinking rewrites that link, so back
  // then already leads to the next cvar and must not advance.
  cvar_t **back = &cvar_vars;
  while (*back) {
    cvar_t *var = *back;
    if (var->flags & (CVF_READONLY | CVF_INIT | CVF_NO_RESTART)) {
      back = &var->next;
      continue;
    }
    if (var->flags & CVF_USER_CREATED) {
      *back = var->next;
      // Needs the name to find the bucket, so it has to come before the name is freed.
      for (cvar_t **h = &hashTable[generateHashValue(var->name)]; *h; h = &(*h)->hashNext) {
        if (*h == var) {
          *h = var->hashNext;
          break;
        }
      }
      Z_Free(var->name);
      Z_Free(var->string);
      Z_Free(var->resetString);
      if (var->latchedString) {
        Z_Free(var->latchedString);
      }
      var->name = Z_CopyString("");
      var->string = Z_CopyString("");
      var->resetString = Z_CopyString("");
      var->latchedString = nullptr;
      var->value = 0;
      var->integer = 0;
      var->next = nullptr;
      var->hashNext = nullptr;
      continue;
    }
    // Forced, so cheat-protected and latched cvars return to their reset value at once and pending
    // text is dropped.
    Cvar_Set2(var->name, nullptr, 1);
    back = &var->next;
  }
}

// ------------------------------------------------------------ start-up

void Cvar_Init(void) {
  // Read-only, so the console can't change it and cvar_restart passes over it.
  cvar_cheats = Cvar_Get("sv_cheats", "1", CVF_READONLY | CVF_SYSTEMINFO);
  Cvar_Get("devdll", "1", CVF_READONLY);

  Cmd_AddCommand("toggle", Cvar_Toggle_f);
  Cmd_AddCommand("cycle", Cvar_Cycle_f);
  Cmd_AddCommand("set", Cvar_Set_f);
  Cmd_AddCommand("sets", Cvar_SetServerinfo_f);
  Cmd_AddCommand("setu", Cvar_SetUserinfo_f);
  Cmd_AddCommand("seta", Cvar_SetArchive_f);
  Cmd_AddCommand("reset", Cvar_Reset_f);
  Cmd_AddCommand("cvarlist", Cvar_List_f);
  Cmd_AddCommand("cvar_restart", Cvar_Restart_f);
}
