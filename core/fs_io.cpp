// File handles: opening through the search path, reading, writing, seeking,
// whole-file reads with the journal hook, and the root-relative variants.
#include "core/common.h"
#include "core/cvar.h"
#include "core/fs_local.h"
#include "core/memory.h"
#include "core/strings.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// Opens files by name and reads, writes, seeks and closes them through small integer handles that
// index fsh. A read open walks fs_searchpaths and fills a slot with either a pak entry reader or a
// stdio FILE; later calls branch on zipFile to use the right one. A slot is free while its o,
// archive and reader are null, so an open picks a number first and claims it once something is
// open. FS_ReadFile loads whole files on top of this, with config files optionally recorded to or
// replayed from a journal. The FS_SV_ functions bypass the search path and work directly below the
// root folders.
const char kDemoExt[] = ".dm_84";

// Sets the search filter for one open and restores it on every way out.
struct FilterScope {
  // The filter in force when the scope began. Keeping it per scope lets nested scopes unwind to
  // the outer value.
  int saved;
  explicit FilterScope(int filter) : saved(fs_searchFilter) { fs_searchFilter = filter; }
  ~FilterScope() { fs_searchFilter = saved; }
};

// Handle 0 passes this test because it is a valid index that stands for "no file"; FS_Read and
// FS_Write turn it away themselves by returning 0.
void CheckRange(fileHandle_t f, const char *op) {
  if (f < 0 || f >= MAX_FILE_HANDLES) Com_RaiseError(ERRK_DROP, "%s: %d out of range", op, f);
}

// The array is taken by reference so that its length N comes from the type; adding a suffix to a
// list needs no count to be updated.
template <size_t N>
int AnySuffix(const char *name, const char *const (&suffixes)[N]) {
  for (const char *suffix : suffixes)
    if (FS_HasSuffixNoCase(name, suffix)) return 1;
  return 0;
}

// Names that may come from a folder while the server's pure list is set.
int AllowedLooseOnPure(const char *name) {
  // These are tested as endings, so "bots.txt" also admits "scripts/bots.txt" and "mybots.txt".
  static const char *const ok[] = {".cfg", ".menu", ".game", ".dat", "bots.txt", ".botents",
                                   kDemoExt};
  return AnySuffix(name, ok);
}

// Loose files that do not set the loose-file marker.
int ExemptFromMarker(const char *name) {
  // "bots.txt" is absent here although AllowedLooseOnPure accepts it, so one list cannot stand in
  // for the other.
  static const char *const ok[] = {".cfg", ".menu", ".game", kDemoExt, ".dat", ".botents"};
  return AnySuffix(name, ok);
}

// Zeroing the whole record frees the slot for FS_HandleForFile and also resets flags such as
// warnedCorrupt, which the open functions do not set.
void ClearHandle(fileHandle_t f) { memset(&fsh[f], 0, sizeof(fsh[f])); }

// Needs an open journal handle: FS_Write ignores handle 0, but FS_FileForHandle raises an error on
// it. Callers get here after JournalMode returned 1, which rules that out. The flush hands each
// piece to the system at once instead of leaving it in the stdio buffer.
void JournalWrite(const void *data, int len) {
  FS_Write(data, len, com_journalDataFile);
  fflush(FS_FileForHandle(com_journalDataFile));
}

// Returns 0 while the cvar pointer is null or no journal file is open, so files can be loaded
// before journalling is set up. FS_ReadFile treats 1 as recording and 2 as playback.
int JournalMode(void) {
  if (!com_journal || !com_journalDataFile) return 0;
  return com_journal->integer;
}

}  // namespace

// Measures by seeking to the end, then puts the position back so that a handle in the middle of a
// read carries on where it was.
long FS_FileLengthOfFILE(FILE *f) {
  long pos = ftell(f);
  fseek(f, 0, SEEK_END);
  long end = ftell(f);
  fseek(f, pos, SEEK_SET);
  return end;
}

// ------------------------------------------------------------ handles

fileHandle_t FS_HandleForFile(void) {
  // The scan starts at 1 because 0 is the failure value callers test for. Nothing is reserved
  // here: until the caller stores a FILE, archive or reader in the slot, a second call returns the
  // same number.
  for (int i = 1; i < MAX_FILE_HANDLES; i++) {
    if (!fsh[i].o && !fsh[i].archive && !fsh[i].reader) return i;
  }
  Com_RaiseError(ERRK_DROP, "FS_HandleForFile: none free");
}

