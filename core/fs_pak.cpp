// pk3 loading, name hashing and comparison, reference marks, pure lists and
// the checksum texts that server and client exchange.
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/fs_local.h"
#include "core/md4.h"
#include "core/memory.h"
#include "core/strings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Turns pk3 archives into hashed in-memory packs and compares them with the checksum and name
// lists received from a server. FS_LoadZipFile builds a pack, the search path list owns it, and
// FS_FreePak releases it. File lookups go through FS_FindInPak, and reference marks collected on
// the packs decide which of them the outgoing checksum and name texts include. The server lists
// held here steer FS_PakIsPure, the reordering of the search path and FS_ComparePaks, which works
// out what has to be downloaded. Checksums and names share an index, so slot i of both arrays
// describes the same pak.
int fs_numServerPaks;
int fs_serverPaks[MAX_PURE_PAKS];
char *fs_serverPakNames[MAX_PURE_PAKS];
int fs_numServerReferencedPaks;
int fs_serverReferencedPaks[MAX_PURE_PAKS];
char *fs_serverReferencedPakNames[MAX_PURE_PAKS];

namespace {

enum {
  // Upper limit of the hash table size; it has to be a power of two because FS_HashFileName masks
  // with hashSize - 1.
  MAX_PAK_HASH = 2048,
  MAX_PAK_BUFFER = 8 << 20,  // entry records and names of one pak
};

// Name fragments of the module files whose opens set marks 8, 4 and 2.
const char *const kRefFragments[3] = {"xvgame_mp_", "cgame_mp_", "ui_mp_"};
// Runs parallel to kRefFragments: entry i is the mark set when fragment i occurs in a file name.
const int kRefBits[3] = {FS_GAME_REF, FS_CGAME_REF, FS_UI_REF};

// Folds case and separators for the two comparison functions, so "Maps\A" and "maps/a" come out
// equal. Folding to upper case also affects sorting: '_' ranks after the letters.
int MapPathChar(int c) {
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  if (c == '\\' || c == ':') c = '/';
  return c;
}

// The trailing space separates the numbers, and "%i" writes large checksums as negative values,
// which atoi in FS_ParseChecksums reads back.
void AppendInt(char *buf, int value) {
  Xs_strcat(buf, MAX_PAK_LIST_STRING, va("%i ", value));
}

}  // namespace

// ------------------------------------------------------------ hashing

int FS_HashFileName(const char *fname, int hashSize) {
  // Hashing stops at the first dot, so names differing only after it share a bucket and are told
  // apart by FS_FilenameCompare. For "a" the sum is 97 * 119 = 11543; 11543 ^ 11 ^ 0 gives 11548,
  // and with a table of 128 the bucket is 28. Unsigned arithmetic lets long names wrap around
  // without undefined behaviour.
  uint32_t hash = 0;
  for (int i = 0; fname[i]; i++) {
    int letter = tolower((unsigned char)fname[i]);
    if (letter == '.') break;
    if (letter == '\\') letter = '/';
    hash += (uint32_t)letter * (uint32_t)(i + 119);
  }
  hash = hash ^ (hash >> 10) ^ (hash >> 20);
  return (int)(hash & (uint32_t)(hashSize - 1));
}

// Tests equality only: 0 for a match and -1 for any difference, so it cannot serve as a sort
// order. Use FS_PathCmp for that.
int FS_FilenameCompare(const char *s1, const char *s2) {
  int c1, c2;
  do {
    c1 = MapPathChar((unsigned char)*s1++);
    c2 = MapPathChar((unsigned char)*s2++);
    if (c1 != c2) return -1;
  } while (c1);
  return 0;
}

int FS_PathCmp(const char *s1, const char *s2) {
  int c1, c2;
  do {
    // The signed char cast places bytes above 127 before ASCII in the order. Since this order
    // decides which pak takes precedence, changing it changes which files win.
    c1 = (signed char)MapPathChar((unsigned char)*s1++);
    c2 = (signed char)MapPathChar((unsigned char)*s2++);
    if (c1 < c2) return -1;
    if (c1 > c2) return 1;
  } while (c1);
  return 0;
}

// qsort passes pointers to the array elements, which are themselves char pointers, hence the extra
// dereference.
int FS_SortPakNames(const void *a, const void *b) {
  return FS_PathCmp(*(char *const *)a, *(char *const *)b);
}

