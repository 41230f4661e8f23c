// Reading and writing the area file. Every lump is checked against the file's
// length and its record size before it is read; the indices between the
// arrays are checked once the whole file is in (aas_file_check.cpp).
#include "botlib/aas_file.h"

#include "botlib/aas_check.h"
#include "botlib/aas_world.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"
#include "core/common.h"

#include <cstdlib>
#include <cstring>

// The count field and array pointer of each lump in the world record.
static void AAS_LumpFields(AASWorld *w, int lump, int **count, void ***data) {
  // Returns addresses rather than values, so the loader, writer, replacer and dump can share one
  // loop over lump numbers. Each case must name the array whose record size stands at the same
  // position in aas_lumpSize.
  switch (lump) {
    case AASLUMP_BBOXES: *count = &w->numbboxes; *data = (void **)&w->bboxes; break;
    case AASLUMP_VERTEXES: *count = &w->numvertexes; *data = (void **)&w->vertexes; break;
    case AASLUMP_PLANES: *count = &w->numplanes; *data = (void **)&w->planes; break;
    case AASLUMP_EDGES: *count = &w->numedges; *data = (void **)&w->edges; break;
    case AASLUMP_EDGEINDEX: *count = &w->edgeindexsize; *data = (void **)&w->edgeindex; break;
    case AASLUMP_FACES: *count = &w->numfaces; *data = (void **)&w->faces; break;
    case AASLUMP_FACEINDEX: *count = &w->faceindexsize; *data = (void **)&w->faceindex; break;
    case AASLUMP_AREAS: *count = &w->numareas; *data = (void **)&w->areas; break;
    case AASLUMP_AREASETTINGS: *count = &w->numareasettings; *data = (void **)&w->areasettings; break;
    case AASLUMP_REACHABILITY: *count = &w->reachabilitysize; *data = (void **)&w->reachability; break;
    case AASLUMP_NODES: *count = &w->numnodes; *data = (void **)&w->nodes; break;
    case AASLUMP_PORTALS: *count = &w->numportals; *data = (void **)&w->portals; break;
    case AASLUMP_PORTALINDEX: *count = &w->portalindexsize; *data = (void **)&w->portalindex; break;
    // Clusters take the default so that both outputs are set on every path. A number outside the
    // enum would land here too, so callers must pass 0 to AAS_LUMPS - 1.
    default: *count = &w->numclusters; *data = (void **)&w->clusters; break;
  }
}

// Returns the world to having no area file. It runs before each load, after a failed one and at
// shutdown, and can be repeated because pointers, counts and bits are all cleared.
void AAS_DumpAASData(void) {
  for (int lump = 0; lump < AAS_LUMPS; lump++) {
    int *count;
    void **data;
    AAS_LumpFields(aasworld, lump, &count, &data);
    // file lumps are hunk blocks, released by the engine's hunk clear
    if (aasworld->zonelumps & (1 << lump)) FreeBotMemory(*data);
    *count = 0;
    *data = nullptr;
  }
  // Cleared after the loop, which still needs the bits. A bit left set would make a later dump
  // pass a hunk block to FreeBotMemory.
  aasworld->zonelumps = 0;
  aasworld->loaded = 0;
  aasworld->initialized = 0;
  aasworld->savefile = 0;
}

// Returns null for an empty lump, which is no error, and also after a failed seek. The caller
// tells them apart by the record count.
void *AAS_LoadAASLump(int handle, int offset, int length, int *expectedOffset) {
  if (!length) return nullptr;
  // Lumps normally follow each other, so no seek is needed. With the header at 124 bytes and a
  // first lump of 32, the second is expected at 156.
  if (offset != *expectedOffset) {
    bl_import.Print(PRT_WARNING, "AAS file not sequentially read\n");
    if (bl_import.FileSeek(handle, offset, FS_SEEK_SET)) {
      bl_import.Print(PRT_FATAL, "can't seek to aas lump\n");
      AAS_DumpAASData();
      // The failure path closes the file itself, so the caller must not close the handle again
      // after a null for a non-empty lump.
      bl_import.FileClose(handle);
      return nullptr;
    }
  }
  // The block is cleared and one byte longer than the lump, so a zero byte follows the data.
  char *block = (char *)GetClearedBotHunkMemory(length + 1);
  bl_import.FileRead(block, length, handle);
  *expectedOffset += length;
  return block;
}