FILE *FS_FileForHandle(fileHandle_t f) {
  if (f < 0 || f >= MAX_FILE_HANDLES)
    Com_RaiseError(ERRK_DROP, "FS_FileForHandle: %d out of range", f);
  // A pak entry has no FILE of its own, so functions that need one, such as FS_Write and
  // FS_filelength, end in this error on a pak handle.
  if (fsh[f].zipFile) Com_RaiseError(ERRK_DROP, "FS_FileForHandle: can't get FILE on zip file");
  if (!fsh[f].o) Com_RaiseError(ERRK_DROP, "FS_FileForHandle: NULL");
  return fsh[f].o;
}

void FS_FCloseFile(fileHandle_t f) {
  CheckRange(f, "FS_FCloseFile");
  fileHandleData_t &h = fsh[f];
  // The reader goes before the archive it was opened from. A private archive, made for a
  // uniqueFILE open, is destroyed too; a shared one still belongs to its pack_t and may serve
  // other handles.
  if (h.zipFile) {
    PakEntryReader_Destroy(h.reader);
    if (h.ownArchive) PakArchive_Destroy(h.archive);
  }
  if (h.o) fclose(h.o);
  ClearHandle(f);
}

// ------------------------------------------------------------ opening

int FS_FOpenFileRead(const char *filename, fileHandle_t *file, int uniqueFILE) {
  // Returns the file's size with *file set, or -1 with *file set to 0. With a null file it is just
  // an existence test that returns 1 or 0 and leaves no handle open.
  FS_CheckInit();
  if (!filename)
    Com_RaiseError(ERRK_FATAL, "FS_FOpenFileRead: NULL 'filename' parameter passed\n");
  // One leading separator is dropped before the name check, so "/maps/a.bsp" is looked up as
  // "maps/a.bsp".
  if (filename[0] == '/' || filename[0] == '\\') filename++;
  if (!FS_NameIsSafe(filename)) {
    if (!file) return 0;
    *file = 0;
    return -1;
  }

  if (!file) {
    for (searchpath_t *s = fs_searchpaths; s; s = s->next) {
      if (s->pack) {
        if (!(fs_searchFilter & FS_EXCLUDE_PK3) && FS_FindInPak(s->pack, filename)) return 1;
      } else if (!(fs_searchFilter & FS_EXCLUDE_DIR)) {
        char netpath[MAX_OSPATH];
        FS_BuildOSPathTo(netpath, s->dir->path, s->dir->gamedir, filename);
        FILE *o = FS_OpenReadCaseless(netpath, (int)strlen(s->dir->path));
        if (o) {
          fclose(o);
          return 1;
        }
      }
    }
    return 0;
  }

  *file = FS_HandleForFile();
  // The slot stays free until o or archive is stored in it below, so the failure returns need only
  // clear *file.
  fileHandleData_t &h = fsh[*file];

  // The first usable match in list order wins, so earlier search paths override later ones.
  for (searchpath_t *s = fs_searchpaths; s; s = s->next) {
    if (s->pack) {
      if (fs_searchFilter & FS_EXCLUDE_PK3) continue;
      pack_t *pak = s->pack;
      if (!FS_PakIsPure(pak)) continue;
      fileInPack_t *entry = FS_FindInPak(pak, filename);
      if (!entry) continue;

      FS_SetPakReferences(pak, filename);
      PakArchive *archive = pak->archive;
      // A uniqueFILE open gets its own archive object on the same pak, so its reader shares no
      // archive with other handles. Until the handle takes it over below, the failure paths have
      // to destroy it.
      if (uniqueFILE) {
        archive = PakArchive_Create();
        if (!archive->Open(pak->pakFilename)) {
          PakArchive_Destroy(archive);
          *file = 0;
          Com_RaiseError(ERRK_FATAL, "Couldn't reopen %s", pak->pakFilename);
        }
      }
      PakEntryReader *reader = archive->OpenEntry(entry->position);
      // A match that cannot be extracted ends the search; later search paths are not tried for
      // another copy.
      if (!reader) {
        if (uniqueFILE) PakArchive_Destroy(archive);
        Com_Print("^3WARNING: can't extract %s from %s\n", filename, pak->pakFilename);
        *file = 0;
        return -1;
      }
      h.archive = archive;
      // Tells FS_FCloseFile whether the archive goes with the handle. Setting it for the shared
      // pak->archive would destroy that archive while the pack still points to it.
      h.ownArchive = uniqueFILE ? 1 : 0;
      h.reader = reader;
      h.zipFile = 1;
      // Kept so that FS_Seek can reopen the entry when asked to go backwards.
      h.zipFilePos = entry->position;
      Xs_strncpyz(h.name, filename, sizeof(h.name));
      if (fs_debug->integer)
        Com_Print("FS_FOpenFileRead: %s (found in '%s')\n", filename, pak->pakFilename);
      return (int)archive->entries[(size_t)entry->position].uncompressedSize;
    }

    if (fs_searchFilter & FS_EXCLUDE_DIR) continue;
    // While a server pure list is set, a loose file counts only if its name has an allowed ending;
    // otherwise the search goes on to later entries, which may be paks.
    if (fs_numServerPaks && !AllowedLooseOnPure(filename)) continue;
    directory_t *dir = s->dir;
    char netpath[MAX_OSPATH], opened[MAX_OSPATH];
    FS_BuildOSPathTo(netpath, dir->path, dir->gamedir, filename);
    FILE *o = FS_OpenReadCaseless(netpath, (int)strlen(dir->path), opened);
    if (!o) continue;

    if (!ExemptFromMarker(filename) && !fs_fakeChkSum) fs_fakeChkSum = (rand() & 0x7FFF) / 32767;
    h.o = o;
    h.zipFile = 0;
    Xs_strncpyz(h.name, filename, sizeof(h.name));
    if (fs_debug->integer)
      Com_Print("FS_FOpenFileRead: %s (found in '%s/%s')\n", filename, dir->path, dir->gamedir);

    // A loose file can be copied as it is opened. One found under fs_cdpath goes to the same game
    // folder under fs_basepath; otherwise, if fs_buildpath is set and the file did not come from
    // there, it goes to the build folder. The source is the path really opened, whose case may
    // differ from netpath.
    if (fs_copyfiles->integer) {
      char copypath[MAX_OSPATH];
      if (fs_cdpath->string[0] && !Xs_stricmp(dir->path, fs_cdpath->string)) {
        FS_BuildOSPathTo(copypath, fs_basepath->string, dir->gamedir, filename);
        FS_Copyfiles(opened, copypath);
      } else if (fs_buildpath->string[0] && Xs_stricmp(dir->path, fs_buildpath->string)) {
        FS_BuildOSPathTo(copypath, fs_buildpath->string, fs_buildgame->string, filename);
        FS_Copyfiles(opened, copypath);
      }
    }
    return (int)FS_FileLengthOfFILE(o);
  }

  Com_DevPrint("Can't find %s\n", filename);
  *file = 0;
  return -1;
}

