// WAV reading: the in-memory chunk walk of registered sounds and the
// sequential header read of streamed files, which skips the chunks it does
// not use on the way to "fmt " and "data". All integers are little-endian.
#include "sound/snd_local.h"

#include "core/common.h"
#include "core/files.h"

#include <cstring>

namespace {

struct wavFormatName_t {
  int tag;
  const char *name;
};

const wavFormatName_t wavFormatNames[] = {
    {0x1, "Windows PCM"}, {0xe, "Antex ADPCM"}, {0x21, "Antex ADPCME"}, {0x28, "Antex ADPCM"},
    {0x19, "Audio Processing Technology"}, {0x18, "Audiofile, Inc."}, {0x1a, "Audiofile, Inc."},
    {0x22, "Control Resources Limited"}, {0x25, "Control Resources Limited"}, {0xc8, "Creative ADPCM"},
    {0x1e, "Dolby Laboratories"}, {0x16, "DSP Group, Inc"}, {0xf, "DSP Solutions, Inc."},
    {0x10, "DSP Solutions, Inc."}, {0x23, "DSP Solutions, Inc."}, {0x24, "DSP Solutions ADPCM"},
    {0x17, "Echo Speech Corporation"}, {0x12c, "Fujitsu Corp."}, {0x5, "IBM Corporation"},
    {0x3e8, "Ing C. Olivetti & C., S.p.A."}, {0x3e9, "Ing C. Olivetti & C., S.p.A."},
    {0x3ea, "Ing C. Olivetti & C., S.p.A."}, {0x3eb, "Ing C. Olivetti & C., S.p.A."},
    {0x3ec, "Ing C. Olivetti & C., S.p.A."}, {0xb, "Intel ADPCM"}, {0xb, "Intel ADPCM"}, {0x0, "Unknown"},
    {0x2, "Microsoft ADPCM"}, {0x6, "Microsoft Corporation"}, {0x7, "Microsoft Corporation"},
    {0x1f, "Microsoft Corporation"}, {0x32, "Microsoft Corporation"}, {0x26, "Natural MicroSystems ADPCM"},
    {0xa, "OKI ADPCM"}, {0xd, "Sierra ADPCM"}, {0x15, "Speech Compression"}, {0xc, "Videologic ADPCM"},
    {0x14, "Yamaha ADPCM"},
};
static_assert(sizeof(wavFormatNames) / sizeof(wavFormatNames[0]) == 38, "38 format names");

// Formats the mixer can convert: 8- or 16-bit PCM, mono or stereo.
enum { WAV_MIN_RATE = 1, WAV_MAX_RATE = 192000 };

// The in-memory walk.
struct wavWalk_t {
  const byte *searchStart;
  const byte *end;
  const byte *lastChunk;
  const byte *chunk;  // header of the chunk found, or null
  int chunkLength;
};
wavWalk_t walk;

int32_t ReadLE32(const byte *p) { return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24); }
int16_t ReadLE16(const byte *p) { return (int16_t)(p[0] | p[1] << 8); }

// Finds the next chunk with the identifier from the start of the search;
// a header that does not fit before the end ends the walk.
void S_WavFindChunk(const char *id) {
  const byte *pos = walk.searchStart;
  walk.lastChunk = pos;
  while (pos && walk.end - pos >= 8) {
    int32_t length = ReadLE32(pos + 4);
    if (length < 0) break;
    walk.chunk = pos;
    walk.chunkLength = length;
    int64_t step = (((int64_t)length + 1) & ~(int64_t)1) + 8;
    walk.lastChunk = step < walk.end - pos ? pos + step : walk.end;
    if (!memcmp(pos, id, 4)) return;
    pos = walk.lastChunk;
  }
  walk.chunk = nullptr;
}

bool S_WavFormatUsable(int width, int rate, int channels) {
  return (width == 1 || width == 2) && rate >= WAV_MIN_RATE && rate <= WAV_MAX_RATE &&
         (channels == 1 || channels == 2);
}

}  // namespace

const char *S_WavFormatName(int tag) {
  for (const wavFormatName_t &f : wavFormatNames) {
    if (f.tag == tag) return f.name;
  }
  return "Unknown";
}