// Takes ownership of data, which must be a zone block since a later dump or replacement frees it.
// It must not be the block now installed, as that one may be freed first.
void AAS_ReplaceLump(int lump, void *data, int count) {
  int *num;
  void **old;
  AAS_LumpFields(aasworld, lump, &num, &old);
  if (aasworld->zonelumps & (1 << lump)) FreeBotMemory(*old);
  *old = data;
  *num = count;
  // Marks the new block as zone memory. Without the bit it would never be freed.
  aasworld->zonelumps |= 1 << lump;
}

// A lump must lie inside the file and hold whole records.
static int AAS_LumpFits(const AASLumpEntry &e, int lump, int fileLength) {
  // The length is in bytes and must divide evenly: for 12-byte vertexes 36 passes as three records
  // and 40 is refused.
  if (e.filelen < 0 || e.filelen % aas_lumpSize[lump]) return 0;
  // An empty lump is never read, so its offset does not matter.
  if (!e.filelen) return 1;
  // The sum is taken in 64 bits. An offset of 2147483000 with a length of 1200 exceeds the 32-bit
  // range and could wrap negative, slipping under the file length.
  return e.fileofs >= AAS_HEADER_SIZE && (int64_t)e.fileofs + e.filelen <= fileLength;
}

// Returns BLERR_NOERROR or an error code. The old world is dropped before the file is opened, so a
// failure leaves no area data from the previous map.
int AAS_LoadAASFile(const char *fileName) {
  bl_import.Print(PRT_MESSAGE, "trying to load %s\n", fileName);
  AAS_DumpAASData();

  int handle = 0;
  int fileLength = bl_import.FileOpen(fileName, &handle, 0);
  if (!handle) {
    bl_import.Print(PRT_FATAL, "can't open %s\n", fileName);
    return BLERR_CANNOTOPENAASFILE;
  }
  uint8_t raw[AAS_HEADER_SIZE] = {};
  // A file shorter than the header is not read at all; got stays 0 and the ident test below
  // rejects it.
  int got = fileLength >= AAS_HEADER_SIZE ? bl_import.FileRead(raw, AAS_HEADER_SIZE, handle) : 0;
  AASFileHeader header;
  memcpy(&header, raw, sizeof(header));
  // Ident and version are the first 8 bytes and are stored unscrambled, so they can be tested
  // before AAS_SwapHeader runs.
  if (got != AAS_HEADER_SIZE || header.ident != AAS_IDENT) {
    bl_import.Print(PRT_FATAL, "%s is not an AAS file\n", fileName);
    bl_import.FileClose(handle);
    return BLERR_WRONGAASFILEID;
  }
  if (header.version != AAS_VERSION) {
    bl_import.Print(PRT_FATAL, "aas file %s is version %i, not %i\n", fileName, header.version,
                    AAS_VERSION);
    bl_import.FileClose(handle);
    return BLERR_WRONGAASFILEVERSION;
  }
  // The wildcard is a raw -1 in the file, so it must be tested before unscrambling. Afterwards the
  // four 0xff bytes would read 0xff, 0x88, 0x11, 0x9a.
  const int anyChecksum = header.bspchecksum == -1;
  AAS_SwapHeader(raw);
  memcpy(&header, raw, sizeof(header));

  // The world keeps the running map's checksum, not the file's. AAS_WriteAASFile stores it, so a
  // file loaded through the wildcard is written back tied to this map.
  aasworld->bspchecksum = atoi(LibVarGetString("sv_mapChecksum"));
  if (!anyChecksum && aasworld->bspchecksum != header.bspchecksum) {
    bl_import.Print(PRT_FATAL, "aas file %s is out of date\n", fileName);
    bl_import.FileClose(handle);
    return BLERR_WRONGAASFILEVERSION;
  }

  // The whole table is checked before the first lump is allocated, so a bad entry costs no hunk
  // memory.
  for (int lump = 0; lump < AAS_LUMPS; lump++) {
    if (!AAS_LumpFits(header.lumps[lump], lump, fileLength)) {
      bl_import.Print(PRT_FATAL, "aas file %s: lump %d does not fit the file\n", fileName, lump);
      bl_import.FileClose(handle);
      return BLERR_CANNOTREADAASLUMP;
    }
  }

  int expected = AAS_HEADER_SIZE;
  for (int lump = 0; lump < AAS_LUMPS; lump++) {
    const AASLumpEntry &e = header.lumps[lump];
    int *count;
    void **data;
    AAS_LumpFields(aasworld, lump, &count, &data);
    *data = AAS_LoadAASLump(handle, e.fileofs, e.filelen, &expected);
    *count = e.filelen / aas_lumpSize[lump];
    // Records expected but no data means the seek failed. AAS_LoadAASLump has already closed the
    // handle and cleared the world.
    if (*count && !*data) return BLERR_CANNOTREADAASLUMP;
  }
  aasworld->loaded = 1;
  bl_import.FileClose(handle);

  // Summed in 64 bits because the counts come from the file. The loop is bounded by both array
  // sizes, as nothing here has yet shown them to be equal.
  int64_t reachable = 0;
  for (int i = 1; i < aasworld->numareas && i < aasworld->numareasettings; i++)
    reachable += aasworld->areasettings[i].numreachableareas;
  if (reachable > aasworld->reachabilitysize)
    Com_RaiseError(ERRK_DROP, "aas reachabilitysize incorrect\n");

  const char *bad = AAS_CheckIndices(aasworld);
  if (bad) {
    bl_import.Print(PRT_FATAL, "aas file %s: %s out of range\n", fileName, bad);
    // Also resets loaded, which was set before the index check.
    AAS_DumpAASData();
    return BLERR_CANNOTREADAASLUMP;
  }
  return BLERR_NOERROR;
}

