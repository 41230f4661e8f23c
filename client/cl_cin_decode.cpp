// RoQ decoding: YUV codebooks, quad positions, vector-quantised frames with
// motion compensation, and the square-table audio.
#include "client/cl_cin_local.h"

#include "interfaces/snd_api.h"

#include <cstring>

namespace {

// Turns RoQ chunk payloads into RGBA pictures and 16-bit stereo sound. CIN_BuildTables and
// CIN_BuildQuadLists must have run first, since the decoders only look up the colour, audio and
// position tables those two fill. A codebook chunk fills the cell arrays here, and later frame
// chunks paint blocks from them or copy blocks from the previous frame. Frames alternate between
// two buffers in the shared cinWork, chosen by the parity of framesDecoded. The cells belong to no
// handle, so they hold whichever codebook was decoded last.
int UB[256], VR[256], UG[256], VG[256], YY[256];
// Codebook cells as RGBA bytes: 2 x 2, 4 x 4, and the 4 x 4 cells doubled to 8 x 8.
byte cells2[256][2 * 2 * 4];
// Cells are copies, not references: a codebook that redefines only 2 x 2 cells leaves the 4 x 4
// and 8 x 8 ones built earlier unchanged.
byte cells4[256][4 * 4 * 4];
byte cells8[256][8 * 8 * 4];

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The tables hold colour values times 64, so the shift by 6 brings the sum back to 0..255 before
// clamping.
void YuvPixel(byte *out, int y, int u, int v) {
  const int yy = YY[y];
  out[0] = (byte)Clamp255((yy + VR[v]) >> 6);
  out[1] = (byte)Clamp255((yy + UG[u] + VG[v]) >> 6);
  out[2] = (byte)Clamp255((yy + UB[u]) >> 6);
  out[3] = 255;
}

// Reads a payload as code words and argument bytes; past its end, zeros.
struct CodeReader {
  const byte *data;
  int size, at;
  unsigned word;
  int left;
  int Byte() { return at < size ? data[at++] : 0; }
  // Eight 2-bit codes sit in a little-endian 16-bit word, highest bits first: bytes 00 C0 give 3,
  // then seven zeros. The next word is fetched only when another code is wanted, because argument
  // bytes lie between the words.
  int Code() {
    if (!left) {
      word = (unsigned)Byte();
      word |= (unsigned)Byte() << 8;
      left = 8;
    }
    left--;
    return (word >> (left * 2)) & 3;
  }
};

inline void Blit(byte *base, int pos, const byte *cell, int s, int bytesPerLine) {
  byte *dst = base + pos;
  for (int r = 0; r < s; r++) memcpy(dst + r * bytesPerLine, cell + r * s * 4, (size_t)s * 4);
}

// A block copied from the previous frame; nothing when the source would fall
// outside that frame's buffer.
inline void Motion(cinHandle_t *c, byte *base, int pos, int m, int s) {
  const int src = pos + cinWork->motionTable[m];
  // The reference is positive when buffer 0 is being written, so the source is then buffer 1, and
  // the other way round.
  const int other = c->motionReference > 0 ? c->bufferDelta : 0;  // the previous frame's buffer
  if (src < other || src + (s - 1) * c->bytesPerLine + s * 4 > other + c->bufferDelta) return;
  for (int r = 0; r < s; r++) {
    memcpy(base + pos + r * c->bytesPerLine, base + src + r * c->bytesPerLine, (size_t)s * 4);
  }
}

// Records a block of size s at (x, y) and, unless s is 4, its quadrants.
void EnterBlock(cinHandle_t *c, int **list, int x, int y, int s, int count[1]) {
  const int w = (int)c->xsize < c->width ? (int)c->xsize : c->width;
  const int h = (int)c->ysize < c->height ? (int)c->ysize : c->height;
  // Only blocks wholly inside the picture are recorded. A 512 x 512 film has 4096 blocks of 8 x 8
  // with five entries each, 20480 in all, which is below the limit.
  if (x >= 0 && y >= 0 && x + s <= w && y + s <= h && s <= 8 && *count < CIN_QUAD_ENTRIES - 64) {
    // A picture lower than the buffer is centred vertically. The added 1 keeps offset 0 distinct
    // from the 0 that ends the list.
    const int pos = (y + (c->height - h) / 2) * c->bytesPerLine + x * 4;
    list[0][*count] = pos + 1;
    list[1][*count] = pos + c->bufferDelta + 1;
    (*count)++;
  }
  if (s == 4) return;
  const int q = s / 2;
  EnterBlock(c, list, x, y, q, count);
  EnterBlock(c, list, x + q, y, q, count);
  EnterBlock(c, list, x, y + q, q, count);
  EnterBlock(c, list, x + q, y + q, q, count);
}

}  // namespace

