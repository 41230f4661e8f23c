// Saves a console framebuffer as a PNG under <build>/artifacts for looking
// at after a run.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

// fb holds w*h pixels as 0x00RRGGBB; false when the file was not written.
inline bool WriteFramebufferPng(const uint32_t *fb, int w, int h, const char *name) {
  std::vector<unsigned char> rgb((size_t)w * h * 3);
  for (int i = 0; i < w * h; i++) {
    rgb[i * 3] = (fb[i] >> 16) & 0xFF;
    rgb[i * 3 + 1] = (fb[i] >> 8) & 0xFF;
    rgb[i * 3 + 2] = fb[i] & 0xFF;
  }
  const std::string dir = std::string(VUMA_BUILD_DIR) + "/artifacts";
  mkdir(dir.c_str(), 0755);
  return stbi_write_png((dir + "/" + name).c_str(), w, h, 3, rgb.data(), w * 3) != 0;
}
