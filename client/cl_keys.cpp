// The key table, key names in English and the four translated tables, the
// binding store and the commands "bind", "unbind", "unbindall", "bindlist",
// and the bindings written into the configuration file.
#include "client/cl_keys.h"

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/strings.h"

#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Keeps one record per key and converts between key numbers, key names and bound commands. The
// name tables are built once, on first use: the English one serves commands and the configuration
// file, and the four others are derived from it for display. "bind" and "unbind" turn a name into
// a number with Key_StringToKeynum and store through Key_SetBinding, which keeps text and hash in
// step. Key_WriteBindings turns the records back into "bind" lines, with English names because
// Key_StringToKeynum knows no others.
keyBinding_t keys[MAX_KEYS];

// ------------------------------------------------------------ names

namespace {

struct keyName_t {
  std::string name;
  int keynum;
};
typedef std::vector<keyName_t> keyNameTable_t;

keyNameTable_t Key_EnglishNames(void) {
  keyNameTable_t t = {
      {"TAB", K_TAB},           {"ENTER", K_ENTER},          {"ESCAPE", K_ESCAPE},
      {"SPACE", K_SPACE},       {"BACKSPACE", K_BACKSPACE},  {"COMMAND", K_COMMAND},
      {"CAPSLOCK", K_CAPSLOCK}, {"PAUSE", K_PAUSE},          {"UPARROW", K_UPARROW},
      {"DOWNARROW", K_DOWNARROW}, {"LEFTARROW", K_LEFTARROW}, {"RIGHTARROW", K_RIGHTARROW},
      {"ALT", K_ALT},           {"CTRL", K_CTRL},            {"SHIFT", K_SHIFT},
      {"INS", K_INS},           {"DEL", K_DEL},              {"PGDN", K_PGDN},
      {"PGUP", K_PGUP},         {"HOME", K_HOME},            {"END", K_END},
  };
  // This and the loops below rely on each group of key codes being consecutive: F1 is K_F1 + 0 and
  // F12 is K_F1 + 11.
  for (int i = 0; i < 12; i++) t.push_back({"F" + std::to_string(i + 1), K_F1 + i});
  static const char *const keypad[] = {"HOME",  "UPARROW", "PGUP",    "LEFTARROW", "5",     "RIGHTARROW",
                                       "END",   "DOWNARROW", "PGDN",  "ENTER",     "INS",   "DEL",
                                       "SLASH", "MINUS",   "PLUS",    "NUMLOCK",   "STAR",  "EQUALS"};
  // The order of the list must follow the key codes from K_KP_HOME on, and its length must match
  // the 18: "5" is at index 4 and so names K_KP_HOME + 4.
  for (int i = 0; i < 18; i++) t.push_back({std::string("KP_") + keypad[i], K_KP_HOME + i});
  for (int i = 0; i < 5; i++) t.push_back({"MOUSE" + std::to_string(i + 1), K_MOUSE1 + i});
  t.push_back({"MWHEELDOWN", K_MWHEELDOWN});
  t.push_back({"MWHEELUP", K_MWHEELUP});
  for (int i = 0; i < 32; i++) t.push_back({"JOY" + std::to_string(i + 1), K_JOY1 + i});
  for (int i = 0; i < 16; i++) t.push_back({"AUX" + std::to_string(i + 1), K_AUX1 + i});
  t.push_back({"SEMICOLON", K_SEMICOLON});
  return t;
}

// How a language names the keys: its words for the English ones, the form
// of keypad names around the key's word, and whether it names ';'.
struct keyLanguage_t {
  // Pairs of English word and translation. Keypad words stand without "KP_", and "MOUSE" is a stem
  // that gets its number later. A word left out stays English.
  std::vector<std::pair<std::string, std::string>> words;
  std::string keypadPrefix, keypadSuffix;
  bool namesSemicolon;
};

// The position is the cl_language value less one, so the order here must not change: French is 0
// here and 1 in the cvar. German has no "MINUS" entry, which makes that keypad key "ZB_MINUS".
const keyLanguage_t keyLanguages[4] = {
    // French
    {{{"ENTER", "ENTREE"}, {"ESCAPE", "ECHAP"}, {"SPACE", "ESPACE"}, {"BACKSPACE", "RETOUR"},
      {"CAPSLOCK", "VERRMAJ"}, {"UPARROW", "HAUT"}, {"DOWNARROW", "BAS"}, {"LEFTARROW", "GAUCHE"},
      {"RIGHTARROW", "DROITE"}, {"INS", "INSER"}, {"DEL", "SUPPR"}, {"PGDN", "PAGEBAS"},
      {"PGUP", "PAGEHAUT"}, {"HOME", "DEBUT"}, {"END", "FIN"}, {"MOUSE", "SOURIS"},
      {"MWHEELDOWN", "MOLETTEBAS"}, {"MWHEELUP", "MOLETTEHAUT"}, {"SLASH", "BARRE"},
      {"MINUS", "MOINS"}, {"NUMLOCK", "VERRNUM"}, {"STAR", "ETOILE"}, {"EQUALS", "EGAL"}},
     "PN_", "", false},
    // German
    {{{"ENTER", "EINGABETASTE"}, {"ESCAPE", "ESC"}, {"SPACE", "LEERTASTE"}, {"BACKSPACE", "RUECKTASTE"},
      {"CAPSLOCK", "FESTSTELL"}, {"UPARROW", "PFEILOBEN"}, {"DOWNARROW", "PFEILUNTEN"},
      {"LEFTARROW", "PFEILLINKS"}, {"RIGHTARROW", "PFEILRECHTS"}, {"CTRL", "STRG"},
      {"SHIFT", "UMSCHALT"}, {"INS", "EINFG"}, {"DEL", "ENTF"}, {"PGDN", "BILDAB"}, {"PGUP", "BILDAUF"},
      {"HOME", "POS1"}, {"END", "ENDE"}, {"MOUSE", "MAUS"}, {"MWHEELDOWN", "MRADAB"},
      {"MWHEELUP", "MRADAUF"}, {"SLASH", "DURCH"}, {"STAR", "MAL"}, {"EQUALS", "GLEICH"}},
     "ZB_", "", false},
    // Italian
    {{{"ENTER", "INVIO"}, {"ESCAPE", "ESC"}, {"SPACE", "SPAZIO"}, {"BACKSPACE", "INDIETRO"},
      {"CAPSLOCK", "BLOCMAIUSC"}, {"UPARROW", "SU"}, {"DOWNARROW", "GIU"}, {"LEFTARROW", "SINISTRA"},
      {"RIGHTARROW", "DESTRA"}, {"SHIFT", "MAIUSC"}, {"DEL", "CANC"}, {"PGDN", "PAGGIU"},
      {"PGUP", "PAGSU"}, {"END", "FINE"}, {"MWHEELDOWN", "ROTELLAGIU"}, {"MWHEELUP", "ROTELLASU"},
      {"SLASH", "BARRA"}, {"MINUS", "MENO"}, {"PLUS", "PIU"}, {"STAR", "ASTERISCO"},
      {"EQUALS", "UGUALE"}},
     "TN_", "", true},
    // Spanish (Latin-1)
    {{{"TAB", "TABULADOR"}, {"ENTER", "INTRO"}, {"ESCAPE", "ESC"}, {"SPACE", "BARRA_ESPACIAD"},
      {"BACKSPACE", "RETROCESO"}, {"CAPSLOCK", "BLOQ_MAYUS"}, {"UPARROW", "ARRIBA"},
      {"DOWNARROW", "ABAJO"}, {"LEFTARROW", "IZQUIERDA"}, {"RIGHTARROW", "DERECHA"},
      {"SHIFT", "MAYUS"}, {"INS", "INSERT"}, {"DEL", "SUPR"}, {"PGDN", "AV_PAG"}, {"PGUP", "RE_PAG"},
      {"HOME", "INICIO"}, {"END", "FIN"}, {"MOUSE", "RAT\xd3N"}, {"MWHEELDOWN", "RUEDA_ABAJO"},
      {"MWHEELUP", "RUEDA_ARRIBA"}, {"SLASH", "BARRA"}, {"MINUS", "MENOS"}, {"PLUS", "MAS"},
      {"NUMLOCK", "BLOQ_NUM"}, {"STAR", "ASTERISCO"}, {"EQUALS", "IGUAL"}},
     "", "(NUM)", true},
};

std::string Key_Word(const keyLanguage_t &lang, const std::string &word) {
  for (const auto &w : lang.words) {
    if (w.first == word) return w.second;
  }
  return word;
}

// Rebuilds each English name from its parts. For French, "KP_HOME" loses its first three
// characters, "HOME" becomes "DEBUT" and the result is "PN_DEBUT"; Spanish gives "INICIO(NUM)".
// "MOUSE2" in German is "MAUS" plus the rest from index 5, "MAUS2".
keyNameTable_t Key_TranslatedNames(const keyLanguage_t &lang) {
  keyNameTable_t t;
  for (const keyName_t &k : Key_EnglishNames()) {
    const std::string &n = k.name;
    if (k.keynum == K_SEMICOLON && !lang.namesSemicolon) continue;
    std::string name;
    if (n.compare(0, 3, "KP_") == 0) {
      name = lang.keypadPrefix + Key_Word(lang, n.substr(3)) + lang.keypadSuffix;
    } else if (k.keynum >= K_MOUSE1 && k.keynum <= K_MOUSE5) {
      name = Key_Word(lang, "MOUSE") + n.substr(5);
    } else {
      name = Key_Word(lang, n);
    }
    t.push_back({name, k.keynum});
  }
  return t;
}

// Table 0 is English; 1..4 the languages of cl_language.
const keyNameTable_t &Key_NameTable(int language) {
  // Being static and const, the tables keep their strings in place, so the c_str() pointers that
  // Key_KeynumToString hands out stay valid.
  static const keyNameTable_t tables[5] = {Key_EnglishNames(), Key_TranslatedNames(keyLanguages[0]),
                                           Key_TranslatedNames(keyLanguages[1]),
                                           Key_TranslatedNames(keyLanguages[2]),
                                           Key_TranslatedNames(keyLanguages[3])};
  // A language outside 1 to 4, such as 7 or -1, falls back to English.
  return tables[language >= 1 && language <= 4 ? language : 0];
}

}  // namespace