int FS_FOpenFileRead_Filtered(const char *filename, fileHandle_t *file, int uniqueFILE,
                              int filter) {
  // The scope outlives the call in the return statement, so the whole search sees the filter.
  FilterScope scope(filter);
  return FS_FOpenFileRead(filename, file, uniqueFILE);
}

// Mode "wb" empties an existing file, while "ab" keeps it and adds at the end. The file is placed
// under the home path in the current game folder, and a result of 0 means it could not be opened.
static fileHandle_t FS_OpenForWriting(const char *filename, const char *mode, const char *trace) {
  FS_CheckInit();
  if (!filename || !FS_NameIsSafe(filename)) return 0;
  char ospath[MAX_OSPATH];
  FS_BuildOSPathTo(ospath, fs_homepath->string, fs_gamedir, filename);

  fileHandle_t f = FS_HandleForFile();
  if (fs_debug->integer) Com_Print(trace, ospath);
  // The folders must exist first, because fopen creates a file but not its parents. A nonzero
  // result means failure, and the slot picked above is still unclaimed, so there is nothing to
  // release.
  if (FS_CreatePath(ospath)) return 0;

  FILE *o = fopen(ospath, mode);
  if (!o) return 0;
  fsh[f].o = o;
  fsh[f].handleSync = 0;
  Xs_strncpyz(fsh[f].name, filename, sizeof(fsh[f].name));
  return f;
}

fileHandle_t FS_FOpenFileWrite(const char *filename) {
  return FS_OpenForWriting(filename, "wb", "FS_FOpenFileWrite: %s\n");
}

