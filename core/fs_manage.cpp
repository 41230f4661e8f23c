// File management on OS paths: folders, copies, renames and confined deletion.
#include "core/common.h"
#include "core/cvar.h"
#include "core/fs_local.h"
#include "core/memory.h"
#include "core/strings.h"
#include "platform/sys.h"
#include "platform/sys_files.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

// Makes the folders leading up to the last path component, which is taken as a file name and left
// alone: "/a/b/c.txt" creates "/a" and then "/a/b". Returns 0 when done and 1 when the path is
// refused. Results of Sys_Mkdir are not looked at, so 0 does not prove that the folders exist.
int FS_CreatePath(const char *OSPath) {
  if (strstr(OSPath, "..") || strstr(OSPath, "::")) {
    Com_Print("WARNING: refusing to create relative path \"%s\"\n", OSPath);
    return 1;
  }
  char path[MAX_OSPATH];
  Xs_strncpyz(path, OSPath, sizeof(path));
  // Starting at path + 1 keeps a leading slash from yielding an empty folder name.
  for (char *ofs = path + 1; *ofs; ofs++) {
    if (*ofs == '/' || *ofs == '\\') {
      char c = *ofs;
      *ofs = 0;
      Sys_Mkdir(path);
      *ofs = c;
    }
  }
  return 0;
}

// The whole source is read into memory before the target is created, so a source that cannot be
// read leaves an existing target untouched. A missing source or a target that cannot be opened
// ends the copy silently, while a short read or write is fatal.
void FS_Copyfiles(const char *fromOSPath, const char *toOSPath) {
  Com_Print("copy %s to %s\n", fromOSPath, toOSPath);
  if (strstr(fromOSPath, "journal.dat") || strstr(fromOSPath, "journaldata.dat")) {
    Com_Print("Ignoring journal files\n");
    return;
  }
  FILE *f = fopen(fromOSPath, "rb");
  if (!f) return;
  long len = FS_FileLengthOfFILE(f);
  std::vector<unsigned char> buf((size_t)(len > 0 ? len : 0));
  if (len > 0 && fread(buf.data(), 1, (size_t)len, f) != (size_t)len) {
    fclose(f);
    Com_RaiseError(ERRK_FATAL, "Short read in FS_Copyfiles()\n");
  }
  fclose(f);

  if (FS_CreatePath(toOSPath)) return;
  f = fopen(toOSPath, "wb");
  if (!f) return;
  if (len > 0 && fwrite(buf.data(), 1, (size_t)len, f) != (size_t)len) {
    fclose(f);
    Com_RaiseError(ERRK_FATAL, "Short write in FS_Copyfiles()\n");
  }
  fclose(f);
}

int FS_Remove(const char *osPath) { return remove(osPath) == 0; }

// fs::remove does not treat a missing path as an error, so this returns 1 for something already
// gone, whereas remove() in FS_Remove fails on it. FS_Delete passes that result on.
int FS_RemoveOSPath(const char *osPath) {
  std::error_code ec;
  fs::remove(fs::path(osPath), ec);
  return ec ? 0 : 1;
}

int FS_RenameOSPath(const char *from, const char *to) {
  std::error_code ec;
  fs::rename(fs::path(from), fs::path(to), ec);
  return ec ? 0 : 1;
}

// Returns 1 for a directory, 0 for anything else including a missing path, and -1 when the status
// could not be read. FS_Delete gives up on -1 instead of guessing.
int FS_OSPathIsDirectory(const char *osPath) {
  std::error_code ec;
  fs::file_status st = fs::status(fs::path(osPath), ec);
  if (ec && st.type() != fs::file_type::not_found) return -1;
  return st.type() == fs::file_type::directory ? 1 : 0;
}

// ----------------------------------------------------------- deletion

int FS_AllowDeletion(const char *filename) {
  // The slash is part of each prefix and case counts, so "save/a" passes while "save", "saves/a"
  // and "Save/a" do not.
  return !strncmp(filename, "save/", 5) || !strncmp(filename, "profiles/", 9) ||
         !strncmp(filename, "demos/", 6);
}