const char *Key_KeynumToString(int keynum, int translate) {
  if (keynum == -1) return "<KEY NOT FOUND>";
  if (keynum < 0 || keynum >= MAX_KEYS) return "<OUT OF RANGE>";
  // Shared by all calls that return a single character or a hex code: the next such call
  // overwrites the text, so a caller that keeps it must copy it.
  static char text[8];
  // The gap at 34 is the double quote, which would break a quoted "bind" line; it gets a name or
  // hex code below instead. An untranslated ';' is left to the table as well, as it would separate
  // commands.
  if ((keynum == 33 || (keynum >= 35 && keynum <= 126)) && (keynum != K_SEMICOLON || translate)) {
    text[0] = (char)keynum;
    text[1] = 0;
    return text;
  }
  for (const keyName_t &k : Key_NameTable(translate ? Cvar_IntegerValue("cl_language") : 0)) {
    if (k.keynum == keynum) return k.name.c_str();
  }
  static const char hex[] = "0123456789abcdef";
  text[0] = '0';
  text[1] = 'x';
  // Two hex digits are enough for keys below 256: 200 is 12 * 16 + 8 and gives "0xc8".
  text[2] = hex[keynum >> 4];
  text[3] = hex[keynum & 15];
  text[4] = 0;
  return text;
}