// Returns the first match in the bucket chain. As FS_LoadZipFile puts new entries at the chain's
// head, the later of two equal names in an archive is found.
fileInPack_t *FS_FindInPak(const pack_t *pack, const char *name) {
  int hash = FS_HashFileName(name, pack->hashSize);
  for (fileInPack_t *e = pack->hashTable[hash]; e; e = e->next)
    if (!FS_FilenameCompare(e->name, name)) return e;
  return nullptr;
}

// ------------------------------------------------------------ loading

pack_t *FS_LoadZipFile(const char *zipfile, const char *basename) {
  // Every early return has to destroy the archive; on success the pack takes it over and
  // FS_FreePak destroys it.
  PakArchive *archive = PakArchive_Create();
  if (!archive->Open(zipfile)) {
    Com_Print("^3WARNING: %s skipped: %s\n", zipfile, archive->failReason);
    PakArchive_Destroy(archive);
    return nullptr;
  }
  int n = archive->count;

  // Describe every entry first, refusing archives whose names or sizes make
  // no sense before anything comes from the zone.
  std::string names;
  std::vector<uint32_t> crcs, sizes;
  crcs.reserve((size_t)n);
  sizes.reserve((size_t)n);
  const char *absurd = nullptr;
  for (int i = 0; i < n && !absurd; i++) {
    PakEntryInfo info = archive->GetEntryInfo(i);
    if (info.nameLength >= PAK_MAX_ENTRY_NAME)
      absurd = "entry name too long";
    else if (info.uncompressedSize > 0x7fffffffu)
      absurd = "entry size too large";
    else if ((size_t)n * sizeof(fileInPack_t) + names.size() > MAX_PAK_BUFFER)
      absurd = "too many entries";
    // The terminating zero is copied too, which makes names a run of C strings that can be moved
    // into the pack in one memcpy.
    names.append(info.name, strlen(info.name) + 1);
    crcs.push_back(info.crc32);
    sizes.push_back(info.uncompressedSize);
  }
  // The check in the loop runs before its entry's name is appended, so the total including the
  // last name still has to be tested.
  if (!absurd && (size_t)n * sizeof(fileInPack_t) + names.size() > MAX_PAK_BUFFER)
    absurd = "too many entries";
  if (absurd) {
    Com_Print("^3WARNING: %s skipped: %s\n", zipfile, absurd);
    PakArchive_Destroy(archive);
    return nullptr;
  }

  // Counted only once the archive is accepted, matching the subtraction in FS_FreePak.
  fs_packFiles += n;

  // Picks the smallest power of two above n, up to MAX_PAK_HASH: 100 entries give 128, 128 give
  // 256, and an empty archive gives 1.
  int hashSize = 1;
  while (hashSize <= n && hashSize < MAX_PAK_HASH) hashSize <<= 1;

  size_t bufferSize = (size_t)n * sizeof(fileInPack_t) + names.size();
  // One block holds the n entry records followed by their names, so freeing buildBuffer releases
  // both. The size is raised to 1 for an archive without entries.
  fileInPack_t *buildBuffer = (fileInPack_t *)Z_TagMalloc((int)(bufferSize ? bufferSize : 1),
                                                          MEMTAG_GENERAL);
  char *namePtr = (char *)(buildBuffer + n);
  memcpy(namePtr, names.data(), names.size());
  // The extra 4 bytes keep the request above zero when n is 0.
  unsigned char *crcBytes = (unsigned char *)Z_TagMalloc(n * 4 + 4, MEMTAG_GENERAL);
  int crcCount = 0;

  // The bucket array lies directly behind the pack in the same zeroed block, so the chains start
  // out empty and the table needs no free of its own.
  pack_t *pack =
      (pack_t *)Z_AllocZeroed((int)(sizeof(pack_t) + (size_t)hashSize * sizeof(fileInPack_t *)));
  pack->hashSize = hashSize;
  pack->hashTable = (fileInPack_t **)(pack + 1);
  Xs_strncpyz(pack->pakFilename, zipfile, sizeof(pack->pakFilename));
  Xs_strncpyz(pack->pakBasename, basename, sizeof(pack->pakBasename));
  size_t blen = strlen(pack->pakBasename);
  if (blen > 4 && !Xs_stricmp(pack->pakBasename + blen - 4, ".pk3"))
    pack->pakBasename[blen - 4] = 0;

  for (int i = 0; i < n; i++) {
    // Entries of size zero, such as folder entries, stay in the lookup table but do not count
    // towards the checksums.
    if (sizes[(size_t)i] > 0) {
      uint32_t c = crcs[(size_t)i];
      // Bytes are stored lowest first by hand, which keeps the checksum the same on machines of
      // either byte order.
      crcBytes[crcCount * 4 + 0] = (unsigned char)(c & 0xff);
      crcBytes[crcCount * 4 + 1] = (unsigned char)((c >> 8) & 0xff);
      crcBytes[crcCount * 4 + 2] = (unsigned char)((c >> 16) & 0xff);
      crcBytes[crcCount * 4 + 3] = (unsigned char)((c >> 24) & 0xff);
      crcCount++;
    }
    // The length advances namePtr to the next string after the name has been lowered in place.
    size_t len = strlen(namePtr);
    Xs_strlwr(namePtr);
    int hash = FS_HashFileName(namePtr, hashSize);
    buildBuffer[i].name = namePtr;
    buildBuffer[i].position = i;
    buildBuffer[i].next = pack->hashTable[hash];
    pack->hashTable[hash] = &buildBuffer[i];
    namePtr += len + 1;
  }

  // The plain checksum depends on the contents alone and identifies the pak. The pure one is also
  // keyed with fs_checksumFeed, so a new feed requires loading the paks again, as FS_Restart does.
  pack->checksum = Com_BlockChecksum(crcBytes, 4 * crcCount);
  pack->pure_checksum = Com_BlockChecksumKey(crcBytes, 4 * crcCount, fs_checksumFeed);
  Z_Free(crcBytes);

  pack->archive = archive;
  pack->numfiles = n;
  pack->buildBuffer = buildBuffer;
  return pack;
}