void CIN_BuildTables(void) {
  for (int i = 0; i < 256; i++) {
    const float x = (float)(2 * i - 255);
    // The 32 is half of 64 and rounds the later shift. Green gets it once, through VG alone, as
    // its two parts are added.
    UB[i] = (int)(57.204f * x + 32);
    VR[i] = (int)(45.364f * x + 32);
    UG[i] = (int)(-11.51248f * x);
    VG[i] = (int)(32 - 23.35248f * x);
    YY[i] = (i << 6) | (i >> 2);
  }
  for (int i = 0; i < 128; i++) {
    // Bytes 0 to 127 are positive steps and 128 to 255 negative ones: 10 adds 100, 138 subtracts
    // 100.
    cinWork->audioTable[i] = i * i;
    cinWork->audioTable[128 + i] = -(i * i);
  }
}

void CIN_BuildQuadLists(cinHandle_t *c) {
  int *lists[2] = {cinWork->quadList[0], cinWork->quadList[1]};
  memset(cinWork->quadList, 0, sizeof(cinWork->quadList));
  int count = 0;
  // Positions follow the order in which the stream codes them: 16 x 16 squares row by row, each as
  // four 8 x 8 blocks, each block followed by its quadrants.
  for (int y = 0; y < (int)c->ysize; y += 16) {
    for (int x = 0; x < (int)c->xsize; x += 16) {
      EnterBlock(c, lists, x, y, 8, &count);
      EnterBlock(c, lists, x + 8, y, 8, &count);
      EnterBlock(c, lists, x, y + 8, 8, &count);
      EnterBlock(c, lists, x + 8, y + 8, 8, &count);
    }
  }
  // The list ends with nulls (cleared above) from the first unrecorded entry.
  cinWork->listWidth = (int)c->xsize;
  cinWork->listHeight = (int)c->ysize;
  cinWork->listYOffset = c->height;
}

void CIN_DecodeCodebook(const byte *data, int size, int argument) {
  // The high byte counts 2 x 2 cells and the low byte 4 x 4 cells. A zero high byte means 256, but
  // a zero low byte does so only when the whole argument is 0: 0x0100 gives one small cell and no
  // large ones.
  const int n2 = (argument >> 8) & 0xFF ? (argument >> 8) & 0xFF : 256;
  const int n4 = argument == 0 ? 256 : (argument & 0xFF);
  int at = 0;
  auto next = [&]() -> int { return at < size ? data[at++] : 0; };
  for (int i = 0; i < n2; i++) {
    int y[4];
    for (int &v : y) v = next();
    const int u = next(), v = next();
    YuvPixel(cells2[i] + 0, y[0], u, v);
    YuvPixel(cells2[i] + 4, y[1], u, v);
    YuvPixel(cells2[i] + 8, y[2], u, v);
    YuvPixel(cells2[i] + 12, y[3], u, v);
  }
  for (int i = 0; i < n4; i++) {
    byte *cell = cells4[i];
    for (int q = 0; q < 4; q++) {
      const byte *src = cells2[next()];
      const int ox = (q & 1) * 2, oy = (q >> 1) * 2;
      // A 2 x 2 cell has 8 bytes per row. For q = 3 and r = 1 the target is byte 56, the last half
      // row of the 64-byte cell.
      for (int r = 0; r < 2; r++) memcpy(cell + ((oy + r) * 4 + ox) * 4, src + r * 8, 8);
    }
    const uint32_t *p4 = reinterpret_cast<const uint32_t *>(cell);
    uint32_t *p8 = reinterpret_cast<uint32_t *>(cells8[i]);
    for (int y = 0; y < 8; y++) {
      for (int x = 0; x < 8; x++) p8[y * 8 + x] = p4[(y / 2) * 4 + x / 2];
    }
  }
}

