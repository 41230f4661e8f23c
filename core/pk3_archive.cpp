// pk3 archive reader over minizip (directory) and zlib (entry data).
#include "core/pk3_archive.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <cstring>
#include <new>

namespace {

// Sizes for the two ways archive bytes are read: minizip walks the central directory through
// DIR_BUFFER, and each deflated entry reader decompresses from its own INPUT_BUFFER. Both end in
// PakArchive_ReadCallback on the one shared file.
enum {
  DIR_BUFFER = 8192,        // under minizip's many small directory reads
  INPUT_BUFFER = 16384,     // compressed data of one reader
  MIN_DIR_RECORD = 46,      // fixed part of a central-directory record
};

}  // namespace

// The stream minizip sees: a position over the archive with a read buffer.
struct PakDirStream {
  PakArchive *archive;
  uint64_t pos;
  // buf holds the archive bytes from bufStart up to bufStart + bufLen. pos may lie outside that
  // range after a seek, and the next small read then refills the buffer.
  uint64_t bufStart;
  uint32_t bufLen;
  unsigned char buf[DIR_BUFFER];
};

// Reads up to n bytes at an absolute offset; it may return fewer, and returns 0 at the end or on
// failure. The directory stream and the entry readers share one file handle, so each passes its
// own offset and the file is moved only when the last read ended elsewhere.
int64_t PakArchive_ReadCallback(PakArchive *archive, int64_t offset, void *buffer, int64_t n) {
  if (!archive || !buffer || !archive->file || n <= 0 || offset < 0) return 0;
  if (archive->position < 0 || archive->position != offset) {
    if (fseeko(archive->file, (off_t)offset, SEEK_SET) != 0) {
      // -1 marks the file position as unknown, which forces a seek before the next read.
      archive->position = -1;
      return 0;
    }
  }
  size_t got = fread(buffer, 1, (size_t)n, archive->file);
  if (got == 0) {
    archive->position = -1;
    return 0;
  }
  archive->position = offset + (int64_t)got;
  return (int64_t)got;
}

namespace {

// The value passed as a file name is really the PakDirStream given to unzOpen2_64; it is handed
// straight back as the stream.
voidpf ZCALLBACK DirOpen(voidpf, const void *filename, int) { return (voidpf)filename; }

// Serves the request from the buffer where it can and refills it as needed. A result below size
// tells minizip that the archive ended or a read failed.
uLong ZCALLBACK DirRead(voidpf, voidpf stream, void *buf, uLong size) {
  PakDirStream *s = (PakDirStream *)stream;
  unsigned char *out = (unsigned char *)buf;
  uLong done = 0;
  while (done < size) {
    if (s->pos >= s->bufStart && s->pos < s->bufStart + s->bufLen) {
      uint64_t avail = s->bufStart + s->bufLen - s->pos;
      uLong take = (uLong)(avail < size - done ? avail : size - done);
      memcpy(out + done, s->buf + (s->pos - s->bufStart), take);
      done += take;
      s->pos += take;
      continue;
    }
    if ((int64_t)s->pos >= s->archive->size) break;
    // A request of at least a full buffer is read straight into the caller's memory, and the
    // buffer keeps its old, still valid range.
    if (size - done >= DIR_BUFFER) {
      int64_t got = PakArchive_ReadCallback(s->archive, (int64_t)s->pos, out + done,
                                            (int64_t)(size - done));
      if (got <= 0) break;
      done += (uLong)got;
      s->pos += (uint64_t)got;
      continue;
    }
    int64_t want = s->archive->size - (int64_t)s->pos;
    if (want > DIR_BUFFER) want = DIR_BUFFER;
    int64_t got = PakArchive_ReadCallback(s->archive, (int64_t)s->pos, s->buf, want);
    if (got <= 0) {
      // The failed read may have changed part of buf, so its old contents no longer count.
      s->bufLen = 0;
      break;
    }
    s->bufStart = s->pos;
    s->bufLen = (uint32_t)got;
  }
  return done;
}

// The archive is read-only; reporting 0 bytes written makes any write fail.
uLong ZCALLBACK DirWrite(voidpf, voidpf, const void *, uLong) { return 0; }

ZPOS64_T ZCALLBACK DirTell(voidpf, voidpf stream) { return ((PakDirStream *)stream)->pos; }

long ZCALLBACK DirSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  PakDirStream *s = (PakDirStream *)stream;
  uint64_t base;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = s->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = (uint64_t)s->archive->size; break;
    default: return -1;
  }
  uint64_t target = base + offset;
  // Seeking to the very end is allowed, but a target past it is refused and leaves pos unchanged.
  if (target > (uint64_t)s->archive->size) return -1;
  s->pos = target;
  return 0;
}