void FS_FreePak(pack_t *pack) {
  fs_packFiles -= pack->numfiles;  // the count is that of the paks loaded now
  PakArchive_Destroy(pack->archive);
  Z_Free(pack->buildBuffer);
  Z_Free(pack);
}

// ------------------------------------------------------------ lookups

int FS_PakIsPure(const pack_t *pack) {
  // Without a server list there is no restriction and every pak counts as pure.
  if (!fs_numServerPaks) return 1;
  for (int i = 0; i < fs_numServerPaks; i++)
    if (pack->checksum == fs_serverPaks[i]) return 1;
  return 0;
}

// Returns 1 when found and -1 otherwise, never 0, so the result must not be used as a plain truth
// value. Purity is judged by the plain checksum, but the caller receives the pure one.
int FS_FileIsInPAK(const char *filename, int *pChecksum) {
  FS_CheckInit();
  if (!filename)
    Com_RaiseError(ERRK_FATAL, "FS_FOpenFileRead: NULL 'filename' parameter passed\n");
  if (filename[0] == '/' || filename[0] == '\\') filename++;
  if (!FS_NameIsSafe(filename)) return -1;

  for (searchpath_t *s = fs_searchpaths; s; s = s->next) {
    if (!s->pack || !FS_PakIsPure(s->pack)) continue;
    if (FS_FindInPak(s->pack, filename)) {
      if (pChecksum) *pChecksum = s->pack->pure_checksum;
      return 1;
    }
  }
  return -1;
}

void FS_SetPakReferences(pack_t *pack, const char *filename) {
  // The exempt names do not set the general mark, so a pak from which only such files were used
  // stays without it. The module marks below are tested separately, and one name can set both
  // kinds.
  if (!(pack->referenced & FS_GENERAL_REF)) {
    static const char *const exempt[] = {".shader", ".txt", ".cfg", ".config",
                                         ".bot",    ".arena", ".menu"};
    int skip = FS_ContainsNoCase(filename, "levelshots");
    for (const char *ext : exempt)
      if (FS_HasSuffixNoCase(filename, ext)) skip = 1;
    if (!skip) pack->referenced |= FS_GENERAL_REF;
  }
  for (int i = 0; i < 3; i++) {
    if (!(pack->referenced & kRefBits[i]) && FS_ContainsNoCase(filename, kRefFragments[i]))
      pack->referenced |= kRefBits[i];
  }
}

void FS_ClearPakReferences(int flags) {
  FS_CheckInit();
  // With flags 0 the mask becomes -1 and ~flags is 0, which clears all marks.
  if (!flags) flags = -1;
  for (searchpath_t *s = fs_searchpaths; s; s = s->next)
    if (s->pack) s->pack->referenced &= ~flags;
}

// ---------------------------------------------------------- pak lists