fileHandle_t FS_FOpenFileAppend(const char *filename) {
  return FS_OpenForWriting(filename, "ab", "FS_FOpenFileAppend: %s\n");
}

int FSH_FOpenFile(const char *qpath, fileHandle_t *f, int mode) {
  int r;
  switch (mode) {
    case FS_READ:
      // Passing 1 for uniqueFILE gives a pak entry a private archive. With f null, the result is
      // the 1 or 0 of an existence test.
      r = FS_FOpenFileRead(qpath, f, 1);
      break;
    case FS_WRITE:
      if (!f) return -1;
      *f = FS_FOpenFileWrite(qpath);
      // Writing and appending report 0 for success and -1 for failure, where a read reports the
      // size.
      r = *f ? 0 : -1;
      break;
    case FS_APPEND:
    case FS_APPEND_SYNC:
      if (!f) return -1;
      *f = FS_FOpenFileAppend(qpath);
      r = *f ? 0 : -1;
      break;
    default:
      Com_RaiseError(ERRK_FATAL, "FSH_FOpenFile: bad mode");
  }
  // After a failed open *f is 0, and slot 0 must stay untouched. For FS_APPEND_SYNC, handleSync
  // makes FS_Write flush at the end of each successful call.
  if (f && *f) {
    fsh[*f].fileSize = r;
    fsh[*f].handleSync = (mode == FS_APPEND_SYNC);
  }
  return r;
}

// ------------------------------------------------------- read / write

int FS_Read(void *buffer, int len, fileHandle_t f) {
  CheckRange(f, "FS_Read");
  if (!f) return 0;
  fileHandleData_t &h = fsh[f];
  if (h.zipFile) {
    if (!h.reader || !buffer || len <= 0) return 0;
    int got = h.reader->Read(buffer, len);
    // The flag limits the warning to one per open handle; closing the handle clears it with the
    // rest of the slot.
    if (h.reader->failed && !h.warnedCorrupt) {
      h.warnedCorrupt = 1;
      Com_Print("^3WARNING: %s: archive entry is corrupt or not its declared size\n", h.name);
    }
    return got;
  }

  FILE *o = FS_FileForHandle(f);
  unsigned char *buf = (unsigned char *)buffer;
  int remaining = len;
  int tries = 0;
  // fread may deliver less than asked, so the loop goes on. One empty read is tolerated and the
  // second ends it: asking for 100 bytes of a 60-byte file gets 60, then 0, then 0, and returns
  // 60.
  while (remaining > 0) {
    size_t got = fread(buf, 1, (size_t)remaining, o);
    if (got == 0) {
      if (!tries) {
        tries = 1;
      } else {
        return len - remaining;
      }
    }
    remaining -= (int)got;
    buf += got;
  }
  return len;
}

int FS_Write(const void *buffer, int len, fileHandle_t f) {
  CheckRange(f, "FS_Write");
  if (!f) return 0;
  FILE *o = FS_FileForHandle(f);
  const unsigned char *buf = (const unsigned char *)buffer;
  int remaining = len;
  int tries = 0;
  // Retries like FS_Read, but a second empty write returns 0 even when earlier passes wrote some
  // bytes. The result is thus len or 0, not a partial count.
  while (remaining > 0) {
    size_t written = fwrite(buf, 1, (size_t)remaining, o);
    if (written == 0) {
      if (!tries) {
        tries = 1;
      } else {
        Com_Print("FS_Write: 0 bytes written (%d attempted)\n", remaining);
        return 0;
      }
    }
    remaining -= (int)written;
    buf += written;
  }
  if (fsh[f].handleSync) fflush(o);
  return len;
}

void FS_Printf(fileHandle_t h, const char *fmt, ...) {
  char msg[MAX_PRINT_MSG];
  va_list ap;
  va_start(ap, fmt);
  Xs_vsnprintf(msg, sizeof(msg), fmt, ap);
  va_end(ap);
  // The length comes from strlen, so the closing zero is not written to the file.
  FS_Write(msg, (int)strlen(msg), h);
}

void FS_ForceFlush(fileHandle_t f) { setvbuf(FS_FileForHandle(f), nullptr, _IONBF, 0); }

