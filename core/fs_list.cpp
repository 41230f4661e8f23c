// File listings merged over the search path, the mod list, dir and fdir.
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/fs_local.h"
#include "core/memory.h"
#include "core/strings.h"
#include "platform/sys_files.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Builds merged lists of files from the paks and folders on the search path, and a list of mod
// folders, for callers and for two commands that print them. FS_ListFilteredFiles does the walk
// and hands names to FS_AddFileToList, which copies them into a fixed scratch array, skips
// duplicates regardless of case and drops names once MAX_FOUND_FILES - 1 are held. Its result is
// an array ended by a null pointer, or null when nothing matched, and goes back through
// FS_FreeFileList. FS_GetFileList and FS_GetModList instead pack zero-terminated strings into the
// caller's buffer.
int FS_AddFileToList(const char *name, char *list[MAX_FOUND_FILES], int nfiles) {
  if (nfiles == MAX_FOUND_FILES - 1) return nfiles;
  for (int i = 0; i < nfiles; i++)
    if (!Xs_stricmp(name, list[i])) return nfiles;
  list[nfiles] = Z_CopyString(name);
  return nfiles + 1;
}

// *last receives the index of the final separator, or 0 if there is none: "maps/ctf/a.bsp" gives a
// count of 2 and a last of 8.
static int FS_CountSeparators(const char *s, int *last) {
  int n = 0;
  *last = 0;
  for (int i = 0; s[i]; i++) {
    if (s[i] == '/' || s[i] == '\\') {
      n++;
      *last = i;
    }
  }
  return n;
}

char **FS_ListFilteredFiles(const char *path, const char *extension, const char *filter,
                            int *numfiles) {
  FS_CheckInit();
  *numfiles = 0;
  if (!path) return nullptr;
  if (!extension) extension = "";
  if (path[0] && !FS_NameIsSafe(path)) return nullptr;

  int pathLength = (int)strlen(path);
  // A closing separator is left out of the compared length, so "maps/" and "maps" both compare
  // four characters.
  if (pathLength && (path[pathLength - 1] == '\\' || path[pathLength - 1] == '/')) pathLength--;
  int unused;
  int pathDepth = FS_CountSeparators(path, &unused);

  char **list = (char **)Z_TagMalloc(MAX_FOUND_FILES * (int)sizeof(char *), MEMTAG_GENERAL);
  int nfiles = 0;

  for (searchpath_t *search = fs_searchpaths; search; search = search->next) {
    if (search->pack) {
      if (!FS_PakIsPure(search->pack)) continue;
      pack_t *pak = search->pack;
      for (int i = 0; i < pak->numfiles; i++) {
        const char *name = pak->buildBuffer[i].name;
        // For pak entries a filter replaces the path and extension tests, and the full name is
        // listed instead of the part below path.
        if (filter) {
          if (Com_WildcardMatchPath(filter, name, 0)) nfiles = FS_AddFileToList(name, list, nfiles);
          continue;
        }
        int lastSep;
        int depth = FS_CountSeparators(name, &lastSep);
        // For path "maps", names with up to two separators pass: "maps/x/a.bsp" is kept and
        // "maps/x/y/a.bsp" is dropped. The second test drops names whose last separator comes
        // before the end of path, as they cannot lie inside it.
        if (depth - pathDepth > 2 || lastSep < pathLength) continue;
        if (Xs_strnicmp(name, path, pathLength)) continue;
        // The path must end at a separator: "maps" does not list "mapsx/".
        if (pathLength && name[pathLength] != '/' && name[pathLength] != '\\') continue;
        if (!FS_HasSuffixNoCase(name, extension)) continue;
        // The extra 1 steps over the separator, so "maps/a.bsp" is listed as "a.bsp".
        const char *rest = pathLength ? name + pathLength + 1 : name;
        nfiles = FS_AddFileToList(rest, list, nfiles);
      }
    } else if (!fs_numServerPaks) {
      // Folders are listed only while no server pure list is set; with one, the names come from
      // pure paks alone.
      char netpath[MAX_OSPATH], resolved[MAX_OSPATH];
      FS_BuildOSPathTo(netpath, search->dir->path, search->dir->gamedir, path);
      size_t n = strlen(netpath);
      if (n && netpath[n - 1] == '/') netpath[n - 1] = 0;
      if (!FS_ResolveCaseless(netpath, (int)strlen(search->dir->path), resolved,
                              sizeof(resolved)))
        continue;
      int numSysFiles = 0;
      char **sysFiles = Sys_ListFiles(resolved, extension, filter, &numSysFiles, 0);
      // FS_AddFileToList stores its own copies, so the system list can be freed right after.
      for (int i = 0; i < numSysFiles; i++) nfiles = FS_AddFileToList(sysFiles[i], list, nfiles);
      Sys_FreeFileList(sysFiles);
    }
  }

  *numfiles = nfiles;
  if (!nfiles) {
    Z_Free(list);
    return nullptr;
  }
  // The strings move by pointer to an array of the right size; freeing list then releases the
  // scratch array but not the names.
  char **out = (char **)Z_TagMalloc((nfiles + 1) * (int)sizeof(char *), MEMTAG_GENERAL);
  for (int i = 0; i < nfiles; i++) out[i] = list[i];
  out[nfiles] = nullptr;
  Z_Free(list);
  return out;
}