wavInfo_t S_GetWavInfo(const char *, const byte *data, int length) {
  wavInfo_t info;
  memset(&info, 0, sizeof(info));
  if (!data || length <= 0) return info;
  walk.searchStart = data;
  walk.end = data + length;
  S_WavFindChunk("RIFF");
  if (!walk.chunk || walk.end - walk.chunk < 12 || memcmp(walk.chunk + 8, "WAVE", 4)) {
    Com_Print("Missing RIFF/WAVE chunks\n");
    return info;
  }
  const byte *riff = walk.chunk;
  walk.searchStart = riff + 12;
  S_WavFindChunk("fmt ");
  if (!walk.chunk || walk.end - walk.chunk < 24) {
    Com_Print("Missing fmt chunk\n");
    return info;
  }
  int format = ReadLE16(walk.chunk + 8);
  int channels = ReadLE16(walk.chunk + 10);
  int rate = ReadLE32(walk.chunk + 12);
  int width = ReadLE16(walk.chunk + 22) / 8;
  if (format != 1) {
    Com_Print("Unsupported format: %s\n", S_WavFormatName(format));
    Com_Print("Microsoft PCM format only\n");
    return info;
  }
  if (!S_WavFormatUsable(width, rate, channels)) {
    Com_Print("Unsupported wav layout: %d bytes a sample, %d Hz, %d channels\n", width, rate, channels);
    return info;
  }
  walk.searchStart = riff + 12;
  S_WavFindChunk("data");
  if (!walk.chunk) {
    Com_Print("Missing data chunk\n");
    return info;
  }
  info.format = format;
  info.channels = channels;
  info.rate = rate;
  info.width = width;
  info.dataofs = (int)(walk.chunk + 8 - data);
  // The data chunk's length cannot reach past the end of the file.
  int available = length - info.dataofs;
  int dataBytes = walk.chunkLength < available ? walk.chunkLength : available;
  info.samples = dataBytes / width;
  return info;
}

namespace {

// Reads and drops count bytes; 0 when the file ends first.
int S_SkipStreamBytes(fileHandle_t f, int count) {
  byte scratch[4096];
  while (count > 0) {
    int n = count < (int)sizeof(scratch) ? count : (int)sizeof(scratch);
    if (FS_Read(scratch, n, f) != n) return 0;
    count -= n;
  }
  return 1;
}

}  // namespace

int S_FindWavChunk(fileHandle_t f, const char *id) {
  for (;;) {
    char name[4];
    if (FS_Read(name, 4, f) != 4) return 0;
    byte lenBytes[4];
    if (FS_Read(lenBytes, 4, f) != 4) return 0;
    uint32_t len = (uint32_t)ReadLE32(lenBytes);
    if (len > 0x0FFFFFFF) return 0;
    int even = (int)((len + 1) & ~1u);
    if (!memcmp(name, id, 4)) return even;
    // A chunk the stream does not use ("LIST", "fact", ...) is skipped.
    if (!S_SkipStreamBytes(f, even)) return 0;
  }
}

int S_ReadStreamHeader(streamingSound_t *ss, fileHandle_t f, int fileLength) {
  byte header[16];
  int fmtLength = FS_Read(header, 12, f) == 12 ? S_FindWavChunk(f, "fmt ") : 0;
  // A longer fmt body (an extension) is read for its first 16 bytes.
  if (fmtLength < 16 || FS_Read(header, 16, f) != 16 || !S_SkipStreamBytes(f, fmtLength - 16)) {
    Com_Print("No fmt chunk in %s\n", ss->name);
    return 0;
  }
  ss->format = ReadLE16(header);
  ss->channels = ReadLE16(header + 2);
  ss->rate = ReadLE32(header + 4);
  ss->width = ReadLE16(header + 14) / 8;
  if (ss->format != 1) {
    Com_Print("Not a microsoft PCM format wav: %s\n", ss->name);
    return 0;
  }
  if (!S_WavFormatUsable(ss->width, ss->rate, ss->channels)) {
    Com_Print("Unsupported wav layout: %d bytes a sample, %d Hz, %d channels\n", ss->width, ss->rate,
              ss->channels);
    return 0;
  }
  int len = S_FindWavChunk(f, "data");
  if (!len) {
    Com_Print("No data chunk in %s\n", ss->name);
    return 0;
  }
  // The data chunk's length cannot reach past the end of the file.
  int available = fileLength - FS_FTell(f);
  if (available < 0) available = 0;
  if (len > available) len = available;
  ss->samples = len / (ss->width * ss->channels);
  ss->samplesLeft = ss->samples;
  return 1;
}