// Nothing to release here: PakArchive::Close deletes the stream and closes the file itself.
int ZCALLBACK DirClose(voidpf, voidpf) { return 0; }
int ZCALLBACK DirError(voidpf, voidpf) { return 0; }

bool NameIsDirectory(const char *name, uLong externalAttributes) {
  size_t len = strlen(name);
  if (len && name[len - 1] == '/') return true;
  return (externalAttributes & 0x10) != 0;  // DOS directory attribute
}

// An end-of-central-directory record at offset 0 that declares no entries.
bool IsEmptyZip(PakArchive *archive) {
  unsigned char eocd[22];
  if (archive->size < 22 || PakArchive_ReadCallback(archive, 0, eocd, 22) != 22) return false;
  // Zip fields are stored low byte first, so the bytes 50 4b read as 0x4b50.
  auto u16 = [&](int o) { return (unsigned)eocd[o] | ((unsigned)eocd[o + 1] << 8); };
  auto u32 = [&](int o) { return u16(o) | (u16(o + 2) << 16); };
  // Besides the signature, both entry counts and the directory size must be 0, and the archive
  // comment must account for the rest of the file: a comment of 10 bytes requires a file of
  // exactly 32.
  return u32(0) == 0x06054b50u && u16(8) == 0 && u16(10) == 0 && u32(12) == 0 &&
         archive->size == 22 + (int64_t)u16(20);
}

}  // namespace

PakArchive *PakArchive_Create(void) { return new PakArchive(); }

// Readers keep a plain pointer to the archive, so none may be read from after this. Null is
// accepted.
void PakArchive_Destroy(PakArchive *archive) {
  if (!archive) return;
  archive->Close();
  delete archive;
}

// minizip holds the dir pointer until unzClose, so zip goes first. This works at any stage of a
// partial Open and can be repeated. failReason is left alone so that the reason for a failed Open
// survives.
void PakArchive::Close() {
  if (zip) unzClose((unzFile)zip);
  zip = nullptr;
  delete dir;
  dir = nullptr;
  if (file) fclose(file);
  file = nullptr;
  size = 0;
  count = 0;
  isOpen = false;
  position = -1;
  entries.clear();
  entries.shrink_to_fit();
}