// Reads and drops count bytes of a pak entry; the bytes actually skipped.
static int FS_SkipPakBytes(fileHandleData_t &h, int count) {
  // Skipped bytes still have to be read, because the reader is used as a forward stream. A count
  // of 10000 takes passes of 4096, 4096 and 1808 bytes. A result below count means the entry ended
  // or failed early.
  unsigned char scratch[4096];
  int done = 0;
  while (done < count) {
    int n = count - done < (int)sizeof(scratch) ? count - done : (int)sizeof(scratch);
    int got = h.reader->Read(scratch, n);
    if (got <= 0) break;
    done += got;
  }
  return done;
}

int FS_Seek(fileHandle_t f, long offset, int origin) {
  CheckRange(f, "FS_Seek");
  fileHandleData_t &h = fsh[f];
  if (h.zipFile) {
    // Only positions from the start that can be reached by reading forward.
    if (origin != FS_SEEK_SET || offset > 65536 || offset < 0)
      Com_RaiseError(ERRK_DROP, "Full Zip file seeking not supported.\n");
    // bytesRead is the current position in the entry. From 500, seeking to 500 does nothing and
    // seeking to 800 reads and drops 300 bytes.
    int bytesRead = h.reader ? h.reader->bytesRead : 0;
    if (offset == bytesRead && h.reader) return 0;
    if (offset > bytesRead && h.reader) {
      int need = (int)offset - bytesRead;
      if (FS_SkipPakBytes(h, need) < need) Com_RaiseError(ERRK_DROP, "Zip file seek error.\n");
      return 0;
    }
    // Going backwards means starting again: from 500 to 200, a new reader is opened on the entry
    // and its first 200 bytes are dropped.
    PakEntryReader_Destroy(h.reader);
    h.reader = h.archive->OpenEntry(h.zipFilePos);
    if (!h.reader) Com_RaiseError(ERRK_FATAL, "Failed to reopen Zip file stream.\n");
    if (offset && FS_SkipPakBytes(h, (int)offset) < offset)
      Com_RaiseError(ERRK_DROP, "Zip file seek error.\n");
    return 0;
  }

  FILE *o = FS_FileForHandle(f);
  int whence;
  // The FS_SEEK values are mapped one by one, so they need not equal the stdio constants.
  switch (origin) {
    case FS_SEEK_CUR: whence = SEEK_CUR; break;
    case FS_SEEK_END: whence = SEEK_END; break;
    case FS_SEEK_SET: whence = SEEK_SET; break;
    default: Com_RaiseError(ERRK_FATAL, "Bad origin in FS_Seek\n");
  }
  return fseek(o, offset, whence);
}

int FS_FTell(fileHandle_t f) {
  CheckRange(f, "FS_FTell");
  if (fsh[f].zipFile) return fsh[f].reader ? fsh[f].reader->bytesRead : 0;
  return (int)ftell(FS_FileForHandle(f));
}

int FS_filelength(fileHandle_t f) { return (int)FS_FileLengthOfFILE(FS_FileForHandle(f)); }

// --------------------------------------------------------- whole files