static int FS_PakIsReferenced(const pack_t *pack) {
  // Any mark counts, and so does a game folder that differs from BASEGAME within its first 6
  // characters, even when the pak has no marks.
  return pack->referenced || Xs_strnicmp(pack->pakGamename, BASEGAME, 6);
}

// Fills info with the checksum (or pure checksum) of every pak, or of the
// referenced ones only.
static const char *FS_PakChecksumList(char *info, int pure, int referencedOnly) {
  FS_CheckInit();
  info[0] = 0;
  for (searchpath_t *s = fs_searchpaths; s; s = s->next) {
    if (!s->pack || (referencedOnly && !FS_PakIsReferenced(s->pack))) continue;
    AppendInt(info, pure ? s->pack->pure_checksum : s->pack->checksum);
  }
  return info;
}

// Fills info with "game/base" of every pak; with referencedOnly the others
// leave only their separating space.
static const char *FS_PakNameList(char *info, int referencedOnly) {
  FS_CheckInit();
  info[0] = 0;
  for (searchpath_t *s = fs_searchpaths; s; s = s->next) {
    if (!s->pack) continue;
    // While info is still empty no space is written, so paks skipped before the first name leave
    // no trace; those skipped later leave an additional space.
    if (info[0]) Xs_strcat(info, MAX_PAK_LIST_STRING, " ");
    if (referencedOnly && !FS_PakIsReferenced(s->pack)) continue;
    Xs_strcat(info, MAX_PAK_LIST_STRING, s->pack->pakGamename);
    Xs_strcat(info, MAX_PAK_LIST_STRING, "/");
    Xs_strcat(info, MAX_PAK_LIST_STRING, s->pack->pakBasename);
  }
  return info;
}

const char *FS_LoadedPakChecksums(void) {
  // Each of these list functions has its own static buffer: a result lasts until the same function
  // is called again, and calling another one does not disturb it.
  static char info[MAX_PAK_LIST_STRING];
  return FS_PakChecksumList(info, 0, 0);
}

const char *FS_LoadedPakPureChecksums(void) {
  static char info[MAX_PAK_LIST_STRING];
  return FS_PakChecksumList(info, 1, 0);
}

const char *FS_LoadedPakNames(void) {
  static char info[MAX_PAK_LIST_STRING];
  return FS_PakNameList(info, 0);
}

const char *FS_ReferencedPakChecksums(void) {
  static char info[MAX_PAK_LIST_STRING];
  return FS_PakChecksumList(info, 0, 1);
}

const char *FS_ReferencedPakNames(void) {
  static char info[MAX_PAK_LIST_STRING];
  return FS_PakNameList(info, 1);
}

const char *FS_ReferencedPakPureChecksums(void) {
  FS_CheckInit();
  static char info[MAX_PAK_LIST_STRING];
  info[0] = 0;
  int checksum = fs_checksumFeed;
  int numPaks = 0;
  // The order is part of the text: the cgame pak, the ui pak, then "@ " and all paks with the
  // general mark.
  static const int passes[3] = {FS_CGAME_REF, FS_UI_REF, FS_GENERAL_REF};
  for (int pass : passes) {
    if (pass == FS_GENERAL_REF) Xs_strcat(info, sizeof(info), "@ ");
    for (searchpath_t *s = fs_searchpaths; s; s = s->next) {
      if (!s->pack || !(s->pack->referenced & pass)) continue;
      AppendInt(info, s->pack->pure_checksum);
      if (pass == FS_GENERAL_REF) {
        // Only general paks enter the running value. With feed 5 and general paks 12 and 10 it
        // goes 5 ^ 12 = 9, 9 ^ 10 = 3, and the closing number is 3 ^ 2 paks = 1.
        checksum ^= s->pack->pure_checksum;
        numPaks++;
      } else {
        break;  // only the first pak with the module mark
      }
    }
    // Added once per pass when non-zero, without entering the closing number.
    if (fs_fakeChkSum) AppendInt(info, fs_fakeChkSum);
  }
  AppendInt(info, checksum ^ numPaks);
  return info;
}

// ---------------------------------------------------------- pure lists

void FS_ClearPureNames(char **names, int from, int to) {
  for (int i = from; i < to; i++) {
    if (names[i]) Z_Free(names[i]);
    names[i] = nullptr;
  }
}

