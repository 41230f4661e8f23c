// File system internals shared by the fs_*.cpp files.
#pragma once

#include "core/files.h"
#include "core/pk3_archive.h"

struct cvar_t;

struct fileInPack_t {
  char *name;          // lower case, in the pak's entry buffer
  int position;        // entry index in the archive
  fileInPack_t *next;  // same hash bucket
};

struct pack_t {
  char pakFilename[MAX_OSPATH];  // OS path
  char pakBasename[MAX_OSPATH];  // file name without ".pk3"
  char pakGamename[MAX_OSPATH];  // game folder it was found in
  PakArchive *archive;
  int checksum;
  int pure_checksum;
  int numfiles;
  int referenced;
  int hashSize;
  fileInPack_t **hashTable;  // right behind the record
  fileInPack_t *buildBuffer; // records, then all names: one zone block
};

struct directory_t {
  char path[MAX_OSPATH];
  char gamedir[MAX_OSPATH];
};

struct searchpath_t {
  searchpath_t *next;
  pack_t *pack;
  directory_t *dir;
};

struct fileHandleData_t {
  FILE *o;
  PakArchive *archive;
  PakEntryReader *reader;
  int ownArchive;
  int handleSync;
  int fileSize;
  int zipFilePos;  // entry index
  int zipFile;     // reads a pak entry
  int warnedCorrupt;
  char name[MAX_OSPATH];
};

// ------------------------------------------------------------- state

extern searchpath_t *fs_searchpaths;
extern fileHandleData_t fsh[MAX_FILE_HANDLES];
extern char fs_gamedir[MAX_OSPATH];
extern int fs_checksumFeed;
extern int fs_packFiles;
extern int fs_fakeChkSum;
extern int fs_loadStack;
extern int fs_searchFilter;
extern int fs_reordered;

extern int fs_numServerPaks;
extern int fs_serverPaks[MAX_PURE_PAKS];
extern char *fs_serverPakNames[MAX_PURE_PAKS];
extern int fs_numServerReferencedPaks;
extern int fs_serverReferencedPaks[MAX_PURE_PAKS];
extern char *fs_serverReferencedPakNames[MAX_PURE_PAKS];

extern cvar_t *fs_debug;
extern cvar_t *fs_homepath;
extern cvar_t *fs_basepath;
extern cvar_t *fs_basegame;
extern cvar_t *fs_cdpath;
extern cvar_t *fs_copyfiles;
extern cvar_t *fs_gamedirvar;  // fs_game
extern cvar_t *fs_buildpath;
extern cvar_t *fs_buildgame;

// ----------------------------------------------------------- helpers

// Fatal error when the search list is empty.
void FS_CheckInit(void);

// 1 for a name that may be opened: no "..", "::", leading separator or drive
// prefix ("c:").
int FS_NameIsSafe(const char *name);

// Builds base/game/qpath into out (MAX_OSPATH); see FS_BuildOSPath.
void FS_BuildOSPathTo(char *out, const char *base, const char *game, const char *qpath);
// base/name with the trailing separator removed (root-relative names).
void FS_BuildRootPath(char *out, const char *base, const char *name);

// Opens a regular file for binary reading. When the exact path is missing,
// the components after the first skip characters are matched ignoring case;
// resolved (MAX_OSPATH, optional) receives the path opened.
FILE *FS_OpenReadCaseless(const char *osPath, int skip, char *resolved = nullptr);
// Resolves a path whose components after skip may differ in case; 1 when
// out names something that exists.
int FS_ResolveCaseless(const char *osPath, int skip, char *out, int outSize);

// Name helpers.
int FS_HasSuffixNoCase(const char *name, const char *suffix);
int FS_ContainsNoCase(const char *text, const char *part);
int FS_PakIsPure(const pack_t *pack);
fileInPack_t *FS_FindInPak(const pack_t *pack, const char *name);
pack_t *FS_LoadZipFile(const char *zipfile, const char *basename);
void FS_FreePak(pack_t *pack);
void FS_SetPakReferences(pack_t *pack, const char *filename);
void FS_ClearPureNames(char **names, int from, int to);
long FS_FileLengthOfFILE(FILE *f);