int FS_ReadFile(const char *qpath, void **buffer) {
  // The buffer holds one byte more than the file, set to zero, so text can be parsed as a C
  // string; the returned length leaves that byte out. A null buffer asks for the length alone. A
  // loaded buffer must go back through FS_FreeFile.
  FS_CheckInit();
  if (!qpath || !qpath[0]) Com_RaiseError(ERRK_FATAL, "FS_ReadFile with empty name\n");

  // The test finds ".cfg" anywhere in the name and respects case, so "a.cfg.bak" is journalled
  // while "A.CFG" is not.
  int isConfig = strstr(qpath, ".cfg") != nullptr;
  int journal = isConfig ? JournalMode() : 0;

  // Playback reads a 4-byte length and then that many bytes, the layout written by the recording
  // branches below. The journal holds no names, so requests must come in the order they were
  // recorded.
  if (journal == 2) {
    Com_DevPrint("Loading %s from journal file.\n", qpath);
    int32_t len = 0;
    if (FS_Read(&len, 4, com_journalDataFile) != 4 || len < 0) {
      if (buffer) *buffer = nullptr;
      return -1;
    }
    if (!len) {
      if (!buffer) return 1;
      *buffer = nullptr;
      return -1;
    }
    if (!buffer) return len;
    unsigned char *buf = (unsigned char *)Hunk_AllocateTempMemory(len + 1);
    *buffer = buf;
    if (FS_Read(buf, len, com_journalDataFile) != len)
      Com_RaiseError(ERRK_FATAL, "Read from journalDataFile failed");
    fs_loadStack++;
    buf[len] = 0;
    return len;
  }

  fileHandle_t h;
  int32_t len = FS_FOpenFileRead(qpath, &h, 0);
  if (!h) {
    if (buffer) *buffer = nullptr;
    if (journal == 1) {
      Com_DevPrint("Writing zero for %s to journal file.\n", qpath);
      // A file that cannot be opened still gets a record, with length 0, so that playback stays in
      // step with later requests.
      int32_t zero = 0;
      JournalWrite(&zero, 4);
    }
    return -1;
  }

  if (!buffer) {
    if (journal == 1) {
      Com_DevPrint("Writing len for %s to journal file.\n", qpath);
      // Just the length is recorded, which matches playback with a null buffer, where no data
      // bytes are read.
      JournalWrite(&len, 4);
    }
    FS_FCloseFile(h);
    return len;
  }

  unsigned char *buf;
  try {
    buf = (unsigned char *)Hunk_AllocateTempMemory(len + 1);
  } catch (const comError_t &) {
    FS_FCloseFile(h);  // a hunk too small for the file: keep the handle table clean
    throw;
  }
  // Counted before the read, so that the FS_FreeFile call on the corrupt path below takes the
  // count back again.
  fs_loadStack++;
  *buffer = buf;
  int got = FS_Read(buf, len, h);
  // The reader must be examined before FS_FCloseFile destroys it and clears the slot. A loose file
  // has no reader, so the byte count alone decides.
  int corrupt = got != len || (fsh[h].reader && fsh[h].reader->failed);
  FS_FCloseFile(h);
  if (corrupt) {
    // Never hand out a buffer that is not the whole file.
    Com_Print("^3WARNING: FS_ReadFile: %s: read %d of %d bytes\n", qpath, got, len);
    FS_FreeFile(buf);
    *buffer = nullptr;
    return -1;
  }
  buf[len] = 0;

  if (journal == 1) {
    Com_DevPrint("Writing %s to journal file.\n", qpath);
    JournalWrite(&len, 4);
    JournalWrite(buf, len);
  }
  return len;
}

void FS_FreeFile(void *buffer) {
  if (!buffer) Com_RaiseError(ERRK_FATAL, "FS_FreeFile( NULL )");
  // Balances the increment made when the file was loaded. With two files held, the first free
  // lowers the count to 1 and releases its own block; the second reaches 0 and also resets the
  // temporary hunk memory. A buffer that FS_ReadFile did not supply would throw the count off.
  fs_loadStack--;
  Hunk_FreeTempMemory(buffer);
  if (fs_loadStack == 0 && Hunk_IsInitialized()) Hunk_ResetTemp();
}

int FS_LoadStack(void) { return fs_loadStack; }

void FS_WriteFile(const char *qpath, const void *buffer, int size) {
  if (!qpath || !buffer) Com_RaiseError(ERRK_FATAL, "FS_WriteFile: NULL parameter");
  // The open empties an existing file, so even size 0 replaces it with an empty one.
  fileHandle_t f = FS_FOpenFileWrite(qpath);
  if (!f) {
    Com_Print("Failed to open %s\n", qpath);
    return;
  }
  FS_Write(buffer, size, f);
  FS_FCloseFile(f);
}

// 1 when the OS path under the home path can be opened for reading.
static int FS_HomeFileOpens(const char *path) {
  FILE *f = FS_OpenReadCaseless(path, (int)strlen(fs_homepath->string));
  if (!f) return 0;
  fclose(f);
  return 1;
}

// Looks in the current game folder under the home path and nowhere else. Paks and other search
// paths are covered by FS_FOpenFileRead with a null file.
int FS_FileExists(const char *file) {
  FS_CheckInit();
  if (!file || !FS_NameIsSafe(file)) return 0;
  char path[MAX_OSPATH];
  FS_BuildOSPathTo(path, fs_homepath->string, fs_gamedir, file);
  return FS_HomeFileOpens(path);
}

// ------------------------------------------------------ root-relative

int FS_SV_FileExists(const char *file) {
  FS_CheckInit();
  if (!file || !FS_NameIsSafe(file)) return 0;
  char path[MAX_OSPATH];
  // No game folder is added here, so the name has to carry it, as in "ctf/description.txt".
  FS_BuildRootPath(path, fs_homepath->string, file);
  return FS_HomeFileOpens(path);
}