char **FS_ListFiles(const char *path, const char *extension, int *numfiles) {
  return FS_ListFilteredFiles(path, extension, nullptr, numfiles);
}

void FS_FreeFileList(char **list) { Sys_FreeFileList(list); }

int FS_GetFileList(const char *path, const char *extension, char *listbuf, int bufsize) {
  if (bufsize > 0) memset(listbuf, 0, (size_t)bufsize);
  if (path && !Xs_stricmp(path, "$modlist")) return FS_GetModList(listbuf, bufsize);

  int nFiles = 0;
  char **pFiles = FS_ListFiles(path, extension, &nFiles);
  int nTotal = 0, nWritten = 0;
  for (int i = 0; i < nFiles; i++) {
    int nLen = (int)strlen(pFiles[i]) + 1;
    // Names are packed one after another, each with its zero, and the extra 1 leaves a byte at the
    // end that is still zero from the memset. With bufsize 12, "a.bsp" fits because 0+6+1 is below
    // 12, but a following "b.bsp" gives 6+6+1 = 13 and stops the loop. The result counts names
    // written, not names found.
    if (nTotal + nLen + 1 < bufsize) {
      memcpy(listbuf, pFiles[i], (size_t)nLen);
      listbuf += nLen;
      nTotal += nLen;
      nWritten++;
    } else {
      break;
    }
  }
  FS_FreeFileList(pFiles);
  return nWritten;
}

// 1 when the folder under root holds a pk3 file.
static int FS_FolderHasPaks(const char *root, const char *folder) {
  // A root such as fs_cdpath may be empty, and there is then no configured folder to look in.
  if (!root[0]) return 0;
  char path[MAX_OSPATH];
  FS_BuildRootPath(path, root, folder);
  int n = 0;
  char **paks = Sys_ListFiles(path, ".pk3", nullptr, &n, 0);
  Sys_FreeFileList(paks);
  return n > 0;
}

