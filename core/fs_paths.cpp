// Search paths: start-up, game directories, pure reorder, restart, shutdown,
// OS paths and the path / touchFile commands.
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/fs_local.h"
#include "core/memory.h"
#include "core/strings.h"
#include "platform/sys.h"
#include "platform/sys_files.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

// Builds, rebuilds and tears down the ordered list of directories and paks in which files are
// searched. FS_Startup reads the path cvars and adds game folders, each placed at the head, so
// what is added last is searched first; a server's pure list can then move its paks to the front.
// FS_Restart runs shutdown and start-up again and falls back to the last working base path and
// game when default.cfg cannot be read. A null fs_searchpaths means not initialized, which is what
// FS_CheckInit tests. The path builders and caseless lookups here turn game-relative names into OS
// paths.
searchpath_t *fs_searchpaths;
// Handles are indices into this table; the loops begin at 1 because 0 stands for no file.
fileHandleData_t fsh[MAX_FILE_HANDLES];
char fs_gamedir[MAX_OSPATH];
int fs_checksumFeed;
int fs_packFiles;
int fs_fakeChkSum;
int fs_loadStack;
int fs_searchFilter;
int fs_reordered;

cvar_t *fs_debug;
cvar_t *fs_homepath;
cvar_t *fs_basepath;
cvar_t *fs_basegame;
cvar_t *fs_cdpath;
cvar_t *fs_copyfiles;
cvar_t *fs_gamedirvar;
cvar_t *fs_buildpath;
cvar_t *fs_buildgame;

// Base path and game of the last start that found default.cfg. An empty lastValidBase tells
// FS_Restart that nothing is left to fall back on.
static char lastValidBase[MAX_OSPATH];
static char lastValidGame[MAX_OSPATH];

static const char kMissingDefault[] =
    "Couldn't load default.cfg - I am missing essential files - verify your installation?";

void FS_CheckInit(void) {
  if (!fs_searchpaths) Com_RaiseError(ERRK_FATAL, "Filesystem call made without initialization\n");
}

int FS_Initialized(void) { return fs_searchpaths != nullptr; }

// ------------------------------------------------------------ names

int FS_NameIsSafe(const char *name) {
  if (!name) return 0;
  if (strstr(name, "..") || strstr(name, "::")) return 0;
  if (name[0] == '/' || name[0] == '\\') return 0;
  if (isalpha((unsigned char)name[0]) && name[1] == ':') return 0;
  return 1;
}

// Stricter than FS_NameIsSafe: one component only, so any separator or colon fails, as do "." and
// the empty name.
int FS_IsPlainFolderName(const char *name) {
  if (!name || !name[0]) return 0;
  if (!strcmp(name, ".") || strstr(name, "..")) return 0;
  for (const char *p = name; *p; p++)
    if (*p == '/' || *p == '\\' || *p == ':') return 0;
  return 1;
}

int FS_HasSuffixNoCase(const char *name, const char *suffix) {
  size_t n = strlen(name), s = strlen(suffix);
  return n >= s && !Xs_stricmp(name + n - s, suffix);
}

int FS_ContainsNoCase(const char *text, const char *part) {
  size_t n = strlen(part);
  // An empty part counts as contained, even in an empty text.
  if (!n) return 1;
  for (; *text; text++)
    if (!Xs_strnicmp(text, part, (int)n)) return 1;
  return 0;
}

// ---------------------------------------------------------- OS paths

void FS_BuildOSPathTo(char *out, const char *base, const char *game, const char *qpath) {
  if (!base) base = "";
  if (!game || !game[0]) game = fs_gamedir;
  if (!qpath) qpath = "";
  char temp[MAX_OSPATH];
  Com_sprintf(temp, sizeof(temp), "/%s/%s", game, qpath);
  Com_ForwardSlashes(temp);
  Com_sprintf(out, MAX_OSPATH, "%s%s", base, temp);
}

char *FS_BuildOSPath(const char *base, const char *game, const char *qpath) {
  // Two buffers take turns, so one expression can use two results; a third call overwrites the
  // first.
  static char ospath[2][MAX_OSPATH];
  static int toggle;
  toggle ^= 1;
  FS_BuildOSPathTo(ospath[toggle], base, game, qpath);
  return ospath[toggle];
}