// The home path of a game-relative name, or false when it may not be
// deleted: not below an allowed folder, a refused name, a link anywhere
// below the game folder, or a canonical path outside the allowed folder.
static bool FS_DeletionPath(const char *filename, char *out) {
  if (!filename[0] || !FS_AllowDeletion(filename) || !FS_NameIsSafe(filename)) return false;
  char gameRoot[MAX_OSPATH];
  FS_BuildRootPath(gameRoot, fs_homepath->string, fs_gamedir);
  FS_BuildOSPathTo(out, fs_homepath->string, fs_gamedir, filename);

  std::error_code ec;
  std::string cur = gameRoot;
  std::string top;
  const char *p = filename;
  while (*p) {
    const char *end = strpbrk(p, "/\\");
    std::string part = end ? std::string(p, (size_t)(end - p)) : std::string(p);
    p = end ? end + 1 : p + part.size();
    if (part.empty() || part == ".") continue;
    cur += "/" + part;
    // For "save/a/b.sav", cur grows through save, save/a and save/a/b.sav, while top stays at the
    // save folder that the canonical target is measured against.
    if (top.empty()) top = cur;
    // symlink_status describes the link itself; fs::status would follow it and the link test below
    // would never match.
    fs::file_status st = fs::symlink_status(fs::path(cur), ec);
    if (ec) {
      // Nothing can exist below a missing component, so the walk ends early and the name is still
      // accepted.
      if (st.type() == fs::file_type::not_found) break;
      return false;
    }
    if (st.type() == fs::file_type::symlink) return false;
  }
  fs::path allowed = fs::weakly_canonical(fs::path(top), ec);
  if (ec) return false;
  fs::path target = fs::weakly_canonical(fs::path(out), ec);
  if (ec) return false;
  std::string a = allowed.string(), t = target.string();
  // A bare prefix match would let "/h/save" cover "/h/saved/x"; the next character must therefore
  // be a slash unless both paths are equal.
  return t.compare(0, a.size(), a) == 0 && (t.size() == a.size() || t[a.size()] == '/');
}

int FS_Delete(const char *filename) {
  FS_CheckInit();
  if (!filename) return 0;
  char ospath[MAX_OSPATH];
  if (!FS_DeletionPath(filename, ospath)) return 0;
  int stat = FS_OSPathIsDirectory(ospath);
  if (stat == -1) return 0;
  if (stat == 1) return FS_DeleteDir(filename, 1, 1);
  return FS_RemoveOSPath(ospath);
}

// Removes subfolders first, then files, then the folder itself, because fs::remove refuses a
// directory that still has entries. The first failure stops the work and returns 0, and what was
// deleted before it stays deleted. With both flags 0 only an empty folder can go.
int FS_DeleteDir(const char *dirname, int nonEmpty, int recursive) {
  FS_CheckInit();
  if (!dirname) return 0;
  char ospath[MAX_OSPATH];
  if (!FS_DeletionPath(dirname, ospath)) return 0;

  if (recursive) {
    int nDirs = 0;
    char **dirs = Sys_ListFiles(ospath, "/", nullptr, &nDirs, 0);
    for (int i = 0; i < nDirs; i++) {
      if (!strcmp(dirs[i], ".") || !strcmp(dirs[i], "..")) continue;
      char sub[MAX_OSPATH];
      // The child name stays relative to the game folder, so the recursive call runs the full
      // FS_DeletionPath check on it again.
      Com_sprintf(sub, sizeof(sub), "%s/%s", dirname, dirs[i]);
      if (!FS_DeleteDir(sub, nonEmpty, recursive)) {
        Sys_FreeFileList(dirs);
        return 0;
      }
    }
    Sys_FreeFileList(dirs);
  }

  if (nonEmpty) {
    int nFiles = 0;
    char **files = Sys_ListFiles(ospath, nullptr, nullptr, &nFiles, 0);
    for (int i = 0; i < nFiles; i++) {
      char name[MAX_OSPATH], filePath[MAX_OSPATH];
      Com_sprintf(name, sizeof(name), "%s/%s", dirname, files[i]);
      if (!FS_DeletionPath(name, filePath) || !FS_RemoveOSPath(filePath)) {
        Sys_FreeFileList(files);
        return 0;
      }
    }
    Sys_FreeFileList(files);
  }

  return FS_RemoveOSPath(ospath);
}

// ------------------------------------------------- files out of paks

int FS_ExtractFromPakFile(const char *path, const char *gamedir, const char *filename) {
  (void)gamedir;
  void *srcData = nullptr;
  int srcLength = FS_ReadFile(filename, &srcData);
  if (srcLength < 0 || !srcData) return 0;

  bool same = false;
  FILE *f = fopen(path, "rb");
  if (f) {
    long destLength = FS_FileLengthOfFILE(f);
    if (destLength == srcLength) {
      std::vector<unsigned char> dest((size_t)destLength);
      // Two empty files count as equal here without a read or a memcmp on an empty buffer.
      same = destLength == 0 ||
             (fread(dest.data(), 1, (size_t)destLength, f) == (size_t)destLength &&
              !memcmp(srcData, dest.data(), (size_t)destLength));
    }
    fclose(f);
  }

  if (!same) {
    fileHandle_t out = FS_FOpenFileWrite(filename);
    if (!out) {
      Com_Print("Failed to open %s\n", filename);
      FS_FreeFile(srcData);
      return 0;
    }
    FS_Write(srcData, srcLength, out);
    FS_FCloseFile(out);
  }
  FS_FreeFile(srcData);
  return 1;
}
