// One open pk3 (zip) file: the central directory in archive order, entry
// stats, and streaming extraction of single entries. Reads go through
// PakArchive_ReadCallback; minizip parses the directory over a small buffer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

enum { PAK_MAX_ENTRY_NAME = 256 };  // names at or above this length are refused

struct PakEntryInfo {
  char name[PAK_MAX_ENTRY_NAME];  // empty when the entry cannot be described
  int nameLength;                 // full length in the archive (name may be cut)
  uint32_t crc32;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  bool isDirectory;
  bool isEncrypted;
  bool isSupported;  // stored or deflated, not encrypted, sizes within 32 bits
};

class PakArchive;

// Streaming extraction of one entry. Read stops at the declared uncompressed
// size; an entry whose data ends early, runs past its declared size or cannot
// be inflated sets failed.
class PakEntryReader {
 public:
  int Read(void *buffer, int length);  // bytes delivered

  int bytesRead = 0;
  bool failed = false;

 private:
  friend class PakArchive;
  PakEntryReader() = default;
  ~PakEntryReader();
  friend void PakEntryReader_Destroy(PakEntryReader *reader);

  int ReadStored(unsigned char *out, int want);
  int ReadDeflated(unsigned char *out, int want);
  bool ProbeStreamEnd();
  bool FillInput();

  PakArchive *archive = nullptr;
  int method = 0;
  int64_t dataOffset = 0;
  uint64_t compressedLeft = 0;   // bytes of the entry's data not yet fetched
  uint64_t compressedPos = 0;    // next byte of compressed data to fetch
  uint32_t declaredSize = 0;
  bool streamEnded = false;
  void *zstream = nullptr;       // z_stream for deflated entries
  unsigned char *input = nullptr;
};

void PakEntryReader_Destroy(PakEntryReader *reader);

struct PakDirStream;

class PakArchive {
 public:
  bool Open(const char *osPath);
  void Close();
  PakEntryInfo GetEntryInfo(int index);
  PakEntryReader *OpenEntry(int index);

  // Per entry, from the central directory.
  struct Entry {
    uint64_t dirPos;      // minizip's position of the central-directory record
    uint64_t dirIndex;
    uint64_t compressedSize;
    uint64_t uncompressedSize;
    uint32_t crc32;
    uint16_t method;
    uint16_t flags;
    int64_t dataOffset;   // start of the entry's data; -1 until first opened
  };

  FILE *file = nullptr;
  void *zip = nullptr;            // minizip unzFile
  PakDirStream *dir = nullptr;    // buffered stream minizip reads through
  int64_t size = 0;
  int count = 0;
  bool isOpen = false;
  int64_t position = -1;          // where the last read left the file; -1 none
  const char *failReason = "";    // why the last Open failed
  std::vector<Entry> entries;
};

PakArchive *PakArchive_Create(void);
void PakArchive_Destroy(PakArchive *archive);

// Reads n bytes at offset; 0 when an argument is missing, n is 0, or the seek
// or read fails (the remembered position is then forgotten).
int64_t PakArchive_ReadCallback(PakArchive *archive, int64_t offset, void *buffer, int64_t n);