void FS_BuildRootPath(char *out, const char *base, const char *name) {
  // An empty qpath leaves "base/name/", hence the single slash cut below. An empty name would
  // select fs_gamedir.
  FS_BuildOSPathTo(out, base, name, "");
  size_t len = strlen(out);
  if (len && out[len - 1] == '/') out[len - 1] = 0;
}

// Case-insensitive resolution of the components after skip characters.
int FS_ResolveCaseless(const char *osPath, int skip, char *out, int outSize) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The exact spelling wins whenever it exists, which also spares the directory scans.
  if (fs::exists(fs::path(osPath), ec)) {
    Xs_strncpyz(out, osPath, outSize);
    return 1;
  }
  int len = (int)strlen(osPath);
  if (skip > len) skip = len;
  // The first skip characters are taken as spelled. For "/q/Main" with skip 2 and a folder "main"
  // on disk, cur starts as "/q", "/q/Main" is not found, the scan of "/q/" yields "main", and the
  // result is "/q/main".
  std::string cur(osPath, (size_t)skip);
  const char *p = osPath + skip;
  while (*p) {
    while (*p == '/') {
      cur += '/';
      p++;
    }
    if (!*p) break;
    const char *end = strchr(p, '/');
    std::string part = end ? std::string(p, (size_t)(end - p)) : std::string(p);
    p = end ? end : p + part.size();
    std::string candidate = cur + part;
    if (fs::exists(fs::path(candidate), ec)) {
      cur = candidate;
      continue;
    }
    // Missing as spelled: take the first name (in byte order) equal ignoring case.
    std::string best;
    // Directory order is unspecified, so keeping the smallest name makes the choice repeatable: of
    // "MAIN" and "Main" the first is taken. A folder that cannot be listed leaves best empty and
    // the lookup fails.
    fs::directory_iterator it(cur.empty() ? fs::path(".") : fs::path(cur), ec), endIt;
    for (; !ec && it != endIt; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (!Xs_stricmp(name.c_str(), part.c_str()) && (best.empty() || name < best)) best = name;
    }
    if (best.empty()) return 0;
    cur += best;
  }
  if ((int)cur.size() >= outSize) return 0;
  Xs_strncpyz(out, cur.c_str(), outSize);
  return 1;
}

FILE *FS_OpenReadCaseless(const char *osPath, int skip, char *resolved) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The file type is checked first because fopen can succeed on a directory on some systems.
  if (fs::is_regular_file(fs::path(osPath), ec)) {
    FILE *f = fopen(osPath, "rb");
    if (f) {
      if (resolved) Xs_strncpyz(resolved, osPath, MAX_OSPATH);
      return f;
    }
  }
  char found[MAX_OSPATH];
  if (!FS_ResolveCaseless(osPath, skip, found, sizeof(found))) return nullptr;
  // An unchanged path has already failed above, so only a different spelling is worth a second
  // attempt.
  if (!strcmp(found, osPath) || !fs::is_regular_file(fs::path(found), ec)) return nullptr;
  FILE *f = fopen(found, "rb");
  if (f && resolved) Xs_strncpyz(resolved, found, MAX_OSPATH);
  return f;
}

// ---------------------------------------------------- game directories

