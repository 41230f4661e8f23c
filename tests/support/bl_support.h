// Helpers for the bot library tests: the engine started in process as a
// dedicated server (its server binds the library; no renderer threads are
// left running for the leak check at exit), script files in the install, and token lists
// read from memory scripts and precompiler sources with their prints.
#pragma once

#include "botlib/bl_precomp.h"
#include "botlib/bl_script.h"
#include "support/com_engine.h"

#include <string>

namespace bltest {

inline void Boot() { comtest::StartEngine("+set dedicated 1"); }

// Writes "qzmain/<rel>" under the install's base folder.
inline void WriteFile(const std::string &rel, const std::string &text) {
  comtest::Install().WriteBase(rel, text);
}

// The weapon and item configurations library setup needs, and empty chat
// tables, in the install.
inline void WriteSetupBotFiles() {
  for (const char *name : {"syn.c", "rnd.c", "match.c", "rchat.c"}) WriteFile(std::string("botfiles/") + name, "");
  WriteFile("botfiles/weapons.c",
            "weaponinfo { number 1 name \"Blaster\" projectile \"bolt\" }\n"
            "projectileinfo { name \"bolt\" }\n");
  WriteFile("botfiles/items.c", "iteminfo \"item_health\" { name \"Health\" }\n");
}

// Token texts joined by single blanks.
struct TokenRun {
  std::string tokens;
  std::string printed;
  int lastResult = 0;
};

// Every token of a memory script through the lexer.
inline TokenRun LexAll(const std::string &text, int flags = 0) {
  TokenRun run;
  run.printed = comtest::CapturePrints([&] {
    Script *s = Script_LoadMemory(text.data(), (int)text.size(), "lex.c");
    Script_SetFlags(s, flags);
    ScriptToken t;
    while ((run.lastResult = Script_ReadToken(s, &t))) {
      if (!run.tokens.empty()) run.tokens += ' ';
      run.tokens += t.string;
    }
    Script_Free(s);
  });
  return run;
}

// Writes the text as "botfiles/<name>" and reads every preprocessed token.
inline TokenRun PrecompileAll(const std::string &text, const std::string &name = "pc_test.c") {
  WriteFile("botfiles/" + name, text);
  TokenRun run;
  run.printed = comtest::CapturePrints([&] {
    Script_SetBaseFolder("botfiles");
    PCSource *source = PC_LoadSourceFile(name.c_str());
    if (!source) {
      Script_SetBaseFolder("");
      run.tokens = "<no source>";
      return;
    }
    ScriptToken t;
    while ((run.lastResult = PC_ReadToken(source, &t))) {
      if (!run.tokens.empty()) run.tokens += ' ';
      run.tokens += t.string;
    }
    PC_FreeSource(source);
    Script_SetBaseFolder("");
  });
  return run;
}

// Reads the first token of a memory script.
inline ScriptToken FirstToken(const std::string &text) {
  ScriptToken t{};
  comtest::CapturePrints([&] {
    Script *s = Script_LoadMemory(text.data(), (int)text.size(), "lex.c");
    if (!Script_ReadToken(s, &t)) t.type = 0;
    Script_Free(s);
  });
  return t;
}

}  // namespace bltest