// Returns the length, which is 0 both on failure and for an empty file; *fp tells the two apart,
// being nonzero only when a file is open.
int FS_SV_FOpenFileRead(const char *filename, fileHandle_t *fp) {
  FS_CheckInit();
  if (!fp) return 0;
  *fp = 0;
  if (!filename || !FS_NameIsSafe(filename)) return 0;

  fileHandle_t f = FS_HandleForFile();
  struct Root {
    cvar_t *var;
    const char *trace;
  } roots[3] = {{fs_homepath, "FS_SV_FOpenFileRead (fs_homepath): %s\n"},
                {fs_basepath, "FS_SV_FOpenFileRead (fs_basepath): %s\n"},
                {fs_cdpath, "FS_SV_FOpenFileRead (fs_cdpath) : %s\n"}};
  // The roots are tried in the order home, base, cd, and the first one holding the file wins.
  for (int i = 0; i < 3; i++) {
    const char *root = roots[i].var->string;
    // An empty root would make the name relative to the file-system root.
    if (!root[0]) continue;
    // With base equal to home, the same path would just be tried twice.
    if (i == 1 && !Xs_stricmp(root, fs_homepath->string)) continue;
    char ospath[MAX_OSPATH];
    FS_BuildRootPath(ospath, root, filename);
    if (fs_debug->integer) Com_Print(roots[i].trace, ospath);
    FILE *o = FS_OpenReadCaseless(ospath, (int)strlen(root));
    if (!o) continue;
    fsh[f].o = o;
    fsh[f].zipFile = 0;
    Xs_strncpyz(fsh[f].name, filename, sizeof(fsh[f].name));
    *fp = f;
    return (int)FS_FileLengthOfFILE(o);
  }
  return 0;
}

// Works relative to the home path itself, without the game folder. An existing file is emptied,
// and 0 means failure.
fileHandle_t FS_SV_FOpenFileWrite(const char *filename) {
  FS_CheckInit();
  if (!filename || !FS_NameIsSafe(filename)) return 0;
  char ospath[MAX_OSPATH];
  FS_BuildRootPath(ospath, fs_homepath->string, filename);

  fileHandle_t f = FS_HandleForFile();
  if (fs_debug->integer) Com_Print("FS_SV_FOpenFileWrite: %s\n", ospath);
  if (FS_CreatePath(ospath)) return 0;
  Com_DevPrint("writing to: %s\n", ospath);
  FILE *o = fopen(ospath, "wb");
  if (!o) return 0;
  fsh[f].o = o;
  Xs_strncpyz(fsh[f].name, filename, sizeof(fsh[f].name));
  return f;
}

// Takes full OS paths that the callers have already checked and built. When FS_RenameOSPath
// returns 0, it falls back to a copy followed by removing the source.
static void FS_RenamePaths(const char *from, const char *to, const char *trace) {
  if (fs_debug->integer) Com_Print(trace, from, to);
  if (!FS_RenameOSPath(from, to)) {
    FS_Copyfiles(from, to);
    FS_Remove(from);
  }
}

// Both names start at the home path, so a file can move between game folders. FS_Rename cannot do
// that, because it places both names in fs_gamedir.
void FS_SV_Rename(const char *from, const char *to) {
  FS_CheckInit();
  if (!from || !to || !FS_NameIsSafe(from) || !FS_NameIsSafe(to)) return;
  char fromPath[MAX_OSPATH], toPath[MAX_OSPATH];
  FS_BuildRootPath(fromPath, fs_homepath->string, from);
  FS_BuildRootPath(toPath, fs_homepath->string, to);
  FS_RenamePaths(fromPath, toPath, "FS_SV_Rename: %s --> %s\n");
}

void FS_Rename(const char *from, const char *to) {
  FS_CheckInit();
  if (!from || !to || !FS_NameIsSafe(from) || !FS_NameIsSafe(to)) return;
  char fromPath[MAX_OSPATH], toPath[MAX_OSPATH];
  FS_BuildOSPathTo(fromPath, fs_homepath->string, fs_gamedir, from);
  FS_BuildOSPathTo(toPath, fs_homepath->string, fs_gamedir, to);
  FS_RenamePaths(fromPath, toPath, "FS_Rename: %s --> %s\n");
}
