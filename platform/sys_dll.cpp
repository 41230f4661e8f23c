// Game-module libraries: the file name rule, the search order, the pure-server
// extraction of client-side modules and binding the two exports.
#include "platform/sys_dll.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/fs_local.h"
#include "core/strings.h"
#include "core/vm.h"
#include "platform/sys.h"

#include <SDL.h>

#include <cstring>

const char *Sys_GetDllName(const char *name) {
  static char dllName[MAX_OSPATH];
  Com_sprintf(dllName, sizeof(dllName), "%s_mp_%s.dll", name, "x64");
  return dllName;
}

// Opens a library by absolute path (a relative one is taken from the working
// folder), never through the system's library search. loaded receives the
// path opened.
static void *Sys_OpenLibrary(const char *path, char *loaded, int size) {
  if (path[0] == '/') {
    Xs_strncpyz(loaded, path, size);
  } else {
    Com_sprintf(loaded, size, "%s/%s", Sys_Cwd(), path);
  }
  return SDL_LoadObject(loaded);
}

// path lies inside the folder root (root itself excluded).
static bool Sys_PathIsUnder(const char *path, const char *root) {
  int n = (int)strlen(root);
  while (n > 1 && root[n - 1] == '/') n--;
  if (!n) return false;
  return !strncmp(path, root, (size_t)n) && path[n] == '/';
}

// The pak that the extraction reads filename from; null for a loose file or
// a missing one.
static const pack_t *Sys_PakHoldingFile(const char *filename) {
  fileHandle_t f = 0;
  if (FS_FOpenFileRead(filename, &f, 0) < 0 || !f) return nullptr;
  const pack_t *found = nullptr;
  if (fsh[f].zipFile) {
    for (searchpath_t *s = fs_searchpaths; s && !found; s = s->next) {
      if (s->pack && s->pack->archive == fsh[f].archive) found = s->pack;
    }
  }
  FS_FCloseFile(f);
  return found;
}

// Extracted native code runs only from archives that were installed, not
// from where downloads land, unless the user allowed it at start-up. Prints
// why and returns false when refused.
static bool Sys_PakModuleAllowed(const char *filename) {
  const pack_t *pak = Sys_PakHoldingFile(filename);
  if (!pak || vm_homePakModulesAllowed) return true;

  const char *basepath = Cvar_StringValue("fs_basepath");
  const char *homepath = Cvar_StringValue("fs_homepath");
  bool sharedRoot = !homepath[0] || !Xs_stricmp(homepath, basepath);
  const char *why;

  if (!sharedRoot && Sys_PathIsUnder(pak->pakFilename, homepath)) {
    why = "an archive under fs_homepath, where downloads land";
  } else if (Sys_PathIsUnder(pak->pakFilename, basepath)) {
    if (!sharedRoot) return true;
    // Downloads land in the base folder too: only the stock paks, which are
    // never downloaded, count as installed.
    char pakName[MAX_OSPATH * 2];
    Com_sprintf(pakName, sizeof(pakName), "%s/%s", pak->pakGamename, pak->pakBasename);
    if (FS_IsStockPak(pakName, BASEGAME)) return true;
    why = "an archive where downloads land (fs_homepath is fs_basepath) and not a stock pak";
  } else {
    why = "an archive not installed under fs_basepath";
  }
  Com_Print("^3WARNING: %s not loaded: it comes from %s (%s). Start with "
            "\"+set vm_allowHomePakModules 1\" to allow modules from such archives.\n",
            filename, pak->pakFilename, why);
  return false;
}

void *Sys_LoadDll(const char *name, char *fqpath, vmMain_t *entryPoint, dllSyscall_t systemCalls) {
  fqpath[0] = 0;
  *entryPoint = nullptr;

  const char *basepath = Cvar_StringValue("fs_basepath");
  const char *cdpath = Cvar_StringValue("fs_cdpath");
  // fs_game names one folder of the install; any other text is not used.
  const char *gamedir = Cvar_StringValue("fs_game");
  if (!FS_IsPlainFolderName(gamedir)) gamedir = "";
  char filename[MAX_OSPATH];
  Xs_strncpyz(filename, Sys_GetDllName(name), sizeof(filename));

  char candidate[MAX_OSPATH];
  Xs_strncpyz(candidate, FS_BuildOSPath(basepath, gamedir, filename), sizeof(candidate));

  if (cl_connectedToPureServer && strncmp(name, "xvgame", 6)) {
    if (!Sys_PakModuleAllowed(filename)) return nullptr;
    // The extraction writes under the home path; that copy is the one to load.
    Xs_strncpyz(candidate, FS_BuildOSPath(Cvar_StringValue("fs_homepath"), gamedir, filename),
                sizeof(candidate));
    if (!FS_ExtractFromPakFile(candidate, gamedir, filename)) {
      Com_RaiseError(ERRK_DROP, "Game code(%s) failed Pure Server check", filename);
    }
  }

  char loaded[MAX_OSPATH];
  void *handle = Sys_OpenLibrary(candidate, loaded, sizeof(loaded));
  if (!handle && cdpath[0]) {
    handle = Sys_OpenLibrary(FS_BuildOSPath(cdpath, gamedir, filename), loaded, sizeof(loaded));
  }
  if (!handle) {
    handle = Sys_OpenLibrary(FS_BuildOSPath(basepath, BASEGAME, filename), loaded, sizeof(loaded));
  }
  if (!handle) return nullptr;

  dllEntry_t dllEntry = (dllEntry_t)SDL_LoadFunction(handle, VM_DLL_ENTRY_NAME);
  vmMain_t vmMain = (vmMain_t)SDL_LoadFunction(handle, VM_MAIN_NAME);
  if (!dllEntry || !vmMain) {
    SDL_UnloadObject(handle);
    return nullptr;
  }
  Xs_strncpyz(fqpath, loaded, MAX_DLL_PATH);
  *entryPoint = vmMain;
  dllEntry(systemCalls);
  return handle;
}

void Sys_UnloadDll(void *handle) {
  if (handle) SDL_UnloadObject(handle);
}
