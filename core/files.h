// Virtual file system: search paths over pk3 archives and game folders, file
// handles, whole-file reads, pure-server checksums, listings and file
// management under the home path.
//
// Game-relative names use '/', compare ignoring case and take '\' and ':' as
// '/'. A name holding "..", "::", an absolute path or a drive prefix is never
// opened, created, renamed or deleted.
#pragma once

#include "interfaces/basic_types.h"

#include <cstdio>

enum {
  MAX_FILE_HANDLES = 64,         // handle 0 is never handed out
  MAX_ZPATH = 256,               // longest name inside an archive
  MAX_FOUND_FILES = 4096,        // a listing holds at most MAX_FOUND_FILES - 1 names
  MAX_PAKFILES_PER_DIR = 1024,   // pk3 files loaded from one game folder
  MAX_PURE_PAKS = 4096,          // entries of a pure list
  MAX_PAK_LIST_STRING = 8192,    // static buffer of the pak list texts
  DEMO_PROTOCOL = 84,            // demo extension ".dm_84"
};

// Search filter bits of FS_FOpenFileRead_Filtered.
enum { FS_EXCLUDE_DIR = 1, FS_EXCLUDE_PK3 = 2 };

// Reference marks of a pak (FS_ClearPakReferences).
enum {
  FS_GENERAL_REF = 0x01,
  FS_UI_REF = 0x02,
  FS_CGAME_REF = 0x04,
  FS_GAME_REF = 0x08,  // the server game "xvgame"
};

#define BASEGAME "qzmain"
#define SYSTEMGAME "vuma"

// ---------------------------------------------------------------- start-up

void FS_InitFilesystem(void);
void FS_Startup(const char *gameName);
void FS_AddGameDirectory(const char *path, const char *dir);
// One plain folder name: not empty, no separators, ':' or "..", not "." or "..".
int FS_IsPlainFolderName(const char *name);
void FS_Restart(int checksumFeed);
int FS_ConditionalRestart(int checksumFeed);  // 1 when it restarted
// Closes the module read handles and every handle reading a pak through the
// pak's own archive, then frees the search list. The flag (1 from the quit
// path) does not change what is closed.
void FS_Shutdown(int quitting = 0);
int FS_Initialized(void);

// base + '/' + game + '/' + name with every separator after the base made '/';
// an empty or null game means the current game folder. Two static buffers in
// turn; the result is cut to MAX_OSPATH - 1 characters.
char *FS_BuildOSPath(const char *base, const char *game, const char *qpath);

void FS_Path_f(void);
void FS_TouchFile_f(void);

// ------------------------------------------------------- handles and I/O

fileHandle_t FS_HandleForFile(void);
FILE *FS_FileForHandle(fileHandle_t f);

// Length of the file, or -1 when missing or refused. With no out handle only
// tests existence: 1 or 0. unique 1 gives a pak entry its own archive.
int FS_FOpenFileRead(const char *filename, fileHandle_t *file, int uniqueFILE);
int FS_FOpenFileRead_Filtered(const char *filename, fileHandle_t *file, int uniqueFILE,
                              int filter);
fileHandle_t FS_FOpenFileWrite(const char *filename);  // 0 on failure
fileHandle_t FS_FOpenFileAppend(const char *filename); // 0 on failure
// The open of the game modules: mode is an fsMode_t value.
int FSH_FOpenFile(const char *qpath, fileHandle_t *f, int mode);
void FS_FCloseFile(fileHandle_t f);

int FS_Read(void *buffer, int len, fileHandle_t f);
int FS_Write(const void *buffer, int len, fileHandle_t f);
int FS_Seek(fileHandle_t f, long offset, int origin);
int FS_FTell(fileHandle_t f);
int FS_filelength(fileHandle_t f);
void FS_Printf(fileHandle_t f, const char *fmt, ...) PRINTF_LIKE(2, 3);
void FS_ForceFlush(fileHandle_t f);

// Whole file into temporary hunk memory with a terminating zero. Returns the
// length or -1; with a null buffer only the length.
int FS_ReadFile(const char *qpath, void **buffer);
void FS_FreeFile(void *buffer);
int FS_LoadStack(void);
void FS_WriteFile(const char *qpath, const void *buffer, int size);

int FS_FileExists(const char *file);  // under the home path

// Names relative to a root folder (the game folder included).
int FS_SV_FOpenFileRead(const char *filename, fileHandle_t *fp);  // length, or 0
fileHandle_t FS_SV_FOpenFileWrite(const char *filename);
int FS_SV_FileExists(const char *file);  // under fs_homepath
void FS_SV_Rename(const char *from, const char *to);
void FS_Rename(const char *from, const char *to);

// ------------------------------------------------- paks and pure checksums

int FS_HashFileName(const char *fname, int hashSize);
int FS_FilenameCompare(const char *s1, const char *s2);  // 0 equal, -1 otherwise
int FS_PathCmp(const char *s1, const char *s2);          // -1, 0, 1
int FS_SortPakNames(const void *a, const void *b);       // qsort over char *

// 1 when the name lies in a pak that may be used (its pure checksum stored).
int FS_FileIsInPAK(const char *filename, int *pChecksum);
void FS_ClearPakReferences(int flags);  // 0 clears every mark

const char *FS_LoadedPakChecksums(void);
const char *FS_LoadedPakNames(void);
const char *FS_LoadedPakPureChecksums(void);
const char *FS_ReferencedPakChecksums(void);
const char *FS_ReferencedPakNames(void);
const char *FS_ReferencedPakPureChecksums(void);
void FS_PureServerSetLoadedPaks(const char *pakSums, const char *pakNames);
void FS_PureServerSetReferencedPaks(const char *pakSums, const char *pakNames);

// Fills neededpaks with the referenced paks that are missing; 1 when any.
// dlstring 1 gives the "@name.pk3@target" download form.
int FS_ComparePaks(char *neededpaks, int len, int dlstring);
int FS_VerifyOfficialPaks(void);
int FS_IsStockPak(const char *name, const char *game);
int FS_VerifyPak(const char *pak);
int FS_ExtractFromPakFile(const char *path, const char *gamedir, const char *filename);

// --------------------------------------------------------------- listings

char **FS_ListFilteredFiles(const char *path, const char *extension, const char *filter,
                            int *numfiles);
char **FS_ListFiles(const char *path, const char *extension, int *numfiles);
void FS_FreeFileList(char **list);
int FS_AddFileToList(const char *name, char *list[MAX_FOUND_FILES], int nfiles);
// "$modlist" (any case) gives the mod list.
int FS_GetFileList(const char *path, const char *extension, char *listbuf, int bufsize);
int FS_GetModList(char *listbuf, int bufsize);

void FS_Dir_f(void);
void FS_NewDir_f(void);

// ------------------------------------------------------ file management

int FS_CreatePath(const char *OSPath);  // 0 done, 1 refused
void FS_Copyfiles(const char *fromOSPath, const char *toOSPath);
int FS_Remove(const char *osPath);          // 1 when a file was removed
int FS_RemoveOSPath(const char *osPath);    // 1 unless the removal failed
int FS_RenameOSPath(const char *from, const char *to);
int FS_OSPathIsDirectory(const char *osPath);  // 1 folder, 0 file or nothing, -1 error
int FS_AllowDeletion(const char *filename);
int FS_Delete(const char *filename);
int FS_DeleteDir(const char *dirname, int nonEmpty, int recursive);

// ------------------------------------------------ calls into the client

// 1 when the archive came through a download redirect (its wrong checksum is
// then remembered by the client).
int CL_RedirectBadChecksum(const char *name);
