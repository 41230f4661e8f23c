// libFuzzer target: hostile text as a translation file (loaded, looked up in
// every language, saved), as text printed to the console (colour escapes,
// wrapping, a dropped-down draw) and as a key name for "bind".
#include "client/cl_console.h"
#include "client/cl_keys.h"
#include "client/cl_scr.h"
#include "client/cl_translate.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "support/com_engine.h"
#include "tests/fuzz/fuzz_seeds.h"

#include <fstream>
#include <string>

namespace {

// Files are opened in binary mode so that the \r\n in the console seed reaches the corpus
// unchanged; n gives each file its own name.
void WriteSeeds(const std::string &dir) {
  const char *seeds[] = {
      ("#version \"1.0\"\n{\n english \"Hello %s\"\n french \"Bonjour %s\"\n german \"Hallo %s\"\n"
       " italian \"Ciao %s\"\n spanish \"Hola %s\"\n offset 1 2\n}\n"),
      "{ english \"a \\\"quoted\\\" text\" french \"\" german \"\" italian \"\" spanish \"\" }\n",
      "^1red ^^2 ^*plain\r\nword\twrap [skipnotify]text\n",
  };
  int n = 0;
  for (const char *s : seeds) {
    std::ofstream out(dir + "/seed" + std::to_string(n++) + ".txt", std::ios::binary);
    out << s;
  }
}

void NoDraw(const float *) {}
// Matches the signature of re.StretchPic, as NoDraw does that of re.SetColor, so a console draw
// can run its layout without drawing through either entry.
void NoPic(float, float, float, float, float, float, float, float, qhandle_t) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  // Both variables have to be set before StartEngine, because the renderer comes up in there and
  // reads the driver choice at that point.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);  // the client starts its renderer
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  comtest::StartEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 16)) return 0;
  comtest::NextInput();
  // The copy adds the terminator the raw input lacks. The file gets all size bytes, while calls
  // taking text.c_str() stop at the first zero byte.
  const std::string text((const char *)data, size);
  {
    // The braces close the stream here, so the bytes are flushed to disk before
    // CL_LoadTranslations opens the file.
    std::ofstream out(comtest::Install().Base() + "/qzmain/scripts/fuzz.cfg", std::ios::binary | std::ios::trunc);
    out << text;
  }
  try {
    comtest::CapturePrints([&] {
      // Entries from the previous input would otherwise still be in the table and make a result
      // depend on the order of inputs.
      CL_ClearTranslations();
      CL_LoadTranslations("scripts/fuzz.cfg");
      char out[CG_TRANSLATED_CHARS];
      for (int language = 1; language <= 4; language++) {
        Cvar_Set2("cl_language", std::to_string(language).c_str(), 1);
        CL_TranslateString(text.c_str(), out);
        // This fixed key is in the first seed, so inputs grown from it can reach the path where a
        // translation is found.
        CL_TranslateString("Hello %s", out);
        CL_TranslateStringBuf(text.c_str());
      }
      Cvar_Set2("cl_language", "0", 1);
      CL_SaveTranslations("scripts/fuzz_out.cfg", (int)(size & 1));

      CL_ConsolePrint(text.c_str());
      // The whole table is copied, so one assignment after the draw puts both replaced entries
      // back.
      refexport_t saved = re;
      re.SetColor = NoDraw;
      re.StretchPic = NoPic;
      cls.keyCatchers |= KEYCATCH_CONSOLE;
      con.displayFrac = 1;
      Con_DrawConsole();
      re = saved;
      con.displayFrac = 0;
      cls.keyCatchers &= ~KEYCATCH_CONSOLE;

      // The mask keeps the key number within 0 to 255 whatever the lookup gives; a result of -1,
      // for example, becomes 255.
      Key_SetBinding(Key_StringToKeynum(text.c_str()) & 255, text.c_str());
      Cmd_Tokenize(text.c_str());
      Key_GetKeyForBinding(text.c_str());
    });
  } catch (const comError_t &) {
    // drop errors are a valid outcome for hostile text
  }
  return 0;
}