int FS_GetModList(char *listbuf, int bufsize) {
  FS_CheckInit();
  if (bufsize > 0) memset(listbuf, 0, (size_t)bufsize);

  char homeFolder[MAX_OSPATH], baseFolder[MAX_OSPATH], cdFolder[MAX_OSPATH];
  Xs_strncpyz(homeFolder, fs_homepath->string, sizeof(homeFolder));
  Xs_strncpyz(baseFolder, fs_basepath->string, sizeof(baseFolder));
  Xs_strncpyz(cdFolder, fs_cdpath->string, sizeof(cdFolder));

  int nHome = 0, nBase = 0, nCd = 0;
  char **home = Sys_ListFiles(homeFolder, "/", nullptr, &nHome, 0);
  char **base = Sys_ListFiles(baseFolder, "/", nullptr, &nBase, 0);
  char **cd = cdFolder[0] ? Sys_ListFiles(cdFolder, "/", nullptr, &nCd, 0) : nullptr;

  // These pointers refer to strings inside the three lists, so the lists must not be freed until
  // the loop is done.
  std::vector<const char *> names;
  for (int i = 0; i < nHome; i++) names.push_back(home[i]);
  for (int i = 0; i < nBase; i++) names.push_back(base[i]);
  for (int i = 0; i < nCd; i++) names.push_back(cd[i]);

  int nMods = 0, nTotal = 0;
  for (size_t i = 0; i < names.size(); i++) {
    const char *name = names[i];
    bool dup = false;
    // Comparing with the earlier names handles a folder found under several roots once, at its
    // first place in home, base, cd order.
    for (size_t j = 0; j < i && !dup; j++)
      if (!Xs_stricmp(names[j], name)) dup = true;
    if (dup || !Xs_stricmp(name, BASEGAME) || name[0] == '.') continue;

    if (!FS_FolderHasPaks(baseFolder, name) && !FS_FolderHasPaks(cdFolder, name) &&
        !FS_FolderHasPaks(homeFolder, name))
      continue;

    char descPath[MAX_OSPATH], description[MAX_OSPATH];
    Com_sprintf(descPath, sizeof(descPath), "%s/description.txt", name);
    fileHandle_t f;
    int len = FS_SV_FOpenFileRead(descPath, &f);
    description[0] = 0;
    // At most 48 bytes are taken, and the zero goes after what was really read. With a missing or
    // empty description file, the folder name serves as the description.
    if (len > 0 && f) {
      int n = FS_Read(description, len < 48 ? len : 48, f);
      description[n > 0 ? n : 0] = 0;
    } else {
      Xs_strncpyz(description, name, sizeof(description));
    }
    // An empty file gives len 0 with an open handle, so closing depends on f and not on len.
    if (f) FS_FCloseFile(f);

    int nameLen = (int)strlen(name), descLen = (int)strlen(description);
    // A mod adds two strings, name then description. "ctf" with "Capture" tests 3+7+4 plus nTotal
    // against bufsize, then writes 4+8 = 12 bytes. The first mod that does not fit ends the list,
    // and the break still reaches the frees below.
    if (nameLen + descLen + 4 + nTotal >= bufsize) break;
    memcpy(listbuf, name, (size_t)nameLen + 1);
    listbuf += nameLen + 1;
    memcpy(listbuf, description, (size_t)descLen + 1);
    listbuf += descLen + 1;
    nTotal += nameLen + descLen + 2;
    nMods++;
  }

  Sys_FreeFileList(home);
  Sys_FreeFileList(base);
  Sys_FreeFileList(cd);
  return nMods;
}

// ----------------------------------------------------------- commands

void FS_Dir_f(void) {
  if (Cmd_ArgCount() < 2 || Cmd_ArgCount() > 3) {
    Com_Print("usage: dir <directory> [extension]\n");
    return;
  }
  char path[MAX_OSPATH], extension[MAX_OSPATH];
  Cmd_ArgToBuffer(1, path, sizeof(path));
  if (Cmd_ArgCount() == 2)
    extension[0] = 0;
  else
    Cmd_ArgToBuffer(2, extension, sizeof(extension));

  Com_Print("Directory of %s %s\n", path, extension);
  Com_Print("---------------\n");
  int ndirs = 0;
  char **dirnames = FS_ListFilteredFiles(path, extension, nullptr, &ndirs);
  for (int i = 0; i < ndirs; i++) Com_Print("%s\n", dirnames[i]);
  FS_FreeFileList(dirnames);
}

void FS_NewDir_f(void) {
  if (Cmd_ArgCount() < 2) {
    Com_Print("usage: fdir <filter>\n");
    Com_Print("example: fdir *xjdm*.bsp\n");
    return;
  }
  char filter[MAX_OSPATH];
  Cmd_ArgToBuffer(1, filter, sizeof(filter));
  Com_Print("---------------\n");
  int ndirs = 0;
  char **dirnames = FS_ListFilteredFiles("", "", filter, &ndirs);
  // Sorting just rearranges the pointers, and with no matches the range is empty. A stable sort
  // keeps names that FS_PathCmp finds equal in the order they were listed.
  std::stable_sort(dirnames, dirnames + ndirs,
                   [](const char *a, const char *b) { return FS_PathCmp(a, b) < 0; });
  for (int i = 0; i < ndirs; i++) {
    char shown[MAX_OSPATH];
    // Separators are changed in a copy, so the listed string itself stays as it was found.
    Xs_strncpyz(shown, dirnames[i], sizeof(shown));
    for (char *p = shown; *p; p++)
      if (*p == '\\' || *p == ':') *p = '/';
    Com_Print("%s\n", shown);
  }
  Com_Print("%d files listed\n", ndirs);
  FS_FreeFileList(dirnames);
}
