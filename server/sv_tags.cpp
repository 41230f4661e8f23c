// Tag files: named orientations the server game registers by file and looks
// up by name, kept in the per-map record.
#include "core/common.h"
#include "core/files.h"
#include "core/strings.h"
#include "server/server.h"

#include <cstring>

namespace {

// Reads tag files into two arrays in sv, one entry per file and one shared pool of tags, and finds
// orientations in them by name. Loading gives a file a consecutive slice of the pool and returns
// its index plus one, so 0 can mean failure. A lookup takes that number back and scans only the
// file's slice. All checks on a file come before the first write, so a rejected file leaves both
// arrays as they were.
enum {
  TAG_VERSION = 1,
  TAG_HEADER_BYTES = 16,
  TAG_NAME_BYTES = 64,
  TAG_RECORD_BYTES = TAG_NAME_BYTES + TAG_ORIENTATION_FLOATS * 4,  // 112
};

// Builds the value byte by byte, so it works on any host byte order and at any alignment. Each
// byte is widened to unsigned first, since shifting a large top byte as a signed int could
// overflow.
int32_t ReadLittleInt(const byte *p) {
  return (int32_t)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
                   ((uint32_t)p[3] << 24));
}

float ReadLittleFloat(const byte *p) {
  int32_t bits = ReadLittleInt(p);
  float f;
  memcpy(&f, &bits, sizeof(f));
  return f;
}

}  // namespace

int SV_LoadTag(const char *fileName) {
  if (!fileName) return 0;
  for (int i = 0; i < sv.numTagFiles; i++)
    if (!Xs_stricmp(fileName, sv.tagFiles[i].name)) return i + 1;

  void *buffer = nullptr;
  int length = FS_ReadFile(fileName, &buffer);
  if (length < 0 || !buffer) return 0;
  const byte *data = (const byte *)buffer;

  if (length < TAG_HEADER_BYTES) {
    Com_Print("^3WARNING: SV_LoadTag: %s is too short (%i bytes)\n", fileName, length);
    FS_FreeFile(buffer);
    return 0;
  }
  int version = ReadLittleInt(data + 4);
  if (version != TAG_VERSION) {
    Com_Print("^3WARNING: SV_LoadTag: %s has wrong version (%i should be %i)\n", fileName,
              version, TAG_VERSION);
    FS_FreeFile(buffer);
    return 0;
  }
  // The count must fit in what was read before any tag is taken from it.
  int count = ReadLittleInt(data + 8);
  // Dividing the space left, instead of multiplying the count, keeps a huge count from
  // overflowing. A 352-byte file has (352 - 16) / 112 = 3 records at most.
  if (count < 0 || count > (length - TAG_HEADER_BYTES) / TAG_RECORD_BYTES) {
    Com_Print("^3WARNING: SV_LoadTag: %s has a bad tag count (%i)\n", fileName, count);
    FS_FreeFile(buffer);
    return 0;
  }

  if (sv.numTagFiles >= MAX_TAG_FILES) {
    // The buffer is released first because the error does not come back here to do it.
    FS_FreeFile(buffer);
    Com_RaiseError(ERRK_DROP, "MAX_TAG_FILES reached\n");
  }
  if (sv.numTags + count >= MAX_SERVER_TAGS) {
    FS_FreeFile(buffer);
    Com_RaiseError(ERRK_DROP, "MAX_SERVER_TAGS reached\n");
  }

  svTagFile_t *file = &sv.tagFiles[sv.numTagFiles];
  Xs_strncpyz(file->name, fileName, sizeof(file->name));
  file->firstTag = sv.numTags;
  file->numTags = count;
  for (int i = 0; i < count; i++) {
    const byte *rec = data + TAG_HEADER_BYTES + i * TAG_RECORD_BYTES;
    svTag_t *tag = &sv.tags[sv.numTags + i];
    static_assert(sizeof(tag->name) == TAG_NAME_BYTES, "tag name width");
    memcpy(tag->name, rec, TAG_NAME_BYTES);
    // A name that fills all 64 bytes loses its last one to the terminator.
    tag->name[TAG_NAME_BYTES - 1] = 0;
    for (int k = 0; k < TAG_ORIENTATION_FLOATS; k++)
      tag->orientation[k] = ReadLittleFloat(rec + TAG_NAME_BYTES + k * 4);
  }
  sv.numTags += count;
  sv.numTagFiles++;
  FS_FreeFile(buffer);
  return sv.numTagFiles;
}

int SV_GetTag(int tagFile, const char *tagName, float *orientation) {
  if (tagFile < 1 || tagFile > sv.numTagFiles || !tagName) return 0;
  const svTagFile_t *file = &sv.tagFiles[tagFile - 1];
  for (int i = 0; i < file->numTags; i++) {
    const svTag_t *tag = &sv.tags[file->firstTag + i];
    if (Xs_stricmp(tag->name, tagName)) continue;
    // A null orientation turns the call into a test for the tag's existence.
    if (orientation) memcpy(orientation, tag->orientation, sizeof(tag->orientation));
    return 1;
  }
  return 0;
}