void FS_AddGameDirectory(const char *path, const char *dir) {
  // A folder already on the list is not added twice, and this return leaves fs_gamedir as it was.
  for (searchpath_t *sp = fs_searchpaths; sp; sp = sp->next) {
    if (sp->dir && !Xs_stricmp(sp->dir->path, path) && !Xs_stricmp(sp->dir->gamedir, dir))
      return;
  }
  // fs_gamedir ends up as the folder added last, the default for FS_BuildOSPathTo and the one
  // FS_Delete works in.
  Xs_strncpyz(fs_gamedir, dir, sizeof(fs_gamedir));

  searchpath_t *search = (searchpath_t *)Z_AllocZeroed(sizeof(searchpath_t));
  search->dir = (directory_t *)Z_AllocZeroed(sizeof(directory_t));
  Xs_strncpyz(search->dir->path, path, sizeof(search->dir->path));
  Xs_strncpyz(search->dir->gamedir, dir, sizeof(search->dir->gamedir));
  // The directory goes to the head before its paks do, so its paks are searched ahead of its loose
  // files.
  search->next = fs_searchpaths;
  fs_searchpaths = search;

  char folder[MAX_OSPATH], resolved[MAX_OSPATH];
  FS_BuildRootPath(folder, path, dir);
  int skip = (int)strlen(path);
  if (!FS_ResolveCaseless(folder, skip, resolved, sizeof(resolved))) return;

  int numfiles = 0;
  char **pakfiles = Sys_ListFiles(resolved, ".pk3", nullptr, &numfiles, 0);
  if (!pakfiles) return;
  if (numfiles > MAX_PAKFILES_PER_DIR) numfiles = MAX_PAKFILES_PER_DIR;
  qsort(pakfiles, (size_t)numfiles, sizeof(char *), FS_SortPakNames);

  // Paks are pushed to the head in ascending order, so the last in the sort is searched first: a
  // file in pak2 hides the same name in pak1.
  for (int i = 0; i < numfiles; i++) {
    char pakfile[MAX_OSPATH];
    Com_sprintf(pakfile, sizeof(pakfile), "%s/%s", resolved, pakfiles[i]);
    pack_t *pak = FS_LoadZipFile(pakfile, pakfiles[i]);
    // A refused archive is skipped and the remaining ones still load.
    if (!pak) continue;
    Xs_strncpyz(pak->pakGamename, dir, sizeof(pak->pakGamename));
    searchpath_t *ps = (searchpath_t *)Z_AllocZeroed(sizeof(searchpath_t));
    ps->pack = pak;
    ps->next = fs_searchpaths;
    fs_searchpaths = ps;
  }
  Sys_FreeFileList(pakfiles);
}

// Adds root/game for the cd, base and home roots (home only when it differs
// from base).
static void FS_AddGameDirectoryRoots(const char *game) {
  if (fs_cdpath->string[0]) FS_AddGameDirectory(fs_cdpath->string, game);
  if (fs_basepath->string[0]) FS_AddGameDirectory(fs_basepath->string, game);
  // Added last, so files in the home path hide those of the base path.
  if (fs_homepath->string[0] && Xs_stricmp(fs_homepath->string, fs_basepath->string))
    FS_AddGameDirectory(fs_homepath->string, game);
}

// A folder name a server or the command line may set must be one plain name.
static void FS_CheckFolderCvar(cvar_t *var) {
  if (var->string[0] && !FS_IsPlainFolderName(var->string)) {
    Com_Print("^3WARNING: %s \"%s\" is not a plain folder name, ignored\n", var->name,
              var->string);
    // Clearing the cvar makes the later string[0] tests skip the folder altogether.
    Cvar_ForceSet(var->name, "");
  }
}

// Moves the paks of the server's pure list to the head, in the server's order.
static void FS_ReorderPurePaks(void) {
  fs_reordered = 0;
  if (!fs_numServerPaks) return;
  // insert marks the link where the next server pak belongs. With A B C D loaded and a server list
  // of C, A, the first pass gives C A B D and moves insert behind C; the second finds A already in
  // place. Server paks that are not loaded are passed over, and paks not on the list keep their
  // relative order behind the others.
  searchpath_t **insert = &fs_searchpaths;
  for (int i = 0; i < fs_numServerPaks; i++) {
    for (searchpath_t **p = insert; *p; p = &(*p)->next) {
      searchpath_t *s = *p;
      if (s->pack && s->pack->checksum == fs_serverPaks[i]) {
        fs_reordered = 1;
        if (p != insert) {
          *p = s->next;
          s->next = *insert;
          *insert = s;
        }
        insert = &s->next;
        break;
      }
    }
  }
}