// Closes whatever was open, then reads the whole directory into entries. On failure the archive is
// closed again and failReason tells why.
bool PakArchive::Open(const char *osPath) {
  Close();
  failReason = "";
  auto fail = [this](const char *why) {
    failReason = why;
    Close();
    return false;
  };
  if (!osPath) {
    return fail("no path");
  }
  file = fopen(osPath, "rb");
  if (!file) {
    return fail("cannot open the file");
  }
  if (fseeko(file, 0, SEEK_END) != 0 || (size = (int64_t)ftello(file)) < 0) {
    return fail("cannot size the file");
  }
  // The seek to the end left the file there, so the tracked position starts at that offset.
  position = size;

  dir = new PakDirStream();
  dir->archive = this;
  dir->pos = 0;
  dir->bufStart = 0;
  dir->bufLen = 0;

  zlib_filefunc64_def funcs;
  funcs.zopen64_file = DirOpen;
  funcs.zread_file = DirRead;
  funcs.zwrite_file = DirWrite;
  funcs.ztell64_file = DirTell;
  funcs.zseek64_file = DirSeek;
  funcs.zclose_file = DirClose;
  funcs.zerror_file = DirError;
  funcs.opaque = nullptr;
  zip = unzOpen2_64(dir, &funcs);
  if (!zip && IsEmptyZip(this)) {
    // minizip never finds an end record at offset 0: the archive of no entries.
    count = 0;
    // zip stays null in this state. With a count of 0, the index checks in GetEntryInfo and
    // OpenEntry turn every call away before zip is used.
    isOpen = true;
    return true;
  }
  if (!zip) {
    return fail("not a zip file");
  }

  unz_global_info64 gi;
  if (unzGetGlobalInfo64((unzFile)zip, &gi) != UNZ_OK) {
    return fail("unreadable central directory");
  }
  // Every entry needs a directory record, so a count the file cannot hold is
  // refused before anything is allocated for it.
  if (gi.number_entry > (ZPOS64_T)(size / MIN_DIR_RECORD) || gi.number_entry > 0x7fffffff) {
    return fail("entry count larger than the file can hold");
  }
  int n = (int)gi.number_entry;
  entries.reserve((size_t)n);
  for (int i = 0; i < n; i++) {
    // minizip walks the directory in sequence; the position saved for each entry lets later calls
    // jump straight to it.
    int err = (i == 0) ? unzGoToFirstFile((unzFile)zip) : unzGoToNextFile((unzFile)zip);
    unz64_file_pos pos;
    unz_file_info64 info;
    if (err != UNZ_OK || unzGetFilePos64((unzFile)zip, &pos) != UNZ_OK ||
        unzGetCurrentFileInfo64((unzFile)zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
      return fail("truncated or corrupt central directory");
    }
    Entry e;
    e.dirPos = pos.pos_in_zip_directory;
    e.dirIndex = pos.num_of_file;
    e.compressedSize = info.compressed_size;
    e.uncompressedSize = info.uncompressed_size;
    e.crc32 = (uint32_t)info.crc;
    e.method = (uint16_t)info.compression_method;
    e.flags = (uint16_t)info.flag;
    // -1 means not looked up yet; OpenEntry finds the offset when the entry is first opened.
    e.dataOffset = -1;
    entries.push_back(e);
  }
  count = n;
  isOpen = count >= 0;
  return isOpen;
}

// Goes back to the directory for the name, which entries does not store. A closed archive, a bad
// index or a failed read gives an all-zero result.
PakEntryInfo PakArchive::GetEntryInfo(int index) {
  PakEntryInfo out;
  memset(&out, 0, sizeof(out));
  if (!isOpen || index < 0 || index >= count) return out;
  const Entry &e = entries[(size_t)index];
  unz64_file_pos pos = {e.dirPos, e.dirIndex};
  unz_file_info64 info;
  char name[PAK_MAX_ENTRY_NAME];
  if (unzGoToFilePos64((unzFile)zip, &pos) != UNZ_OK ||
      unzGetCurrentFileInfo64((unzFile)zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) !=
          UNZ_OK)
    return out;
  // A name that fills the buffer may arrive without a terminator, so the last byte is forced to 0.
  // nameLength keeps the full length, which lets a caller detect a shortened name.
  name[sizeof(name) - 1] = 0;
  if (info.size_filename < sizeof(name)) name[info.size_filename] = 0;
  memcpy(out.name, name, sizeof(name));
  out.nameLength = (int)info.size_filename;
  out.crc32 = (uint32_t)info.crc;
  // Sizes are reported in 32 bits. If either one is larger, both become 0 and the entry is marked
  // as not supported.
  bool fits = info.compressed_size <= 0xffffffffu && info.uncompressed_size <= 0xffffffffu;
  out.compressedSize = fits ? (uint32_t)info.compressed_size : 0;
  out.uncompressedSize = fits ? (uint32_t)info.uncompressed_size : 0;
  out.isDirectory = NameIsDirectory(out.name, info.external_fa);
  out.isEncrypted = (info.flag & 1) != 0;
  out.isSupported = fits && !out.isEncrypted && (info.flag & 0x20) == 0 &&
                    (info.compression_method == 0 || info.compression_method == Z_DEFLATED);
  return out;
}

// Returns a reader the caller must release with PakEntryReader_Destroy, or null if the entry
// cannot be read. Each reader keeps its own position, so several can be used in turn on the same
// archive.
PakEntryReader *PakArchive::OpenEntry(int index) {
  if (!isOpen || index < 0 || index >= count) return nullptr;
  Entry &e = entries[(size_t)index];
  if ((e.flags & 1) || (e.flags & 0x20) || (e.method != 0 && e.method != Z_DEFLATED) ||
      e.uncompressedSize > 0xffffffffu)
    return nullptr;

  if (e.dataOffset < 0) {
    // minizip checks the local header and tells where the data begins.
    unz64_file_pos pos = {e.dirPos, e.dirIndex};
    int method = 0, level = 0;
    // The last argument asks for raw access, so minizip does not set up decompression of its own;
    // just the data position is wanted.
    if (unzGoToFilePos64((unzFile)zip, &pos) != UNZ_OK ||
        unzOpenCurrentFile2((unzFile)zip, &method, &level, 1) != UNZ_OK)
      return nullptr;
    e.dataOffset = (int64_t)unzGetCurrentFileZStreamPos64((unzFile)zip);
    unzCloseCurrentFile((unzFile)zip);
  }

  PakEntryReader *r = new PakEntryReader();
  r->archive = this;
  r->method = e.method;
  r->dataOffset = e.dataOffset;
  r->compressedPos = (uint64_t)e.dataOffset;
  r->compressedLeft = e.compressedSize;
  r->declaredSize = (uint32_t)e.uncompressedSize;
  if (r->method == Z_DEFLATED) {
    z_stream *zs = new z_stream();
    memset(zs, 0, sizeof(*zs));
    // Negative window bits select raw deflate data, as zip entries carry no zlib header or
    // checksum.
    if (inflateInit2(zs, -MAX_WBITS) != Z_OK) {
      delete zs;
      delete r;
      return nullptr;
    }
    r->zstream = zs;
    r->input = new unsigned char[INPUT_BUFFER];
  }
  return r;
}

PakEntryReader::~PakEntryReader() {
  if (zstream) {
    inflateEnd((z_stream *)zstream);
    delete (z_stream *)zstream;
  }
  delete[] input;
}

void PakEntryReader_Destroy(PakEntryReader *reader) { delete reader; }

// Returns the number of bytes stored, never past the declared size: with 80 of 100 bytes read, a
// request for 50 yields 20. A short or inconsistent entry sets failed, after which every call
// returns 0. The bytes of the failing call are still returned, so the count alone does not show
// the failure.
int PakEntryReader::Read(void *buffer, int length) {
  if (!buffer || length <= 0 || failed) return 0;
  uint32_t left = declaredSize - (uint32_t)bytesRead;
  int want = (uint32_t)length < left ? length : (int)left;
  if (want <= 0) return 0;
  int got = (method == 0) ? ReadStored((unsigned char *)buffer, want)
                          : ReadDeflated((unsigned char *)buffer, want);
  bytesRead += got;
  if (got < want) failed = true;
  // At the declared end the data must end too.
  if (!failed && (uint32_t)bytesRead == declaredSize) {
    // Stored data must be used up exactly; for deflated data the stream itself must reach its end
    // mark.
    if (method == 0) {
      if (compressedLeft != 0) failed = true;
    } else if (!ProbeStreamEnd()) {
      failed = true;
    }
  }
  return got;
}

int PakEntryReader::ReadStored(unsigned char *out, int want) {
  int done = 0;
  // One read may deliver less than asked, so the loop goes on until the request is met, the
  // entry's data is used up or the file gives nothing.
  while (done < want && compressedLeft > 0) {
    int64_t n = want - done;
    if ((uint64_t)n > compressedLeft) n = (int64_t)compressedLeft;
    int64_t got = PakArchive_ReadCallback(archive, (int64_t)compressedPos, out + done, n);
    if (got <= 0) break;
    done += (int)got;
    compressedPos += (uint64_t)got;
    compressedLeft -= (uint64_t)got;
  }
  return done;
}

// Makes sure inflate has input, and returns false when none is left. It refills only once the old
// input is consumed, since a new read overwrites the same buffer.
bool PakEntryReader::FillInput() {
  z_stream *zs = (z_stream *)zstream;
  if (zs->avail_in > 0) return true;
  if (compressedLeft == 0) return false;
  int64_t n = INPUT_BUFFER;
  if ((uint64_t)n > compressedLeft) n = (int64_t)compressedLeft;
  int64_t got = PakArchive_ReadCallback(archive, (int64_t)compressedPos, input, n);
  if (got <= 0) {
    compressedLeft = 0;  // truncated archive: nothing more will come
    return false;
  }
  compressedPos += (uint64_t)got;
  compressedLeft -= (uint64_t)got;
  zs->next_in = input;
  zs->avail_in = (uInt)got;
  return true;
}

int PakEntryReader::ReadDeflated(unsigned char *out, int want) {
  z_stream *zs = (z_stream *)zstream;
  zs->next_out = out;
  zs->avail_out = (uInt)want;
  while (zs->avail_out > 0 && !streamEnded) {
    // inflate is called even without new input, because zlib may still hold output from bytes it
    // has already taken in.
    bool haveInput = FillInput();
    uInt inBefore = zs->avail_in, outBefore = zs->avail_out;
    int ret = inflate(zs, Z_NO_FLUSH);
    if (ret == Z_STREAM_END) {
      streamEnded = true;
      break;
    }
    // Z_BUF_ERROR only means that no progress was possible this time, so it is left to the checks
    // below.
    if (ret != Z_OK && ret != Z_BUF_ERROR) break;  // corrupt data
    if (!haveInput && zs->avail_out == outBefore) break;  // data ran out
    // A round that neither consumed nor produced anything would repeat forever.
    if (zs->avail_in == inBefore && zs->avail_out == outBefore) break;
  }
  return want - (int)zs->avail_out;
}

// Called once all declared bytes are out. inflate can fill the output before it has read the end
// mark, so this offers room for one more byte: reaching the end without using it confirms the
// size.
bool PakEntryReader::ProbeStreamEnd() {
  if (streamEnded) return true;
  z_stream *zs = (z_stream *)zstream;
  unsigned char extra;
  for (;;) {
    // The room is offered afresh in each round, since the end mark may lie beyond the current
    // input and need another refill.
    zs->next_out = &extra;
    zs->avail_out = 1;
    bool haveInput = FillInput();
    uInt inBefore = zs->avail_in;
    int ret = inflate(zs, Z_NO_FLUSH);
    if (zs->avail_out == 0) return false;  // more data than declared
    if (ret == Z_STREAM_END) {
      streamEnded = true;
      return true;
    }
    if (ret != Z_OK && ret != Z_BUF_ERROR) return false;
    // With no input left, or none consumed, the end mark cannot be reached and the entry counts as
    // damaged.
    if (!haveInput || zs->avail_in == inBefore) return false;
  }
}