int Key_StringToKeynum(const char *name) {
  if (!name || !name[0]) return -1;
  if (!name[1]) {
    const unsigned char c = (unsigned char)name[0];
    // Letters are stored under their lower-case code, so "A" and "a" both give key 97. Bytes above
    // 127 are refused.
    return c > 127 ? -1 : std::tolower(c);
  }
  // Reads back the form that Key_KeynumToString writes: "0xc8" gives 12 * 16 + 8 = 200. Two digits
  // cannot exceed 255, so the result is a valid index.
  if (name[0] == '0' && name[1] == 'x' && std::strlen(name) == 4) {
    int value = 0;
    for (int i = 2; i < 4; i++) {
      const char c = name[i];
      const int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : 0;
      value = value * 16 + digit;
    }
    return value;
  }
  for (const keyName_t &k : Key_NameTable(0)) {
    if (!Xs_stricmp(name, k.name.c_str())) return k.keynum;
  }
  return -1;
}

void Key_KeynumToStringBuf(int keynum, char *buffer, int size) {
  Xs_strncpyz(buffer, Key_KeynumToString(keynum, 1), size);
}

// ------------------------------------------------------------ bindings

int Key_BindingHash(const char *text) {
  int hash = 0;
  for (int i = 0; text[i]; i++) {
    // The weight grows with the position, so order matters: "ab" sums to 97 * 119 + 98 * 120 =
    // 23303 and hashes to 775, "ba" to 774. Lower-casing makes texts that differ only in case hash
    // alike, as the comparison in Key_GetKeysForBinding needs.
    hash += (signed char)std::tolower((unsigned char)text[i]) * (119 + i);
  }
  return hash & 0x3FF;
}

