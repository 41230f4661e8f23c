// libFuzzer target: hostile bot script text through the lexer, the
// precompiler (directives, defines, expressions, includes of a few seeded
// files) and the structure reader, and as a global define. The first byte
// picks the path and the lexer flags.
#include "botlib/bl_memory.h"
#include "botlib/bl_precomp.h"
#include "botlib/bl_script.h"
#include "botlib/bl_struct.h"
#include "core/common.h"
#include "fuzz_seeds.h"
#include "support/com_engine.h"

#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Drives bot script text through one of four paths: raw tokens, the precompiler, the structure
// reader, or a global define expanded by a fixed script. The record and its field tables give the
// structure reader a target with scalars, a string, an int array and nested structures. The
// initializer seeds an empty corpus, starts the engine and writes the include files; each input
// then builds its script or source, reads it under an iteration cap and frees it.
struct fuzzRecord_t {
  char c;
  int i;
  float f;
  char s[MAX_STRINGFIELD];
  int list[4];
  struct {
    int a;
    float b;
  } sub[2];
};

// The offsets and the size 8 below are written by hand, so they must follow the nested struct: an
// int at 0, a float at 4.
const StructField subFields[] = {
    {"a", 0, FIELD_INT | FIELD_BOUNDED, 0, -10, 10, nullptr},
    {"b", 4, FIELD_FLOAT, 0, 0, 0, nullptr},
    {nullptr, 0, 0, 0, 0, 0, nullptr},
};
const StructLayout subLayout = {8, subFields};
// "c" and "uc" share one byte, so the signed and unsigned char paths both run without a second
// member. The null name ends the table.
const StructField fields[] = {
    {"c", offsetof(fuzzRecord_t, c), FIELD_CHAR, 0, 0, 0, nullptr},
    {"uc", offsetof(fuzzRecord_t, c), FIELD_CHAR | FIELD_UNSIGNED, 0, 0, 0, nullptr},
    {"i", offsetof(fuzzRecord_t, i), FIELD_INT, 0, 0, 0, nullptr},
    {"f", offsetof(fuzzRecord_t, f), FIELD_FLOAT | FIELD_BOUNDED, 0, -1, 1, nullptr},
    {"s", offsetof(fuzzRecord_t, s), FIELD_STRING, 0, 0, 0, nullptr},
    {"list", offsetof(fuzzRecord_t, list), FIELD_INT | FIELD_ARRAY, 4, 0, 0, nullptr},
    {"sub", offsetof(fuzzRecord_t, sub), FIELD_STRUCT | FIELD_ARRAY, 2, 0, 0, &subLayout},
    {nullptr, 0, 0, 0, 0, 0, nullptr},
};
const StructLayout layout = {sizeof(fuzzRecord_t), fields};

// A source over the text, as PC_LoadSourceFile makes one over a file.
PCSource *SourceOver(const std::string &text, int flags) {
  Script *script = Script_LoadMemory(text.data(), (int)text.size(), "fuzz.c");
  Script_SetFlags(script, flags);
  // Cleared memory leaves every field not set below at zero.
  PCSource *source = (PCSource *)GetClearedBotMemory((int)sizeof(PCSource));
  strcpy(source->filename, "fuzz.c");
  source->scriptstack = script;
  source->definehash = (PCDefine **)GetClearedBotMemory((int)(DEFINE_HASH_SIZE * sizeof(PCDefine *)));
  // Needs the define table allocated above. Defines added globally after this call are not passed
  // on by it.
  PC_AddGlobalDefinesToSource(source);
  return source;
}

void WriteSeeds(const std::string &dir) {
  const char *seeds[] = {
      "\x01#define F(a,b) a##b #a\n#if defined F && (1 + 2) * 3 == 9\nF(x, 1) $evalint(7 % 3)\n#else\n#endif\n",
      "\x01#include \"inc.h\"\n#include <sub/inc2.h>\nX \"a\" \"b\"\n#evalfloat 1.5 / 3\n",
      "\x02{ c 'x' i -5 f 0.5 s \"name\" list { 1, 2, 3 } sub { { a 1 b 2.5 }, { a -3 } } }",
      "\x00\"str\\x41\\n\" 'lit' 0x1F 017 0b11 1.5e ... >>= // c\n/* b */ name_1",
      "\x03G(x, y) x ## y + #x",
  };
  int n = 0;
  for (const char *s : seeds) {
    // The first byte is counted apart because one seed starts with a zero byte, where a plain
    // strlen would give 0.
    std::ofstream(dir + "/seed" + std::to_string(n++), std::ios::binary)
        .write(s, (std::streamsize)(1 + strlen(s + 1)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  comtest::StartEngine();
  comtest::Install().WriteBase("botfiles/inc.h", "#define X 1\n#ifdef X\ninc\n#endif\n");
  // This file includes itself, so a seed that names it exercises recursive inclusion.
  comtest::Install().WriteBase("botfiles/sub/inc2.h", "#include \"sub/inc2.h\"\n#define Y(a) a a\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // At least one byte is needed for the mode, which also keeps size - 1 from wrapping.
  if (size < 1 || size > 65536) return 0;
  comtest::NextInput();
  const int mode = data[0] & 3;
  const int flags = data[0] & (SCRIPT_NO_STRING_CONCAT | SCRIPT_NO_ESCAPES);
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  comtest::CapturePrints([&] {
    Script_SetBaseFolder("botfiles");
    if (mode == 0) {
      Script *s = Script_LoadMemory(text.data(), (int)text.size(), "fuzz.c");
      Script_SetFlags(s, flags);
      ScriptToken t;
      for (int i = 0; i < 100000 && Script_ReadToken(s, &t); i++) {
      }
      Script_Free(s);
    } else if (mode == 1) {
      PCSource *source = SourceOver(text, flags);
      ScriptToken t;
      for (int i = 0; i < 100000 && PC_ReadToken(source, &t); i++) {
        // Pushes a token back at i = 3, 10, 17 and so on. The cap counts passes, so repeated
        // tokens cannot make the loop endless.
        if (i % 7 == 3) PC_UnreadSourceToken(source, &source->token);
      }
      PC_FreeSource(source);
    } else if (mode == 2) {
      PCSource *source = SourceOver(text, flags);
      fuzzRecord_t record;
      // Several structures may follow one another in the text, all read into the same record.
      for (int i = 0; i < 64 && ReadStructure(source, &layout, (char *)&record); i++) {
      }
      PC_FreeSource(source);
    } else {
      // Going through c_str() cuts the text at its first zero byte. The define must exist before
      // SourceOver hands the global ones to the source.
      PC_AddGlobalDefine(std::string(text.c_str()).c_str());
      PCSource *source = SourceOver("G(1,2) H", flags);
      ScriptToken t;
      for (int i = 0; i < 1000 && PC_ReadToken(source, &t); i++) {
      }
      PC_FreeSource(source);
      // Global defines outlive the source, so they are dropped here to keep one input from
      // affecting the next.
      PC_RemoveAllGlobalDefines();
    }
    Script_SetBaseFolder("");
  });
  return 0;
}