void FS_Startup(const char *gameName) {
  Com_Print("----- FS_Startup -----\n");

  // The cvars come first because the folder calls below read them, and fs_homepath takes
  // fs_basepath as its default.
  fs_debug = Cvar_Get("fs_debug", "0", 0);
  fs_copyfiles = Cvar_Get("fs_copyfiles", "0", CVF_INIT);
  fs_cdpath = Cvar_Get("fs_cdpath", Sys_DefaultCDPath(), CVF_INIT);
  fs_basepath = Cvar_Get("fs_basepath", Sys_DefaultInstallPath(), CVF_INIT);
  fs_buildpath = Cvar_Get("fs_buildpath", "", CVF_INIT);
  fs_buildgame = Cvar_Get("fs_buildgame", BASEGAME, CVF_INIT);
  fs_basegame = Cvar_Get("fs_basegame", "", CVF_INIT);
  fs_homepath = Cvar_Get("fs_homepath", fs_basepath->string, CVF_INIT);
  fs_gamedirvar = Cvar_Get("fs_game", "", CVF_INIT | CVF_SYSTEMINFO);
  FS_CheckFolderCvar(fs_gamedirvar);
  FS_CheckFolderCvar(fs_basegame);

  // The calls run from lowest to highest precedence: SYSTEMGAME, the main game, fs_basegame, then
  // fs_game.
  FS_AddGameDirectory(fs_basepath->string, SYSTEMGAME);
  FS_AddGameDirectoryRoots(gameName);

  if (fs_basegame->string[0] && !Xs_stricmp(gameName, BASEGAME) &&
      Xs_stricmp(fs_basegame->string, gameName))
    FS_AddGameDirectoryRoots(fs_basegame->string);

  if (fs_gamedirvar->string[0] && !Xs_stricmp(gameName, BASEGAME) &&
      Xs_stricmp(fs_gamedirvar->string, gameName))
    FS_AddGameDirectoryRoots(fs_gamedirvar->string);

  Cmd_AddCommand("path", FS_Path_f);
  Cmd_AddCommand("dir", FS_Dir_f);
  Cmd_AddCommand("fdir", FS_NewDir_f);
  Cmd_AddCommand("touchFile", FS_TouchFile_f);

  // Runs after all folders are added, since it can only move paks already on the list.
  FS_ReorderPurePaks();

  FS_Path_f();

  // Without this reset FS_ConditionalRestart would see the game as changed and restart each time
  // it is called.
  fs_gamedirvar->modified = 0;

  Com_Print("----------------------\n");
  Com_Print("%d files in pk3 files\n", fs_packFiles);
}

void FS_InitFilesystem(void) {
  // Command-line values are applied before FS_Startup registers and reads these cvars.
  Com_ApplyCommandLineSets("fs_cdpath");
  Com_ApplyCommandLineSets("fs_basepath");
  Com_ApplyCommandLineSets("fs_buildpath");
  Com_ApplyCommandLineSets("fs_buildgame");
  Com_ApplyCommandLineSets("fs_homepath");
  Com_ApplyCommandLineSets("fs_game");
  Com_ApplyCommandLineSets("fs_copyfiles");

  FS_Startup(BASEGAME);

  // With a null buffer only the length matters; a missing and an empty default.cfg are both fatal.
  if (FS_ReadFile("default.cfg", nullptr) <= 0) Com_RaiseError(ERRK_FATAL, "%s", kMissingDefault);

  Xs_strncpyz(lastValidBase, fs_basepath->string, sizeof(lastValidBase));
  Xs_strncpyz(lastValidGame, fs_gamedirvar->string, sizeof(lastValidGame));
}

