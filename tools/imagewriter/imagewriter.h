// Image writer: RGBA pictures made in code, written as uncompressed TGA
// files (32 bits) for tests and sample content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct iwImage_t {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top row first
};

struct iwColor_t {
  uint8_t r, g, b, a;
};

iwImage_t IW_Solid(int width, int height, iwColor_t color);
void IW_Set(iwImage_t &image, int x, int y, iwColor_t color);
// The bytes of an uncompressed 32-bit TGA file of the image, stored top row
// first (origin bit set) or bottom row first (origin bit clear). The engine's
// loader ignores the origin bit and takes the first stored row as the
// picture's bottom, so pictures whose rows matter are stored bottom first.
std::vector<uint8_t> IW_Tga(const iwImage_t &image, bool bottomRowFirst = false);
// Writes the TGA file, creating its folders; false on failure.
bool IW_WriteTga(const std::string &path, const iwImage_t &image, bool bottomRowFirst = false);

// Procedural textures of the sample content (sizes are powers of two).
iwImage_t IW_Bricks(int size, iwColor_t brick, iwColor_t mortar);
iwImage_t IW_Checker(int size, int cells, iwColor_t a, iwColor_t b);
iwImage_t IW_Stripes(int size, int stripes, iwColor_t a, iwColor_t b);
// Vertical gradient from top to bottom with soft noise (sky and water).
iwImage_t IW_Gradient(int size, iwColor_t top, iwColor_t bottom, int noiseSeed);
// A disc whose colour (alpha too) is `centre` scaled by falloff(r), r the
// distance from the middle as a fraction of the inscribed circle's radius;
// clear outside the circle.
iwImage_t IW_Radial(int size, iwColor_t centre, float (*falloff)(float r));
// Light falling off to nothing at the edge, as (1 - r)^2 (flares, dynamic lights).
float IW_GlowFalloff(float r);
// Dark over most of the disc and soft at its rim, as 1 - r^4 (a blob shadow).
float IW_BlobFalloff(float r);
