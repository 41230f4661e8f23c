// Tab completion of the console line over command and cvar names: one match
// completes, several complete to their common part and are listed, and
// further Tabs after a listing cycle through the full names.
#include "client/cl_console.h"
#include "client/cl_keys.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"

#include <cctype>
#include <cstring>
#include <string>

enum { COMPLETION_CHARS = 1024 };

static char comp_text[COMPLETION_CHARS];   // the text being completed
static char comp_match[COMPLETION_CHARS];  // common part, or the name being shown
static int comp_matchCount;
static int comp_matchIndex;  // the name shown while cycling
static int comp_findIndex;   // running index of the cycling search

static bool Key_NameMatches(const char *name, const char *prefix) {
  return !Xs_strnicmp(name, prefix, (int)std::strlen(prefix));
}

// Counts the names that begin with the text and cuts the match to the part
// common to all of them.
static void Key_FindMatches(const char *name) {
  if (!Key_NameMatches(name, comp_text)) return;
  if (++comp_matchCount == 1) {
    Xs_strncpyz(comp_match, name, sizeof(comp_match));
    return;
  }
  for (int i = 0; comp_match[i]; i++) {
    if (std::tolower((unsigned char)comp_match[i]) != std::tolower((unsigned char)name[i])) {
      comp_match[i] = 0;
      break;
    }
  }
}

static void Key_FindIndexMatch(const char *name) {
  if (!Key_NameMatches(name, comp_text)) return;
  if (comp_findIndex == comp_matchIndex) Xs_strncpyz(comp_match, name, sizeof(comp_match));
  comp_findIndex++;
}

static void Key_PrintCommandMatch(const char *name) {
  if (Key_NameMatches(name, comp_match)) Com_Print("  ^9%s^0\n", name);
}

// A secret's value is never listed.
static void Key_PrintCvarMatch(const char *name) {
  if (!Key_NameMatches(name, comp_match)) return;
  Com_Print("  ^9%s = ^5%s^0\n", name, Cvar_ShownValue(name, Cvar_StringValue(name)));
}

// What followed the completed word in the old line: the text after the
// saved match when the line holds it, else the old line's arguments from
// the second on, each after a blank and quoted when it holds a blank.
static void Key_AppendRest(const char *oldLine, const char *savedMatch) {
  char *line = key_consoleField.buffer;
  const char *after = savedMatch[0] ? std::strstr(oldLine, savedMatch) : nullptr;
  if (after) {
    Xs_strcat(line, MAX_EDIT_LINE, after + std::strlen(savedMatch));
    return;
  }
  Cmd_Tokenize(oldLine);
  for (int i = 1; i < Cmd_ArgCount(); i++) {
    const char *arg = Cmd_Arg(i);
    const std::string word = std::strchr(arg, ' ') ? std::string("\"") + arg + "\"" : std::string(arg);
    Xs_strcat(line, MAX_EDIT_LINE, " ");
    Xs_strcat(line, MAX_EDIT_LINE, word.c_str());
  }
}

// The line becomes "\" and the name; the cursor goes to its end.
static void Key_SetCompletedWord(const char *name) {
  Com_sprintf(key_consoleField.buffer, MAX_EDIT_LINE, "\\%s", name);
  key_consoleField.cursor = (int)std::strlen(key_consoleField.buffer);
}

static void Key_CycleMatches(void) {
  if (comp_matchCount == 1) return;
  char savedMatch[COMPLETION_CHARS];
  Xs_strncpyz(savedMatch, comp_match, sizeof(savedMatch));
  if (++comp_matchIndex >= comp_matchCount) comp_matchIndex = 0;
  comp_findIndex = 0;
  Cmd_ForEachName(Key_FindIndexMatch);
  Cvar_ForEachName(Key_FindIndexMatch);
  char oldLine[MAX_EDIT_LINE];
  Xs_strncpyz(oldLine, key_consoleField.buffer, sizeof(oldLine));
  Key_SetCompletedWord(comp_match);
  Key_AppendRest(oldLine, savedMatch);
}

void Key_CompleteCommand(void) {
  if (con.completionHighlight) {
    Key_CycleMatches();
    return;
  }
  char oldLine[MAX_EDIT_LINE];
  Xs_strncpyz(oldLine, key_consoleField.buffer, sizeof(oldLine));
  Cmd_Tokenize(oldLine);
  const int words = Cmd_ArgCount();
  const char *first = Cmd_Arg(0);
  if (*first == '\\' || *first == '/') first++;
  Xs_strncpyz(comp_text, first, sizeof(comp_text));
  comp_matchCount = 0;
  comp_matchIndex = 0;
  comp_match[0] = 0;
  if (!comp_text[0]) return;

  Cmd_ForEachName(Key_FindMatches);
  Cvar_ForEachName(Key_FindMatches);
  if (comp_matchCount == 0) return;

  Key_SetCompletedWord(comp_match);
  if (comp_matchCount == 1) {
    if (words == 1) {
      Xs_strcat(key_consoleField.buffer, MAX_EDIT_LINE, " ");
    } else {
      Key_AppendRest(oldLine, "");
    }
    key_consoleField.cursor = (int)std::strlen(key_consoleField.buffer);
    return;
  }
  con.completionHighlight = (int)std::strlen(key_consoleField.buffer);
  Key_AppendRest(oldLine, "");
  Com_Print("]%s\n", key_consoleField.buffer);
  Cmd_ForEachName(Key_PrintCommandMatch);
  Cvar_ForEachName(Key_PrintCvarMatch);
}
