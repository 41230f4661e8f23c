/*
 * Draws simple RGBA images in memory and saves them as TGA files. The generators start from
 * IW_Solid, which allocates the pixels, and then overwrite some of them through IW_Set. IW_Tga
 * turns a finished image into file bytes and IW_WriteTga stores those on disk. Pixels are kept row
 * by row from the top, four bytes each, and this layout is shared by all the functions that touch
 * them.
 */
#include "tools/imagewriter/imagewriter.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

iwImage_t IW_Solid(int width, int height, iwColor_t color) {
  iwImage_t image;
  image.width = width;
  image.height = height;
  image.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) IW_Set(image, x, y, color);
  }
  return image;
}

// Does no range check, so x and y must lie inside the image and the buffer must already have its
// full size.
void IW_Set(iwImage_t &image, int x, int y, iwColor_t color) {
  uint8_t *p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
  p[0] = color.r;
  p[1] = color.g;
  p[2] = color.b;
  p[3] = color.a;
}

std::vector<uint8_t> IW_Tga(const iwImage_t &image, bool bottomRowFirst) {
  std::vector<uint8_t> file(18, 0);
  file[2] = 2;  // uncompressed true colour
  // Sizes are 16-bit, low byte first: 300 is stored as 44 and 1. Anything above 65535 does not
  // fit.
  file[12] = static_cast<uint8_t>(image.width & 0xFF);
  file[13] = static_cast<uint8_t>(image.width >> 8);
  file[14] = static_cast<uint8_t>(image.height & 0xFF);
  file[15] = static_cast<uint8_t>(image.height >> 8);
  file[16] = 32;
  // The 0x20 bit marks the top row as first; it has to agree with the row order of the loop below
  // or the picture appears upside down.
  file[17] = bottomRowFirst ? 8 : 0x20 | 8;  // row order, 8 alpha bits
  const size_t rowBytes = (size_t)image.width * 4;
  for (int row = 0; row < image.height; row++) {
    const int y = bottomRowFirst ? image.height - 1 - row : row;
    const uint8_t *p = image.rgba.data() + (size_t)y * rowBytes;
    for (size_t i = 0; i < rowBytes; i += 4) {
      // TGA stores blue, green, red, alpha, so red and blue trade places.
      file.push_back(p[i + 2]);
      file.push_back(p[i + 1]);
      file.push_back(p[i]);
      file.push_back(p[i + 3]);
    }
  }
  return file;
}

bool IW_WriteTga(const std::string &path, const iwImage_t &image, bool bottomRowFirst) {
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // The error code is not examined because a missing directory makes the open below fail.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const std::vector<uint8_t> bytes = IW_Tga(image, bottomRowFirst);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first so that it also happens after a short write, and because buffered data
  // may fail only then.
  return std::fclose(f) == 0 && ok;
}

iwImage_t IW_Bricks(int size, iwColor_t brick, iwColor_t mortar) {
  iwImage_t image = IW_Solid(size, size, mortar);
  // Needs a size of at least 4 to avoid dividing by zero. Size 64 gives rows 16 high and bricks 32
  // wide, with odd rows shifted by 16.
  const int rowHeight = size / 4, brickWidth = size / 2;
  for (int y = 0; y < size; y++) {
    const int row = y / rowHeight;
    const int offset = (row & 1) ? brickWidth / 2 : 0;
    for (int x = 0; x < size; x++) {
      const bool joint = (y % rowHeight) < 2 || ((x + offset) % brickWidth) < 2;
      if (joint) continue;
      // Ranges from -8 to 8, so brick channels should stay within 8 to 247 to keep the byte casts
      // from wrapping.
      const int shade = ((x * 7 + y * 13) % 17) - 8;  // a little grain
      IW_Set(image, x, y,
             {static_cast<uint8_t>(brick.r + shade), static_cast<uint8_t>(brick.g + shade),
              static_cast<uint8_t>(brick.b + shade), brick.a});
    }
  }
  return image;
}

iwImage_t IW_Checker(int size, int cells, iwColor_t a, iwColor_t b) {
  iwImage_t image = IW_Solid(size, size, a);
  // There must be no more cells than pixels. An uneven division leaves a partial cell at the edge:
  // 64 / 10 gives cells of 6 and an eleventh of 4.
  const int cell = size / cells;
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      if (((x / cell) + (y / cell)) & 1) IW_Set(image, x, y, b);
    }
  }
  return image;
}

iwImage_t IW_Stripes(int size, int stripes, iwColor_t a, iwColor_t b) {
  iwImage_t image = IW_Solid(size, size, a);
  const int width = size / stripes;
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      if ((x / width) & 1) IW_Set(image, x, y, b);
    }
  }
  return image;
}

iwImage_t IW_Gradient(int size, iwColor_t top, iwColor_t bottom, int noiseSeed) {
  iwImage_t image = IW_Solid(size, size, top);
  uint32_t state = static_cast<uint32_t>(noiseSeed) * 2654435761u + 1;
  for (int y = 0; y < size; y++) {
    // Reaches exactly 1 on the last row; the size must be at least 2 for the division.
    const float t = static_cast<float>(y) / (size - 1);
    for (int x = 0; x < size; x++) {
      state = state * 1664525u + 1013904223u;
      // One value from -4 to 4 shared by the three channels, so the grain changes brightness
      // rather than tint. The same seed repeats the same image.
      const int noise = static_cast<int>((state >> 24) % 9) - 4;
      auto mix = [&](uint8_t a, uint8_t b) {
        const int v = static_cast<int>(a + (b - a) * t) + noise;
        return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      };
      IW_Set(image, x, y, {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), 255});
    }
  }
  return image;
}

iwImage_t IW_Radial(int size, iwColor_t centre, float (*falloff)(float r)) {
  iwImage_t image = IW_Solid(size, size, {0, 0, 0, 0});
  const float half = size * 0.5f;
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      // Measured from pixel centres to stay symmetric: at size 4 the columns fall at -0.75, -0.25,
      // 0.25 and 0.75.
      const float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
      const float r = std::sqrt(dx * dx + dy * dy);
      if (r >= 1) continue;
      const float f = falloff(r);
      // The falloff must return 0 to 1 for the result to fit a byte. Alpha is scaled together with
      // the colour.
      auto scale = [f](uint8_t v) { return static_cast<uint8_t>(v * f + 0.5f); };
      IW_Set(image, x, y, {scale(centre.r), scale(centre.g), scale(centre.b), scale(centre.a)});
    }
  }
  return image;
}

// Drops quickly from the centre: 0.25 at half the radius.
float IW_GlowFalloff(float r) { return (1 - r) * (1 - r); }

// Stays nearly full until close to the rim: 0.9375 at half the radius.
float IW_BlobFalloff(float r) { return 1 - r * r * r * r; }