// Returns 1 once the file is written and 0 if it can't be opened. The header goes out twice,
// because lump offsets are known only after the lumps are laid out.
int AAS_WriteAASFile(const char *fileName) {
  bl_import.Print(PRT_MESSAGE, "writing %s\n", fileName);
  AASFileHeader header;
  memset(&header, 0, sizeof(header));
  header.ident = AAS_IDENT;
  header.version = AAS_VERSION;
  header.bspchecksum = aasworld->bspchecksum;

  int handle = 0;
  bl_import.FileOpen(fileName, &handle, 1);
  if (!handle) {
    bl_import.Print(PRT_ERROR, "error opening %s\n", fileName);
    return 0;
  }
  // Reserves the first 124 bytes; the final header overwrites them after the seek back to 0.
  bl_import.FileWrite(&header, sizeof(header), handle);
  int offset = AAS_HEADER_SIZE;
  for (int lump = 0; lump < AAS_LUMPS; lump++) {
    int *count;
    void **data;
    AAS_LumpFields(aasworld, lump, &count, &data);
    // An empty lump records the current offset with length 0 and does not advance it.
    header.lumps[lump].fileofs = offset;
    header.lumps[lump].filelen = *count * aas_lumpSize[lump];
    if (header.lumps[lump].filelen > 0) {
      bl_import.FileWrite(*data, header.lumps[lump].filelen, handle);
      offset += header.lumps[lump].filelen;
    }
  }
  bl_import.FileSeek(handle, 0, FS_SEEK_SET);
  uint8_t raw[AAS_HEADER_SIZE];
  memcpy(raw, &header, sizeof(raw));
  // Scrambles a copy of the finished header; AAS_LoadAASFile undoes it with the same call.
  AAS_SwapHeader(raw);
  bl_import.FileWrite(raw, AAS_HEADER_SIZE, handle);
  bl_import.FileClose(handle);
  return 1;
}