void FS_Restart(int checksumFeed) {
  FS_Shutdown(0);
  // Has to be set before FS_Startup, because loading a pak computes its pure checksum from it.
  fs_checksumFeed = checksumFeed;
  FS_Startup(BASEGAME);

  if (FS_ReadFile("default.cfg", nullptr) <= 0) {
    if (!lastValidBase[0]) Com_RaiseError(ERRK_FATAL, "%s", kMissingDefault);
    // The pure list is dropped first, so the fallback start is not reordered by it.
    FS_PureServerSetLoadedPaks("", "");
    Cvar_ForceSet("fs_basepath", lastValidBase);
    Cvar_ForceSet("fs_game", lastValidGame);
    // Emptied before the nested call so that a second failure ends in the fatal error above
    // instead of recursing forever. When the nested restart succeeds, it records both values
    // again.
    lastValidBase[0] = 0;
    lastValidGame[0] = 0;
    FS_Restart(checksumFeed);
    Com_RaiseError(ERRK_DROP, "Invalid game folder\n");
  }

  // The config is executed again only when the game differs from the last valid one and safe mode
  // was not requested.
  if (Xs_stricmp(fs_gamedirvar->string, lastValidGame) && !Com_SafeModeRequested()) {
    const char *profile = Cvar_StringValue("cl_profile");
    // Only a plain name goes into the path and the exec line.
    if (com_gameInfo.usesProfiles && Com_IsPlainProfileName(profile)) {
      char pidPath[MAX_OSPATH];
      char name[MAX_OSPATH];
      Xs_strncpyz(name, profile, sizeof(name));
      Com_sprintf(pidPath, sizeof(pidPath), "profiles/%s/profile.pid", name);
      // The check must precede Com_WriteProfile, which writes to the same path.
      if (!Com_CheckProfilePid(pidPath)) {
        Com_Print("^3WARNING: profile.pid found for profile '%s' - system settings will revert "
                  "to defaults\n",
                  name);
        Cbuf_AddText("set com_crashed 1\n");
      }
      if (!Com_WriteProfile(pidPath))
        Com_Print("^3WARNING: couldn't write profiles/%s/profile.pid\n", name);
      Cbuf_AddText(va("exec profiles/%s/%s\n", name, "qzconfig.cfg"));
    } else {
      Cbuf_AddText(va("exec %s\n", "qzconfig.cfg"));
    }
  }

  Xs_strncpyz(lastValidBase, fs_basepath->string, sizeof(lastValidBase));
  Xs_strncpyz(lastValidGame, fs_gamedirvar->string, sizeof(lastValidGame));
}

// Restarts only when fs_game was modified or the feed differs, as the pure checksums depend on the
// feed. Returns 1 if it restarted.
int FS_ConditionalRestart(int checksumFeed) {
  FS_CheckInit();
  if (fs_gamedirvar->modified || checksumFeed != fs_checksumFeed) {
    FS_Restart(checksumFeed);
    return 1;
  }
  return 0;
}

void FS_Shutdown(int quitting) {
  (void)quitting;
  // Module reads and every read that shares a pak's archive: the archives
  // are destroyed below.
  for (int i = 1; i < MAX_FILE_HANDLES; i++) {
    fileHandleData_t &h = fsh[i];
    // Reads with their own archive and a fileSize of 0 stay open, as nothing they use is destroyed
    // here.
    if (h.fileSize || (h.zipFile && h.archive && !h.ownArchive)) FS_FCloseFile(i);
  }

  searchpath_t *next;
  for (searchpath_t *p = fs_searchpaths; p; p = next) {
    // The link is saved first because p is freed at the end of the pass.
    next = p->next;
    if (p->pack) FS_FreePak(p->pack);
    if (p->dir) Z_Free(p->dir);
    Z_Free(p);
  }
  // From here until the next FS_Startup, FS_CheckInit raises its error.
  fs_searchpaths = nullptr;

  Cmd_RemoveCommand("path");
  Cmd_RemoveCommand("dir");
  Cmd_RemoveCommand("fdir");
  Cmd_RemoveCommand("touchFile");
}

// ----------------------------------------------------------- commands

void FS_Path_f(void) {
  Com_Print("Current search path:\n");
  for (searchpath_t *s = fs_searchpaths; s; s = s->next) {
    if (s->pack) {
      Com_Print("%s (%i files)\n", s->pack->pakFilename, s->pack->numfiles);
      if (fs_numServerPaks) {
        if (FS_PakIsPure(s->pack))
          Com_Print("    on the pure list\n");
        else
          Com_Print("    not on the pure list\n");
      }
    } else {
      // An entry without a pack holds a directory; FS_AddGameDirectory sets exactly one of the
      // two.
      Com_Print("%s/%s\n", s->dir->path, s->dir->gamedir);
    }
  }
  Com_Print("\n");
  for (int i = 1; i < MAX_FILE_HANDLES; i++) {
    if (fsh[i].o) Com_Print("handle %i: %s\n", i, fsh[i].name);
  }
}

void FS_TouchFile_f(void) {
  if (Cmd_ArgCount() != 2) {
    Com_Print("Usage: touchFile <file>\n");
    return;
  }
  fileHandle_t f;
  // The file is opened and closed without reading its data, so the command serves only for the
  // effects of the open itself.
  FS_FOpenFileRead(Cmd_Arg(1), &f, 0);
  if (f) FS_FCloseFile(f);
}
