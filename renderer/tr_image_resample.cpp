// Pixel resampling and the two halving filters of the upload and mip chain.
#include <cstring>

#include "core/cvar.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"

// Scales RGBA pixels to a new size and halves them for the upload and the mip chain.
// ResampleTexture averages four nearby source texels for each output texel, with column offsets
// worked out once in 16.16 fixed point. The halving functions overwrite their input with the
// smaller picture; R_HalveImage averages 2 x 2 blocks or, when r_simpleMipMaps is off, passes the
// work to R_HalveImageFiltered.
void ResampleTexture(const byte *in, int inWidth, int inHeight, byte *out, int outWidth,
                     int outHeight) {
  if (outWidth > 2048) R_Error(ERRK_DROP, "ResampleTexture: max width");
  uint32_t column1[2048], column2[2048];
  const uint32_t step = static_cast<uint32_t>(static_cast<uint64_t>(inWidth) * 65536 / outWidth);
  const uint32_t quarter = step / 4;
  for (int j = 0; j < outWidth; j++) {
    // Samples lie a quarter and three quarters into each output texel: from 3 columns to 4,
    // column1 picks 0, 0, 1, 2 and column2 picks 0, 1, 2, 2.
    column1[j] = 4 * ((quarter + j * step) >> 16);
    column2[j] = 4 * ((3 * quarter + j * step) >> 16);
  }
  for (int i = 0; i < outHeight; i++, out += outWidth * 4) {
    const byte *row1 = in + 4 * inWidth * static_cast<int>((i + 0.25) * inHeight / outHeight);
    const byte *row2 = in + 4 * inWidth * static_cast<int>((i + 0.75) * inHeight / outHeight);
    for (int j = 0; j < outWidth; j++) {
      const byte *p1 = row1 + column1[j], *p2 = row1 + column2[j];
      const byte *p3 = row2 + column1[j], *p4 = row2 + column2[j];
      for (int c = 0; c < 4; c++) out[j * 4 + c] = static_cast<byte>((p1[c] + p2[c] + p3[c] + p4[c]) >> 2);
    }
  }
}

void R_HalveImage(byte *pic, int width, int height) {
  if (!r_simpleMipMaps->integer) {
    R_HalveImageFiltered(pic, width, height);
    return;
  }
  if (width == 1 && height == 1) return;
  const int halfWidth = width / 2, halfHeight = height / 2;
  byte *out = pic;
  // One side is already 1, so its half is 0 and the sum is the length of the other half: 8 x 1
  // gives 4 pairs.
  if (halfWidth == 0 || halfHeight == 0) {
    for (int i = 0; i < halfWidth + halfHeight; i++, out += 4, pic += 8) {
      for (int c = 0; c < 4; c++) out[c] = static_cast<byte>((pic[c] + pic[c + 4]) >> 1);
    }
    return;
  }
  const int rowBytes = width * 4;
  // The inner loop moves pic over one row and this step skips the second; out never passes pic, so
  // working in place is possible.
  for (int i = 0; i < halfHeight; i++, pic += rowBytes) {
    for (int j = 0; j < halfWidth; j++, out += 4, pic += 8) {
      for (int c = 0; c < 4; c++) {
        out[c] = static_cast<byte>(
            (pic[c] + pic[c + 4] + pic[rowBytes + c] + pic[rowBytes + c + 4]) >> 2);
      }
    }
  }
}

void R_HalveImageFiltered(byte *pic, int width, int height) {
  const int outWidth = width / 2, outHeight = height / 2;
  if (outWidth == 0 || outHeight == 0) return;
  static const int weight[4] = {1, 2, 2, 1};
  // The result needs its own block, because the last rows read row 0 again through the wrap.
  byte *temp = static_cast<byte *>(ri.HunkAllocTemp(outWidth * outHeight * 4));
  const int rowMask = height - 1, columnMask = width - 1;
  byte *out = temp;
  for (int i = 0; i < outHeight; i++) {
    for (int j = 0; j < outWidth; j++, out += 4) {
      int sum[4] = {0, 0, 0, 0};
      for (int y = 0; y < 4; y++) {
        // The masks wrap at the edges and need power-of-two sides: with height 8, row -1 becomes 7
        // and row 8 becomes 0.
        const byte *row = pic + ((2 * i - 1 + y) & rowMask) * width * 4;
        for (int x = 0; x < 4; x++) {
          const byte *p = row + ((2 * j - 1 + x) & columnMask) * 4;
          const int w = weight[y] * weight[x];
          for (int c = 0; c < 4; c++) sum[c] += p[c] * w;
        }
      }
      // The weights add up to 6 each way, 36 in all.
      for (int c = 0; c < 4; c++) out[c] = static_cast<byte>(sum[c] / 36);
    }
  }
  memcpy(pic, temp, static_cast<size_t>(outWidth) * outHeight * 4);
  ri.HunkFreeTemp(temp);
}
