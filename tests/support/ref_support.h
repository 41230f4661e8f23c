// A renderer bound to the in-process engine: the import table filled with
// the engine's own services (errors thrown as refError), Mesa kept resident
// for the leak report, and pixels saved as PNGs under <build>/artifacts.
#pragma once

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "com_engine.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/memory.h"
#include "interfaces/ref_api.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

// Leaks inside the display libraries are not ours to report; Mesa stays
// loaded so that its frames resolve with the fast unwinder.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:libEGL_mesa.so\nleak:swrast_dri.so\n"
         "leak:libLLVM\nleak:libgallium\nleak:libX11.so\n";
}

namespace reftest {

struct refError : std::runtime_error {
  int kind;
  refError(int k, const std::string &text) : std::runtime_error(text), kind(k) {}
};

inline std::string &Printed() {
  static std::string text;
  return text;
}

inline void Print(int level, const char *fmt, ...) {
  char text[8192];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  Printed() += text;
  (void)level;
}

inline void Error(int kind, const char *fmt, ...) {
  char text[4096];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  throw refError(kind, text);
}

inline int Milliseconds() { return comtest::Now(); }
inline void *HunkAlloc(int size, int) { return Hunk_Alloc(size); }
inline void *RefMalloc(int size) { return Z_TagMalloc(size, MEMTAG_RENDERER); }
inline void FreeAll() { Z_FreeTag(MEMTAG_RENDERER); }
inline void ExecuteText(int when, const char *text) {
  Cbuf_ExecuteText(static_cast<exec_when>(when), text);
}
inline void NoDebugSurface(void (*)(int, int, float *)) {}
inline void NoCinematic(int) {}
inline int NoPlay(const char *, int, int, int, int, int) { return -1; }
inline int NoRun(int) { return 0; }

inline refimport_t EngineImports() {
  refimport_t ri = {};
  ri.Printf = Print;
  ri.Error = Error;
  ri.Milliseconds = Milliseconds;
  ri.HunkRewindToMark = Hunk_RewindToMark;
  ri.HunkAlloc = HunkAlloc;
  ri.HunkAllocTemp = Hunk_AllocateTempMemory;
  ri.HunkFreeTemp = Hunk_FreeTempMemory;
  ri.Malloc = RefMalloc;
  ri.Free = Z_Free;
  ri.FreeAll = FreeAll;
  ri.CvarGet = Cvar_Get;
  ri.CvarSet = Cvar_ForceSet;
  ri.AddCommand = Cmd_AddCommand;
  ri.RemoveCommand = Cmd_RemoveCommand;
  ri.Argc = Cmd_ArgCount;
  ri.Argv = Cmd_Arg;
  ri.ExecuteText = ExecuteText;
  ri.DrawDebugSurface = NoDebugSurface;
  ri.FileIsInPak = FS_FileIsInPAK;
  ri.ReadFile = FS_ReadFile;
  ri.FreeFile = FS_FreeFile;
  ri.ListFiles = FS_ListFiles;
  ri.FreeFileList = FS_FreeFileList;
  ri.WriteFile = FS_WriteFile;
  ri.FileExists = FS_FileExists;
  ri.UploadCinematic = NoCinematic;
  ri.PlayCinematic = NoPlay;
  ri.RunCinematic = NoRun;
  return ri;
}

// Starts the engine and binds the renderer; the hunk gets a mark so that
// the renderer's rewinds keep what the engine allocated. The engine starts
// with dedicated 1, without the client, so the renderer started here is
// the only one and runs on these imports.
inline refexport_t Bind() {
  comtest::StartEngine("+set dedicated 1");
  static bool marked;
  if (!marked) {
    Hunk_PlaceMark();
    marked = true;
  }
  static refimport_t imports = EngineImports();
  refexport_t *table = GetRefAPI(REF_API_VERSION, &imports);
  if (!table) throw std::runtime_error("GetRefAPI refused");
  return *table;
}

// Keeps Mesa's libraries mapped until exit (their leaks are suppressed).
inline void KeepMesaResident() {
  static const char *const libs[] = {"libGLX_mesa.so.0", "libEGL_mesa.so.0",
                                     "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"};
  for (const char *lib : libs) dlopen(lib, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
}

// The environment of a GL test: SDL's given video driver, no audio device,
// Mesa pinned to GL 2.1 / GLSL 1.20 (the oldest paths the renderer takes),
// its libraries kept resident.
inline void UseMesa(const char *videoDriver = "offscreen") {
  setenv("SDL_VIDEODRIVER", videoDriver, 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("MESA_GL_VERSION_OVERRIDE", "2.1", 1);
  setenv("MESA_GLSL_VERSION_OVERRIDE", "120", 1);
  KeepMesaResident();
}

// rgba holds w*h pixels, bottom row first (as glReadPixels gives them).
inline bool SavePng(const std::vector<unsigned char> &rgba, int w, int h, const std::string &name) {
  const std::string dir = std::string(VUMA_BUILD_DIR) + "/artifacts";
  mkdir(dir.c_str(), 0755);
  return stbi_write_png((dir + "/" + name).c_str(), w, h, 4, rgba.data() + (size_t)(h - 1) * w * 4,
                        -w * 4) != 0;
}

}  // namespace reftest