void Key_SetBinding(int keynum, const char *binding) {
  if (keynum < 0 || keynum >= MAX_KEYS) return;
  if (!binding) binding = "";
  char *copy = Z_CopyString(binding);  // before the old one goes: binding may be it
  if (keys[keynum].binding) Z_Free(keys[keynum].binding);
  keys[keynum].binding = copy;
  // A stale hash would make Key_GetKeysForBinding pass over this key, so it changes together with
  // the text.
  keys[keynum].hash = Key_BindingHash(copy);
  // Bindings are saved in the configuration file too, so a change here sets the same flag as
  // archived cvars.
  cvar_modifiedFlags |= CVF_ARCHIVE;
}

const char *Key_GetBinding(int keynum) {
  if (keynum < 0 || keynum >= MAX_KEYS) return "";
  // Can be null for a key never bound, while a number out of range gives "". Key_GetBindingBuf
  // evens this out to "" for its callers.
  return keys[keynum].binding;
}

void Key_GetBindingBuf(int keynum, char *buffer, int size) {
  const char *binding = Key_GetBinding(keynum);
  Xs_strncpyz(buffer, binding ? binding : "", size);
}

int Key_GetKeyForBinding(const char *binding) {
  if (!binding) return -1;
  for (int i = 0; i < MAX_KEYS; i++) {
    if (keys[i].binding && !Xs_stricmp(binding, keys[i].binding)) return i;
  }
  return -1;
}

void Key_GetKeysForBinding(const char *binding, int *first, int *second) {
  *first = *second = -1;
  if (!binding) return;
  const int hash = Key_BindingHash(binding);
  for (int i = 0; i < MAX_KEYS; i++) {
    // The hash only rules keys out cheaply. Different texts can share one of its 1024 values, so
    // the comparison has the last word.
    if (!keys[i].binding || keys[i].hash != hash || Xs_stricmp(binding, keys[i].binding)) continue;
    if (*first == -1) {
      *first = i;
    } else {
      *second = i;
      // The search stops at the second match, so the two lowest key numbers are reported and a
      // third key with the same command is ignored.
      return;
    }
  }
}