// Tokenizes the checksum text into the list; returns the count.
static int FS_ParseChecksums(const char *pakSums, int *sums) {
  Cmd_Tokenize(pakSums);
  int c = Cmd_ArgCount();
  // Entries beyond the array size are dropped; callers rely on the count staying within
  // MAX_PURE_PAKS.
  if (c > MAX_PURE_PAKS) c = MAX_PURE_PAKS;
  for (int i = 0; i < c; i++) sums[i] = atoi(Cmd_Arg(i));
  return c;
}

// Overwrites slots without freeing them, so the caller clears the array first. Missing or empty
// text leaves the slots null, and readers must expect null names.
static void FS_ParseNames(const char *pakNames, char **names) {
  if (!pakNames || !pakNames[0]) return;
  Cmd_Tokenize(pakNames);
  int d = Cmd_ArgCount();
  if (d > MAX_PURE_PAKS) d = MAX_PURE_PAKS;
  for (int i = 0; i < d; i++) names[i] = Z_CopyString(Cmd_Arg(i));
}

void FS_PureServerSetLoadedPaks(const char *pakSums, const char *pakNames) {
  int c = FS_ParseChecksums(pakSums ? pakSums : "", fs_serverPaks);
  // The count is set before a possible FS_Restart, whose FS_Startup would otherwise reorder the
  // paks by the old list.
  fs_numServerPaks = c;
  // Every old name goes, so no slot keeps a freed or stale name.
  FS_ClearPureNames(fs_serverPakNames, 0, MAX_PURE_PAKS);

  if (c) {
    Com_DevPrint("Connected to a pure server.\n");
  } else if (fs_reordered) {
    Com_DevPrint("FS search reorder is required\n");
    // Leaving a pure server after a reorder needs a full reload to get the default order back;
    // FS_ReorderPurePaks then resets fs_reordered.
    FS_Restart(fs_checksumFeed);
    return;
  }
  FS_ParseNames(pakNames, fs_serverPakNames);
}

void FS_PureServerSetReferencedPaks(const char *pakSums, const char *pakNames) {
  fs_numServerReferencedPaks = FS_ParseChecksums(pakSums ? pakSums : "", fs_serverReferencedPaks);
  FS_ClearPureNames(fs_serverReferencedPakNames, 0, MAX_PURE_PAKS);
  FS_ParseNames(pakNames, fs_serverReferencedPakNames);
}

// ------------------------------------------------- downloads and checks

int FS_IsStockPak(const char *name, const char *game) {
  if (!FS_FilenameCompare(name, va("%s/mp_bin", game))) return 1;
  for (int i = 0; i < 9; i++)
    if (!FS_FilenameCompare(name, va("%s/pak%d", game, i))) return 1;
  return 0;
}

// A server-given name becomes a download target only as "game/base" with a
// known game folder and a plain base name.
static int FS_IsDownloadablePakName(const char *name) {
  const char *slash = strchr(name, '/');
  if (!slash || slash == name) return 0;
  char game[MAX_OSPATH];
  int glen = (int)(slash - name);
  if (glen >= (int)sizeof(game)) return 0;
  memcpy(game, name, (size_t)glen);
  game[glen] = 0;
  // The part after the first slash must not hold another slash, a colon or "..", nor start with a
  // dot: "main/sub/x" and "main/.x" are refused.
  if (!FS_IsPlainFolderName(slash + 1) || slash[1] == '.') return 0;
  if (!Xs_stricmp(game, BASEGAME)) return 1;
  if (fs_gamedirvar && fs_gamedirvar->string[0] && !Xs_stricmp(game, fs_gamedirvar->string))
    return 1;
  if (fs_basegame && fs_basegame->string[0] && !Xs_stricmp(game, fs_basegame->string)) return 1;
  return 0;
}

