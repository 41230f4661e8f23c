// libFuzzer target: hostile shader script text through the shader parser
// (general keywords, stages, deforms, tcMods, waves, vectors). The text
// lives in an exact-size heap block, so AddressSanitizer catches a read
// past it; drop errors (a fifth tcMod) are caught like the frame would.
#include <cstring>
#include <memory>

#include "renderer/tr_cvars.h"
#include "renderer/tr_image.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"
#include "support/ref_support.h"

namespace {

image_t fakeWhite, fakeDefault;

void Start() {
  static bool started;
  if (started) return;
  started = true;
  reftest::Bind();
  R_UnregisterCommands();
  R_Register();
  tr.identityLight = 1;
  strcpy(fakeWhite.name, "*white");
  strcpy(fakeDefault.name, "*default");
  tr.whiteImage = &fakeWhite;
  tr.defaultImage = &fakeDefault;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Start();
  std::unique_ptr<char[]> text(new char[size + 1]);
  memcpy(text.get(), data, size);
  text[size] = 0;
  reftest::Printed().clear();
  for (int lightmap : {-1, 0}) {
    R_ClearShaderBuild("fuzz/shader", lightmap);
    const char *cursor = text.get();
    try {
      ParseShader(&cursor);
    } catch (const reftest::refError &) {
    }
  }
  return 0;
}