void CIN_DecodeFrame(cinHandle_t *c, const byte *data, int size) {
  const int parity = c->framesDecoded & 1;
  c->motionReference = parity ? -c->bufferDelta : c->bufferDelta;
  int i = c->bytesPerLine, j = c->bytesPerPixel;
  if (c->xsize == 4 * c->ysize) i *= 2, j *= 2;
  for (int m = 0; m < 256; m++) {
    const int mx = m >> 4, my = m & 15;
    // The high nibble moves in x and the low one in y, each less 8 and corrected by the frame's
    // own motion. With no such correction 0x88 is the same place in the previous frame, and 0x98
    // lies one step to the left.
    cinWork->motionTable[m] = c->motionReference - ((my + c->motionY - 8) * i + (mx + c->motionX - 8) * j);
  }

  byte *base = cinWork->frameBuffers;
  const int32_t *list = cinWork->quadList[parity];
  const int bpl = c->bytesPerLine;
  CodeReader in{data, size, 0, 0, 0};
  int k = 0;
  // Each step takes an 8 x 8 block and its four quadrants; the bound keeps list[k + 4] inside the
  // array.
  while (k < CIN_QUAD_ENTRIES - 5 && list[k]) {
    const int pos = list[k] - 1;
    switch (in.Code()) {
      // The block keeps what this buffer already held, which is the picture of two frames ago.
      case 0: break;
      case 1: Motion(c, base, pos, in.Byte(), 8); break;
      case 2: Blit(base, pos, cells8[in.Byte()], 8, bpl); break;
      case 3:
        for (int q = 1; q <= 4; q++) {
          if (!list[k + q]) break;
          const int p = list[k + q] - 1;
          switch (in.Code()) {
            case 0: break;
            case 1: Motion(c, base, p, in.Byte(), 4); break;
            case 2: Blit(base, p, cells4[in.Byte()], 4, bpl); break;
            case 3:
              Blit(base, p, cells2[in.Byte()], 2, bpl);
              // 8 bytes are two pixels to the right; 2 * bpl is two rows down.
              Blit(base, p + 8, cells2[in.Byte()], 2, bpl);
              Blit(base, p + 2 * bpl, cells2[in.Byte()], 2, bpl);
              Blit(base, p + 2 * bpl + 8, cells2[in.Byte()], 2, bpl);
              break;
          }
        }
        break;
    }
    k += 5;
  }

  byte *decoded = base + (parity ? c->bufferDelta : 0);
  c->frame = decoded;
  // The second frame is decoded into the other buffer, where skipped blocks must find the first
  // picture instead of unset pixels.
  if (c->framesDecoded == 0 && c->bufferDelta > 0) {
    memcpy(base + (parity ? 0 : c->bufferDelta), decoded, (size_t)c->bufferDelta);
  }
  c->framesDecoded++;
  c->dirty = 1;
}

// The running values saturate at the 16-bit limits: an encoder's delta that
// overshoots a loud passage would otherwise wrap into noise.
static int CIN_AddDelta(int value, int delta) {
  value += delta;
  return value > 32767 ? 32767 : value < -32768 ? -32768 : value;
}

void CIN_DecodeAudio(cinHandle_t *c, int type, const byte *data, int size) {
  if (c->silent) return;
  static short out[CIN_AUDIO_VALUES];
  const int *table = cinWork->audioTable;
  int n = 0;
  auto flush = [&] {
    // n counts single values, while the call takes left and right pairs.
    if (n) S_RawSamples(n / 2, 22050, 2, 2, reinterpret_cast<const byte *>(out), 1.0f, 1.0f, 0);
    n = 0;
  };
  if (type == ROQ_MONO) {
    int value = (int16_t)c->chunkFlags;
    for (int b = 0; b < size; b++) {
      value = CIN_AddDelta(value, table[data[b]]);
      out[n++] = (short)value;
      out[n++] = (short)value;
      if (n == CIN_AUDIO_VALUES) flush();
    }
  } else {
    // Each channel starts from one byte of the flags, used as its high byte: 0x12F0 gives left
    // 4608 and right -4096.
    int left = (int16_t)(c->chunkFlags & 0xFF00), right = (int16_t)((c->chunkFlags & 0xFF) << 8);
    if (c->framesDecoded == -1) {
      S_Update();
      S_SetRawEnd(0, S_SoundTime());
    }
    // An odd last byte has no partner and is dropped.
    for (int b = 0; b + 1 < size; b += 2) {
      left = CIN_AddDelta(left, table[data[b]]);
      right = CIN_AddDelta(right, table[data[b + 1]]);
      out[n++] = (short)left;
      out[n++] = (short)right;
      if (n == CIN_AUDIO_VALUES) flush();
    }
  }
  flush();
}