// Returns 1 and fills neededpaks when something has to be fetched. With no referenced paks it
// returns 0 before touching the buffer, so read the text only after a result of 1.
int FS_ComparePaks(char *neededpaks, int len, int dlstring) {
  if (!fs_numServerReferencedPaks) return 0;
  FS_CheckInit();
  *neededpaks = 0;

  for (int i = 0; i < fs_numServerReferencedPaks; i++) {
    const char *name = fs_serverReferencedPakNames[i];
    if (!name || !name[0]) continue;
    if (FS_IsStockPak(name, BASEGAME)) continue;
    int have = 0;
    for (searchpath_t *s = fs_searchpaths; s && !have; s = s->next)
      if (s->pack && s->pack->checksum == fs_serverReferencedPaks[i]) have = 1;
    if (have) continue;
    if (!FS_IsDownloadablePakName(name)) {
      Com_Print("^3WARNING: refusing to download \"%s\": not a pk3 of a known game folder\n",
                name);
      continue;
    }

    // In this form each pak adds "@remote@local". When the plain name is already taken by a file
    // with other contents, the local name carries the checksum in hex, as in "main/x.0000002a.pk3"
    // for 42.
    if (dlstring) {
      Xs_strcat(neededpaks, len, "@");
      Xs_strcat(neededpaks, len, name);
      Xs_strcat(neededpaks, len, ".pk3");
      Xs_strcat(neededpaks, len, "@");
      if (FS_SV_FileExists(va("%s.pk3", name))) {
        char st[MAX_OSPATH];
        Com_sprintf(st, sizeof(st), "%s.%08x.pk3", name, (unsigned)fs_serverReferencedPaks[i]);
        Xs_strcat(neededpaks, len, st);
      } else {
        Xs_strcat(neededpaks, len, name);
        Xs_strcat(neededpaks, len, ".pk3");
      }
    } else {
      Xs_strcat(neededpaks, len, name);
      Xs_strcat(neededpaks, len, ".pk3");
      if (FS_SV_FileExists(va("%s.pk3", name))) {
        Xs_strcat(neededpaks, len, " (local file exists with wrong checksum)");
        if (CL_RedirectBadChecksum(name)) {
          char path[MAX_OSPATH];
          // The file name is passed in the place of the game folder, which yields home/name.pk3
          // once FS_BuildRootPath has cut the trailing slash.
          FS_BuildRootPath(path, fs_homepath->string, va("%s.pk3", name));
          FS_Remove(path);
        }
      }
      Xs_strcat(neededpaks, len, "\n");
    }
  }
  if (*neededpaks) {
    Com_Print("Need paks: %s\n", neededpaks);
    return 1;
  }
  return 0;
}

// Compares the number of stock names in the server's list with the number of loaded stock paks
// whose checksum is on that list. The present marks only serve the messages naming what is
// missing.
int FS_VerifyOfficialPaks(void) {
  enum { MAX_OFFICIAL = 64, OFFICIAL_NAME = 64 };
  if (!fs_numServerPaks) return 1;
  FS_CheckInit();

  char names[MAX_OFFICIAL][OFFICIAL_NAME];
  int present[MAX_OFFICIAL];
  int numOfficial = 0;
  for (int i = 0; i < fs_numServerPaks && numOfficial < MAX_OFFICIAL; i++) {
    const char *name = fs_serverPakNames[i];
    if (name && FS_IsStockPak(name, BASEGAME)) {
      Xs_strncpyz(names[numOfficial], name, OFFICIAL_NAME);
      present[numOfficial] = 0;
      numOfficial++;
    }
  }

  int numLocal = 0;
  for (int i = 0; i < fs_numServerPaks; i++) {
    for (searchpath_t *s = fs_searchpaths; s; s = s->next) {
      if (!s->pack || s->pack->checksum != fs_serverPaks[i]) continue;
      char packPath[MAX_OSPATH];
      Com_sprintf(packPath, sizeof(packPath), "%s/%s", s->pack->pakGamename,
                  s->pack->pakBasename);
      if (FS_IsStockPak(packPath, BASEGAME)) {
        for (int j = 0; j < numOfficial; j++)
          if (!Xs_stricmp(packPath, names[j])) present[j] = 1;
        numLocal++;
      }
      // Stops at the first pak with this checksum, so one server entry adds at most one to
      // numLocal.
      break;
    }
  }

  if (numLocal == numOfficial) return 1;
  for (int i = 0; i < numOfficial; i++)
    if (!present[i]) Com_Print("ERROR: Missing/corrupt official pak file %s\n", names[i]);
  return 0;
}

// Expects "game/base.pk3" and checks the name only, ignoring case; no checksum is involved.
int FS_VerifyPak(const char *pak) {
  FS_CheckInit();
  for (searchpath_t *s = fs_searchpaths; s; s = s->next) {
    if (!s->pack) continue;
    char teststring[BIG_INFO_STRING];
    Com_sprintf(teststring, sizeof(teststring), "%s/%s.pk3", s->pack->pakGamename,
                s->pack->pakBasename);
    if (!Xs_stricmp(teststring, pak)) return 1;
  }
  return 0;
}