int Key_IsDown(int keynum) {
  if (keynum < 0 || keynum >= MAX_KEYS) return 0;
  return keys[keynum].down;
}

// ------------------------------------------------------------ commands

static void Key_Bind_f(void) {
  const int argc = Cmd_ArgCount();
  if (argc < 2) {
    Com_Print("bind <key> [command] : attach a command to a key\n");
    return;
  }
  // The result is -1 or a valid index, so keys[b] needs no range check once -1 is ruled out.
  const int b = Key_StringToKeynum(Cmd_Arg(1));
  if (b == -1) {
    Com_Print("\"%s\" isn't a valid key\n", Cmd_Arg(1));
    return;
  }
  if (argc == 2) {
    if (keys[b].binding && keys[b].binding[0]) {
      Com_Print("\"%s\" = \"%s\"\n", Cmd_Arg(1), keys[b].binding);
    } else {
      Com_Print("\"%s\" is not bound\n", Cmd_Arg(1));
    }
    return;
  }
  char joined[KEY_BINDING_CHARS];
  // The words are joined, so an unquoted "bind x say hi" stores "say hi". Text beyond
  // KEY_BINDING_CHARS - 1 characters is cut off.
  Xs_strncpyz(joined, Cmd_ArgsJoinedFrom(2), sizeof(joined));
  Key_SetBinding(b, joined);
}

static void Key_Unbind_f(void) {
  if (Cmd_ArgCount() != 2) {
    Com_Print("unbind <key> : remove commands from a key\n");
    return;
  }
  const int b = Key_StringToKeynum(Cmd_Arg(1));
  if (b == -1) {
    Com_Print("\"%s\" isn't a valid key\n", Cmd_Arg(1));
    return;
  }
  Key_SetBinding(b, "");
}

static void Key_Unbindall_f(void) {
  for (int i = 0; i < MAX_KEYS; i++) {
    // Keys never bound are skipped and keep their null binding.
    if (keys[i].binding) Key_SetBinding(i, "");
  }
}

static void Key_Bindlist_f(void) {
  for (int i = 0; i < MAX_KEYS; i++) {
    if (keys[i].binding && keys[i].binding[0]) {
      Com_Print("%s \"%s\"\n", Key_KeynumToString(i, 0), keys[i].binding);
    }
  }
}

void CL_InitKeyCommands(void) {
  Cmd_AddCommand("bind", Key_Bind_f);
  Cmd_AddCommand("unbind", Key_Unbind_f);
  Cmd_AddCommand("unbindall", Key_Unbindall_f);
  Cmd_AddCommand("bindlist", Key_Bindlist_f);
}

// The written line must run as this one "bind" at the next start: inside
// its quotes a '"' would end the text early and a line break would start
// another command, and the command buffer runs the rest of an over-long
// line as a command of its own.
static bool Key_BindingReadsBack(const char *binding, int lineLength) {
  // The length leaves out the line end. A negative one would come from a size that does not fit an
  // int.
  return !std::strpbrk(binding, "\"\r\n") && lineLength >= 0 && lineLength < CMD_LINE_CHARS;
}

void Key_WriteBindings(fileHandle_t f) {
  // Clears whatever was bound before the file runs; otherwise a key the player has unbound, which
  // gets no line below, would keep its earlier command.
  FS_Printf(f, "unbindall\n");
  for (int i = 0; i < MAX_KEYS; i++) {
    const char *binding = keys[i].binding;
    if (!binding || !binding[0]) continue;
    const char *name = Key_KeynumToString(i, 0);
    const std::string line = std::string("bind ") + name + " \"" + binding + "\"";
    if (!Key_BindingReadsBack(binding, (int)line.size())) {
      Com_Print("^3WARNING: the binding of %s is not saved: it cannot be read back\n", name);
      continue;
    }
    FS_Printf(f, "%s\n", line.c_str());
  }
}
