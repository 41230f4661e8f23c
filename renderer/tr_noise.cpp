// Value noise over two tables built from a fixed seed.
#include <cmath>

#include "renderer/tr_shade.h"

// Gives smooth pseudo-random values over four coordinates. R_InitNoiseTables must run first;
// R_Noise4D then hashes the surrounding grid corners through noisePerm and blends their noiseTable
// values.
float noiseTable[NOISE_SIZE];
int noisePerm[NOISE_SIZE];

namespace {

unsigned noiseState;

int NoiseDraw() {
  // Unsigned arithmetic wraps by definition. From seed 1001 the first draw is 3307, which makes
  // noiseTable[0] about -0.798.
  noiseState = noiseState * 214013u + 2531011u;
  return static_cast<int>((noiseState >> 16) & 0x7FFF);
}

inline int Index(int a, int b, int c, int d) {
  // Masking with 255 keeps negative coordinates in range too: -1 picks 255.
  return noisePerm[(a + noisePerm[(b + noisePerm[(c + noisePerm[d & 255]) & 255]) & 255]) & 255];
}

inline float Lerp(float a, float b, float f) { return a * (1 - f) + b * f; }

}  // namespace

void R_InitNoiseTables(void) {
  // Reseeding makes every call build identical tables.
  noiseState = 1001;
  for (int i = 0; i < NOISE_SIZE; i++) {
    const int first = NoiseDraw();
    const int second = NoiseDraw();
    noiseTable[i] = static_cast<float>(2.0 * (first / 32767.0f) - 1.0);
    noisePerm[i] = static_cast<int>(second / 32767.0f * 255.0f) & 255;
  }
}

float R_Noise4D(float x, float y, float z, float t) {
  const float fx0 = floorf(x), fy0 = floorf(y), fz0 = floorf(z), ft0 = floorf(t);
  // Far outside any sane range the integer part would overflow: wrap it.
  const int ix = static_cast<int>(fmodf(fx0, 65536.0f)), iy = static_cast<int>(fmodf(fy0, 65536.0f));
  // 65536 is a multiple of 256, so wrapping leaves the masked index unchanged.
  const int iz = static_cast<int>(fmodf(fz0, 65536.0f)), it = static_cast<int>(fmodf(ft0, 65536.0f));
  const float fx = x - fx0, fy = y - fy0, fz = z - fz0, ft = t - ft0;
  float value[2];
  // Blends 16 corners along x, y, z and finally t.
  for (int i = 0; i < 2; i++) {
    float front[4], back[4];
    for (int k = 0; k < 2; k++) {
      float *out = k ? back : front;
      for (int j = 0; j < 2; j++) {
        const float a = noiseTable[Index(ix, iy + j, iz + k, it + i)];
        const float b = noiseTable[Index(ix + 1, iy + j, iz + k, it + i)];
        out[j] = Lerp(a, b, fx);
      }
      out[2] = Lerp(out[0], out[1], fy);
    }
    value[i] = Lerp(front[2], back[2], fz);
  }
  return Lerp(value[0], value[1], ft);
}
