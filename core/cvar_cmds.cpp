// Console commands of the cvar system.
#include "core/cvar.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/mathlib.h"
#include "core/strings.h"

#include <climits>
#include <cstdlib>
#include <cstring>

// Turns console arguments into unforced Cvar_Set2 calls, so protections and latching apply to what
// a user types. A line that starts with a cvar's name prints or sets that cvar, while toggle and
// cycle work out the new value from the current one. The sets, setu and seta commands run the
// plain set first and then add their flag to the cvar.
int Cvar_HandleCommand(void) {
  cvar_t *var = Cvar_FindVar(Cmd_Arg(0));
  if (!var) {
    return 0;
  }
  if (Cmd_ArgCount() == 1) {
    Com_Print("\"%s\" is:\"%s^7\" default:\"%s^7\"\n", var->name,
              Cvar_ShownValue(var->name, var->string),
              Cvar_ShownValue(var->name, var->resetString));
    if (var->latchedString) {
      Com_Print("latched: \"%s\"\n", Cvar_ShownValue(var->name, var->latchedString));
    }
    return 1;
  }
  // Only the first argument is taken; joining several words into one value is left to "set".
  Cvar_Set2(var->name, Cmd_Arg(1), 0);
  return 1;
}

void Cvar_Toggle_f(void) {
  if (Cmd_ArgCount() != 2) {
    Com_Print("usage: toggle <variable>\n");
    return;
  }
  // Zero becomes 1 and other whole values become 0. A missing cvar reads as 0, so toggling it
  // creates it with "1".
  int v = Math_FloatToInt(Cvar_FloatValue(Cmd_Arg(1))) == 0;
  Cvar_Set2(Cmd_Arg(1), va("%i", v), 0);
}

void Cvar_Cycle_f(void) {
  if (Cmd_ArgCount() < 4 || Cmd_ArgCount() > 5) {
    Com_Print("usage: cycle <variable> <start> <end> [step]\n");
    return;
  }
  // Held as long long so that the differences and steps below can't overflow an int.
  long long value = Math_FloatToInt(Cvar_FloatValue(Cmd_Arg(1)));
  long long start = Cvar_TextToInt(Cmd_Arg(2));
  long long end = Cvar_TextToInt(Cmd_Arg(3));
  long long step = Cmd_ArgCount() == 5 ? llabs(Cvar_TextToInt(Cmd_Arg(4))) : 1;
  // A step wider than the whole range falls back to 1.
  if (llabs(end - start) < step) {
    step = 1;
  }

  if (end < start) {
    value -= step;
    if (value < end) {
      // Counting down from 3 to 0, a value of 0 steps to -1 and wraps to 3 - 1 + 1 = 3.
      value = start - (end - value) + 1;
    }
  } else {
    value += step;
    if (value > end) {
      // The overshoot carries over past the start: with range 0 to 5 and step 2, 4 goes to 6 and
      // wraps to 0, while 5 goes to 7 and wraps to 1.
      value = start + (value - end) - 1;
    }
  }
  if (value > INT_MAX) {
    value = INT_MAX;
  } else if (value < INT_MIN) {
    value = INT_MIN;
  }
  Cvar_Set2(Cmd_Arg(1), va("%i", (int)value), 0);
}

void Cvar_Set_f(void) {
  int c = Cmd_ArgCount();
  if (c < 3) {
    Com_Print("usage: set <variable> <value> [unsafe]\n");
    return;
  }
  // Needs a value before it, so "set name unsafe" stores the word itself.
  if (c >= 4 && !strcmp(Cmd_Arg(c - 1), "unsafe")) {
    if (Cvar_IntegerValue("com_crashed")) {
      Com_Print("%s is unsafe. Check com_crashed.\n", Cmd_Arg(1));
      return;
    }
    c--;
  }

  // Arguments 2.. joined by blanks; the first that would pass 255 characters
  // ends the value.
  char value[MAX_CVAR_VALUE_STRING];
  size_t len = 0;
  value[0] = 0;
  for (int i = 2; i < c; i++) {
    const char *arg = Cmd_Arg(i);
    size_t add = strlen(arg) + (i > 2 ? 1 : 0);
    // add includes the joining blank: at length 250 a word of 4 still fits, giving 255, and a word
    // of 5 does not.
    if (len + add > MAX_CVAR_VALUE_STRING - 1) {
      break;
    }
    if (i > 2) {
      value[len++] = ' ';
    }
    memcpy(value + len, arg, strlen(arg) + 1);
    len += strlen(arg);
  }
  Cvar_Set2(Cmd_Arg(1), value, 0);
}

// "set" and then one flag added to the cvar.
static void Cvar_SetWithFlag(int flag, const char *usage) {
  if (Cmd_ArgCount() != 3 && Cmd_ArgCount() != 4) {
    Com_Print("%s", usage);
    return;
  }
  Cvar_Set_f();
  // Looked up after the set, which may have just created the cvar. A name that was rejected as
  // invalid is not found here and gets no flag.
  cvar_t *var = Cvar_FindVar(Cmd_Arg(1));
  if (var) {
    var->flags |= flag;
  }
}

void Cvar_SetServerinfo_f(void) {
  Cvar_SetWithFlag(CVF_SERVERINFO, "usage: sets <variable> <value> [unsafe]\n");
}

void Cvar_SetUserinfo_f(void) {
  Cvar_SetWithFlag(CVF_USERINFO, "usage: setu <variable> <value> [unsafe]\n");
}

void Cvar_SetArchive_f(void) {
  Cvar_SetWithFlag(CVF_ARCHIVE, "usage: seta <variable> <value> [unsafe]\n");
}

void Cvar_Reset_f(void) {
  if (Cmd_ArgCount() != 2) {
    Com_Print("usage: reset <variable>\n");
    return;
  }
  Cvar_Reset(Cmd_Arg(1));
}

void Cvar_List_f(void) {
  const char *match = Cmd_ArgCount() > 1 ? Cmd_Arg(1) : nullptr;
  static const struct {
    int flag;
    const char *letter;
  } columns[] = {
      {CVF_SERVERINFO, "S"}, {CVF_USERINFO, "U"}, {CVF_READONLY, "R"}, {CVF_INIT, "I"},
      {CVF_ARCHIVE, "A"},    {CVF_LATCH, "L"},    {CVF_CHEAT, "C"},
  };

  int total = 0;
  for (const cvar_t *var = Cvar_FirstVar(); var; var = var->next) {
    // Counted before the filter, so the total covers the whole list. The index count printed at
    // the end can be higher, as it includes records removed by cvar_restart.
    total++;
    if (match && !Com_WildcardMatch(match, var->name, 0)) {
      continue;
    }
    for (const auto &col : columns) {
      // A blank stands in for a missing flag to keep the columns aligned.
      Com_Print("%s", (var->flags & col.flag) ? col.letter : " ");
    }
    Com_Print(" %s \"%s\"\n", var->name, Cvar_ShownValue(var->name, var->string));
  }
  Com_Print("\n%i total cvars\n", total);
  Com_Print("%i cvar indexes\n", Cvar_IndexCount());
}
